/*
 * Filters and sorts the transactions a window lists. Rows pass through three steps: listedRows
 * narrows them, sortRanks turns one column into an integer for each row, and sortedRows orders the
 * rows by those integers. Ranks belong to rows by position, so they are meaningful just for the
 * list they were made from. RowCache keeps the result of every step and repeats a step once its
 * inputs change; the rank tables for merchants and descriptions outlive a change of rows.
 */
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

// The picker starts at the financial year of the user's local day, which near midnight can differ
// from the UTC day.
ContentState::ContentState(std::string startPage) : page(std::move(startPage)), year(Day::fy(ContentModel::localToday())) {}

namespace ContentModel {

Date localDay(Date now) {
    // Rounding down, not toward zero, keeps instants before 1970 in the right second: -0.5 becomes
    // -1.
    const std::time_t seconds = std::time_t(std::floor(now.unixSeconds()));
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C library counts years from 1900 and months from 0, hence the two additions.
    return Calendar::date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

Date localToday() { return localDay(Date::now()); }

// Tries a pure lookup first; one unknown text ends that pass, and then the missing texts are
// collated and all held entries are ranked anew. Entries no row uses still take part, so the ranks
// of the given rows can have gaps; their order is what counts.
std::vector<std::int64_t> TextRanks::ranks(const RecordList<Transaction>& rows, TextOf text) {
    const std::size_t n = rows.size();
    std::vector<std::int64_t> out(n);
    // Collation keys follow the locale, and keys from two locales cannot be compared, so a change
    // of locale drops them all.
    if (locale_ != Text::currentLocale()) {
        entries_.clear();
        locale_ = Text::currentLocale();
    }
    bool complete = true;
    for (std::size_t i = 0; i < n && complete; ++i) {
        // The records lie apart in memory: asking for one early keeps the walk from waiting.
        if (i + 16 < n) __builtin_prefetch(&text(rows[i + 16]));
        // The lookup goes by the identity of the shared copy, not by its characters. Two separate
        // copies of one text therefore have two entries, which the ranking below gives the same
        // rank.
        const auto found = entries_.find(text(rows[i]).key());
        if (found == entries_.end()) complete = false;
        else out[i] = found->second.rank;
    }
    if (complete) return out;

    // Texts no row holds any more are let go once they outnumber the rows.
    if (entries_.size() > 2 * n + 4096) entries_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const SharedText& t = text(rows[i]);
        const auto [entry, added] = entries_.try_emplace(t.key());
        if (!added) continue;
        entry->second.text = t;
        entry->second.key = Text::standardSortKey(t);
        ++collated_;
    }
    // Pointers into the map stay valid here, since nothing is inserted or erased until the ranks
    // are written.
    std::vector<Entry*> order;
    order.reserve(entries_.size());
    for (auto& [key, entry] : entries_) order.push_back(&entry);
    const auto compare = [](const Entry* a, const Entry* b) {
        const int byKey = a->key.compare(b->key);
        return byKey != 0 ? byKey : Text::plainCompare(a->text, b->text);
    };
    std::sort(order.begin(), order.end(), [&](const Entry* a, const Entry* b) { return compare(a, b) < 0; });
    // The rank rises just where the text differs from the one before: sorted entries "A", "A", "B"
    // get 0, 0, 1.
    std::int64_t rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && compare(order[i - 1], order[i]) != 0) ++rank;
        order[i]->rank = rank;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = entries_.find(text(rows[i]).key())->second.rank;
    return out;
}

// Texts are ranked once in the standard localized order (collating on every comparison
// costs ten times as much at 100,000 rows).
std::vector<std::int64_t> sortRanks(const RecordList<Transaction>& shown, const std::string& sortKey, TextRanks* kept) {
    const std::size_t n = shown.size();
    std::vector<std::int64_t> keys(n);
    if (sortKey == "date" || sortKey == "amount") {
        // Times become whole milliseconds, dropping the fraction: 12.3456 seconds gives 12345.
        // Rows that tie this way keep their listed order in the stable sort.
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = sortKey == "date" ? static_cast<std::int64_t>(shown[i].date().seconds * 1000.0) : shown[i].amount();
        return keys;
    }
    if (sortKey == "merchant" || sortKey == "description") {
        TextRanks own;
        TextRanks& ranks = kept ? *kept : own;
        if (sortKey == "merchant") return ranks.ranks(shown, [](const Transaction& t) -> const SharedText& { return t.merchant; });
        return ranks.ranks(shown, [](const Transaction& t) -> const SharedText& { return t.source.description; });
    }
    // The views in `texts` point into `owned`, so `owned` has its full size from the start and
    // must outlive the ranking. Any key other than "tags" that gets this far is ranked by status.
    std::vector<std::string> owned(n);
    std::vector<std::string_view> texts(n);
    for (std::size_t i = 0; i < n; ++i)
        texts[i] = owned[i] = sortKey == "tags" ? shown[i].sortableTags() : shown[i].sortableStatus();
    const auto ranks = Text::standardRanks(texts);
    for (std::size_t i = 0; i < n; ++i) keys[i] = ranks[i];
    return keys;
}

