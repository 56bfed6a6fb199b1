// Factory reset on real library folders: what goes, what stays, and the preferences.
#include <sys/stat.h>
#include <unistd.h>

#include "BackupTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// Runs factory resets on libraries in temporary folders and compares records, files, preferences
// and revision counters before and after. The shared setup opens a library, adds statements and
// receipts, and deletes one transaction, so there are originals, a recovery point and an undo step
// to lose. The tests pin an order: the typed word and the idle state are checked first, then the
// folder is confirmed as a library, then records and files go, and preferences and the reset
// counter change last. A refusal at the early checks therefore leaves everything in place, and a
// failure during file removal can be finished by a second reset.
class FactoryReset : public LibraryTest {
protected:
    void SetUp() override {
        store = open();
        addStatementsAndReceipts(*store);
        ASSERT_TRUE(store->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    }
    std::unique_ptr<Store> store;
};

TEST_F(FactoryReset, OnlyTheExactWordOnAnIdleStoreIsAccepted) {
    const std::string before = encodeJsonText(store->data());
    const auto filesBefore = fileDigests(root());
    // The match is case-sensitive and untrimmed: a space on either side is refused just like lower
    // case.
    for (const char* typed : {"reset", "RESET ", " RESET", "Reset", ""}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(thrown([&] { store->factoryReset(typed, true); }), "Type RESET and wait for any import to finish.");
    }
    // The correct word is not enough while the store is busy; it gets the same sentence as a wrong
    // word.
    store->setBusy(true);
    EXPECT_EQ(thrown([&] { store->factoryReset("RESET", true); }), "Type RESET and wait for any import to finish.");
    EXPECT_EQ(encodeJsonText(store->data()), before);
    EXPECT_EQ(store->resetRevision(), 0);
    auto filesAfter = fileDigests(root());
    // The database and its side files share this prefix. Their bytes may change while the store is
    // open, so they are left out here and the records are compared as JSON text instead.
    std::erase_if(filesAfter, [](const auto& f) { return f.first.starts_with("Lorrimax.store"); });
    std::map<std::string, std::string> expected = filesBefore;
    std::erase_if(expected, [](const auto& f) { return f.first.starts_with("Lorrimax.store"); });
    EXPECT_EQ(filesAfter, expected);
    store->setBusy(false);
    // The helper returns the thrown message, or "accepted" when nothing was thrown. The same call
    // now passes, so the refusals left the store usable.
    EXPECT_EQ(thrown([&] { store->factoryReset("RESET", true); }), "accepted");
}

TEST_F(FactoryReset, TheFolderKeepsOnlyItsDatabaseAndTheLibraryStartsFresh) {
    // This backup lies inside the library folder and must go with it; the next one lies outside
    // and must survive.
    const fs::path local = store->createBackup(std::nullopt);
    const fs::path elsewhere = store->createBackup(folder_ / "Elsewhere");
    writeFile(root() / ".hidden", "x");
    // A successful reset has to clear this as well as set its own notice.
    store->setError("an earlier failure");
    const auto transactionRevision = store->transactionRevision();
    const auto recoveryRevision = store->recoveryRevision();
    // Records the order of announcements. The reset revision must come last, so a listener that
    // reacts to it has already been told of the other changes.
    std::vector<StoreProperty> told;
    store->subscribe([&](StoreProperty p) { told.push_back(p); });

    store->factoryReset("RESET", false);

    std::vector<std::string> left = names(root());
    // The write-ahead log and its shared-memory file come and go with the state of the open
    // database, so their presence is not part of the expectation.
    std::erase(left, "Lorrimax.store-wal");
    std::erase(left, "Lorrimax.store-shm");
    // The lock file stays with the database: the library is still open in this program.
    EXPECT_EQ(left, (std::vector<std::string>{"Lorrimax.store", "Lorrimax.store-lock"}));
    EXPECT_FALSE(fs::exists(local));
    EXPECT_TRUE(fs::exists(elsewhere / "Data.json"));
    EXPECT_TRUE(store->recoveryPoints().empty());
    EXPECT_EQ(store->latestLocalBackup(), std::nullopt);

    // A fresh library: no records, no tags, no workspaces, the default setup not completed.
    AppData expected;
    // The reset library holds an empty workspace list and a default workflow, not absent values,
    // and the JSON comparison covers both.
    expected.workspaces = RecordList<WorkspaceDefinition>();
    expected.workflow = WorkflowData();
    EXPECT_EQ(encodeJsonText(store->data()), encodeJsonText(expected));
    EXPECT_FALSE(store->data().workflow->setup.completed);
    EXPECT_EQ(store->activeWorkspaceID(), std::nullopt);
    EXPECT_EQ(store->lastBackupURL(), std::nullopt);
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_EQ(store->notice(), "Fresh library ready");
    EXPECT_EQ(store->resetRevision(), 1);
    EXPECT_EQ(store->transactionRevision(), transactionRevision + 1);
    EXPECT_EQ(store->recoveryRevision(), recoveryRevision + 1);
    // The undo history goes too; otherwise the transaction deleted in the setup, or the reset
    // itself, could be undone into the fresh library.
    EXPECT_FALSE(store->undo());
    EXPECT_EQ(told.back(), StoreProperty::resetRevision);

    // Opened again: still nothing, not even the starting tags.
    store.reset();
    store = reopen();
    EXPECT_TRUE(store->data().tags.empty());
    EXPECT_TRUE(store->data().workspaces->empty());
    EXPECT_TRUE(store->data().transactions.empty());
}

TEST_F(FactoryReset, SymbolicLinksAreRemovedAsLinksAndTheirTargetsAreKept) {
    writeFile(folder_ / "Keep" / "mine.txt", "outside the library");
    // The links stand at the top level, inside Sources, deeper under Receipts, and in place of the
    // Backups folder. A removal that followed the folder links would empty Keep.
    fs::create_directory_symlink(folder_ / "Keep", root() / "LinkedFolder");
    fs::create_symlink(folder_ / "Keep" / "mine.txt", root() / "Sources" / "linked.txt");
    fs::create_directory_symlink(folder_ / "Keep", root() / "Receipts" / "2024-08" / "Linked");
    fs::create_symlink(folder_ / "Keep", root() / "Backups");

    store->factoryReset("RESET", true);
    EXPECT_EQ(readFile(folder_ / "Keep" / "mine.txt"), "outside the library");
    EXPECT_EQ(names(folder_ / "Keep"), std::vector<std::string>{"mine.txt"});
    // Looks at the link itself, so even a leftover link with a missing target would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "LinkedFolder")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "Backups")));
}

TEST_F(FactoryReset, AFolderThatNoLongerHoldsTheDatabaseIsNotEmptied) {
    // The database moved away behind a link: the folder can no longer be shown to be the library.
    fs::rename(root() / "Lorrimax.store", folder_ / "Lorrimax.store");
    fs::create_symlink(folder_ / "Lorrimax.store", root() / "Lorrimax.store");
    auto originals = [&] {
        auto files = fileDigests(root());
        std::erase_if(files, [](const auto& f) { return f.first.starts_with("Lorrimax.store"); });
        return files;
    };
    const auto before = originals();
    // Makes sure there are files to lose, so that the equal listings below prove something.
    ASSERT_EQ(before.size(), 6u);  // three statements files, two receipts, a recovery point
    // Shows that the refusal comes before preferences are cleared, although the call asks for
    // that.
    preferences->setText("appearance", "Dark");
    EXPECT_EQ(thrown([&] { store->factoryReset("RESET", true); }),
              "The library folder could not be confirmed as a wexlet library, so nothing in it was deleted.");
    EXPECT_EQ(originals(), before);
    EXPECT_EQ(preferences->text("appearance"), "Dark");
    EXPECT_EQ(store->resetRevision(), 0);
}

TEST_F(FactoryReset, PreferencesAreClearedButTheRememberedLibraryStays) {
    struct Case {
        const char* name;
        std::optional<std::string> remembered;  // "recoveredLibraryPath" before; "@" is this library
        bool resetPreferences;
    };
    const Case cases[] = {
        {"a recovered library that is remembered", "@", true},
        {"a library while another is remembered", "/elsewhere/Lorrimax-Recovered-1", true},
        {"nothing remembered", std::nullopt, true},
        {"preferences kept", "/elsewhere/Lorrimax-Recovered-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        auto prefs = std::make_shared<MemoryPreferences>();
        const fs::path library = folder / ("Lorrimax-Recovered-" + UUID::random().text());
        std::optional<std::string> remembered = c.remembered;
        // The library's name is random in each case, so the table holds a marker that is replaced
        // here.
        if (remembered == "@") remembered = library.string();
        if (remembered) prefs->setText("recoveredLibraryPath", *remembered);
        prefs->setText("appearance", "Dark");
        prefs->setInteger("merchantPrefixLength", 9);
        Store recovered(false, library, std::nullopt, prefs);
        recovered.factoryReset("RESET", c.resetPreferences);
        // The remembered path is unchanged in all four cases, and stays absent where there was
        // none, while the two other preferences follow the flag.
        EXPECT_EQ(prefs->text("recoveredLibraryPath"), remembered);
        EXPECT_EQ(prefs->text("appearance").has_value(), !c.resetPreferences);
        EXPECT_EQ(prefs->integer("merchantPrefixLength").has_value(), !c.resetPreferences);
    }
}

TEST_F(FactoryReset, ADemoLibraryResetLeavesTheMainWindowsLibraryAlone) {
    TemporaryFolder folder;
    const std::string recovered = (folder / ("Lorrimax-Recovered-" + UUID::random().text())).string();
    preferences->setText("recoveredLibraryPath", recovered);
    // The demo store shares the preferences object with the main library, so clearing them from
    // the demo could reach the remembered path.
    Store demo(true, folder / "Lorrimax-Demo", std::nullopt, preferences);
    // The demo starts with transactions, which gives the emptiness check after the reset its
    // meaning.
    ASSERT_FALSE(demo.data().transactions.empty());
    demo.factoryReset("RESET", true);
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), recovered);
    EXPECT_TRUE(demo.data().transactions.empty());
}

TEST_F(FactoryReset, AnItemThatCannotBeRemovedLeavesAResetThatCanBeFinished) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    // Mode 0500 lets the owner list and enter the folder but not remove entries from it, so
    // deletion fails partway through the tree. The superuser ignores this, hence the skip above.
    const fs::path stuck = root() / "Receipts" / "2024-08";
    ::chmod(stuck.c_str(), 0500);
    preferences->setText("appearance", "Dark");
    EXPECT_NE(thrown([&] { store->factoryReset("RESET", true); }), "accepted");
    // The records are already gone; the preferences and the counters wait for the finish.
    EXPECT_TRUE(store->data().transactions.empty());
    EXPECT_EQ(store->resetRevision(), 0);
    EXPECT_EQ(preferences->text("appearance"), "Dark");
    ::chmod(stuck.c_str(), 0700);
    // The retry runs on a library whose records are already gone. The counter then reads 1, not 2,
    // because the failed attempt was not counted.
    store->factoryReset("RESET", true);
    EXPECT_EQ(store->resetRevision(), 1);
    EXPECT_FALSE(fs::exists(root() / "Receipts"));
    EXPECT_EQ(preferences->text("appearance"), std::nullopt);
}

}  // namespace
