// The change step: all or nothing, validation, the statement-row and locked-quarter guards,
// companion deletions, recovery points, revisions and undo.
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Tests compare these sentences with store->error() character for character, so rewording a
// refusal in the store, even its punctuation, means rewording it here too.
const char* const lockedQ1 = "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.";
const char* const lockedSnapshot = "Use Reopen Quarter with a reason to change a locked snapshot.";
const char* const lockedEvidence = "This evidence belongs to a locked BAS quarter. Reopen the quarter first.";
const char* const lockedBasis = "Reopen locked quarters before changing the business workspace or accounting basis.";
const char* const sourceChanged =
    "Original transaction data cannot be changed. Import a new source and resolve the duplicate instead.";

class ChangePipeline : public LibraryTest {
protected:
    // Counts whatever lies directly in the folder without looking at names, so a temporary file
    // left behind counts just like a finished recovery point. The folder need not exist before the
    // first point is written, and iterating a missing folder would throw, hence the early zero.
    std::size_t recoveryPoints() const {
        const auto folder = root() / "Recovery";
        if (!std::filesystem::exists(folder)) return 0;
        // The empty braces become a default directory_iterator, which is the end iterator.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // What a refused step must leave alone.
    struct Snapshot {
        // The library is held as the store has it in memory, and the rows as the fixture reads
        // them back, so a step that was dropped in memory but reached the database, or the
        // reverse, still shows.
        std::string library;
        std::map<std::string, StoredRecord> rows;
        std::size_t undo;
        std::int64_t transactions, recovery, data;
        std::string notice;
    };
    // The values are matched to the members by position. The three revisions share one type, so
    // swapping two of them here or in the struct would compile and then compare the wrong
    // counters.
    Snapshot snapshot(const Store& store) const {
        return {encodeJsonText(store.data()), rows(),          store.undoCount(), store.transactionRevision(),
                store.recoveryRevision(),     store.dataRevision(), store.notice()};
    }
    // The error sentence is left out on purpose: a refused step sets it, and the tests check it
    // separately.
    void expectUnchanged(const Store& store, const Snapshot& before) const {
        EXPECT_EQ(encodeJsonText(store.data()), before.library);
        EXPECT_TRUE(touched(before.rows, rows()).empty());
        EXPECT_EQ(store.undoCount(), before.undo);
        EXPECT_EQ(store.transactionRevision(), before.transactions);
        EXPECT_EQ(store.recoveryRevision(), before.recovery);
        EXPECT_EQ(store.dataRevision(), before.data);
        EXPECT_EQ(store.notice(), before.notice);
    }
};

// Transactions 0 (Business, 15 Aug 2024, with receipt 0), 1 (Business, 15 Oct 2024) and 2
// (Personal, 15 Aug 2024), and a locked Q1 FY2024 quarter of "Business" whose snapshot row is
// transaction 0.
AppData lockedQuarterLibrary() {
    AppData d;
    Transaction inQuarter = transaction("OFFICEWORKS", -24900, Calendar::date(2024, 8, 15));
    // A row belongs to the quarter when its date falls inside it and it carries the period's
    // business tag. The three rows vary one condition at a time: this one meets both, the October
    // row has the wrong date, and the third has the right date but the wrong tag.
    inQuarter.tags = {"Business"};
    Transaction nextQuarter = transaction("TELSTRA", -12000, Calendar::date(2024, 10, 15));
    nextQuarter.tags = {"Business"};
    Transaction untagged = transaction("COLES", -5620, Calendar::date(2024, 8, 15));
    untagged.tags = {"Personal"};
    Receipt receipt;
    receipt.filename = "officeworks.pdf";
    receipt.amount = 24900;
    receipt.transactionID = inQuarter.id;
    // The link has to be set before the transaction is copied into the library and into the
    // snapshot rows below. Set later, it would reach neither copy, and the receipt would point at
    // a transaction that does not point back.
    inQuarter.receiptIDs = {receipt.id};
    d.transactions = RecordList<Transaction>{inQuarter, nextQuarter, untagged};
    d.receipts.push_back(receipt);
    BASPeriod period;
    period.business = "Business";
    // The year is the one in which the financial year starts: quarter 1 of 2024 covers 15 August
    // 2024, and 15 October 2024 already falls in the next quarter.
    period.year = 2024;
    period.quarter = 1;
    period.locked = true;
    period.status = "Locked";
    // The last figure is one eleventh of 24900, which is 2263.6, rounded to 2264. The snapshot
    // must be present, because a guard case later writes through it without checking.
    period.snapshot = BASFigures{0, 24900, 0, 2264};
    period.snapshotRows = RecordList<Transaction>{inQuarter};
    // Taken from the library's own profile, so the two start out equal. A guard case dereferences
    // this copy to change its ABN, so it may not be left empty.
    period.businessProfileSnapshot = d.business;
    period.lockedAt = Date{7.6e8};
    d.periods.push_back(period);
    return d;
}

// A step can fail in three ways: the change throws the application's error, it throws any standard
// exception, or it returns normally and its result fails validation. The outcome must be the same
// for all three.
TEST_F(ChangePipeline, AFailingChangeLeavesEverythingAsItWas) {
    auto store = open();
    // The records give the third case a transaction to edit, and they make the undo count and
    // revisions differ from those of a fresh library, so a reset to the starting state would be
    // noticed too.
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const auto before = snapshot(*store);
    struct Case {
        std::function<void(AppData&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](AppData& d) {
             // The tags are cleared before the throw, so a store that let the change work directly
             // on its live library would be caught with the tags gone.
             d.tags.clear();
             throw AppError("Choose a tag first.");
         },
         "Choose a tag first."},
        {[](AppData&) { throw std::runtime_error("The file is empty."); }, "The file is empty."},
        {[](AppData& d) { d.transactions.edit(0).workPercent = 101; },
         "Percentages must be 0–100 and reimbursement must be within the expense."},
    };
    // A deleting step writes its recovery point while the change is checked: refused, it
    // leaves none, finished or temporary.
    for (const char* action : {"Update", "Delete transactions"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(action) + ": " + c.message);
            EXPECT_FALSE(store->perform(action, c.change));
            EXPECT_EQ(store->error(), c.message);
            // One snapshot serves all six runs on the same store, so a trace left by an early
            // refusal would also fail the later ones.
            expectUnchanged(*store, before);
            EXPECT_EQ(recoveryPoints(), 0u);
        }
}

