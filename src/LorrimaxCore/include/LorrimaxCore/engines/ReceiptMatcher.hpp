#pragma once
#include <vector>

#include "LorrimaxCore/model/Receipt.hpp"
#include "LorrimaxCore/model/RecordList.hpp"
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// A transaction proposed for a receipt, with its score (60 to 100).
struct ReceiptCandidate {
    RecordList<Transaction>::Pointer transaction;
    int score = 0;
};

namespace ReceiptMatcher {
// Rows of the receipt's exact amount (either sign) within seven days, of its owner and
// source when it names them, not excluded or rejected for it; best first, rows of equal
// score in the order given.
std::vector<ReceiptCandidate> candidates(const Receipt& receipt, const RecordList<Transaction>& rows);
}

}  // namespace wexlet
