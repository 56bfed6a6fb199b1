// Restoring backups and recovery points into fresh and existing libraries on real folders.
#include <regex>
#include <thread>

#include "BackupTestSupport.hpp"
#include "FailingListings.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/BackupValidation.hpp"
#include "LorrimaxStore/FileOperations.hpp"
#include "LorrimaxStore/LibraryJson.hpp"
#include "OperationsTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;
namespace fs = std::filesystem;

namespace {

// A library with originals, backed up; and a second, separate library to restore into.
class Restore : public LibraryTest {
protected:
    // Each test starts with a backup taken right after the records were added, so later edits to
    // `source` never reach it. `target` is built over its own folder with no decoded library
    // handed in (the `std::nullopt`), where a reopening test passes the result of
    // `Store::prepareOpen` instead.
    void SetUp() override {
        source = open();
        addStatementsAndReceipts(*source);
        backup = source->createBackup(folder_ / "Saved");
        target = std::make_unique<Store>(false, targetRoot(), std::nullopt, preferences);
    }
    fs::path targetRoot() const { return folder_ / "Target"; }
    // The document and the folder its originals are read from are separate arguments. Here both
    // lie in the backup, while the recovery point tests pass a file from "Recovery" together with
    // the library's own root. With `confirming` false the restore goes ahead without asking, so no
    // scripted panels are needed.
    bool restoreInto(Store& store, bool confirming = false) {
        return store.restore(backup / "Data.json", backup, confirming);
    }
    // Everything of the target a failed restore must leave as it was.
    struct Snapshot {
        // The library is held as its encoded JSON text, so one string comparison covers the
        // records and the audit trail alike. The two counters catch a refused restore that left an
        // undo step or raised the recovery revision although the records look the same.
        std::string library;
        std::map<std::string, std::string> files;
        std::int64_t recoveryRevision;
        std::size_t undoCount;
    };
    Snapshot snapshot(const Store& store) const {
        // Digests are keyed by path relative to the root. Entries whose path starts with
        // "Lorrimax.store" are dropped, because the database is compared by its content and not by
        // its raw bytes. Anything else that appears, vanishes or changes under the root shows up
        // as a difference, including a new recovery point or a leftover staging file.
        std::map<std::string, std::string> files = fileDigests(store.root());
        std::erase_if(files, [](const auto& f) { return f.first.starts_with("Lorrimax.store"); });
        return {encodeJsonText(store.data()), files, store.recoveryRevision(), store.undoCount()};
    }
    // Compares memory first and the disk afterwards. The last check reads the library again from
    // its folder through `Store::prepareOpen`, so a restore that wrote to the database and rolled
    // back only the data in memory would still be caught. It dereferences the result, so the
    // folder must already hold a database.
    void expectUnchanged(const Store& store, const Snapshot& before) const {
        const Snapshot after = snapshot(store);
        EXPECT_EQ(after.library, before.library);
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.recoveryRevision, before.recoveryRevision);
        EXPECT_EQ(after.undoCount, before.undoCount);
        EXPECT_EQ(encodeJsonText(*Store::prepareOpen(store.root())), before.library);
    }

    // `source` is the library the backup was made from and serves as the expected result; some
    // tests also restore into it. `target` is the separate library, and `backup` is the folder
    // returned by `createBackup`, which several tests damage on purpose.
    std::unique_ptr<Store> source;
    std::unique_ptr<Store> target;
    fs::path backup;
};

