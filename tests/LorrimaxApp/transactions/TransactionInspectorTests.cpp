/*
 * Drives the transaction editor, its split sheet and the merchant-wide proposal as live Qt
 * widgets, then compares what they show with what the store holds. Each test builds its own
 * library, puts a widget over one row or proposal, and acts through clicks, keystrokes or emitted
 * signals. Host callbacks record what the editor reports to its surroundings, and scripted panels
 * answer its alerts, so an answer has to be queued before the click that asks. Moving on and
 * closing can arrive through the event loop, which is why events are processed before such results
 * are checked. The undo count serves as the measure of whether the store was changed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../settings/TagRuleTestSupport.hpp"
#include "LongNames.hpp"
#include "TestDoubles.hpp"
#include "kit/Kit.hpp"
#include "transactions/MerchantClassificationView.hpp"
#include "shell/ScreenFactory.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// The titles of the alerts asked so far.
std::vector<std::string> alertTitles(const testing::ScriptedPanels& panels) {
    // Keeps the order in which the alerts were raised, so comparing the whole vector checks their
    // number and order as well as their wording.
    std::vector<std::string> out;
    for (const Alert& alert : panels.alerts) out.push_back(alert.title);
    return out;
}

// Lets a closing sheet finish and leave the editor.
void processUntilSheetGone(TransactionInspector& inspector) {
    // Waits on splitSheet() itself, because a test that opens the split again straight away could
    // otherwise pick up the sheet that is still closing.
    testing::processUntil([&] { return inspector.splitSheet() == nullptr; }, 2000);
}

// Adds two rows of one merchant on one day (a merchant-wide proposal's source and its other row).
std::pair<Transaction, Transaction> addTwoRowsOf(Store& store, const std::string& merchant, Date date, std::int64_t amount) {
    // The two rows differ only in the id each gets on construction; every field set below is the
    // same for both.
    Transaction a, b;
    for (Transaction* t : {&a, &b}) {
        t->source.date = date;
        t->source.amount = amount;
        t->merchant = merchant;
        t->currency = "AUD";
    }
    // EXPECT is used because ASSERT can only return from a void function and this one returns the
    // pair. Callers therefore check HasFailure() before they rely on the rows being in the store.
    EXPECT_TRUE(store.perform("Add rows", [&](AppData& d) {
        d.transactions.push_back(a);
        d.transactions.push_back(b);
    })) << store.error().value_or("");
    return {a, b};
}

// Gives a pointer into the store's own data, or null when no row fits. Tests that go on to change
// the store copy the row first, since an edit may replace what the pointer refers to. Starting
// without tags means that any tag seen later came from the test's own steps.
const Transaction* firstUntagged(const AppData& data) {
    return data.transactions.find_if([](const Transaction& t) { return t.tags.empty() && !t.excluded; });
}

// The factory hands back a plain QWidget in both cases, so the cast to TransactionInspector is
// what tells the editor from the notice shown for a missing row.
TEST(TransactionInspector, TheFactoryMakesTheEditorOrSaysTheRowIsGone) {
    testing::DemoLibrary demo;
    ScreenFactory factory(demo.host.environment);
    const Transaction* row = firstUntagged(demo.store->data());
    ASSERT_NE(row, nullptr);
    std::unique_ptr<QWidget> made(factory.transactionInspector(row->id));
    auto* inspector = qobject_cast<TransactionInspector*>(made.get());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->headerAmountText().toStdString(), Money::currency(row->source.amount, row->currency));
    // With no tab named, the editor opens on "Tags & Tax"; the loop below passes each tab by name
    // and expects exactly that one to be selected.
    EXPECT_EQ(inspector->tabs()->selection(), "Tags & Tax");
    for (const char* tab : {"Details", "Tags & Tax", "GST", "Evidence"}) {
        std::unique_ptr<QWidget> opened(factory.transactionInspector(row->id, tab));
        auto* shown = qobject_cast<TransactionInspector*>(opened.get());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->tabs()->selection(), tab);
    }
    // A fresh random id matches no row, which forces the notice instead of the editor.
    std::unique_ptr<QWidget> gone(factory.transactionInspector(UUID::random()));
    EXPECT_EQ(gone->objectName(), QStringLiteral("transactionUnavailable"));
    EXPECT_NE(gone->findChild<QLabel*>(), nullptr);
    // The notice may hold several labels, so the title is looked for among all of them rather than
    // taken from the first.
    bool titled = false;
    for (QLabel* label : gone->findChildren<QLabel*>()) titled |= label->text() == QStringLiteral("Transaction no longer available");
    EXPECT_TRUE(titled);
}

// Follows one edit from typing to save: the host hears "dirty" on the first edit and "clean" after
// the quick action, and only then is it told to move on.
TEST(TransactionInspector, TypingSavingAndWorkMoveOnThroughTheHost) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // A copy, because the save below changes the stored row and the id is still needed to find it
    // again.
    const Transaction row = *firstUntagged(store.data());
    int nexts = 0;
    std::vector<bool> dirty;
    InspectorHost host;
    host.next = [&] { ++nexts; };
    host.dirtyChanged = [&](bool d) { dirty.push_back(d); };
    TransactionInspector inspector(demo.host.environment, row, host);
    // Turns the merchant-wide suggestion off so that the save concerns this row alone.
    inspector.editor().suggestMerchantBatch = false;
    inspector.resize(430, 760);

    // Emitting the edit signal stands in for typing, so the window needs neither to be shown nor
    // to have focus.
    emit inspector.tagsField()->textEdited(QStringLiteral("Travel"));
    ASSERT_FALSE(dirty.empty());
    EXPECT_TRUE(dirty.back());
    EXPECT_EQ(inspector.chipTexts(), std::vector<QString>{QStringLiteral("Travel")});
    // "Work" is reachable by its shortcut only while its group is open; typed tags stay.
    inspector.moreToggle()->click();
    QAbstractButton* work = inspector.button(QStringLiteral("Work"));
    ASSERT_NE(work, nullptr);
    work->click();
    const Transaction* saved = store.data().transactions.find_if([&](const Transaction& t) { return t.id == row.id; });
    // The one click on "Work" saved the typed "Travel" along with its own effects: it added "Tax",
    // confirmed the tax status and set the work share to 100.
    EXPECT_EQ(saved->tags, (std::vector<std::string>{"Tax", "Travel"}));
    EXPECT_EQ(saved->tax, TaxStatus::confirmed);
    EXPECT_EQ(saved->workPercent, 100);
    EXPECT_EQ(inspector.savedText(), QStringLiteral("Saved"));
    EXPECT_FALSE(dirty.back());
    // The host's next runs after the click has finished.
    EXPECT_EQ(nexts, 0);
    QApplication::processEvents();
    EXPECT_EQ(nexts, 1);
    // History lists the save at the top.
    inspector.historyToggle()->click();
    ASSERT_FALSE(inspector.historyActions().empty());
    EXPECT_EQ(inspector.historyActions().front(), QStringLiteral("Update transaction"));
}

// Three 120-character tags (one without a space) wrap onto lines of chips cut at their end:
// the reimbursed amount, the work-related amount and the potential claim stay inside the
// editor's width at the size of its sheet in the smallest window.
TEST(TransactionInspector, LongTagsWrapAndEveryAmountStaysInTheTab) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    ASSERT_TRUE(testing::lengthenNames(store));
    const Transaction row = store.data().transactions[0];
    // The wrapping checks mean nothing with fewer tags, so the test stops here if the lengthened
    // row does not carry at least three.
    ASSERT_GE(row.tags.size(), 3u);
    InspectorHost host;
    TransactionInspector inspector(demo.host.environment, row, host);
    inspector.resize(440, 650 - 60);
    inspector.show();
    QApplication::processEvents();
    ASSERT_EQ(inspector.tabs()->selection(), "Tags & Tax");
    const auto chips = inspector.findChildren<Chip*>();
    ASSERT_GE(chips.size(), 3);
    // Collects the top edge of each visible chip. Chips on one line share a top, so tops of 40, 40
    // and 70 give two entries, and two or more entries prove that the chips wrapped.
    std::set<int> lines;
    for (const Chip* chip : chips) {
        if (!chip->isVisibleTo(&inspector)) continue;
        // Chips are nested inside other widgets, so their position is mapped to the editor before
        // it is compared with the editor's width.
        const QRect at(chip->mapTo(&inspector, QPoint(0, 0)), chip->size());
        EXPECT_GE(at.left(), 0);
        EXPECT_LE(at.right(), inspector.width());
        lines.insert(at.top());
        // The drawn text may be cut, so the tooltip has to carry the whole of it.
        EXPECT_EQ(chip->toolTip(), chip->text());
    }
    EXPECT_GE(lines.size(), 2u);
    for (QWidget* field : std::initializer_list<QWidget*>{inspector.reimbursementField(), inspector.workAmountField(),
                                                          inspector.claimLabel()}) {
        SCOPED_TRACE(field->accessibleName().toStdString());
        ASSERT_TRUE(field->isVisibleTo(&inspector));
        const QRect at(field->mapTo(&inspector, QPoint(0, 0)), field->size());
        EXPECT_GE(at.left(), 0);
        EXPECT_LE(at.right(), inspector.width());
        // Being inside the editor is not enough: a field squeezed below its minimum hint would fit
        // and still not show its amount.
        EXPECT_GE(field->width(), field->minimumSizeHint().width());
    }
    // The editor sits in a rounded outline drawn over its edge: a gray line down its side, the
    // window's background beyond the curve of a corner.
    auto* outline = inspector.findChild<QWidget*>(QStringLiteral("roundedOutline"));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->geometry(), inspector.rect());
    EXPECT_TRUE(outline->isVisible());
    // The outline covers the whole editor, so hit-testing has to pass over it; otherwise it would
    // take the clicks meant for the controls beneath.
    EXPECT_EQ(inspector.childAt(inspector.width() / 2, inspector.height() / 2) == outline, false);
    const QImage shot = inspector.grab().toImage();
    const QColor background = inspector.palette().color(QPalette::Window);
    // Adds up the differences of the three colour channels: (240, 240, 240) against (230, 230,
    // 230) gives 30. The corner may differ from the background by at most 6, while the side line
    // has to differ by at least 20.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_LE(distance(shot.pixelColor(0, 0), background), 6);
    // Half of the image's own height is used, not the widget's, so the sample stays midway down
    // the side even if the grab is scaled for the screen.
    EXPECT_GE(distance(shot.pixelColor(0, shot.height() / 2), background), 20);
    // A picture is written only when the variable names a folder; the result of the test does not
    // depend on it.
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        inspector.grab().save(folder + QStringLiteral("/inspector-long-tags-960x650.png"));
}

// The work percentage field takes the number as typed: out of range or not a whole number, it
// is refused with the field's sentence and the draft keeps its percentage; never cut to other
// digits (150 to 15, -3 to 3).
TEST(TransactionInspector, AWorkPercentageOutOfRangeIsRefusedNeverCutToOtherDigits) {
    testing::DemoLibrary demo;
    const Transaction row = *firstUntagged(demo.store->data());
    InspectorHost host;
    TransactionInspector inspector(demo.host.environment, row, host);
    inspector.resize(430, 760);
    inspector.show();
    QSpinBox* field = inspector.workPercentField();
    // An empty stored value marks an entry that has to be refused.
    struct Case {
        const char* typed;
        std::optional<std::int64_t> stored;
    };
    // The order matters, as all cases run on one draft and a refusal is expected to leave the last
    // accepted number. 40 is stored and survives 150, -3, 101 and 4.5; then 100 and 7 are stored,
    // 1000 leaves 7, and 0 is stored last. The check after the loop relies on that final 0.
    const Case cases[] = {{"40", 40}, {"150", std::nullopt}, {"-3", std::nullopt}, {"101", std::nullopt},
                          {"4.5", std::nullopt}, {"100", 100}, {"+7", 7}, {"1000", std::nullopt}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::int64_t before = inspector.editor().draft.workPercent;
        // Selecting everything makes the keys replace the old number instead of adding digits to
        // it.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        const std::int64_t expected = c.stored.value_or(before);
        EXPECT_EQ(inspector.editor().draft.workPercent, expected);
        // After a refusal the field itself goes back to the draft's number, so what is shown and
        // what would be saved stay the same.
        EXPECT_EQ(field->value(), expected);
        // An accepted entry also has to clear the sentence left by an earlier refusal, as 100 does
        // after 4.5.
        EXPECT_EQ(inspector.failureText().toStdString(), c.stored ? "" : "Work percentage must be 0–100.");
    }
    // Leaving the field commits as Return does.
    field->selectAll();
    QTest::keyClicks(field, "150");
    emit field->editingFinished();
    EXPECT_EQ(inspector.editor().draft.workPercent, 0);
    EXPECT_EQ(inspector.failureText().toStdString(), "Work percentage must be 0–100.");
    // These refusals stay in the editor's own line and never become a store error.
    EXPECT_FALSE(demo.store->error().has_value());
}

// A refused "Save allocations" followed by Cancel leaves the editor with the split it had before
// the sheet opened: the refused lines never reach a later save, quick action or "Save & next".
TEST(TransactionInspector, CancelAfterARefusedSplitRestoresTheEditorsAllocation) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // The row has to start without a split, so that "restored" can be checked simply as an empty
    // allocation list.
    const Transaction* found = store.data().transactions.find_if(
        [](const Transaction& t) { return t.tags.empty() && !t.excluded && t.source.amount < -200 && t.allocations.empty(); });
    ASSERT_NE(found, nullptr);
    const Transaction row = *found;
    int nexts = 0;
    InspectorHost host;
    host.next = [&] { ++nexts; };
    // Shared with the store, so the test can queue answers and read the alerts while the store
    // uses the same object.
    auto panels = std::make_shared<testing::ScriptedPanels>();
    store.setPanels(panels);
    TransactionInspector inspector(demo.host.environment, row, host);
    inspector.editor().suggestMerchantBatch = false;
    inspector.resize(430, 760);
    inspector.show();

    // Opens the split sheet, adds one line too small to cover the row, has the save refused, then
    // cancels. It is run before each of the three ways of saving, with a different amount each
    // time.
    const auto splitOnce = [&](const char* amount, bool cancel) {
        QAbstractButton* split = inspector.button(QStringLiteral("Split transaction…"));
        ASSERT_NE(split, nullptr);
        split->click();
        Sheet* sheet = inspector.splitSheet();
        ASSERT_NE(sheet, nullptr);
        auto* view = sheet->findChild<AllocationView*>();
        ASSERT_NE(view, nullptr);
        QTest::keyClicks(view->labelField(), "Part");
        QTest::keyClicks(view->amountField(), amount);
        QPushButton* add = nullptr;
        QPushButton* save = nullptr;
        QPushButton* cancelButton = nullptr;
        for (QPushButton* b : view->findChildren<QPushButton*>()) {
            if (b->text() == "Add") add = b;
            if (b->text() == "Save allocations") save = b;
            if (b->text() == "Cancel") cancelButton = b;
        }
        ASSERT_TRUE(add && save && cancelButton);
        add->click();
        ASSERT_EQ(view->lines().size(), 1u);
        save->click();
        // rfind with position 0 is a starts-with test; the rest of the sentence is left out of the
        // comparison because it names the total, which depends on the row.
        EXPECT_EQ(view->failureText().toStdString().rfind("Allocation lines must total exactly ", 0), 0u);
        EXPECT_NE(inspector.splitSheet(), nullptr);  // stays open on a refusal
        if (cancel) {
            // The lines added are asked about before they go; the user lets them go.
            panels->alertAnswers.push_back(std::size_t{1});
            // Alerts pile up over the repeated calls, so the count just before the click is what
            // shows that this Cancel asked exactly once.
            const std::size_t asked = panels->alerts.size();
            cancelButton->click();
            ASSERT_EQ(panels->alerts.size(), asked + 1);
            EXPECT_EQ(panels->alerts.back().title, SplitModel::discardQuestion);
        }
        processUntilSheetGone(inspector);
    };
    splitOnce("1.00", true);
    EXPECT_TRUE(inspector.editor().draft.allocations.empty());

    // A plain save, the quick action and "Save & next" all go through afterwards.
    emit inspector.tagsField()->textEdited(QStringLiteral("Travel"));
    inspector.saveButton()->click();
    EXPECT_EQ(inspector.failureText(), QString());
    // Looks the row up by id and copies it on each call, so every check reads the store as it is
    // at that moment.
    const auto stored = [&] { return *store.data().transactions.find_if([&](const Transaction& t) { return t.id == row.id; }); };
    EXPECT_EQ(stored().tags, std::vector<std::string>{"Travel"});
    EXPECT_TRUE(stored().allocations.empty());

    splitOnce("2.00", true);
    inspector.moreToggle()->click();
    inspector.button(QStringLiteral("Work"))->click();
    QApplication::processEvents();
    EXPECT_EQ(inspector.failureText(), QString());
    EXPECT_EQ(stored().workPercent, 100);

    splitOnce("3.00", true);
    emit inspector.tagsField()->textEdited(QStringLiteral("Travel, Tax, Meals"));
    // The quick action above has already moved the host on, so the count is compared with its
    // value here and not with a fixed number.
    const int before = nexts;
    inspector.saveNextButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(inspector.failureText(), QString());
    EXPECT_EQ(stored().tags, (std::vector<std::string>{"Meals", "Tax", "Travel"}));
    EXPECT_TRUE(stored().allocations.empty());
    EXPECT_EQ(nexts, before + 1);
}

// Changes the row in the store while the editor holds an unsaved tag, to show that the two are
// merged: the outside change is taken in and the typing is kept.
TEST(TransactionInspector, AReceiptAttachedMeanwhileKeepsTypedTagsAndShowsTheReceipt) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const Transaction row = *firstUntagged(store.data());
    TransactionInspector inspector(demo.host.environment, row);
    emit inspector.tagsField()->textEdited(QStringLiteral("Meals"));
    Receipt receipt;
    receipt.filename = "lunch.pdf";
    receipt.merchant = "Cafe";
    receipt.gst = 120;
    receipt.storedPath = "Receipts/lunch.pdf";
    // The receipt and the row's reference to it are added in one step, so the editor is not told
    // of an id that has no receipt behind it.
    ASSERT_TRUE(store.perform("Add receipt", [&](AppData& d) {
        d.receipts.push_back(receipt);
        d.transactions.modify_if([&](const Transaction& t) { return t.id == row.id; },
                                 [&](Transaction& t) { t.receiptIDs.push_back(receipt.id); });
    }));
    EXPECT_EQ(inspector.editor().tags, "Meals");
    // The draft took the new receipt id from the store while its tags and its dirty state stayed
    // as they were.
    EXPECT_EQ(inspector.editor().draft.receiptIDs, std::vector<UUID>{receipt.id});
    EXPECT_TRUE(inspector.editor().isDirty());
    // "Use receipt GST" names the row's currency and opens the GST tab.
    QAbstractButton* use = inspector.button(qs("Use receipt GST " + Money::currency(120, row.currency)));
    ASSERT_NE(use, nullptr);
    use->click();
    EXPECT_EQ(inspector.tabs()->selection(), "GST");
    // Money is held in hundredths here, so the receipt's 120 appears as 1.20. It is only filled
    // in: confirming the GST is left to the user.
    EXPECT_EQ(inspector.gstField()->text(), QStringLiteral("1.20"));
    EXPECT_FALSE(inspector.editor().draft.gstConfirmed);
}

// Gives one row five receipts, of which only the last names an ordinary document inside the
// library, and checks what reaches the recording desktop.
TEST(TransactionInspector, HostileStoredPathsNeverReachTheDesktop) {
    testing::ScratchLibrary library;
    Store& store = *library.store;
    const std::filesystem::path root = store.root();
    std::filesystem::create_directories(root / "Receipts");
    std::ofstream(root / "Receipts" / "ok.pdf") << "%PDF-1.4";
    std::ofstream(root / "Receipts" / "run.desktop") << "[Desktop Entry]";
    // The outside file really exists, so a refusal cannot be put down to a missing file. The same
    // file is reached below by a relative path, an absolute path and a link.
    std::ofstream(root.parent_path() / "outside.pdf") << "%PDF-1.4";
    std::filesystem::create_symlink(root.parent_path() / "outside.pdf", root / "Receipts" / "link.pdf");

    Transaction t;
    t.source.amount = -1000;
    t.merchant = "Shop";
    t.currency = "AUD";
    // The permitted path has to stay last: the loop over the refusals stops one short of the end,
    // and the final click expects this one to open.
    const std::vector<std::string> paths{"../outside.pdf", (root.parent_path() / "outside.pdf").string(), "Receipts/link.pdf",
                                         "Receipts/run.desktop", "Receipts/ok.pdf"};
    std::vector<Receipt> receipts;
    for (const auto& path : paths) {
        Receipt r;
        r.filename = path;
        r.storedPath = path;
        t.receiptIDs.push_back(r.id);
        receipts.push_back(r);
    }
    ASSERT_TRUE(store.perform("Add rows", [&](AppData& d) {
        for (const auto& r : receipts) d.receipts.push_back(r);
        d.transactions.push_back(t);
    }));
    TransactionInspector inspector(library.host.environment, t);
    std::vector<QPushButton*> opens;
    for (QPushButton* b : inspector.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Open original")) opens.push_back(b);
    // The buttons are matched to the paths by position, so their number has to agree before either
    // list is indexed.
    ASSERT_EQ(opens.size(), paths.size());
    for (std::size_t i = 0; i + 1 < opens.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        // Clearing the error each time makes every refusal set its own, instead of passing on the
        // one before it.
        store.setError(std::nullopt);
        opens[i]->click();
        EXPECT_TRUE(library.desktop.files.empty());
        EXPECT_FALSE(inspector.failureText().isEmpty());
        EXPECT_TRUE(store.error().has_value());
    }
    opens.back()->click();
    ASSERT_EQ(library.desktop.files.size(), 1u);
    // Both sides are resolved first, so the comparison still holds when the scratch folder is
    // itself reached through a link.
    EXPECT_EQ(std::filesystem::weakly_canonical(library.desktop.files[0]), std::filesystem::weakly_canonical(root / "Receipts" / "ok.pdf"));
}

TEST(TransactionInspector, DoneAsksOnlyWhileDirtyAndDiscardTellsTheHostFirst) {
    testing::DemoLibrary demo;
    auto alerts = std::make_shared<testing::ScriptedPanels>();
    demo.store->setPanels(alerts);
    const Transaction row = *firstUntagged(demo.store->data());
    std::vector<std::string> calls;
    InspectorHost host;
    host.dirtyChanged = [&](bool d) { calls.push_back(d ? "dirty" : "clean"); };
    host.close = [&] { calls.push_back("close"); };
    TransactionInspector inspector(demo.host.environment, row, host);
    // Nothing has been edited yet, so Done closes without asking and without any report about the
    // dirty state.
    inspector.doneButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(alertTitles(*alerts).empty());
    EXPECT_EQ(calls, std::vector<std::string>{"close"});

    calls.clear();
    emit inspector.tagsField()->textEdited(QStringLiteral("Meals"));
    alerts->alertAnswers = {std::size_t(2)};  // Keep editing
    inspector.doneButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(alertTitles(*alerts), std::vector<std::string>{"Save transaction changes before closing?"});
    // Choosing to keep editing adds nothing to the record: the host is neither told "clean" nor
    // asked to close.
    EXPECT_EQ(calls, std::vector<std::string>{"dirty"});
    alerts->alertAnswers = {std::size_t(1)};  // Discard changes
    inspector.doneButton()->click();
    QApplication::processEvents();
    // The record was not cleared, so it holds both attempts. "clean" has to come before "close",
    // so that a host which holds on to a dirty editor already knows it may let go.
    EXPECT_EQ(calls, (std::vector<std::string>{"dirty", "clean", "close"}));
    EXPECT_TRUE(demo.store->data().transactions.find_if([&](const Transaction& t) { return t.id == row.id; })->tags.empty());
}

TEST(MerchantClassificationView, ARefusedApplyKeepsItsRedLineAndLeavesNoErrorBehind) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    demo.lockFirstQuarter();
    // Two rows of one merchant inside the locked quarter: giving one the business tag would
    // move it into the lodged figures, so the step is refused.
    const Date inQuarter = Calendar::date(2024, 8, 20);
    const Transaction a = addTwoRowsOf(store, "Quarter Supplies", inQuarter, -3300).first;
    ASSERT_FALSE(HasFailure());
    MerchantClassification proposal;
    proposal.merchant = "Quarter Supplies";
    proposal.sourceID = a.id;
    // Uses the workspace's own tag as the store has it, so the test does not depend on the demo's
    // wording.
    proposal.tags = {store.data().business.workspace};
    MerchantClassificationView view(demo.host.environment, proposal);
    // The source row is not counted among the others, so two stored rows give 1 here, on the
    // button and in the table.
    EXPECT_EQ(view.headerText(), QStringLiteral("1 other transactions found"));
    EXPECT_EQ(view.applyButton()->text(), QStringLiteral("Apply to all 1"));
    EXPECT_EQ(view.table()->model()->rowCount(), 1);
    const std::size_t undo = store.undoCount();
    // An earlier message is planted so that the empty error afterwards shows that apply() cleared
    // it, not merely that none was ever set.
    store.setError(std::string("An earlier message"));
    EXPECT_FALSE(view.apply());
    EXPECT_EQ(view.failureText(), QStringLiteral("Q1 FY2024 is locked. Reopen it with an adjustment note before editing."));
    EXPECT_EQ(store.error(), std::nullopt);
    // An unchanged undo count shows that the refused step left nothing behind to undo.
    EXPECT_EQ(store.undoCount(), undo);
}

// The proposal's header keeps to one line and its table shows each row's status whole, with a
// 120-character merchant taking what is left of the row.
TEST(MerchantClassificationView, TheHeaderAndTheStatusColumnShowWhole) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const std::string merchant = testing::longName("Quarter Supplies", false);
    const Transaction a = addTwoRowsOf(store, merchant, Calendar::date(2025, 3, 20), -3300).first;
    ASSERT_FALSE(HasFailure());
    MerchantClassification proposal;
    proposal.merchant = merchant;
    proposal.sourceID = a.id;
    proposal.tags = {"Travel"};
    MerchantClassificationView view(demo.host.environment, proposal);
    view.show();
    QApplication::processEvents();
    QTableView* table = view.table();
    ASSERT_EQ(table->model()->rowCount(), 1);
    const QModelIndex status = table->model()->index(0, 3);
    EXPECT_EQ(status.data().toString(), QStringLiteral("Tax not assessed"));
    // The column has to hold the full text in the table's font with 6 pixels to spare, so the
    // status is not shortened.
    EXPECT_GE(table->columnWidth(3), table->fontMetrics().horizontalAdvance(status.data().toString()) + 6);
    // The header's length is the sum of the column widths; keeping it within the viewport means no
    // sideways scrolling, even with the long merchant.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    const QLabel* header = nullptr;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == view.headerText()) header = label;
    ASSERT_NE(header, nullptr);
    // The height the label needs at its present width shows whether it wraps: with a line spacing
    // of 17, a second line would bring it to 34 and fail.
    EXPECT_LT(header->heightForWidth(header->width()), 2 * header->fontMetrics().lineSpacing());
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        view.grab().save(folder + QStringLiteral("/merchant-proposal.png"));
}

// Return on the merchant-wide proposal never changes the merchant's other transactions: it is
// "Only this transaction". Escape is "Cancel".
TEST(MerchantClassificationView, ReturnKeepsTheClassificationToThisTransaction) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const auto rows = addTwoRowsOf(store, "Corner Bakery", Calendar::date(2025, 3, 20), -1200);
    const Transaction& a = rows.first;
    const Transaction& b = rows.second;
    ASSERT_FALSE(HasFailure());
    MerchantClassification proposal;
    proposal.merchant = "Corner Bakery";
    proposal.sourceID = a.id;
    proposal.tags = {"Meals"};
    // Both keys are tried on a fresh view with the same proposal, which works because neither of
    // them may change the store.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(int(key));
        auto* view = new MerchantClassificationView(demo.host.environment, proposal);
        QSignalSpy cancelled(view, &MerchantClassificationView::cancelled);
        // A guarded pointer, because the sheet may be deleted once it closes; the check below
        // accepts either a deleted or a hidden sheet.
        QPointer<Sheet> sheet = MerchantClassificationView::sheet(view, &demo.window);
        sheet->show();
        ASSERT_EQ(view->applyButton()->text(), QStringLiteral("Apply to all 1"));
        const std::size_t undo = store.undoCount();
        // The key goes to whichever widget has the focus, as a real key press would, and to the
        // sheet itself when none has.
        QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet.data(), key);
        EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
        // Both keys close the sheet, so the signal is what tells them apart: Escape cancels,
        // Return does not.
        EXPECT_EQ(cancelled.count(), key == Qt::Key_Escape ? 1 : 0);
        EXPECT_EQ(store.undoCount(), undo);
        EXPECT_TRUE(store.data().transactions.find_if([&](const Transaction& t) { return t.id == b.id; })->tags.empty());
    }
}

// A user's "&" is shown as written: a rule named "H&M classification" gives its suggestion
// button that text, with no Alt shortcut.
TEST(TransactionInspector, ARulesAmpersandShowsAsItselfWithNoShortcut) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    Transaction row;
    row.source.date = Calendar::date(2025, 3, 20);
    row.source.amount = -4500;
    row.source.description = "H&M STORE 12";
    row.merchant = "H&M";
    row.currency = "AUD";
    Rule rule;
    rule.name = "H&M classification";
    rule.mode = "Suggested";
    // The condition matches the row's merchant, which is what makes the rule offer a suggestion
    // for it.
    rule.conditions = {RuleCondition{"Merchant contains", "H&M"}};
    rule.addTags = "Clothing";
    ASSERT_TRUE(store.perform("Add row and rule", [&](AppData& d) {
        d.transactions.push_back(row);
        d.rules.push_back(rule);
    }));
    TransactionInspector inspector(demo.host.environment, row);
    inspector.moreToggle()->click();  // "More actions and history"
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : inspector.findChildren<QAbstractButton*>())
        if (b->text().startsWith(QStringLiteral("Apply suggestion"))) button = b;
    ASSERT_NE(button, nullptr);
    // Qt reads a single "&" in button text as a shortcut marker and draws "&&" as one "&". text()
    // returns the escaped form, so the doubled sign is what has to be found here.
    EXPECT_EQ(button->text(), QStringLiteral("Apply suggestion: H&&M classification"));
    // With a single "&" before the M, Qt would have made Alt+M a shortcut and this sequence would
    // not be empty.
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
    EXPECT_EQ(literal("Fish & Chips & Co"), QStringLiteral("Fish && Chips && Co"));
}

// The split editor's entry row: Return adds its line (never saves the sheet), and a refused
// line is said once, in the sheet's line, not again in the window's alert.
TEST(AllocationView, ReturnAddsTheLineAndARefusalIsSaidOnce) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const Transaction* row = firstUntagged(store.data());
    ASSERT_NE(row, nullptr);
    TransactionInspector inspector(demo.host.environment, *row);
    inspector.button(QString::fromUtf8("Split transaction…"))->click();
    Sheet* sheet = inspector.splitSheet();
    ASSERT_NE(sheet, nullptr);
    auto* split = sheet->findChild<AllocationView*>();
    ASSERT_NE(split, nullptr);
    const std::size_t undo = store.undoCount();
    sheet->show();
    // Keyboard focus needs an active window, so the sheet is made active before the amount field
    // asks for the focus.
    QApplication::setActiveWindow(sheet);
    split->labelField()->setText(QStringLiteral("Desk"));
    split->amountField()->setFocus();
    // Zero is not a positive amount, so Return has to be refused with the sheet's own sentence
    // while the store's error stays empty.
    split->amountField()->setText(QStringLiteral("0"));
    QTest::keyClick(split->amountField(), Qt::Key_Return);
    EXPECT_EQ(split->failureText(), QString::fromUtf8(SplitModel::positiveMessage));
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_TRUE(split->lines().empty());
    split->amountField()->setText(QStringLiteral("5.00"));
    QTest::keyClick(split->amountField(), Qt::Key_Return);
    // The second Return adds the line and clears the earlier refusal. The sheet stays open and the
    // undo count stays put, because the line lives only in the sheet until the allocations are
    // saved.
    EXPECT_EQ(split->lines().size(), 1u);
    EXPECT_TRUE(split->failureText().isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(store.undoCount(), undo);
}

}  // namespace
}  // namespace wexlet
