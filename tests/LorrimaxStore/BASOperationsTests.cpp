// BAS quarters through the Store: the record of a quarter, lock blockers, the lock that
// binds later edits, and reopening with a recorded reason.
#include <algorithm>

#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Json.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// A sale of the business with nothing left to resolve.
Transaction sale(const std::string& description, std::int64_t cents, Date date) {
    // Amounts are in cents, so 110000 is 1,100.00. The tag puts the row in the business workspace,
    // and the kind and the confirmed GST treatment leave no exception that would block a lock.
    Transaction t = transaction(description, cents, date);
    t.tags = {"Business"};
    t.kind = TransactionKind::sale;
    t.gst = GSTTreatment::gst;
    t.gstConfirmed = true;
    return t;
}

// Two finished sales in one quarter of a registered business: the least that a lock needs apart
// from the checklist.
class BASOperations : public OperationsTest {
protected:
    // August and September 2024 are both in the first quarter of year 2024, so a financial year is
    // named here after the calendar year in which it starts in July.
    Transaction first = sale("INVOICE 101", 110000, Calendar::date(2024, 8, 15));
    Transaction second = sale("INVOICE 102", 55000, Calendar::date(2024, 9, 2));

    void SetUp() override {
        OperationsTest::SetUp();
        change([&](AppData& d) {
            // An unregistered business is refused as an unsupported profile, whatever its rows
            // look like.
            d.business.registered = true;
            d.transactions.push_back(first);
            d.transactions.push_back(second);
        });
    }

    // Q1 of FY2024 with every checklist step ticked but the last.
    BASPeriod ready() const {
        BASPeriod p = store->period(2024, 1);
        // The last step is left open on purpose. The lock goes through without it, so it is not
        // one of the steps that block.
        p.checks.assign(BASService::steps.begin(), BASService::steps.end() - 1);
        return p;
    }
};

// A quarter is looked up by year, quarter and the business workspace's current name. When nothing
// matches, `period` returns a new record without storing it, so reading a quarter does not change
// the library.
TEST_F(BASOperations, AQuarterIsTheStoredRecordOfTheCurrentBusinessWorkspace) {
    const BASPeriod fresh = store->period(2024, 1);
    EXPECT_EQ(fresh.business, "Business");
    EXPECT_EQ(fresh.status, "Not Started");
    EXPECT_FALSE(fresh.locked);
    EXPECT_TRUE(store->data().periods.empty());

    BASPeriod saved = fresh;
    saved.status = "In Progress";
    saved.reference = "BAS-2024-1";
    // `savePeriod` returns nothing. The outcome is read from the Store's error and notice.
    store->savePeriod(saved);
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->notice(), "Update BAS review");
    EXPECT_EQ(store->period(2024, 1).reference, "BAS-2024-1");
    EXPECT_NE(store->period(2024, 2).id, saved.id);

    // Under another business workspace name the old record is not the quarter's.
    change([](AppData& d) { d.business.workspace = "Consulting"; });
    const BASPeriod renamed = store->period(2024, 1);
    // The saved record stays under the old name, and the same year and quarter now give a fresh
    // one with another id.
    EXPECT_NE(renamed.id, saved.id);
    EXPECT_EQ(renamed.business, "Consulting");
    EXPECT_EQ(renamed.status, "Not Started");
}

