#pragma once
// Every name a user types made 120 characters long, for the layout tests: half of them words
// with spaces, half one word without a space to break at.
#include <map>
#include <string>

#include "LorrimaxCore/engines/TagIntegrity.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet::testing {

inline constexpr std::size_t longNameLength = 120;

// `start` followed by filler up to 120 characters: words ("… name goes on and on …") or,
// without spaces, one unbroken word.
inline std::string longName(const std::string& start, bool spaces) {
    std::string name = spaces ? start + " " : start;
    const std::string filler = spaces ? "with a name that goes on and on " : "Unbrokenlongname";
    while (name.size() < longNameLength) name += filler;
    name.resize(longNameLength);
    if (name.back() == ' ') name.back() = 'x';
    return name;
}

// The tags the library's logic keys on (the seeded ones) keep their names; every other tag,
// owner, financial source, merchant, rule, workspace, saved filter, the business, the
// occupation and the tax profile's role get long ones, and the newest rows carry three long
// tags. One step, so a test can undo it.
inline bool lengthenNames(Store& store) {
    return store.perform("Lengthen names", [](AppData& data) {
        bool spaces = true;
        const auto next = [&spaces](const std::string& start) {
            spaces = !spaces;
            return longName(start, !spaces);
        };
        for (std::size_t i = 0; i < data.tags.size(); ++i) {
            const std::string old = data.tags[i].name;
            if (old == "Tax" || old == "Business" || old == "Personal") continue;
            const std::string renamed = next(old);
            TagIntegrity::replace(old, renamed, data);
            data.tags.edit(i).name = renamed;
        }
        const std::string extra[] = {longName("Conference travel", true), longName("Equipment", false),
                                     longName("Professional subscriptions", true)};
        for (const std::string& name : extra) data.tags.push_back(Tag{.name = name});
        for (std::size_t i = 0; i < data.transactions.size() && i < 12; ++i)
            for (const std::string& name : extra) data.transactions.edit(i).tags.push_back(name);

        std::map<std::string, std::string> merchants;
        for (const Transaction& t : data.transactions)
            if (!merchants.contains(t.merchant)) merchants[t.merchant] = next(t.merchant);
        for (std::size_t i = 0; i < data.transactions.size(); ++i)
            data.transactions.edit(i).merchant = merchants[data.transactions[i].merchant];
        for (std::size_t i = 0; i < data.merchants.size(); ++i) data.merchants.edit(i).name = next(data.merchants[i].name);
        for (std::size_t i = 0; i < data.receipts.size(); ++i)
            if (!data.receipts[i].merchant.empty()) data.receipts.edit(i).merchant = next(data.receipts[i].merchant);
        for (std::size_t i = 0; i < data.rules.size(); ++i) data.rules.edit(i).name = next(data.rules[i].name);
        for (std::size_t i = 0; i < data.filters.size(); ++i) data.filters.edit(i).name = next(data.filters[i].name);
        if (data.workspaces)
            for (std::size_t i = 0; i < data.workspaces->size(); ++i)
                data.workspaces->edit(i).name = next((*data.workspaces)[i].name);
        WorkflowData& workflow = data.editWorkflow();
        for (std::size_t i = 0; i < workflow.owners.size(); ++i) workflow.owners.edit(i).name = next(workflow.owners[i].name);
        for (std::size_t i = 0; i < workflow.sources.size(); ++i)
            workflow.sources.edit(i).name = next(workflow.sources[i].name);
        workflow.setup.occupation = next("Occupation");
        workflow.setup.name = next("Person");
        data.profile.role = next("Senior principal consultant");
        data.business.name = next("Business name");
    });
}

}  // namespace wexlet::testing
