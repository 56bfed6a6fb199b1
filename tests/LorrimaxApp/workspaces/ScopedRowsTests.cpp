// The workspace's transaction table: its plain texts, its model and the section over a real Store.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "../AppTestSupport.hpp"
#include "TestDoubles.hpp"
#include "../transactions/StatementRows.hpp"
#include "transactions/BulkView.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "workspaces/ScopedRowsView.hpp"
#include "kit/Sheet.hpp"
#include "transactions/TransactionInspector.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// Negative cents are money out, positive cents money in. The shared helper knows no currency, so
// it is overwritten afterwards; that lets two rows of one table differ in it.
Transaction row(const std::string& merchant, std::int64_t cents, Date date, std::vector<std::string> tags = {},
                const std::string& currency = "AUD") {
    Transaction t = testing::statementRow(merchant.c_str(), date, cents, std::move(tags));
    t.currency = currency;
    return t;
}

// Reads the display text through the model's own indexes, so the result follows the current sort
// order and not the order in which rows were handed in.
std::vector<std::string> column(const ScopedRowsModel& model, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r, c).data().toString().toStdString());
    return out;
}

TEST(ScopedRows, TextsTargetsAndTheSelectionHandedOn) {
    // The count has no singular form: one row gives "1 transactions".
    EXPECT_EQ(ScopedRows::countText(0), "0 transactions");
    EXPECT_EQ(ScopedRows::countText(1), "1 transactions");

    WorkflowData workflow;
    OwnerEntity alex, twin;
    alex.name = "Alex";
    // Two owners under one id: the lookup must keep the first, so the order of the owners decides
    // which name is shown.
    twin.id = alex.id;
    twin.name = "Second with the same id";
    workflow.owners = {alex, twin};
    const auto owners = ScopedRows::ownerNames(workflow);
    EXPECT_EQ(ScopedRows::ownerName(owners, alex.id), "Alex");
    // An unknown id, an absent id and a workflow without this owner end in the same fallback text,
    // so a caller need not tell them apart.
    EXPECT_EQ(ScopedRows::ownerName(owners, UUID::random()), "Unassigned");
    EXPECT_EQ(ScopedRows::ownerName(owners, std::nullopt), "Unassigned");
    EXPECT_EQ(ScopedRows::ownerName(ScopedRows::ownerNames(WorkflowData{}), alex.id), "Unassigned");

    const Transaction a = row("A", -100, Calendar::date(2024, 8, 1)), b = row("B", -200, Calendar::date(2024, 9, 1));
    const RecordList<Transaction> rows{a, b};
    // Stands for a row that was selected and then filtered out: its id is still in the selection
    // but in no row.
    const UUID gone = UUID::random();
    // "Inspect…" walks the host's order, not the selection's.
    EXPECT_EQ(ScopedRows::inspectTarget(rows, {b.id, a.id})->id, a.id);
    // Having no target is a normal result, because the button can be enabled while its row is
    // gone.
    EXPECT_EQ(ScopedRows::inspectTarget(rows, {gone}), std::nullopt);
    // Only rows still shown reach the bulk sheet; an id no longer shown enables nothing.
    EXPECT_EQ(ScopedRows::bulkSelection(rows, {b.id, gone}), (std::set<UUID>{b.id}));
    // Applying needs at least one selected id among the rows. One hit is enough, so {a, gone}
    // enables it while {gone} and the empty selection do not.
    EXPECT_FALSE(ScopedRows::applyEnabled(rows, {gone}));
    EXPECT_FALSE(ScopedRows::applyEnabled(rows, {}));
    EXPECT_TRUE(ScopedRows::applyEnabled(rows, {a.id, gone}));
    // Takes the selection without the rows, so it can judge by the number of ids alone: exactly
    // one enables it, even an id no longer shown. inspectTarget then has to cope with the missing
    // row.
    EXPECT_TRUE(ScopedRows::inspectEnabled({gone}));
    EXPECT_FALSE(ScopedRows::inspectEnabled({a.id, b.id}));
    EXPECT_FALSE(ScopedRows::inspectEnabled({}));
}

