// The companion exchange screen over a real Store, against the files the phone's vault writes
// and reads, with scripted panels and a held executor.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "AppTestSupport.hpp"
#include "settings/CompanionView.hpp"
#include "shell/ScreenFactory.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "TestDoubles.hpp"
#include "TestFiles.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"
#include "WexletCompanion/CompanionVault.hpp"

namespace wexlet {
namespace {

namespace fs = std::filesystem;
using testing::ScratchLibrary;
using testing::ScriptedPanels;

// Plays both ends of the receipt exchange: a store with its companion screen, and a CompanionVault
// standing for the phone, passing files through one folder. The screen exports a library snapshot,
// the vault connects with it, captures a receipt and writes a handoff, and the screen reads that
// handoff, asks for confirmation and imports it. Answers to panels must be queued before the step
// that opens the panel. Reading a handoff is held back until the test releases the executor, which
// lets the tests look at the screen in between.
const char* const failedVerification = "An existing receipt original failed verification. Nothing was imported.";

// A library with the screen and the phone beside it.
struct Exchange {
    // The order of these members matters: store refers into library, and the folders and the vault
    // take their paths from it. Destruction runs backwards, so the screen in made goes before the
    // store it works on.
    ScratchLibrary library;
    Store& store = *library.store;
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<testing::HeldExecutor> executor = std::make_shared<testing::HeldExecutor>();
    fs::path phoneFolder = library.scratch.path() / "phone";
    fs::path carried = library.scratch.path() / "carried";
    CompanionVault vault{phoneFolder};
    std::unique_ptr<QWidget> made;
    // Points at the widget that made owns. It stays null if the factory built some other screen.
    CompanionView* view = nullptr;
    // The bytes captured on the phone; after the import the file under the library's root must
    // hold exactly these.
    const std::string original = "%PDF-1.7 Officeworks tax invoice";

    Exchange() {
        store.setPanels(panels);
        store.setExecutor(executor);
        // The folder must exist before the cancelled export is checked, because is_empty throws
        // for a missing path.
        fs::create_directories(carried);
        vault.open();
        made.reset(ScreenFactory(library.host.environment).companion());
        view = qobject_cast<CompanionView*>(made.get());
    }

    fs::path snapshotFile() const { return carried / CompanionTexts::snapshotName; }

    void exportSnapshot() {
        // The answer goes in before the click, since the save panel asks for it while the click is
        // being handled.
        panels->saveAnswers.push_back(snapshotFile());
        QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    }

    // The user carries the snapshot to the phone, and the phone checks one receipt and
    // writes its handoff.
    fs::path receiptsHandoff(UUID& receipt) {
        exportSnapshot();
        // The vault is connected with the snapshot just exported, so this helper also leaves the
        // library with an identity and one more undo step. Tests that count steps take their
        // starting number after calling it.
        vault.connect(CompanionHandoff::read(snapshotFile()));
        receipt = vault.capture(original, "IMG_0042.PDF");
        vault.extraction(receipt, "Officeworks", std::string("2025-03-03"), 3000, 273, "", "TAX INVOICE", std::nullopt);
        for (const MobileReceipt& r : vault.current().receipts)
            if (r.id == receipt) vault.save(r, true);
        const fs::path file = carried / "receipts.wexlet";
        vault.prepareHandoff({receipt}, file);
        return file;
    }

