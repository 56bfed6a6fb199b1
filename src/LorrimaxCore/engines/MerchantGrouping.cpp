/*
 * Sorts transactions into groups by merchant text and works out which rows can take over the tags
 * and tax chosen for one of them. Groups form either from the first characters of the merchant
 * (groups(), narrowed by suggestions()) or from a typed query (matching(), then
 * searchSuggestions()), and both ways offer only untagged, non-excluded rows, largest group first.
 * A classification compares merchants by their cleaned names. Its candidates() and lockedCount()
 * split the rows that apply() would alter by whether their BAS quarter is locked, and both rely on
 * changes(), which builds tags with the same withTags() as apply().
 */
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// A length outside 1 to 20 is pulled to the nearer end, so 0 gives 1 and a prefix is empty only
// for a blank merchant.
std::size_t clampedLength(std::int64_t prefixLength) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(prefixLength, 1, 20));
}

// With length 5, "Woolworths 12" gives "WOOLW"; an owner adds "|" and its id, and a currency other
// than AUD adds "|" and its code, so equal prefixes of different owners or currencies stay apart.
std::string prefixKey(const Transaction& t, std::size_t length) {
    const std::string upper = Text::upper(Text::trim(t.merchant));
    std::string prefix;
    // A carriage return rules out the byte path because CR LF counts as one grapheme but two
    // bytes.
    const bool simple = std::all_of(upper.begin(), upper.end(), [](char c) { return c != '\r' && static_cast<unsigned char>(c) < 0x80; });
    if (simple) {
        prefix = upper.substr(0, length);  // one character per byte
    } else {
        std::size_t taken = 0;
        for (const auto& character : Text::graphemes(upper)) {
            if (taken++ == length) break;
            prefix += character;
        }
    }
    // This test comes before the suffixes; after them, blank merchants would share a key made of
    // the owner or currency alone.
    if (prefix.empty()) return {};
    if (t.ownerID) prefix += "|" + t.ownerID->text();
    if (t.currency != "AUD") prefix += "|" + t.currency;
    return prefix;
}

// Dropping everything but letters and digits lets a query match across punctuation and blanks. A
// text without either gives an empty key.
std::string searchKey(std::string_view text) {
    std::string out;
    for (const char32_t c : Text::codePoints(Text::fold(text)))
        if (Text::isAlphanumeric(c)) Text::appendUTF8(out, c);
    return out;
}

// Goes through the built-in brand names, so "COLES 1234" and "Coles Express" both become "coles".
// The user's own merchant aliases are not consulted.
std::string classificationKey(std::string_view text) {
    return Text::lower(Text::trim(Text::collapseWhitespace(MerchantCleaner::clean(text))));
}

// Groups in first-appearance order of their keys.
struct Grouping {
    std::vector<MerchantPrefixGroup> groups;
    std::unordered_map<std::string, std::size_t> index;
    // The returned reference holds only until the next new key, since adding a group can move the
    // vector's contents.
    MerchantPrefixGroup& operator[](const std::string& key) {
        const auto found = index.try_emplace(key, groups.size());
        if (found.second) groups.push_back(MerchantPrefixGroup{key, {}});
        return groups[found.first->second];
    }
};

void largestFirst(std::vector<MerchantPrefixGroup>& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const MerchantPrefixGroup& a, const MerchantPrefixGroup& b) {
        if (a.rows.size() != b.rows.size()) return a.rows.size() > b.rows.size();
        return Text::plainLess(a.id, b.id);
    });
}

// Sorting comes first because unique drops only neighbouring duplicates.
std::vector<std::string> withTags(const std::vector<std::string>& tags, const std::vector<std::string>& added) {
    std::vector<std::string> out = tags;
    out.insert(out.end(), added.begin(), added.end());
    std::sort(out.begin(), out.end(), Text::plainLess);
    out.erase(std::unique(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Text::canonicalEquals(a, b); }),
              out.end());
    return out;
}

}  // namespace

std::vector<MerchantPrefixGroup> MerchantGrouping::groups(const RecordList<Transaction>& rows, std::int64_t prefixLength) {
    const std::size_t length = clampedLength(prefixLength);
    Grouping all;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].excluded) continue;
        const std::string key = prefixKey(rows[i], length);
        if (key.empty()) continue;
        all[key].rows.push_back(rows.pointer(i));
    }
    std::vector<MerchantPrefixGroup> out;
    for (auto& group : all.groups) {
        // The minimum of two counts tagged rows as well, so one tagged and one untagged row of a
        // merchant still yield a group, holding just the untagged one.
        if (group.rows.size() < 2) continue;
        auto untagged = group.rows.filtered([](const Transaction& t) { return t.tags.empty(); });
        if (untagged.empty()) continue;
        out.push_back(MerchantPrefixGroup{group.id, std::move(untagged)});
    }
    largestFirst(out);
    return out;
}

// Ignored rows are removed after grouping, so they still count towards the minimum size and the
// order: a group of five with four ignored stays ahead of a group of three.
std::vector<MerchantPrefixGroup> MerchantGrouping::suggestions(const RecordList<Transaction>& rows,
                                                               const std::unordered_set<UUID>& ignoring,
                                                               std::int64_t prefixLength) {
    std::vector<MerchantPrefixGroup> out;
    for (auto& group : groups(rows, prefixLength)) {
        auto kept = group.rows.filtered([&](const Transaction& t) { return !ignoring.count(t.id); });
        if (!kept.empty()) out.push_back(MerchantPrefixGroup{std::move(group.id), std::move(kept)});
    }
    return out;
}

