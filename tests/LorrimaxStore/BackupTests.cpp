// Backup folders written from real libraries: contents, verification, refusals, clean-up.
#include <regex>

#include "BackupTestSupport.hpp"
#include "FailingListings.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "OperationsTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// Each test starts with a fresh, filled library: three files under "Sources" (two statements and
// notes.txt) and two under "Receipts". The counts 3 and 2 in the tests below rest on this, so a
// file added to the shared set-up changes them.
class Backups : public LibraryTest {
protected:
    void SetUp() override {
        store = open();
        addStatementsAndReceipts(*store);
    }
    fs::path backups() const { return root() / "Backups"; }
    std::unique_ptr<Store> store;
};

TEST_F(Backups, ABackupHoldsTheLibraryAndEveryOriginalUnderItsFinalName) {
    std::vector<FileProgress> reports;
    // Without a destination the backup goes to "Backups" inside the library's root. The reports
    // are copied out so that the whole sequence can be checked afterwards.
    const fs::path folder = store->createBackup(std::nullopt, [&](const FileProgress& p) { reports.push_back(p); });

    EXPECT_EQ(folder.parent_path(), backups());
    // The time is written with hyphens instead of colons, followed by eight upper-case hex digits,
    // for example "wexlet-Backup-2024-08-15T10-30-00Z-0A1B2C3D". regex_match must cover the whole
    // name, so an added prefix or ending fails.
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex(R"(wexlet-Backup-\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}Z-[0-9A-F]{8})")))
        << folder;
    EXPECT_EQ(names(backups()), std::vector<std::string>{folder.filename().string()});  // no work folder left
    EXPECT_EQ(names(folder), (std::vector<std::string>{"Data.json", "Receipts", "Sources"}));

    // The library's records exactly, and the whole original folders, unnamed files included.
    const AppData copied = LibraryValidation::decode(readFile(folder / "Data.json"));
    EXPECT_EQ(encodeJsonText(copied), encodeJsonText(store->data()));
    EXPECT_EQ(fileDigests(folder / "Sources"), fileDigests(root() / "Sources"));
    EXPECT_EQ(fileDigests(folder / "Receipts"), fileDigests(root() / "Receipts"));
    // The counts guard the comparisons above, which would also hold if both folders were missing
    // or empty.
    EXPECT_EQ(fileDigests(folder / "Sources").size(), 3u);
    EXPECT_EQ(fileDigests(folder / "Receipts").size(), 2u);

    EXPECT_EQ(store->lastBackupURL(), folder);
    EXPECT_EQ(store->notice(), "Backup saved to " + folder.string());

    // Progress runs up to a total fixed at the start: the document, five copies, four checks.
    ASSERT_FALSE(reports.empty());
    // The total may not change between reports, and the done values may stand still but not fall,
    // so a progress bar never runs backwards.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].bytesTotal, reports[0].bytesTotal);
        EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
        EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone);
    }
    EXPECT_EQ(reports.back().bytesDone, reports.back().bytesTotal);
    // 1 document + 5 copies + 4 checks = 10. There are five records with an original but four
    // checks, because two batches share August.csv; notes.txt is copied but has no record to be
    // checked against.
    EXPECT_EQ(reports.back().filesDone, 10u);
    EXPECT_EQ(reports.back().filesTotal, 10u);
}

TEST_F(Backups, BackupsMadeInOneSecondHaveTheirOwnNamesAndTheLatestIsTheGreatest) {
    EXPECT_EQ(store->latestLocalBackup(), std::nullopt);  // no "Backups" yet
    const fs::path first = store->createBackup(std::nullopt);
    const fs::path second = store->createBackup(std::nullopt);
    EXPECT_NE(first, second);
    // The names can differ in their last eight digits alone, and those say nothing about which
    // backup came first. The latest is therefore the greatest name, not necessarily `second`.
    EXPECT_EQ(store->latestLocalBackup(), std::max(first, second));

    // Hidden folders (an interrupted work folder) and folders without "Data.json" do not count.
    fs::create_directories(backups() / ".wexlet-Backup-in-progress-X");
    // This folder does hold a "Data.json", so its leading dot is the one thing that rules it out.
    // The two "zzz" entries sort after "wexlet", so either would win if it were counted.
    writeFile(backups() / ".wexlet-Backup-in-progress-X" / "Data.json", "{}");
    fs::create_directories(backups() / "zzz-not-a-backup");
    writeFile(backups() / "zzzz.json", "{}");
    EXPECT_EQ(store->latestLocalBackup(), std::max(first, second));
    // Any visible folder with the document does.
    writeFile(backups() / "zzzzz" / "Data.json", "{}");
    // Neither the name pattern nor the content of the document matters here: "zzzzz" holds just
    // "{}" and still wins as the greatest name.
    EXPECT_EQ(store->latestLocalBackup(), backups() / "zzzzz");
}

