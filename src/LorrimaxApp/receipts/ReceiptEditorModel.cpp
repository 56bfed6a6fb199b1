/*
 * Holds the receipt editor's rules apart from its widgets: turning typed texts into receipt
 * values, checking amounts, and merging the draft with the library's receipt. The functions keep
 * no state; prepare() and addLine() change the draft they are given and return a refusal sentence,
 * or nullopt on success. Edits are found field by field against a baseline, which applyEdits()
 * uses to save and rebase() to take in outside changes.
 */
#include "receipts/ReceiptEditorModel.hpp"

#include <algorithm>
#include <tuple>

#include "receipts/ReceiptListModel.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"

namespace wexlet::ReceiptEditorModel {

namespace {

// Calls `visit(name, member)` for every field of a receipt, in declaration order.
template <class Visit>
void eachField(Visit&& visit) {
    // The fold visits each entry of Fields<Receipt>::list, so a field added to that list takes
    // part in edit detection, saving and rebasing without a change here.
    std::apply([&](const auto&... field) { (visit(field.name, field.member), ...); }, Fields<Receipt>::list);
}

template <class M>
bool same(const M& a, const M& b) {
    return Codec<M>::equals(a, b);
}

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

}  // namespace

// An absent GST becomes an empty text, and prepare() turns an empty text back into an absent GST,
// so it stays distinct from a GST of zero.
Texts initialTexts(const Receipt& receipt) {
    return {Money::plain(receipt.amount), receipt.gst ? Money::plain(*receipt.gst) : std::string(), joined(receipt.tags, ", ")};
}

std::optional<std::string> prepare(Receipt& working, const Texts& texts) {
    try {
        working.amount = Money::parse(texts.amount);
        working.gst = texts.gst.empty() ? std::nullopt : std::optional<std::int64_t>(Money::parse(texts.gst));
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    // GST may equal the total but not exceed it: with a total of 1000 cents, 1000 passes and 1001
    // is refused.
    if (working.amount < 0 || (working.gst && (*working.gst < 0 || *working.gst > working.amount))) return std::string(invalidAmounts);
    if (!working.allocations.empty()) {
        std::int64_t total = 0;
        for (const Allocation& line : working.allocations) {
            // A sum past the cents range cannot equal any total.
            if (__builtin_add_overflow(total, line.amount, &total)) return std::string(unequalLines);
        }
        // With line items present their sum must match exactly: 600 and 400 pass for a total of
        // 1000, 600 and 399 do not. A receipt without lines skips the check.
        if (total != working.amount) return std::string(unequalLines);
    }
    working.tags = csvTags(texts.tags);
    return std::nullopt;
}

std::optional<std::string> addLine(Receipt& working, const std::string& name, const std::string& amountText, int workPercent) {
    std::int64_t cents = 0;
    try {
        cents = Money::parse(amountText);
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    if (cents <= 0) return std::string(positiveLine);
    Allocation line;
    line.label = name;
    line.amount = cents;
    line.workPercent = std::clamp(workPercent, 0, 100);
    line.category = "";
    working.allocations.push_back(line);
    return std::nullopt;
}

std::vector<ReceiptCandidate> shownCandidates(const Receipt& working, const RecordList<Transaction>& transactions) {
    std::vector<ReceiptCandidate> candidates = ReceiptMatcher::candidates(working, transactions);
    // Keeps the front of the matcher's list, in the order the matcher returned it.
    if (candidates.size() > shownCandidateLimit) candidates.resize(shownCandidateLimit);
    return candidates;
}

std::vector<std::string> editedFields(const Receipt& baseline, const Receipt& working) {
    std::vector<std::string> names;
    eachField([&](const char* name, auto member) {
        if (!same(baseline.*member, working.*member)) names.emplace_back(name);
    });
    return names;
}

// Starts from the stored receipt, so a field changed elsewhere survives unless the user edited it
// too; then the user's value wins. Rejections are united instead: stored {A} and draft {B} give
// {A, B}, without duplicates.
Receipt applyEdits(const Receipt& stored, const Receipt& baseline, const Receipt& working) {
    Receipt saved = stored;
    eachField([&](const char*, auto member) {
        if (!same(baseline.*member, working.*member)) saved.*member = working.*member;
    });
    // A rejection made elsewhere meanwhile stays rejected.
    saved.rejectedMatches = stored.rejectedMatches;
    for (const UUID& id : working.rejectedMatches)
        if (std::find(saved.rejectedMatches.begin(), saved.rejectedMatches.end(), id) == saved.rejectedMatches.end())
            saved.rejectedMatches.push_back(id);
    return saved;
}

// The counterpart of applyEdits() for the open draft: fields equal to the baseline take the stored
// value, edited ones stay. If the user changed only the merchant, a new stored note comes in and
// the typed merchant remains.
Receipt rebase(const Receipt& baseline, const Receipt& working, const Receipt& stored) {
    Receipt rebased = working;
    eachField([&](const char*, auto member) {
        if (same(baseline.*member, working.*member)) rebased.*member = stored.*member;
    });
    return rebased;
}

std::string headerTitle(const Receipt& working) { return ReceiptListModel::rowTitle(working); }

std::string lineAmountText(const Allocation& line, const Receipt& working) {
    return Money::currency(line.amount, ReceiptListModel::currencyCode(working));
}

std::string candidateDetail(const Transaction& transaction) {
    return Day::text(transaction.source.date) + " · " + Money::currency(transaction.source.amount, transaction.currency) +
           " · " + transaction.source.account;
}

std::string scoreText(int score) { return "Match score " + std::to_string(score); }

// Replaces only the allocations; everything else is copied from the transaction passed in, which
// should therefore be the library's current one.
Transaction reconciledTransaction(const Transaction& transaction, const Receipt& working) {
    Transaction reconciled = transaction;
    reconciled.allocations = working.allocations;
    return reconciled;
}

}  // namespace wexlet::ReceiptEditorModel
