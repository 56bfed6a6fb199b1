#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet::CurrencyTotals {

// The money of a set of rows in one currency: amounts in different currencies are never
// added up.
struct Totals {
    std::string currency;
    std::int64_t net = 0;
    std::int64_t in = 0;
    std::int64_t out = 0;  // positive
    friend bool operator==(const Totals&, const Totals&) = default;
};

// In order of first appearance; rows without a currency count under `fallback`, and no rows
// give one zero total in it. Throws AppError (Cents::outOfRange) when a figure does not fit
// in 64 bits; intermediate sums are exact, so only the totals themselves count.
std::vector<Totals> byCurrency(const RecordList<Transaction>& rows, const std::string& fallback);

// The currencies of the rows in order of first appearance, `fallback` for rows without one.
std::vector<std::string> distinctCurrencies(const RecordList<Transaction>& rows, const std::string& fallback);

// One figure of each currency as money, joined with ", ".
std::string amounts(const std::vector<Totals>& totals, std::int64_t Totals::*figure);

}  // namespace wexlet::CurrencyTotals