    // Chooses a file with the screen's button and lets the background reading finish.
    void choose(const fs::path& file) {
        panels->fileAnswers.push_back({file});
        QTest::mouseClick(view->chooseButton(), Qt::LeftButton);
        // Until this call the screen is still reading. A confirmation opens before choose returns,
        // so a test that expects one queues its alert answer first.
        executor->finishAll();
    }
};

TEST(CompanionTexts, ConfirmationCountsTheReceipts) {
    EXPECT_EQ(CompanionTexts::confirmationMessage(3),
              "3 receipt(s). Originals are preserved, duplicate IDs are handled safely, and receipt matches are validated "
              "again.");
}

TEST(CompanionView, TheIdentityStepHappensOnceAndTheSnapshotReadsBackOnThePhone) {
    Exchange e;
    ASSERT_NE(e.view, nullptr);
    // A cancelled save panel creates no identity and writes nothing.
    e.panels->saveAnswers.push_back(std::nullopt);
    QTest::mouseClick(e.view->exportButton(), Qt::LeftButton);
    EXPECT_EQ(e.panels->saveNames, std::vector<std::string>{"wexlet-Mac-library.wexlet"});
    EXPECT_FALSE(e.store.data().companionLibraryID);
    EXPECT_TRUE(fs::is_empty(e.carried));
    EXPECT_EQ(e.view->message(), "");

    // Counted after the cancelled export, so the one step added below belongs to the export that
    // went through.
    const auto steps = e.store.undoCount();
    e.exportSnapshot();
    ASSERT_TRUE(e.store.data().companionLibraryID);
    const UUID identity = *e.store.data().companionLibraryID;
    EXPECT_EQ(e.store.undoCount(), steps + 1);
    EXPECT_EQ(e.store.notice(), "Create iPhone library identity");
    EXPECT_EQ(e.view->message(), "Library snapshot saved. Send it to your iPhone and import it in Mac connection.");
    EXPECT_TRUE(e.view->messageLabel()->isVisibleTo(e.view));
    // Reads the file with the same call that feeds the vault, so the check covers what the phone
    // receives and not only that a file exists.
    const CompanionHandoff read = CompanionHandoff::read(e.snapshotFile());
    EXPECT_EQ(read.kind, "library");
    EXPECT_EQ(read.libraryID, identity);
    e.vault.connect(read);
    ASSERT_TRUE(e.vault.current().snapshot);
    EXPECT_EQ(e.vault.current().snapshot->id, identity);

    // Removing the first file makes the last check meaningful: the snapshot found there must come
    // from the second export. That export reuses the identity, so it adds no undo step.
    fs::remove(e.snapshotFile());
    e.exportSnapshot();
    EXPECT_EQ(e.store.data().companionLibraryID, identity);
    EXPECT_EQ(e.store.undoCount(), steps + 1);
    EXPECT_TRUE(fs::exists(e.snapshotFile()));
}

TEST(CompanionView, AReceiptsHandoffFromThePhoneImportsInOneStepWithItsOriginals) {
    Exchange e;
    UUID receipt;
    const fs::path file = e.receiptsHandoff(receipt);
    const auto steps = e.store.undoCount();

    // Reading happens in the background; the button waits meanwhile.
    e.panels->fileAnswers.push_back({file});
    QTest::mouseClick(e.view->chooseButton(), Qt::LeftButton);
    // The panel is opened with no type filter.
    EXPECT_EQ(e.panels->filePanels.back().types, std::vector<ContentType>{});
    EXPECT_TRUE(e.view->reading());
    EXPECT_FALSE(e.view->chooseButton()->isEnabled());
    EXPECT_TRUE(e.panels->alerts.empty());
    // Past half a second the screen shows how far the reading has come.
    EXPECT_FALSE(e.view->progress()->isVisibleTo(e.view));
    // processUntil runs the event loop for up to 3000 ms, so the bar can appear while the held
    // executor has done nothing; that is why its value is still 0 on the next line.
    EXPECT_TRUE(testing::processUntil([&] { return e.view->progress()->isVisibleTo(e.view); }, 3000));
    EXPECT_EQ(e.view->progress()->value(), 0);
    e.executor->work();
    EXPECT_TRUE(testing::processUntil([&] { return e.view->progress()->value() == 2; }, 3000));
    // Index 0 is "Import receipts". It is queued before finishAll, because the confirmation opens
    // when the reading ends.
    e.panels->alertAnswers.push_back(std::size_t(0));
    e.executor->finishAll();
    EXPECT_FALSE(e.view->reading());
    EXPECT_TRUE(e.view->chooseButton()->isEnabled());
    EXPECT_FALSE(e.view->progress()->isVisibleTo(e.view));

    ASSERT_EQ(e.panels->alerts.size(), 1u);
    EXPECT_EQ(e.panels->alerts[0].title, "Import these checked iPhone receipts?");
    EXPECT_EQ(e.panels->alerts[0].informative, CompanionTexts::confirmationMessage(1));
    EXPECT_EQ(e.panels->alerts[0].buttons, (std::vector<std::string>{"Import receipts", "Cancel"}));
    // The receipt and its original arrive as a single undoable step.
    EXPECT_EQ(e.store.undoCount(), steps + 1);
    EXPECT_EQ(e.store.notice(), "Import iPhone receipt handoff");
    ASSERT_EQ(e.store.data().receipts.size(), 1u);
    const Receipt& imported = e.store.data().receipts[0];
    EXPECT_EQ(imported.id, receipt);
    // The stored name is made from the receipt's id and not from the phone's "IMG_0042.PDF", and
    // the extension is in lower case.
    EXPECT_EQ(imported.storedPath, "Receipts/Companion/" + receipt.text() + ".pdf");
    EXPECT_EQ(testfiles::readFile(e.store.root() / imported.storedPath), e.original);
    EXPECT_EQ(e.view->message(),
              "Receipt handoff imported. Export a fresh library snapshot to acknowledge delivery on the iPhone.");
    // After a successful import the handoff is still held; only the cancelled dialog below clears
    // it.
    ASSERT_NE(e.view->incoming(), nullptr);

    // "Cancel" in the dialog imports nothing and forgets the handoff.
    e.panels->alertAnswers.push_back(std::size_t(1));
    e.choose(file);
    EXPECT_EQ(e.view->incoming(), nullptr);
    EXPECT_EQ(e.store.undoCount(), steps + 1);
}

TEST(CompanionView, RefusedHandoffsAndOriginalsChangeNothing) {
    Exchange e;
    UUID receipt;
    const fs::path file = e.receiptsHandoff(receipt);
    // The path where the import would put this receipt's original, so a case can place something
    // in its way beforehand.
    const fs::path stored = e.store.root() / "Receipts" / "Companion" / (receipt.text() + ".pdf");
    const fs::path elsewhere = e.carried / "elsewhere.pdf";
    // Holds the right bytes on purpose: when the link case points here, the content matches and
    // the refusal must be due to the link itself.
    testfiles::writeFile(elsewhere, e.original);

    struct Case {
        const char* name;
        fs::path chosen;
        std::function<void()> prepare;
        bool confirmed;  // the dry run passes, so the dialog opens and the import is asked for
        std::string sentence;
    };
    // The first three cases fail while the file is read, so no dialog opens. The last two use the
    // good handoff and fail after the user has confirmed. The link case has to stay last, because
    // the checks after the loop look at what it leaves on disk.
    const Case cases[] = {
        {"a library handoff", e.snapshotFile(), [] {}, false,
         "Choose a receipt handoff from the iPhone, not a library snapshot from this computer."},
        {"a missing file", e.carried / "gone.wexlet", [] {}, false,
         "This handoff file could not be read: No such file or directory."},
        {"an empty file", e.carried / "empty.wexlet", [&] { testfiles::writeFile(e.carried / "empty.wexlet", ""); }, false,
         "This handoff file is empty. Prepare the handoff again and send the new file."},
        {"a mismatching original", file, [&] { testfiles::writeFile(stored, "%PDF-1.7 another invoice"); }, true,
         failedVerification},
        {"a symbolic-link original", file,
         [&] {
             // The loop has just removed the Receipts folder, and a link cannot be created in a
             // folder that does not exist.
             fs::create_directories(stored.parent_path());
             fs::create_symlink(elsewhere, stored);
         },
         true, failedVerification},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case placed there; otherwise create_symlink would fail on the
        // existing file.
        fs::remove_all(e.store.root() / "Receipts");
        c.prepare();
        const auto steps = e.store.undoCount();
        const std::size_t alerts = e.panels->alerts.size();
        e.store.setError(std::nullopt);
        // An answer is queued only where a dialog is expected. One left over would be taken by a
        // later case.
        if (c.confirmed) e.panels->alertAnswers.push_back(std::size_t(0));
        e.choose(c.chosen);
        EXPECT_EQ(e.store.error(), c.sentence);
        EXPECT_EQ(e.panels->alerts.size(), alerts + (c.confirmed ? 1 : 0));
        EXPECT_EQ(e.store.undoCount(), steps);
        EXPECT_TRUE(e.store.data().receipts.empty());
        // This is still the message of the export in receiptsHandoff: a refusal is reported
        // through the store's error and does not replace it.
        EXPECT_EQ(e.view->message(), "Library snapshot saved. Send it to your iPhone and import it in Mac connection.");
        EXPECT_FALSE(e.view->reading());
    }
    // Reading follows the link, so this compares the file it points to; the next check shows that
    // the link was not replaced by a real file.
    EXPECT_EQ(testfiles::readFile(stored), e.original);  // the link's target, untouched
    EXPECT_TRUE(fs::is_symlink(stored));
}

}  // namespace
}  // namespace wexlet