TEST_F(Backups, AListingThatFailsPartWayKeepsTheBackupsFoundBeforeIt) {
    const fs::path first = store->createBackup(std::nullopt);
    const fs::path second = store->createBackup(std::nullopt);
    // Created after both backups, so that they are written with listings that work; it stays in
    // force to the end of the test.
    const FailingListingEnds failing;
    std::error_code error;
    // The test first lists the folder itself to prove that the listing really ends in an I/O
    // error. Without that assertion the last expectation could pass on an ordinary listing.
    for (fs::directory_iterator it(backups(), error), end; !error && it != end; it.increment(error)) {}
    ASSERT_EQ(error, std::errc::io_error);
    EXPECT_EQ(store->latestLocalBackup(), std::max(first, second));
}

TEST_F(Backups, DestinationsInsideTheOriginalFoldersAreRefused) {
    fs::create_directories(root() / "Sources" / "Inner");
    fs::create_directories(root() / "Elsewhere");
    // The link lies outside the original folders but leads into one, so a destination below it can
    // be recognised only by resolving the link.
    fs::create_directory_symlink(root() / "Receipts", folder_ / "LinkToReceipts");
    struct Case {
        fs::path destination;
        bool refused;
    };
    // The refused cases cover the folder itself, places below it that exist or do not exist yet, a
    // path with "..", and a link. "Sources2" must be accepted although its text begins with
    // "Sources", so paths have to be compared by whole components. The root is allowed because it
    // contains the original folders and does not lie inside them.
    const Case cases[] = {
        {root() / "Sources", true},
        {root() / "Sources" / "Inner", true},
        {root() / "Sources" / "Inner" / "New", true},
        {root() / "Receipts" / "2024-08", true},
        {root() / "Elsewhere" / ".." / "Receipts", true},
        {folder_ / "LinkToReceipts" / "Inside", true},
        {root() / "Sources2", false},
        {root(), false},
        {root() / "Backups", false},
        {folder_ / "Outside" / "New", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.string());
        const auto sourcesBefore = fileDigests(root() / "Sources");
        const std::string outcome = thrown([&] { store->createBackup(c.destination); });
        if (c.refused) {
            EXPECT_EQ(outcome, "Choose a backup location outside the library’s original-file folders.");
            // A refusal must come before anything is written, so the files among the originals are
            // the same as before the call.
            EXPECT_EQ(fileDigests(root() / "Sources"), sourcesBefore);
            EXPECT_EQ(fileDigests(root() / "Receipts").size(), 2u);
        } else {
            EXPECT_EQ(outcome, "accepted");
            EXPECT_EQ(store->lastBackupURL()->parent_path(), c.destination);
            EXPECT_TRUE(fs::exists(*store->lastBackupURL() / "Data.json"));
        }
    }
}

TEST_F(Backups, AnOriginalThatDoesNotMatchItsRecordRefusesTheBackupAndLeavesNothing) {
    const ImportBatch& batch = store->data().batches[2];
    std::string bytes = readFile(root() / batch.storedPath);
    // One flipped bit keeps the file at its old length, so a check of size or presence would miss
    // it and the digest has to find it. Batch 2 is the September statement, which is far longer
    // than 1000 bytes.
    bytes[1000] ^= 0x01;
    writeFile(root() / batch.storedPath, bytes);

    EXPECT_EQ(thrown([&] { store->createBackup(std::nullopt); }),
              "Backup original failed integrity check: " + batch.storedPath);
    // Neither a finished backup nor a hidden work folder may remain, since names() lists hidden
    // entries too.
    EXPECT_EQ(names(backups()), std::vector<std::string>{});
    EXPECT_EQ(store->lastBackupURL(), std::nullopt);
    EXPECT_EQ(store->latestLocalBackup(), std::nullopt);
}

