/*
 * Checks a set of transactions for what still has to be settled. The evaluation gathers issues,
 * each tied to one transaction or to the whole scope and marked as blocking or as a warning, and
 * the other methods derive their answers from that result on each call. Tax mode adds refund and
 * expense checks after the general ones.
 */
#include "LorrimaxCore/workflow/WorkflowProgress.hpp"

#include <unordered_set>

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

// Built from the transaction and the text, so repeated evaluations give the same issue the same
// id, while rewording a message changes it.
std::string WorkflowIssue::id() const { return (transactionID ? transactionID->text() : std::string("scope")) + message; }

std::vector<WorkflowIssue> WorkflowProgress::blocking() const {
    std::vector<WorkflowIssue> out;
    for (const auto& issue : issues)
        if (issue.blocking) out.push_back(issue);
    return out;
}

std::vector<WorkflowIssue> WorkflowProgress::warnings() const {
    std::vector<WorkflowIssue> out;
    for (const auto& issue : issues)
        if (!issue.blocking) out.push_back(issue);
    return out;
}

// Warnings count too, so a transaction without blockers can still be incomplete. With five
// transactions and three issues spread over two of them, the result is 3.
std::size_t WorkflowProgress::complete() const {
    std::unordered_set<UUID> named;
    for (const auto& issue : issues)
        if (issue.transactionID) named.insert(*issue.transactionID);
    std::size_t count = 0;
    for (const auto& t : transactions)
        if (!named.contains(t.id)) ++count;
    return count;
}

namespace {

bool checked(const std::optional<bool>& flag) { return flag.value_or(false); }

bool isRefundKind(TransactionKind k) {
    return k == TransactionKind::salesRefund || k == TransactionKind::purchaseRefund || k == TransactionKind::adjustment;
}

bool isAssessed(TaxStatus s) {
    return s == TaxStatus::assessed || s == TaxStatus::confirmed || s == TaxStatus::personal || s == TaxStatus::excluded;
}

// Both statuses also pass isAssessed: they meet the refund check's tax condition, yet take an
// expense out of the expense checks.
bool isPrivate(TaxStatus s) { return s == TaxStatus::personal || s == TaxStatus::excluded; }

}  // namespace

WorkflowProgress WorkflowProgress::evaluate(const RecordList<Transaction>& transactions, Country country, bool taxMode) {
    WorkflowProgress progress;
    // An empty scope needs its own blocker, since the loop below would add no issue and the scope
    // would look finished.
    if (transactions.empty()) {
        progress.issues.push_back({std::nullopt, "No transactions in the selected scope", true});
        return progress;
    }
    progress.transactions = transactions;
    auto& issues = progress.issues;
    for (const Transaction& t : transactions) {
        auto add = [&](const char* message, bool blocking) { issues.push_back({t.id, message, blocking}); };
        if (t.tags.empty()) add("Choose a tag", true);
        if (!t.ownerID || !t.financialSourceID) add("Assign owner and financial source", true);
        if (t.duplicateOf && !t.duplicateResolved) add("Resolve possible duplicate", true);
        // A failed validation arrives as an AppError and becomes one blocker; any other exception
        // leaves evaluate.
        try {
            t.validate();
        } catch (const AppError&) {
            add("Resolve allocation or split", true);
        }
        if (!taxMode) continue;

        // Notes, evidence and assessment are all required; lacking one or all three gives the same
        // single warning.
        if (isRefundKind(t.kind) && !t.excluded &&
            (!checked(t.evidenceChecked) || !isAssessed(t.tax) || Text::isBlank(t.notes)))
            add("Reconcile refund/adjustment: document the source in Notes, check Evidence and explicitly assess tax "
                "treatment; no expense claim is inferred",
                false);

        const bool expense = t.amount() < 0 && Transaction::isExpenseKind(t.kind) && !t.excluded && !isPrivate(t.tax);
        if (!expense) continue;
        // Expenses are negative, so larger ones compare lower: -30000 ($300.00) enters, -29999
        // does not. A check flag left unset here adds a blocker and, further down, a warning as
        // well.
        if (country == Country::australia && t.currency == "AUD" && t.amount() <= -30000) {
            if (Text::isBlank(t.notes)) add("$300+ quality check: describe work purpose", true);
            if (t.category.empty()) add("$300+ quality check: choose category", true);
            if (!checked(t.allocationChecked)) add("$300+ quality check: confirm work allocation", true);
            if (!checked(t.assetChecked)) add("$300+ quality check: check whether this is an asset", true);
            if (!checked(t.evidenceChecked)) add("$300+ quality check: check evidence status", true);
        }
        if (!checked(t.allocationChecked)) add("Work allocation needs review", false);
        if (!checked(t.assetChecked)) add("Asset treatment needs review", false);
        if (!checked(t.evidenceChecked)) add("Evidence status needs review", false);
        if (t.kind == TransactionKind::capital) add("Capital purchase needs a separate asset calculation", false);
        if (t.receiptIDs.empty()) add("Missing evidence", false);
        if (t.tax != TaxStatus::confirmed) add("Tax treatment needs confirmation", false);
    }
    return progress;
}

}  // namespace wexlet
