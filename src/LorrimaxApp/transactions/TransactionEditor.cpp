/*
 * Edits one transaction: keeps a draft beside the record it was handed, works out the texts the
 * inspector shows and stores the result. The tag, GST and reimbursement texts are held apart from
 * the draft, and parse() reads them into it at the start of a save. Most user actions change the
 * draft and end in save(), which takes the stored record back and then moves on, stays, or leaves
 * a merchant proposal whose end triggers the postponed move. Records arriving from outside go
 * through pass(), which replaces a clean draft and merges into an edited one. A separate index
 * finds a transaction's audit events without searching the whole list each time.
 */
#include "transactions/TransactionEditor.hpp"

#include "transactions/BulkView.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>

#include "transactions/BulkView.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {

// The editor also compares its tag text with this form, so a typed "a,b" counts as a change
// against "a, b" until it is saved.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

// No entered GST gives an empty text, which keeps it apart from an entered zero; parse() reads the
// empty text back as none.
std::string gstTextOf(const Transaction& t) { return t.actualGST ? InspectorModel::moneyText(*t.actualGST) : std::string(); }

// Takes `incoming`'s value of every field whose draft value is still the base's.
void rebaseFields(Transaction& draft, const Transaction& base, const Transaction& incoming) {
    // The fold runs the inner lambda once for each listed field. With base 50, an edited 80 stays
    // 80 when 60 comes in, while an untouched 50 becomes 60.
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if (valuesEqual(draft.*(field.member), base.*(field.member))) draft.*(field.member) = incoming.*(field.member);
                }(),
                ...);
        },
        Fields<Transaction>::list);
}

}  // namespace

