#include "kit/WindowContent.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "LorrimaxCore/engines/StructuredSearch.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"
#include "platform/AppPreferences.hpp"

namespace wexlet {

ContentState::ContentState(std::string startPage) : page(std::move(startPage)), year(Day::fy(ContentModel::localToday())) {}

namespace ContentModel {

Date localDay(Date now) {
    const std::time_t seconds = std::time_t(std::floor(now.unixSeconds()));
    std::tm local{};
    localtime_r(&seconds, &local);
    return Calendar::date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

Date localToday() { return localDay(Date::now()); }

// Texts are ranked once in the standard localized order (collating on every comparison
// costs ten times as much at 100,000 rows).
std::vector<std::int64_t> sortRanks(const RecordList<Transaction>& shown, const std::string& sortKey) {
    const std::size_t n = shown.size();
    std::vector<std::int64_t> keys(n);
    if (sortKey == "date" || sortKey == "amount") {
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = sortKey == "date" ? static_cast<std::int64_t>(shown[i].date().seconds * 1000.0) : shown[i].amount();
        return keys;
    }
    std::vector<std::string> owned;
    std::vector<std::string_view> texts(n);
    const bool computed = sortKey == "tags" || sortKey == "status";
    if (computed) owned.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Transaction& t = shown[i];
        if (sortKey == "merchant") texts[i] = t.merchant;
        else if (sortKey == "description") texts[i] = t.source.description;
        else if (sortKey == "tags") texts[i] = owned[i] = t.sortableTags();
        else if (sortKey == "status") texts[i] = owned[i] = t.sortableStatus();
    }
    const auto ranks = Text::standardRanks(texts);
    for (std::size_t i = 0; i < n; ++i) keys[i] = ranks[i];
    return keys;
}

RecordList<Transaction> sortedRows(const RecordList<Transaction>& shown, const std::vector<std::int64_t>& ranks, bool descending) {
    const std::size_t n = shown.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return descending ? ranks[a] > ranks[b] : ranks[a] < ranks[b];
    });
    RecordList<Transaction> out;
    for (const std::size_t i : order) out.push_back(shown.pointer(i));
    return out;
}

RecordList<Transaction> sortedRows(const RecordList<Transaction>& shown, const std::string& sortKey, bool descending) {
    return sortedRows(shown, sortRanks(shown, sortKey), descending);
}

RecordList<Transaction> listedRows(const AppData& data, const TransactionFilter& filter, bool hideTagged) {
    TransactionFilter working = filter;
    working.search.clear();
    RecordList<Transaction> shown =
        filter.search.empty() ? working.apply(data.transactions) : working.apply(StructuredSearch::apply(filter.search, data));
    if (hideTagged) shown.erase_if([](const Transaction& t) { return !t.tags.empty(); });
    return shown;
}

RecordList<Transaction> rows(const AppData& data, const TransactionFilter& filter, bool hideTagged,
                             const std::string& sortKey, bool sortDescending) {
    RecordList<Transaction> shown = listedRows(data, filter, hideTagged);
    // The filter already gives newest first, with its tie-breaks.
    if (sortKey == "date" && sortDescending) return shown;
    return sortedRows(shown, sortKey, sortDescending);
}

bool hidesTagged(const ContentState& state, const Preferences& preferences) {
    return state.page == "Transactions" && PreferenceKeys::hideTaggedTransactions.read(preferences);
}

RecordList<Transaction> rows(const AppData& data, const ContentState& state, const Preferences& preferences) {
    return rows(data, state.filter, hidesTagged(state, preferences), state.sortKey, state.sortDescending);
}

}  // namespace ContentModel

const RecordList<Transaction>& RowCache::rows(const Store& store, const ContentState& state, const Preferences& preferences) {
    Key key{store.dataRevision(), &store, state.filter, ContentModel::hidesTagged(state, preferences)};
    bool computed = false;
    if (!key_ || !(*key_ == key)) {
        listed_ = ContentModel::listedRows(store.data(), key.filter, key.hideTagged);
        key_ = std::move(key);
        ranks_.clear();
        sorted_.clear();
        computed = true;
    }
    const RecordList<Transaction>* out = &listed_;
    // The filter already gives newest first, with its tie-breaks; another sort of the same rows
    // reuses their ranks, and turning the order back reuses the sort before.
    if (state.sortKey != "date" || !state.sortDescending) {
        auto sorted = std::find_if(sorted_.begin(), sorted_.end(), [&](const Sorted& s) {
            return s.key == state.sortKey && s.descending == state.sortDescending;
        });
        if (sorted == sorted_.end()) {
            auto ranks = ranks_.find(state.sortKey);
            if (ranks == ranks_.end()) ranks = ranks_.emplace(state.sortKey, ContentModel::sortRanks(listed_, state.sortKey)).first;
            if (sorted_.size() == 2) sorted_.erase(sorted_.begin());
            sorted_.push_back(Sorted{state.sortKey, state.sortDescending, ContentModel::sortedRows(listed_, ranks->second, state.sortDescending)});
            sorted = sorted_.end() - 1;
            computed = true;
        }
        out = &sorted->rows;
    }
    if (computed) ++computations_;
    return *out;
}

}  // namespace wexlet
