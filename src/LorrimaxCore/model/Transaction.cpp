/*
 * Derives the GST and the claimable part of a transaction from its stored fields, and checks that
 * those fields agree. Expenses have negative amounts, while allocations, reimbursement and GST are
 * compared with the amount's magnitude. confirmedClaim adds its own conditions and then relies on
 * potentialClaim for the figure.
 */
#include "LorrimaxCore/model/Transaction.hpp"

#include <cstdint>
#include <cstdlib>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace {
// The lowest 64-bit amount has no magnitude; it only reaches here from a damaged
// document, and saturating keeps every rule defined.
std::int64_t magnitude(std::int64_t cents) {
    if (cents == INT64_MIN) return INT64_MAX;
    return cents < 0 ? -cents : cents;
}
}  // namespace

std::int64_t Transaction::gstValue() const {
    if (gst != GSTTreatment::gst) return 0;
    if (actualGST) return *actualGST;
    // With no recorded figure, GST is one eleventh of the total, as a tenth added to the price
    // makes eleven parts: 11000 cents gives 1000.
    return Money::mulDivRounded(magnitude(amount()), 1, 11);
}

bool Transaction::isExpenseCandidate() const { return amount() < 0 && isExpenseKind(kind); }

std::int64_t Transaction::potentialClaim() const {
    if (amount() >= 0 || !isExpenseKind(kind)) return 0;
    if (excluded) return 0;
    if (tax == TaxStatus::personal || tax == TaxStatus::excluded) return 0;
    std::int64_t base = 0;
    if (!allocations.empty()) {
        // Allocation lines replace the transaction's own workPercent. Each line is rounded by
        // itself, so two lines of 1 cent at 50 percent give 2 cents, not 1.
        for (const auto& line : allocations) base += Money::portion(line.amount, line.workPercent);
    } else {
        base = Money::portion(magnitude(amount()), workPercent);
    }
    // Reimbursement comes off the work share, not the full expense: 10000 cents at 60 percent less
    // 2000 leaves 4000.
    const std::int64_t claim = base - reimbursement;
    return claim < 0 ? 0 : claim;
}

std::int64_t Transaction::confirmedClaim() const {
    // A check that was never answered counts as not done.
    const bool checked = allocationChecked.value_or(false) && assetChecked.value_or(false) && evidenceChecked.value_or(false);
    if (tax != TaxStatus::confirmed || !checked || receiptIDs.empty() || kind == TransactionKind::capital) return 0;
    return potentialClaim();
}

void Transaction::validate() const {
    const std::int64_t total = magnitude(amount());
    if (workPercent < 0 || workPercent > 100 || businessPercent < 0 || businessPercent > 100 || reimbursement < 0 ||
        reimbursement > total)
        throw AppError::message("Percentages must be 0–100 and reimbursement must be within the expense.");
    if (actualGST && (*actualGST < 0 || *actualGST > total))
        throw AppError::message("GST must be between zero and the transaction total.");
    if (!allocations.empty()) {
        bool bad = false;
        // The 128-bit sum keeps large line amounts from wrapping round to a matching total.
        Int128 sum = 0;
        for (const auto& line : allocations) {
            if (line.amount < 0 || line.workPercent < 0 || line.workPercent > 100) bad = true;
            sum += line.amount;
        }
        if (bad || sum != total)
            throw AppError::message("Allocation lines must total exactly " + Money::currency(total, "AUD") + ".");
    }
}

}  // namespace wexlet