RecordList<Transaction> MerchantGrouping::matching(const RecordList<Transaction>& rows, std::string_view query) {
    const std::string wanted = searchKey(query);
    // An empty key is found in every text, so without this return a query of punctuation alone
    // would match every row that is not excluded.
    if (wanted.empty()) return {};
    // Merchants repeat across rows; each distinct text is keyed once.
    std::unordered_map<std::string, bool> merchantHas;
    return rows.filtered([&](const Transaction& t) {
        if (t.excluded) return false;
        auto known = merchantHas.find(t.merchant);
        if (known == merchantHas.end())
            known = merchantHas.emplace(t.merchant, searchKey(t.merchant).find(wanted) != std::string::npos).first;
        return known->second || searchKey(t.source.description).find(wanted) != std::string::npos;
    });
}

std::vector<MerchantPrefixGroup> MerchantGrouping::searchSuggestions(const RecordList<Transaction>& rows, std::string_view query,
                                                                     const std::unordered_set<UUID>& ignoring) {
    Grouping byOwner;
    const auto matched = matching(rows, query);
    for (std::size_t i = 0; i < matched.size(); ++i) {
        const Transaction& t = matched[i];
        if (!t.tags.empty() || ignoring.count(t.id)) continue;
        // Unlike groups(), a single row is enough here, and the currency is always part of the
        // key.
        byOwner[(t.ownerID ? t.ownerID->text() : std::string("unassigned")) + "|" + t.currency].rows.push_back(matched.pointer(i));
    }
    for (auto& group : byOwner.groups)
        group.rows.stable_sort([](const Transaction& a, const Transaction& b) { return a.source.date > b.source.date; });
    // Sorting leaves the positions in the index stale, so no key may be looked up after this.
    largestFirst(byOwner.groups);
    // A member of a local is not moved on return by itself; the explicit move avoids copying the
    // groups.
    return std::move(byOwner.groups);
}

bool MerchantClassification::matches(const Transaction& row) const {
    return classificationKey(row.merchant) == classificationKey(merchant);
}

void MerchantClassification::apply(Transaction& row) const {
    row.tags = withTags(row.tags, tags);
    // An unset tax leaves the row's own value, and tags are only ever added.
    if (tax) row.tax = *tax;
}

namespace {

// The (business tag, year, quarter) of every locked BAS quarter, and whether a row lies in one.
class LockedQuarters {
public:
    explicit LockedQuarters(const AppData& data) {
        for (const auto& period : data.periods)
            if (period.locked) locked_.emplace(period.business, period.year, period.quarter);
    }
    // Looks at the tags the row has now, not those a classification would add; a tag must equal
    // the period's business text exactly.
    bool contain(const Transaction& t) const {
        if (locked_.empty()) return false;
        const std::int64_t year = Day::fy(t.source.date), quarter = Day::quarter(t.source.date);
        return std::any_of(t.tags.begin(), t.tags.end(),
                           [&](const std::string& tag) { return locked_.count({tag, year, quarter}) > 0; });
    }

private:
    std::set<std::tuple<std::string, std::int64_t, std::int64_t>> locked_;
};

}  // namespace

// Compares with the sorted, deduplicated list, so tags stored out of order count as a change even
// when none is new, just as apply() would rewrite them.
bool MerchantClassification::changes(const Transaction& t) const {
    return withTags(t.tags, tags) != t.tags || (tax && *tax != t.tax);
}

RecordList<Transaction> MerchantClassification::candidates(const AppData& data) const {
    // When the source row is gone, only rows without an owner and in AUD can qualify.
    const Transaction* reference = data.transactions.find_if([&](const Transaction& t) { return t.id == sourceID; });
    const std::optional<UUID> owner = reference ? reference->ownerID : std::nullopt;
    const std::string currency = reference ? reference->currency.str() : std::string("AUD");
    const std::string key = classificationKey(merchant);
    const LockedQuarters locked(data);
    std::unordered_map<std::string, bool> sameMerchant;  // each merchant text keyed once
    return data.transactions.filtered([&](const Transaction& t) {
        if (t.ownerID != owner || t.currency != currency || t.id == sourceID || t.excluded) return false;
        auto known = sameMerchant.find(t.merchant);
        if (known == sameMerchant.end()) known = sameMerchant.emplace(t.merchant, classificationKey(t.merchant) == key).first;
        if (!known->second) return false;
        return changes(t) && !locked.contain(t);
    });
}

// Counts the same-merchant rows that a locked quarter keeps from being changed, across owners and
// currencies.
std::size_t MerchantClassification::lockedCount(const AppData& data) const {
    const std::string key = classificationKey(merchant);
    const LockedQuarters locked(data);
    std::unordered_map<std::string, bool> sameMerchant;
    std::size_t count = 0;
    for (const Transaction& t : data.transactions) {
        if (t.id == sourceID || t.excluded) continue;
        auto known = sameMerchant.find(t.merchant);
        if (known == sameMerchant.end()) known = sameMerchant.emplace(t.merchant, classificationKey(t.merchant) == key).first;
        if (known->second && changes(t) && locked.contain(t)) ++count;
    }
    return count;
}

}  // namespace wexlet
