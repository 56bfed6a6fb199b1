// The one change step of a library and its undo.
#include <algorithm>
#include <future>
#include <unordered_set>

#include "AuditTrail.hpp"
#include "ListDiff.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/TagNaming.hpp"
#include "LorrimaxStore/Store.hpp"
#include "StepEncodings.hpp"
#include "StepWork.hpp"

namespace wexlet {

namespace {

const char* const sourceRowMessage =
    "Original transaction data cannot be changed. Import a new source and resolve the duplicate instead.";
const char* const lockedSnapshotMessage = "Use Reopen Quarter with a reason to change a locked snapshot.";
const char* const lockedEvidenceMessage = "This evidence belongs to a locked BAS quarter. Reopen the quarter first.";
const char* const lockedBasisMessage =
    "Reopen locked quarters before changing the business workspace or accounting basis.";


bool startsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Receipts known to the companion application that this step removed.
void recordCompanionDeletions(const AppData& previous, AppData& changed) {
    if (previous.receipts.sameList(changed.receipts)) return;
    std::vector<UUID> taken;
    for (const auto& pair : pairByID(previous.receipts, changed.receipts).pairs)
        if (!pair.changed && pair.previous->companionRevision) taken.push_back(pair.previous->id);
    if (taken.empty()) return;
    std::vector<UUID> all = changed.companionDeletedIDs.value_or(std::vector<UUID>{});
    all.insert(all.end(), taken.begin(), taken.end());
    std::unordered_set<UUID> seen;
    std::vector<UUID> distinct;
    for (const UUID& id : all)
        if (seen.insert(id).second) distinct.push_back(id);
    changed.companionDeletedIDs = std::move(distinct);
}

// Every transaction must validate and keep its statement row. Only transactions that differ
// from the published ones can fail while the published ones are known to be valid; the first
// failure in list order is the one reported either way.
void checkTransactions(const AppData& changed, const Pairing<Transaction>& pairing, bool publishedValid) {
    if (pairing.duplicateIDs) throw AppError("Two transactions share one identifier. The change was not saved.");
    auto checkSource = [](const IdPair<Transaction>& pair) {
        if (pair.previous && pair.previous != pair.changed && !(pair.previous->source == pair.changed->source))
            throw AppError(sourceRowMessage);
    };
    if (publishedValid) {
        for (const auto& pair : pairing.pairs) {
            if (!pair.changed) continue;
            pair.changed->validate();
            checkSource(pair);
        }
        return;
    }
    std::size_t next = 0;  // pairs holding a changed record come first, in list order
    for (std::size_t i = 0; i < changed.transactions.size(); ++i) {
        changed.transactions[i].validate();
        if (next < pairing.pairs.size() && pairing.pairs[next].changed && pairing.pairs[next].changedIndex == i)
            checkSource(pairing.pairs[next++]);
    }
}

std::string receiptText(const Receipt* receipt) { return receipt ? jsonText(*receipt) : jsonText(std::optional<Receipt>()); }

std::unordered_map<UUID, const Receipt*> firstReceiptByID(const AppData& library) {
    std::unordered_map<UUID, const Receipt*> out;
    out.reserve(library.receipts.size());
    for (const Receipt& receipt : library.receipts) out.emplace(receipt.id, &receipt);
    return out;
}

bool belongsToQuarter(const Transaction& transaction, const BASPeriod& period) {
    bool tagged = false;
    for (const auto& tag : transaction.tags)
        if (tag == period.business) tagged = true;
    return tagged && Day::fy(transaction.source.date) == period.year && Day::quarter(transaction.source.date) == period.quarter;
}

void checkLockedQuarters(const AppData& previous, const AppData& changed, const Pairing<Transaction>& transactions) {
    std::optional<std::unordered_map<UUID, const Receipt*>> receiptsBefore, receiptsAfter;
    for (const BASPeriod& period : previous.periods) {
        if (!period.locked) continue;

        const BASPeriod* now = changed.periods.find_if([&](const BASPeriod& p) { return p.id == period.id; });
        if (!now || !now->locked || !valuesEqual(now->snapshot, period.snapshot) || !(now->snapshotRows == period.snapshotRows) ||
            jsonText(now->businessProfileSnapshot) != jsonText(period.businessProfileSnapshot))
            throw AppError(lockedSnapshotMessage);

        // Transactions that both libraries share unchanged pass; only the others are looked at.
        // A row that joins the quarter (added, or given its tag or date) would change the lodged
        // figures as surely as editing one of its rows, so both sides of a pair are tested.
        for (const auto& pair : transactions.pairs) {
            if (pair.unchanged()) continue;
            const bool wasInQuarter = pair.previous && belongsToQuarter(*pair.previous, period);
            const bool isInQuarter = pair.changed && belongsToQuarter(*pair.changed, period);
            if (!wasInQuarter && !isInQuarter) continue;
            throw AppError("Q" + std::to_string(period.quarter) + " FY" + std::to_string(period.year) +
                           " is locked. Reopen it with an adjustment note before editing.");
        }

        if (!previous.receipts.sameList(changed.receipts)) {
            std::vector<UUID> evidence;
            std::unordered_set<UUID> seen;
            for (const Transaction& row : period.snapshotRows)
                for (const UUID& id : row.receiptIDs)
                    if (seen.insert(id).second) evidence.push_back(id);
            if (!evidence.empty()) {
                if (!receiptsBefore) receiptsBefore = firstReceiptByID(previous);
                if (!receiptsAfter) receiptsAfter = firstReceiptByID(changed);
                for (const UUID& id : evidence) {
                    const auto b = receiptsBefore->find(id);
                    const auto a = receiptsAfter->find(id);
                    const Receipt* before = b == receiptsBefore->end() ? nullptr : b->second;
                    const Receipt* after = a == receiptsAfter->end() ? nullptr : a->second;
                    if (before != after && receiptText(before) != receiptText(after)) throw AppError(lockedEvidenceMessage);
                }
            }
        }

        if (changed.business.workspace != previous.business.workspace || changed.business.basis != previous.business.basis)
            throw AppError(lockedBasisMessage);
    }
}

std::string messageOf(const std::exception& error) { return error.what(); }

// After a refused step: waits for a recovery point still being written and gives the
// sentence to report. A step refused by its checks leaves no point, as if none had been
// started; past them the point's own failure is reported, as when it was written first.
std::string settleRecoveryPoint(std::future<std::filesystem::path>& point, bool checked, std::string message) {
    if (!point.valid()) return message;
    try {
        const std::filesystem::path file = point.get();
        if (!checked) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } catch (const std::exception& failure) {
        if (checked) return failure.what();
    }
    return message;
}

}  // namespace

bool Store::perform(const std::string& action, std::optional<UUID> entity, bool allowReopen, bool normalizeTags,
                    const Change& change, Done done) {
    return runStep(action, entity, allowReopen, normalizeTags, true, change, std::move(done));
}

bool Store::perform(const std::string& action, const Change& change) {
    return runStep(action, std::nullopt, false, true, true, change, nullptr);
}

bool Store::refuseWhileStepRuns() {
    if (!stepRunning_) return false;
    setError(stepRunningMessage);
    return true;
}

Store::StepProgress Store::stepProgress() const {
    if (!stepRunning_ || !stepCounter_) return {};
    return {stepCounter_->done.load(), stepCounter_->total.load()};
}

bool Store::runStep(const std::string& action, std::optional<UUID> entity, bool allowReopen, bool normalizeTags,
                    bool recordUndo, const Change& change, Done done) {
    auto step = std::make_shared<StepWork>();
    step->action = action;
    step->entity = entity;
    step->allowReopen = allowReopen;
    step->normalizeTags = normalizeTags;
    step->recordUndo = recordUndo;
    step->change = change;
    const bool async = static_cast<bool>(done);
    return startStep(std::move(step), std::move(done), async);
}

bool Store::performNamed(std::shared_ptr<const std::string> action, const Change& change, Done done, bool async) {
    auto step = std::make_shared<StepWork>();
    step->actionAfterChange = std::move(action);
    step->change = change;
    return startStep(std::move(step), std::move(done), async);
}

bool Store::startStep(std::shared_ptr<StepWork> step, Done done, bool async) {
    // Also what a change function meets that tries to start another step.
    if (refuseWhileStepRuns()) {
        if (done) done(false);
        return false;
    }
    step->previous = data_;
    step->publishedValid = publishedTransactionsValid_;
    if (!recoveryTexts_) recoveryTexts_ = std::make_shared<RecoveryPointTexts>();
    step->recoveryTexts = std::static_pointer_cast<RecoveryPointTexts>(recoveryTexts_);
    if (!stepCounter_) stepCounter_ = std::make_shared<StepCounter>();
    stepCounter_->reset();
    step->progress = stepCounter_;
    stepRunning_ = true;

    if (!async) {
        workStep(*step);
        const bool accepted = finishStep(*step);
        if (done) done(accepted);
        return accepted;
    }

    holdBusy();
    auto gate = std::make_shared<StepGate>();
    stepGate_ = gate;
    const std::weak_ptr<void> alive = lifetime_;
    executor_->run(
        [this, step, gate] {
            if (!gate->enter()) return;
            workStep(*step);
            gate->leave();
        },
        [this, alive, step, done = std::move(done)] {
            if (alive.expired()) return;
            stepGate_.reset();
            const bool accepted = finishStep(*step);
            releaseBusy();
            if (done) done(accepted);
        });
    return true;
}

void Store::workStep(StepWork& step) {
    const AppData& previous = step.previous;
    AppData& changed = step.changed;
    changed = previous;
    // A deleting or restoring step writes its recovery point on another thread while the
    // change is made, checked and encoded; the save waits for the point, complete and
    // synced, before it erases any row. `previous` is not changed meanwhile.
    std::future<std::filesystem::path> point;
    bool checked = false;  // past the checks that refuse a step before its point counts
    try {
        if (startsWith(step.action, "Delete") || startsWith(step.action, "Restore"))
            point = std::async(std::launch::async, [root = root_, &step] {
                return writeRecoveryPoint(root, step.previous, step.action, *step.recoveryTexts);
            });
        if (step.change) step.change(changed);
        if (step.actionAfterChange) step.action = *step.actionAfterChange;
        // An undo puts back the library as it was, its list of deleted phone receipts included:
        // receipts the undone step brought in were not deleted by the user.
        if (step.recordUndo) recordCompanionDeletions(previous, changed);
        if (step.normalizeTags) TagNaming::normalizeChanges(changed, previous);
        // Paired once: the checks, the audit and the save all look at the same pairs.
        StepEncodings encodings;
        {
            ListDiff<Transaction> diff = diffLists(previous.transactions, changed.transactions);
            Pairing<Transaction> pairing = pairByID(previous.transactions, changed.transactions, diff);
            encodings.transactions.emplace(StepEncodings::PairedTransactions{
                &previous.transactions, &changed.transactions, std::move(diff), std::move(pairing)});
        }
        const Pairing<Transaction>& transactions = encodings.transactions->pairing;
        checkTransactions(changed, transactions, step.publishedValid);
        if (!step.allowReopen) checkLockedQuarters(previous, changed, transactions);
        appendAuditEvents(previous, changed, step.action, step.entity, transactions, encodings);
        checked = true;
        persist(&changed, previous, &encodings, [&] {
            if (!point.valid()) return;
            point.get();  // rethrows the point's failure: then nothing is erased
            step.wroteRecoveryPoint = true;
        }, step.progress.get());
        // Worked out here rather than when the result is published on the user-interface thread.
        step.transactionsChanged =
            std::any_of(transactions.pairs.begin(), transactions.pairs.end(), [](const auto& pair) { return !pair.unchanged(); }) ||
            !(previous.transactions == changed.transactions);
    } catch (const std::exception& error) {
        step.failure = settleRecoveryPoint(point, checked, messageOf(error));
    } catch (...) {
        step.failure = settleRecoveryPoint(point, false, "The change could not be made.");
    }
    if (step.failure) changed = AppData();
}

bool Store::finishStep(StepWork& step) {
    stepRunning_ = false;
    if (step.failure) {
        setError(std::move(*step.failure));
        return false;
    }

    AppData& previous = step.previous;
    AppData& changed = step.changed;
    const bool transactionsChanged = step.transactionsChanged;
    data_ = std::move(changed);
    ++dataRevision_;
    publishedTransactionsValid_ = true;
    if (transactionsChanged) ++transactionRevision_;
    if (step.wroteRecoveryPoint) ++recoveryRevision_;
    if (step.recordUndo) {
        undoStack_.push_back({std::move(previous), step.action});
        if (undoStack_.size() > undoLimit) undoStack_.pop_front();
    }
    notice_ = step.action;

    notify(StoreProperty::data);
    notify(StoreProperty::dataRevision);
    if (transactionsChanged) notify(StoreProperty::transactionRevision);
    if (step.wroteRecoveryPoint) notify(StoreProperty::recoveryRevision);
    notify(StoreProperty::notice);
    return true;
}

bool Store::undo(Done done) {
    if (undoStack_.empty() || stepRunning_) {
        if (stepRunning_) setError(stepRunningMessage);
        if (done) done(false);
        return false;
    }
    auto earlier = std::make_shared<UndoEntry>(std::move(undoStack_.back()));
    undoStack_.pop_back();
    // Read when the step's work runs: the library it replaces is the one published now.
    const RecordList<AuditEvent> audit = data_.audit;
    const Change change = [earlier, audit](AppData& library) {
        library = earlier->library;
        library.audit = audit;
    };
    // A refused undo stays available, so it can be tried again once the cause is fixed; a
    // taken one names the step it took back in the status line.
    const auto settle = [this, earlier](bool accepted) {
        if (!accepted)
            undoStack_.push_back(std::move(*earlier));
        else
            setNotice(undoneNotice(earlier->action));
    };
    if (!done) {
        const bool accepted = runStep("Undo last change", std::nullopt, false, false, false, change, nullptr);
        settle(accepted);
        return accepted;
    }
    return runStep("Undo last change", std::nullopt, false, false, false, change,
                   [settle, done = std::move(done)](bool accepted) {
                       settle(accepted);
                       done(accepted);
                   });
}

const std::string& Store::undoAction() const {
    static const std::string none;
    return undoStack_.empty() ? none : undoStack_.back().action;
}

std::string Store::undoneNotice(const std::string& action) { return "Undo last change: " + action; }

}  // namespace wexlet
