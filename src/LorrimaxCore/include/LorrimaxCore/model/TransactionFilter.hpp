#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// The filter of a transaction list, stored as typed. "All" means no restriction and
// "All Transactions" every workspace.
struct TransactionFilter {
    std::optional<UUID> ownerID;
    std::optional<UUID> financialSourceID;
    std::optional<std::string> currency;
    std::string search;
    std::string workspace = "All Transactions";
    std::string from;
    std::string to;
    std::string tags;
    bool matchAll = true;
    std::string category;
    std::string account;
    std::string tax = "All";
    std::string gst = "All";
    std::string evidence = "All";
    std::string review = "All";
    std::string minimum;
    std::string maximum;
    std::string kind = "All";
    bool includeExcluded = false;

    // Throws AppError with the first problem: an unreadable day, from after to, or an
    // unreadable amount.
    void validate() const;
    // The rows that pass, newest first; no rows for a filter that does not validate.
    RecordList<Transaction> apply(const RecordList<Transaction>& rows) const;
};

// The tag list of a comma-separated text: pieces trimmed of horizontal blanks, blank
// pieces and exact repeats dropped, sorted in plain text order.
std::vector<std::string> csvTags(std::string_view text);

template <>
struct Fields<TransactionFilter> {
    using T = TransactionFilter;
    static constexpr auto list = std::make_tuple(
        field("ownerID", &T::ownerID), field("financialSourceID", &T::financialSourceID), field("currency", &T::currency),
        field("search", &T::search), field("workspace", &T::workspace), field("from", &T::from), field("to", &T::to),
        field("tags", &T::tags), field("matchAll", &T::matchAll), field("category", &T::category),
        field("account", &T::account), field("tax", &T::tax), field("gst", &T::gst), field("evidence", &T::evidence),
        field("review", &T::review), field("minimum", &T::minimum), field("maximum", &T::maximum), field("kind", &T::kind),
        field("includeExcluded", &T::includeExcluded));
};
WEXLET_COMPILED_CODEC(TransactionFilter)

// Filters compare texts exactly (case-sensitive), not by canonical equivalence.
template <>
struct ExactTexts<TransactionFilter> : std::true_type {};

inline bool operator==(const TransactionFilter& a, const TransactionFilter& b) { return valuesEqual(a, b); }

}  // namespace wexlet
