// The restore at start-up: a backup restored into a new library beside a damaged one.
#include "BackupTestSupport.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/StartupController.hpp"
#include "OperationsTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// Not in SQLite's file format, so opening the library that holds it fails. The refused restores
// also compare the file with this text afterwards.
const char* const damagedBytes = "This is a text file, not a library database.";

// A test starts with a healthy library and its backup under `elsewhere`, and a damaged main
// library under `home`. It opens a controller that fails on the damaged library, queues the folder
// panel's answer, calls restoreBackup, and then looks at the controller, the folders in `home` and
// the remembered path in `preferences`.
class StartupRestore : public ::testing::Test {
protected:
    void SetUp() override {
        // A healthy library elsewhere, backed up; the main library is damaged.
        auto sourcePreferences = std::make_shared<MemoryPreferences>();
        // The source library has preferences of its own, so nothing it stores there can show up in
        // `preferences`, where the tests look for the remembered path.
        source = std::make_unique<Store>(false, elsewhere / "Healthy", std::nullopt, sourcePreferences);
        addStatementsAndReceipts(*source);
        backup = source->createBackup(elsewhere / "Saved");
        writeFile(library() / "Lorrimax.store", damagedBytes);
        // A second file, so that comparing the folder's digests covers more than the database.
        writeFile(library() / "Sources" / "kept.csv", "the damaged library's own file");
    }

    fs::path library() const { return home / "Lorrimax"; }
    // Brings a controller to the state a restore at start-up begins from: no store, and a failure
    // text. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value. With `demo` set it is the demo library that must already be damaged.
    std::unique_ptr<StartupController> failedController(bool demo = false) {
        auto startup = std::make_unique<StartupController>(demo, preferences, panels, nullptr);
        startup->open();
        EXPECT_EQ(startup->store(), nullptr);
        EXPECT_TRUE(startup->failure());
        return startup;
    }
    // The "Lorrimax-Recovered-" folders in the data folder.
    std::vector<fs::path> recoveredFolders() const {
        std::vector<fs::path> found;
        for (const std::string& name : names(home.path()))
            if (name.starts_with("Lorrimax-Recovered-")) found.push_back(home / name);
        return found;
    }

    // The order of the members matters: `dataHome` is built from `home`, and `source` is destroyed
    // before `elsewhere`, the folder its files are in.
    TemporaryFolder home;
    DataHome dataHome{home.path()};
    TemporaryFolder elsewhere;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::unique_ptr<Store> source;
    fs::path backup;
};

TEST_F(StartupRestore, ABackupBecomesANewLibraryBesideTheDamagedOne) {
    // Taken before the controller opens, so the comparison further down covers the failed opening
    // as well as the restore.
    const auto damagedBefore = fileDigests(library());
    auto startup = failedController();
    // The answer has to be queued before restoreBackup, which asks for the folder while it runs.
    panels->folderAnswers.push_back(backup);
    std::vector<FileProgress> reports;
    ASSERT_TRUE(startup->restoreBackup([&](const FileProgress& p) { reports.push_back(p); }))
        << startup->failure().value_or("");

    ASSERT_EQ(panels->folderPanels.size(), 1u);
    EXPECT_EQ(panels->folderPanels[0].message,
              "Choose a backup folder containing Data.json and its originals. The failed library will be kept.");
    EXPECT_EQ(startup->failure(), std::nullopt);
    ASSERT_NE(startup->store(), nullptr);

    // A new folder named with a UUID beside the damaged library, remembered for later starts.
    const std::vector<fs::path> recovered = recoveredFolders();
    ASSERT_EQ(recovered.size(), 1u);
    const Store& store = *startup->store();
    EXPECT_EQ(store.root(), recovered[0]);
    // The prefix "Lorrimax-Recovered-" is 8 + 1 + 9 + 1 = 19 characters long, so what follows
    // position 19 must parse as a UUID.
    EXPECT_TRUE(UUID::parse(recovered[0].filename().string().substr(19)).has_value()) << recovered[0];
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), recovered[0].string());
    EXPECT_EQ(startup->root(), recovered[0]);

    // The backed-up records and originals; the damaged library was not written.
    EXPECT_EQ(withoutAudit(store.data()), withoutAudit(source->data()));
    // Compares the bytes on disk with the digests the records expect, so restored records without
    // their files would not pass.
    for (const auto& [relative, sha256] : LibraryValidation::evidence(store.data()))
        EXPECT_EQ(digest(readFile(store.root() / relative)), sha256) << relative;
    EXPECT_EQ(fileDigests(library()), damagedBefore);
    EXPECT_FALSE(reports.empty());

    // The next start, once this program has ended, opens the recovered library.
    startup.reset();
    // The same `preferences` object carries the remembered path over to this controller, while the
    // damaged library is still in its usual place.
    auto next = std::make_unique<StartupController>(false, preferences, panels, nullptr);
    next->open();
    ASSERT_NE(next->store(), nullptr) << next->failure().value_or("");
    EXPECT_EQ(next->store()->root(), recovered[0]);
    EXPECT_EQ(withoutAudit(next->store()->data()), withoutAudit(source->data()));

    // A second restore makes another folder, beside the first.
    panels->folderAnswers.push_back(backup);
    // This controller opened without a failure, so a restore works from an open library too.
    ASSERT_TRUE(next->restoreBackup());
    const std::vector<fs::path> both = recoveredFolders();
    ASSERT_EQ(both.size(), 2u);
    // Compared with the first folder's path rather than by position in `both`, so the order of the
    // listing does not matter.
    EXPECT_NE(next->store()->root(), recovered[0]);
    EXPECT_EQ(next->store()->root().parent_path(), home.path());
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), next->store()->root().string());
}

