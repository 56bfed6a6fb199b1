/*
 * Runs a vault's backup and restore against real files in temporary folders. A filled vault is
 * written to one JSON file, that file is restored into another vault, and the two are compared
 * both in memory and on disk. Refusals are checked twice over: by their exact message, and by what
 * they leave behind, which must be no backup file or an untouched vault. Each vault is opened
 * before it is used, and a restore succeeds only while its library is still empty.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestFiles.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/CompanionVault.hpp"
#include "WexletCompanion/Errors.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// Runs the operation and returns the text of its CompanionError, or an empty string if it
// finished, so an empty expectation means success. Other exception types pass through and fail the
// test.
std::string message(const std::function<void()>& operation) {
    try {
        operation();
        return "";
    } catch (const CompanionError& error) {
        return error.what();
    }
}

std::size_t fileCount(const fs::path& folder) {
    std::size_t count = 0;
    // Subfolders are searched too, but only regular files count, so an empty directory left behind
    // does not change the result.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++count;
    return count;
}

MobileReceipt receiptFor(const std::string& original, const std::string& filename) {
    // The hash is computed from the very bytes later stored as the original, since a restore
    // rejects a receipt whose original does not match it.
    MobileReceipt receipt(filename, CompanionValue::hash(original), "AUD");
    receipt.merchant = "Officeworks";
    return receipt;
}

std::string draftName(const MobileReceipt& receipt) { return "draft-" + receipt.id.text() + ".json"; }

// A vault with two receipts, a draft file for the first and a connected snapshot.
struct FilledVault {
    // Declared before the vault because members are built in order and destroyed in reverse: the
    // folder exists when the vault receives its path, and is removed only after the vault is gone.
    TemporaryFolder folder;
    CompanionVault vault{folder.path()};
    UUID first, second;

    FilledVault() {
        vault.open();
        first = vault.capture("%PDF first", "first.PDF");
        second = vault.capture(std::string("\x89PNG\r\n\x1a\n", 8), "second.png");
        vault.addTag("Travel");
        // The draft is placed on disk directly, without telling the vault; backup has to find it
        // by its file name, which carries the receipt's identifier.
        testfiles::writeFile(folder / ("draft-" + first.text() + ".json"), "{\"merchant\":\"Offi\"}");
        LibrarySnapshot snapshot(UUID::random(), "wexlet Mac library", {}, {"Fuel"}, {}, {}, {});
        vault.connect(CompanionHandoff(snapshot));
        vault.profile("Australia", "NZD");
    }
};

}  // namespace

TEST(VaultBackup, RestoresTheWholeLibraryIntoAnEmptyVault) {
    FilledVault source;
    TemporaryFolder elsewhere;
    const fs::path file = elsewhere / "phone.backup";
    source.vault.backup(file);
    const Json json = parseJson(testfiles::readFile(file));
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["originals"].size(), 2u);
    // Originals are keyed by receipt identifier and lower-case extension, although the file was
    // captured as first.PDF. The value is Base64: the 10 bytes of "%PDF first" give 16 characters,
    // two of them padding.
    EXPECT_EQ(json["originals"][source.first.text() + ".pdf"], "JVBERiBmaXJzdA==");
    EXPECT_EQ(json["drafts"].size(), 1u);

    TemporaryFolder target;
    CompanionVault restored(target.path());
    restored.open();
    restored.restore(file);
    EXPECT_EQ(restored.current(), source.vault.current());
    // A second vault opened on the same folder has only the disk to read from, so this shows that
    // the restored library was saved and not merely held in memory.
    EXPECT_EQ(CompanionVault(target.path()).open(), source.vault.current());
    for (const auto& receipt : restored.current().receipts)
        EXPECT_EQ(testfiles::readFile(restored.originalURL(receipt)),
                  testfiles::readFile(source.vault.originalURL(receipt)));
    EXPECT_EQ(testfiles::readFile(target / ("draft-" + source.first.text() + ".json")), "{\"merchant\":\"Offi\"}");
    EXPECT_TRUE(restored.opened());
}

TEST(VaultBackup, AnEmptyLibraryBacksUpWithEmptyMaps) {
    TemporaryFolder folder;
    CompanionVault vault(folder.path());
    vault.open();
    vault.profile("Canada", "CAD");
    vault.backup(folder / "empty.backup");
    const Json json = parseJson(testfiles::readFile(folder / "empty.backup"));
    // With nothing to store, both maps are still written as empty objects, neither left out nor
    // null.
    EXPECT_EQ(json["originals"], Json::object());
    EXPECT_EQ(json["drafts"], Json::object());

    TemporaryFolder target;
    CompanionVault restored(target.path());
    // Opening gives the new vault an identifier of its own, kept here to show that restoring
    // replaces it with the one from the backup.
    const UUID ownID = restored.open().id;
    restored.restore(folder / "empty.backup");
    EXPECT_EQ(restored.current(), vault.current());
    EXPECT_NE(restored.current().id, ownID);
    EXPECT_EQ(restored.current().currency, "CAD");
}

TEST(VaultBackup, AnAlteredOriginalStopsTheBackup) {
    FilledVault source;
    const auto receipts = source.vault.current().receipts;
    // Only the file changes; the receipt keeps the hash of the captured bytes, and the mismatch is
    // what backup must notice.
    testfiles::writeFile(source.vault.originalURL(receipts[1]), "%PDF tampered");
    const fs::path file = source.folder / "phone.backup";
    EXPECT_EQ(message([&] { source.vault.backup(file); }), "An original failed its integrity check. Backup not created.");
    EXPECT_FALSE(fs::exists(file));
    fs::remove(source.vault.originalURL(receipts[1]));
    // A missing original surfaces as the filesystem's own exception, not as a CompanionError, so
    // message() would not catch it.
    EXPECT_THROW(source.vault.backup(file), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(file));
}

TEST(VaultBackup, RestoreChecksEverythingBeforeWritingAnything) {
    const std::string firstOriginal = "%PDF one";
    const std::string secondOriginal = "%PDF two";
    const MobileReceipt first = receiptFor(firstOriginal, "one.pdf");
    const MobileReceipt second = receiptFor(secondOriginal, "two.JPEG");
    // Builds a new valid backup on each call, so one case's change cannot leak into the next. Both
    // originals are stored under their receipt's fileKey, and there is one draft, for the first
    // receipt.
    auto validBackup = [&] {
        MobileBackup backup;
        backup.library.receipts = {first, second};
        backup.originals = {{first.fileKey(), BinaryData(firstOriginal)}, {second.fileKey(), BinaryData(secondOriginal)}};
        backup.drafts = std::map<std::string, BinaryData>{{draftName(first), BinaryData("{}")}};
        return backup;
    };
    const std::string damaged = "Backup is incomplete or damaged. Nothing has been restored.";
    const std::string invalidDraft = "Invalid draft in backup.";
    // A case is one change to a valid backup and the message the restore must then give; an empty
    // message means it must succeed.
    struct Case {
        const char* name;
        std::function<void(MobileBackup&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"valid", [](MobileBackup&) {}, ""},
        {"backup schema 2", [](MobileBackup& b) { b.schema = 2; }, "Unsupported backup."},
        {"library schema 0", [](MobileBackup& b) { b.library.schema = 0; }, "Unsupported backup."},
        {"repeated receipt", [](MobileBackup& b) { b.library.receipts[1].id = b.library.receipts[0].id; },
         "Unsupported backup."},
        {"missing original before an unaccepted type",
         [&](MobileBackup& b) {
             // Two things are wrong at once: the first receipt lacks its original and the second
             // has a type that is not accepted. The expected message shows that the missing
             // original is reported first.
             b.originals.erase(first.fileKey());
             b.library.receipts[1].filename = "two.gif";
         },
         damaged},
        {"altered original", [&](MobileBackup& b) { b.originals[second.fileKey()].data += "!"; }, damaged},
        {"original over 50 MB",
         [&](MobileBackup& b) {
             const std::string big(50'000'001, 'x');
             // The hash is recomputed for the new content, so the size, one byte over 50,000,000,
             // is the only reason left to refuse it.
             b.library.receipts[0].hash = CompanionValue::hash(big);
             b.originals[first.fileKey()] = BinaryData(big);
         },
         damaged},
        {"unaccepted type",
         [&](MobileBackup& b) {
             b.library.receipts[1].filename = "two.gif";
             // The new extension also changes the receipt's fileKey, so the original is stored
             // again under it. Without this the restore would report a damaged backup instead of
             // the type.
             b.originals[b.library.receipts[1].fileKey()] = BinaryData(secondOriginal);
         },
         "Unsupported original in backup."},
        {"draft of an unknown receipt", [](MobileBackup& b) { (*b.drafts)["draft-" + UUID::random().text() + ".json"]; },
         invalidDraft},
        {"draft with a path in its name", [&](MobileBackup& b) { (*b.drafts)["../" + draftName(first)]; },
         invalidDraft},
        {"draft over 2,000,000 bytes",
         [&](MobileBackup& b) { (*b.drafts)[draftName(second)] = BinaryData(std::string(2'000'001, ' ')); }, invalidDraft},
        {"draft of exactly 2,000,000 bytes",
         [&](MobileBackup& b) { (*b.drafts)[draftName(second)] = BinaryData(std::string(2'000'000, ' ')); }, ""},
        {"draft without receipts",
         [&](MobileBackup& b) {
             // Clearing receipts and originals together keeps those two consistent and leaves the
             // draft as the only entry that refers to an unknown receipt.
             b.library.receipts.clear();
             b.originals.clear();
         },
         invalidDraft},
        {"no drafts", [](MobileBackup& b) { b.drafts.reset(); }, ""},
        {"an unclaimed original", [](MobileBackup& b) { b.originals["../../outside.pdf"] = BinaryData("x"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        MobileBackup backup = validBackup();
        c.change(backup);
        // The backup lies beside the vault's folder, not inside it, so it does not count among the
        // vault's files below.
        testfiles::writeFile(folder / "phone.backup", encodeJsonText(backup));
        fs::create_directories(folder / "vault");
        CompanionVault vault(folder / "vault");
        const MobileLibrary empty = vault.open();
        // Opening has already written Library.json; its exact text is kept to detect any rewrite
        // by a refused restore.
        const std::string libraryText = testfiles::readFile(folder / "vault" / "Library.json");
        EXPECT_EQ(message([&] { vault.restore(folder / "phone.backup"); }), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(vault.current(), backup.library);
            // One library file, one original per receipt and one file per draft: 1 + 2 + 1 = 4 for
            // the unchanged backup. The unclaimed original also gives 4, since it is accepted but
            // never written.
            EXPECT_EQ(fileCount(folder / "vault"),
                      1 + backup.library.receipts.size() + (backup.drafts ? backup.drafts->size() : 0));
            // The extra 1 is phone.backup itself. A file written through a name with ../ in it
            // would raise the count on the left if it landed in this folder.
            EXPECT_EQ(fileCount(folder.path()), 1 + fileCount(folder / "vault"));  // nothing outside the vault
        } else {
            // A refusal must leave the library in memory, the text on disk and the number of files
            // as they were, with Library.json still the only file.
            EXPECT_EQ(vault.current(), empty);
            EXPECT_EQ(testfiles::readFile(folder / "vault" / "Library.json"), libraryText);
            EXPECT_EQ(fileCount(folder / "vault"), 1u);
        }
    }
}

TEST(VaultBackup, RestoreNeedsAnEmptyLibraryAndAFileOfAtMostTwoHundredMillionBytes) {
    FilledVault source;
    const fs::path file = source.folder / "phone.backup";
    // The same valid backup serves both refusals below, so they can only come from the state of
    // the receiving vault.
    source.vault.backup(file);
    const std::string notEmpty =
        "Restore is available only in an empty local library, to avoid overwriting newer records.";
    EXPECT_EQ(message([&] { source.vault.restore(file); }), notEmpty);

    // A snapshot alone makes the library non-empty.
    TemporaryFolder folder;
    CompanionVault connected(folder / "connected");
    connected.open();
    connected.connect(CompanionHandoff(LibrarySnapshot(UUID::random(), "wexlet Mac library", {}, {}, {}, {}, {})));
    EXPECT_EQ(message([&] { connected.restore(file); }), notEmpty);

    CompanionVault empty(folder / "empty");
    empty.open();
    const fs::path sized = folder / "sized.backup";
    testfiles::writeFile(sized, "");
    // Resizing extends the file with zero bytes, which reaches one byte over the limit without
    // building the content in memory.
    fs::resize_file(sized, 200'000'001);
    EXPECT_EQ(message([&] { empty.restore(sized); }), "This backup is too large for mobile restore.");
    // Exactly 200,000,000 bytes is still allowed. The zero bytes are not JSON, so the failure
    // moves on from the size check to decoding.
    fs::resize_file(sized, 200'000'000);
    EXPECT_THROW(empty.restore(sized), DecodingError);  // accepted by size, then decoded
    EXPECT_TRUE(empty.current().receipts.empty());
}

TEST(VaultBackup, ALibraryTooLargeForOneFileIsRefusedAfterEveryOriginalIsVerified) {
    TemporaryFolder folder;
    CompanionVault vault(folder / "vault");
    vault.open();
    // Three originals of 50 MB encode to more than 200,000,000 bytes of Base64; the
    // fourth is read after the limit was passed.
    for (char fill : {'d', 'c', 'b', 'a'}) vault.capture(std::string(50'000'000, fill), std::string(1, fill) + ".pdf");
    const fs::path file = folder / "phone.backup";
    // Base64 turns each 50,000,000 bytes into 66,666,668 characters. Two originals make
    // 133,333,336 and three make 200,000,004, just past the limit.
    EXPECT_EQ(message([&] { vault.backup(file); }),
              "This library is too large for mobile backup. Transfer checked receipts to your Mac before continuing.");
    EXPECT_FALSE(fs::exists(file));
    // An altered original is still reported first, even past the size limit.
    const auto oldest = vault.current().receipts.back();
    testfiles::writeFile(vault.originalURL(oldest), "altered");
    // The other three originals still encode to 200,000,004 characters, so both refusals apply.
    // The integrity message must win, which means backup may not stop reading as soon as the limit
    // is passed.
    EXPECT_EQ(message([&] { vault.backup(file); }), "An original failed its integrity check. Backup not created.");
    EXPECT_FALSE(fs::exists(file));
}
