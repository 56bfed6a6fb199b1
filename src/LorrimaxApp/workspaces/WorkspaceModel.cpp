/*
 * Works out what the workspace page shows from plain library values, and turns the user's tab
 * actions into Store steps. The tab functions hand out copies and ids, so a change to the library
 * is found again by id and not by position. The summary functions share one per-row value, from
 * which both the tag totals and the headline are summed. The actions write through the Store first
 * and read its data again afterwards where the next active tab depends on the result.
 */
#include "workspaces/WorkspaceModel.hpp"

#include <algorithm>
#include <unordered_map>

#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace WorkspaceTabs {

// Filters first and sorts the copies, so a position in the result is a place in the strip and not
// an index into the library's list.
std::vector<WorkspaceDefinition> tabOrder(const AppData& data) {
    std::vector<WorkspaceDefinition> tabs;
    if (!data.workspaces) return tabs;
    for (const WorkspaceDefinition& w : *data.workspaces)
        if (!w.closed.value_or(false)) tabs.push_back(w);
    std::stable_sort(tabs.begin(), tabs.end(), [](const WorkspaceDefinition& a, const WorkspaceDefinition& b) {
        // The keys are compared one after another: a pinned workspace with order 7 stands before
        // an unpinned one with order 0, and the name matters only when both pin and order are
        // equal.
        const bool pa = a.pinned.value_or(false), pb = b.pinned.value_or(false);
        if (pa != pb) return pa;
        const std::int64_t oa = a.order.value_or(0), ob = b.order.value_or(0);
        if (oa != ob) return oa < ob;
        return Text::plainLess(a.name, b.name);
    });
    return tabs;
}

// Both lists are built once and live until the program ends, so the returned reference stays valid
// for callers that keep it.
const std::vector<std::string>& sections(bool taxScope) {
    static const std::vector<std::string> general{"Summary", "Transactions", "Tags", "Rules", "Receipts", "Export"};
    static const std::vector<std::string> tax{"Summary", "Transactions", "Tags",     "Rules",
                                              "Income",  "Assets",       "Evidence", "Export"};
    return taxScope ? tax : general;
}

// "Evidence" and "Receipts" lead to the same content because a workspace offers one or the other,
// depending on its tax scope. "Export" has no line of its own and reaches the last return together
// with unknown titles.
Content contentOf(const std::string& tab) {
    if (tab == "Summary") return Content::summary;
    if (tab == "Transactions") return Content::transactions;
    if (tab == "Tags") return Content::tags;
    if (tab == "Rules") return Content::rules;
    if (tab == "Income") return Content::income;
    if (tab == "Assets") return Content::assets;
    if (tab == "Evidence" || tab == "Receipts") return Content::receipts;
    return Content::handoff;
}

int guideStep(const std::string& tab) {
    if (tab == "Tags") return 1;
    if (tab == "Transactions") return 2;
    if (tab == "Export") return 3;
    return 0;
}

// Undoes guideStep for steps 1 to 3. Step 0 gives "Summary", although guideStep also answers 0 for
// titles such as "Rules", so a round trip from there ends at the summary.
std::optional<std::string> sectionOfStep(int step) {
    static const char* const steps[] = {"Summary", "Tags", "Transactions", "Export"};
    // Keeps the index inside the four-entry array below.
    if (step < 0 || step > 3) return std::nullopt;
    return std::string(steps[step]);
}

std::string moneyCurrency(const std::optional<WorkspaceDefinition>& active, const RecordList<Transaction>& rows,
                          const std::string& profileCurrency) {
    if (active && active->currency) return *active->currency;
    // The first row speaks for the whole list; rows in other currencies are not looked at here.
    if (!rows.empty()) return rows.front().currency;
    return profileCurrency;
}

std::string pinTitle(const WorkspaceDefinition& workspace) { return workspace.pinned.value_or(false) ? "Unpin" : "Pin"; }

std::vector<WorkspaceDefinition> closedWorkspaces(const AppData& data) {
    std::vector<WorkspaceDefinition> closed;
    if (data.workspaces)
        for (const WorkspaceDefinition& w : *data.workspaces)
            if (w.closed.value_or(false)) closed.push_back(w);
    return closed;
}