TEST_F(Restore, ABackupRestoredIntoAFreshLibraryBringsBackRecordsAndOriginals) {
    // Copied by value before the restore, because the restore replaces the data this list lives in
    // and the old events are needed afterwards to find them in the merged trail.
    const RecordList<AuditEvent> replacedAudit = target->data().audit;
    ASSERT_TRUE(restoreInto(*target)) << target->error().value_or("");
    EXPECT_EQ(target->error(), std::nullopt);
    EXPECT_EQ(target->notice(), "Restore library");

    // The records of the backed-up library, byte for byte, apart from the audit trail.
    EXPECT_EQ(withoutAudit(target->data()), withoutAudit(source->data()));
    // Its originals at their recorded paths with their recorded digests.
    for (const auto& [relative, sha256] : LibraryValidation::evidence(target->data()))
        EXPECT_EQ(digest(readFile(targetRoot() / relative)), sha256) << relative;
    // Only recorded originals are copied: the unnamed file of "Sources" stays in the backup.
    EXPECT_FALSE(fs::exists(targetRoot() / "Sources" / "notes.txt"));
    // Compares the whole folder, names as well as digests, so an extra file in the target's
    // "Receipts" would fail here although the loop above looks only at recorded paths.
    EXPECT_EQ(fileDigests(targetRoot() / "Receipts"), fileDigests(source->root() / "Receipts"));

    // The audit trail: the restored events, the replaced library's own, then the step's.
    const RecordList<AuditEvent>& audit = target->data().audit;
    const RecordList<AuditEvent>& restoredAudit = source->data().audit;
    // Strictly greater, since the step must add at least one event of its own. It also keeps the
    // index loops below within the list: with 5 restored and 2 replaced events, indexes 0–4 are
    // the restored ones, 5–6 the replaced ones, and 7 onwards belong to the step.
    ASSERT_GT(audit.size(), restoredAudit.size() + replacedAudit.size());
    for (std::size_t i = 0; i < restoredAudit.size(); ++i) EXPECT_EQ(audit[i], restoredAudit[i]);
    for (std::size_t i = 0; i < replacedAudit.size(); ++i) EXPECT_EQ(audit[restoredAudit.size() + i], replacedAudit[i]);
    for (std::size_t i = restoredAudit.size() + replacedAudit.size(); i < audit.size(); ++i)
        EXPECT_TRUE(audit[i].action.starts_with("Restore library")) << audit[i].action;

    // A recovery point of the replaced library comes first, and undo brings it back.
    EXPECT_EQ(target->recoveryRevision(), 1);
    ASSERT_EQ(target->recoveryPoints().size(), 1u);
    EXPECT_EQ(target->data().workspaces->front().id, *target->activeWorkspaceID());

    // Opened again, the library is the restored one.
    const std::string restored = withoutAudit(target->data());
    // The old Store has to go before the folder is read again. Without the reset, the right-hand
    // side of the assignment would open a second Store over the same folder while the first was
    // still alive.
    target.reset();
    target = std::make_unique<Store>(false, targetRoot(), Store::prepareOpen(targetRoot()), preferences);
    EXPECT_EQ(withoutAudit(target->data()), restored);
}

TEST_F(Restore, TheFirstWorkspaceBecomesActiveEvenBesideOneNamedTax) {
    // These two lines fix the starting position that gives the test its meaning: "Tax" is not the
    // first workspace, and the source's active workspace is not the first either. Choosing by name
    // or carrying over the source's active workspace would therefore give a different result from
    // taking the first one.
    ASSERT_EQ((*source->data().workspaces)[2].name, "Tax");
    ASSERT_NE(*source->activeWorkspaceID(), source->data().workspaces->front().id);
    ASSERT_TRUE(restoreInto(*target));
    EXPECT_EQ(*target->activeWorkspaceID(), target->data().workspaces->front().id);
}

TEST_F(Restore, RestoringOverTheSameLibraryKeepsItsOriginalsAndCanBeUndone) {
    const std::string backedUp = withoutAudit(source->data());
    const auto filesBefore = fileDigests(source->root() / "Sources");
    // Deleting one of the three transactions makes the library differ from its backup and writes
    // the first recovery point. The restore writes the second, which is why two are expected
    // below.
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    ASSERT_TRUE(restoreInto(*source)) << source->error().value_or("");
    EXPECT_EQ(withoutAudit(source->data()), backedUp);
    EXPECT_EQ(fileDigests(source->root() / "Sources"), filesBefore);
    EXPECT_EQ(source->recoveryPoints().size(), 2u);

    // Undo returns to the state just before the restore, which has two transactions, and not to
    // the backed-up state with three.
    ASSERT_TRUE(source->undo());
    EXPECT_EQ(source->data().transactions.size(), 2u);
}