TEST_F(Backups, AMissingOriginalRefusesTheBackupAndLeavesNothing) {
    const Receipt& receipt = store->data().receipts[0];
    fs::remove(root() / receipt.storedPath);
    // The destination is outside the library here, so the clean-up is shown to work there as well
    // as in "Backups". The sentence ends with the system's own text for a missing file.
    EXPECT_EQ(thrown([&] { store->createBackup(folder_ / "Elsewhere"); }),
              "Could not read the original “" + receipt.storedPath + "”: No such file or directory.");
    EXPECT_EQ(names(folder_ / "Elsewhere"), std::vector<std::string>{});
}

TEST_F(Backups, SymbolicLinksAmongTheOriginalsAreNeitherFollowedNorCopied) {
    writeFile(folder_ / "Private" / "secret.txt", "not part of the library");
    fs::create_symlink(folder_ / "Private" / "secret.txt", root() / "Sources" / "secret.txt");
    fs::create_directory_symlink(folder_ / "Private", root() / "Receipts" / "Private");
    const fs::path folder = store->createBackup(std::nullopt);
    // symlink_status looks at the link itself, so a link that had been copied would be found even
    // if its target could not be reached.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Sources" / "secret.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Receipts" / "Private")));
    EXPECT_EQ(fileDigests(folder / "Sources").size(), 3u);

    // An original recorded through a link is not proven by the backup.
    const Receipt& receipt = store->data().receipts[1];
    // The photo moves out and a link takes its place, so the recorded path still leads to the
    // right bytes. The backup is refused all the same, with the sentence for a missing original,
    // because links are left out.
    fs::rename(root() / receipt.storedPath, folder_ / "Private" / "photo.jpg");
    fs::create_symlink(folder_ / "Private" / "photo.jpg", root() / receipt.storedPath);
    EXPECT_EQ(thrown([&] { store->createBackup(std::nullopt); }),
              "Could not read the original “" + receipt.storedPath + "”: No such file or directory.");
}

TEST_F(Backups, ABusyStoreWritesNoBackup) {
    store->setBusy(true);
    EXPECT_EQ(thrown([&] { store->createBackup(std::nullopt); }),
              "Wait for the current import to finish before creating a backup.");
    // The busy check comes before any folder is made, so not even an empty "Backups" appears.
    EXPECT_FALSE(fs::exists(backups()));
    EXPECT_EQ(store->lastBackupURL(), std::nullopt);
}

TEST_F(Backups, ALibraryWithoutOriginalsGivesADocumentOnly) {
    TemporaryFolder other;
    // `other` is declared first and so outlives the store that works inside it.
    Store empty(false, other / "Library", std::nullopt, preferences);
    const fs::path folder = empty.createBackup(other / "Out");
    // Folders for originals are not created when there is nothing to put in them; the document
    // stands alone.
    EXPECT_EQ(names(folder), std::vector<std::string>{"Data.json"});
    EXPECT_EQ(encodeJsonText(LibraryValidation::decode(readFile(folder / "Data.json"))), encodeJsonText(empty.data()));
}

TEST_F(Backups, ALibraryTheValidationRefusesGetsNoBackup) {
    // A backup that could not be restored is not written.
    ASSERT_TRUE(store->perform("Add source", [](AppData& library) {
        FinancialSource orphan;
        orphan.ownerID = UUID::random();
        library.editWorkflow().sources.push_back(orphan);
    }));
    EXPECT_EQ(thrown([&] { store->createBackup(std::nullopt); }), "A financial source has no owner.");
    EXPECT_EQ(names(backups()), std::vector<std::string>{});
}

