#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LorrimaxCore/RecordList.hpp"
#include "LorrimaxCore/Transaction.hpp"

namespace wexlet::ExportTotals {

// Money of export rows per currency: amounts in different currencies are never added up.
struct Totals {
    std::string currency;
    std::int64_t net = 0;
    std::int64_t in = 0;
    std::int64_t out = 0;  // positive
};

// In order of first appearance; rows without a currency count under `fallback`, and no rows
// give one zero total in it.
std::vector<Totals> byCurrency(const RecordList<Transaction>& rows, const std::string& fallback);

// One figure of each currency as money, joined with ", ".
std::string amounts(const std::vector<Totals>& totals, std::int64_t Totals::*figure);

}  // namespace wexlet::ExportTotals