TEST_F(Restore, OriginalsTheLibraryLacksAreCopiedOnceAndThoseItHoldsAreKept) {
    // The target already holds one original of the backup with the same bytes, plus files of its own.
    const ImportBatch& shared = source->data().batches[2];
    writeFile(targetRoot() / shared.storedPath, readFile(source->root() / shared.storedPath));
    writeFile(targetRoot() / "Sources" / "mine.csv", "the target's own file");
    // The modification time is the evidence here: a second copy of identical bytes would leave the
    // digest unchanged but would normally move the time.
    const auto sharedTime = fs::last_write_time(targetRoot() / shared.storedPath);

    ASSERT_TRUE(restoreInto(*target)) << target->error().value_or("");
    EXPECT_EQ(fs::last_write_time(targetRoot() / shared.storedPath), sharedTime);  // not copied again
    EXPECT_EQ(readFile(targetRoot() / "Sources" / "mine.csv"), "the target's own file");
    // The two batches of the August file share one copy; no staging file is left.
    EXPECT_EQ(names(targetRoot() / "Sources").size(), 3u);
    // Staging files are recognised by a leading dot in the file name, and the whole target is
    // searched, not only "Sources".
    for (const auto& [relative, sha256] : fileDigests(targetRoot())) EXPECT_FALSE(fs::path(relative).filename().string().starts_with(".")) << relative;
}