// `lock` reports what is in the way through the Store's error, one blocker to a line, and stores
// nothing.
TEST_F(BASOperations, BlockersStopTheLockOneLineEach) {
    const std::string checklist = "Complete the preparation checklist before locking.";
    const std::string unsupported =
        "Unsupported BAS profile: figures are a draft only. This build supports GST-registered quarterly cash-basis "
        "Simpler BAS.";
    struct Case {
        const char* name;
        std::int64_t quarter;
        bool ticked;
        bool registered;
        std::string error;
    };
    // Both seeded sales are in the first quarter, so quarter 2 is empty. The third case has two
    // blockers and shows their order: missing rows first, the checklist second.
    const Case cases[] = {
        {"checklist open", 1, false, true, checklist},
        {"empty quarter", 2, true, true, "No transactions in scope."},
        {"empty quarter, checklist open", 2, false, true, "No transactions in scope.\n" + checklist},
        {"not registered", 1, true, false, unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because they share one library and the last one switches the
        // registration off.
        change([&](AppData& d) { d.business.registered = c.registered; });
        BASPeriod p = store->period(2024, c.quarter);
        if (c.ticked) p.checks.assign(BASService::steps.begin(), BASService::steps.end() - 1);
        store->lock(p);
        EXPECT_EQ(store->error(), c.error);
        EXPECT_TRUE(store->data().periods.empty());
    }
}

TEST_F(BASOperations, ALockedQuarterRefusesEditsUntilReopenedWithAReason) {
    // Taken before the lock so that it is a lower bound for `lockedAt`.
    const Date before = Date::now();
    store->lock(ready());
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Update BAS review");
    BASPeriod locked = store->period(2024, 1);
    EXPECT_TRUE(locked.locked);
    EXPECT_EQ(locked.status, "Locked");
    ASSERT_TRUE(locked.lockedAt);
    EXPECT_GE(*locked.lockedAt, before);
    ASSERT_EQ(locked.snapshotRows.size(), 2u);
    EXPECT_EQ(locked.snapshotRows[0].id, first.id);
    ASSERT_TRUE(locked.snapshot);
    // The two sales together: 110000 + 55000 = 165000 cents.
    EXPECT_EQ(locked.snapshot->sales, 165000);
    ASSERT_TRUE(locked.businessProfileSnapshot);
    EXPECT_TRUE(locked.businessProfileSnapshot->registered);

    // Edits inside the quarter are refused, and so are new rows of it.
    Transaction edited = store->data().transactions[0];
    edited.notes = "late change";
    store->update(edited);
    EXPECT_EQ(store->error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    BASPeriod unlocked = locked;
    // Clearing the flag by hand and saving is refused as well, so a locked record can be opened
    // only through `reopen`, which asks for a reason.
    unlocked.locked = false;
    store->savePeriod(unlocked);
    EXPECT_EQ(store->error(), "Use Reopen Quarter with a reason to change a locked snapshot.");
    // A new row with a September date and the business tag would change the locked figures, so
    // adding it is refused just like an edit.
    const Transaction late = sale("INVOICE 103", 22000, Calendar::date(2024, 9, 20));
    EXPECT_FALSE(store->perform("Add transaction", [&](AppData& d) { d.transactions.push_back(late); }));
    EXPECT_EQ(store->error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    // The rows now in the quarter still match the snapshot, so none of the refused attempts left
    // anything behind.
    EXPECT_FALSE(BASService::changed(store->period(2024, 1), BASService::rows(store->data(), 2024, 1)));

    // A reason of nothing but white space or line breaks is no reason.
    for (const char* blank : {"", " \t ", "\n\n", " \r\n "}) {
        store->setError(std::nullopt);
        store->reopen(locked, blank);
        EXPECT_EQ(store->error(), "Record why this quarter is being reopened.");
        EXPECT_TRUE(store->period(2024, 1).locked);
    }

    store->setError(std::nullopt);
    // White space is ignored when deciding whether a reason was given, but the reason is kept
    // exactly as typed. The note was empty, so it becomes a line break followed by the reason with
    // its spaces.
    store->reopen(locked, "  Late invoice  ");
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Reopen Q1:   Late invoice  ");
    const BASPeriod reopened = store->period(2024, 1);
    EXPECT_FALSE(reopened.locked);
    EXPECT_EQ(reopened.status, "In Progress");
    EXPECT_EQ(reopened.note, "\n  Late invoice  ");
    // Reopening changes the flag, status and note but keeps the old snapshot, its rows and the
    // time of the lock.
    EXPECT_TRUE(valuesEqual(reopened.snapshot, locked.snapshot));
    EXPECT_EQ(reopened.snapshotRows.size(), 2u);
    EXPECT_EQ(reopened.lockedAt, locked.lockedAt);
    const auto* archived = store->data().audit.find_if([](const AuditEvent& e) { return e.action == "Archived BAS snapshot"; });
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->entityID, locked.id);
    // The archive event holds the full locked record, so the old figures can still be read after a
    // later lock has replaced the snapshot.
    EXPECT_EQ(archived->before, jsonText(locked));
    EXPECT_EQ(archived->after, "  Late invoice  ");

    // Now the edit and the new row go through, and locking again takes a new snapshot.
    store->update(edited);
    ASSERT_FALSE(store->error()) << *store->error();
    change([&](AppData& d) { d.transactions.push_back(late); });
    // The checklist survived the reopening, so the stored record can be locked again as it is.
    // With the late sale the total is 165000 + 22000 = 187000.
    store->lock(store->period(2024, 1));
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->period(2024, 1).snapshotRows.size(), 3u);
    EXPECT_EQ(store->period(2024, 1).snapshot->sales, 187000);
}

// The demo library with its first quarter (Q1 FY2024 of "Example Studio") locked, once the
// rows that would block the lock have left the business and one finished sale has joined it.
class LockedDemoQuarter : public OperationsTest {
protected:
    void SetUp() override {
        store = open(true);
        store->setPanels(panels);
        change([](AppData& d) {
            // Rows that still have exceptions would block the lock. Taking the business tag from
            // them moves them out of the business's quarter without deleting them.
            d.transactions.modify_if(
                [](const Transaction& t) { return inFirstQuarter(t) && !BASService::exceptions(t).empty(); },
                [](Transaction& t) { std::erase(t.tags, "Example Studio"); });
            Transaction invoice = sale("INVOICE 7", 99000, Calendar::date(2024, 8, 20));
            // `sale` tags its rows "Business", but the workspace of this library has another name,
            // so the tag is replaced.
            invoice.tags = {"Example Studio"};
            d.transactions.push_back(invoice);
        });
        ASSERT_FALSE(BASService::rows(store->data(), 2024, 1).empty());
        BASPeriod p = store->period(2024, 1);
        p.checks.assign(BASService::steps.begin(), BASService::steps.end() - 1);
        store->lock(p);
        ASSERT_FALSE(store->error()) << *store->error();
        ASSERT_TRUE(store->period(2024, 1).locked);
    }

    // Goes by the date alone. A row can fall in these three months and still not belong to the
    // business's quarter, and the test below relies on that difference.
    static bool inFirstQuarter(const Transaction& t) {
        return Day::fy(t.source.date) == 2024 && Day::quarter(t.source.date) == 1;
    }
};

// Tries each way a row could enter the locked quarter: an import, a new row, and a tag put on a
// row that is already there.
TEST_F(LockedDemoQuarter, NoRowJoinsTheQuarterWhileItIsLocked) {
    const std::string library = withoutAudit(store->data());
    const auto steps = store->undoCount();
    const std::size_t count = store->data().transactions.size();
    // Checks the message and that neither the library nor the undo list has changed, then clears
    // the error so that the next attempt has to set it anew.
    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(store->error(), "Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
        EXPECT_EQ(withoutAudit(store->data()), library);
        EXPECT_EQ(store->undoCount(), steps);
        store->setError(std::nullopt);
    };

    // An import with one row of the quarter given the business tag: nothing is stored, no batch either.
    const ImportPreview statement = previewOf(statementFixture("two-accounts.csv"), store->data().transactions);
    ASSERT_TRUE(inFirstQuarter(statement.transactions[3]));
    // Just one row of the statement is given the business tag, yet the whole import is refused and
    // none of the other rows are stored.
    store->commit({statement}, true, {{statement.transactions[3].id, {"Example Studio", true}}}, false);
    refused("import");

    Transaction courier = transaction("COURIER", -1500, Calendar::date(2024, 9, 3));
    courier.tags = {"Example Studio"};
    EXPECT_FALSE(store->perform("Add transaction", [&](AppData& d) { d.transactions.push_back(courier); }));
    refused("manual add");

    const Transaction* personal = store->data().transactions.find_if([](const Transaction& t) {
        return inFirstQuarter(t) && std::find(t.tags.begin(), t.tags.end(), "Example Studio") == t.tags.end();
    });
    ASSERT_NE(personal, nullptr);
    // The id is copied because `personal` points into the Store's data, which later steps may
    // replace.
    const UUID id = personal->id;
    store->classify({id}, {"Example Studio"}, std::nullopt, std::nullopt);
    refused("classify");
    store->bulk({id}, "Add tag", [](Transaction& t) { t.tags.push_back("Example Studio"); });
    refused("bulk");

    // The same statement without the business tag leaves the quarter's figures alone and is imported.
    store->commit({statement}, true, {}, false);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->data().transactions.size(), count + statement.transactions.size());
    EXPECT_FALSE(BASService::changed(store->period(2024, 1), BASService::rows(store->data(), 2024, 1)));
}

// Reopening a quarter that has no stored record still runs as a step, with its notice and an undo
// entry, but finds nothing to change and creates no record.
TEST_F(BASOperations, ReopeningAnUnsavedQuarterIsAStepThatChangesNothing) {
    const std::string library = withoutAudit(store->data());
    const auto steps = store->undoCount();
    store->reopen(store->period(2024, 3), "Never saved");
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->notice(), "Reopen Q3: Never saved");
    EXPECT_EQ(store->undoCount(), steps + 1);
    EXPECT_EQ(withoutAudit(store->data()), library);
}

}  // namespace