TEST_F(ChangePipeline, AStepThatChangesNothingIsStillAStep) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add", [](AppData& d) { d.transactions.push_back(transaction("A", -100, Date{7e8})); }));
    const auto audit = store->data().audit.size();
    const auto revision = store->transactionRevision();
    const auto undo = store->undoCount();
    ASSERT_TRUE(store->perform("Look only", [](AppData&) {}));
    EXPECT_EQ(store->data().audit.size(), audit + 1);
    EXPECT_EQ(store->undoCount(), undo + 1);
    EXPECT_EQ(store->notice(), "Look only");
    // The revision follows a comparison of the transactions, not the fact that a step ran, so it
    // stays put although the audit trail and the undo list both grow.
    EXPECT_EQ(store->transactionRevision(), revision);
}

TEST_F(ChangePipeline, AnInvalidTransactionRefusesEveryStepThatKeepsIt) {
    // Two invalid transactions on disk: the first in list order is the one reported.
    Transaction badGST = transaction("A", -1000, Date{7e8});
    badGST.actualGST = 2000;
    Transaction badPercent = transaction("B", -1000, Date{7e8});
    badPercent.workPercent = 150;
    // The rows go straight into the database before the store opens, because perform would refuse
    // to save them. Opening accepts them, so the user can still reach the records and correct
    // them.
    writeRow(badGST.id.text(), "transaction", jsonText(badGST));
    writeRow(badPercent.id.text(), "transaction", jsonText(badPercent));
    auto store = open();
    ASSERT_EQ(store->data().transactions.size(), 2u);
    // The test does not assume which row loads first. It looks the position up, and the expected
    // sentence below depends on it.
    const std::size_t gst = store->data().transactions[0].id == badGST.id ? 0 : 1;
    const std::size_t percent = 1 - gst;

    EXPECT_FALSE(store->perform("Add tag", [](AppData& d) { d.tags.push_back(Tag()); }));
    EXPECT_EQ(store->error(), gst == 0 ? "GST must be between zero and the transaction total."
                                       : "Percentages must be 0–100 and reimbursement must be within the expense.");
    // Correcting one of them is not enough: the other still refuses the step.
    EXPECT_FALSE(store->perform("Fix GST", [&](AppData& d) { d.transactions.edit(gst).actualGST.reset(); }));
    EXPECT_EQ(store->error(), "Percentages must be 0–100 and reimbursement must be within the expense.");
    ASSERT_TRUE(store->perform("Fix both", [&](AppData& d) {
        d.transactions.edit(gst).actualGST.reset();
        d.transactions.edit(percent).workPercent = 50;
    }));
    EXPECT_TRUE(store->perform("Add tag", [](AppData& d) { d.tags.push_back(Tag()); }));

    // Validation covers every changed transaction, first failure in list order.
    EXPECT_FALSE(store->perform("Break two", [&](AppData& d) {
        // Position 1 is broken before position 0, yet the error is about position 0: list order
        // decides, not the order of editing. There the allocation of 400 falls short of the total
        // of 1000, while the reimbursement of 5000 at position 1 exceeds its expense.
        d.transactions.edit(1).reimbursement = 5000;
        d.transactions.edit(0).allocations = {{UUID::random(), "Half", 400, 100, ""}};
    }));
    // Both transactions are for 1000, so the sentence is the same whichever of them was loaded
    // first.
    EXPECT_EQ(store->error(), "Allocation lines must total exactly " + Money::currency(1000, "AUD") + ".");
}

