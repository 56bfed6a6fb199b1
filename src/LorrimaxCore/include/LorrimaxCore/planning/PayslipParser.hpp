#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "LorrimaxCore/model/PlanningRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

// Reading a payslip's recognised text into an income record, and the checks before an income
// record counts as verified income.
namespace PayslipParser {

// A new record in the state "Extracted": the values found in the text as suggestions, the
// trimmed line each was read from (`extractionSources`) and up to three warnings for what was
// not found. Line-oriented English labels; never fails and reads nothing else.
IncomeRecord extract(std::string_view text, std::optional<UUID> ownerID, const std::string& currency);

// Throws AppError with the sentence of the first check the record fails: its period order,
// its employer, the period of a payslip, and income already confirmed for the same employer,
// owner, currency and period among `existing` (the record's own id is skipped).
void validate(const IncomeRecord& record, const RecordList<IncomeRecord>& existing);

}  // namespace PayslipParser

}  // namespace wexlet
