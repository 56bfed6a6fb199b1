/*
 * Works out what the transactions page displays, such as counts, labels, menu entries, date bounds
 * and selection totals, from the rows and library data it is given. Apart from fixed lists in
 * static locals nothing is kept between calls, and only saveFilter() changes data, through the
 * store. Selection totals are summed over row positions, which come from a scan of the list or
 * from a RowPositions index built over the same list.
 */
#include "transactions/TransactionsModel.hpp"

#include <algorithm>
#include <map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::TransactionsModel {

// The tag and attachment counts are independent, so one row can add to both. A zero amount is not
// an outgoing. Untagged is derived, so tagged and untagged together make up the visible count: 5
// rows with 3 tagged leave 2.
Counters counters(const RecordList<Transaction>& rows) {
    Counters out;
    out.visible = rows.size();
    for (const Transaction& t : rows) {
        if (!t.tags.empty()) ++out.tagged;
        if (t.amount() < 0 && t.receiptIDs.empty()) ++out.outgoingsWithoutAttachments;
    }
    out.untagged = out.visible - out.tagged;
    return out;
}

const std::vector<std::string>& counterTitles() {
    static const std::vector<std::string> titles{"Visible", "Tagged", "Untagged", "Outgoings without attachments"};
    return titles;
}

// The order must match counterTitles(), since values and titles correspond only by position.
std::vector<std::size_t> counterValues(const Counters& c) {
    return {c.visible, c.tagged, c.untagged, c.outgoingsWithoutAttachments};
}

std::string emptyDescription(bool hideTagged) {
    return hideTagged ? "Hide tagged is on. Tagged transactions are saved in your library; turn this off to see them, or "
                        "adjust other filters."
                      : "Adjust your filters or import a statement.";
}

std::string footerText(std::size_t count) {
    return std::to_string(count) + " transactions · Ctrl-click to select several; Shift-click for a range";
}

// An open review overrides both expansion flags. Without it, the height runs from 215 with
// everything collapsed to 320 + 42 = 362 with both expanded.
int topAreaHeight(bool reviewVisible, bool groupsExpanded, bool datesExpanded) {
    if (reviewVisible) return 155;
    return (groupsExpanded ? 320 : 215) + (datesExpanded ? 42 : 0);
}

TopAreaFit fitTopArea(int upperMost, int room, int pinned, int rest, int cards, int firstCard, int cardsMost) {
    // The part above the pinned one never shrinks below a panel header and a line of content.
    constexpr int upperLeast = 100;
    // From here on `room` is what the upper part may use. std::clamp needs `upperMost` to be at
    // least 0.
    room = std::clamp(room - pinned, 0, upperMost);
    // Without cards the upper part takes its content height, limited by the room but not pushed
    // below 100; content of 60 still gets just 60.
    if (cards <= 0) return {std::nullopt, std::min(rest, std::max(room, upperLeast))};
    // Can be negative when `rest` alone exceeds the room; the next test then rejects it.
    const int shown = std::min({cardsMost, cards, room - rest});
    // With upperMost 320, room 500, pinned 90, rest 120, cards 400, firstCard 80 and cardsMost
    // 180, the room is 320 and the cards get 180, for an upper part of 300. With room 260 only 170
    // is left, so the cards would get 50, less than one card: they show in full and the upper part
    // scrolls at 170.
    if (shown >= std::min(firstCard, cards)) return {shown, rest + shown};
    return {std::nullopt, std::min(rest + cards, std::max(room, upperLeast))};
}