// Each case damages a new copy of the backup in one way and expects one exact message and an
// untouched target. The messages tell the checks apart, so a case refused for a different reason
// than the intended one fails as well.
TEST_F(Restore, ADamagedBackupRestoresNothing) {
    const AppData& library = source->data();
    const std::string csv = library.batches[0].storedPath;
    const std::string pdf = library.receipts[0].storedPath;
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string message;
    };
    // Starts from the source's records and not from the file in the backup, so an edit is the only
    // difference between the written document and a valid one. The originals stay as they are,
    // which leaves the document as the sole cause of the refusal.
    auto editDocument = [&](const std::function<void(AppData&)>& edit) {
        AppData copy = library;
        edit(copy);
        writeFile(backup / "Data.json", encodeJsonText(copy));
    };
    const Case cases[] = {
        {"an altered byte in an original",
         [&] {
             std::string bytes = readFile(backup / pdf);
             // Flips a single bit in the middle of the file. The length stays the same, so only a
             // comparison of content can notice it.
             bytes[bytes.size() / 2] ^= 0x20;
             writeFile(backup / pdf, bytes);
         },
         "Original failed integrity check: " + pdf},
        {"a missing original", [&] { fs::remove(backup / csv); },
         "Could not read the original “" + csv + "”: No such file or directory."},
        {"an original replaced by a link",
         [&] {
             // The link leads to exactly the right bytes, so the digest would match if it were
             // followed. The refusal therefore has to come from the link itself.
             writeFile(folder_ / "Outside.pdf", readFile(backup / pdf));
             fs::remove(backup / pdf);
             fs::create_symlink(folder_ / "Outside.pdf", backup / pdf);
         },
         "Original-file paths must not contain symbolic links."},
        {"a folder replaced by a link",
         [&] {
             // Here the file at the end of the path is an ordinary one and only its parent folder
             // is a link, so examining the last path component alone would not be enough.
             fs::rename(backup / "Receipts", folder_ / "MovedReceipts");
             fs::create_directory_symlink(folder_ / "MovedReceipts", backup / "Receipts");
         },
         "Original-file paths must not contain symbolic links."},
        {"a path leaving the folder", [&] { editDocument([](AppData& d) { d.receipts.edit(1).storedPath = "Receipts/../../Outside.pdf"; }); },
         "Backup contains an unsafe original-file path."},
        {"an absolute path", [&] { editDocument([](AppData& d) { d.batches.edit(0).storedPath = "/etc/passwd"; }); },
         "Backup contains an unsafe original-file path."},
        {"a path outside the original folders", [&] { editDocument([](AppData& d) { d.batches.edit(0).storedPath = "Backups/x.csv"; }); },
         "Backup contains an unsafe original-file path."},
        {"a later version", [&] { editDocument([](AppData& d) { d.schemaVersion = 4; }); },
         "Unsupported backup version. Update wexlet before restoring."},
        {"duplicate identifiers", [&] { editDocument([](AppData& d) { d.receipts.push_back(d.receipts[0]); }); },
         "Backup contains duplicate record identifiers."},
        {"conflicting identifiers", [&] { editDocument([](AppData& d) { d.tags.edit(0).id = d.receipts[0].id; }); },
         "Backup contains conflicting record identifiers."},
        {"an invalid transaction", [&] { editDocument([](AppData& d) { d.transactions.edit(0).workPercent = -1; }); },
         "Percentages must be 0–100 and reimbursement must be within the expense."},
        {"a conflicting original in the library",
         [&] { writeFile(targetRoot() / pdf, "other bytes at the same path"); },
         "An existing original conflicts with this backup. Restore into a separate library instead."},
        {"no document", [&] { fs::remove(backup / "Data.json"); },
         "Could not read the file “" + (backup / "Data.json").string() + "”: No such file or directory."},
    };
    // The untouched copy from which the backup is rebuilt before each case, so that damage never
    // adds up from one case to the next.
    const fs::path pristine = folder_ / "Pristine";
    fs::copy(backup, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(backup);
        // One case moves "Receipts" out of the backup and leaves a link behind. Removing the
        // backup deletes the link but not the folder it leads to, so the moved folder is cleared
        // separately.
        fs::remove_all(folder_ / "MovedReceipts");
        fs::copy(pristine, backup, fs::copy_options::recursive);
        // The damage comes before the snapshot because one case plants its conflicting file in the
        // target itself. Taken the other way round, that file would count as a change made by the
        // restore.
        c.damage();
        const Snapshot before = snapshot(*target);
        EXPECT_FALSE(restoreInto(*target));
        EXPECT_EQ(target->error(), c.message);
        expectUnchanged(*target, before);
        // Clears the conflicting receipt planted by that one case. Left in place, it could make a
        // later case fail for the wrong reason.
        fs::remove_all(targetRoot() / "Receipts");
    }
    // A document that is not JSON at all is refused by the reader, as cleanly.
    fs::remove_all(backup);
    fs::copy(pristine, backup, fs::copy_options::recursive);
    // The first 100 bytes are the start of a JSON document that breaks off. Only the presence of
    // an error is checked below, since its wording comes from the reader.
    writeFile(backup / "Data.json", readFile(backup / "Data.json").substr(0, 100));
    const Snapshot before = snapshot(*target);
    EXPECT_FALSE(restoreInto(*target));
    EXPECT_TRUE(target->error());
    expectUnchanged(*target, before);
}

