// Attaching receipts through the Store, with real text recognition of rendered receipts.
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/OriginalFiles.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// The name is joined to the fixture folder without a check that the file exists, so a mistyped
// name shows up later, as a failed attachment or read.
std::filesystem::path receiptFixture(const char* name) { return std::filesystem::path(WEXLET_RECEIPT_FIXTURES) / name; }

// Background work goes through held, so a test decides when it proceeds: attachReceipt returns
// with the work still pending, the test can look at or change the library in between, and finish,
// finishAll or work then lets it go on.
class ReceiptAttachment : public OperationsTest {
protected:
    // The amount and the day agree with what recognition is expected to find on the fixture
    // receipt: -3690 here is money spent, and the receipt's total reads as 3690 without the sign.
    Transaction purchase = transaction("CORNER HARDWARE", -3690, Calendar::date(2024, 8, 15));
    // Files to attach are made here, outside the library's root, so they never count as stored
    // copies.
    TemporaryFolder picked;

    void SetUp() override {
        OperationsTest::SetUp();
        // This has to happen before a test attaches a file, or the work would not wait in held.
        store->setExecutor(held);
        // This is an undo step of its own, which is why two attachments later bring undoCount to
        // 3.
        change([&](AppData& d) { d.transactions.push_back(purchase); });
    }

