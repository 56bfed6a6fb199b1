/*
 * Turns the library's receipts into what the receipt screens list: the filtered rows, their month
 * sections, the focused row and the texts beside them. ReceiptIndex prepares a case-folded search
 * text per receipt and the newest-first order, and rebuilds them only for a new revision or count.
 * Its update() has to run on the same list before filter() walks that order and tests each
 * receipt. The result then feeds monthSections(), focus() and the counts. TransactionLookup uses
 * the same revision check to find transactions by id.
 */
#include "receipts/ReceiptListModel.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace ReceiptListModel {

namespace {

constexpr double secondsPerDay = 86'400;

// The first seven characters of the day's "yyyy-MM-dd", without a formatter per receipt.
std::string monthName(const Calendar::Civil& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(day.year), static_cast<int>(day.month));
    return text;
}

}  // namespace

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::string>& documentTypes() {
    static const std::vector<std::string> types{"Receipt",  "Invoice",        "Statement", "Payslip", "Tax return",
                                                "BAS document", "Correspondence", "Contract",  "Report",  "Other"};
    return types;
}

std::string matchLabel(const Receipt& receipt) { return receipt.transactionID ? "Matched" : "Unmatched"; }

std::string searchText(const Receipt& receipt) {
    // The day, its quarter and its financial year from one calendar split: the same texts as
    // Day::text, Day::quarter and Day::fy (Gregorian, UTC), without a formatter per receipt.
    const Calendar::Civil day = Calendar::civil(receipt.date);
    // The year runs from July to June and is named after the year it starts in. August 2024 gives
    // (8 - 7) / 3 + 1 = Q1 of FY2024; February 2025 gives (2 - 1) / 3 + 3 = Q3, also of FY2024.
    const int quarter = day.month >= 7 ? (day.month - 7) / 3 + 1 : (day.month - 1) / 3 + 3;
    const int financialYear = day.month >= 7 ? day.year : day.year - 1;
    char dates[48];
    std::snprintf(dates, sizeof dates, "%04d-%02d-%02d Q%d FY%d", day.year, day.month, day.day, quarter, financialYear);
    std::string text;
    text.reserve(receipt.merchant.size() + receipt.filename.size() + receipt.notes.size() + receipt.category.size() + 64);
    text.append(receipt.merchant).append(" ").append(receipt.filename).append(" ").append(receipt.notes).append(" ");
    text.append(receipt.category).append(" ").append(Money::plain(receipt.amount)).append(" ").append(dates);
    for (const std::string& tag : receipt.tags) text.append(" ").append(tag);
    return text;
}

// All the other methods answer from what was built here, and their positions are positions in this
// list. The count is compared along with the revision, so a list of another length is never served
// from the old index.
void ReceiptIndex::update(const RecordList<Receipt>& receipts, std::int64_t revision) {
    if (revision_ == revision && size_ == receipts.size()) return;
    revision_ = revision;
    size_ = receipts.size();
    folded_.clear();
    starts_.clear();
    // One entry more than there are receipts: the last marks the end of all the text, so the end
    // of any text is the next start less its NUL. The texts "ab" and "c" are stored as 5
    // characters with starts 0, 3 and 5.
    starts_.reserve(receipts.size() + 1);
    for (const Receipt& receipt : receipts) {
        starts_.push_back(folded_.size());
        folded_.append(Text::foldCase(searchText(receipt))).push_back('\0');
    }
    starts_.push_back(folded_.size());
    order_.resize(receipts.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // The stable sort keeps receipts of the same date in library order, so rows do not swap places
    // between rebuilds.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return receipts[a].date > receipts[b].date; });
}

// The position must be below the count of the last update(). The view points into folded_ and is
// no longer valid after the next rebuild.
std::string_view ReceiptIndex::folded(std::size_t position) const {
    return std::string_view(folded_).substr(starts_[position], starts_[position + 1] - starts_[position] - 1);
}

// The needle must already be case-folded like the stored texts. An empty one is contained in every
// text.
std::vector<bool> ReceiptIndex::containing(std::string_view needle) const {
    std::vector<bool> found(size_, needle.empty());
    if (needle.empty()) return found;
    if (needle.find('\0') != std::string_view::npos) {
        // A NUL in the needle could match across two texts: each text alone.
        for (std::size_t i = 0; i < size_; ++i) found[i] = folded(i).find(needle) != std::string_view::npos;
        return found;
    }
    // One scan over all the texts; a hit belongs to the text it starts in (it cannot cross the
    // NUL after it), and the scan goes on from the next text.
    const char* const begin = folded_.data();
    const char* const end = begin + folded_.size();
    std::size_t position = 0;
    // With the texts "ab", "c" and "bb" (starts 0, 3, 5, 8), a search for "b" hits at 1, marks the
    // first and goes on from 3. The next hit, at 5, moves position on to the third text, and the
    // scan ends at 8. As position only moves forward, many hits cost no extra search for their
    // text.
    for (const char* from = begin; from < end;) {
        const void* hit = memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size());
        if (!hit) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
        while (starts_[position + 1] <= at) ++position;
        found[position] = true;
        from = begin + starts_[position + 1];
    }
    return found;
}