// Needs one rank for each row, in row order. Rows of equal rank keep their listed order in both
// directions; descending does not reverse them.
RecordList<Transaction> sortedRows(const RecordList<Transaction>& shown, const std::vector<std::int64_t>& ranks, bool descending) {
    const std::size_t n = shown.size();
    std::vector<std::size_t> order(n);
    // For an empty list both iterators are the end and must not be read, so the test below checks
    // `n` first.
    const auto [lowest, highest] = std::minmax_element(ranks.begin(), ranks.end());
    // The bucket count is bounded by the row count: 100 rows take this path while the ranks span
    // less than 464. Widely spread values, such as dates in milliseconds, would need far too many
    // buckets.
    if (n > 0 && static_cast<std::uint64_t>(*highest - *lowest) < 4 * n + 64) {
        // Dense ranks (texts, statuses): a counting sort, stable as the sort below, in one pass.
        const std::size_t buckets = static_cast<std::size_t>(*highest - *lowest) + 1;
        std::vector<std::size_t> start(buckets + 1, 0);
        // Descending mirrors the bucket number instead of reversing the result, which keeps ties
        // in order: with ranks 5 to 7, rank 7 goes to bucket 0.
        const auto bucket = [&](std::size_t i) {
            const auto b = static_cast<std::size_t>(ranks[i] - *lowest);
            return descending ? buckets - 1 - b : b;
        };
        // Counting one slot further on lets the running sum turn `start[b]` into the first
        // position of bucket b. Ascending ranks 0, 2, 0, 1 give counts 0, 2, 1, 1, then starts 0,
        // 2, 3, 4, and the order becomes rows 0, 2, 3, 1.
        for (std::size_t i = 0; i < n; ++i) ++start[bucket(i) + 1];
        for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
        for (std::size_t i = 0; i < n; ++i) order[start[bucket(i)]++] = i;
    } else {
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return descending ? ranks[a] > ranks[b] : ranks[a] < ranks[b];
        });
    }
    RecordList<Transaction> out;
    for (std::size_t k = 0; k < n; ++k) {
        // Sharing a record writes its use count beside it, at a place of memory the order
        // jumps to: asking for it early keeps the walk from waiting.
        if (k + 16 < n) __builtin_prefetch(shown.pointer(order[k + 16]).get(), 1);
        out.push_back(shown.pointer(order[k]));
    }
    return out;
}

// Passes no kept ranks, so merchants and descriptions are collated afresh on each call; RowCache
// takes the two steps separately to avoid that.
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
    // Oldest first also goes through the stable sort, so rows with the same time keep the filter's
    // order rather than its mirror image.
    return sortedRows(shown, sortKey, sortDescending);
}

bool hidesTagged(const ContentState& state, const Preferences& preferences) {
    return state.page == "Transactions" && PreferenceKeys::hideTaggedTransactions.read(preferences);
}

RecordList<Transaction> rows(const AppData& data, const ContentState& state, const Preferences& preferences) {
    return rows(data, state.filter, hidesTagged(state, preferences), state.sortKey, state.sortDescending);
}

}  // namespace ContentModel

// The key is built from the Store as it is now, so the caller must offer rows listed from this
// same revision, filter and tag setting; nothing here checks them.
void RowCache::offer(const Store& store, const ContentState& state, const Preferences& preferences, RecordList<Transaction> listed) {
    Key key{store.dataRevision(), &store, state.filter, ContentModel::hidesTagged(state, preferences)};
    // Rows already held for this key stay, along with their ranks and sorts, and the offered ones
    // are dropped.
    if (key_ && *key_ == key) return;
    listed_ = std::move(listed);
    key_ = std::move(key);
    ranks_.clear();
    sorted_.clear();
}

// The reference points into the cache and holds until the next call of rows or offer, either of
// which may replace or move the rows.
const RecordList<Transaction>& RowCache::rows(const Store& store, const ContentState& state, const Preferences& preferences) {
    // The page enters the key just through its effect on tagged rows, so pages that list the same
    // rows share one result. The sort is left out, as it never calls for filtering again.
    Key key{store.dataRevision(), &store, state.filter, ContentModel::hidesTagged(state, preferences)};
    bool computed = false;
    if (!key_ || !(*key_ == key)) {
        listed_ = ContentModel::listedRows(store.data(), key.filter, key.hideTagged);
        key_ = std::move(key);
        // Ranks and sorts describe the former rows by position and would be wrong for the new
        // ones.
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
            if (ranks == ranks_.end()) {
                ContentModel::TextRanks* kept = state.sortKey == "merchant" ? &merchants_ : state.sortKey == "description" ? &descriptions_ : nullptr;
                ranks = ranks_.emplace(state.sortKey, ContentModel::sortRanks(listed_, state.sortKey, kept)).first;
            }
            // The sort made first goes, however recently it was used: after merchant ascending and
            // merchant descending, a sort by amount drops merchant ascending.
            if (sorted_.size() == 2) sorted_.erase(sorted_.begin());
            sorted_.push_back(Sorted{state.sortKey, state.sortDescending, ContentModel::sortedRows(listed_, ranks->second, state.sortDescending)});
            // Erasing and appending invalidate the iterator found above, so it is taken again.
            sorted = sorted_.end() - 1;
            computed = true;
        }
        out = &sorted->rows;
    }
    // Filtering and sorting in one call count once.
    if (computed) ++computations_;
    return *out;
}

}  // namespace wexlet
