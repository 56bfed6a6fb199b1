#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "WexletCompanion/CompanionRecords.hpp"

namespace wexlet {

// One proposed transaction for a phone receipt.
struct MatchCandidate {
    CompanionTransaction transaction;
    std::vector<std::string> reasons;
    std::int64_t score = 0;  // 10 per reason, less the whole days between the dates
};

// The phone's proposals of snapshot transactions for a receipt.
namespace CompanionMatching {

// At most ten candidates, best first; equal scores keep the given order.
std::vector<MatchCandidate> candidates(const MobileReceipt& receipt,
                                       const std::vector<CompanionTransaction>& transactions);

}  // namespace CompanionMatching

}  // namespace wexlet
