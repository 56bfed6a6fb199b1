#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/IdSelection.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

namespace wexlet {

class Store;

// The texts, counts and conditions of the Transactions page, its filter bar, its advanced
// filter and its selection actions, as plain functions of the page's rows and state.
namespace TransactionsModel {

// ---- List and counters --------------------------------------------------------------------

struct Counters {
    std::size_t visible = 0;
    std::size_t tagged = 0;
    std::size_t untagged = 0;
    std::size_t outgoingsWithoutAttachments = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
};
Counters counters(const RecordList<Transaction>& rows);
// The four titles, in the row's order.
const std::vector<std::string>& counterTitles();
std::vector<std::size_t> counterValues(const Counters& counters);

inline constexpr const char* searchPrompt = "Search owner, source, merchant… e.g. over 300 without receipt";
inline constexpr const char* emptyTitle = "No transactions in this view";
std::string emptyDescription(bool hideTagged);
// Always the plural word, with the Linux modifier names.
std::string footerText(std::size_t count);
// The top area's height limit in points.
int topAreaHeight(bool reviewVisible, bool groupsExpanded, bool datesExpanded);

// How the top area shares its height, all in pixels. The search field and the filter bar
// (`pinned`, with the spacing above them) always show. Above them the counters and the
// merchant panel (`rest`, without its cards) and the cards (`cards` tall in all, the first
// `firstCard`) share the part that scrolls, at most `upperMost` high (the top area's limit)
// and no more than `room` leaves beside the pinned part. The cards scroll in an area of at
// most `cardsMost`; when even one card does not fit beside the rest, the cards show in full
// and the upper part scrolls instead, so no scroll bar ever stands inside another. The
// upper part never shrinks below 100.
struct TopAreaFit {
    // The cards' area: its height, or none when the cards show in full.
    std::optional<int> cards;
    // The height of the part above the pinned one.
    int upper = 0;
    friend bool operator==(const TopAreaFit&, const TopAreaFit&) = default;
};
TopAreaFit fitTopArea(int upperMost, int room, int pinned, int rest, int cards, int firstCard, int cardsMost);
// The filter's validation message, when it does not validate.
std::optional<std::string> validationMessage(const TransactionFilter& filter);

enum class ChipColour { accent, green, red, orange };
struct StatusChip {
    std::string text;
    ChipColour colour;
    friend bool operator==(const StatusChip&, const StatusChip&) = default;
};
StatusChip statusChip(TaxStatus status);
// "Tax not assessed" for "Unreviewed", else the status text.
std::string statusLabel(TaxStatus status);
// The first two tags, in stored order.
std::vector<std::string> tagChips(const std::vector<std::string>& tags);
// The amount in the row's own currency, in the user's locale.
std::string amountText(const Transaction& row);
// "Select " + merchant + " " + the date.
std::string checkboxLabel(const Transaction& row);

// ---- Selection ----------------------------------------------------------------------------

// "Selected total · " and one sum per currency of the selected listed rows, currencies
// ascending; selected ids that are not listed do not count.
std::string selectedTotals(const RecordList<Transaction>& rows, const std::set<UUID>& selection);
// The same over the selected listed rows as positions in `rows`.
std::string selectedTotals(const RecordList<Transaction>& rows, const std::vector<std::size_t>& positions);

// Every listed row selected ("Select all"): its ids and its totals text, from one pass over
// the rows.
struct WholeList {
    IdSelection ids;
    std::string totals;
};
WholeList wholeList(const RecordList<Transaction>& rows);

// Where each listed row stands, by id, so the selection's rows are found without a pass over
// the whole list (a click on one row of 100,000 costs as much as the selection, not the list).
class RowPositions {
public:
    RowPositions() = default;
    explicit RowPositions(const RecordList<Transaction>& rows);
    // The positions of the selected ids that are listed, ascending.
    std::vector<std::size_t> of(const std::set<UUID>& selection) const;

private:
    std::unordered_map<UUID, std::size_t> positions_;
};

struct ReviewNext {
    std::set<UUID> selection;
    // No untagged row is listed: the status bar says so.
    std::optional<std::string> notice;
};
// The first listed untagged row not selected (every one selected: the first of them).
ReviewNext reviewNext(const RecordList<Transaction>& rows, const std::set<UUID>& selection);
inline constexpr const char* allTaggedNotice = "All visible transactions have tags";

struct SelectionHeader {
    bool selectAllEnabled = false;
    bool clearEnabled = false;
    bool reviewToggleShown = false;
    bool actionsShown = false;
    std::string selectedCount;
    bool editEnabled = false;
    bool attachEnabled = false;
};
SelectionHeader selectionHeader(std::size_t rowCount, std::size_t selectedCount);
// The unarchived sources of the library's workflow section, in stored order.
std::vector<FinancialSource> assignSourceEntries(const AppData& data);

// ---- Filter bar ---------------------------------------------------------------------------

std::string dateRangeTitle(const TransactionFilter& filter);
const std::vector<std::string>& periodEntries();
// The bounds an entry of the "Period" menu writes, as "yyyy-MM-dd" days; `today` is the
// user's local calendar day (midnight UTC of it).
std::pair<std::string, std::string> period(const std::string& entry, int year, Date today);
// (value, label) of the status picker: "All" first, then every status.
std::vector<std::pair<std::string, std::string>> statusEntries();

// ---- Advanced filter ----------------------------------------------------------------------

struct Choice {
    std::optional<UUID> id;
    std::string label;
};
std::vector<Choice> ownerEntries(const AppData& data);
std::vector<Choice> sourceEntries(const AppData& data);
const std::vector<std::string>& currencyEntries();
std::vector<std::string> gstEntries();
const std::vector<std::string>& evidenceEntries();
const std::vector<std::string>& taggingEntries();
// Saves the filter under the name as typed ("Save filter"); true when the step was accepted.
bool saveFilter(Store& store, const std::string& name, const TransactionFilter& filter);

}  // namespace TransactionsModel

}  // namespace wexlet