// A receipt has to pass every filter that is set. The order of the index is kept, so the result is
// newest first.
Shown filter(const RecordList<Receipt>& receipts, const ReceiptIndex& index, const Filters& filters) {
    Shown shown;
    std::optional<ValidatedDateRange> range;
    // A range that cannot be accepted gives its message and no receipts at all, not an unfiltered
    // list.
    try {
        range.emplace(filters.from, filters.to);
    } catch (const AppError& error) {
        shown.rangeError = error.what();
        return shown;
    }
    // Folded once per keystroke and searched for in one scan of the texts folded once per revision.
    const std::vector<bool> matching =
        filters.search.empty() ? std::vector<bool>() : index.containing(Text::foldCase(filters.search));
    // The whole end day: a parsed day is its midnight.
    const bool hasEnd = range->end.has_value();
    // An end day of 30 June becomes "before midnight of 1 July", so a receipt dated 30 June at
    // 15:00 is still included.
    const Date endBefore = hasEnd ? range->end->adding(secondsPerDay) : Date{};
    for (const std::size_t position : index.order()) {
        if (position >= receipts.size()) continue;
        const Receipt& receipt = receipts[position];
        // A set that is present but empty lets nothing through, unlike no set at all. Receipts
        // without a transaction are left out whenever a set is given.
        if (filters.transactionIDs &&
            (!receipt.transactionID || !filters.transactionIDs->contains(*receipt.transactionID)))
            continue;
        if (filters.documentType != "All" && receipt.displayType() != filters.documentType) continue;
        if (filters.status != "All" && matchLabel(receipt) != filters.status) continue;
        // The search text is tested first because matching has no entries when there is no search,
        // and indexing it would read out of bounds.
        if (!filters.search.empty() && !matching[position]) continue;
        if (range->start && receipt.date < *range->start) continue;
        if (hasEnd && !(receipt.date < endBefore)) continue;
        shown.receipts.push_back(receipts.pointer(position));
    }
    return shown;
}

