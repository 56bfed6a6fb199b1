#include "receipts/ReceiptListModel.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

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
std::string monthName(Date date) {
    const Calendar::Civil day = Calendar::civil(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(day.year), static_cast<int>(day.month));
    return text;
}

}  // namespace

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

void ReceiptIndex::update(const RecordList<Receipt>& receipts, std::int64_t revision) {
    if (revision_ == revision && size_ == receipts.size()) return;
    revision_ = revision;
    size_ = receipts.size();
    folded_.clear();
    folded_.reserve(receipts.size());
    for (const Receipt& receipt : receipts) folded_.push_back(Text::foldCase(searchText(receipt)));
    order_.resize(receipts.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return receipts[a].date > receipts[b].date; });
}

Shown filter(const RecordList<Receipt>& receipts, const ReceiptIndex& index, const Filters& filters) {
    Shown shown;
    std::optional<ValidatedDateRange> range;
    try {
        range.emplace(filters.from, filters.to);
    } catch (const AppError& error) {
        shown.rangeError = error.what();
        return shown;
    }
    // Folded once per keystroke; the receipts' texts were folded once per revision.
    const std::string needle = filters.search.empty() ? std::string() : Text::foldCase(filters.search);
    // The whole end day: a parsed day is its midnight.
    const bool hasEnd = range->end.has_value();
    const Date endBefore = hasEnd ? range->end->adding(secondsPerDay) : Date{};
    for (const std::size_t position : index.order()) {
        if (position >= receipts.size()) continue;
        const Receipt& receipt = receipts[position];
        if (filters.transactionIDs &&
            (!receipt.transactionID || !filters.transactionIDs->contains(*receipt.transactionID)))
            continue;
        if (filters.documentType != "All" && receipt.displayType() != filters.documentType) continue;
        if (filters.status != "All" && matchLabel(receipt) != filters.status) continue;
        if (!filters.search.empty() && index.folded(position).find(needle) == std::string::npos) continue;
        if (range->start && receipt.date < *range->start) continue;
        if (hasEnd && !(receipt.date < endBefore)) continue;
        shown.receipts.push_back(receipts.pointer(position));
    }
    return shown;
}

std::vector<MonthSection> monthSections(const std::vector<ReceiptPointer>& shown) {
    std::map<std::string, std::vector<ReceiptPointer>, std::greater<>> months;
    for (const ReceiptPointer& receipt : shown) months[monthName(receipt->date)].push_back(receipt);
    std::vector<MonthSection> sections;
    sections.reserve(months.size());
    for (auto& [month, receipts] : months) sections.push_back({month, std::move(receipts)});
    return sections;
}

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

std::string unmatchedText(const std::vector<ReceiptPointer>& shown) {
    const auto unmatched = std::count_if(shown.begin(), shown.end(), [](const ReceiptPointer& r) { return !r->transactionID; });
    return Text::integer(static_cast<std::int64_t>(unmatched)) + " unmatched";
}

EmptyState emptyState(const std::optional<std::string>& rangeError) {
    if (rangeError) return {"Check the date range", *rangeError};
    return {"No matching documents", "Change the filters or add a receipt, invoice or statement."};
}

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