namespace InspectorModel {

const std::vector<std::string>& tabs() {
    static const std::vector<std::string> titles{detailsTab, tagsTab, gstTab, evidenceTab};
    return titles;
}

// A name that is none of the first three tabs, even an unknown one, falls to the evidence tab, so
// some tab is shown for any input.
std::string shownTab(const std::string& tab) {
    if (tab == detailsTab || tab == tagsTab || tab == gstTab) return tab;
    return evidenceTab;
}

std::string moneyText(std::int64_t cents) { return Money::plain(cents); }

std::string headerAmount(const Transaction& t) { return Money::currency(t.source.amount, t.currency); }

std::string sourceLine(const Transaction& t) {
    return "Source: " + t.source.filename + " • row " + std::to_string(t.source.row);
}

// The ending depends only on whether the draft holds an entered figure, so an entered zero still
// reads as entered.
std::string gstLine(const Transaction& draft) {
    return "GST: " + Money::currency(draft.gstValue(), draft.currency) + (draft.actualGST ? " · entered" : " · inferred");
}

std::string potentialClaim(const Transaction& draft) { return Money::currency(draft.potentialClaim(), draft.currency); }

std::optional<std::string> receiptGSTTitle(const Receipt& receipt, const std::string& currency) {
    if (!receipt.gst) return std::nullopt;
    return "Use receipt GST " + Money::currency(*receipt.gst, currency);
}

std::vector<std::string> chips(const std::string& tagText) {
    std::vector<std::string> names = csvTags(tagText);
    if (names.size() > 3) names.resize(3);
    return names;
}

// The sign is dropped so that a negative bank amount gives a positive work amount, the form
// percentFromAmount() accepts.
std::string workAmountText(const Transaction& draft) {
    return moneyText(Money::portion(std::llabs(draft.source.amount), draft.workPercent));
}

// Turns a typed work amount into a whole percentage of the bank amount, ignoring that amount's
// sign: 2500 cents of -10000 gives 25. Text that does not parse, a negative amount or one above
// the whole gives no value, and so does a zero bank amount, which would otherwise be the divisor.
// Rounding loses the odd cents: 3333 of 10000 becomes 33.
std::optional<std::int64_t> percentFromAmount(const std::string& text, std::int64_t bankAmount) {
    std::int64_t cents = 0;
    try {
        cents = Money::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::int64_t whole = std::llabs(bankAmount);
    if (whole <= 0 || cents < 0 || cents > whole) return std::nullopt;
    return Money::mulDivRounded(cents, 100, whole);
}

std::int64_t clampPercent(std::int64_t percent) { return std::clamp<std::int64_t>(percent, 0, 100); }

// The unassigned entry, which has no id, comes first, so the list is never empty. Sources in
// another currency are left out, and a source whose owner is not found is still listed, with
// nothing before the separator.
std::vector<SourceEntry> sourceEntries(const WorkflowData& workflow, const std::string& currency) {
    std::vector<SourceEntry> out{{unassigned, std::nullopt}};
    for (const FinancialSource& source : workflow.sources) {
        if (source.currency != currency) continue;
        const OwnerEntity* owner = workflow.owners.find_if([&](const OwnerEntity& o) { return o.id == source.ownerID; });
        out.push_back({(owner ? owner->name : std::string()) + " · " + source.name, source.id});
    }
    return out;
}

std::optional<UUID> ownerFor(const WorkflowData& workflow, const std::optional<UUID>& sourceID) {
    if (!sourceID) return std::nullopt;
    const FinancialSource* source = workflow.sources.find_if([&](const FinancialSource& s) { return s.id == *sourceID; });
    if (!source) return std::nullopt;
    return source->ownerID;
}

// The result follows the library's order, not that of the transaction's ids, and an id without a
// receipt is passed over. The pointers lead into data, so they must not be kept across a change to
// its receipts.
std::vector<const Receipt*> evidence(const AppData& data, const Transaction& transaction) {
    std::vector<const Receipt*> out;
    if (transaction.receiptIDs.empty()) return out;
    const std::unordered_set<UUID> ids(transaction.receiptIDs.begin(), transaction.receiptIDs.end());
    for (const Receipt& receipt : data.receipts)
        if (ids.count(receipt.id)) out.push_back(&receipt);
    return out;
}

// The rules are matched against the draft, so unsaved edits can change which ones are offered. The
// pointers lead into data.rules and last only as long as that list stays unchanged.
std::vector<const Rule*> suggestedRules(const AppData& data, const Transaction& draft) {
    std::vector<const Rule*> out;
    for (const Rule& rule : data.rules)
        if (rule.mode == "Suggested" && RuleEngine::matches(rule, draft)) out.push_back(&rule);
    return out;
}

// Reads the draft, unsaved edits included. The cost loses its sign, so -129900 cents becomes
// 129900, and only the first of several receipts is linked.
Asset assetFrom(const Transaction& draft) {
    Asset asset;
    asset.name = draft.merchant;
    asset.date = draft.source.date;
    asset.cost = std::llabs(draft.source.amount);
    asset.supplier = draft.merchant;
    asset.transactionID = draft.id;
    if (!draft.receiptIDs.empty()) asset.receiptID = draft.receiptIDs.front();
    asset.workPercent = draft.workPercent;
    asset.businessPercent = 100;
    asset.category = "Equipment";
    asset.treatment = "Needs accountant";
    asset.method = "Unconfirmed";
    asset.effectiveLife = 0;
    return asset;
}

std::string proposalHeader(std::size_t candidates) { return std::to_string(candidates) + " other transactions found"; }

std::string proposalQuestion(const MerchantClassification& proposal) {
    return "Apply this classification to all matching " + proposal.merchant + " transactions?";
}

// No value means the proposal leaves the tags alone; proposalStatus() does the same for the tax
// status.
std::optional<std::string> proposalTags(const MerchantClassification& proposal) {
    if (proposal.tags.empty()) return std::nullopt;
    return "Add tags: " + joined(proposal.tags);
}

std::optional<std::string> proposalStatus(const MerchantClassification& proposal) {
    if (!proposal.tax) return std::nullopt;
    return "Set tax status: " + TransactionsModel::statusLabel(*proposal.tax);
}

std::optional<std::string> lockedLine(std::size_t locked) {
    if (locked == 0) return std::nullopt;
    return std::to_string(locked) + " transactions in locked BAS quarters are excluded.";
}

std::string proposalAction(const MerchantClassification& proposal) {
    return "Apply merchant classification: " + proposal.merchant;
}

}  // namespace InspectorModel

// ---- AuditIndex ------------------------------------------------------------------------

void AuditIndex::bring(const RecordList<AuditEvent>& audit) {
    if (indexed_.sameList(audit)) return;
    // Steps append their events, so a list that kept the last indexed record in place only grew.
    std::size_t from = 0;
    const std::size_t known = indexed_.size();
    // With 200 events indexed and 203 in the list, a match at position 199 lets indexing resume at
    // 200. A shorter list, or another record at that place, discards the index and starts from
    // zero.
    if (known > 0 && audit.size() >= known && audit.sameRecord(known - 1, indexed_, known - 1)) {
        from = known;
    } else {
        positions_.clear();
    }
    // Positions go in ascending order, so each entity's events keep the order of the list. Events
    // without an entity are skipped.
    for (std::size_t i = from; i < audit.size(); ++i)
        if (audit[i].entityID) positions_[*audit[i].entityID].push_back(i);
    indexed_ = audit;
}

// The index must be brought up to date first, as its positions are only valid for the list it was
// built from. The newest event comes first, and the stable sort leaves events with equal dates in
// list order.
std::vector<AuditEvent> AuditIndex::history(const RecordList<AuditEvent>& audit, const UUID& entity) {
    bring(audit);
    std::vector<AuditEvent> out;
    const auto found = positions_.find(entity);
    if (found == positions_.end()) return out;
    for (const std::size_t i : found->second) out.push_back(audit[i]);
    std::stable_sort(out.begin(), out.end(), [](const AuditEvent& a, const AuditEvent& b) { return b.date < a.date; });
    return out;
}

// ---- TransactionEditor -----------------------------------------------------------------

TransactionEditor::TransactionEditor(Store& store, Transaction transaction, std::string initialTab)
    : draft(transaction), tab(std::move(initialTab)), store_(store), transaction_(std::move(transaction)) {
    // The value pass() measures edits against: a field or text that still equals it counts as
    // untouched.
    base_ = transaction_;
    rebuildTexts();
}

// Overwrites whatever has been typed in the three texts, so it is only for moments when the draft
// is the whole truth.
void TransactionEditor::rebuildTexts() {
    tags = joined(draft.tags);
    gstText = gstTextOf(draft);
    reimbursement = InspectorModel::moneyText(draft.reimbursement);
}

// Prefers the stored record and falls back on the one last handed in when the store has none. The
// result may refer into the store's data, so a caller about to change the store must copy it, as
// save() does.
const Transaction& TransactionEditor::reference() const {
    const Transaction* stored = store_.data().transactions.find_if([&](const Transaction& t) { return t.id == transaction_.id; });
    return stored ? *stored : transaction_;
}

bool TransactionEditor::isDirty() const { return dirtyAgainst(reference()); }

// The texts are compared as well as the draft because typing reaches the draft only when it is
// parsed; without that, a freshly typed GST figure would look unchanged.
bool TransactionEditor::dirtyAgainst(const Transaction& baseline) const {
    if (!valuesEqual(draft, baseline)) return true;
    if (tags != joined(baseline.tags)) return true;
    if (gstText != gstTextOf(baseline)) return true;
    return reimbursement != InspectorModel::moneyText(baseline.reimbursement);
}

void TransactionEditor::reportDirty() {
    const bool dirty = isDirty();
    if (dirty) savedMessage.clear();
    if (dirtyChanged) dirtyChanged(dirty);
}

void TransactionEditor::pass(const Transaction& incoming) {
    // A record arriving while save() is inside the store is ignored; save() reads the stored value
    // itself once the update returns.
    if (saving_) return;
    const bool sameRecord = incoming.id == transaction_.id;
    // Nothing has changed since the base was taken, so the draft and the typed texts are left
    // alone.
    if (sameRecord && valuesEqual(incoming, base_) && !justSaved_) {
        transaction_ = incoming;
        return;
    }
    // Another record, the first one after a save, or one meeting no edits replaces everything. The
    // last two keep the failure line and any open proposal, since these still concern the same
    // record.
    if (!sameRecord || justSaved_ || !dirtyAgainst(base_)) {
        // The stored value back after a save rebuilds the texts too, as a fresh editor would.
        const bool keepSaved = sameRecord && justSaved_;
        transaction_ = incoming;
        base_ = incoming;
        draft = incoming;
        rebuildTexts();
        justSaved_ = false;
        if (!keepSaved) savedMessage.clear();
        // The failure, the proposal and the postponed move belong to the record being left and
        // must not carry over to the next.
        if (!sameRecord) {
            failure.clear();
            merchantProposal.reset();
            advanceAfterBatch = false;
        }
        return;
    }
    // Unsaved edits stay; every field and text the user left alone follows the record.
    rebaseFields(draft, base_, incoming);
    // The texts follow the same rule as the fields: with base "Fuel", a typed "Fuel, Car" survives
    // an incoming "Fuel, Trip". base_ must still hold the old value here, which is why it is
    // replaced last.
    if (tags == joined(base_.tags)) tags = joined(incoming.tags);
    if (gstText == gstTextOf(base_)) gstText = gstTextOf(incoming);
    if (reimbursement == InspectorModel::moneyText(base_.reimbursement)) reimbursement = InspectorModel::moneyText(incoming.reimbursement);
    transaction_ = incoming;
    base_ = incoming;
}

// Reads the texts into the draft and validates the whole. On failure the draft keeps what was read
// so far, for example the tags and GST when the reimbursement does not parse, and the sentence
// goes to the failure line.
bool TransactionEditor::parse() {
    draft.tags = csvTags(tags);
    try {
        if (gstText.empty()) draft.actualGST.reset();
        else draft.actualGST = Money::parse(gstText);
        draft.reimbursement = Money::parse(reimbursement);
        draft.validate();
    } catch (const std::exception& error) {
        refuse(error.what());
        return false;
    }
    return true;
}

void TransactionEditor::refuse(const std::string& sentence) {
    failure = sentence;
    savedMessage.clear();
}

void TransactionEditor::refused() {
    // The editor's own line shows the sentence; left in the Store, the window's alert would
    // show it a second time.
    refuse(store_.error().value_or(""));
    store_.setError(std::nullopt);
}

bool TransactionEditor::save(bool advance, bool suggest) { return save(advance, suggest, "Update transaction", nullptr); }

// Parses, stores, takes the stored record back and decides what follows. False means refused, with
// the reason in failure. True means stored, even if a proposal is now waiting and the move to the
// next record is postponed.
bool TransactionEditor::save(bool advance, bool suggest, const std::string& action,
                             const std::function<void(AppData&)>& alongside) {
    if (!parse()) return false;
    // A copy, because the update below changes the store this may come from. The new tags and the
    // changed status are the difference between it and the draft.
    const Transaction previous = reference();
    std::vector<std::string> added;
    for (const auto& name : draft.tags)
        if (std::find(previous.tags.begin(), previous.tags.end(), name) == previous.tags.end()) added.push_back(name);
    std::optional<TaxStatus> changedStatus;
    if (draft.tax != previous.tax) changedStatus = draft.tax;

    saving_ = true;
    const bool stored = store_.update(draft, action, alongside);
    saving_ = false;
    if (!stored) {
        refused();
        return false;
    }
    failure.clear();
    // Taking the stored record back brings in anything the store altered while writing, so draft
    // and base agree again. If the record cannot be found, the draft stays as it was sent.
    if (const Transaction* now = store_.data().transactions.find_if([&](const Transaction& t) { return t.id == transaction_.id; })) {
        draft = *now;
        base_ = *now;
        transaction_ = *now;
    }
    tags = joined(draft.tags);
    // Makes the next pass() rebuild all three texts even when the record equals the base; only the
    // tag text is rebuilt here.
    justSaved_ = true;
    savedMessage = InspectorModel::saved;
    if (dirtyChanged) dirtyChanged(false);

    // With hideTagged on, a save that leaves the record tagged moves on as if the caller had asked
    // for it.
    if (suggest && !advance) advance = hideTagged && !draft.tags.empty();
    MerchantClassification proposal;
    proposal.merchant = draft.merchant;
    proposal.sourceID = draft.id;
    proposal.tags = added;
    proposal.tax = changedStatus;
    // A proposal needs something new to spread and other transactions to receive it. Adding "Fuel"
    // to a row tagged "Car" proposes only "Fuel"; saving again unchanged proposes nothing. The
    // move to the next record waits for proposalFinished().
    if (suggest && suggestMerchantBatch && (!added.empty() || changedStatus) && !proposal.candidates(store_.data()).empty()) {
        advanceAfterBatch = advance;
        merchantProposal = std::move(proposal);
        return true;
    }
    if (advance && next) next();
    return true;
}

bool TransactionEditor::saveAllocations(std::vector<Allocation> lines) {
    // Refused lines stay in the split sheet, never in the draft: a Cancel then leaves the
    // editor's split as it was, and later saves are not refused for the lines again.
    std::vector<Allocation> before = draft.allocations;
    draft.allocations = std::move(lines);
    if (save(false, false)) return true;
    draft.allocations = std::move(before);
    return false;
}

// Each action saves at once. Work and personal also set the percentage, mark the row reviewed and
// move on; the other two change only the tax status and stay on the row.
bool TransactionEditor::quick(QuickAction action) {
    // The tags the user has typed are the starting point, saved or not.
    draft.tags = csvTags(tags);
    const auto classify = [&](const char* tag, TaxStatus status, std::int64_t percent) {
        if (std::find(draft.tags.begin(), draft.tags.end(), tag) == draft.tags.end()) draft.tags.emplace_back(tag);
        draft.tax = status;
        draft.workPercent = percent;
        draft.reviewed = true;
        // save() reads the tags from the text again, so without this line the tag just added would
        // be lost.
        tags = joined(draft.tags);
        return save(true, true);
    };
    switch (action) {
        case QuickAction::work: return classify("Tax", TaxStatus::confirmed, 100);
        case QuickAction::personal: return classify("Private", TaxStatus::personal, 0);
        case QuickAction::needsEvidence: draft.tax = TaxStatus::evidence; break;
        case QuickAction::accountant: draft.tax = TaxStatus::accountant; break;
    }
    return save(false, true);
}

bool TransactionEditor::applySuggestion(const Rule& rule) {
    // The typed tags go in first so the rule builds on them, and the text is rebuilt afterwards
    // because save() parses it.
    draft.tags = csvTags(tags);
    RuleEngine::apply(rule, draft);
    tags = joined(draft.tags);
    return save(false, true);
}

// Saves first, without the automatic suggestion, so the proposal carries stored values. Unlike the
// one made in save(), it takes all tags and the current status, not just what changed.
bool TransactionEditor::proposeForMerchant() {
    if (!save(false, false)) return false;
    MerchantClassification proposal;
    proposal.merchant = draft.merchant;
    proposal.sourceID = draft.id;
    proposal.tags = draft.tags;
    proposal.tax = draft.tax;
    merchantProposal = std::move(proposal);
    return true;
}

// The draft itself is not saved here, so the asset can hold edits the stored transaction does not
// have yet.
bool TransactionEditor::createAsset() {
    const Asset asset = InspectorModel::assetFrom(draft);
    const bool created = store_.perform(InspectorModel::assetAction, transaction_.id, false, true,
                                        [&](AppData& library) { library.assets.push_back(asset); });
    if (created) failure.clear();
    else refused();
    return created;
}

// Keeping both only marks this row as resolved; keeping the earlier one also excludes this row.
// Keeping this one excludes the earlier row, which needs a change to a second record.
bool TransactionEditor::resolveDuplicate(DuplicateChoice choice) {
    switch (choice) {
        case DuplicateChoice::keepBoth:
            draft.duplicateResolved = true;
            return save(false, true);
        case DuplicateChoice::keepEarlier:
            draft.excluded = true;
            draft.duplicateResolved = true;
            return save(false, true);
        case DuplicateChoice::keepThis: break;
    }
    draft.duplicateResolved = true;
    const std::optional<UUID> earlier = transaction_.duplicateOf;
    // One step: the earlier row is excluded only together with this row's save.
    return save(false, true, InspectorModel::duplicateAction, [earlier](AppData& library) {
        // Without a recorded earlier row, only this row's own save takes place.
        if (!earlier) return;
        library.transactions.modify_if([&](const Transaction& t) { return t.id == *earlier; },
                                       [](Transaction& t) {
                                           t.excluded = true;
                                           t.duplicateResolved = true;
                                           t.modifiedAt = Date::now();
                                       });
    });
}

// The text has to be set as well as the draft, because parse() takes the GST from the text. The
// confirmation is withdrawn since it applied to the previous figure. Nothing is stored until the
// next save.
void TransactionEditor::useReceiptGST(const Receipt& receipt) {
    if (!receipt.gst) return;
    gstText = InspectorModel::moneyText(*receipt.gst);
    draft.actualGST = receipt.gst;
    draft.gstConfirmed = false;
    tab = InspectorModel::gstTab;
}

// Ends the wait begun in save(). A cancel drops the postponed move, so the editor stays on the
// row.
void TransactionEditor::proposalFinished(bool cancelled) {
    merchantProposal.reset();
    if (cancelled) advanceAfterBatch = false;
    if (advanceAfterBatch) {
        // Cleared before the call, because next() may bring another record into this editor.
        advanceAfterBatch = false;
        if (next) next();
    }
}

void TransactionEditor::setWorkPercent(std::int64_t percent) {
    draft.workPercent = InspectorModel::clampPercent(percent);
    draft.allocationChecked = true;
    // Only the message about the percentage is cleared; a refusal for another reason stays
    // visible.
    if (failure == BulkModel::workMessage) failure.clear();
}

// Out-of-range input is refused, not clamped: "150" leaves the draft as it was and shows the
// message.
bool TransactionEditor::setWorkPercentText(const std::string& text) {
    const auto percent = BulkModel::readWork(text);
    if (!percent || *percent < 0 || *percent > 100) {
        refuse(BulkModel::workMessage);
        return false;
    }
    setWorkPercent(*percent);
    return true;
}

void TransactionEditor::setWorkAllocation(double value) {
    // Casting NaN to an integer is undefined and clamping does not remove it, so a value that is
    // not finite counts as 0. Fractions are cut off afterwards: 66.9 becomes 66.
    if (!std::isfinite(value)) value = 0;
    setWorkPercent(static_cast<std::int64_t>(std::trunc(std::clamp(value, 0.0, 100.0))));
}

// An amount that gives no percentage leaves the draft unchanged and, unlike setWorkPercentText(),
// sets no failure line.
bool TransactionEditor::setWorkAmount(const std::string& text) {
    const auto percent = InspectorModel::percentFromAmount(text, draft.source.amount);
    if (!percent) return false;
    setWorkPercent(*percent);
    return true;
}

// The owner is derived from the source each time so the two stay in step; clearing the source, or
// choosing one that is not found, clears the owner too.
void TransactionEditor::setSource(const std::optional<UUID>& sourceID) {
    const WorkflowData& workflow = store_.data().workflowOrDefault();
    draft.financialSourceID = sourceID;
    draft.ownerID = InspectorModel::ownerFor(workflow, sourceID);
}

std::vector<AuditEvent> TransactionEditor::history() { return audit_.history(store_.data().audit, transaction_.id); }

}  // namespace wexlet
