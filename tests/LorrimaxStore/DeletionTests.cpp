// Deleting transactions and imported statements: the links other records hold are cleared,
// a recovery point is written, and locked quarters keep their rows.
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

class Deletion : public OperationsTest {
protected:
    // A missing Recovery folder counts as zero, because iterating over it would throw. Every entry
    // directly inside the folder is counted, whatever its name, so a stray file there would change
    // the result.
    std::size_t recoveryPoints() const {
        const auto folder = root() / "Recovery";
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

TEST_F(Deletion, DeletingAnImportRemovesItsRowsAndBatchesAndEveryLinkToThem) {
    // The empty list means the first preview is compared with no earlier rows, so none of its five
    // rows is marked as a duplicate.
    const auto csv = statementFixture("two-accounts.csv");
    const ImportPreview statement = previewOf(csv, {});
    store->commit({statement}, false, {}, false);
    ASSERT_FALSE(store->error());
    // The same file again with its duplicates kept: its rows point at the first import's.
    const ImportPreview again = previewOf(csv, store->data().transactions);
    store->commit({again}, true, {}, false);
    ASSERT_FALSE(store->error());
    // Each import adds five rows in file order: indexes 0 to 4 come from the first and 5 to 9 from
    // the second. Row 5 therefore repeats row 0, which the assertion on duplicateOf confirms
    // before the links below rely on it.
    const Transaction first = store->data().transactions[0];
    const Transaction second = store->data().transactions[1];
    const Transaction kept = store->data().transactions[5];
    ASSERT_EQ(kept.duplicateOf, first.id);

    Receipt linked, rejecting;
    linked.transactionID = first.id;
    rejecting.transactionID = kept.id;
    // The surviving row sits between two rows that will go, so the deletion has to filter this
    // list. Emptying it, or removing just one entry, would fail the check further down.
    rejecting.rejectedMatches = {second.id, kept.id, first.id};
    Asset asset;
    asset.transactionID = second.id;
    IncomeRecord income;
    income.transactionID = first.id;
    change([&](AppData& d) {
        d.receipts.push_back(linked);
        d.receipts.push_back(rejecting);
        d.assets.push_back(asset);
        d.editWorkflow().income.push_back(income);
        // Marking the duplicate as resolved gives the deletion something to clear. Once the row it
        // repeats is gone, both duplicateOf and this flag must be reset.
        d.transactions.modify_if([&](const Transaction& t) { return t.id == kept.id; }, [](Transaction& t) {
            t.duplicateResolved = true;
        });
    });
    // A row edited since the import still belongs to its statement.
    Transaction edited = second;
    edited.notes = "checked";
    store->update(edited);
    ASSERT_FALSE(store->error());

    // Read just before the deletion, so that the rise by exactly one belongs to that step alone.
    const auto revision = store->recoveryRevision();
    store->deleteImport(statement.fileID);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Delete imported statement");

    const AppData& d = store->data();
    ASSERT_EQ(d.transactions.size(), 5u);
    for (const Transaction& t : d.transactions) EXPECT_EQ(t.source.fileID, again.fileID);
    EXPECT_FALSE(d.transactions[0].duplicateOf);
    EXPECT_FALSE(d.transactions[0].duplicateResolved);
    ASSERT_EQ(d.receipts.size(), 2u);
    EXPECT_FALSE(d.receipts[0].transactionID);
    EXPECT_EQ(d.receipts[1].transactionID, kept.id);
    EXPECT_EQ(d.receipts[1].rejectedMatches, std::vector<UUID>{kept.id});
    EXPECT_FALSE(d.assets[0].transactionID);
    EXPECT_FALSE(d.workflow->income[0].transactionID);
    for (const ImportBatch& b : d.batches) EXPECT_EQ(b.fileID, again.fileID);
    // This statement makes two batches per import, so four existed before and the two of the
    // second import remain.
    EXPECT_EQ(d.batches.size(), 2u);
    // The statement file stays; a recovery point holds the library as it was.
    EXPECT_TRUE(std::filesystem::exists(root() / ("Sources/" + statement.fileID.text() + ".csv")));
    EXPECT_EQ(store->recoveryRevision(), revision + 1);
    EXPECT_EQ(recoveryPoints(), 1u);

    // One undo brings back both sides of the deletion together: 5 + 5 rows and 2 + 2 batches.
    ASSERT_TRUE(store->undo());
    EXPECT_EQ(store->data().transactions.size(), 10u);
    EXPECT_EQ(store->data().batches.size(), 4u);
}

// Committed without its duplicates, the second import adds two batches but no rows. The deletion
// must therefore find batches by their file and not through the rows: the five rows stay and the
// batches go from four to two.
TEST_F(Deletion, AStatementOfOnlyDuplicatesStillLosesItsBatches) {
    const auto csv = statementFixture("two-accounts.csv");
    store->commit({previewOf(csv, {})}, false, {}, false);
    const ImportPreview again = previewOf(csv, store->data().transactions);
    store->commit({again}, false, {}, false);
    ASSERT_EQ(store->data().batches.size(), 4u);
    store->deleteImport(again.fileID);
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->data().transactions.size(), 5u);
    EXPECT_EQ(store->data().batches.size(), 2u);
}

// An empty list must not return early: it still adds an undo step, a notice, an audit event and a
// recovery point.
TEST_F(Deletion, AnEmptyDeletionIsStillAStepWithARecoveryPoint) {
    const auto undo = store->undoCount();
    store->deleteTransactions({});
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->notice(), "Delete transactions");
    EXPECT_EQ(store->undoCount(), undo + 1);
    EXPECT_EQ(recoveryPoints(), 1u);
    EXPECT_EQ(store->data().audit.back().action, "Delete transactions");
}

TEST_F(Deletion, TheRowsOfALockedQuarterCannotBeDeleted) {
    // Q1 of FY2024 is locked; one of its rows has a receipt the snapshot lists.
    Transaction plain = transaction("OFFICEWORKS", -12000, Calendar::date(2024, 8, 15));
    Transaction evidenced = transaction("BUNNINGS", -4500, Calendar::date(2024, 8, 16));
    Transaction later = transaction("OFFICEWORKS", -3000, Calendar::date(2024, 11, 2));
    Receipt receipt;
    receipt.transactionID = evidenced.id;
    // The receipt and the row name each other. This link and the tags must be set before the
    // snapshot is built, since the snapshot takes copies and would miss later changes.
    evidenced.receiptIDs = {receipt.id};
    for (Transaction* t : {&plain, &evidenced, &later}) t->tags = {"Business"};
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.quarter = 1;
    quarter.locked = true;
    quarter.status = "Locked";
    quarter.snapshotRows = RecordList<Transaction>{plain, evidenced};
    change([&](AppData& d) {
        for (const auto& t : {plain, evidenced, later}) d.transactions.push_back(t);
        d.receipts.push_back(receipt);
        d.periods.push_back(quarter);
    });

    // Each row is tried on its own, so that the refusal of one cannot hide that the other, with or
    // without a receipt, would have been deleted.
    for (const UUID& id : {plain.id, evidenced.id}) {
        store->deleteTransactions({id});
        EXPECT_EQ(store->error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
        EXPECT_EQ(store->data().transactions.size(), 3u);
    }
    // A refused deletion must stop before it writes a recovery point.
    EXPECT_EQ(recoveryPoints(), 0u);
    // Outside the quarter deleting works.
    store->deleteTransactions({later.id});
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->data().transactions.size(), 2u);
}

}  // namespace