TEST_F(StartupRestore, AnUnsoundBackupMakesNoFolderAndKeepsTheRememberedLibrary) {
    // The stored path is relative and is the same in the library and in the backup, so `backup /
    // receipt` is the saved original.
    const std::string receipt = source->data().receipts[1].storedPath;
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;
    };
    const Case cases[] = {
        {"an altered byte in an original",
         [&] {
             std::string bytes = readFile(backup / receipt);
             // Flips the lowest bit of the eighth byte, as 0x41 would become 0x40. The length
             // stays the same, so only a check of the content can notice it.
             bytes[7] ^= 0x01;
             writeFile(backup / receipt, bytes);
         },
         "Backup original failed integrity check: " + receipt},
        {"a missing original", [&] { fs::remove(backup / receipt); },
         "Could not read the original “" + receipt + "”: No such file or directory."},
        {"no document", [&] { fs::remove(backup / "Data.json"); },
         "Could not read the file “" + (backup / "Data.json").string() + "”: No such file or directory."},
        {"a later version",
         [&] {
             // The healthy library's own records with just the version changed, so nothing else in
             // the document gives cause for a refusal.
             AppData later = source->data();
             later.schemaVersion = 4;
             writeFile(backup / "Data.json", encodeJsonText(later));
         },
         "Unsupported backup version. Update wexlet before restoring."},
    };
    // The cases alter `backup` in place and the messages quote its path, so each one starts by
    // copying this untouched version back to the same place.
    const fs::path pristine = elsewhere / "Pristine";
    fs::copy(backup, pristine, fs::copy_options::recursive);
    // Only the name of a recovered folder: nothing is created there, so recoveredFolders() still
    // has to come back empty.
    const std::string remembered = (home / ("Lorrimax-Recovered-" + UUID::random().text())).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backup);
        fs::copy(pristine, backup, fs::copy_options::recursive);
        c.damage();
        // Cleared before the controller opens, so that it fails on the damaged library instead of
        // following the path the previous case left behind.
        preferences->remove("recoveredLibraryPath");
        auto startup = failedController();
        // A library remembered before stays remembered.
        preferences->setText("recoveredLibraryPath", remembered);
        panels->folderAnswers.push_back(backup);
        EXPECT_FALSE(startup->restoreBackup());
        EXPECT_EQ(startup->failure(), c.message);
        EXPECT_EQ(startup->store(), nullptr);
        EXPECT_EQ(recoveredFolders(), std::vector<fs::path>{});
        EXPECT_EQ(preferences->text("recoveredLibraryPath"), remembered);
        EXPECT_EQ(readFile(library() / "Lorrimax.store"), damagedBytes);
    }
}

TEST_F(StartupRestore, ARefusedRestoreStepLeavesTheNewFolderAndTheFailure) {
    auto startup = failedController();
    panels->folderAnswers.push_back(backup);
    // Once the new library exists, its recovery points cannot be written: the step is refused.
    fs::path blocked;
    // The progress callback runs in the middle of the restore, which lets the test step in between
    // two of its stages.
    const bool restored = startup->restoreBackup([&](const FileProgress&) {
        const std::vector<fs::path> made = recoveredFolders();
        // The callback can run many times. It waits for the new folder's database to exist, and
        // `blocked.empty()` makes it act once.
        if (made.size() == 1 && blocked.empty() && fs::exists(made[0] / "Lorrimax.store")) {
            blocked = made[0];
            writeFile(blocked / "Recovery", "a file where the folder belongs");
        }
    });
    EXPECT_FALSE(restored);
    // Shows that the obstacle was really put in place; a restore that failed earlier would
    // otherwise look like the refusal meant here.
    ASSERT_FALSE(blocked.empty());
    EXPECT_EQ(startup->failure(), "Could not create the folder “" + (blocked / "Recovery").string() + "”: Not a directory.");
    EXPECT_EQ(startup->store(), nullptr);
    EXPECT_EQ(recoveredFolders(), std::vector<fs::path>{blocked});  // stays on disk
    // The path is not remembered, so the unfinished folder is not recorded as the library for
    // later starts.
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), std::nullopt);
}

TEST_F(StartupRestore, ACancelledPanelChangesNothing) {
    auto startup = failedController();
    // The text from the failed opening; cancelling must neither clear nor replace it.
    const std::optional<std::string> failure = startup->failure();
    // An empty optional is the panel's answer when the user cancels.
    panels->folderAnswers.push_back(std::nullopt);
    EXPECT_FALSE(startup->restoreBackup());
    EXPECT_EQ(startup->failure(), failure);
    EXPECT_EQ(recoveredFolders(), std::vector<fs::path>{});
}

TEST_F(StartupRestore, TheDemoControllerStillMakesANormalLibrary) {
    // SetUp damages only the normal library. The demo controller opens this folder, so it needs a
    // damaged file of its own to fail.
    writeFile(home / "Lorrimax-Demo" / "Lorrimax.store", damagedBytes);
    auto startup = failedController(true);
    panels->folderAnswers.push_back(backup);
    ASSERT_TRUE(startup->restoreBackup()) << startup->failure().value_or("");
    EXPECT_EQ(startup->store()->root().parent_path(), home.path());
    EXPECT_TRUE(startup->store()->root().filename().string().starts_with("Lorrimax-Recovered-"));
    // The backed-up library only: no demo records, no demo files.
    EXPECT_EQ(withoutAudit(startup->store()->data()), withoutAudit(source->data()));
    // Comparing the whole folder also notices a file that belongs to no record.
    EXPECT_EQ(fileDigests(startup->store()->root() / "Receipts"), fileDigests(source->root() / "Receipts"));
}

}  // namespace
