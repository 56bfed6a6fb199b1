/*
 * Keeps the current step of each page and at most one waiting navigation request, and supplies the
 * wording of the step guide. A request goes out through go; the page that acts on it hands its id
 * back to consume, which clears it. The StepGuide functions keep no navigation state: the caller
 * passes in the positions map and gets back a step or text.
 */
#include "kit/GuideNavigation.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace wexlet {

// The position is stored before the request goes out, so a slot on requestChanged already reads
// the new step from positions(). During positionsChanged the previous request, if there was one,
// is still in place.
void GuideNavigation::go(const std::string& page, int step) {
    positions_[page] = step;
    emit positionsChanged();
    request_ = GuideRequest{UUID::random(), page, step};
    emit requestChanged();
}

// The step is stored as given, without a range check; currentStep limits it on reading. The signal
// goes out even when the value is unchanged.
void GuideNavigation::setPosition(const std::string& page, int step) {
    positions_[page] = step;
    emit positionsChanged();
}

bool GuideNavigation::consume(const UUID& id) {
    // After two go calls for the same step, the first id no longer matches: the call returns false
    // and the second request keeps waiting for its own id.
    if (!request_ || request_->id != id) return false;
    clearRequest();
    return true;
}

void GuideNavigation::clearRequest() {
    // Clearing when nothing waits emits nothing, so a slot on requestChanged may call this again
    // without looping.
    if (!request_) return;
    request_.reset();
    emit requestChanged();
}

namespace {

using Sentences = std::array<std::string, 4>;

// The array fixes the count at four. An entry written with fewer sentences still compiles and
// leaves empty strings at the end, while a fifth one does not compile.
struct InstructionList {
    const char* page;
    Sentences sentences;
};

// Built on the first call and kept until the program ends, so references into it that instructions
// returns stay valid for callers.
const std::vector<InstructionList>& instructionLists() {
    static const std::vector<InstructionList> lists{
        {"Dashboard",
         {"Open Import to add bank statements. Originals are kept.",
          "Open Fast Review to approve merchant groups and tags.", "Open Workspace to combine your tags and dates.",
          "Open Workspace export to resolve checks before creating a pack."}},
        {"Import",
         {"Open the import wizard to choose CSV or Excel statements.",
          "Open History to check imported files, accounts and row counts.",
          "After importing, use Fast Review to confirm tags for merchant groups.",
          "Open Receipts to link evidence to imported transactions."}},
        {"Import wizard",
         {"Choose one or more CSV or Excel files.", "Check each file’s owner, account, dates and amount columns.",
          "Review duplicate choices, then approve suggested tags.",
          "Use the final Import button after reviewing the preview. Clicking a step never imports automatically."}},
        {"Transactions",
         {"Set the date range and filters for the records you want.",
          "Expand merchant groups to select, tag or ignore similar merchants.",
          "Tag selected rows, or use Fast Review when nothing is selected.",
          "Open Receipts to check documents and match them to transactions."}},
        {"Workspaces",
         {"Choose or create a workspace using its tabs and + menu.",
          "Choose tags and dates; matching records appear below.",
          "Review the transactions included in this workspace.",
          "Resolve outstanding checks, then explicitly export your pack."}},
        {"Receipts",
         {"Choose receipt images or PDFs to add.",
          "Open a document to check its extracted details against the original.",
          "Review an unmatched document and choose its transaction match.",
          "Show only unmatched documents and resolve them. Matching does not verify tax eligibility."}},
        {"Plan",
         {"Choose 7, 30, 60 or 90 days and enter an opening balance.",
          "Tick the recurring items you want included in the forecast.",
          "Budgets are optional. Choose a tag, merchant, category or workspace.",
          "Review estimated income, bills and remaining balance. Estimates are not guarantees."}},
        {"Tax & BAS",
         {"Choose a workspace and confirm your role and profile.",
          "Use Find expenses to review possible work-related records in the chosen workspace.",
          "Review receipts and their transaction links in Evidence.",
          "Review checks and choose an export for your accountant."}},
        {"BAS Preparation",
         {"Confirm GST registration and the reporting basis in BAS settings.",
          "Choose the financial year and quarter, then review all quarter records.",
          "Filter to records missing evidence and review what needs to be attached.",
          "Review and resolve exceptions before choosing Export pack."}},
        {"Settings",
         {"Edit your country, income and work profile.", "Add the people and accounts your records belong to.",
          "Choose appearance, brisko and step-guide preferences.",
          "Open Recovery to create a backup and inspect its location."}},
        {"Reports",
         {"Choose the report tab you need.",
          "Open Transactions filters to set the dates and records included in the report.",
          "Review totals; different currencies are kept separate.",
          "Choose export format and fields. No file is exported until you confirm."}},
        {"Fast Review",
         {"Inspect a transaction in this group before applying group changes.",
          "Enter or choose tags for this group.",
          "Set a work percentage only when appropriate; allocation alone does not confirm tax treatment.",
          "Use Apply & next, Skip or Finish below. Clicking this step never approves automatically."}},
    };
    return lists;
}

// Shown for a title that has no entry in the list above, so the wording has to suit pages of
// different kinds.
const Sentences otherPages{"Check your saved workspace, profile and financial year.",
                           "Open the deduction guide to find and review candidate records.",
                           "Open the workspace’s evidence tab to check linked documents.",
                           "Open the preparation checks and export only when appropriate."};

}  // namespace

namespace StepGuide {

// Compares the whole title, including case: "Import" and "Import wizard" are separate entries, and
// "import" matches neither. A page title changed elsewhere must be changed in the list too, or the
// page gets the shared sentences without any error.
const std::array<std::string, 4>& instructions(const std::string& page) {
    for (const InstructionList& list : instructionLists())
        if (page == list.page) return list.sentences;
    return otherPages;
}

int currentStep(const std::map<std::string, int>& positions, const std::string& page) {
    const auto it = positions.find(page);
    // A stored 5 reads as 3, the index of the last sentence, and -1 reads as 0; the map keeps its
    // own value. The result can therefore index the array from instructions directly.
    return std::clamp(it == positions.end() ? 0 : it->second, 0, 3);
}

// Takes the index from 0 and speaks it from 1: index 2 with title "Export" gives "Step 3: Export".
// The index is not clamped here.
std::string accessibleLabel(int index, const std::string& title) {
    return "Step " + std::to_string(index + 1) + ": " + title;
}

std::string accessibleValue(bool completed, bool current) {
    // The first operand has to be a std::string, since two plain character pointers cannot be
    // joined with +. A step that is neither completed nor current gives an empty string.
    return std::string(completed ? "Verified complete. " : "") + (current ? "Current step" : "");
}

}  // namespace StepGuide

}  // namespace wexlet
