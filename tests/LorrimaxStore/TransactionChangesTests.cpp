// Everyday edits through the Store: one transaction, many, receipt matches, workspaces, tags.
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Each test starts from a library into which a, b and c were added in that order. The members are
// the test's own copies and do not follow later edits in the store; stored() gives the current
// state of a row.
class TransactionChanges : public OperationsTest {
protected:
    Transaction a = transaction("COLES 0421", -5620, Calendar::date(2024, 8, 15));
    Transaction b = transaction("SHELL 221", -8000, Calendar::date(2024, 8, 16));
    Transaction c = transaction("SALARY", 250000, Calendar::date(2024, 8, 17));

    void SetUp() override {
        OperationsTest::SetUp();
        // A fixed time in the past lets a test tell an edited row, whose time moves on, from an
        // untouched one. The loop goes through pointers so that the members themselves change
        // before they are copied into the library.
        for (Transaction* t : {&a, &b, &c}) t->modifiedAt = Calendar::date(2024, 9, 1);
        change([&](AppData& d) {
            for (const auto& t : {a, b, c}) d.transactions.push_back(t);
        });
    }

    // The pointer from find_if is dereferenced unchecked, so the id must be in the library. Call
    // this again after each operation instead of keeping the reference, which points into the
    // store's own data.
    const Transaction& stored(const UUID& id) const {
        return *store->data().transactions.find_if([&](const Transaction& t) { return t.id == id; });
    }

    // Makes SQLite abort each insert into and update of StoredRecord, as a full disk would. Both
    // triggers are needed because a save may add a row or rewrite one; deletions still go through.
    // They stay in the database until a test drops them by name.
    void failSaves() const {
        sql("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        sql("CREATE TRIGGER fuller BEFORE UPDATE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    }
};

TEST_F(TransactionChanges, UpdateSavesTheEditWithItsDefaultsAndTime) {
    Transaction edited = a;
    edited.workPercent = 40;
    edited.notes = "client lunch";
    // Read just ahead of the call, so the new modifiedAt can equal it but not precede it.
    const Date before = Date::now();
    ASSERT_TRUE(store->update(edited)) << store->error().value_or("");
    EXPECT_EQ(store->notice(), "Update transaction");
    EXPECT_EQ(stored(a.id).notes, "client lunch");
    // A changed work share counts as checked.
    EXPECT_EQ(stored(a.id).allocationChecked, true);
    EXPECT_GE(stored(a.id).modifiedAt, before);
    EXPECT_EQ(store->data().audit.back().entityID, a.id);

    // The statement row is not the user's to change.
    Transaction moved = stored(a.id);
    // Starts from the stored row, so the source amount is the one difference and the refusal can
    // have no other cause.
    moved.source.amount = -1;
    EXPECT_FALSE(store->update(moved));
    EXPECT_EQ(store->error(),
              "Original transaction data cannot be changed. Import a new source and resolve the duplicate instead.");
    EXPECT_EQ(stored(a.id).source.amount, -5620);

    // A transaction no longer there is refused: no step, no audit event, no undo entry.
    store->setError(std::nullopt);
    // The error was cleared first so that the sentence checked below must come from this call.
    // Undo count, library text and revision are taken together because a refusal must leave all
    // three as they were.
    const auto steps = store->undoCount();
    // The text includes the audit trail, so a stray audit event would show up here as a
    // difference.
    const std::string library = encodeJsonText(store->data());
    const auto revision = store->dataRevision();
    EXPECT_FALSE(store->update(transaction("GONE", -1, Calendar::date(2024, 8, 1))));
    EXPECT_EQ(store->error(), "This transaction is no longer in the library.");
    EXPECT_EQ(store->undoCount(), steps);
    EXPECT_EQ(encodeJsonText(store->data()), library);
    EXPECT_EQ(store->dataRevision(), revision);
    // A refusal leaves the notice of the last successful edit in place.
    EXPECT_EQ(store->notice(), "Update transaction");
}

TEST_F(TransactionChanges, BulkAndClassifyChangeOnlyTheChosenRows) {
    // An empty selection means no rows, not all rows. The call still succeeds and sets its notice,
    // but the edit reaches no transaction, as the unchanged times show.
    store->bulk({}, "Bulk classification", [](Transaction& t) { t.notes = "all"; });
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->notice(), "Bulk classification");
    for (const Transaction& t : store->data().transactions) EXPECT_EQ(t.modifiedAt, Calendar::date(2024, 9, 1));