// The guard covers the imported columns as well as the parsed amount, so the two are tried
// separately.
TEST_F(ChangePipeline, TheStatementRowOfATransactionNeverChanges) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add", [](AppData& d) { d.transactions.push_back(transaction("UBER", -4235, Date{7e8})); }));
    const auto before = snapshot(*store);
    EXPECT_FALSE(store->perform("Edit", [](AppData& d) { d.transactions.edit(0).source.raw[1] = "UBER EATS"; }));
    EXPECT_EQ(store->error(), sourceChanged);
    expectUnchanged(*store, before);
    EXPECT_FALSE(store->perform("Edit", [](AppData& d) { d.transactions.edit(0).source.amount = -4200; }));

    ASSERT_TRUE(store->perform("Replace", [](AppData& d) {
        // The guard matches transactions by id. A copy with a new id counts as a new transaction,
        // so its altered row is accepted while the old one is removed. The copy is taken by value
        // because the erase would invalidate a reference.
        Transaction copy = d.transactions[0];
        copy.id = UUID::random();
        copy.source.raw[1] = "UBER EATS";
        d.transactions.erase(0);
        d.transactions.push_back(copy);
    }));
}

TEST_F(ChangePipeline, RevisionsMoveOnlyForWhatChanged) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", [](AppData& d) {
        addOneOfEveryKind(d);
        d.transactions.push_back(transaction("UBER", -4235, Date{7e8}));
    }));
    const auto revision = store->transactionRevision();
    ASSERT_TRUE(store->perform("Edit receipt", [](AppData& d) { d.receipts.edit(0).notes = "Kept"; }));
    EXPECT_EQ(store->transactionRevision(), revision);
    ASSERT_TRUE(store->perform("Reorder", [](AppData& d) {
        // No transaction's content changes here, only its place in the list. UBER was added last
        // and moves forward in descending order, and that alone must move the revision.
        d.transactions.stable_sort([](const Transaction& a, const Transaction& b) { return a.merchant > b.merchant; });
    }));
    EXPECT_EQ(store->transactionRevision(), revision + 1);
    EXPECT_EQ(store->recoveryRevision(), 0);
}

TEST_F(ChangePipeline, TheDataRevisionMovesWithEveryPublishedLibrary) {
    auto store = open();
    std::vector<std::int64_t> heard;
    store->subscribe([&](StoreProperty p) {
        // The revision is read inside the callback, so the store must have raised it before it
        // notifies. Notifying first would record the old number.
        if (p == StoreProperty::dataRevision) heard.push_back(store->dataRevision());
    });
    const auto start = store->dataRevision();
    // A change that reaches neither the transactions nor a recovery point still moves it:
    // screens also read owners, sources and receipts.
    ASSERT_TRUE(store->perform("Rename owner", [](AppData& d) { d.editWorkflow().owners.push_back(OwnerEntity{}); }));
    EXPECT_EQ(store->transactionRevision(), 0);
    EXPECT_EQ(store->dataRevision(), start + 1);
    EXPECT_FALSE(store->perform("Refused", [](AppData&) { throw AppError("No."); }));
    EXPECT_EQ(store->dataRevision(), start + 1);
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(store->dataRevision(), start + 2);
    EXPECT_FALSE(store->undo());
    EXPECT_EQ(store->dataRevision(), start + 2);

    // The action's name is what brings about the recovery point that the restore below needs; the
    // change itself merely removes a tag. This step takes the revision to start + 3.
    ASSERT_TRUE(store->perform("Delete transactions", [](AppData& d) { d.tags.erase(0); }));
    const auto points = store->recoveryPoints();
    ASSERT_EQ(points.size(), 1u);
    ASSERT_TRUE(store->restore(points[0].url, root(), false)) << store->error().value_or("");
    EXPECT_EQ(store->dataRevision(), start + 4);
    store->factoryReset("RESET", false);
    EXPECT_EQ(store->dataRevision(), start + 5);
    // Five numbers for five published libraries: the rename, its undo, the delete, the restore and
    // the reset. The refused step and the undo with nothing left must not notify, and a repeated
    // notification would show as a duplicate.
    EXPECT_EQ(heard, (std::vector<std::int64_t>{start + 1, start + 2, start + 3, start + 4, start + 5}));
}