TEST_F(Restore, ConfirmationNamesTheCountsAndOnlyRestoreLibraryGoesAhead) {
    auto panels = std::make_shared<ScriptedPanels>();
    target->setPanels(panels);
    // The counts are those of the backup, not of the library being replaced. The order of the
    // buttons matters too: the scripted answers are indexes into it, so 0 is "Restore library" and
    // 1 is "Cancel".
    const Alert expected{"Restore this library?",
                         "3 transactions, 2 receipts, 3 import records. This replaces the current library, including "
                         "subsequent edits. A recovery point of the current library is saved first. Locked quarters "
                         "must be reopened before restoring changes that affect them.",
                         {"Restore library", "Cancel"}};
    // "Cancel", and an alert ended any other way, change nothing and are no failure.
    for (const std::optional<std::size_t> answer : {std::optional<std::size_t>(1), std::optional<std::size_t>()}) {
        panels->alertAnswers.push_back(answer);
        // Taken anew for each answer, so the second round is measured against the state the first
        // one left behind.
        const Snapshot before = snapshot(*target);
        EXPECT_FALSE(restoreInto(*target, true));
        EXPECT_EQ(target->error(), std::nullopt);
        expectUnchanged(*target, before);
    }
    // Both rounds must have asked. The assertion also guards the indexing below, which reads the
    // first alert.
    ASSERT_EQ(panels->alerts.size(), 2u);
    EXPECT_EQ(panels->alerts[0].title, expected.title);
    EXPECT_EQ(panels->alerts[0].informative, expected.informative);
    EXPECT_EQ(panels->alerts[0].buttons, expected.buttons);

    // Checks come first: a damaged backup is refused without asking.
    const std::string receipt = source->data().receipts[0].storedPath;
    // The alert count stays at two afterwards, which shows that the integrity check ran before the
    // question. No answer is scripted for this attempt.
    writeFile(backup / receipt, "changed");
    EXPECT_FALSE(restoreInto(*target, true));
    EXPECT_EQ(panels->alerts.size(), 2u);

    // Puts the original bytes back from the source library, so the same backup passes its checks
    // and the last attempt gets as far as the question.
    writeFile(backup / receipt, readFile(source->root() / receipt));
    panels->alertAnswers.push_back(0);
    EXPECT_TRUE(restoreInto(*target, true));
    EXPECT_EQ(withoutAudit(target->data()), withoutAudit(source->data()));
    EXPECT_TRUE(panels->allAnswered());
}

// Runs the full path behind the command: the folder panel, then the checks of the chosen folder,
// then the confirmation. Each stage can end the process, and the number of alerts shows how far it
// got.
TEST_F(Restore, ABackupFolderIsChosenThenConfirmed) {
    auto panels = std::make_shared<ScriptedPanels>();
    target->setPanels(panels);
    panels->folderAnswers.push_back(std::nullopt);  // cancelled
    EXPECT_FALSE(target->chooseBackupRestore());
    EXPECT_EQ(target->error(), std::nullopt);
    EXPECT_TRUE(panels->alerts.empty());

    panels->folderAnswers.push_back(backup);
    panels->alertAnswers.push_back(0);
    EXPECT_TRUE(target->chooseBackupRestore()) << target->error().value_or("");
    // Two panels were shown by now, the cancelled one and the answered one. The second is
    // examined: it must not offer to create folders, since an existing backup is being picked.
    ASSERT_EQ(panels->folderPanels.size(), 2u);
    EXPECT_EQ(panels->folderPanels[1].message, "Choose a wexlet backup folder containing Data.json and original files.");
    EXPECT_FALSE(panels->folderPanels[1].canCreateFolders);
    EXPECT_EQ(withoutAudit(target->data()), withoutAudit(source->data()));

    // A folder that is not a backup is reported, and nothing is asked.
    panels->folderAnswers.push_back(folder_.path());
    EXPECT_FALSE(target->chooseBackupRestore());
    EXPECT_EQ(target->error(), "Could not read the file “" + (folder_.path() / "Data.json").string() + "”: No such file or directory.");
    EXPECT_EQ(panels->alerts.size(), 1u);
}

TEST_F(Restore, ARefusedStepLeavesTheLibraryAndKeepsTheCopiedOriginals) {
    // The target has a locked quarter that the restore would remove.
    ASSERT_TRUE(target->perform("Lock", [](AppData& d) {
        BASPeriod period;
        period.year = 2025;
        period.quarter = 1;
        period.locked = true;
        d.periods.push_back(period);
    }));
    // Only the library text is kept, as `expectUnchanged` does not fit here: it compares files as
    // well, and this refusal does leave new originals in the folder.
    const std::string before = encodeJsonText(target->data());
    EXPECT_FALSE(restoreInto(*target));
    EXPECT_EQ(target->error(), "Use Reopen Quarter with a reason to change a locked snapshot.");
    EXPECT_EQ(encodeJsonText(target->data()), before);
    // The revision is still zero, so neither locking the quarter nor the refused restore counted
    // as a recovery point.
    EXPECT_EQ(target->recoveryRevision(), 0);
    // The originals were copied before the step and stay: the library names none of them.
    EXPECT_EQ(fileDigests(targetRoot() / "Receipts"), fileDigests(source->root() / "Receipts"));
}

