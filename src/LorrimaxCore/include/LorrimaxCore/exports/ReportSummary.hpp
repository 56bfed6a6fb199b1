#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// One group of a report: rows of one currency sharing a tag, category or merchant.
struct ReportSummaryRow {
    std::string name;
    std::string currency;
    std::int64_t count = 0;
    std::int64_t income = 0;    // sum of positive amounts, cents
    std::int64_t expenses = 0;  // sum of the magnitudes of negative amounts, cents

    // Currency, "|" and name: the grouping key and the tie-break of the order.
    std::string id() const { return currency + "|" + name; }
};

// Grouped totals of the rows a report screen selected, with its headline counts.
struct ReportSummary {
    std::vector<ReportSummaryRow> rows;
    std::int64_t transactions = 0;
    std::int64_t tagged = 0;
    std::int64_t noAttachment = 0;

    // Groups by "Tag", "Category" or (any other text) merchant; largest spending first.
    // Throws AppError when an amount or a total leaves the 64-bit range.
    static ReportSummary build(const RecordList<Transaction>& rows, const std::string& dimension);
};

}  // namespace wexlet
