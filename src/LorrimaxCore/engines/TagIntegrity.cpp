/*
 * Renames a tag throughout the library data it walks, or deletes it when no replacement is given.
 * Replacement holds the two names and the rules for lists, comma-separated texts and single
 * fields, and replace applies them in place. A deleted tag drops out of lists and texts, a
 * workspace or period field that named it gets a mark or a blank, and mappings, catalogue entries
 * and tag budgets that named it are erased.
 */
#include "LorrimaxCore/engines/TagIntegrity.hpp"

#include <algorithm>

#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet::TagIntegrity {

namespace {

class Replacement {
public:
    Replacement(const std::string& old, const std::optional<std::string>& with) : old_(old), with_(with) {}

    // The list with the old name replaced (or removed), without repeats, sorted.
    std::vector<std::string> list(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        out.reserve(names.size());
        for (const auto& name : names) {
            if (!Text::canonicalEquals(name, old_))
                out.push_back(name);
            else if (with_)
                out.push_back(*with_);
        }
        // std::unique drops only neighbours, so the sort must come first. Replacing "old" with "a"
        // in {"b", "old", "a"} gives {"b", "a", "a"}, then {"a", "b"}. A list without the old name
        // is sorted and thinned too, so {"b", "a"} also comes back changed.
        std::sort(out.begin(), out.end(), Text::plainLess);
        out.erase(std::unique(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Text::canonicalEquals(a, b); }),
                  out.end());
        return out;
    }

    std::string text(const std::string& names) const {
        std::string out;
        for (const auto& name : list(csvTags(names))) out += (out.empty() ? "" : ", ") + name;
        return out;
    }

    bool isOld(const std::string& name) const { return Text::canonicalEquals(name, old_); }
    bool deleting() const { return !with_; }
    // What a single field naming the old tag becomes: the replacement, or `deleted`.
    std::string field(const std::string& deleted) const { return with_ ? *with_ : deleted; }
    std::string deletedMark() const { return "Deleted tag: " + old_; }

    // Writes a record only when its list changes, so untouched records stay shared.
    template <class T, class Member>
    void lists(RecordList<T>& records, Member member) const {
        for (std::size_t i = 0; i < records.size(); ++i) {
            auto replaced = list(records[i].*member);
            if (replaced != records[i].*member) records.edit(i).*member = std::move(replaced);
        }
    }

private:
    // Both members are references, so the caller's strings must outlive this object and keep their
    // values while it works.
    const std::string& old_;
    const std::optional<std::string>& with_;
};

}  // namespace

void replace(const std::string& old, const std::optional<std::string>& replacement, AppData& data) {
    const Replacement r(old, replacement);
    r.lists(data.transactions, &Transaction::tags);
    r.lists(data.receipts, &Receipt::tags);
    r.lists(data.merchants, &Merchant::tags);
    for (std::size_t i = 0; i < data.rules.size(); ++i) {
        const Rule& rule = data.rules[i];
        std::string add = r.text(rule.addTags), remove = r.text(rule.removeTags);
        if (add != rule.addTags || remove != rule.removeTags) {
            Rule& edited = data.rules.edit(i);
            edited.addTags = std::move(add);
            edited.removeTags = std::move(remove);
        }
    }
    for (std::size_t i = 0; i < data.filters.size(); ++i) {
        const TransactionFilter& filter = data.filters[i].filter;
        TransactionFilter changed = filter;
        changed.tags = r.text(filter.tags);
        if (r.isOld(filter.workspace)) changed.workspace = r.field(r.deletedMark());
        if (r.deleting()) {
            // The tags are read from filter because changed.tags has already lost the name.
            // Deleting "Travel" from a filter whose only tag is "Travel" leaves tags empty and
            // sets workspace to "Deleted tag: Travel", whatever workspace it named before.
            const auto before = csvTags(filter.tags);
            if (before.size() == 1 && r.isOld(before[0])) changed.workspace = r.deletedMark();
        }
        if (!(changed == filter)) data.filters.edit(i).filter = std::move(changed);
    }
    // An absent list is created empty so that it can be dereferenced below, and it stays in data
    // afterwards.
    if (!data.workspaces) data.workspaces = RecordList<WorkspaceDefinition>{};
    r.lists(*data.workspaces, &WorkspaceDefinition::tags);
    if (r.isOld(data.business.workspace)) data.business.workspace = r.field("");
    if (data.workflow) {
        WorkflowData& workflow = *data.workflow;
        r.lists(workflow.sources, &FinancialSource::defaultTags);
        // match is compared with the tag only when dimension is "Tag"; budgets of other dimensions
        // keep an equal text.
        const auto isOldBudget = [&](const BudgetRecord& b) { return b.dimension == "Tag" && r.isOld(b.match); };
        if (replacement) {
            workflow.mappings.modify_if([&](const CategoryMapping& m) { return r.isOld(m.tag); },
                                        [&](CategoryMapping& m) { m.tag = *replacement; });
            workflow.catalogue.modify_if([&](const MerchantKnowledge& k) { return r.isOld(k.tag); },
                                         [&](MerchantKnowledge& k) { k.tag = *replacement; });
            workflow.budgets.modify_if(isOldBudget, [&](BudgetRecord& b) { b.match = *replacement; });
        } else {
            workflow.mappings.erase_if([&](const CategoryMapping& m) { return r.isOld(m.tag); });
            workflow.catalogue.erase_if([&](const MerchantKnowledge& k) { return r.isOld(k.tag); });
            workflow.budgets.erase_if(isOldBudget);
        }
    }
    // Locked periods keep the old name, on a rename as well as on a deletion.
    data.periods.modify_if([&](const BASPeriod& p) { return !p.locked && r.isOld(p.business); },
                           [&](BASPeriod& p) { p.business = r.field(r.deletedMark()); });
}

}  // namespace wexlet::TagIntegrity