WorkspaceDefinition newWorkspace(const std::string& typedName, const UserSetup& setup, Date today,
                                 std::size_t workspaceCount) {
    const LocalJurisdiction jurisdiction(setup.country);
    const DayRange year = jurisdiction.range(jurisdiction.year(today));
    WorkspaceDefinition w;
    w.name = typedName.empty() ? "New workspace" : typedName;
    w.from = Day::text(year.start);
    w.to = Day::text(LocalYears::lastDay(year));
    w.includeTaxTools = false;
    w.currency = setup.currency;
    w.kind = "General";
    // Orders count from 0, so with three workspaces stored the new one gets 3.
    w.order = static_cast<std::int64_t>(workspaceCount);
    return w;
}

// Works on shown positions and swaps two neighbours for a direction of -1 or +1. For tabs A, B, C,
// moving C by -1 goes from position 2 to target 1 and returns A, C, B.
std::optional<std::vector<UUID>> moved(const std::vector<WorkspaceDefinition>& tabs, const UUID& id, int direction) {
    const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const WorkspaceDefinition& w) { return w.id == id; });
    if (at == tabs.end()) return std::nullopt;
    // Signed arithmetic lets position 0 moved by -1 become -1, which the range check catches; an
    // unsigned index would wrap to a huge number.
    const auto position = static_cast<std::ptrdiff_t>(at - tabs.begin());
    const std::ptrdiff_t target = position + direction;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(tabs.size())) return std::nullopt;
    std::vector<UUID> ids;
    for (const WorkspaceDefinition& w : tabs) ids.push_back(w.id);
    std::swap(ids[static_cast<std::size_t>(position)], ids[static_cast<std::size_t>(target)]);
    return ids;
}

// Workspaces missing from the ids, such as closed ones when the list comes from the tab strip,
// keep the order they had.
void applyOrder(AppData& library, const std::vector<UUID>& ids) {
    if (!library.workspaces) return;
    for (std::size_t i = 0; i < library.workspaces->size(); ++i) {
        const auto at = std::find(ids.begin(), ids.end(), (*library.workspaces)[i].id);
        if (at != ids.end()) library.workspaces->edit(i).order = static_cast<std::int64_t>(at - ids.begin());
    }
}

// Empty when no workspace is open, which close and remove pass on as having no active workspace.
std::optional<UUID> firstTab(const AppData& data) {
    const auto tabs = tabOrder(data);
    if (tabs.empty()) return std::nullopt;
    return tabs.front().id;
}

bool renameAllowed(const std::optional<WorkspaceDefinition>& active, const std::string& name) {
    return active.has_value() && !name.empty();
}

}  // namespace WorkspaceTabs

