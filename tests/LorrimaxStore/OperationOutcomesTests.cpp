// What every library operation a screen calls tells its caller: true exactly when its step was
// accepted, whatever sentence an earlier failure left in `error`.
#include <functional>

#include "LorrimaxCore/exports/BASService.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Runs a table of store operations on one seeded library and checks what each call hands back. The
// rows share a single store and run in order, so a later row sees the data that an accepted
// earlier row left. For each row the loop plants this old sentence as the error, runs the call,
// then compares the returned bool, the refusal's sentence and, outside exports, the growth of the
// undo count. A second test makes the database reject writes and checks that the data in memory
// stays as it was.
const char* const earlier = "An earlier sentence still waiting to be read.";

class OperationOutcomes : public OperationsTest {
protected:
    TemporaryFolder picked;
    Transaction coles = transaction("COLES 0421", -5620, Calendar::date(2024, 8, 15));
    Transaction shell = transaction("SHELL 221", -8000, Calendar::date(2024, 8, 16));
    Receipt receipt;
    Tag travel{UUID::random(), "Travel", "green", "airplane", true, 4};
    OwnerEntity owner;
    FinancialSource card, savings, kiwi;

    void SetUp() override {
        OperationsTest::SetUp();
        owner.name = "Sam";
        for (FinancialSource* s : {&card, &savings, &kiwi}) s->ownerID = owner.id;
        card.name = "Card";
        savings.name = "Savings";
        kiwi.name = "Kiwi account";
        // The refused "assign source of another currency" row depends on this differing from the
        // currency of the coles row.
        kiwi.currency = "NZD";
        // The library gets copies, and the rows reach the stored records through the ids kept in
        // the members. An operation that changes a record leaves the member as it was seeded.
        change([&](AppData& d) {
            d.transactions.push_back(coles);
            d.transactions.push_back(shell);
            d.receipts.push_back(receipt);
            d.tags.push_back(travel);
            WorkflowData& workflow = d.editWorkflow();
            workflow.owners.push_back(owner);
            for (const FinancialSource& s : {card, savings, kiwi}) workflow.sources.push_back(s);
        });
    }
};

