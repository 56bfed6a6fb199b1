#pragma once
#include <string>

#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

namespace EvidenceReview {

// An expense that is claimed or marked for tax or business and has no linked receipt.
bool needsEvidence(const Transaction& transaction, const std::string& businessTag);

}  // namespace EvidenceReview

}  // namespace wexlet