    // Gives all three rows one tag to start from. c still has its September time at the end of the
    // next step, so this setup does not stamp the rows it edits.
    change([&](AppData& d) { d.transactions.modify_if([](const Transaction&) { return true; }, [](Transaction& t) { t.tags = {"Car"}; }); });
    // The random id matches no row and is passed over without an error. The given tags join those
    // already there: Car with {Work, Car, Fuel} becomes Car, Fuel, Work, sorted and with Car once.
    store->classify({a.id, b.id, UUID::random()}, {"Work", "Car", "Fuel"}, 60, std::string("Motor vehicle"));
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Classify merchant group");
    for (const UUID& id : {a.id, b.id}) {
        EXPECT_EQ(stored(id).tags, (std::vector<std::string>{"Car", "Fuel", "Work"}));
        EXPECT_EQ(stored(id).category, "Motor vehicle");
        EXPECT_EQ(stored(id).workPercent, 60);
        // Giving a share marks the allocation as checked, just as changing it through update()
        // does.
        EXPECT_EQ(stored(id).allocationChecked, true);
        EXPECT_GT(stored(id).modifiedAt, Calendar::date(2024, 9, 1));
    }
    // c was not among the ids, so neither its tag nor its time may move.
    EXPECT_EQ(stored(c.id).tags, std::vector<std::string>{"Car"});
    EXPECT_EQ(stored(c.id).modifiedAt, Calendar::date(2024, 9, 1));

    // Without a share the share is left alone; spellings of one name fold to the stored tag.
    store->classify({c.id}, {"tax", "TAX"}, std::nullopt, std::nullopt);
    ASSERT_FALSE(store->error()) << *store->error();
    // Both spellings end as the single tag Tax, which joins the existing Car.
    EXPECT_EQ(stored(c.id).tags, (std::vector<std::string>{"Car", "Tax"}));
    // The share is still the one c was built with, and since none was given the row stays
    // unchecked.
    EXPECT_EQ(stored(c.id).workPercent, 100);
    EXPECT_FALSE(stored(c.id).allocationChecked);
}

TEST_F(TransactionChanges, MatchMovesTheReceiptLink) {
    Receipt receipt;
    receipt.transactionID = a.id;
    // The receipt points at a, but both a and b list it, and b lists another one after it. The
    // match therefore has to take it off a and must not leave it twice on b: [receipt, other]
    // becomes [other, receipt].
    change([&](AppData& d) {
        d.receipts.push_back(receipt);
        d.transactions.modify_if([&](const Transaction& t) { return t.id == a.id; },
                                 [&](Transaction& t) { t.receiptIDs = {receipt.id}; });
        d.transactions.modify_if([&](const Transaction& t) { return t.id == b.id; },
                                 [&](Transaction& t) { t.receiptIDs = {receipt.id, UUID::random()}; });
    });
    // The caller's copy is made to differ from the stored receipt. The merchant stays empty below,
    // which shows that the store finds its own record by id and does not save the one passed in.
    Receipt passed = receipt;
    passed.merchant = "not copied";
    ASSERT_TRUE(store->match(passed, b)) << store->error().value_or("");
    EXPECT_EQ(store->notice(), "Confirm receipt match");
    EXPECT_TRUE(stored(a.id).receiptIDs.empty());
    // Still two: the old entry was removed before the receipt was appended at the end.
    ASSERT_EQ(stored(b.id).receiptIDs.size(), 2u);
    EXPECT_EQ(stored(b.id).receiptIDs.back(), receipt.id);
    const Receipt& linked = store->data().receipts[0];
    EXPECT_EQ(linked.transactionID, b.id);
    EXPECT_EQ(linked.confidence, "Confirmed by user");
    EXPECT_EQ(linked.merchant, "");
    // The audit event names the receipt, not the transaction it was linked to.
    EXPECT_EQ(store->data().audit.back().entityID, receipt.id);
}

TEST_F(TransactionChanges, MatchOfARecordNoLongerThereIsRefused) {
    Receipt receipt;
    change([&](AppData& d) { d.receipts.push_back(receipt); });
    // Never added to the library, so its id is unknown to the store; the same holds for the
    // transaction below.
    Receipt deleted;
    const Transaction gone = transaction("GONE", -1, Calendar::date(2024, 8, 1));
    // The cases hold references, so the records they name must outlive the table. The fixture's a
    // serves as the transaction that does exist.
    struct Case {
        const char* what;
        const Receipt& receipt;
        const Transaction& transaction;
        const char* sentence;
    };
    const Case cases[] = {
        {"receipt deleted", deleted, a, "This receipt is no longer in the library."},
        {"transaction deleted", receipt, gone, "This transaction is no longer in the library."},
        {"both deleted", deleted, gone, "This receipt is no longer in the library."},
    };
    // Here c is the current case and hides the fixture's transaction of that name. When both
    // records are gone the receipt's sentence is expected, so the receipt is checked first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->setError(std::nullopt);
        const std::string library = encodeJsonText(store->data());
        const auto steps = store->undoCount();
        EXPECT_FALSE(store->match(c.receipt, c.transaction));
        EXPECT_EQ(store->error(), c.sentence);
        EXPECT_EQ(encodeJsonText(store->data()), library);
        EXPECT_EQ(store->undoCount(), steps);
    }
}