TEST_F(OperationOutcomes, EveryOperationTellsWhetherItsStepWasAccepted) {
    WorkspaceDefinition rental;
    rental.name = "Rental";
    rental.from = "2024-07-01";
    rental.to = "2025-06-30";
    // Copied once name and dates are set, so the start is the one difference: 2025-07-01 falls a
    // day after the end, 2025-06-30.
    WorkspaceDefinition backwards = rental;
    backwards.from = "2025-07-01";
    // Never put into the library, so its id matches no stored row.
    const Transaction gone = transaction("GONE", -1, Calendar::date(2024, 8, 1));
    // Keeps the id of `travel` but carries another name. After the accepted rename the stored tag
    // is called "Trips", and the next row has to hand over the tag as it is by then.
    const auto travelNamed = [&](const std::string& name) {
        Tag renamed = travel;
        renamed.name = name;
        return renamed;
    };
    struct Case {
        // More than a label: a name that begins with "export" also turns off the undo check in the
        // loop.
        const char* name;
        // Deferred until the loop reaches the row, so arguments such as store->period(2024, 1) are
        // read from the library as the earlier rows left it.
        std::function<bool()> run;
        bool accepted;
        // The refusal's sentence; an accepted step is not judged by `error` at all.
        std::optional<std::string> refusal;
    };
    // Order matters: `rental` is saved before an action runs on its id, the tag is renamed before
    // a row uses its new name, and `shell` is classified before it is deleted. The last row passes
    // a fresh random id that belongs to no import, and is still expected to count as an accepted
    // step.
    const Case cases[] = {
        {"update", [&] { Transaction t = coles; t.notes = "lunch"; return store->update(t); }, true, {}},
        {"update of a deleted transaction", [&] { return store->update(gone); }, false,
         "This transaction is no longer in the library."},
        {"bulk", [&] { return store->bulk({coles.id}, "Bulk edit", [](Transaction& t) { t.notes = "all"; }); }, true, {}},
        {"classify", [&] { return store->classify({shell.id}, {"Car"}, 50, std::nullopt); }, true, {}},
        {"match", [&] { return store->match(receipt, coles); }, true, {}},
        {"match to a deleted transaction", [&] { return store->match(receipt, gone); }, false,
         "This transaction is no longer in the library."},
        {"change workflow", [&] { return store->changeWorkflow("Edit profile", [](WorkflowData& w) { w.setup.name = "Sam"; }); },
         true, {}},
        {"assign source", [&] { return store->assignSource({coles.id}, card); }, true, {}},
        {"assign source of another currency", [&] { return store->assignSource({coles.id}, kiwi); }, false,
         "Select transactions in the same currency as this source."},
        {"merge source", [&] { return store->mergeSource(savings, card); }, true, {}},
        {"merge source into itself", [&] { return store->mergeSource(card, card); }, false,
         "A financial source cannot be merged into itself."},
        {"rename tag", [&] { return store->changeTag(travel, std::string("Trips"), false); }, true, {}},
        {"rename tag onto another", [&] { return store->changeTag(travelNamed("Trips"), std::string("tax"), false); }, false,
         "That tag already exists. Use the existing tag instead."},
        {"save workspace", [&] { return store->saveWorkspace(rental, false); }, true, {}},
        {"save workspace of a backwards period", [&] { return store->saveWorkspace(backwards, true); }, false,
         "From date must precede To date."},
        {"workspace action",
         [&] { return store->workspaceAction(rental.id, "Close workspace", [](WorkspaceDefinition& w) { w.closed = true; }); },
         true, {}},
        {"save setup", [&] { return store->saveSetup(store->setup()); }, true, {}},
        {"save period", [&] { return store->savePeriod(store->period(2024, 1)); }, true, {}},
        {"lock with blockers", [&] { return store->lock(store->period(2024, 2)); }, false,
         "Unsupported BAS profile: figures are a draft only. This build supports GST-registered quarterly cash-basis "
         "Simpler BAS.\nNo transactions in scope.\nComplete the preparation checklist before locking."},
        {"reopen without a reason", [&] { return store->reopen(store->period(2024, 1), " \n"); }, false,
         "Record why this quarter is being reopened."},
        {"reopen", [&] { return store->reopen(store->period(2024, 1), "Late invoice"); }, true, {}},
        {"import an invalid catalogue",
         [&] {
             // The text is well-formed JSON, so the refusal turns on what the entry holds and not
             // on a parsing error.
             writeFile(picked / "catalogue.json", R"([{"id": "a", "canonical": "", "aliases": [], "country": "Australia",
                 "tag": "", "functional": "", "confidence": "", "mixedRisk": false, "version": ""}])");
             return store->importCatalogue(picked / "catalogue.json");
         },
         false, "Invalid merchant catalogue."},
        {"import a catalogue",
         [&] {
             // Replaces the refused file at the same path. A catalogue with no entries is a valid
             // import.
             writeFile(picked / "catalogue.json", "[]");
             return store->importCatalogue(picked / "catalogue.json");
         },
         true, {}},
        {"export rows, confirmation cancelled",
         [&] {
             // Answer 1 declines and 0 confirms. Answers are queued just before the call that uses
             // them, because TearDown fails the test if one is left over. Declining is no failure
             // with a sentence of its own, so the planted error must survive.
             panels->alertAnswers.push_back(1);
             return store->exportRows(store->data().transactions, "csv", {"Merchant", "Amount"});
         },
         false, earlier},
        {"export rows",
         [&] {
             panels->alertAnswers.push_back(0);
             panels->saveAnswers.push_back(picked / "rows.csv");
             return store->exportRows(store->data().transactions, "csv", {"Merchant", "Amount"});
         },
         true, {}},
        {"export pack, folder panel cancelled",
         [&] {
             // The confirmation is accepted here and the missing folder is what stops the export,
             // so both ways of backing out are covered.
             panels->alertAnswers.push_back(0);
             panels->folderAnswers.push_back(std::nullopt);
             return store->exportPack(2024, 1);
         },
         false, earlier},
        {"export pack",
         [&] {
             panels->alertAnswers.push_back(0);
             panels->folderAnswers.push_back(picked.path());
             return store->exportPack(2024, 1);
         },
         true, {}},
        {"commit", [&] { return store->commit({previewOf(statementFixture("two-accounts.csv"), store->data().transactions)}, false, {}, false); },
         true, {}},
        {"delete transactions", [&] { return store->deleteTransactions({shell.id}); }, true, {}},
        {"delete import", [&] { return store->deleteImport(UUID::random()); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a stale error in place, an operation that worked out its result from `error`
        // would still pass the accepted rows.
        store->setError(earlier);
        const auto steps = store->undoCount();
        EXPECT_EQ(c.run(), c.accepted) << store->error().value_or("");
        if (c.refusal) {
            EXPECT_EQ(store->error(), c.refusal);
        }
        // Exports are no steps of the library.
        if (!std::string(c.name).starts_with("export")) {
            // An accepted step adds one until the history is full, and at Store::undoLimit the
            // count stays put. A refused step must leave it alone: from 5, acceptance gives 6 and
            // refusal 5.
            EXPECT_EQ(store->undoCount(), std::min(Store::undoLimit, steps + (c.accepted ? 1 : 0)));
        }
    }
}

TEST_F(OperationOutcomes, AStepThatCannotBeSavedIsNotAccepted) {
    // Added once the store is open and seeded, so just the later saves fail. A SQLite trigger
    // answers to one kind of statement, hence one for inserts and one for updates.
    sql("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    sql("CREATE TRIGGER fuller BEFORE UPDATE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    // Taken before the failing steps. The bulk edit would alter the notes, so equal text
    // afterwards shows that the change was taken back in memory too.
    const std::string library = encodeJsonText(store->data());
    EXPECT_FALSE(store->bulk({coles.id}, "Bulk edit", [](Transaction& t) { t.notes = "all"; }));
    EXPECT_FALSE(store->saveSetup(store->setup()));
    EXPECT_EQ(encodeJsonText(store->data()), library);
    ASSERT_TRUE(store->error());
}

}  // namespace
