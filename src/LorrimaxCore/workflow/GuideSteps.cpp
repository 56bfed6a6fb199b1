/*
 * Maps a page name to four guide step titles and works out from the library's data which steps are
 * done. Both lookups take the same page name, and the numbers returned by completed are zero-based
 * positions in the array returned by titles. Progress is not stored, so the result follows the
 * data at each call.
 */
#include "LorrimaxCore/workflow/GuideSteps.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace wexlet {

namespace {

using Titles = std::array<std::string, 4>;

// One set of titles shared by every name in pages, such as Tags and Rules.
struct TitleList {
    std::vector<std::string> pages;
    Titles titles;
};

const std::vector<TitleList>& titleLists() {
    static const std::vector<TitleList> lists{
        {{"Dashboard"}, {"Import statements", "Review and tag", "Build a workspace", "Check and export"}},
        {{"Import"}, {"Choose statements", "Check import history", "Review merchant groups", "Match receipts"}},
        {{"Import wizard", "Import / Export"},
         {"Choose statements", "Check dates and amounts", "Review duplicates and tags", "Import records"}},
        {{"Fast Review"}, {"Check the group", "Choose tags", "Confirm allocation if needed", "Apply or skip"}},
        {{"Transactions", "Merchants"},
         {"Set dates and filters", "Review merchant groups", "Apply tags", "Check evidence"}},
        {{"Workspaces"},
         {"Choose a workspace", "Select tags and dates", "Review matching records", "Check and export"}},
        {{"Receipts"},
         {"Add images or PDFs", "Check extracted details", "Match transactions", "Resolve unmatched items"}},
        {{"Plan"}, {"Choose your period", "Confirm recurring items", "Optional: set a budget", "Review forecast"}},
        {{"Settings"}, {"Set your profile", "Add people and sources", "Choose preferences", "Back up in Recovery"}},
        {{"Reports"}, {"Choose a report", "Set dates and filters", "Check totals", "Export your view"}},
        {{"Tax & BAS"}, {"Review your tax profile", "Find expenses", "Check evidence", "Review and export"}},
        {{"BAS Preparation"},
         {"Confirm BAS settings", "Review quarter records", "Check missing evidence", "Resolve exceptions"}},
        {{"Recovery"}, {"Create a backup", "Check its location", "Save a separate copy", "Restore when needed"}},
        {{"Tags", "Rules"}, {"Review existing items", "Create or edit", "Check matching records", "Apply your changes"}},
    };
    return lists;
}

const Titles otherPages{"Check your profile and period", "Review records", "Attach evidence", "Check preparation"};

std::set<int> dashboardSteps(const AppData& data) {
    bool anyActive = false;
    bool allTagged = true;
    for (const Transaction& t : data.transactions) {
        if (t.excluded) continue;
        anyActive = true;
        if (t.tags.empty()) allTagged = false;
    }
    std::set<int> steps;
    if (anyActive) steps.insert(0);
    // allTagged stays true when no active row was seen, so anyActive keeps an empty or wholly
    // excluded library from completing step 1.
    if (anyActive && allTagged) steps.insert(1);
    return steps;
}

// Returns nothing, {0} or {0, 2, 3}: step 1 is not derived from the data, and one unmatched
// receipt holds back both 2 and 3.
std::set<int> receiptSteps(const AppData& data) {
    std::set<int> steps;
    if (data.receipts.empty()) return steps;
    steps.insert(0);
    // Gathered once so that each receipt needs a single lookup; a link to a transaction absent
    // from the library counts as unmatched.
    std::unordered_set<UUID> ids;
    for (const Transaction& t : data.transactions) ids.insert(t.id);
    const bool allLinked = std::all_of(data.receipts.begin(), data.receipts.end(), [&](const Receipt& r) {
        return r.transactionID && ids.contains(*r.transactionID);
    });
    if (allLinked) {
        steps.insert(2);
        steps.insert(3);
    }
    return steps;
}

// Step 1 needs both lists filled: owners without sources leave it open.
std::set<int> settingsSteps(const AppData& data) {
    const WorkflowData& workflow = data.workflowOrDefault();
    std::set<int> steps;
    if (workflow.setup.completed) steps.insert(0);
    if (!workflow.owners.empty() && !workflow.sources.empty()) steps.insert(1);
    return steps;
}

}  // namespace

namespace GuideSteps {

// Names must match exactly, including case; an unlisted page gets otherPages. The reference is to
// static storage, so it stays valid after the call.
const Titles& titles(const std::string& page) {
    for (const TitleList& list : titleLists())
        if (std::find(list.pages.begin(), list.pages.end(), page) != list.pages.end()) return list.titles;
    return otherPages;
}

// An empty set can mean no progress or a page without progress rules; callers cannot tell the two
// apart.
std::set<int> completed(const std::string& page, const AppData& data) {
    if (page == "Dashboard") return dashboardSteps(data);
    if (page == "Receipts") return receiptSteps(data);
    if (page == "Settings") return settingsSteps(data);
    return {};
}

}  // namespace GuideSteps

}  // namespace wexlet