TEST_F(TransactionChanges, SaveWorkspaceChecksItsPeriodAndSelectsIt) {
    WorkspaceDefinition scope;
    scope.name = "Rental";
    scope.tags = {"Rental"};
    // The selection before the first save. It has to survive refused saves, a save that does not
    // ask to be selected and a save that fails in the database.
    const auto selected = store->activeWorkspaceID();
    struct Case {
        const char* from;
        const char* to;
        const char* error;
    };
    // The first two dates cannot be read: February has no 31st day, and "soon" is no date. In the
    // third case both dates are valid, but From is one day after To.
    const Case refused[] = {
        {"31/02/2024", "", "Enter a valid date, such as 15/08/2024 or 2024-08-15."},
        {"", "soon", "Enter a valid date, such as 15/08/2024 or 2024-08-15."},
        {"2025-01-02", "2025-01-01", "From date must precede To date."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.from);
        scope.from = c.from;
        scope.to = c.to;
        // true asks for the workspace to be selected once saved, so an unchanged selection shows
        // that the refusal came before that step.
        store->saveWorkspace(scope, true);
        EXPECT_EQ(store->error(), c.error);
        EXPECT_EQ(store->activeWorkspaceID(), selected);
    }
    // Counted after the refusals, so the next save must add exactly one workspace.
    const auto count = store->data().workspaces->size();
    scope.from = "2024-07-01";
    scope.to = "2025-06-30";
    store->saveWorkspace(scope, false);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Save workspace");
    EXPECT_EQ(store->data().workspaces->size(), count + 1);
    EXPECT_EQ(store->activeWorkspaceID(), selected);

    // Saved again it replaces itself; a failing save keeps the selection.
    scope.name = "Rental property";
    // The dates are valid by now, so this save gets past the checks and fails when its rows are
    // written. The selection may move only after the write has succeeded.
    failSaves();
    store->saveWorkspace(scope, true);
    ASSERT_TRUE(store->error());
    EXPECT_EQ(store->activeWorkspaceID(), selected);
    // Both triggers have to go, or the retry would fail in the same way.
    sql("DROP TRIGGER full");
    sql("DROP TRIGGER fuller");
    store->saveWorkspace(scope, true);
    ASSERT_FALSE(store->error()) << *store->error();
    // The id is unchanged since the first save, so the new name replaces that workspace in its
    // place at the end instead of adding another.
    EXPECT_EQ(store->data().workspaces->size(), count + 1);
    EXPECT_EQ(store->data().workspaces->back().name, "Rental property");
    EXPECT_EQ(store->activeWorkspaceID(), scope.id);
    ASSERT_TRUE(store->activeWorkspace());
    EXPECT_EQ(store->activeWorkspace()->id, scope.id);

    // A closed selection falls back to the first open workspace without changing the selection.
    store->workspaceAction(scope.id, "Close workspace", [](WorkspaceDefinition& w) { w.closed = true; });
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->notice(), "Close workspace");
    EXPECT_EQ(store->activeWorkspaceID(), scope.id);
    EXPECT_EQ(store->activeWorkspace()->id, (*store->data().workspaces)[0].id);
    // With no workspace list at all there is nothing to fall back to, and the active workspace is
    // empty.
    change([](AppData& d) { d.workspaces.reset(); });
    EXPECT_FALSE(store->activeWorkspace());
}

