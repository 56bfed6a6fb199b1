#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "../settings/TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"
#include "shell/ContentView.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionInspector.hpp"
#include "transactions/TransactionReviewWindow.hpp"
#include "transactions/TransactionsPage.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

TEST(ReviewPlacement, BesideTheLibraryWindowOrAsItsSheet) {
    struct Case {
        const char* name;
        QRect available;
        QRect parent;
        bool sheet;
        std::optional<QRect> movedParent;
        QRect review;
        QSize sheetSize;
    };
    const Case cases[] = {
        // Room on the right: the library window stays, the review sits 8 to its right.
        {"fits", QRect(0, 25, 1440, 875), QRect(0, 25, 960, 800), false, std::nullopt, QRect(968, 25, 430, 800), {}},
        // Too wide: narrowed to 1,440 − 438 = 1,002 at the left edge, same top and height.
        {"narrowed", QRect(0, 25, 1440, 875), QRect(0, 60, 1200, 700), false, QRect(0, 60, 1002, 700),
         QRect(1010, 60, 430, 700), {}},
        // Narrow enough but too far right: moved to the left edge.
        {"moved", QRect(0, 25, 1440, 875), QRect(300, 25, 980, 875), false, QRect(0, 25, 980, 875), QRect(988, 25, 430, 875), {}},
        // Taller than the screen's free area: the review keeps within it.
        {"clipped", QRect(0, 25, 1440, 875), QRect(0, 0, 960, 950), false, std::nullopt, QRect(968, 25, 430, 875), {}},
        // 1,300 < 960 + 438: the sheet, 520 wide and max(min(V.h − 100, parent h − 80), 500) high.
        {"sheet", QRect(0, 25, 1300, 875), QRect(0, 25, 1280, 820), true, std::nullopt, QRect(), QSize(520, 740)},
        {"short sheet", QRect(0, 25, 1000, 560), QRect(0, 25, 990, 540), true, std::nullopt, QRect(), QSize(520, 500)},
        {"tiny sheet", QRect(0, 0, 560, 700), QRect(0, 0, 560, 700), true, std::nullopt, QRect(), QSize(480, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReviewPlacement p = ReviewPlacement::place(c.available, c.parent, 960);
        EXPECT_EQ(p.sheet, c.sheet);
        if (c.sheet) {
            EXPECT_EQ(p.sheetSize, c.sheetSize);
            continue;
        }
        EXPECT_EQ(p.parent, c.movedParent);
        EXPECT_EQ(p.review, c.review);
    }
}

// The titles of the alerts asked so far.
std::vector<std::string> alertTitles(const testing::ScriptedPanels& panels) {
    std::vector<std::string> out;
    for (const Alert& alert : panels.alerts) out.push_back(alert.title);
    return out;
}

// The demo library's main window content on the Transactions page, with scripted alerts.
struct ReviewHarness {
    testing::DemoLibrary demo;
    std::shared_ptr<testing::ScriptedPanels> alerts = std::make_shared<testing::ScriptedPanels>();
    std::unique_ptr<ContentView> view;
    TransactionsPage* page = nullptr;

    ReviewHarness() {
        demo.store->setPanels(alerts);
        UserSetup setup = demo.store->setup();
        setup.completed = true;
        demo.store->saveSetup(setup);
        view = std::make_unique<ContentView>(*demo.store, *demo.preferences, demo.desktop, demo.info,
                                             std::vector<std::string>{}, "Transactions");
        // The main window's minimum width, and a wide screen, so the review goes beside the window.
        view->setMinimumWidth(960);
        view->resize(1280, 820);
        // A wide screen, so the review goes beside the window.
        view->reviewWindow()->availableArea = [](const QWidget&) { return QRect(0, 0, 1600, 900); };
        view->show();
        QCoreApplication::processEvents();
        page = qobject_cast<TransactionsPage*>(view->hostedPage());
    }
    TransactionReviewWindow& review() { return *view->reviewWindow(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTableView* table = page->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(page->model()->index(row, TransactionsTableModel::merchantColumn)).center());
    }
    UUID idAt(int row) { return view->rows()[static_cast<std::size_t>(row)].id; }
    TransactionInspector* inspector() { return review().content() ? review().content()->inspector() : nullptr; }
    void typeTags(const char* text) { emit inspector()->tagsField()->textEdited(QString::fromUtf8(text)); }
};

TEST(TransactionReviewWindow, KeepEditingSnapsTheSelectionBackAndDiscardShowsTheNewRow) {
    ReviewHarness h;
    ASSERT_NE(h.page, nullptr);
    ASSERT_GT(h.view->rows().size(), 3u);
    const UUID first = h.idAt(0), second = h.idAt(1);
    h.click(0);
    ASSERT_TRUE(h.review().visible());
    EXPECT_EQ(h.review().selectedID(), first);
    QDialog* window = h.review().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Transaction review"));
    h.typeTags("Meals");
    ASSERT_TRUE(h.review().dirty());

    // Another row: the question waits until the table's own handling is over.
    h.alerts->alertAnswers = {std::size_t(0)};  // Keep editing
    h.click(1);
    EXPECT_TRUE(alertTitles(*h.alerts).empty());
    ASSERT_TRUE(processUntil([&] { return !alertTitles(*h.alerts).empty(); }));
    EXPECT_EQ(alertTitles(*h.alerts), std::vector<std::string>{"Discard unsaved transaction edits?"});
    EXPECT_EQ(h.view->state().selection, std::set<UUID>{first});
    EXPECT_EQ(h.review().selectedID(), first);
    EXPECT_EQ(h.inspector()->editor().tags, "Meals");
    EXPECT_TRUE(h.page->table()->isEnabled());

    // Ctrl-click a second row: closing asks too, and keeping snaps back again.
    h.alerts->alertAnswers = {std::size_t(0)};
    h.click(1, Qt::ControlModifier);
    ASSERT_TRUE(processUntil([&] { return alertTitles(*h.alerts).size() == 2; }));
    EXPECT_EQ(h.view->state().selection, std::set<UUID>{first});
    EXPECT_TRUE(h.review().visible());

    // Discarding shows the newly clicked row in a fresh editor, in the same window.
    h.alerts->alertAnswers = {std::size_t(1)};
    h.click(1);
    ASSERT_TRUE(processUntil([&] { return h.review().selectedID() == second; }));
    EXPECT_EQ(h.view->state().selection, std::set<UUID>{second});
    EXPECT_FALSE(h.review().dirty());
    EXPECT_EQ(h.review().window(), window);
    EXPECT_EQ(h.inspector()->editor().transaction().id, second);
}

TEST(TransactionReviewWindow, ClosingHidesTheWindowAndTheNextShowReusesIt) {
    ReviewHarness h;
    const UUID first = h.idAt(0);
    ASSERT_TRUE(h.review().show(first, [] {}));
    QDialog* window = h.review().window();
    // Showing the same row again asks nothing and keeps the typed text.
    h.typeTags("Fuel");
    EXPECT_TRUE(h.review().show(first, [] {}));
    EXPECT_TRUE(alertTitles(*h.alerts).empty());
    EXPECT_EQ(h.inspector()->editor().tags, "Fuel");
    // The close button asks while dirty; "Keep editing" leaves everything as it was.
    h.alerts->alertAnswers = {std::size_t(0)};
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(h.review().visible());
    h.alerts->alertAnswers = {std::size_t(1)};
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(h.review().visible());
    EXPECT_EQ(h.review().selectedID(), std::nullopt);
    EXPECT_TRUE(h.review().close());
    ASSERT_TRUE(h.review().show(h.idAt(1), [] {}));
    EXPECT_EQ(h.review().window(), window);
    EXPECT_TRUE(window->isVisible());

    // A deleted row leaves "Transaction no longer available" in the open window.
    ASSERT_TRUE(h.demo.store->deleteTransactions({h.idAt(1)}));
    EXPECT_EQ(h.review().content()->inspector(), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("transactionUnavailable")), nullptr);
}

TEST(TransactionReviewWindow, BesideTheWindowItNarrowsItAndGivesTheFrameBackAfterwards) {
    ReviewHarness h;
    h.view->setGeometry(0, 0, 1280, 820);
    const QRect before = h.view->geometry();
    ASSERT_TRUE(h.review().show(h.idAt(0), [] {}));
    EXPECT_FALSE(h.review().sheetMode());
    EXPECT_EQ(h.view->frameGeometry().width(), 1600 - 438);
    const QRect review = h.review().window()->frameGeometry();
    EXPECT_EQ(review.x(), h.view->frameGeometry().right() + 1 + 8);
    EXPECT_EQ(review.width(), 430);
    ASSERT_TRUE(h.review().close());
    EXPECT_EQ(h.view->geometry(), before);

    // On a narrow screen the same window is the sheet form, and stays one.
    h.review().availableArea = [](const QWidget&) { return QRect(0, 0, 1300, 900); };
    ASSERT_TRUE(h.review().show(h.idAt(0), [] {}));
    EXPECT_TRUE(h.review().sheetMode());
    // max(min(900 − 100, window height − 80), 500), of the window's frame.
    EXPECT_EQ(h.review().window()->size(), QSize(520, std::min(800, h.view->frameGeometry().height() - 80)));
    EXPECT_EQ(h.view->geometry(), before);
    h.review().availableArea = [](const QWidget&) { return QRect(0, 0, 1600, 900); };
    ASSERT_TRUE(h.review().show(h.idAt(1), [] {}));
    EXPECT_TRUE(h.review().sheetMode());
}

TEST(TransactionReviewWindow, SaveAndNextWalksTheUntaggedRowsAndAPageChangeClosesTheReview) {
    ReviewHarness h;
    h.demo.preferences->setFlag(PreferenceKeys::suggestMerchantBatch.key, false);
    const std::size_t untagged = h.view->rows().size();
    const UUID first = h.idAt(0);
    h.click(0);
    ASSERT_EQ(h.review().selectedID(), first);
    h.inspector()->editor().suggestMerchantBatch = false;
    h.typeTags("Meals");
    h.inspector()->saveNextButton()->click();
    // With "Hide tagged" on the saved row has left the list; the next one shows.
    ASSERT_TRUE(processUntil([&] { return h.review().selectedID() && *h.review().selectedID() != first; }));
    EXPECT_EQ(h.view->rows().size(), untagged - 1);
    EXPECT_EQ(h.view->state().selection, std::set<UUID>{h.idAt(0)});
    EXPECT_EQ(*h.review().selectedID(), h.idAt(0));

    // Changing page with kept edits changes the page and leaves the review open.
    h.typeTags("Fuel");
    h.alerts->alertAnswers = {std::size_t(0)};
    h.view->choose("Rules");
    EXPECT_EQ(h.view->state().page, "Rules");
    EXPECT_TRUE(h.review().visible());
    EXPECT_EQ(h.inspector()->editor().tags, "Fuel");
    h.alerts->alertAnswers = {std::size_t(1)};
    h.view->choose("Transactions");
    EXPECT_FALSE(h.review().visible());
}

// The list by keys: the review follows the arrows without taking the keys from the list; Return
// moves them into the review, whose Escape hands them back; typed letters pick no row; Ctrl+F
// goes to the search field and Delete asks about the selection.
TEST(TransactionReviewWindow, TheListKeepsTheKeysWhileTheReviewFollowsIt) {
    ReviewHarness h;
    QTableView* table = h.page->table();
    QApplication::setActiveWindow(h.view.get());
    h.click(0);
    ASSERT_TRUE(h.review().visible());
    table->setFocus(Qt::OtherFocusReason);
    for (int row : {1, 2}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(h.view->state().selection, std::set<UUID>{h.idAt(row)});
        EXPECT_EQ(h.review().selectedID(), h.idAt(row));
        EXPECT_EQ(QApplication::focusWidget(), table);
        EXPECT_EQ(QApplication::activeWindow(), h.view.get());
    }
    EXPECT_TRUE(h.review().window()->testAttribute(Qt::WA_ShowWithoutActivating));

    // A typed letter neither moves the selection nor opens anything.
    QTest::keyClicks(table, QStringLiteral("wk"));
    EXPECT_EQ(h.view->state().selection, std::set<UUID>{h.idAt(2)});

    // Return: the keys go to the review's tag field; Escape there brings them back.
    QTest::keyClick(table, Qt::Key_Return);
    QDialog* window = h.review().window();
    EXPECT_EQ(window->focusWidget(), static_cast<QWidget*>(h.inspector()->tagsField()->lineEdit()));
    QApplication::setActiveWindow(window);
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(processUntil([&] { return QApplication::focusWidget() == table; }));
    EXPECT_TRUE(h.review().visible());
    EXPECT_EQ(h.review().selectedID(), h.idAt(2));

    // Ctrl+F: the search field.
    QApplication::setActiveWindow(h.view.get());
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Search transactions"));

    // Delete asks about the selection; Escape keeps every row.
    const std::size_t count = h.demo.store->data().transactions.size();
    table->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(h.view->state().confirmDeleteTransactions);
    auto* box = qobject_cast<QMessageBox*>(h.view->sheet(QStringLiteral("confirmDeleteTransactions")));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(processUntil([&] { return box->isVisible(); }));
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    EXPECT_TRUE(processUntil([&] { return !h.view->state().confirmDeleteTransactions; }));
    EXPECT_EQ(h.demo.store->data().transactions.size(), count);
}

// A right-click opens the menu of the selection: it selects nothing of its own, so the review
// does not open for the row under the pointer.
TEST(TransactionReviewWindow, ARightClickActsOnTheSelection) {
    ReviewHarness h;
    h.click(0);
    h.click(1, Qt::ControlModifier);
    const std::set<UUID> both{h.idAt(0), h.idAt(1)};
    ASSERT_EQ(h.view->state().selection, both);
    ASSERT_FALSE(h.review().visible());
    QTableView* table = h.page->table();
    const QPoint at = table->visualRect(h.page->model()->index(3, TransactionsTableModel::merchantColumn)).center();
    QStringList shown;
    QTimer::singleShot(0, [&] {
        if (QMenu* menu = h.page->contextMenu()) {
            for (QAction* action : menu->actions())
                if (action->isEnabled()) shown << action->text();
            menu->close();
        }
    });
    QTest::mousePress(table->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &menu);
    QTest::mouseRelease(table->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(h.view->state().selection, both);
    EXPECT_FALSE(h.review().visible());
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("Edit selected…")});
}