TEST_F(Restore, RecoveryPointsOfDeletionsAreListedNewestFirstAndRestoredInPlace) {
    EXPECT_TRUE(source->recoveryPoints().empty());
    // Three states matter in this test: the full library, the one with a single deletion, and the
    // one after both. Each deletion saves the state before it, so the newer point holds
    // `oneDeleted` and the older one holds `full`.
    const std::string full = withoutAudit(source->data());
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    const std::string oneDeleted = withoutAudit(source->data());
    // The strict comparison of dates below needs two points with different times, and two
    // deletions in quick succession could otherwise fall too close together.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(source->perform("Delete imported statement", [](AppData& d) {
        d.transactions.erase(1);
        d.batches.erase(2);
    }));
    // Files that are not points: another extension, an upper-case one.
    writeFile(source->root() / "Recovery" / "notes.txt", "x");
    writeFile(source->root() / "Recovery" / "123-A.JSON", "{}");

    const std::vector<RecoveryPoint> points = source->recoveryPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_GT(points[0].date, points[1].date);
    for (const RecoveryPoint& point : points) {
        EXPECT_EQ(point.reason, "Library recovery point");
        EXPECT_NEAR(point.date.unixSeconds(), Date::now().unixSeconds(), 60);
        // The name is a number, a hyphen, a UUID of 36 characters in upper case, and ".json.gz".
        // The pattern has to match the entire file name, so a leftover prefix or suffix would
        // fail.
        EXPECT_TRUE(std::regex_match(point.url.filename().string(), std::regex(R"(\d+-[0-9A-F-]{36}\.json\.gz)")));
    }

    // The older point holds the whole library; its originals are the library's own.
    const auto filesBefore = fileDigests(source->root() / "Sources");
    ASSERT_TRUE(source->restore(points[1].url, source->root(), false)) << source->error().value_or("");
    EXPECT_EQ(withoutAudit(source->data()), full);
    EXPECT_EQ(fileDigests(source->root() / "Sources"), filesBefore);
    // The restore wrote a point of its own, now the newest.
    const std::vector<RecoveryPoint> after = source->recoveryPoints();
    // The new point holds the state after both deletions and goes to the front, so the previous
    // newest moves from index 0 to index 1. Restoring it afterwards shows that points can be
    // visited in any order, here the older one first.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].url, points[0].url);
    ASSERT_TRUE(source->restore(after[1].url, source->root(), false));
    EXPECT_EQ(withoutAudit(source->data()), oneDeleted);
}

