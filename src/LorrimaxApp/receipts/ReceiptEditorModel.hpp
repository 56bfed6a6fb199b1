#pragma once
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/engines/ReceiptMatcher.hpp"

namespace wexlet {

// The receipt editor as plain functions of its working copy, the copy it started from and
// the library. The sheet holds the state and shows what these answer.
namespace ReceiptEditorModel {

inline constexpr const char* receiptGone = "This receipt is no longer in the library.";
inline constexpr const char* invalidAmounts = "Receipt total and GST must be valid positive amounts.";
inline constexpr const char* unequalLines = "Receipt line items must total the receipt amount.";
inline constexpr const char* positiveLine = "Enter a positive amount.";
// The most suggestions listed.
inline constexpr std::size_t shownCandidateLimit = 8;

// The texts of the total, the GST and the tags as typed by the user.
struct Texts {
    std::string amount;
    std::string gst;
    std::string tags;
    friend bool operator==(const Texts&, const Texts&) = default;
};
// "%.2f" of the total and of the GST (empty without one), the tags joined with ", ".
Texts initialTexts(const Receipt& receipt);

// The checks of a save, in order: the total, then the GST, written into the working copy as
// each parses (so a bad GST leaves the new total written); 0 <= GST <= total; line items
// adding up to the total; then the tags from their text. The sentence when refused.
std::optional<std::string> prepare(Receipt& working, const Texts& texts);

// "Add" of a line item: appended with a new id when its amount is above 0; the sentence
// otherwise, and nothing appended.
std::optional<std::string> addLine(Receipt& working, const std::string& name, const std::string& amountText, int workPercent);

// The first eight suggestions for the working copy, best first.
std::vector<ReceiptCandidate> shownCandidates(const Receipt& working, const RecordList<Transaction>& transactions);

// The names of the fields where the working copy differs from the copy it started from.
std::vector<std::string> editedFields(const Receipt& baseline, const Receipt& working);
// The receipt as stored now with only the user's edits applied: fields the user did not
// touch keep the stored values (an undo, a match or a companion import made meanwhile stays).
// Rejected matches are joined, so none is lost either way.
Receipt applyEdits(const Receipt& stored, const Receipt& baseline, const Receipt& working);
// The working copy after the stored receipt changed underneath: untouched fields follow the
// stored receipt, edited ones keep the user's values.
Receipt rebase(const Receipt& baseline, const Receipt& working, const Receipt& stored);

// The header's title: the merchant, else the file name.
std::string headerTitle(const Receipt& working);
// A line item's amount in the receipt's own currency.
std::string lineAmountText(const Allocation& line, const Receipt& working);
// "yyyy-MM-dd · amount in the transaction's currency · account".
std::string candidateDetail(const Transaction& transaction);
// "Match score N".
std::string scoreText(int score);
// The matched transaction with the working copy's line items as its allocation lines.
Transaction reconciledTransaction(const Transaction& transaction, const Receipt& working);

}  // namespace ReceiptEditorModel

}  // namespace wexlet