    // The first seven characters of a day such as 2024-08-15 are its year and month, 2024-08. The
    // day is today, not the one printed on the receipt, so a receipt from August 2024 is still
    // filed under the current month.
    std::string monthFolder() const { return "Receipts/" + Day::text(Date::now()).substr(0, 7); }
    std::size_t storedCopies() const {
        const auto folder = root() / monthFolder();
        // directory_iterator throws on a missing folder, and the month folder need not exist
        // before the first copy is stored.
        if (!std::filesystem::exists(folder)) return 0;
        // The empty braces are a default directory_iterator, which marks the end, so the distance
        // is the number of entries in the folder.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

TEST_F(ReceiptAttachment, ARenderedReceiptIsStoredReadInTheBackgroundAndRecorded) {
    const auto file = receiptFixture("receipt.png");
    // Taken before the attachment starts, as the lower bound for createdAt further down.
    const Date before = Date::now();
    store->attachReceipt(file, purchase.id);
    // While the text is read the receipt is only a stored copy, and the Store is busy.
    EXPECT_TRUE(store->busy());
    EXPECT_EQ(held->pending(), 1u);
    EXPECT_TRUE(store->data().receipts.empty());
    EXPECT_EQ(storedCopies(), 1u);
    held->finishAll();

    // The optional is read only when the expectation fails, which is just when it holds a message,
    // so an absent error is never dereferenced.
    EXPECT_FALSE(store->error()) << *store->error();
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(store->notice(), "Add receipt");
    // An ASSERT, since going on with an empty list would make the index on the next line invalid.
    ASSERT_EQ(store->data().receipts.size(), 1u);
    const Receipt& r = store->data().receipts[0];
    EXPECT_EQ(r.filename, "receipt.png");
    // The stored name comes from the receipt's id and keeps only the extension of the original, so
    // two files of the same name cannot overwrite each other.
    EXPECT_EQ(r.storedPath, monthFolder() + "/" + r.id.text() + ".png");
    EXPECT_EQ(readFile(root() / r.storedPath), readFile(file));
    EXPECT_EQ(r.sha256, digest(readFile(file)));
    EXPECT_EQ(r.merchant, "CORNER HARDWARE PTY LTD");
    EXPECT_EQ(r.abn, "ABN 51 824 753 556");
    EXPECT_EQ(r.date, Calendar::date(2024, 8, 15));
    EXPECT_EQ(r.amount, 3690);
    EXPECT_EQ(r.gst, 335);
    EXPECT_NE(r.text.find("CORNER HARDWARE"), std::string::npos);
    EXPECT_EQ(r.confidence, "OCR suggestion — verify");
    EXPECT_GE(r.createdAt, before);
    EXPECT_EQ(r.transactionID, purchase.id);
    // The link is kept on both sides: the receipt names the transaction, and the transaction lists
    // the receipt.
    EXPECT_EQ(store->data().transactions[0].receiptIDs, std::vector<UUID>{r.id});
    EXPECT_EQ(store->data().audit.back().entityID, r.id);

    // This reads the library from its files again, so the comparison shows that the receipt was
    // saved and not just held in memory.
    const auto onDisk = Store::prepareOpen(root());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(withoutAudit(*onDisk), withoutAudit(store->data()));
}

TEST_F(ReceiptAttachment, AnUnreadableFileIsRecordedWithANoteForManualEntry) {
    // A receipt type that recognition cannot read is still attached, with one full stop per
    // sentence in its note.
    const auto file = picked / "scan.png";
    // The extension passes the type check although the bytes are no PNG, so the failure comes from
    // recognition, after the copy has been stored.
    writeFile(file, "these bytes are no picture");
    store->attachReceipt(file, std::nullopt);
    held->finishAll();
    EXPECT_FALSE(store->error()) << *store->error();
    ASSERT_EQ(store->data().receipts.size(), 1u);
    const Receipt& r = store->data().receipts[0];
    EXPECT_EQ(r.storedPath, monthFolder() + "/" + r.id.text() + ".png");
    EXPECT_EQ(r.notes, "OCR unavailable: Unsupported image. Enter details manually.");
    EXPECT_EQ(r.confidence, Receipt::defaultConfidence);
    EXPECT_EQ(r.amount, 0);
    // An unread total is 0, while unread GST is absent, which keeps it apart from a GST of zero.
    EXPECT_FALSE(r.gst);
    EXPECT_FALSE(r.transactionID);
    // A receipt's date is a day: the day of the attachment.
    EXPECT_EQ(r.date, Calendar::startOfDay(r.createdAt));
}

// Only originals the library can open and thumbnail again are stored: GIF, BMP, WebP and a
// name without an extension are refused with the sentence naming the types taken, before any
// copy is made; a real TIFF named ".tif" is TIFF and is stored and read.
TEST_F(ReceiptAttachment, OnlyReceiptTypesAreStoredAndATifIsTiff) {
    writeFile(picked / "scan.bmp", "BM bytes");
    writeFile(picked / "scan.webp", "RIFF bytes");
    writeFile(picked / "scan", "no extension");
    const std::filesystem::path refused[] = {receiptFixture("receipt.gif"), picked / "scan.bmp", picked / "scan.webp",
                                             picked / "scan"};
    for (const auto& file : refused) {
        SCOPED_TRACE(file);
        // An error left by the previous file would otherwise hide a missing or wrong one for this
        // file.
        store->setError(std::nullopt);
        // Collecting the answers in a list checks the number of calls too: one empty entry means
        // told once without a receipt, while an empty list would mean never told.
        std::vector<std::optional<UUID>> told;
        store->attachReceipt(file, purchase.id, [&](std::optional<UUID> id) { told.push_back(id); });
        held->finishAll();
        EXPECT_EQ(store->error(), "“" + file.filename().string() +
                                      "” is not a receipt file. Add PDF, PNG, JPEG, HEIC, HEIF or TIFF files.");
        EXPECT_EQ(told, std::vector<std::optional<UUID>>{std::nullopt});
        EXPECT_FALSE(store->busy());
    }
    EXPECT_TRUE(store->data().receipts.empty());
    EXPECT_EQ(storedCopies(), 0u);

    store->setError(std::nullopt);
    store->attachReceipt(receiptFixture("receipt.tif"), purchase.id);
    held->finishAll();
    EXPECT_FALSE(store->error()) << *store->error();
    ASSERT_EQ(store->data().receipts.size(), 1u);
    const Receipt& tiff = store->data().receipts[0];
    // The extension stays as it was given; it is not turned into .tiff.
    EXPECT_EQ(tiff.storedPath, monthFolder() + "/" + tiff.id.text() + ".tif");
    EXPECT_EQ(tiff.confidence, "OCR suggestion — verify");
    EXPECT_EQ(tiff.amount, 3690);
    EXPECT_EQ(OriginalFiles::open(root(), tiff.storedPath).readAll(), readFile(receiptFixture("receipt.tif")));
}

TEST_F(ReceiptAttachment, FilesAreCheckedForSizeBeforeTheyAreRead) {
    const auto largest = picked / "largest.pdf";
    writeFile(largest, "");
    // resize_file brings the empty file to its length without the test having to build 50 MB of
    // content. The limit is decimal and inclusive: 50,000,000 bytes pass and 50,000,001 are
    // refused.
    std::filesystem::resize_file(largest, 50'000'000);
    const auto larger = picked / "larger.pdf";
    writeFile(larger, "");
    std::filesystem::resize_file(larger, 50'000'001);
    const auto missing = picked / "missing.png";
    // A folder named like a receipt passes the type check and fails the read.
    const auto folder = picked / "folder.pdf";
    std::filesystem::create_directory(folder);

    struct Case {
        std::filesystem::path file;
        // No value means that the file is expected to be attached.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {larger, "Receipt exceeds 50 MB."},
        {missing, "Could not read the file “" + missing.string() + "”: No such file or directory."},
        {folder, "Could not read the file “" + folder.string() + "”: Not a regular file."},
        {largest, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        store->setError(std::nullopt);
        std::vector<std::optional<UUID>> told;
        store->attachReceipt(c.file, std::nullopt, [&](std::optional<UUID> id) { told.push_back(id); });
        held->finishAll();
        EXPECT_EQ(store->error(), c.error);
        EXPECT_FALSE(store->busy());
        ASSERT_EQ(told.size(), 1u);
        // The completion gets an id exactly when the case expects no error.
        EXPECT_EQ(told[0].has_value(), !c.error);
    }
    // Of the four files only largest.pdf is recorded. It passes the size check, but its content is
    // no readable PDF, so it carries a note.
    ASSERT_EQ(store->data().receipts.size(), 1u);
    EXPECT_EQ(store->data().receipts[0].notes, "OCR unavailable: Unable to read PDF. Enter details manually.");
    EXPECT_EQ(storedCopies(), 1u);
}

TEST_F(ReceiptAttachment, WhatChangesDuringRecognitionIsRespected) {
    const auto file = receiptFixture("receipt.png");

    // The transaction was deleted meanwhile: the receipt is kept without a link.
    store->attachReceipt(file, purchase.id);
    // The deletion falls between the start of the attachment and its end, so the id handed to
    // attachReceipt no longer names a transaction when the receipt is recorded.
    store->deleteTransactions({purchase.id});
    ASSERT_FALSE(store->error());
    held->finishAll();
    EXPECT_FALSE(store->error()) << *store->error();
    ASSERT_EQ(store->data().receipts.size(), 1u);
    EXPECT_FALSE(store->data().receipts[0].transactionID);

    // The stored copy vanished meanwhile: nothing is recorded that names a missing file.
    std::vector<std::optional<UUID>> told;
    store->attachReceipt(file, std::nullopt, [&](std::optional<UUID> id) { told.push_back(id); });
    // work is called apart from finishAll so that the copy can be removed after the background
    // part and before the receipt is recorded.
    held->work();
    const auto copies = std::filesystem::directory_iterator(root() / monthFolder());
    // The test has not been told the new receipt's id yet, so it finds the new copy by exclusion:
    // whatever does not carry the first receipt's id is removed.
    for (const auto& entry : copies)
        if (entry.path().filename().string().find(store->data().receipts[0].id.text()) == std::string::npos)
            std::filesystem::remove(entry.path());
    held->finishAll();
    EXPECT_EQ(store->error(), "The stored copy of the receipt “receipt.png” is missing. The receipt was not added.");
    EXPECT_EQ(store->data().receipts.size(), 1u);
    EXPECT_FALSE(store->busy());
    EXPECT_EQ(told, std::vector<std::optional<UUID>>{std::nullopt});

    // The step itself is refused: the completion is told no receipt.
    told.clear();
    store->attachReceipt(file, std::nullopt, [&](std::optional<UUID> id) { told.push_back(id); });
    // The trigger is set after the attachment has started, so the copy and the recognition go
    // through and the save at the end is what fails.
    sql("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    held->finishAll();
    EXPECT_EQ(store->data().receipts.size(), 1u);
    EXPECT_EQ(told, std::vector<std::optional<UUID>>{std::nullopt});
}

TEST_F(ReceiptAttachment, OverlappingAttachmentsKeepTheStoreBusyUntilTheLastEnds) {
    const auto file = receiptFixture("receipt.png");
    std::vector<std::optional<UUID>> first, second;
    store->attachReceipt(file, std::nullopt, [&](std::optional<UUID> id) { first.push_back(id); });
    store->attachReceipt(file, std::nullopt, [&](std::optional<UUID> id) { second.push_back(id); });
    // One of two attachments has ended. A plain flag cleared here would report the Store idle
    // while the other still runs.
    held->finish();
    EXPECT_TRUE(store->busy());
    held->finish();
    EXPECT_FALSE(store->busy());
    // The same file twice: two receipts with one fingerprint, two copies; each completion
    // is told its own receipt, not whichever was added last.
    ASSERT_EQ(store->data().receipts.size(), 2u);
    EXPECT_EQ(first, std::vector<std::optional<UUID>>{store->data().receipts[0].id});
    EXPECT_EQ(second, std::vector<std::optional<UUID>>{store->data().receipts[1].id});
    EXPECT_EQ(store->data().receipts[0].sha256, store->data().receipts[1].sha256);
    EXPECT_NE(store->data().receipts[0].storedPath, store->data().receipts[1].storedPath);
    EXPECT_EQ(storedCopies(), 2u);
    // One step from SetUp and one for each attachment: 1 + 2 = 3, so the receipts can be undone
    // separately.
    EXPECT_EQ(store->undoCount(), 3u);
}

TEST_F(ReceiptAttachment, ChosenReceiptsAreAttachedOneAfterAnother) {
    // A cancelled panel changes nothing.
    panels->fileAnswers.push_back({});
    store->chooseReceipts(purchase.id);
    EXPECT_FALSE(store->busy());
    ASSERT_EQ(panels->filePanels.size(), 1u);
    EXPECT_EQ(panels->filePanels[0].types, (std::vector<ContentType>{ContentType::image, ContentType::pdf}));
    EXPECT_TRUE(panels->filePanels[0].multiple);

    // A failing file does not stop the next one.
    panels->fileAnswers.push_back({picked / "missing.png", receiptFixture("receipt.png"), receiptFixture("text-layer.pdf")});
    store->chooseReceipts(purchase.id);
    EXPECT_TRUE(store->busy());
    // Three files were chosen, yet one job waits at a time and two finishes end the run: the
    // missing file fails without queuing a job, then the PNG and the PDF follow in turn.
    EXPECT_EQ(held->pending(), 1u);
    held->finish();
    EXPECT_TRUE(store->busy());
    EXPECT_EQ(held->pending(), 1u);
    held->finish();
    EXPECT_FALSE(store->busy());
    ASSERT_EQ(store->data().receipts.size(), 2u);
    EXPECT_EQ(store->data().receipts[0].amount, 3690);
    EXPECT_EQ(store->data().receipts[1].merchant, "Northside Energy quarterly account");
    EXPECT_EQ(store->data().transactions[0].receiptIDs,
              (std::vector<UUID>{store->data().receipts[0].id, store->data().receipts[1].id}));
    // The first file's error is still there after the two later files succeeded, so the user gets
    // to see it.
    EXPECT_EQ(store->error(), "Could not read the file “" + (picked / "missing.png").string() + "”: No such file or directory.");
}

TEST_F(ReceiptAttachment, ACompletionAfterTheStoreIsGoneDoesNothing) {
    store->attachReceipt(receiptFixture("receipt.png"), std::nullopt);
    // The Store is destroyed while its job is still queued. The completion that runs next must
    // notice this and not touch the destroyed object.
    store.reset();
    held->finishAll();
    EXPECT_EQ(held->pending(), 0u);
}

}  // namespace
