#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// Untagged rows of one merchant prefix (or of one owner and currency for a search).
struct MerchantPrefixGroup {
    std::string id;
    RecordList<Transaction> rows;
};

// Groups of untagged transactions for the merchant grouping panel.
namespace MerchantGrouping {

// Rows (not excluded) grouped by the first characters of their merchant, owner and
// non-AUD currency; groups of two or more rows, of which the untagged ones are kept,
// the largest first and equal sizes by id. The prefix length is clamped to 1-20.
std::vector<MerchantPrefixGroup> groups(const RecordList<Transaction>& rows, std::int64_t prefixLength);
// The groups without the ignored rows, empty groups dropped, in the same order.
std::vector<MerchantPrefixGroup> suggestions(const RecordList<Transaction>& rows, const std::unordered_set<UUID>& ignoring,
                                             std::int64_t prefixLength);
// Rows (not excluded) whose merchant or bank description contains the query, letters,
// marks and digits only, folded under "en_AU".
RecordList<Transaction> matching(const RecordList<Transaction>& rows, std::string_view query);
// The untagged, not ignored matches by owner and currency, each group newest first.
std::vector<MerchantPrefixGroup> searchSuggestions(const RecordList<Transaction>& rows, std::string_view query,
                                                   const std::unordered_set<UUID>& ignoring);

}  // namespace MerchantGrouping

// A proposal to give the other transactions of one merchant the tags and tax status just
// given to one of them; never stored.
struct MerchantClassification {
    UUID id = UUID::random();
    std::string merchant;
    UUID sourceID;
    std::vector<std::string> tags;
    std::optional<TaxStatus> tax;

    // The transactions the proposal would change, in library order: same owner and
    // currency as the starting one, not excluded, of the same merchant, changed by the
    // proposal and outside locked BAS quarters of their business tags.
    RecordList<Transaction> candidates(const AppData& data) const;
    // The matching rows held back because they lie in a locked BAS quarter, of any owner and
    // currency, counted only when the proposal would change them.
    std::size_t lockedCount(const AppData& data) const;
    // Whether applying the proposal would change the row.
    bool changes(const Transaction& row) const;
    // Whether the row's merchant cleans to the proposal's merchant.
    bool matches(const Transaction& row) const;
    // Adds the tags (sorted, without repeats) and sets the tax status when given.
    void apply(Transaction& row) const;
};

}  // namespace wexlet