// Turns the exception from validate() into a text; nullopt means the filter is valid. Only
// AppError is caught, and other exceptions pass through.
std::optional<std::string> validationMessage(const TransactionFilter& filter) {
    try {
        filter.validate();
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::string statusLabel(TaxStatus status) {
    return status == TaxStatus::unreviewed ? "Tax not assessed" : std::string(enumText(status));
}

// Statuses without a case of their own, unreviewed among them, keep the accent colour.
StatusChip statusChip(TaxStatus status) {
    ChipColour colour = ChipColour::accent;
    switch (status) {
    case TaxStatus::confirmed: colour = ChipColour::green; break;
    case TaxStatus::personal:
    case TaxStatus::excluded: colour = ChipColour::red; break;
    case TaxStatus::mixed:
    case TaxStatus::evidence:
    case TaxStatus::accountant: colour = ChipColour::orange; break;
    default: break;
    }
    return {statusLabel(status), colour};
}

std::vector<std::string> tagChips(const std::vector<std::string>& tags) {
    // The limit keeps the end iterator inside the vector when there are fewer than two tags.
    return {tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(tags.size(), 2))};
}

std::string amountText(const Transaction& row) { return Money::currency(row.amount(), row.currency); }

std::string checkboxLabel(const Transaction& row) { return "Select " + row.merchant + " " + Day::text(row.date()); }

// Walks the whole list to find the selected rows. A caller holding a RowPositions index can pass
// its positions to the other overload and skip this pass.
std::string selectedTotals(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (selection.contains(rows[i].id)) positions.push_back(i);
    return selectedTotals(rows, positions);
}

// Each position must be below rows.size(), so positions from an index over an older list must not
// be passed. Without positions the result is just the heading.
std::string selectedTotals(const RecordList<Transaction>& rows, const std::vector<std::size_t>& positions) {
    // A library has a few currencies: a short list, most rows matching its first entry.
    std::vector<std::pair<std::string, std::int64_t>> sums;
    for (const std::size_t i : positions) {
        const Transaction& t = rows[i];
        auto sum = std::find_if(sums.begin(), sums.end(), [&](const auto& entry) { return entry.first == t.currency; });
        // insert() may move the vector's storage, so `sum` is taken again from its result before
        // the amount is added.
        if (sum == sums.end()) sum = sums.insert(sums.end(), {std::string(t.currency), 0});
        sum->second += t.amount();
    }
    // Pairs compare by currency first, and each currency occurs once, so the amounts never affect
    // the order. Sums of different currencies are not mixed: rows of -1000 and -250 in AUD and 300
    // in USD give -1250 for AUD, then 300 for USD.
    std::sort(sums.begin(), sums.end());
    std::string out = "Selected total · ";
    bool first = true;
    for (const auto& [currency, cents] : sums) {
        if (!first) out += " · ";
        first = false;
        out += Money::currency(cents, currency);
    }
    return out;
}

// Describes the list as it is now and must be rebuilt when rows are added, removed or reordered.
// If an id occurs twice, try_emplace keeps the first position.
RowPositions::RowPositions(const RecordList<Transaction>& rows) {
    positions_.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) positions_.try_emplace(rows[i].id, i);
}

std::vector<std::size_t> RowPositions::of(const std::set<UUID>& selection) const {
    std::vector<std::size_t> out;
    out.reserve(std::min(selection.size(), positions_.size()));
    for (const UUID& id : selection)
        if (const auto found = positions_.find(id); found != positions_.end()) out.push_back(found->second);
    // The set iterates in id order, so sorting is what brings the positions into list order.
    std::sort(out.begin(), out.end());
    return out;
}

// With B and C untagged in that order, a selection of B gives C, and a selection of both gives B
// again. Tagged rows are skipped whether selected or not. The notice is set only when no untagged
// row exists, which includes an empty list.
ReviewNext reviewNext(const RecordList<Transaction>& rows, const std::set<UUID>& selection) {
    const Transaction* first = nullptr;
    for (const Transaction& t : rows) {
        if (!t.tags.empty()) continue;
        if (!first) first = &t;
        if (!selection.contains(t.id)) return {{t.id}, std::nullopt};
    }
    if (first) return {{first->id}, std::nullopt};
    return {{}, std::string(allTaggedNotice)};
}

// The review toggle and attaching need exactly one selected row, while editing and clearing work
// on one or more.
SelectionHeader selectionHeader(std::size_t rowCount, std::size_t selectedCount) {
    SelectionHeader out;
    out.selectAllEnabled = rowCount > 0;
    out.clearEnabled = selectedCount > 0;
    out.reviewToggleShown = selectedCount == 1;
    out.actionsShown = selectedCount > 0;
    out.selectedCount = std::to_string(selectedCount) + " selected";
    out.editEnabled = selectedCount > 0;
    out.attachEnabled = selectedCount == 1;
    return out;
}

