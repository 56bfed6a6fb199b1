#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

namespace wexlet {

class Store;

// The texts, lists and small rules of the single-transaction editor, as plain functions.
namespace InspectorModel {

inline constexpr const char* detailsTab = "Details";
inline constexpr const char* tagsTab = "Tags & Tax";
inline constexpr const char* gstTab = "GST";
inline constexpr const char* evidenceTab = "Evidence";
inline constexpr const char* saved = "Saved";
inline constexpr const char* closeQuestion = "Save transaction changes before closing?";
inline constexpr const char* assetAction = "Create asset";
inline constexpr const char* duplicateAction = "Resolve duplicate";
inline constexpr const char* unassigned = "Unassigned";

const std::vector<std::string>& tabs();
// The tab a title shows: one of the four, anything else shows Evidence.
std::string shownTab(const std::string& tab);

// "%.2f" of the cents / 100, independent of the process locale (1234 -> "12.34").
std::string moneyText(std::int64_t cents);
// The header's amount: the statement amount in the row's own currency.
std::string headerAmount(const Transaction& transaction);
std::string sourceLine(const Transaction& transaction);
// "GST: <amount> · inferred|entered", in the row's currency.
std::string gstLine(const Transaction& draft);
// The draft's potential claim, in the row's currency.
std::string potentialClaim(const Transaction& draft);
// "Use receipt GST <amount>", in the row's currency; nothing for a receipt without GST.
std::optional<std::string> receiptGSTTitle(const Receipt& receipt, const std::string& currency);
// The first three names of the tag text (sorted, repeats dropped).
std::vector<std::string> chips(const std::string& tagText);

// The work share of the absolute bank amount at the draft's percentage, "%.2f".
std::string workAmountText(const Transaction& draft);
// The percentage an entered work amount gives, rounded half away from zero; nothing when
// the text is not an amount, the bank amount is zero, or the amount lies outside 0 to it.
std::optional<std::int64_t> percentFromAmount(const std::string& text, std::int64_t bankAmount);
std::int64_t clampPercent(std::int64_t percent);

// ("owner · source", source id) for the sources of the row's currency, "Unassigned" first.
struct SourceEntry {
    std::string label;
    std::optional<UUID> id;
};
std::vector<SourceEntry> sourceEntries(const WorkflowData& workflow, const std::string& currency);
// The owner of a financial source; nothing for "Unassigned" or an unknown source.
std::optional<UUID> ownerFor(const WorkflowData& workflow, const std::optional<UUID>& sourceID);

// The attached receipts in the library's order of receipts.
std::vector<const Receipt*> evidence(const AppData& data, const Transaction& transaction);
// The rules of mode "Suggested" that match the draft, in rule order.
std::vector<const Rule*> suggestedRules(const AppData& data, const Transaction& draft);
// The asset record that "Create asset record" adds for a draft.
Asset assetFrom(const Transaction& draft);

// The three lines of the merchant proposal sheet and its counts.
std::string proposalHeader(std::size_t candidates);
std::string proposalQuestion(const MerchantClassification& proposal);
std::optional<std::string> proposalTags(const MerchantClassification& proposal);
std::optional<std::string> proposalStatus(const MerchantClassification& proposal);
std::optional<std::string> lockedLine(std::size_t locked);
std::string proposalAction(const MerchantClassification& proposal);
inline constexpr const char* proposalExplanation =
    "For the same owner and currency, across dates, accounts and workspaces. Existing tags are kept; the displayed "
    "status replaces any previous status. Other tax and GST settings stay unchanged.";

}  // namespace InspectorModel

// The audit events of each entity, by position in the library's audit list, kept across
// redraws and brought up to date per list: an audit list that only grew is indexed from
// where the last one ended, any other list afresh.
class AuditIndex {
public:
    // The events naming `entity`, newest first; equal dates keep their recorded order.
    std::vector<AuditEvent> history(const RecordList<AuditEvent>& audit, const UUID& entity);

private:
    void bring(const RecordList<AuditEvent>& audit);
    RecordList<AuditEvent> indexed_;
    std::unordered_map<UUID, std::vector<std::size_t>> positions_;
};

enum class QuickAction { work, personal, needsEvidence, accountant };
enum class DuplicateChoice { keepBoth, keepEarlier, keepThis };

// The editor of one transaction: a draft and three texts over it, saved as one "Update
// transaction" step. Hosts give it the transaction as they have it and hand it every newer
// value of that record (pass()); a dirty draft is then rebased field by field so outside
// changes never wipe what the user typed.
class TransactionEditor {
public:
    TransactionEditor(Store& store, Transaction transaction, std::string tab = InspectorModel::tagsTab);

    // ---- Inputs ------------------------------------------------------------------------
    std::function<void()> next;
    std::function<void(bool)> dirtyChanged;
    bool hideTagged = true;
    bool suggestMerchantBatch = true;

    // ---- State -------------------------------------------------------------------------
    const Transaction& transaction() const { return transaction_; }
    Transaction draft;
    std::string tags;
    std::string gstText;
    std::string reimbursement;
    std::string tab;
    std::string savedMessage;
    // The sentence of the last refused step, shown in the editor's own failure line.
    std::string failure;
    std::optional<MerchantClassification> merchantProposal;
    bool advanceAfterBatch = false;

    // The stored record with the editor's id, else the transaction the host gave.
    const Transaction& reference() const;
    bool isDirty() const;
    // Clears "Saved" while dirty and tells the host the dirty state (after every edit).
    void reportDirty();

    // The host's newer value of the record (or another record). A clean editor takes it as
    // it is; a dirty one keeps each field and text the user edited and takes the rest.
    void pass(const Transaction& incoming);

    // Parses the texts into the draft and stores it; true when the library took the step.
    bool save(bool advance, bool suggest);
    // "Save allocations": the editor's save with the draft's lines replaced, as one step.
    bool saveAllocations(std::vector<Allocation> lines);
    bool quick(QuickAction action);
    bool applySuggestion(const Rule& rule);
    // "Apply tags & status to merchant…": saves, then offers all tags and the status.
    bool proposeForMerchant();
    bool createAsset();
    bool resolveDuplicate(DuplicateChoice choice);
    void useReceiptGST(const Receipt& receipt);
    // The proposal sheet went away; `cancelled` when it was cancelled (its onCancel ran).
    void proposalFinished(bool cancelled);

    // Edits of the draft through its controls.
    void setWorkPercent(std::int64_t percent);
    // A percentage as typed in the work use field: a whole number from 0 to 100 is stored;
    // anything else is refused with "Work percentage must be 0–100." and changes nothing.
    bool setWorkPercentText(const std::string& text);
    void setWorkAllocation(double value);
    bool setWorkAmount(const std::string& text);
    void setSource(const std::optional<UUID>& sourceID);

    std::vector<AuditEvent> history();

private:
    // Steps 1–5 of the save: the texts into the draft and the draft checked.
    bool parse();
    bool dirtyAgainst(const Transaction& baseline) const;
    // The whole save; `alongside` changes more of the library in the same step.
    bool save(bool advance, bool suggest, const std::string& action, const std::function<void(AppData&)>& alongside);
    void refuse(const std::string& sentence);
    // A step the Store refused: its sentence moves from the Store into the editor's line.
    void refused();
    void rebuildTexts();

    Store& store_;
    Transaction transaction_;
    // The record value the draft was last taken from: a field equal to it is not edited.
    Transaction base_;
    bool saving_ = false;
    bool justSaved_ = false;
    AuditIndex audit_;
};

}  // namespace wexlet
