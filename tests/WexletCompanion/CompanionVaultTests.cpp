/*
 * Runs a CompanionVault against real files in a temporary folder, from opening the library through
 * capture, extraction, saving and connecting a Mac snapshot to preparing a handoff. The usual
 * order is open, capture, extraction, save, connect, prepareHandoff, and the tests also try steps
 * out of that order. Receipts are read back as copies whose revision must still be current when
 * they are saved. After a refusal, the library in memory or the bytes on disk are compared with
 * their earlier state, so an error that leaves a partial change behind is noticed.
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

const UUID macLibrary = *UUID::parse("22222222-2222-4222-8222-222222222222");
const UUID fuelTransaction = *UUID::parse("33333333-3333-4333-8333-000000000001");
const UUID lockedTransaction = *UUID::parse("33333333-3333-4333-8333-000000000002");
const UUID nzdTransaction = *UUID::parse("33333333-3333-4333-8333-000000000003");

// Gives the text of a refusal, or an empty string if the operation went through. Errors of other
// types pass through, which is why damaged JSON is checked with EXPECT_THROW instead.
std::string message(const std::function<void()>& operation) {
    try {
        operation();
        return "";
    } catch (const CompanionError& error) {
        return error.what();
    }
}

// Builds the file a Mac would export. The three transactions share day and amount and differ in
// lock and currency, so fuelTransaction is the one an AUD receipt can be linked to. The map gives
// the revision the Mac has received for each receipt id, and the fixed default library id lets
// several snapshots count as the same library.
CompanionHandoff macSnapshot(Date generatedAt, std::map<std::string, std::int64_t> revisions = {},
                             UUID library = macLibrary) {
    LibrarySnapshot snapshot(library, "wexlet Mac library",
                             {{fuelTransaction, "BP", "BP CONNECT", "2025-03-04", -2500, "AUD", {"Fuel"}, std::nullopt,
                               std::nullopt, false, {}},
                              {lockedTransaction, "Shell", "SHELL", "2025-03-04", -2500, "AUD", {}, std::nullopt,
                               std::nullopt, true, {}},
                              {nzdTransaction, "Z", "Z ENERGY", "2025-03-04", -2500, "NZD", {}, std::nullopt,
                               std::nullopt, false, {}}},
                             {"Business", "Fuel", "tax"}, {}, {}, std::move(revisions));
    // The time is set by hand because connect compares it with the time of the snapshot already
    // held.
    snapshot.generatedAt = generatedAt;
    return CompanionHandoff(snapshot);
}

// Returns a copy, so a test can edit it without touching the vault. The copy also keeps the
// revision it was read with, which save checks later.
MobileReceipt stored(const CompanionVault& vault, const UUID& id) {
    for (const auto& receipt : vault.current().receipts)
        if (receipt.id == id) return receipt;
    throw std::runtime_error("no such receipt");
}

// A captured receipt with its details filled in and saved as checked.
UUID checkedReceipt(CompanionVault& vault, const std::string& bytes, const std::string& merchant = "BP") {
    // The bytes must differ between calls within one test, because capturing the same bytes again
    // returns the first receipt.
    const UUID id = vault.capture(bytes, "Receipt.pdf");
    vault.extraction(id, merchant, std::string("2025-03-04"), -2500, 227, "12 345 678 901", "BP CONNECT TAX INVOICE",
                     std::nullopt);
    // The receipt must be read after the extraction, which raised its revision from 1 to 2; an
    // earlier copy would be refused as stale. This save makes it revision 3.
    vault.save(stored(vault, id), true);
    return id;
}

class CompanionVaultTest : public ::testing::Test {
protected:
    // Must be declared before vault: members are initialised in this order, and vault takes its
    // path from folder. They are destroyed in reverse, so the vault goes before its folder.
    TemporaryFolder folder;
    // Constructed but not opened, so each test has to call open() before it changes anything.
    CompanionVault vault{folder.path()};
    fs::path libraryFile() const { return folder / "Library.json"; }
};

}  // namespace

TEST_F(CompanionVaultTest, OpeningAnEmptyFolderCreatesTheLibrary) {
    const MobileLibrary library = vault.open();
    EXPECT_TRUE(vault.opened());
    EXPECT_TRUE(fs::is_directory(folder / "Originals"));
    ASSERT_TRUE(fs::exists(libraryFile()));
    EXPECT_EQ(library.schema, 1);
    EXPECT_EQ(library.tags, (std::vector<std::string>{"Personal", "Tax", "Business", "Mixed", "Review"}));
    EXPECT_EQ(library.country, "Australia");
    EXPECT_EQ(library.currency, "AUD");
    EXPECT_FALSE(library.snapshot);
    EXPECT_TRUE(library.receipts.empty());
    // Looks at the file itself, because the returned library would not show whether an unset
    // snapshot is left out or written as null.
    const Json json = parseJson(testfiles::readFile(libraryFile()));
    EXPECT_FALSE(json.contains("snapshot"));
    EXPECT_EQ(json["id"], library.id.text());

    // A second vault on the same folder must find the stored id instead of creating another
    // library.
    CompanionVault again(folder.path());
    EXPECT_EQ(again.open().id, library.id);
    EXPECT_EQ(again.open(), library);  // opening again re-reads the same file
}

TEST_F(CompanionVaultTest, OpeningRefusesANewerOrDamagedLibraryAndWritesNothing) {
    vault.open();
    // The repeated receipt case below needs a receipt to copy.
    vault.capture("%PDF first", "a.pdf");
    Json json = parseJson(testfiles::readFile(libraryFile()));
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"schema 2", [](Json& j) { j["schema"] = 2; }, "This library needs a newer app. Your saved files are untouched."},
        {"repeated receipt",
         [](Json& j) { j["receipts"].push_back(j["receipts"][0]); },
         "Library contains duplicate records. Restore a verified backup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the repeated receipt is not hidden behind a wrong
        // schema number.
        Json changed = json;
        c.change(changed);
        const std::string text = changed.dump();
        testfiles::writeFile(libraryFile(), text);
        // A new vault is needed, because the one in the fixture has already been opened.
        CompanionVault other(folder.path());
        EXPECT_EQ(message([&] { other.open(); }), c.message);
        EXPECT_FALSE(other.opened());
        // A vault that failed to open refuses to write over the file it could not read.
        EXPECT_EQ(message([&] { other.addTag("Travel"); }), "Open the library before making changes.");
        EXPECT_EQ(message([&] { other.capture("%PDF new", "b.pdf"); }), "Open the library before capturing.");
        EXPECT_EQ(testfiles::readFile(libraryFile()), text);
    }
    testfiles::writeFile(libraryFile(), "{\"schema\":1");
    // Text cut off in the middle fails while it is parsed, before the schema or the records can be
    // looked at, so the error has another type.
    CompanionVault damaged(folder.path());
    EXPECT_THROW(damaged.open(), DecodingError);
    EXPECT_FALSE(damaged.opened());
}

TEST_F(CompanionVaultTest, AVaultThatWasNotOpenedChangesNothing) {
    vault.open();
    const UUID id = checkedReceipt(vault, "%PDF kept");
    vault.connect(macSnapshot(Date{800'000'000}));
    const std::string libraryText = testfiles::readFile(libraryFile());
    // Has to exist before the files are counted, or it would itself look like a change.
    testfiles::writeFile(folder / "backup.json", "{}");
    // Counts everything below the folder, since a stray original or export would not show in the
    // text of Library.json. The braces stand for the end iterator.
    const auto filesBefore = std::distance(fs::recursive_directory_iterator(folder.path()), {});

    CompanionVault fresh(folder.path());
    const std::string refused = "Open the library before making changes.";
    // Read through the opened vault, so its id and revision are current and the refusal can't be
    // put down to a stale copy.
    MobileReceipt receipt = stored(vault, id);
    struct Case {
        const char* name;
        std::function<void()> operation;
        std::string message;
    };
    // The check for an open library must come before the others. Restore reports it although
    // backup.json holds nothing but an empty object, and connect does so although the snapshot is
    // newer than the stored one.
    const Case cases[] = {
        {"capture", [&] { fresh.capture("%PDF new", "new.pdf"); }, "Open the library before capturing."},
        {"save", [&] { fresh.save(receipt, false); }, refused},
        {"extraction", [&] { fresh.extraction(id, "x", std::nullopt, 1, 0, "", "", std::nullopt); }, refused},
        {"connect", [&] { fresh.connect(macSnapshot(Date{900'000'000})); }, refused},
        {"prepare handoff", [&] { fresh.prepareHandoff({id}, folder / "out.wexlet"); }, refused},
        {"rename tag", [&] { fresh.renameTag("Mixed", "Shared"); }, refused},
        {"add tag", [&] { fresh.addTag("Travel"); }, refused},
        {"profile", [&] { fresh.profile("Canada", "CAD"); }, refused},
        {"restore", [&] { fresh.restore(folder / "backup.json"); }, refused},
        {"backup", [&] { fresh.backup(folder / "out.json"); }, "Open the library before backing it up."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message(c.operation), c.message);
    }
    EXPECT_EQ(testfiles::readFile(libraryFile()), libraryText);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder.path()), {}), filesBefore);
    EXPECT_FALSE(fresh.opened());
}

TEST_F(CompanionVaultTest, CaptureStoresTheOriginalUnderItsFileKey) {
    vault.open();
    // The space after the last \xff ends the escape; a hexadecimal digit there would be read as
    // part of it.
    const std::string bytes = "\xff\xd8\xff jpeg bytes";
    const UUID id = vault.capture(bytes, "Camera Roll/Scan.JPG");
    const MobileReceipt receipt = stored(vault, id);
    EXPECT_EQ(receipt.filename, "Scan.JPG");
    EXPECT_EQ(receipt.hash, CompanionValue::hash(bytes));
    EXPECT_EQ(receipt.currency, "AUD");
    EXPECT_EQ(receipt.review, ReceiptReview::draft);
    EXPECT_EQ(receipt.capture, CaptureState::pendingOCR);
    // The stored file has the id as its name and a lower-case extension, while the receipt keeps
    // "Scan.JPG" without the folder in front.
    EXPECT_EQ(vault.originalURL(receipt), folder / "Originals" / (id.text() + ".jpg"));
    EXPECT_EQ(testfiles::readFile(vault.originalURL(receipt)), bytes);
    // Compares memory with what a fresh vault reads from disk, which shows that the capture was
    // written and not just held.
    EXPECT_EQ(vault.current(), CompanionVault(folder.path()).open());

    // The same bytes under any name give the first receipt and change nothing.
    const std::string libraryText = testfiles::readFile(libraryFile());
    EXPECT_EQ(vault.capture(bytes, "Other.pdf"), id);
    EXPECT_EQ(testfiles::readFile(libraryFile()), libraryText);

    const UUID second = vault.capture("%PDF second", "second.pdf");
    EXPECT_EQ(vault.current().receipts.front().id, second);  // most recent first
    EXPECT_EQ(vault.current().receipts.size(), 2u);

    EXPECT_EQ(message([&] { vault.capture("", "empty.pdf"); }), "Choose a receipt smaller than 50 MB.");
    // The limit is inclusive: 50'000'001 bytes are refused here and 50'000'000 are accepted at the
    // end of the test. Empty content gets the same message.
    EXPECT_EQ(message([&] { vault.capture(std::string(50'000'001, 'x'), "big.pdf"); }),
              "Choose a receipt smaller than 50 MB.");
    // The extension decides here. The large capture below passes as .tiff although its bytes are
    // nothing but the letter x.
    EXPECT_EQ(message([&] { vault.capture("GIF89a", "animation.gif"); }), "Choose an image or PDF.");
    EXPECT_EQ(message([&] { vault.capture("bytes", "noextension"); }), "Choose an image or PDF.");
    EXPECT_EQ(vault.current().receipts.size(), 2u);
    EXPECT_NO_THROW(vault.capture(std::string(50'000'000, 'x'), "largest.tiff"));
}

TEST_F(CompanionVaultTest, ExtractionIsStoredOnceAndNeverOverwritesSavedDetails) {
    vault.open();
    const UUID fresh = vault.capture("%PDF fresh", "fresh.pdf");
    // The receipt is still at revision 1 with nothing typed in, so the recognised values are taken
    // over and the revision becomes 2.
    vault.extraction(fresh, "BP", std::string("2025-03-04"), -2500, 227, "12 345", "TAX INVOICE", std::nullopt);
    MobileReceipt receipt = stored(vault, fresh);
    EXPECT_EQ(receipt.merchant, "BP");
    EXPECT_EQ(receipt.day, "2025-03-04");
    EXPECT_EQ(receipt.amount, -2500);
    EXPECT_EQ(receipt.gst, 227);
    EXPECT_EQ(receipt.abn, "12 345");
    EXPECT_EQ(receipt.text, "TAX INVOICE");
    EXPECT_EQ(receipt.capture, CaptureState::extracted);
    EXPECT_EQ(receipt.revision, 2);
    const MobileReceipt afterFirst = receipt;
    vault.extraction(fresh, "Other", std::nullopt, 1, 0, "", "second", std::nullopt);
    // The whole receipt is compared, so a second result may not even raise the revision.
    EXPECT_EQ(stored(vault, fresh), afterFirst);

    // A receipt the user saved first (revision 2) takes only the text, issue and state.
    const UUID edited = vault.capture("%PDF edited", "edited.pdf");
    receipt = stored(vault, edited);
    receipt.merchant = "Typed by hand";
    vault.save(receipt, false);
    const MobileReceipt saved = stored(vault, edited);
    vault.extraction(edited, "Recognised", std::string("2025-01-01"), 100, 9, "99", "blurred text",
                     std::string("Text was hard to read"));
    receipt = stored(vault, edited);
    EXPECT_EQ(receipt.merchant, "Typed by hand");
    // Day and amount stay empty although the recognition supplied both. After a save by the user
    // the recognised details are dropped as a group, not used to fill the gaps.
    EXPECT_FALSE(receipt.day || receipt.amount);
    EXPECT_EQ(receipt.text, "blurred text");
    EXPECT_EQ(receipt.issue, "Text was hard to read");
    EXPECT_EQ(receipt.capture, CaptureState::manual);
    EXPECT_EQ(receipt.revision, 3);
    // The revision rises from 2 to 3 but the modification time stays, so that time can't be used
    // to detect that the text arrived.
    EXPECT_EQ(receipt.modifiedAt, saved.modifiedAt);

    const MobileLibrary before = vault.current();
    // An unknown id is passed over without an error, unlike in save, which refuses it.
    vault.extraction(UUID::random(), "x", std::nullopt, 1, 0, "", "", std::nullopt);
    EXPECT_EQ(vault.current(), before);
}

TEST_F(CompanionVaultTest, SavingNormalisesTagsAndRefusesStaleCopies) {
    vault.open();
    const UUID id = vault.capture("%PDF tags", "tags.pdf");
    MobileReceipt receipt = stored(vault, id);
    // Covers the tag rules in one list: "  tax " takes the existing spelling "Tax", the empty
    // entry goes, "fuel" and "Fuel" become one, and the rest get a capital letter. The result is
    // sorted.
    receipt.tags = {"  tax ", "", "fuel", "Fuel", "zebra", "Apple"};
    vault.save(receipt, false);
    const MobileReceipt saved = stored(vault, id);
    EXPECT_EQ(saved.tags, (std::vector<std::string>{"Apple", "Fuel", "Tax", "Zebra"}));
    EXPECT_EQ(saved.revision, 2);
    EXPECT_EQ(saved.review, ReceiptReview::draft);
    // New tags follow the existing ones in the sorted order of the receipt, not in the order they
    // were typed.
    EXPECT_EQ(vault.current().tags,
              (std::vector<std::string>{"Personal", "Tax", "Business", "Mixed", "Review", "Apple", "Fuel", "Zebra"}));

    // The second save from the same opened copy is refused.
    EXPECT_EQ(message([&] { vault.save(receipt, false); }),
              "This receipt changed while it was open. Reopen it before saving.");
    // An id the library doesn't hold gets the same answer as a stale copy, even though the
    // revision is current.
    MobileReceipt unknown = saved;
    unknown.id = UUID::random();
    EXPECT_EQ(message([&] { vault.save(unknown, false); }),
              "This receipt changed while it was open. Reopen it before saving.");

    // Checking validates first and changes nothing on a refusal.
    const MobileLibrary before = vault.current();
    EXPECT_EQ(message([&] { vault.save(saved, true); }), "Check the merchant name first.");
    EXPECT_EQ(vault.current(), before);

    MobileReceipt complete = saved;
    complete.merchant = "BP";
    complete.day = "2025-03-04";
    complete.amount = -2500;
    // The refused attempts used up no revision, so this save makes revision 3 and the next one 4.
    vault.save(complete, true);
    EXPECT_EQ(stored(vault, id).review, ReceiptReview::checked);
    // Saving without the check turns a checked receipt back into a draft, so it has to be checked
    // again before a handoff.
    vault.save(stored(vault, id), false);
    EXPECT_EQ(stored(vault, id).review, ReceiptReview::draft);
    EXPECT_EQ(stored(vault, id).revision, 4);
}

TEST_F(CompanionVaultTest, SavingAMatchNeedsAnOpenSnapshotTransactionInTheSameCurrency) {
    vault.open();
    const UUID id = checkedReceipt(vault, "%PDF match");
    const std::string unavailable =
        "That transaction is unavailable, locked or uses a different currency. Remove the match first.";
    MobileReceipt receipt = stored(vault, id);
    receipt.transactionID = fuelTransaction;
    // Without a snapshot there is nothing to look the transaction up in, so the link is refused
    // like an unknown id.
    EXPECT_EQ(message([&] { vault.save(receipt, true); }), unavailable);  // no snapshot yet
    vault.connect(macSnapshot(Date{800'000'000}));
    receipt = stored(vault, id);
    // One target for each reason: locked, in NZD while the receipt is in AUD, and absent from the
    // snapshot. All three share one message.
    for (const UUID& target : {lockedTransaction, nzdTransaction, UUID::random()}) {
        receipt.transactionID = target;
        EXPECT_EQ(message([&] { vault.save(receipt, true); }), unavailable);
    }
    receipt.transactionID = fuelTransaction;
    // The same copy is still accepted after three refusals, which shows that they left the stored
    // revision alone.
    vault.save(receipt, true);
    EXPECT_EQ(stored(vault, id).transactionID, fuelTransaction);
}

TEST_F(CompanionVaultTest, ConnectTakesANewerSnapshotOfTheSameMacLibrary) {
    vault.open();
    const UUID listed = checkedReceipt(vault, "%PDF listed");
    const UUID unlisted = checkedReceipt(vault, "%PDF unlisted");
    MobileReceipt linked = stored(vault, unlisted);
    vault.connect(macSnapshot(Date{800'000'000}));
    linked = stored(vault, unlisted);
    // The link has to wait for the first connect, since save accepts a transaction only if the
    // stored snapshot holds it.
    linked.transactionID = fuelTransaction;
    vault.save(linked, true);

    // Phone tags stay; Mac tags are added in their phone spelling when one exists.
    EXPECT_EQ(vault.current().tags,
              (std::vector<std::string>{"Personal", "Tax", "Business", "Mixed", "Review", "Fuel"}));

    // The Mac lists one receipt and now reports the linked transaction as locked.
    CompanionHandoff next = macSnapshot(Date{800'000'000}, {{listed.text(), 3}});
    // Index 0 is fuelTransaction, by the order in macSnapshot().
    next.snapshot->transactions[0].locked = true;
    vault.connect(next);  // the same time is accepted
    // Revision 3 is the current one, reached by capture, extraction and save in checkedReceipt().
    EXPECT_EQ(stored(vault, listed).acknowledgedRevision, 3);
    EXPECT_EQ(stored(vault, unlisted).acknowledgedRevision, std::nullopt);
    // The link made earlier is now to a locked transaction, so the receipt gets a notice and
    // connect still succeeds. The listed receipt has no link and gets none.
    EXPECT_EQ(stored(vault, unlisted).issue,
              "Linked transaction is missing or locked on the Mac. Check the match before sending changes.");
    EXPECT_EQ(stored(vault, listed).issue, std::nullopt);

    // Taken after the accepted snapshot, so the comparison at the end shows that none of the three
    // refused files was written.
    const std::string libraryText = testfiles::readFile(libraryFile());
    EXPECT_EQ(message([&] { vault.connect(macSnapshot(Date{799'999'999})); }),
              "This snapshot is older than the one on this phone. Export a fresh copy from the Mac.");
    // The later time would pass the age check, so the refusal comes from the different library id.
    EXPECT_EQ(message([&] { vault.connect(macSnapshot(Date{900'000'000}, {}, UUID::random())); }),
              "This file belongs to a different wexlet library. It has not been merged.");
    MobileReceipt attached = stored(vault, listed);
    // This file carries the right library id but holds receipts, the direction from phone to Mac,
    // so connect has no snapshot to take from it.
    EXPECT_EQ(message([&] { vault.connect(CompanionHandoff(macLibrary, {{attached, BinaryData("%PDF listed")}})); }),
              "Choose the library file exported by wexlet on your Mac.");
    EXPECT_EQ(testfiles::readFile(libraryFile()), libraryText);
}

TEST_F(CompanionVaultTest, PreparingAHandoffWritesCheckedReceiptsAndRecordsTheExport) {
    vault.open();
    const UUID first = checkedReceipt(vault, "%PDF first", "BP");
    const UUID second = checkedReceipt(vault, "%PDF second", "Shell");
    const UUID draft = vault.capture("%PDF draft", "draft.pdf");
    const fs::path file = folder / "receipts.wexlet";
    // The receipt is already checked, so the missing snapshot is the one thing that stops this
    // handoff.
    EXPECT_EQ(message([&] { vault.prepareHandoff({first}, file); }),
              "Import a Mac library snapshot before preparing a handoff.");
    vault.connect(macSnapshot(Date{800'000'000}));

    const MobileLibrary before = vault.current();
    EXPECT_EQ(message([&] { vault.prepareHandoff({}, file); }), "Select at least one checked receipt.");
    // One unknown id stops the whole handoff instead of being skipped, so the user never gets a
    // file with fewer receipts than selected.
    EXPECT_EQ(message([&] { vault.prepareHandoff({first, UUID::random()}, file); }),
              "Select at least one checked receipt.");
    // The draft has no merchant yet, so this is the first message of validateChecked(). The valid
    // receipt beside it is not exported alone.
    EXPECT_EQ(message([&] { vault.prepareHandoff({first, draft}, file); }), "Check the merchant name first.");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(vault.current(), before);

    // Selected in the opposite order to the library, which shows below that the file follows the
    // library.
    vault.prepareHandoff({first, second}, file);
    const CompanionHandoff handoff = CompanionHandoff::read(file);
    EXPECT_EQ(handoff.kind, "receipts");
    EXPECT_EQ(handoff.libraryID, macLibrary);
    ASSERT_EQ(handoff.receipts.size(), 2u);
    EXPECT_EQ(handoff.receipts[0].receipt.id, second);  // library order, most recent first
    EXPECT_EQ(handoff.receipts[1].original.data, "%PDF first");
    EXPECT_EQ(handoff.receipts[1].receipt.exportedRevision, std::nullopt);  // the file holds the receipt as it was
    for (const UUID& id : {first, second}) {
        // Recording the export must not raise the revision. Otherwise the exported number would be
        // behind at once and handoffStatus() would show the receipt as merely saved.
        EXPECT_EQ(stored(vault, id).exportedRevision, stored(vault, id).revision);
        EXPECT_EQ(stored(vault, id).handoffStatus(), "File prepared · delivery unconfirmed");
    }
    EXPECT_EQ(stored(vault, draft).exportedRevision, std::nullopt);

    // An original altered on the phone is caught before anything is recorded.
    testfiles::writeFile(vault.originalURL(stored(vault, first)), "%PDF changed");
    // Removes the file of the first export, so the check below shows that the refused handoff
    // wrote none.
    fs::remove(file);
    EXPECT_EQ(message([&] { vault.prepareHandoff({first}, file); }),
              "A receipt attachment is invalid or its checksum does not match.");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(CompanionVaultTest, TagsAreRenamedOnlyOnThePhoneAndAddedOnce) {
    vault.open();
    const UUID id = vault.capture("%PDF tagged", "tagged.pdf");
    MobileReceipt receipt = stored(vault, id);
    receipt.tags = {"Mixed", "Review"};
    vault.save(receipt, false);
    vault.connect(macSnapshot(Date{800'000'000}));
    const std::string notUnique = "Choose a unique tag name. Merge tags on your Mac.";

    vault.renameTag("Mixed", "MIXED");  // a change of letter case of the same tag
    // The renamed tag keeps its place in the list instead of moving to the end.
    EXPECT_EQ(vault.current().tags[3], "MIXED");
    EXPECT_EQ(stored(vault, id).tags, (std::vector<std::string>{"MIXED", "Review"}));
    // Capture gives revision 1, the save 2 and the rename 3; the connect in between adds none.
    EXPECT_EQ(stored(vault, id).revision, 3);

    const std::string libraryText = testfiles::readFile(libraryFile());
    // " táx " folds to the same key as the existing "Tax". Renaming onto it would merge two tags,
    // which is left to the Mac.
    EXPECT_EQ(message([&] { vault.renameTag("MIXED", " táx "); }), notUnique);
    EXPECT_EQ(message([&] { vault.renameTag("MIXED", "   "); }), notUnique);
    // "Business" is among the tags of the connected snapshot and "Mixed" is not, which is why one
    // rename is refused and the other went through.
    EXPECT_EQ(message([&] { vault.renameTag("Business", "Company"); }),
              "Rename shared Mac tags on the Mac, then import a fresh snapshot. This keeps all desktop references "
              "consistent.");
    // Adding a known or blank tag does nothing and raises no error, whereas renaming to one is
    // refused.
    vault.addTag(" business ");
    vault.addTag(" \n ");
    EXPECT_EQ(testfiles::readFile(libraryFile()), libraryText);

    vault.addTag("travel");
    EXPECT_EQ(vault.current().tags.back(), "Travel");
    vault.renameTag("Review", "checked later");
    // The new name stands where the old one was. The tags of the receipt are not sorted again, or
    // "Checked later" would come before "MIXED".
    EXPECT_EQ(stored(vault, id).tags, (std::vector<std::string>{"MIXED", "Checked later"}));
}

TEST_F(CompanionVaultTest, ProfileChangesOnlyLaterCaptures) {
    vault.open();
    const UUID before = vault.capture("%PDF before", "before.pdf");
    // The currency is copied into a receipt when it is captured, so the earlier one stays in AUD
    // and its amount keeps its meaning.
    vault.profile("New Zealand", "NZD");
    const UUID after = vault.capture("%PDF after", "after.pdf");
    EXPECT_EQ(stored(vault, before).currency, "AUD");
    EXPECT_EQ(stored(vault, after).currency, "NZD");
    // Read by a new vault from disk, to show that the profile was stored with the library.
    const MobileLibrary reopened = CompanionVault(folder.path()).open();
    EXPECT_EQ(reopened.country, "New Zealand");
    EXPECT_EQ(reopened.currency, "NZD");
}