TEST_F(ChangePipeline, DeletingAndRestoringStepsWriteARecoveryPointFirst) {
    struct Case {
        const char* action;
        bool writes;
    };
    auto store = open();
    std::size_t points = 0;
    // The name decides by its first letters, with case and leading spaces counting: "Deleted"
    // matches although it is a longer word, while "delete rule" and " Delete" do not. Three of the
    // six write a point.
    for (const Case c : {Case{"Delete rule", true}, Case{"Restore library", true}, Case{"delete rule", false},
                         Case{"Update transaction", false}, Case{"Deleted", true}, Case{" Delete", false}}) {
        SCOPED_TRACE(c.action);
        const auto revision = store->recoveryRevision();
        // The change deletes nothing in any of the cases, which proves that the name alone
        // triggers the recovery point.
        ASSERT_TRUE(store->perform(c.action, [](AppData& d) { d.profile.role += "x"; }));
        points += c.writes;
        EXPECT_EQ(recoveryPoints(), points);
        EXPECT_EQ(store->recoveryRevision(), revision + (c.writes ? 1 : 0));
    }
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(recoveryPoints(), points);
}

TEST_F(ChangePipeline, ARecoveryPointStaysWhenTheSaveThenFails) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const auto before = snapshot(*store);
    // Removing the rule has to delete its stored row, and the trigger aborts exactly that. The
    // recovery point is written before the save, so it already exists when the save fails.
    sql("CREATE TRIGGER full BEFORE DELETE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    EXPECT_FALSE(store->perform("Delete rule", [](AppData& d) { d.rules.clear(); }));
    EXPECT_EQ(store->error(), "The library database could not be saved: disk I/O error.");
    // This includes the recovery revision: the file remains on disk, but the counter does not move
    // for a step that failed.
    expectUnchanged(*store, before);
    EXPECT_EQ(recoveryPoints(), 1u);
}

TEST_F(ChangePipeline, RemovedCompanionReceiptsAreRemembered) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> revision;
        std::optional<std::vector<UUID>> listed;  // before the step; the receipt's own id is added by `self`
        bool self;
        // An absent value means the list itself must stay absent, which is different from being
        // present and empty.
        std::optional<std::size_t> expectedCount;
    };
    const UUID other = UUID::random();
    const Case cases[] = {
        {"known to the companion", 3, std::nullopt, false, 1},
        {"already listed", 3, std::vector<UUID>{}, true, 1},
        {"listed with another", 3, std::vector<UUID>{other}, false, 2},
        {"not known, nothing listed", std::nullopt, std::nullopt, false, std::nullopt},
        {"not known, another listed", std::nullopt, std::vector<UUID>{other}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh library. The store of the previous round has gone out of scope
        // by now, so its folder can be removed.
        std::filesystem::remove_all(root());
        auto store = open();
        Receipt receipt;
        receipt.companionRevision = c.revision;
        ASSERT_TRUE(store->perform("Add", [&](AppData& d) {
            d.receipts.push_back(receipt);
            d.companionDeletedIDs = c.listed;
            // Writes through the optional, so a case that sets self must also give a list, even an
            // empty one.
            if (c.self) d.companionDeletedIDs->push_back(receipt.id);
        }));
        ASSERT_TRUE(store->perform("Delete receipt", [](AppData& d) { d.receipts.clear(); }));
        const auto& listed = store->data().companionDeletedIDs;
        ASSERT_EQ(listed.has_value(), c.expectedCount.has_value());
        if (!listed) continue;
        EXPECT_EQ(listed->size(), *c.expectedCount);
        if (c.revision) {
            // A receipt that was already listed must not be entered a second time.
            EXPECT_EQ(std::count(listed->begin(), listed->end(), receipt.id), 1);
        }
        EXPECT_EQ(reopen(store)->data().companionDeletedIDs->size(), *c.expectedCount);
    }
}

