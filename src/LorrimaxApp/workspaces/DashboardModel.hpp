#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/engines/WorkspaceDefinition.hpp"

namespace wexlet {

// The figures and texts of the dashboard, as plain functions of the library.
namespace Dashboard {

inline constexpr const char* noScopeText = "Choose the saved records and dates you want to prepare for your accountant.";
inline constexpr const char* noRowsText = "No transactions in this scope";
inline constexpr const char* mixedText = "Choose one currency for the pack";
inline constexpr const char* checksCompleteText = "Preparation checks complete";
inline constexpr const char* progressLabel = "Records with preparation checks complete";
inline constexpr const char* profileLink = "Complete your local profile";

// Money in and out (both positive) of the library's rows in one currency, excluded rows left
// out; `scale` is the larger of the two, at least 1 below 2 cents.
struct Totals {
    std::int64_t in = 0;
    std::int64_t out = 0;
    std::int64_t net = 0;
    std::int64_t scale = 1;
    friend bool operator==(const Totals&, const Totals&) = default;
};
// The totals, or the sentence saying they are too large to add up exactly.
std::variant<Totals, std::string> libraryTotals(const AppData& data, const std::string& currency);
// The share of the bar an amount fills.
double barFraction(std::int64_t amount, std::int64_t scale);

struct Ledger {
    std::size_t files = 0;
    std::size_t active = 0;
    std::size_t tagged = 0;
    std::size_t receipts = 0;
    std::size_t linked = 0;
    friend bool operator==(const Ledger&, const Ledger&) = default;
};
Ledger ledgerCounts(const AppData& data);
// The three ledger details, with the locale's digit grouping.
std::string statementsDetail(const Ledger& ledger);
std::string transactionsDetail(const Ledger& ledger);
std::string receiptsDetail(const Ledger& ledger);
// "All imported dates · " + code + " only".
std::string totalsCaption(const std::string& currency);

// "All dates", "From …", "Through …" or "… to …", each day the stored calendar day.
std::string scopeDates(const WorkspaceDefinition& scope);

enum class Status { noScope, noRows, mixedCurrencies, open, complete, preparing };
struct Preparation {
    Status status = Status::noScope;
    // The label of the status (the issue line for `open`).
    std::string label;
    std::string symbol;
    double fraction = 0;
    // "C of N records have no outstanding checks", for `open` and `complete`.
    std::string sentence;
    // "C of N", the progress bar's accessible value.
    std::string progressValue;
};
// The handoff card's status for the active workspace (none: no scope), its row count and
// distinct currencies, and its check counts.
Preparation preparation(bool hasScope, std::size_t rows, bool mixedCurrencies, std::size_t blocking, std::size_t warnings,
                        std::size_t complete);
// While the scope's checks are prepared in the background: the busy status.
Preparation preparing();
std::string handoffTitle(const std::optional<WorkspaceDefinition>& scope);
std::string handoffButton(bool hasScope);

}  // namespace Dashboard

}  // namespace wexlet