// Points are written compressed; those of earlier versions, plain JSON, are listed and restored
// beside them. A compressed point cut short, altered or grown is refused, the library unchanged,
// and its text is held to the document limit once expanded.
TEST_F(Restore, PlainAndCompressedPointsAreRestoredAndADamagedOneIsRefused) {
    const std::string full = withoutAudit(source->data());
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    ASSERT_EQ(source->recoveryPoints().size(), 1u);
    // This point was written by the deletion just above, so it holds the library as it was in
    // `full`.
    const fs::path point = source->recoveryPoints()[0].url;
    const std::string compressed = readFile(point);
    const std::string text = FileOperations::readLibraryDocument(point, Store::documentLimit, "too large");
    // The compressed file must be less than a third of the expanded text, which shows that the
    // point really is compressed and not merely named so.
    EXPECT_LT(compressed.size() * 3, text.size());
    // Turns the outcome of a read into text: the exception's message, or "accepted" when nothing
    // was thrown. An unexpected success then fails with a readable difference.
    const auto refusal = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    // The limit is inclusive and applies to the expanded text. A limit equal to the text's size is
    // accepted and one byte less is refused, although the compressed file is far smaller than
    // either.
    EXPECT_EQ(FileOperations::readLibraryDocument(point, text.size(), "too large"), text);
    EXPECT_EQ(refusal([&] { FileOperations::readLibraryDocument(point, text.size() - 1, "too large"); }), "too large");

    // Flips one bit at the given position and keeps the length. A gzip stream ends in eight bytes,
    // four of checksum and then four of length, so six from the end falls in the checksum and
    // three from the end in the length.
    const auto altered = [&](std::size_t at) {
        std::string bytes = compressed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    const std::pair<const char*, std::string> damaged[] = {
        {"cut short", compressed.substr(0, compressed.size() / 2)},
        {"cut before its checksum", compressed.substr(0, compressed.size() - 8)},
        {"a compressed byte altered", altered(compressed.size() / 2)},
        {"its checksum altered", altered(compressed.size() - 6)},
        {"its length altered", altered(compressed.size() - 3)},
        {"bytes after its end", compressed + "{}"},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        // Named like a genuine point and placed in the same folder, so the refusal comes from the
        // content and not from the name.
        const fs::path file = source->root() / "Recovery" / ("1700000001-" + UUID::random().text() + ".json.gz");
        writeFile(file, bytes);
        // Taken once the file is in place, because the snapshot covers the "Recovery" folder as
        // well.
        const Snapshot before = snapshot(*source);
        EXPECT_FALSE(source->restore(file, source->root(), false));
        EXPECT_EQ(source->error(), "The library document “" + file.string() + "” is damaged and cannot be read.");
        expectUnchanged(*source, before);
        // Removed again so that the listing below finds just two points, the compressed one and
        // the plain one. The refused restores must not have added any of their own.
        fs::remove(file);
    }

    // Either form brings the whole library back, whatever came after it.
    const fs::path plain = source->root() / "Recovery" / ("1700000000-" + UUID::random().text() + ".json");
    writeFile(plain, text);
    ASSERT_EQ(source->recoveryPoints().size(), 2u);
    ASSERT_TRUE(source->restore(plain, source->root(), false)) << source->error().value_or("");
    EXPECT_EQ(withoutAudit(source->data()), full);
    // Moves the library away from `full` once more, and the next line confirms it. Otherwise the
    // last restore could do nothing and still pass.
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(1); }));
    ASSERT_NE(withoutAudit(source->data()), full);
    ASSERT_TRUE(source->restore(point, source->root(), false)) << source->error().value_or("");
    EXPECT_EQ(withoutAudit(source->data()), full);
}

TEST_F(Restore, ARecoveryListingThatFailsPartWayKeepsThePointsFoundBeforeIt) {
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    ASSERT_TRUE(source->perform("Delete transactions", [](AppData& d) { d.transactions.erase(0); }));
    // Listed while the folder can still be read normally, as the reference for the listing under
    // failure.
    const std::vector<RecoveryPoint> points = source->recoveryPoints();
    ASSERT_EQ(points.size(), 2u);
    const FailingListingEnds failing;
    std::error_code error;
    // Walks the folder directly to prove that the simulated failure is in effect. If it were not,
    // the final expectation would compare two ordinary listings and pass without testing anything.
    for (fs::directory_iterator it(source->root() / "Recovery", error), end; !error && it != end; it.increment(error)) {}
    ASSERT_EQ(error, std::errc::io_error);
    EXPECT_EQ(source->recoveryPoints(), points);
}

TEST_F(Restore, AnUnreadableRecoveryFolderListsNothing) {
    // With a plain file under that name the listing cannot even begin, unlike the test above,
    // where it breaks off after some entries. The result is an empty list and not an exception.
    writeFile(source->root() / "Recovery", "a file where the folder belongs");
    EXPECT_TRUE(source->recoveryPoints().empty());
}

}  // namespace
