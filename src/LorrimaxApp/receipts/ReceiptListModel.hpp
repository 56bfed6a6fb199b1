#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// The receipts page, its rows and the evidence panel as plain functions of the library and
// the page's view state; the widgets show what these answer.
namespace ReceiptListModel {

using ReceiptPointer = RecordList<Receipt>::Pointer;

// The ten document types, in the order the pickers offer them.
const std::vector<std::string>& documentTypes();
// "Matched" when the receipt names a transaction, else "Unmatched".
std::string matchLabel(const Receipt& receipt);
// Merchant, file name, notes, category, the amount as "%.2f", the day, "Q" + quarter,
// "FY" + financial year, then the tags, joined by single spaces.
std::string searchText(const Receipt& receipt);

// The library's receipts newest first (same days in library order) with their folded search
// texts, built once per data revision so a keystroke only scans the cached texts.
class ReceiptIndex {
public:
    void update(const RecordList<Receipt>& receipts, std::int64_t revision);
    // Library positions, newest first.
    const std::vector<std::size_t>& order() const { return order_; }
    // The folded search text of the receipt at a library position.
    std::string_view folded(std::size_t position) const;
    // For each library position, whether its folded text contains `needle` (already folded).
    std::vector<bool> containing(std::string_view needle) const;
    std::optional<std::int64_t> revision() const { return revision_; }

private:
    std::optional<std::int64_t> revision_;
    std::size_t size_ = 0;
    std::vector<std::size_t> order_;
    // Every folded text followed by a NUL, in library order, so one scan searches them all;
    // starts_[i] is where position i's text begins (one more entry for the end).
    std::string folded_;
    std::vector<std::size_t> starts_;
};

struct Filters {
    std::string documentType = "All";
    std::string search;
    std::string status = "All";
    std::string from;
    std::string to;
    // Set for the restricted page: only receipts linked to one of these transactions.
    std::optional<std::set<UUID>> transactionIDs;
    friend bool operator==(const Filters&, const Filters&) = default;
};

struct Shown {
    std::vector<ReceiptPointer> receipts;
    // The date range's sentence when it does not validate (then nothing is shown).
    std::optional<std::string> rangeError;
};

// The shown receipts: restriction, type, status, search, start and end day (whole) in that
// order, newest first. `index` must be up to date for `receipts`.
Shown filter(const RecordList<Receipt>& receipts, const ReceiptIndex& index, const Filters& filters);

struct MonthSection {
    std::string month;  // "yyyy-MM"
    std::vector<ReceiptPointer> receipts;
};
// The month sections of the shown receipts, newest month first, receipts in shown order.
std::vector<MonthSection> monthSections(const std::vector<ReceiptPointer>& shown);

// The focus after the shown receipts changed: kept while shown, else the first shown.
std::optional<UUID> focus(const std::optional<UUID>& focused, const std::vector<ReceiptPointer>& shown);

// What a guide request does on the page.
struct GuideAction {
    bool choose = false;                // open the receipt chooser
    std::optional<std::string> status;  // the status filter to set
    bool editFirst = false;             // then edit and focus the first shown receipt
};
// Nothing for requests of other pages and on the restricted page.
std::optional<GuideAction> guideAction(const std::string& page, int step, bool restricted);

// "N shown" and "M unmatched", counts with the locale's grouping.
std::string shownText(const std::vector<ReceiptPointer>& shown);
std::string unmatchedText(const std::vector<ReceiptPointer>& shown);

struct EmptyState {
    std::string title;
    std::string description;
};
EmptyState emptyState(const std::optional<std::string>& rangeError);

struct DatesButton {
    std::string symbol;
    std::string accessibleValue;
};
DatesButton datesButton(const std::string& from, const std::string& to);

// The row's first line: the merchant, else the file name.
std::string rowTitle(const Receipt& receipt);
// "type · yyyy-MM-dd".
std::string rowDetail(const Receipt& receipt);
// The receipt's own currency code: its companion currency, else "AUD".
std::string currencyCode(const Receipt& receipt);
// The total in the receipt's own currency, in the user's locale.
std::string amountText(const Receipt& receipt);
// The match label's symbol: "link" when matched, else "circle.dashed".
std::string matchSymbol(const Receipt& receipt);

// Which of its three forms the evidence panel's link section takes.
enum class LinkForm { matched, unmatched, unavailable };
LinkForm linkSection(const Receipt& receipt, const Transaction* linked);
// The linked transaction's detail line: "yyyy-MM-dd · account".
std::string linkDetail(const Transaction& transaction);

}  // namespace ReceiptListModel

// Transactions by id, built once per data revision (a linked-transaction lookup otherwise
// scans the whole list on every redraw).
class TransactionLookup {
public:
    const Transaction* find(const AppData& data, std::int64_t revision, const UUID& id);

private:
    std::optional<std::int64_t> revision_;
    std::size_t size_ = 0;
    std::unordered_map<UUID, std::size_t> positions_;
};

}  // namespace wexlet