TEST_F(ChangePipeline, LockedQuartersAreGuarded) {
    const auto addRow = [](Date date, std::vector<std::string> tags) {
        // The returned function captures by copy because it runs long after addRow has returned
        // and its parameters are gone.
        return [=](AppData& d) {
            Transaction t = transaction("NEW", -100, date);
            t.tags = tags;
            d.transactions.push_back(t);
        };
    };
    struct Case {
        const char* what;
        bool allowReopen;
        std::function<void(AppData&)> change;
        const char* refusal;  // nullptr: accepted
    };
    // A transaction is checked both as it was and as it becomes, so moving one into the quarter by
    // adding the tag is refused just like moving one out. The lodgment reference and the note stay
    // editable on a locked quarter.
    const Case cases[] = {
        {"notes of a quarter transaction", false, [](AppData& d) { d.transactions.edit(0).notes = "x"; }, lockedQ1},
        {"the same with reopening allowed", true, [](AppData& d) { d.transactions.edit(0).notes = "x"; }, nullptr},
        {"a transaction of the next quarter", false, [](AppData& d) { d.transactions.edit(1).notes = "x"; }, nullptr},
        {"an untagged transaction of the quarter", false, [](AppData& d) { d.transactions.edit(2).notes = "x"; }, nullptr},
        {"a new transaction in the quarter", false, addRow(Calendar::date(2024, 8, 15), {"Business"}), lockedQ1},
        {"a new untagged transaction of the quarter's dates", false, addRow(Calendar::date(2024, 8, 15), {}), nullptr},
        {"a new transaction of the next quarter", false, addRow(Calendar::date(2024, 10, 15), {"Business"}), nullptr},
        {"the business tag added to a row of the quarter's dates", false,
         [](AppData& d) { d.transactions.edit(2).tags.push_back("Business"); }, lockedQ1},
        {"the business tag taken from a quarter transaction", false,
         [](AppData& d) { d.transactions.edit(0).tags = {"Personal"}; }, lockedQ1},
        {"a new transaction in the quarter with reopening allowed", true, addRow(Calendar::date(2024, 8, 15), {"Business"}),
         nullptr},
        {"removing a quarter transaction", false, [](AppData& d) { d.transactions.erase(0); }, lockedQ1},
        {"the lodgment reference", false, [](AppData& d) { d.periods.edit(0).reference = "LODGED-1"; }, nullptr},
        {"the quarter note", false, [](AppData& d) { d.periods.edit(0).note = "Checked"; }, nullptr},
        {"unlocking", false, [](AppData& d) { d.periods.edit(0).locked = false; }, lockedSnapshot},
        {"deleting the quarter", false, [](AppData& d) { d.periods.clear(); }, lockedSnapshot},
        {"the figures", false, [](AppData& d) { d.periods.edit(0).snapshot->gstPurchases = 1; }, lockedSnapshot},
        {"the snapshot rows", false, [](AppData& d) { d.periods.edit(0).snapshotRows.clear(); }, lockedSnapshot},
        {"the profile snapshot", false, [](AppData& d) { d.periods.edit(0).businessProfileSnapshot->abn = "1"; },
         lockedSnapshot},
        {"the evidence text", false, [](AppData& d) { d.receipts.edit(0).text = "TAX INVOICE"; }, lockedEvidence},
        {"removing the evidence", false, [](AppData& d) { d.receipts.clear(); }, lockedEvidence},
        {"another receipt", false, [](AppData& d) { d.receipts.push_back(Receipt()); }, nullptr},
        {"the accounting basis", false, [](AppData& d) { d.business.basis = "Accrual"; }, lockedBasis},
        {"the business workspace", false, [](AppData& d) { d.business.workspace = "Studio"; }, lockedBasis},
        {"the business name", false, [](AppData& d) { d.business.name = "Studio"; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root());
        auto store = open();
        // Bringing in a quarter that is already locked is accepted without the reopen flag,
        // because the guard looks at quarters that were locked before the step.
        ASSERT_TRUE(store->perform("Set up", [](AppData& d) { d = lockedQuarterLibrary(); }));
        const auto before = snapshot(*store);
        // The third argument allows changes to a locked quarter; the fourth asks for tag names to
        // be normalised, as the shorter form of perform does.
        const bool accepted = store->perform("Edit", std::nullopt, c.allowReopen, true, c.change);
        if (c.refusal) {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(store->error(), c.refusal);
            expectUnchanged(*store, before);
        } else {
            EXPECT_TRUE(accepted) << store->error().value_or("");
        }
    }
}

TEST_F(ChangePipeline, WithoutALockedQuarterTheBusinessProfileMayChange) {
    auto store = open();
    ASSERT_TRUE(store->perform("Set up", [](AppData& d) {
        d = lockedQuarterLibrary();
        d.periods.edit(0).locked = false;
    }));
    EXPECT_TRUE(store->perform("Edit", [](AppData& d) { d.business.basis = "Accrual"; }));
    // A quarter that becomes locked in this very step passes.
    EXPECT_TRUE(store->perform("Lock", [](AppData& d) {
        d.periods.edit(0).locked = true;
        d.transactions.edit(0).notes = "locked now";
    }));
}

TEST_F(ChangePipeline, UndoKeepsFifteenEarlierLibraries) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add", [](AppData& d) { d.transactions.push_back(transaction("A", -100, Date{7e8})); }));
    // With the first add this makes seventeen steps, two more than are kept. The libraries from
    // before the add and before step 1 drop out, so fifteen undos lead from "step 16" back to
    // "step 1" and no further.
    for (int step = 1; step <= 16; ++step)
        ASSERT_TRUE(store->perform("Step", [&](AppData& d) { d.transactions.edit(0).notes = "step " + std::to_string(step); }));
    EXPECT_EQ(store->undoCount(), 15u);
    for (int step = 15; step >= 1; --step) {
        ASSERT_TRUE(store->undo());
        EXPECT_EQ(store->data().transactions[0].notes, "step " + std::to_string(step));
    }
    EXPECT_EQ(store->undoCount(), 0u);
    const auto audit = store->data().audit.size();
    const auto notice = store->notice();
    EXPECT_FALSE(store->undo());
    EXPECT_EQ(store->data().audit.size(), audit);
    EXPECT_EQ(store->notice(), notice);
    EXPECT_EQ(store->data().transactions[0].notes, "step 1");
}

