/*
 * Gathers the texts that say what still stands in the way of tax or BAS preparation; an empty list
 * means nothing was found. tax() condenses the issues of WorkflowProgress, while bas() checks the
 * business profile and counts the rows that BASService finds exceptions for.
 */
#include "LorrimaxCore/exports/PreparationReadiness.hpp"

#include <set>

#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"

namespace wexlet::PreparationReadiness {

std::vector<std::string> tax(const RecordList<Transaction>& rows) {
    const WorkflowProgress progress = WorkflowProgress::evaluate(rows, Country::australia, true);
    // UTF-8 byte order is code point order, so the set sorts as required.
    std::set<std::string> distinct;
    // Several issues may carry the same message; the set keeps one of each.
    for (const auto& issue : progress.issues) distinct.insert(issue.message);
    return {distinct.begin(), distinct.end()};
}

std::vector<std::string> bas(const RecordList<Transaction>& rows, const BusinessProfile& business) {
    std::vector<std::string> out;
    // These are exact text comparisons, so "cash" in lower case counts as unsupported.
    const bool supported = business.registered && business.basis == "Cash" && business.frequency == "Quarterly" &&
                           business.reporting == "Simpler BAS";
    if (!supported)
        out.emplace_back(
            "Unsupported BAS profile: figures are a draft only. This build supports GST-registered quarterly "
            "cash-basis Simpler BAS.");
    if (rows.empty()) out.emplace_back("No transactions in scope.");
    // Counts rows, not texts: a row with three exceptions adds one.
    std::size_t withExceptions = 0;
    for (const Transaction& t : rows)
        if (!BASService::exceptions(t).empty()) ++withExceptions;
    if (withExceptions > 0) out.push_back(std::to_string(withExceptions) + " transactions have unresolved BAS exceptions.");
    return out;
}

}  // namespace wexlet::PreparationReadiness
