/*
 * Decides which records belong to a workspace. ValidatedDateRange turns the two typed dates into
 * bounds, and WorkspaceDefinition::rows combines them with the tag, owner, source, currency,
 * account and exclusion tests to filter the transactions. summary puts the same settings into
 * words, and isTaxScope tells tax workspaces from general ones. WorkspacePreparation::scopedData
 * works apart from these: it narrows a copy of the data by tags alone.
 */
#include "LorrimaxCore/engines/WorkspaceScope.hpp"

#include <algorithm>
#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

constexpr double secondsPerDay = 86400;

// Exact texts; a few are compared in place, more through a hash set.
class TextSet {
public:
    // Only a reference to the texts is kept, so the vector must outlive this object.
    explicit TextSet(const std::vector<std::string>& texts) : list_(texts) {
        if (texts.size() > 8) set_.insert(texts.begin(), texts.end());
    }
    bool empty() const { return list_.empty(); }
    bool contains(const std::string& text) const {
        // The set is filled only for more than 8 texts. An empty set therefore means the list
        // itself is searched, with the same answer.
        if (!set_.empty()) return set_.count(text) > 0;
        return std::find(list_.begin(), list_.end(), text) != list_.end();
    }

private:
    const std::vector<std::string>& list_;
    std::unordered_set<std::string> set_;
};

// A missing or empty list sets no limit and accepts a record without an id. Once the list has
// entries, a record without an id is refused.
bool listed(const std::optional<std::vector<UUID>>& ids, const std::optional<UUID>& id) {
    if (!ids || ids->empty()) return true;
    return id && std::find(ids->begin(), ids->end(), *id) != ids->end();
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        out += texts[i];
    }
    return out;
}

}  // namespace

ValidatedDateRange::ValidatedDateRange(std::string_view from, std::string_view to) {
    const std::string fromText = Text::trim(from), toText = Text::trim(to);
    start = Day::parse(fromText);
    end = Day::parse(toText);
    static const char* const sentence = "Enter a valid date, such as 15/08/2024 or 2024-08-15.";
    // A blank bound raises no error; text that cannot be parsed does. Equal dates pass the order
    // test below and give a period of one day.
    if (!fromText.empty() && !start) throw AppError::message(sentence);
    if (!toText.empty() && !end) throw AppError::message(sentence);
    if (start && end && *start > *end) throw AppError::message("From date must precede To date.");
}

RecordList<Transaction> WorkspaceDefinition::rows(const AppData& data, bool includeUntagged) const {
    std::optional<ValidatedDateRange> period;
    // An invalid period selects nothing here, while code that builds a ValidatedDateRange itself
    // gets the exception.
    try {
        period.emplace(from, to);
    } catch (const AppError&) {
        return {};
    }
    const TextSet scopeTags(tags);
    const TextSet accountTexts(accounts);
    const std::unordered_set<UUID> omitted(excludedIDs.begin(), excludedIDs.end());
    // The period holds the whole of its last day: up to the start of the next.
    const bool hasEnd = period->end.has_value();
    // Without an end this holds only a placeholder, which is why the filter tests hasEnd before
    // using it.
    const Date endBefore = hasEnd ? period->end->adding(secondsPerDay) : Date{};

    // Every test must hold, so the period (held in the record itself) goes before the
    // tags (held apart from it).
    return data.transactions.filtered([&](const Transaction& t) {
        if (period->start && t.source.date < *period->start) return false;
        if (hasEnd && !(t.source.date < endBefore)) return false;
        const bool tagged = std::any_of(t.tags.begin(), t.tags.end(), [&](const std::string& n) { return scopeTags.contains(n); });
        // One shared tag is enough. includeUntagged admits rows that have no tags at all, but not
        // rows whose tags lie outside the scope.
        if (!tagged && !(includeUntagged && t.tags.empty())) return false;
        if (!listed(ownerIDs, t.ownerID) || !listed(sourceIDs, t.financialSourceID)) return false;
        if (currency && t.currency != *currency) return false;
        if (!accountTexts.empty() && !accountTexts.contains(t.source.account)) return false;
        if (!omitted.empty() && omitted.count(t.id)) return false;
        if (t.excluded && !includeExcluded) return false;
        // Only negative amounts are expenses, so a zero amount is dropped as well.
        if (expensesOnly && !(t.source.amount < 0)) return false;
        return true;
    });
}

// The dates appear as stored, without parsing, so an invalid period can still be described. The
// omitted count is the length of excludedIDs, whether or not those rows would otherwise be in
// scope.
std::string WorkspaceDefinition::summary() const {
    std::string out = name;
    out += " · Tags (any): " + joined(tags);
    out += " · " + from + " – " + to;
    out += " · " + (accounts.empty() ? std::string("All accounts") : joined(accounts));
    out += expensesOnly ? " · Expenses only" : " · Income and expenses";
    out += " · " + std::to_string(excludedIDs.size()) + " manually omitted";
    out += includeExcluded ? " · Includes excluded records" : " · Excluded records omitted";
    return out;
}

// A stored kind settles the matter, and anything but "General" counts as tax. Only without a kind
// do the tags and the name decide.
bool WorkspaceDefinition::isTaxScope() const {
    if (kind) return *kind != "General";
    const auto has = [&](const char* tag) { return std::find(tags.begin(), tags.end(), tag) != tags.end(); };
    return has("Tax") || Text::localizedContains(name, "tax") || has("my kelo");
}

AppData WorkspacePreparation::scopedData(const AppData& data, const std::string& workspace,
                                         const std::optional<std::set<std::string>>& includedTags) {
    // Without includedTags the workspace name serves as the only tag. A set that is given but
    // empty matches no transaction.
    const std::set<std::string> packTags = includedTags ? *includedTags : std::set<std::string>{workspace};
    AppData copy = data;
    copy.transactions = data.transactions.filtered([&](const Transaction& t) {
        return std::any_of(t.tags.begin(), t.tags.end(), [&](const std::string& n) { return packTags.count(n) > 0; });
    });
    // The "Tax" workspace keeps the tools and all assets. Others lose the tools and keep only
    // assets tied to a transaction that was kept, so an asset without a transaction id is dropped.
    if (workspace == "Tax") return copy;
    copy.tools.clear();
    std::unordered_set<UUID> kept;
    kept.reserve(copy.transactions.size());
    for (const auto& t : copy.transactions) kept.insert(t.id);
    copy.assets = data.assets.filtered([&](const Asset& a) { return a.transactionID && kept.count(*a.transactionID) > 0; });
    return copy;
}

}  // namespace wexlet