TEST_F(ChangePipeline, UndoRestoresEverythingButTheAuditTrail) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const std::string before = withoutAudit(store->data());
    const auto undoBefore = store->undoCount();
    ASSERT_TRUE(store->perform("Delete rule", [](AppData& d) {
        d.rules.clear();
        d.transactions.edit(0).notes = "gone";
    }));
    const auto auditAfterStep = store->data().audit;
    const auto revision = store->transactionRevision();
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(withoutAudit(store->data()), before);
    // An undo uses up its entry and adds none of its own, so repeated undos walk further back
    // instead of switching between two states.
    EXPECT_EQ(store->undoCount(), undoBefore);
    EXPECT_EQ(store->notice(), "Undo last change: Delete rule");
    // The revision goes forward even though the content goes back; returning to the old number
    // would hide the change from whoever compares revisions.
    EXPECT_EQ(store->transactionRevision(), revision + 1);
    // The trail keeps the undone step's events and gains the undo's own.
    const auto& audit = store->data().audit;
    ASSERT_GT(audit.size(), auditAfterStep.size());
    for (std::size_t i = 0; i < auditAfterStep.size(); ++i) EXPECT_EQ(audit[i], auditAfterStep[i]);
    EXPECT_EQ(audit.back().action, "Undo last change");
    EXPECT_EQ(withoutAudit(reopen(store)->data()), before);
}

TEST_F(ChangePipeline, TwoUndosTakeBackTwoSteps) {
    auto store = open();
    ASSERT_TRUE(store->perform("One", [](AppData& d) { d.profile.role = "one"; }));
    ASSERT_TRUE(store->perform("Two", [](AppData& d) { d.profile.role = "two"; }));
    ASSERT_TRUE(store->perform("Three", [](AppData& d) { d.profile.role = "three"; }));
    // Each undo names the step it took back, newest first; the undo itself is none of them.
    for (const char* step : {"Three", "Two"}) {
        // The name has to be read before the undo, since afterwards it already belongs to the next
        // older step.
        EXPECT_EQ(store->undoAction(), step);
        ASSERT_TRUE(store->undo());
        EXPECT_EQ(store->notice(), std::string("Undo last change: ") + step);
    }
    EXPECT_EQ(store->data().profile.role, "one");
    EXPECT_EQ(store->undoCount(), 1u);
    EXPECT_EQ(store->undoAction(), "One");
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(store->undoAction(), "");
    EXPECT_FALSE(store->undo());
}