TEST_F(Backups, BackUpLibraryReportsTheFolderAndOffersACopyElsewhere) {
    struct Case {
        const char* name;
        std::optional<std::size_t> answer;
        std::optional<fs::path> elsewhere;  // the folder panel's answer, when it is asked
    };
    // An answer is the position of a button: 0 "Done", 1 "Save a copy elsewhere…", 2 "Show in File
    // Manager". No value stands for an alert closed without a choice, and no folder with answer 1
    // for a cancelled folder panel.
    const Case cases[] = {
        {"Done", 0, std::nullopt},
        {"alert closed", std::nullopt, std::nullopt},
        {"Save a copy elsewhere…", 1, folder_ / "Copies"},
        {"Save a copy elsewhere… cancelled", 1, std::nullopt},
        {"Show in File Manager", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Results of the previous case must go, or onlyFolder() would find two backups and return
        // an empty path.
        fs::remove_all(backups());
        fs::remove_all(folder_ / "Copies");
        auto panels = std::make_shared<ScriptedPanels>();
        store->setPanels(panels);
        // An old error is set on purpose, to show that a successful backup clears it.
        store->setError("an earlier failure");
        panels->alertAnswers.push_back(c.answer);
        // A folder answer is queued only when the panel is expected to open, because allAnswered()
        // below checks that no scripted answer is left over.
        if (c.answer == 1) panels->folderAnswers.push_back(c.elsewhere);

        store->backup();
        EXPECT_EQ(store->error(), std::nullopt);
        const fs::path local = onlyFolder(backups());
        ASSERT_FALSE(local.empty());
        ASSERT_EQ(panels->alerts.size(), 1u);
        EXPECT_EQ(panels->alerts[0].title, "Backup saved");
        EXPECT_EQ(panels->alerts[0].informative,
                  local.string() + "\n\nWould you also like to save a copy in a different location?");
        EXPECT_EQ(panels->alerts[0].buttons,
                  (std::vector<std::string>{"Done", "Save a copy elsewhere…", "Show in File Manager"}));
        EXPECT_TRUE(panels->allAnswered());
        EXPECT_EQ(panels->revealed, c.answer == 2 ? std::vector<fs::path>{local} : std::vector<fs::path>{});
        if (c.answer == 1) {
            ASSERT_EQ(panels->folderPanels.size(), 1u);
            EXPECT_EQ(panels->folderPanels[0].message,
                      "Choose where to save an additional backup. Your default backup is kept.");
            EXPECT_TRUE(panels->folderPanels[0].canCreateFolders);
        }
        if (c.elsewhere) {
            // An additional backup; the local one stays as it was.
            const fs::path copy = onlyFolder(folder_ / "Copies");
            ASSERT_FALSE(copy.empty());
            // The last backup is now the copy, while after a cancelled panel it remains the local
            // one. Equal digest maps mean the same relative paths with the same bytes, "Data.json"
            // included.
            EXPECT_EQ(store->lastBackupURL(), copy);
            EXPECT_EQ(fileDigests(copy), fileDigests(local));
            EXPECT_EQ(onlyFolder(backups()), local);
        } else {
            EXPECT_EQ(store->lastBackupURL(), local);
        }
    }
}

// The menu commands do not throw as createBackup() does: they put the same sentence into the
// store's error, and no "Backup saved" alert follows.
TEST_F(Backups, FailuresOfTheMenuBackupsGoToTheError) {
    auto panels = std::make_shared<ScriptedPanels>();
    store->setPanels(panels);

    store->setBusy(true);
    store->backup();
    EXPECT_EQ(store->error(), "Wait for the current import to finish before creating a backup.");
    EXPECT_TRUE(panels->alerts.empty());
    EXPECT_EQ(store->lastBackupURL(), std::nullopt);
    // The store must be free again, or the second part would stop at the busy check and never
    // reach the destination check.
    store->setBusy(false);

    store->setError(std::nullopt);
    panels->folderAnswers.push_back(root() / "Sources");
    store->saveBackupElsewhere();
    EXPECT_EQ(store->error(), "Choose a backup location outside the library’s original-file folders.");
    EXPECT_EQ(store->lastBackupURL(), std::nullopt);
    EXPECT_TRUE(panels->allAnswered());
}

}  // namespace
