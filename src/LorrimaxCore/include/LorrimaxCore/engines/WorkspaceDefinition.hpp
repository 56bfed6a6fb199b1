#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

struct AppData;

// A saved workspace scope: a row belongs when it carries any of the scope tags and
// passes the period, account, owner, source, currency and switches.
struct WorkspaceDefinition {
    UUID id = UUID::random();
    std::string name;
    std::vector<std::string> tags;
    std::string from;
    std::string to;
    std::vector<std::string> accounts;
    std::vector<UUID> excludedIDs;
    bool expensesOnly = false;
    bool includeExcluded = false;
    std::optional<bool> includeTaxTools;
    std::optional<std::vector<UUID>> ownerIDs;
    std::optional<std::vector<UUID>> sourceIDs;
    std::optional<std::string> currency;
    std::optional<std::string> kind;
    std::optional<bool> closed;
    std::optional<bool> pinned;
    std::optional<std::int64_t> order;

    // The library rows inside the scope, in library order; none for a period that does
    // not validate.
    RecordList<Transaction> rows(const AppData& data, bool includeUntagged) const;
    // The one-line description shown under a scope and written into exports.
    std::string summary() const;
    bool isTaxScope() const;
};

template <>
struct Fields<WorkspaceDefinition> {
    using T = WorkspaceDefinition;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("name", &T::name), field("tags", &T::tags), field("from", &T::from),
        field("to", &T::to), field("accounts", &T::accounts), field("excludedIDs", &T::excludedIDs),
        field("expensesOnly", &T::expensesOnly), field("includeExcluded", &T::includeExcluded),
        field("includeTaxTools", &T::includeTaxTools), field("ownerIDs", &T::ownerIDs), field("sourceIDs", &T::sourceIDs),
        field("currency", &T::currency), field("kind", &T::kind), field("closed", &T::closed), field("pinned", &T::pinned),
        field("order", &T::order));
};
WEXLET_COMPILED_CODEC(WorkspaceDefinition)

// Exact texts, lists in order; an absent optional equals only an absent one.
template <>
struct ExactTexts<WorkspaceDefinition> : std::true_type {};

inline bool operator==(const WorkspaceDefinition& a, const WorkspaceDefinition& b) { return valuesEqual(a, b); }

std::size_t hashValue(const WorkspaceDefinition& definition);

}  // namespace wexlet

template <>
struct std::hash<wexlet::WorkspaceDefinition> {
    std::size_t operator()(const wexlet::WorkspaceDefinition& d) const noexcept { return wexlet::hashValue(d); }
};