TEST_F(ChangePipeline, UndoingALockIsRefusedAndStaysAvailable) {
    auto store = open();
    ASSERT_TRUE(store->perform("Set up", [](AppData& d) {
        d = lockedQuarterLibrary();
        d.periods.edit(0).locked = false;
    }));
    ASSERT_TRUE(store->perform("Lock quarter", [](AppData& d) { d.periods.edit(0).locked = true; }));
    const auto undo = store->undoCount();
    // Going back would turn a locked quarter into an unlocked one, so the undo meets the same
    // guard as a direct unlock. Its entry must survive the refusal.
    EXPECT_FALSE(store->undo());
    EXPECT_EQ(store->error(), lockedSnapshot);
    EXPECT_TRUE(store->data().periods[0].locked);
    EXPECT_EQ(store->undoCount(), undo);
}

TEST_F(ChangePipeline, ARefusedUndoCanBeTriedAgainOnceTheCauseIsGone) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add tag", [](AppData& d) { d.tags.push_back(Tag()); }));
    // Undoing an added tag deletes that tag's row, so a trigger on deletes is enough to make the
    // save fail.
    sql("CREATE TRIGGER full BEFORE DELETE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    EXPECT_FALSE(store->undo());
    EXPECT_EQ(store->error(), "The library database could not be saved: database or disk is full.");
    // Three tags come with a new library and one was added. The failed undo must leave the fourth
    // in memory, matching what is still stored.
    EXPECT_EQ(store->data().tags.size(), 4u);
    sql("DROP TRIGGER full");
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(store->data().tags.size(), 3u);
    EXPECT_EQ(reopen(store)->data().tags.size(), 3u);
}

TEST_F(ChangePipeline, AChangeCannotStartAnotherStep) {
    auto store = open();
    // Starts as true so that the check below can pass only if the inner call really returned
    // false.
    bool inner = true;
    ASSERT_TRUE(store->perform("Outer", [&](AppData& d) {
        d.profile.role = "outer";
        inner = store->perform("Inner", [](AppData& d2) { d2.profile.role = "inner"; });
    }));
    EXPECT_FALSE(inner);
    EXPECT_EQ(store->data().profile.role, "outer");
    // The outer step succeeds, yet the sentence set by the refused inner one is still there
    // afterwards.
    EXPECT_EQ(store->error(), "Another change is still being made. Try again when it has finished.");
}

TEST_F(ChangePipeline, TagNamesStayAsWrittenWhenNormalisingIsOff) {
    auto store = open();
    // The last flag turns normalising off, for a new tag as well as for an existing one that is
    // renamed.
    ASSERT_TRUE(store->perform("Save tag", std::nullopt, false, false, [](AppData& d) {
        Tag tag;
        tag.name = "  petrol ";
        d.tags.push_back(tag);
        d.tags.edit(0).name = "personal";
    }));
    EXPECT_EQ(store->data().tags.back().name, "  petrol ");
    EXPECT_EQ(store->data().tags[0].name, "personal");
}

}  // namespace

namespace {

TEST_F(ChangePipeline, TagNamesAreNormalisedWhenAsked) {
    auto store = open();
    ASSERT_TRUE(store->perform("Save tag", [](AppData& d) {
        Tag tag;
        tag.name = "  petrol ";
        d.tags.push_back(tag);
    }));
    EXPECT_EQ(store->data().tags.back().name, "Petrol");
    const auto before = snapshot(*store);
    EXPECT_FALSE(store->perform("Save tag", [](AppData& d) {
        Tag tag;
        // No step in this test adds such a tag, so the clash is with one that a new library
        // already holds. Names are compared after normalising, which is why the lower-case
        // spelling does not slip past.
        tag.name = "tax";
        d.tags.push_back(tag);
    }));
    EXPECT_EQ(store->error(), "That tag already exists. Use the existing tag instead.");
    expectUnchanged(*store, before);
}

}  // namespace