// Gives copies, and an empty list when the library has no workflow section. Archived sources are
// left out here, whereas sourceEntries() lists them too.
std::vector<FinancialSource> assignSourceEntries(const AppData& data) {
    std::vector<FinancialSource> out;
    if (!data.workflow) return out;
    for (const auto& source : data.workflow->sources)
        if (!source.archived) out.push_back(source);
    return out;
}

std::string dateRangeTitle(const TransactionFilter& filter) {
    return "Date range · " + (filter.from.empty() ? std::string("All dates") : filter.from) + " → " +
           (filter.to.empty() ? std::string("present") : filter.to);
}

const std::vector<std::string>& periodEntries() {
    static const std::vector<std::string> entries{"All dates", "Financial year", "Last 30 days", "Q1", "Q2", "Q3", "Q4"};
    return entries;
}

// Both bounds are inclusive. For year 2024 the financial year runs from 2024-07-01 to 2025-06-30.
std::pair<std::string, std::string> period(const std::string& entry, int year, Date today) {
    if (entry == "Financial year") return {std::to_string(year) + "-07-01", std::to_string(year + 1) + "-06-30"};
    // Today counts as one of the 30 days, hence 29 days back.
    if (entry == "Last 30 days") return {Day::text(Calendar::addingDays(today, -29)), Day::text(today)};
    // The check leaves only Q1 to Q4, so the digit passed on is 1 to 4.
    if (entry.size() == 2 && entry[0] == 'Q' && entry[1] >= '1' && entry[1] <= '4') {
        const DayRange range = Day::range(year, entry[1] - '0');
        // The range's end lies one day past the last day wanted, so 86400 seconds are taken off.
        return {Day::text(range.start), Day::text(range.end.adding(-86400))};
    }
    // "All dates" and unrecognised entries clear both bounds, which dateRangeTitle() shows as "All
    // dates" and "present".
    return {"", ""};
}

std::vector<std::pair<std::string, std::string>> statusEntries() {
    std::vector<std::pair<std::string, std::string>> out{{"All", "All statuses"}};
    // The value is the plain enum text and only the label is reworded, so the unreviewed status
    // keeps its own value behind "Tax not assessed".
    for (const TaxStatus status : allCases<TaxStatus>()) out.emplace_back(std::string(enumText(status)), statusLabel(status));
    return out;
}

// The first entry has no id and stands for no restriction; it is there even when the library has
// no owners.
std::vector<Choice> ownerEntries(const AppData& data) {
    std::vector<Choice> out{{std::nullopt, "All owners"}};
    for (const auto& owner : data.workflowOrDefault().owners) out.push_back({owner.id, owner.name});
    return out;
}

std::vector<Choice> sourceEntries(const AppData& data) {
    std::vector<Choice> out{{std::nullopt, "All sources"}};
    for (const auto& source : data.workflowOrDefault().sources) out.push_back({source.id, source.name});
    return out;
}

const std::vector<std::string>& currencyEntries() {
    static const std::vector<std::string> entries{"AUD", "CAD", "GBP", "USD"};
    return entries;
}

std::vector<std::string> gstEntries() {
    std::vector<std::string> out{"All"};
    for (const GSTTreatment g : allCases<GSTTreatment>()) out.emplace_back(enumText(g));
    return out;
}

const std::vector<std::string>& evidenceEntries() {
    static const std::vector<std::string> entries{"All", "Attached", "Missing"};
    return entries;
}

const std::vector<std::string>& taggingEntries() {
    static const std::vector<std::string> entries{"All", "Untagged", "Tagged", "Evidence needed"};
    return entries;
}

// Appends a new entry, so saving under a name already in use adds a second filter and leaves the
// first unchanged.
bool saveFilter(Store& store, const std::string& name, const TransactionFilter& filter) {
    return store.perform("Save filter", std::nullopt, false, true, [&](AppData& data) {
        SavedFilter saved;
        saved.name = name;
        saved.filter = filter;
        data.filters.push_back(std::move(saved));
    });
}

}  // namespace wexlet::TransactionsModel