// The review follows the library: a deleted row drops its unsaved edits (no question about a
// row that is gone), and an undo of the deletion shows it again.
TEST(TransactionReviewWindow, TheReviewFollowsADeletionAndItsUndo) {
    ReviewHarness h;
    Store& store = *h.demo.store;
    const UUID first = h.idAt(0);
    h.click(0);
    ASSERT_TRUE(h.review().visible());
    h.typeTags("Meals");
    ASSERT_TRUE(h.review().dirty());
    ASSERT_TRUE(store.deleteTransactions({first}));
    EXPECT_EQ(h.inspector(), nullptr);
    EXPECT_FALSE(h.review().dirty());
    ASSERT_TRUE(store.undo());
    ASSERT_NE(h.inspector(), nullptr);
    EXPECT_EQ(h.inspector()->editor().transaction().id, first);
    const QWidget* unavailable = h.review().window()->findChild<QWidget*>(QStringLiteral("transactionUnavailable"));
    EXPECT_TRUE(!unavailable || unavailable->isHidden());
    // Moving on asks nothing: the edits went with the deleted row.
    h.click(1);
    EXPECT_TRUE(processUntil([&] { return h.review().selectedID() == h.idAt(1); }));
    EXPECT_TRUE(alertTitles(*h.alerts).empty());
}

