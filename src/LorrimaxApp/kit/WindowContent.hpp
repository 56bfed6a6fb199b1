#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/IdSelection.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxStore/Preferences.hpp"

namespace wexlet {

class Store;
class TransactionReviewWindow;

// The window state of a library window's content; it lasts as long as the content and is
// never saved. The preference-backed state lives in the Preferences. Pages read it through
// their WindowBinding and change it one user action at a time.
struct ContentState {
    explicit ContentState(std::string page);

    bool sidebarVisible = true;
    std::set<std::string> collapsedGuidePages;
    bool guideExport = false;
    std::string page;
    bool onboarding = false;
    bool releaseNotice = false;
    bool fastReview = false;
    TransactionFilter filter;
    IdSelection selection;
    // The Transactions page's sort: one key, newest first.
    std::string sortKey = "date";
    bool sortDescending = true;
    bool importing = false;
    bool advanced = false;
    bool bulk = false;
    bool confirmDeleteTransactions = false;
    // The financial year (by its starting calendar year) of the year picker.
    int year;
};

// The part of the window's content model that its pages share: the local day and the row
// pipeline. The shell's own texts and actions are declared with the rest of ContentModel.
namespace ContentModel {

// The user's local calendar day of `now`, as midnight UTC of that day (how days are stored).
Date localDay(Date now);
Date localToday();

// The sort keys of the Transactions table's columns.
inline constexpr const char* sortKeys[] = {"date", "merchant", "description", "amount", "tags", "status"};

// Ranks of one shared text of each row (its merchant, its description) in the standard
// localized order, kept from one row set to the next: a text met before is found by its
// shared copy, and only texts not met before are collated.
class TextRanks {
public:
    using TextOf = const SharedText& (*)(const Transaction&);
    // Each row's rank: equal texts, equal ranks, rank(a) < rank(b) exactly when a's text
    // comes first in Text::standardRanks' order.
    std::vector<std::int64_t> ranks(const RecordList<Transaction>& rows, TextOf text);
    // How many texts were collated so far (tests).
    std::size_t collated() const { return collated_; }

private:
    struct Entry {
        SharedText text;  // held, so its shared copy (the key) stays this text's
        std::string key;
        std::int64_t rank = 0;
    };
    std::string locale_;
    std::unordered_map<const void*, Entry> entries_;
    std::size_t collated_ = 0;
};

// A stable sort of the rows by one column key ("date", "merchant", "description", "amount",
// "tags", "status"); texts in the standard localized order, ranked once.
RecordList<Transaction> sortedRows(const RecordList<Transaction>& shown, const std::string& sortKey, bool descending);
// The same in two parts: each row's rank by the key (equal ranks for equal keys), then the
// stable sort by those ranks. Merchants and descriptions are ranked through `kept` when given.
std::vector<std::int64_t> sortRanks(const RecordList<Transaction>& shown, const std::string& sortKey,
                                    TextRanks* kept = nullptr);
RecordList<Transaction> sortedRows(const RecordList<Transaction>& shown, const std::vector<std::int64_t>& ranks, bool descending);
// The row pipeline before its sort: newest first.
RecordList<Transaction> listedRows(const AppData& data, const TransactionFilter& filter, bool hideTagged);
// The row pipeline of a window: the filter's search through the structured search (the
// filter's own search field never narrows a second time), then the rest of the filter
// (newest first), then without tagged rows when `hideTagged`, then a stable sort by one
// column key ("date", "merchant", "description", "amount", "tags", "status").
RecordList<Transaction> rows(const AppData& data, const TransactionFilter& filter, bool hideTagged,
                             const std::string& sortKey, bool sortDescending);
// The rows of the window's current page: "Hide tagged" applies on the Transactions page only,
// so the exports of other pages include tagged rows.
RecordList<Transaction> rows(const AppData& data, const ContentState& state, const Preferences& preferences);
// True when the page's rows leave out tagged ones.
bool hidesTagged(const ContentState& state, const Preferences& preferences);

}  // namespace ContentModel

// The row pipeline's result for one window, computed once per library revision and inputs
// (filter, page, "Hide tagged", sort); the page, its counters, selection actions and the
// exports all read this one result. A change of the sort alone sorts the same rows again,
// by ranks kept for each key, without running the filter.
class RowCache {
public:
    const RecordList<Transaction>& rows(const Store& store, const ContentState& state, const Preferences& preferences);
    // The listed rows (ContentModel::listedRows) for these inputs over the library as published
    // now, found elsewhere (on the executor): the next call with the same inputs sorts them
    // instead of filtering again.
    void offer(const Store& store, const ContentState& state, const Preferences& preferences, RecordList<Transaction> listed);
    // How many times a call made new rows, filtered or sorted (for tests of the cache).
    std::size_t computations() const { return computations_; }
    // How many merchant and description texts were collated for its sorts (tests).
    std::size_t textsCollated() const { return merchants_.collated() + descriptions_.collated(); }

private:
    struct Key {
        std::int64_t revision = -1;
        const Store* store = nullptr;
        TransactionFilter filter;
        bool hideTagged = false;
        bool operator==(const Key&) const = default;
    };
    struct Sorted {
        std::string key;
        bool descending = false;
        RecordList<Transaction> rows;
    };
    std::optional<Key> key_;
    // The rows newest first, each sort key's ranks over them, and the two latest sorts.
    RecordList<Transaction> listed_;
    std::map<std::string, std::vector<std::int64_t>> ranks_;
    std::vector<Sorted> sorted_;
    // Kept across library versions: a step seldom brings a merchant or description not seen.
    ContentModel::TextRanks merchants_, descriptions_;
    std::size_t computations_ = 0;
};

// The window state a page of the main window reads, and the way it changes it: one user
// action at a time, after which the window redraws.
struct WindowBinding {
    const ContentState& state;
    std::function<void(const std::function<void(ContentState&)>&)> change;
    // The window's rows of its current page (ContentModel::rows), computed once per library
    // revision and window inputs; empty in a binding made without a window.
    std::function<const RecordList<Transaction>&()> rows;
    // The window's one transaction review window; none in a binding made without a window.
    TransactionReviewWindow* review = nullptr;
    // The cache behind `rows`, to hand it rows found on the executor; none without a window.
    RowCache* rowCache = nullptr;
};

}  // namespace wexlet
