#pragma once
#include <string>
#include <vector>

#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// What must be seen before a tax pack or BAS pack is written or a quarter locked.
namespace PreparationReadiness {

// The distinct readiness messages of the rows (Australia, tax mode), in code point order.
std::vector<std::string> tax(const RecordList<Transaction>& rows);

// The unsupported-profile, empty-quarter and exception-count sentences, in that order.
std::vector<std::string> bas(const RecordList<Transaction>& rows, const BusinessProfile& business);

}  // namespace PreparationReadiness

}  // namespace wexlet