// Counts the message boxes shown anywhere in the application while it lives.
struct ShownMessageBoxes : QObject {
    int count = 0;
    ShownMessageBoxes() { qApp->installEventFilter(this); }
    ~ShownMessageBoxes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) ++count;
        return false;
    }
};

// A save the locked quarter refuses shows its sentence once, in the editor's red line; the
// library window's alert does not show it again, and the typed tags stay.
TEST(TransactionReviewWindow, ARefusedSaveShowsItsSentenceOnceInTheEditor) {
    ReviewHarness h;
    Store& store = *h.demo.store;
    h.demo.lockFirstQuarter();
    Transaction row;
    row.source.date = Calendar::date(2024, 8, 20);
    row.source.amount = -3300;
    row.merchant = "Quarter Supplies";
    row.currency = "AUD";
    ASSERT_TRUE(store.perform("Add row", [&](AppData& d) { d.transactions.push_back(row); })) << store.error().value_or("");
    ASSERT_TRUE(h.review().show(row.id, [] {}));
    h.inspector()->editor().suggestMerchantBatch = false;
    const std::string tags = store.data().business.workspace;
    h.typeTags(tags.c_str());
    const std::size_t undo = store.undoCount();
    ShownMessageBoxes boxes;
    h.inspector()->saveButton()->click();
    processUntil([] { return false; }, 100);
    const QString refusal = QStringLiteral("Q1 FY2024 is locked. Reopen it with an adjustment note before editing.");
    EXPECT_EQ(h.inspector()->failureText(), refusal);
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(h.view->errorAlert(), nullptr);
    EXPECT_EQ(store.error(), std::nullopt);
    EXPECT_EQ(store.undoCount(), undo);
    EXPECT_EQ(h.inspector()->editor().tags, tags);
    EXPECT_TRUE(h.review().dirty());

    // A refusal that no screen takes into its own line still reaches the window's alert.
    store.setError(std::string("The statement could not be read."));
    ASSERT_TRUE(processUntil([&] { return h.view->errorAlert() != nullptr; }));
    EXPECT_EQ(h.view->errorAlert()->informativeText(), QStringLiteral("The statement could not be read."));
    EXPECT_EQ(boxes.count, 1);
    h.view->errorAlert()->buttons().front()->click();
}

}  // namespace
}  // namespace wexlet