TEST(ScopedRowsModel, CellsAndStableSortsByEachSortableColumn) {
    // Set before texts are made or compared, so the expected results do not hang on whichever
    // locale was current before.
    Text::setCurrentLocale("en_AU");
    WorkflowData workflow;
    OwnerEntity alex;
    alex.name = "Alex";
    workflow.owners = {alex};
    // The tags are stored as b, A and expected as "A, b": the cell sorts them for display.
    Transaction first = row("file10", -1234, Calendar::date(2024, 8, 1), {"b", "A"});
    first.ownerID = alex.id;
    // Shares its date with the row before it, so a date sort has a tie and must leave file10 ahead
    // of file9.
    Transaction sameDay = row("file9", 5000, Calendar::date(2024, 8, 1), {}, "USD");
    sameDay.tax = TaxStatus::confirmed;
    Transaction later = row("apple", -90000, Calendar::date(2024, 7, 1));
    later.postingDate = Calendar::date(2024, 12, 1);  // the posting date plays no part
    Transaction newest = row("Zed", 10, Calendar::date(2024, 9, 1));

    ScopedRowsModel model;
    // Attached before the rows are set, so it also watches the model's signals during setRows and
    // the sorts below. In Fatal mode a broken model contract aborts the run instead of failing one
    // expectation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(RecordList<Transaction>{first, sameDay, later, newest}, workflow);
    // No sort was asked for yet: the model starts with the newest date first, and the two rows of
    // 1 August keep the order they were given in.
    EXPECT_EQ(column(model, ScopedRowsModel::dateColumn),
              (std::vector<std::string>{"2024-09-01", "2024-08-01", "2024-08-01", "2024-07-01"}));
    EXPECT_EQ(column(model, ScopedRowsModel::merchantColumn), (std::vector<std::string>{"Zed", "file10", "file9", "apple"}));
    EXPECT_EQ(column(model, ScopedRowsModel::ownerColumn),
              (std::vector<std::string>{"Unassigned", "Alex", "Unassigned", "Unassigned"}));
    // Row 1 is file10 and row 2 is file9 in this starting order. Each amount is formatted in its
    // own row's currency, not in a common one.
    EXPECT_EQ(model.index(1, ScopedRowsModel::amountColumn).data().toString().toStdString(), Money::currency(-1234, "AUD"));
    EXPECT_EQ(model.index(2, ScopedRowsModel::amountColumn).data().toString().toStdString(), Money::currency(5000, "USD"));
    EXPECT_EQ(model.index(1, ScopedRowsModel::tagsColumn).data().toString(), "A, b");
    EXPECT_EQ(model.index(1, ScopedRowsModel::statusColumn).data().toString(), "Tax not assessed");
    EXPECT_EQ(model.headerData(ScopedRowsModel::ownerColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Owner");

    struct Case {
        int column;
        Qt::SortOrder order;
        // The merchants are all different, so this one column identifies the order of whole rows.
        std::vector<std::string> merchants;
    };
    // The cases share one model, so their order matters: the owner case expects what the date case
    // just before it left. Amounts compare as signed cents whatever the currency: -90000, -1234,
    // 10, 5000. Merchants compare digits as numbers, so file9 comes before file10, and ignore
    // case, so apple comes before Zed; plain character order would reverse both pairs.
    const Case cases[] = {
        {ScopedRowsModel::amountColumn, Qt::AscendingOrder, {"apple", "file10", "Zed", "file9"}},
        {ScopedRowsModel::merchantColumn, Qt::AscendingOrder, {"apple", "file9", "file10", "Zed"}},
        {ScopedRowsModel::merchantColumn, Qt::DescendingOrder, {"Zed", "file10", "file9", "apple"}},
        {ScopedRowsModel::dateColumn, Qt::AscendingOrder, {"apple", "file10", "file9", "Zed"}},
        // "Owner" is not sortable: the order stays.
        {ScopedRowsModel::ownerColumn, Qt::AscendingOrder, {"apple", "file10", "file9", "Zed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        model.sort(c.column, c.order);
        EXPECT_EQ(column(model, ScopedRowsModel::merchantColumn), c.merchants);
    }
}

// A store with three transactions and a parent window for the views. The library must be declared
// before the store reference bound to it. Tests create their views after this object, so those are
// destroyed first, while window and store still exist.
struct Section {
    ScratchLibrary library;
    QWidget window;
    Store& store = *library.store;
    // Shared with the store, so a test can script the answers to questions and afterwards read
    // which ones were asked.
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    RecordList<Transaction> rows;
    bool cleared = false;

    Section() {
        store.setPanels(panels);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(store.perform("Test setup", [&](AppData& d) {
            d.transactions.push_back(row("Fuel stop", -5000, Calendar::date(2024, 8, 1), {"Fuel", "Travel"}));
            d.transactions.push_back(row("Refund", 2000, Calendar::date(2024, 8, 2), {"Fuel"}));
            d.transactions.push_back(row("Hotel", -9000, Calendar::date(2024, 8, 3), {"Travel"}));
        }));
        // Taken after the setup step, in insertion order: rows[0] is Fuel stop, rows[1] Refund and
        // rows[2] Hotel. The tests address them by these positions.
        rows = store.data().transactions;
    }
    // Plays the host's tag filter without touching the store. "Fuel" leaves Fuel stop and Refund
    // and drops Hotel.
    RecordList<Transaction> tagged(const std::string& tag) const {
        return rows.filtered([&](const Transaction& t) { return std::find(t.tags.begin(), t.tags.end(), tag) != t.tags.end(); });
    }
};

TEST(ScopedRowsView, TheBulkSheetGetsTheSelectedRowsStillShown) {
    Section s;
    // Without a filter text there is nothing to clear, so the button starts hidden. The callback
    // merely sets a flag here: narrowing and widening the rows is the host's job, done through
    // setRows.
    ScopedRowsView view(s.library.host.environment, s.rows, std::nullopt, [&] { s.cleared = true; }, &s.window);
    EXPECT_EQ(view.countLabel()->text(), "3 transactions");
    EXPECT_TRUE(view.clearButton()->isHidden());
    EXPECT_FALSE(view.applyButton()->isEnabled());
    EXPECT_FALSE(view.inspectButton()->isEnabled());

    view.selectAllButton()->click();
    EXPECT_EQ(view.selection().size(), 3u);
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().size(), 3);
    // One range for the neighbouring rows: one per row grows with the square of the rows.
    EXPECT_EQ(view.table()->selectionModel()->selection().size(), 1);
    EXPECT_TRUE(view.applyButton()->isEnabled());
    EXPECT_FALSE(view.inspectButton()->isEnabled());

    // The host narrows to Fuel: the selection is kept, but only shown rows go to the sheet.
    view.setRows(s.tagged("Fuel"), std::string("Fuel"));
    EXPECT_EQ(view.countLabel()->text(), "2 transactions");
    EXPECT_EQ(view.filterLabel()->text(), "Fuel");
    EXPECT_FALSE(view.clearButton()->isHidden());
    // Hotel is still among the three selected ids although its row is gone; the filtering happens
    // when the selection is handed over.
    EXPECT_EQ(view.selection().size(), 3u);
    view.applyButton()->click();
    // The sheet need not exist as soon as click() returns, so events are processed until it does.
    ASSERT_TRUE(processUntil([&] { return view.bulkSheet() != nullptr; }));
    const auto* bulk = view.bulkSheet()->findChild<BulkView*>();
    ASSERT_NE(bulk, nullptr);
    // The expected header comes from a second BulkView built with the two Fuel rows, so the check
    // does not repeat its wording.
    EXPECT_EQ(bulk->headerText(), BulkView(s.store, {s.rows[0].id, s.rows[1].id}).headerText());
    view.bulkSheet()->reject();

    view.clearButton()->click();
    EXPECT_TRUE(s.cleared);
}

TEST(ScopedRowsView, SortingKeepsTheSelectionOnItsTransactions) {
    Section s;
    ScopedRowsView view(s.library.host.environment, s.rows, std::nullopt, [] {}, &s.window);
    const UUID hotel = s.rows[2].id;
    view.setSelection({hotel});
    // Ascending by signed amount: Hotel -9000, Fuel stop -5000, Refund 2000.
    view.table()->sortByColumn(ScopedRowsModel::amountColumn, Qt::AscendingOrder);
    EXPECT_EQ(view.selection(), (std::set<UUID>{hotel}));
    const auto selected = view.table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // Compares the id behind the selected row, since a row number alone would not show which
    // transaction is selected.
    EXPECT_EQ(selected[0].data(ScopedRowsModel::idRole).toString().toStdString(), hotel.text());
    EXPECT_EQ(selected[0].row(), 0);  // the largest outgoing amount first
    EXPECT_TRUE(view.inspectButton()->isEnabled());

    // An id no longer shown: "Inspect…" is enabled but opens nothing.
    view.setRows(s.tagged("Fuel"), std::string("Fuel"));
    EXPECT_TRUE(view.inspectButton()->isEnabled());
    // The two buttons differ on purpose here: inspecting counts selected ids, applying wants one
    // that is still shown.
    EXPECT_FALSE(view.applyButton()->isEnabled());
    view.inspectButton()->click();
    EXPECT_EQ(view.editorSheet(), nullptr);
}

TEST(InspectorSheet, DoneEscapeAndClosingAskBeforeDroppingUnsavedEdits) {
    Section s;
    bool dirty = true;
    int saves = 0;
    bool saveAccepted = false;
    // The first hook tells whether there are unsaved edits, the second tries to save and returns
    // whether that was accepted. Both capture locals by reference, so the test can change the
    // answers while the sheet is open.
    InspectorHooks hooks{[&] { return dirty; }, [&] {
                             ++saves;
                             return saveAccepted;
                         }};
    auto* sheet = new InspectorSheet(s.library.host.environment, new QWidget, hooks, QSize(480, 800), true, &s.window);
    sheet->show();
    // "Keep editing", then a refused "Save": the sheet stays.
    s.panels->alertAnswers = {std::size_t{2}, std::size_t{0}};
    // Scripted answers are button positions: 0 is "Save", 1 "Discard", 2 "Keep editing". This
    // click uses up the 2, the reject() below the 0.
    sheet->doneButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    // "Keep editing" must not reach the save hook. The single call is the refused "Save", whose
    // false result keeps the sheet open.
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(s.panels->alerts.size(), 2u);
    EXPECT_EQ(s.panels->alerts[0].title, "Save transaction changes before closing?");
    EXPECT_EQ(s.panels->alerts[0].buttons, (std::vector<std::string>{"Save", "Discard", "Keep editing"}));
    // Closing the window asks too; "Discard" closes.
    s.panels->alertAnswers = {std::size_t{1}};
    EXPECT_TRUE(sheet->close());
    EXPECT_FALSE(sheet->isVisible());
    // Without edits nothing is asked.
    dirty = false;
    // The same sheet is shown again, so closing it must hide it and not delete it.
    sheet->show();
    sheet->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    // Two questions from the first part and one from close(); this last "Done" added none.
    EXPECT_EQ(s.panels->alerts.size(), 3u);
    // Deleted by hand while the captured locals still exist. Left to its parent window, the sheet
    // would outlive them and its hooks would refer to dead variables.
    delete sheet;
}

TEST(InspectorSheet, TheLibrarysEditorAsksOnceWhateverClosesIt) {
    Section s;
    const Transaction fuel = s.rows[0];
    auto* sheet = new InspectorSheet(s.library.host.environment, fuel.id, QSize(480, 800), true, &s.window);
    sheet->show();
    auto* editor = dynamic_cast<TransactionInspector*>(sheet->inspector());
    ASSERT_NE(editor, nullptr);
    editor->merchantField()->setText(QStringLiteral("Fuel station"));
    // setText() does not emit textEdited, which Qt keeps for changes by the user, so the signal is
    // sent by hand to make the editor see typing.
    Q_EMIT editor->merchantField()->textEdited(QStringLiteral("Fuel station"));
    ASSERT_TRUE(editor->editor().isDirty());

    // The sheet's "Done": "Keep editing" keeps both; "Discard changes" closes after one question.
    s.panels->alertAnswers = {std::size_t{2}};
    sheet->doneButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    s.panels->alertAnswers = {std::size_t{1}};
    sheet->doneButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    // One question for each "Done". If the sheet and the editor inside it both asked, the count
    // would be higher.
    ASSERT_EQ(s.panels->alerts.size(), 2u);
    EXPECT_EQ(s.panels->alerts[1].title, "Save transaction changes before closing?");
    // The discarded merchant must not have reached the store.
    EXPECT_EQ(s.store.data().transactions[0].merchant, fuel.merchant);
    delete sheet;

    // Escape in the editor: "Save and close" saves and closes, asking once.
    sheet = new InspectorSheet(s.library.host.environment, fuel.id, QSize(480, 800), true, &s.window);
    sheet->show();
    editor = dynamic_cast<TransactionInspector*>(sheet->inspector());
    editor->merchantField()->setText(QStringLiteral("Fuel station"));
    Q_EMIT editor->merchantField()->textEdited(QStringLiteral("Fuel station"));
    s.panels->alertAnswers = {std::size_t{0}};
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the editor, so the key starts there and not at the sheet. sendEvent
    // delivers at once, so the result can be checked on the next line.
    QCoreApplication::sendEvent(editor, &escape);
    EXPECT_FALSE(sheet->isVisible());
    // The list of alerts carries on from the first sheet: two from there and one from Escape.
    EXPECT_EQ(s.panels->alerts.size(), 3u);
    EXPECT_EQ(s.store.data().transactions[0].merchant, "Fuel station");
    delete sheet;
}

}  // namespace
}  // namespace wexlet