TEST_F(TransactionChanges, TagsAreRenamedMergedAndDeletedThroughoutTheLibrary) {
    Tag travel{UUID::random(), "Travel", "green", "airplane", true, 4};
    Rule rule;
    // The rule keeps its tags as one comma-separated text, so a rename has to replace the one name
    // inside it and leave Work alone.
    rule.addTags = "Travel, Work";
    change([&](AppData& d) {
        d.tags.push_back(travel);
        d.rules.push_back(rule);
        d.transactions.modify_if([](const Transaction&) { return true; }, [](Transaction& t) { t.tags = {"Travel"}; });
    });
    // Searches the store's current tags at each call, by exact spelling, and gives null when the
    // name is absent. Results from before and after an edit must not be mixed.
    const auto tag = [&](const std::string& name) {
        return store->data().tags.find_if([&](const Tag& t) { return t.name == name; });
    };

    // A rename to a name that folds to another tag is refused; merging is the way to join them.
    store->changeTag(travel, std::string("  tax "), false);
    // "  tax " is trimmed and folds to Tax, which the library already has although this test did
    // not add it.
    EXPECT_EQ(store->error(), "That tag already exists. Use the existing tag instead.");
    ASSERT_NE(tag("Travel"), nullptr);

    // The name is trimmed and capitalised, so " trips" is stored as Trips. Identity, colour and
    // order stay those of Travel.
    store->changeTag(travel, std::string(" trips"), false);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Rename tag");
    ASSERT_NE(tag("Trips"), nullptr);
    EXPECT_EQ(tag("Trips")->id, travel.id);
    EXPECT_EQ(tag("Trips")->color, "green");
    EXPECT_EQ(tag("Trips")->order, 4);
    EXPECT_EQ(stored(a.id).tags, std::vector<std::string>{"Trips"});
    EXPECT_EQ(store->data().rules[0].addTags, "Trips, Work");

    // Copied out because the merge removes the very tag the pointer refers to.
    Tag trips = *tag("Trips");
    // With true the name may belong to another tag: "tax" finds Tax, Trips disappears and its
    // transactions take Tax instead.
    store->changeTag(trips, std::string("tax"), true);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Merge tag");
    EXPECT_EQ(tag("Trips"), nullptr);
    EXPECT_EQ(stored(a.id).tags, std::vector<std::string>{"Tax"});

    const Tag taxTag = *tag("Tax");
    const auto steps = store->undoCount();
    // No new name means deletion. The tag and its use on all the transactions go in one undo step.
    store->changeTag(taxTag, std::nullopt, false);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Delete tag");
    EXPECT_EQ(tag("Tax"), nullptr);
    for (const Transaction& t : store->data().transactions) EXPECT_TRUE(t.tags.empty());
    EXPECT_EQ(store->undoCount(), steps + 1);
}

TEST_F(TransactionChanges, AMergeIntoACaseVariantRespellsEveryRow) {
    // 'travel' comes first in the tag order, so its spelling led the library's names.
    Tag lower{UUID::random(), "travel", "green", "airplane", true, -1};
    // Differs from the other tag in more than its spelling, so the check on the id at the end can
    // tell which of the two records survived.
    Tag upper{UUID::random(), "Travel", "blue", "tag", false, 3};
    Rule rule;
    rule.addTags = "travel";
    // An older library may hold both spellings; normalisation would refuse to add them now.
    ASSERT_TRUE(store->perform("Test setup", std::nullopt, false, false, [&](AppData& d) {
        d.tags.push_back(lower);
        d.tags.push_back(upper);
        d.rules.push_back(rule);
        d.transactions.modify_if([&](const Transaction& t) { return t.id == a.id; }, [](Transaction& t) { t.tags = {"travel"}; });
        // This row holds both spellings. Respelling alone would leave Travel twice, so the merge
        // also has to drop the repeat.
        d.transactions.modify_if([&](const Transaction& t) { return t.id == b.id; }, [](Transaction& t) { t.tags = {"Travel", "travel"}; });
    }));
    const auto steps = store->undoCount();
    // Source and target fold to the same name, so the merge must tell them apart by exact spelling
    // or id. Folding alone would take this for a merge of a tag into itself.
    ASSERT_TRUE(store->changeTag(lower, std::string("Travel"), true)) << store->error().value_or("");
    EXPECT_EQ(store->notice(), "Merge tag");
    EXPECT_EQ(store->undoCount(), steps + 1);
    EXPECT_EQ(stored(a.id).tags, std::vector<std::string>{"Travel"});
    EXPECT_EQ(stored(b.id).tags, std::vector<std::string>{"Travel"});
    EXPECT_EQ(store->data().rules[0].addTags, "Travel");
    // Exact comparison matters here, since a folded lookup would find the survivor and hide a
    // leftover tag.
    EXPECT_EQ(store->data().tags.find_if([](const Tag& t) { return t.name == "travel"; }), nullptr);
    const Tag* survivor = store->data().tags.find_if([](const Tag& t) { return t.name == "Travel"; });
    ASSERT_NE(survivor, nullptr);
    EXPECT_EQ(survivor->id, upper.id);
}

}  // namespace
