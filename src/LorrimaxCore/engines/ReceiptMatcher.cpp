/*
 * Scores transactions as matches for a receipt by amount, merchant and nearness of date, and
 * returns the likely ones best first. Rows that are excluded, already rejected or more than a week
 * away are dropped before scoring.
 */
#include "LorrimaxCore/engines/ReceiptMatcher.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {

// Whole elapsed days between two instants at UTC, as a calendar counts them; none for
// dates that are not finite.
std::optional<std::int64_t> wholeDaysApart(Date a, Date b) {
    // The fraction is cut off, so 7.9 days counts as 7 and stays within the week. The upper bound
    // keeps the cast in range.
    const double difference = std::fabs(b.seconds - a.seconds) / 86400;
    if (!std::isfinite(difference) || difference > 1e15) return std::nullopt;
    return static_cast<std::int64_t>(difference);
}

// Adding one before negating avoids overflow for the lowest value.
std::uint64_t magnitude(std::int64_t cents) {
    return cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
}

}  // namespace

std::vector<ReceiptCandidate> ReceiptMatcher::candidates(const Receipt& receipt, const RecordList<Transaction>& rows) {
    std::vector<ReceiptCandidate> out;
    if (receipt.amount <= 0) return out;
    const std::unordered_set<UUID> rejected(receipt.rejectedMatches.begin(), receipt.rejectedMatches.end());
    const std::string merchant = MerchantCleaner::clean(receipt.merchant);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Transaction& t = rows[i];
        if (t.excluded || rejected.count(t.id)) continue;
        const auto days = wholeDaysApart(receipt.date, t.source.date);
        if (!days || *days > 7) continue;
        if (receipt.ownerID && t.ownerID != receipt.ownerID) continue;
        if (receipt.financialSourceID && t.financialSourceID != receipt.financialSourceID) continue;
        int score = *days == 0 ? 15 : (*days <= 3 ? 10 : 5);
        if (magnitude(t.source.amount) == static_cast<std::uint64_t>(receipt.amount)) score += 60;
        if (Text::caseInsensitiveEquals(t.merchant, merchant)) score += 25;
        // Date and merchant reach at most 15 + 25 = 40, so only rows with an equal amount pass,
        // scoring 65 to 100. Ties keep the order of the rows.
        if (score >= 60) out.push_back(ReceiptCandidate{rows.pointer(i), score});
    }
    std::stable_sort(out.begin(), out.end(), [](const ReceiptCandidate& a, const ReceiptCandidate& b) { return a.score > b.score; });
    return out;
}

}  // namespace wexlet