std::vector<MonthSection> monthSections(const std::vector<ReceiptPointer>& shown) {
    // Shown receipts come newest first, so a month is one run of them; a month met again out
    // of that order joins its section.
    std::vector<MonthSection> sections;
    std::vector<int> keys;  // year * 100 + month of each section
    std::unordered_map<int, std::size_t> sectionOf;
    std::size_t current = 0;
    for (const ReceiptPointer& receipt : shown) {
        const Calendar::Civil day = Calendar::civil(receipt->date);
        // August 2024 becomes 202408. Months stay below 100, so comparing keys as numbers compares
        // them by time.
        const int key = static_cast<int>(day.year) * 100 + static_cast<int>(day.month);
        if (sections.empty() || keys[current] != key) {
            // Looked up only when the month changes. A month seen before returns the position of
            // its section and adds nothing, so keys and sections stay in step.
            const auto [at, added] = sectionOf.try_emplace(key, sections.size());
            if (added) {
                sections.push_back({monthName(day), {}});
                keys.push_back(key);
            }
            current = at->second;
        }
        sections[current].receipts.push_back(receipt);
    }
    // The usual newest-first input ends here; the sections are only reordered when the months came
    // in another order.
    if (std::is_sorted(keys.begin(), keys.end(), std::greater<>())) return sections;
    std::vector<std::size_t> newestFirst(sections.size());
    std::iota(newestFirst.begin(), newestFirst.end(), std::size_t{0});
    // Each key occurs once, so there are no ties and a stable sort is not needed.
    std::sort(newestFirst.begin(), newestFirst.end(), [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
    std::vector<MonthSection> sorted;
    sorted.reserve(sections.size());
    for (const std::size_t i : newestFirst) sorted.push_back(std::move(sections[i]));
    return sorted;
}

// Keeps the focus while its receipt is still listed, otherwise moves it to the first row; an empty
// list has none.
std::optional<UUID> focus(const std::optional<UUID>& focused, const std::vector<ReceiptPointer>& shown) {
    if (focused && std::any_of(shown.begin(), shown.end(), [&](const ReceiptPointer& r) { return r->id == *focused; }))
        return focused;
    if (shown.empty()) return std::nullopt;
    return shown.front()->id;
}

std::optional<GuideAction> guideAction(const std::string& page, int step, bool restricted) {
    if (page != "Receipts" || restricted) return std::nullopt;
    GuideAction action;
    switch (step) {
        case 0: action.choose = true; break;
        case 1:
            action.status = "All";
            action.editFirst = true;
            break;
        case 2:
            action.status = "Unmatched";
            action.editFirst = true;
            break;
        default: action.status = "Unmatched"; break;
    }
    return action;
}

std::string shownText(const std::vector<ReceiptPointer>& shown) {
    return Text::integer(static_cast<std::int64_t>(shown.size())) + " shown";
}

// Counts within the filtered rows, not the whole library, so it changes with the filters.
std::string unmatchedText(const std::vector<ReceiptPointer>& shown) {
    const auto unmatched = std::count_if(shown.begin(), shown.end(), [](const ReceiptPointer& r) { return !r->transactionID; });
    return Text::integer(static_cast<std::int64_t>(unmatched)) + " unmatched";
}

EmptyState emptyState(const std::optional<std::string>& rangeError) {
    if (rangeError) return {"Check the date range", *rangeError};
    return {"No matching documents", "Change the filters or add a receipt, invoice or statement."};
}

// Looks only at whether either text is filled in; a date that filter() refuses still reads as
// "Filtered".
DatesButton datesButton(const std::string& from, const std::string& to) {
    const bool filtered = !from.empty() || !to.empty();
    return {filtered ? "calendar.badge.checkmark" : "calendar", filtered ? "Filtered" : "All dates"};
}

std::string rowTitle(const Receipt& receipt) { return receipt.merchant.empty() ? receipt.filename : receipt.merchant; }

std::string rowDetail(const Receipt& receipt) { return receipt.displayType() + " · " + Day::text(receipt.date); }

std::string currencyCode(const Receipt& receipt) { return receipt.companionCurrency.value_or("AUD"); }

std::string amountText(const Receipt& receipt) { return Money::currency(receipt.amount, currencyCode(receipt)); }

std::string matchSymbol(const Receipt& receipt) { return receipt.transactionID ? "link" : "circle.dashed"; }

LinkForm linkSection(const Receipt& receipt, const Transaction* linked) {
    if (linked) return LinkForm::matched;
    if (!receipt.transactionID) return LinkForm::unmatched;
    return LinkForm::unavailable;
}

std::string linkDetail(const Transaction& transaction) {
    return Day::text(transaction.source.date) + " · " + transaction.source.account;
}

}  // namespace ReceiptListModel

// The revision must be the one of the data passed in. Positions are stored instead of pointers, so
// the answer always points into that data, and it is null for an unknown id.
const Transaction* TransactionLookup::find(const AppData& data, std::int64_t revision, const UUID& id) {
    if (revision_ != revision || size_ != data.transactions.size()) {
        revision_ = revision;
        size_ = data.transactions.size();
        positions_.clear();
        positions_.reserve(size_);
        // The first transaction with an id wins, as a scan from the front would find it.
        for (std::size_t i = 0; i < size_; ++i) positions_.emplace(data.transactions[i].id, i);
    }
    const auto found = positions_.find(id);
    return found == positions_.end() ? nullptr : &data.transactions[found->second];
}

}  // namespace wexlet
