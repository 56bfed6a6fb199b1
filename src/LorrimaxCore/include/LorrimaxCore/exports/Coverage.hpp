#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/HistoryRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"

namespace wexlet {

// Statement coverage inferred from the date spans of imported statements.
namespace Coverage {

// The caution line, then per account (in text order) its statements with the overlaps
// and gaps between them. Never empty.
std::vector<std::string> report(const RecordList<ImportBatch>& batches);

}  // namespace Coverage

}  // namespace wexlet
