#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

// One GST quarter of the business: its rows, figures, per-row exceptions, change since
// lock and what blocks locking. Pure functions of their arguments.
namespace BASService {

// The preparation checklist; a quarter's `checks` holds the ticked names exactly.
inline const std::vector<std::string> steps{
    "Confirm imports", "Review business transactions", "Review sales", "Review purchases", "GST classification",
    "Evidence review", "Reconcile",       "Resolve exceptions",           "BAS summary",  "Export",
};

// Non-excluded transactions tagged with the business workspace, dated in the quarter,
// by date, then statement row, then library order.
RecordList<Transaction> rows(const AppData& data, std::int64_t year, std::int64_t quarter);

// G1, purchases, 1A and 1B in cents. Throws AppError when a total would leave the
// 64-bit range.
BASFigures figures(const RecordList<Transaction>& rows);

// The exception texts of one row, in their fixed order.
std::vector<std::string> exceptions(const Transaction& row);

// True when the quarter is locked and its rows differ from the locked snapshot.
bool changed(const BASPeriod& period, const RecordList<Transaction>& rows);

// Texts that block locking; empty when the quarter may be locked.
std::vector<std::string> lockIssues(const RecordList<Transaction>& rows, const BusinessProfile& business,
                                    const BASPeriod& period);

}  // namespace BASService

}  // namespace wexlet
