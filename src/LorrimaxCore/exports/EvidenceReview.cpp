/*
 * Decides whether a spending row still needs a receipt: the tax status is asked first, the tags
 * only when it settles nothing.
 */
#include "LorrimaxCore/exports/EvidenceReview.hpp"

#include <algorithm>

#include "WexletCompanion/Text.hpp"

namespace wexlet::EvidenceReview {

bool needsEvidence(const Transaction& t, const std::string& businessTag) {
    // Income and zero amounts never need evidence, whatever their status or tags.
    if (t.excluded || t.source.amount >= 0 || !t.receiptIDs.empty()) return false;
    if (t.tax == TaxStatus::personal || t.tax == TaxStatus::excluded) return false;
    switch (t.tax) {
        case TaxStatus::potential:
        case TaxStatus::confirmed:
        case TaxStatus::mixed:
        case TaxStatus::evidence:
        case TaxStatus::accountant: return true;
        default: break;
    }
    return std::any_of(t.tags.begin(), t.tags.end(), [&](const std::string& tag) {
        // An empty business tag is skipped, since it would match an empty tag.
        return Text::caseInsensitiveEquals(tag, "Tax") ||
               (!businessTag.empty() && Text::caseInsensitiveEquals(tag, businessTag));
    });
}

}  // namespace wexlet::EvidenceReview
