/*
 * Suggests which transactions a receipt may belong to. A transaction must pass every filter on
 * lock, currency, size, earlier rejection, date, owner and source; the survivors are scored by
 * their reasons and by closeness in time. The best ten are returned, highest score first.
 */
#include "WexletCompanion/CompanionMatching.hpp"

#include <algorithm>
#include <cmath>

#include "WexletCompanion/CompanionValue.hpp"

namespace wexlet::CompanionMatching {

namespace {
constexpr double week = 604'800;
constexpr std::size_t largestCount = 10;

// Adding one before negating keeps the smallest 64-bit value from overflowing. For -5 this gives
// -(-4) + 1 = 5.
std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

bool similarMerchant(const std::string& a, const std::string& b) {
    // An empty text is found inside every string, so without this test a blank merchant would
    // resemble all others.
    if (a.empty() || b.empty()) return false;
    return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}
}  // namespace

std::vector<MatchCandidate> candidates(const MobileReceipt& receipt,
                                       const std::vector<CompanionTransaction>& transactions) {
    // A receipt without an amount or a readable day gets no suggestions, since both are needed for
    // comparison.
    if (!receipt.amount || !receipt.day) return {};
    const auto receiptDate = CompanionValue::date(*receipt.day);
    if (!receiptDate) return {};
    // Signs are dropped, so a receipt of 4250 matches a transaction of -4250.
    const std::uint64_t size = magnitude(*receipt.amount);
    const std::string merchantKey = CompanionValue::tagKey(receipt.merchant);

    std::vector<MatchCandidate> out;
    for (const auto& transaction : transactions) {
        if (transaction.locked || transaction.currency != receipt.currency || magnitude(transaction.amount) != size)
            continue;
        if (std::find(receipt.rejectedMatches.begin(), receipt.rejectedMatches.end(), transaction.id) !=
            receipt.rejectedMatches.end())
            continue;
        const auto date = CompanionValue::date(transaction.day);
        if (!date) continue;
        const double apart = std::fabs(date->seconds - receiptDate->seconds);
        // A gap of exactly 604,800 seconds still counts.
        if (apart > week) continue;
        // Owner and source narrow the list only when the receipt names them.
        if (receipt.ownerID && transaction.ownerID != receipt.ownerID) continue;
        if (receipt.sourceID && transaction.sourceID != receipt.sourceID) continue;

        MatchCandidate candidate{transaction, {"Same amount and currency", "Within 7 days"}, 0};
        if (similarMerchant(merchantKey, CompanionValue::tagKey(transaction.merchant)))
            candidate.reasons.push_back("Similar merchant");
        // Each reason is worth 10 and each full day apart costs 1. Three reasons at 2.5 days give
        // 30 - 2 = 28. A similar merchant at the full week scores 23, still above the 20 of a
        // same-day match without one.
        candidate.score = 10 * static_cast<std::int64_t>(candidate.reasons.size()) -
                          static_cast<std::int64_t>(apart / 86'400);
        out.push_back(std::move(candidate));
    }
    // The stable sort keeps equal scores in the order of the transaction list, so the cut below
    // gives repeatable results.
    std::stable_sort(out.begin(), out.end(),
                     [](const MatchCandidate& a, const MatchCandidate& b) { return a.score > b.score; });
    if (out.size() > largestCount) out.resize(largestCount);
    return out;
}

}  // namespace wexlet::CompanionMatching
