// Steps whose work runs on the executor: nothing is published before the work has ended, no
// second step starts meanwhile, `done` is told once, and the database holds the step after.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "LorrimaxCore/model/AppError.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"

namespace wexlet::testing {

namespace {

// 1,720,000,000 seconds after the Unix epoch falls on 3 July 2024. The seeded rows share this one
// date, so no test here depends on their dates differing.
const Date july = Date::fromUnix(1'720'000'000);

// What a test saw of `done`.
struct Outcome {
    // A count rather than a flag, so that a test can tell a `done` that was told twice from one
    // told once.
    int calls = 0;
    bool accepted = false;
    // The callback holds a pointer to this Outcome, so the Outcome must stay in place until the
    // step has ended. Used for two steps in turn, it goes on counting, while `accepted` holds just
    // the latest answer.
    Store::Done done() {
        return [this](bool value) {
            ++calls;
            accepted = value;
        };
    }
};

// Seeds a small library, then puts the `held` executor in place, so that a step started by a test
// goes no further until the test tells `held` to run its work or finish it.
class AsynchronousStep : public OperationsTest {
protected:
    UUID statementFile = UUID::random();
    UUID first, second, third;
    FinancialSource everyday, card;

    void SetUp() override {
        OperationsTest::SetUp();
        change([&](AppData& library) {
            OwnerEntity owner;
            owner.name = "Alex";
            // Both sources belong to the same owner. They are members rather than locals because
            // the tests later pass them to the Store and compare rows with their ids.
            everyday.ownerID = card.ownerID = owner.id;
            everyday.name = "Everyday";
            card.name = "Card";
            WorkflowData& workflow = library.editWorkflow();
            workflow.owners.push_back(owner);
            workflow.sources.push_back(everyday);
            workflow.sources.push_back(card);
            // The three rows share one statement file, one tag and one source. Deleting that
            // import therefore empties the library, and renaming the tag or merging the source
            // must reach rows the case never names.
            for (const char* name : {"Coffee", "Fuel", "Rent"}) {
                Transaction row = transaction(name, -1200, july);
                row.source.fileID = statementFile;
                row.tags = {"Tax"};
                row.financialSourceID = everyday.id;
                library.transactions.push_back(row);
            }
        });
        // The ids are read back in the order the rows were pushed: `first` is Coffee, `second` is
        // Fuel and `third` is Rent. The checks below use the matching indexes 0, 1 and 2.
        first = store->data().transactions[0].id;
        second = store->data().transactions[1].id;
        third = store->data().transactions[2].id;
        // Comes last, because the lines above read the seeded rows straight after the change. With
        // `held` already in place the seed would still be waiting and the library would be empty.
        store->setExecutor(held);
    }

    // The tag must exist, since the result of the search is dereferenced without a check. The
    // reference points into the Store's current data, so it should be used at once and not kept
    // across a published step.
    const Tag& tagNamed(const std::string& name) const {
        return *store->data().tags.find_if([&](const Tag& t) { return t.name == name; });
    }
};

// One operation started with `done`, and what the library must show once it has run.
struct AsyncCase {
    const char* name;
    // Returns what the Store's method returned: true when the step was taken on, which says
    // nothing yet about how it ends.
    std::function<bool(Store::Done)> start;
    std::function<void(const AppData&)> check;
    std::function<void()> prepare = nullptr;  // run first, at once
};

}  // namespace

// Each case is driven through the same stages by hand: start, refuse a second step, run the work,
// run the completion, reopen. Between the stages the test looks at both the Store's data and the
// database rows, which is how it tells saving from publishing.
TEST_F(AsynchronousStep, EachLongOperationPublishesOnlyAfterItsWorkAndRefusesASecondStep) {
    const std::vector<AsyncCase> cases{
        {"perform",
         [this](Store::Done done) {
             return store->perform("Save note", std::nullopt, false, true,
                                     [](AppData& library) { library.transactions.edit(0).notes = "checked"; }, done);
         },
         [](const AppData& library) { EXPECT_EQ(library.transactions[0].notes, "checked"); }},
        {"bulk",
         [this](Store::Done done) {
             return store->bulk({first, second}, "Bulk classification", [](Transaction& row) { row.tags.push_back("Work"); },
                                  done);
         },
         [](const AppData& library) {
             EXPECT_EQ(library.transactions[0].tags, (std::vector<std::string>{"Tax", "Work"}));
             // The third row was not passed to `bulk`, so its tags must be as they were seeded.
             EXPECT_EQ(library.transactions[2].tags, (std::vector<std::string>{"Tax"}));
         }},
        {"classify",
         [this](Store::Done done) { return store->classify({third}, {"Home"}, 40, "Office", done); },
         [](const AppData& library) {
             // The new tag joins the existing one instead of replacing it, and comes before it
             // although it was added later.
             EXPECT_EQ(library.transactions[2].tags, (std::vector<std::string>{"Home", "Tax"}));
             EXPECT_EQ(library.transactions[2].workPercent, 40);
         }},
        {"deleteTransactions",
         [this](Store::Done done) { return store->deleteTransactions({second}, std::nullopt, done); },
         [this](const AppData& library) {
             EXPECT_EQ(library.transactions.size(), 2u);
             // The count can be exactly one because each case has a fresh folder, so no earlier
             // case has left a recovery point in it.
             EXPECT_EQ(store->recoveryPoints().size(), 1u);
         }},
        {"deleteImport",
         [this](Store::Done done) { return store->deleteImport(statementFile, done); },
         [](const AppData& library) { EXPECT_TRUE(library.transactions.empty()); }},
        {"changeTag",
         [this](Store::Done done) { return store->changeTag(tagNamed("Tax"), "Taxes", false, done); },
         [](const AppData& library) {
             // Renaming takes the tag, not a selection of rows, so a row that no argument mentions
             // shows that the new name reached the transactions too.
             EXPECT_EQ(library.transactions[1].tags, (std::vector<std::string>{"Taxes"}));
         }},
        {"assignSource",
         [this](Store::Done done) { return store->assignSource({first}, card, done); },
         [this](const AppData& library) { EXPECT_EQ(library.transactions[0].financialSourceID, card.id); }},
        {"mergeSource",
         [this](Store::Done done) { return store->mergeSource(everyday, card, done); },
         [this](const AppData& library) {
             EXPECT_EQ(library.transactions[2].financialSourceID, card.id);
             // Of the two seeded sources the merged one is gone and the card remains.
             EXPECT_EQ(library.workflowOrDefault().sources.size(), 1u);
         }},
        {"commit",
         [this](Store::Done done) {
             // The preview is built before the step starts and is compared with the rows the
             // library holds at that moment.
             const ImportPreview preview = previewOf(statementFixture("two-accounts.csv"), store->data().transactions);
             return store->commit({preview}, false, {}, true, done);
         },
         [this](const AppData& library) {
             EXPECT_GT(library.transactions.size(), 3u);
             // Three rows were seeded, so the difference is the number imported. A library of 8
             // rows, for example, needs the notice "Import 5 transactions".
             EXPECT_EQ(store->notice(), "Import " + std::to_string(library.transactions.size() - 3) + " transactions");
         }},
        {"undo",
         [this](Store::Done done) { return store->undo(done); },
         [this](const AppData& library) {
             EXPECT_EQ(library.transactions.size(), 3u);
         },
         [this] {
             // Gives the undo something visible to take back: this step empties the library, and
             // undoing it must return the three rows.
             ASSERT_TRUE(store->perform("Empty", [](AppData& library) { library.transactions = {}; }));
         }},
    };
    bool firstCase = true;
    for (const AsyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same library, in a folder of its own.
        if (!firstCase) {
            // The Store is closed first so that its database is no longer in use when the folder
            // goes. SetUp then reads new row ids into the members, and the cases see them because
            // they captured `this` and not the values.
            store.reset();
            std::filesystem::remove_all(root());
            SetUp();
        }
        firstCase = false;
        if (c.prepare) {
            // Without an executor the step is complete when `perform` returns. Otherwise it would
            // itself be the running step and the case's own start would be refused.
            store->setExecutor(nullptr);
            c.prepare();
            store->setExecutor(held);
        }
        // The baselines are taken after `prepare`, so they include its step. For the undo case
        // `undoBefore` already counts the entry about to be used.
        const std::string before = withoutAudit(store->data());
        const auto storedBefore = rows();
        const std::int64_t revision = store->dataRevision();
        const std::size_t undoBefore = store->undoCount();

        Outcome outcome;
        ASSERT_TRUE(c.start(outcome.done())) << store->error().value_or("");
        EXPECT_TRUE(store->stepRunning());
        EXPECT_TRUE(store->busy());
        // Exactly one piece of work is waiting, so nothing has run yet and the checks on the
        // second step happen while the first is certainly unfinished.
        EXPECT_EQ(held->pending(), 1u);

        // A second step is refused at once, with its own `done` told so.
        Outcome refused;
        EXPECT_FALSE(store->perform("Rename profile", std::nullopt, false, true,
                                    [](AppData& library) { library.profile.role = "other"; }, refused.done()));
        // The refused step has its own Outcome and is answered inside the call, without the
        // executor. The first step's Outcome must stay at zero calls until its completion runs.
        EXPECT_EQ(refused.calls, 1);
        EXPECT_FALSE(refused.accepted);
        EXPECT_EQ(store->error(), Store::stepRunningMessage);

        // The work has saved the step; the window still shows the library as it was.
        held->work();
        EXPECT_EQ(withoutAudit(store->data()), before);
        EXPECT_EQ(store->dataRevision(), revision);
        EXPECT_EQ(outcome.calls, 0);
        // Compares the database rows from before the start with those now. A difference here,
        // together with the unchanged revision above, shows that the save comes before the
        // publishing.
        EXPECT_FALSE(touched(storedBefore, rows()).empty());
        const Store::StepProgress progress = store->stepProgress();
        // Progress stays full until the completion runs. After `finish` the total is back to zero.
        EXPECT_GT(progress.total, 0u);
        EXPECT_EQ(progress.done, progress.total);

        held->finish();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.accepted);
        EXPECT_FALSE(store->stepRunning());
        EXPECT_FALSE(store->busy());
        // Up by exactly one, so the refused second step has not counted as a change.
        EXPECT_EQ(store->dataRevision(), revision + 1);
        EXPECT_EQ(store->stepProgress().total, 0u);
        // Undo uses up an entry where the other operations add one. With 2 entries before the
        // start, undo leaves 1 and any other case leaves 3.
        EXPECT_EQ(store->undoCount(), std::string(c.name) == "undo" ? undoBefore - 1 : undoBefore + 1);
        c.check(store->data());
        // Guards the case itself: a check that also held for the old library would prove nothing.
        EXPECT_NE(withoutAudit(store->data()), before);
        EXPECT_EQ(held->pending(), 0u);

        // The database holds exactly what was published.
        const std::string published = withoutAudit(store->data());
        store = reopen(store);
        EXPECT_EQ(withoutAudit(store->data()), published);
    }
}

TEST_F(AsynchronousStep, WhileAStepRunsEveryOtherLibraryChangeIsRefusedAndChangesNothing) {
    Outcome running;
    // This step stays unfinished through the whole table below, so each attempt meets the same
    // running step.
    ASSERT_TRUE(store->bulk({first}, "Bulk classification", [](Transaction& row) { row.notes = "bulk"; }, running.done()));
    const std::string before = withoutAudit(store->data());
    const auto storedBefore = rows();
    const std::int64_t revision = store->dataRevision();
    const std::string message = Store::stepRunningMessage;

    struct Refusal {
        const char* name;
        std::function<bool()> attempt;  // true when it was refused with the message
    };
    // Needs both the false result and the exact message, so a call that failed for a reason of its
    // own does not count as refused.
    const auto withError = [&](bool result) { return !result && store->error() == message; };
    // For operations that report by throwing. Returning normally gives false, and so does an
    // AppError with another message. An exception of another type passes through and fails the
    // test.
    const auto throwing = [&](const std::function<void()>& attempt) {
        try {
            attempt();
        } catch (const AppError& error) {
            return std::string(error.what()) == message;
        }
        return false;
    };
    const std::vector<Refusal> refusals{
        {"perform", [&] { return withError(store->perform("Note", [](AppData& l) { l.profile.role = "x"; })); }},
        {"undo", [&] { return withError(store->undo()); }},
        {"bulk", [&] { return withError(store->bulk({second}, "Bulk", [](Transaction& r) { r.notes = "x"; })); }},
        {"deleteTransactions", [&] { return withError(store->deleteTransactions({second})); }},
        {"deleteImport", [&] { return withError(store->deleteImport(statementFile)); }},
        {"changeTag", [&] { return withError(store->changeTag(tagNamed("Tax"), "Levy", false)); }},
        {"assignSource", [&] { return withError(store->assignSource({second}, card)); }},
        {"mergeSource", [&] { return withError(store->mergeSource(everyday, card)); }},
        {"commit",
         [&] {
             const ImportPreview preview = previewOf(statementFixture("two-accounts.csv"), store->data().transactions);
             return withError(store->commit({preview}, false, {}, true));
         }},
        {"restore", [&] { return withError(store->restore(root() / "Missing.json", root(), false)); }},
        {"chooseBackupRestore", [&] { return withError(store->chooseBackupRestore()); }},
        {"importCompanionHandoff", [&] { return withError(store->importCompanionHandoff(CompanionHandoff())); }},
        {"attachReceipt",
         [&] {
             // Starts with an id so that the callback has something to clear. If it were never
             // called, `added` would still be set and the attempt would not count as refused.
             std::optional<UUID> added = UUID::random();
             store->attachReceipt(root() / "receipt.pdf", first, [&](std::optional<UUID> id) { added = id; });
             return !added && store->error() == message;
         }},
        {"createBackup", [&] { return throwing([&] { store->createBackup(std::nullopt); }); }},
        {"factoryReset", [&] { return throwing([&] { store->factoryReset("RESET", false); }); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Clears the message of the attempt before, which would otherwise satisfy the comparison
        // in `withError`.
        store->setError(std::nullopt);
        EXPECT_TRUE(r.attempt());
        // Still just the first step's work: a refused attempt must not queue anything to run
        // later.
        EXPECT_EQ(held->pending(), 1u);
        EXPECT_EQ(store->dataRevision(), revision);
        EXPECT_EQ(withoutAudit(store->data()), before);
    }
    // Not even the running step has written yet, because its work has not been started.
    EXPECT_TRUE(touched(storedBefore, rows()).empty());
    EXPECT_FALSE(std::filesystem::exists(root() / LibraryPaths::backups));

    // Called here without `work` before it, so it has to run the work as well as the completion.
    // The note checked below comes from that work.
    held->finish();
    EXPECT_EQ(running.calls, 1);
    EXPECT_TRUE(running.accepted);
    EXPECT_EQ(store->data().transactions[0].notes, "bulk");
    // Once it has published, the next step goes ahead.
    EXPECT_TRUE(store->perform("Note", [](AppData& library) { library.profile.role = "after"; }));
}

// These failures are found while the work runs, not at the start. The caller is first told true
// and learns of the failure through `done` and the Store's error.
TEST_F(AsynchronousStep, ARefusedStepTellsDoneOnceAndLeavesEverything) {
    const std::string before = withoutAudit(store->data());
    const auto storedBefore = rows();
    const std::size_t undoBefore = store->undoCount();
    const std::string noticeBefore = store->notice();
    struct Case {
        const char* name;
        std::function<bool(Store::Done)> start;
        // Null where any error will do and the test does not fix its wording.
        const char* message;
    };
    const std::vector<Case> cases{
        {"a failing change",
         [&](Store::Done done) {
             return store->perform("Fail", std::nullopt, false, true,
                                   [](AppData&) { throw AppError("The change failed."); }, done);
         },
         "The change failed."},
        {"an invalid transaction",
         [&](Store::Done done) {
             // A work percentage of 140 is refused when the changed row is checked. The lambda
             // itself does not fail.
             return store->bulk({first}, "Bulk", [](Transaction& row) { row.workPercent = 140; }, done);
         },
         nullptr},
        {"another currency",
         [&](Store::Done done) {
             // A copy of the card with the same id but another currency. The row's currency does
             // not match it, so assigning has to fail.
             FinancialSource dollars = card;
             dollars.currency = "USD";
             return store->assignSource({first}, dollars, done);
         },
         "Select transactions in the same currency as this source."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One library serves all the cases, as each must leave it untouched. Only the error has to
        // be cleared between them.
        store->setError(std::nullopt);
        Outcome outcome;
        ASSERT_TRUE(c.start(outcome.done()));
        EXPECT_EQ(outcome.calls, 0);
        held->finishAll();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.accepted);
        ASSERT_TRUE(store->error());
        if (c.message) {
            EXPECT_EQ(*store->error(), c.message);
        }
        EXPECT_FALSE(store->stepRunning());
        EXPECT_FALSE(store->busy());
        EXPECT_EQ(withoutAudit(store->data()), before);
        EXPECT_TRUE(touched(storedBefore, rows()).empty());
        EXPECT_EQ(store->undoCount(), undoBefore);
        EXPECT_EQ(store->notice(), noticeBefore);
    }
}

// Makes the save of an undo fail once and then lets the same undo through, to show that the entry
// is still usable after the failure.
TEST_F(AsynchronousStep, ARefusedUndoKeepsItsEntryAndTellsDoneOnce) {
    store->setExecutor(nullptr);
    ASSERT_TRUE(store->perform("Add tag", [](AppData& library) { library.tags.push_back(Tag()); }));
    store->setExecutor(held);
    const std::size_t entries = store->undoCount();
    // Undoing an added tag has to delete its stored row. The trigger aborts any delete from that
    // table, so the save fails while reading still works.
    sql("CREATE TRIGGER full BEFORE DELETE ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    Outcome outcome;
    ASSERT_TRUE(store->undo(outcome.done()));
    held->finishAll();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.accepted);
    // The text raised by the trigger is passed on inside the Store's own message, with a full stop
    // added.
    EXPECT_EQ(store->error(), "The library database could not be saved: database or disk is full.");
    EXPECT_EQ(store->undoCount(), entries);
    sql("DROP TRIGGER full");
    // The Outcome is reused and `accepted` is false from the first attempt, so true below can only
    // come from this one.
    ASSERT_TRUE(store->undo(outcome.done()));
    held->finishAll();
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(store->undoCount(), entries - 1);
}

namespace {

// Runs each piece of work on a thread of its own and keeps the completions for the test.
class ThreadExecutor final : public Executor {
public:
    using Executor::run;
    // A std::thread destroyed while still joinable ends the program, so whatever `complete` has
    // not joined is joined here. Completions still kept are dropped without being run.
    ~ThreadExecutor() override {
        for (auto& thread : threads_) thread.join();
    }
    void run(Task work, Task done) override {
        std::lock_guard lock(mutex_);
        // Stored before the thread starts, under the lock, so the completion is already in the
        // list when its work begins.
        completions_.push_back(std::move(done));
        threads_.emplace_back(std::move(work));
    }
    void join() {
        for (auto& thread : threads_) thread.join();
        // A thread can be joined just once. Emptying the list lets `complete` and the destructor
        // call the same loop again without harm.
        threads_.clear();
    }
    // Runs the completions on the caller's thread, in the order they were handed in, after all the
    // work has ended.
    void complete() {
        join();
        for (auto& done : completions_) done();
        completions_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::vector<Task> completions_;
};

}  // namespace

// Closes a Store at two moments: while the work is in progress, which has to be saved, and while
// it is still queued, which must have no effect. In neither case may `done` be told.
TEST_F(AsynchronousStep, AStoreClosedWhileItsWorkRunsWaitsForItAndOneClosedBeforeStopsIt) {
    auto threads = std::make_shared<ThreadExecutor>();
    store->setExecutor(threads);
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
    Outcome outcome;
    ASSERT_TRUE(store->perform("Slow note", std::nullopt, false, true,
                               [&](AppData& library) {
                                   // Runs on the worker thread. It reports that it has begun and
                                   // then waits, and waiting gives up the mutex so that the
                                   // releasing thread can set the flag.
                                   std::unique_lock lock(mutex);
                                   entered = true;
                                   changed.notify_all();
                                   changed.wait(lock, [&] { return released; });
                                   library.transactions.edit(0).notes = "slow";
                               },
                               outcome.done()));
    {
        // Closing must not start until the work is truly under way. Without this wait the Store
        // might close first, which is the other half of the test.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    // `store.reset()` blocks this thread until the work ends, so the release has to come from
    // another one.
    std::thread releaser([&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    });
    store.reset();  // waits for the work, which then saves its step
    releaser.join();
    threads->complete();  // the completion finds the Store gone and does nothing
    EXPECT_EQ(outcome.calls, 0);
    store = reopen();
    EXPECT_EQ(store->data().transactions[0].notes, "slow");

    // A step whose work had not started when its Store closed never runs.
    store->setExecutor(held);
    ASSERT_TRUE(store->perform("Never", std::nullopt, false, true,
                               [](AppData& library) { library.transactions.edit(0).notes = "never"; }, outcome.done()));
    // `held` keeps the queued work after the Store has gone. Finishing it then must neither write
    // to the database nor call `done`, so the note saved by the first half is still there.
    store.reset();
    held->finishAll();
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_EQ(reopen()->data().transactions[0].notes, "slow");
}

}  // namespace wexlet::testing