namespace WorkspaceSummary {

std::string percentText(std::size_t complete, std::size_t total) {
    // Multiplying before dividing keeps the fraction until the cut: 2 of 3 gives 200 / 3 = 66,
    // where 2 / 3 first would give 0. The zero test prevents a division by zero.
    const std::size_t percent = total == 0 ? 0 : complete * 100 / total;
    return std::to_string(percent) + "% preparation checks complete";
}

std::int64_t rowValue(const Transaction& row, bool taxScope) {
    if (taxScope) return row.potentialClaim();
    const std::int64_t amount = row.amount();
    // Money out is returned as a positive figure: -1250 gives 1250, and +1250 gives 0. A plain
    // minus sign would be undefined for the lowest 64-bit value, so the negation goes through
    // Cents.
    return amount < 0 ? Cents::subtract(0, amount) : 0;
}

// Outside a tax scope, a row of -500 tagged A and B and a row of -300 tagged B give B 800, then A
// 500.
std::vector<std::pair<std::string, std::int64_t>> tagTotals(const RecordList<Transaction>& rows, bool taxScope) {
    std::vector<std::pair<std::string, std::int64_t>> totals;
    std::unordered_map<std::string, std::size_t> slot;
    for (const Transaction& row : rows) {
        // Skipping here also keeps a tag that occurs only on money-in rows from being listed with
        // a zero total.
        if (row.amount() >= 0) continue;
        const std::int64_t value = rowValue(row, taxScope);
        for (const std::string& tag : row.tags) {
            // The size is read before the entry is appended, so a fresh tag's slot is the index it
            // is about to get. Indexes stay right when the vector grows, which pointers into it
            // would not.
            const auto [at, fresh] = slot.try_emplace(tag, totals.size());
            if (fresh) totals.emplace_back(tag, 0);
            totals[at->second].second = Cents::add(totals[at->second].second, value);
        }
    }
    std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return totals;
}

// Differs from the sum of the tag totals when rows carry several tags: for rows of -500 tagged A
// and B and -300 tagged B, the headline is 800 while the tags add up to 1300.
std::int64_t headline(const RecordList<Transaction>& rows, bool taxScope) {
    std::int64_t sum = 0;
    for (const Transaction& row : rows) sum = Cents::add(sum, rowValue(row, taxScope));
    return sum;
}

std::string totalLine(bool taxScope, const std::string& amount) {
    return (taxScope ? "Potential work-related spend  " : "Money out  ") + amount;
}

std::string nextButton(std::size_t issues) { return issues > 0 ? "Fix next" : "Continue to export"; }

std::string tagButton(const std::string& tag, const std::string& amount) { return tag + " · " + amount; }

}  // namespace WorkspaceSummary

namespace WorkspaceActions {

// Flips the pin of the stored workspace, not of the copy passed in, which serves only for its id.
bool togglePin(Store& store, const WorkspaceDefinition& workspace) {
    return store.workspaceAction(workspace.id, "Pin workspace",
                                 [](WorkspaceDefinition& w) { w.pinned = !w.pinned.value_or(false); });
}

bool move(Store& store, const UUID& id, int direction) {
    // The new order is worked out from the strip as stored now, before the step begins, so an
    // impossible move ends without a step.
    const auto ids = WorkspaceTabs::moved(WorkspaceTabs::tabOrder(store.data()), id, direction);
    if (!ids) return false;
    return store.perform("Reorder workspaces", std::nullopt, false, true,
                         [&](AppData& library) { WorkspaceTabs::applyOrder(library, *ids); });
}

bool reopen(Store& store, const UUID& id) {
    const bool done = store.workspaceAction(id, "Reopen workspace", [](WorkspaceDefinition& w) { w.closed = false; });
    store.setActiveWorkspaceID(id);
    return done;
}

// Writes the name as given; the test for an empty name is in renameAllowed, which is not called
// here.
bool rename(Store& store, const UUID& id, const std::string& name) {
    return store.workspaceAction(id, "Rename workspace", [&](WorkspaceDefinition& w) { w.name = name; });
}

bool close(Store& store, const UUID& id) {
    const bool done = store.workspaceAction(id, "Close workspace", [](WorkspaceDefinition& w) { w.closed = true; });
    // Read after the step, so that a workspace just closed is no longer among the tabs to choose
    // from.
    store.setActiveWorkspaceID(WorkspaceTabs::firstTab(store.data()));
    return done;
}

bool remove(Store& store, const UUID& id) {
    const bool done = store.perform("Delete workspace", id, false, true, [&](AppData& library) {
        if (library.workspaces) library.workspaces->erase_if([&](const WorkspaceDefinition& w) { return w.id == id; });
    });
    // Unlike close, the selection moves only after an accepted step, since a refused delete leaves
    // the workspace in place.
    if (done) store.setActiveWorkspaceID(WorkspaceTabs::firstTab(store.data()));
    return done;
}

bool create(Store& store, const std::string& typedName, Date today) {
    // Closed workspaces count too, as they keep their orders and can be reopened into the strip.
    const std::size_t count = store.data().workspaces ? store.data().workspaces->size() : 0;
    return store.saveWorkspace(WorkspaceTabs::newWorkspace(typedName, store.setup(), today, count), true);
}

}  // namespace WorkspaceActions

}  // namespace wexlet
