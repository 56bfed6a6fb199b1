#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

#include "platform/AppPreferences.hpp"
#include "transactions/BulkView.hpp"
#include "shell/ContentModel.hpp"
#include "shell/ContentView.hpp"
#include "kit/FlowLayout.hpp"
#include "kit/Kit.hpp"
#include "transactions/MerchantGroupingPanel.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionsModel.hpp"
#include "transactions/TransactionsPage.hpp"
#include "LorrimaxCore/engines/StructuredSearch.hpp"
#include "../settings/TagRuleTestSupport.hpp"
#include "LongNames.hpp"
#include "TestDoubles.hpp"
#include "StatementRows.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

// The main window's content on the Transactions page of the demo library.
struct DemoWindow {
    testing::DemoLibrary demo;
    std::unique_ptr<ContentView> view;
    TransactionsPage* page = nullptr;

    explicit DemoWindow(bool hideTagged = true) {
        UserSetup setup = demo.store->setup();
        setup.completed = true;
        demo.store->saveSetup(setup);
        demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, hideTagged);
        view = std::make_unique<ContentView>(*demo.store, *demo.preferences, demo.desktop, demo.info,
                                             std::vector<std::string>{}, "Transactions");
        view->resize(1280, 860);
        view->show();
        QCoreApplication::processEvents();
        page = qobject_cast<TransactionsPage*>(view->hostedPage());
    }
    const RecordList<Transaction>& rows() { return view->rows(); }
    const ContentState& state() const { return view->state(); }
    std::size_t tagged() {
        return static_cast<std::size_t>(std::count_if(rows().begin(), rows().end(), [](const Transaction& t) { return !t.tags.empty(); }));
    }
};

std::vector<QString> texts(const TransactionsModel::Counters& c) {
    std::vector<QString> out;
    for (const std::size_t value : TransactionsModel::counterValues(c)) out.push_back(QString::number(value));
    return out;
}

TEST(TransactionsPage, ListsSearchesSortsAndHidesTaggedRows) {
    DemoWindow w(false);
    ASSERT_NE(w.page, nullptr);
    ASSERT_GT(w.rows().size(), 10u);
    ASSERT_GT(w.tagged(), 0u);
    EXPECT_EQ(w.page->model()->rowCount(), static_cast<int>(w.rows().size()));
    EXPECT_EQ(w.page->counterTexts(), texts(TransactionsModel::counters(w.rows())));
    EXPECT_EQ(w.page->footerText(), qs(TransactionsModel::footerText(w.rows().size())));

    // The search narrows to the structured search's rows.
    QTest::keyClicks(w.page->searchField(), "over 300 without receipt");
    EXPECT_EQ(w.state().filter.search, "over 300 without receipt");
    TransactionFilter rest = w.state().filter;
    rest.search.clear();
    const auto expected = rest.apply(StructuredSearch::apply("over 300 without receipt", w.demo.store->data()));
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(w.page->model()->rowCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(w.page->model()->rows()[i].id, expected[i].id);
    w.page->searchField()->clear();
    QTest::keyClick(w.page->searchField(), Qt::Key_Backspace);
    w.view->change([](ContentState& s) { s.filter.search.clear(); });

    // A header click sorts by that column, a second click reverses it.
    QHeaderView* header = w.page->table()->horizontalHeader();
    const int merchant = TransactionsTableModel::merchantColumn;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(merchant) + 10, 5));
    EXPECT_EQ(w.state().sortKey, "merchant");
    EXPECT_FALSE(w.state().sortDescending);
    const auto& sorted = w.page->model()->rows();
    EXPECT_LE(Text::localizedStandardCompare(sorted.front().merchant, sorted.back().merchant), 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(merchant) + 10, 5));
    EXPECT_TRUE(w.state().sortDescending);

    // "Hide tagged" hides the tagged rows and shows them again.
    const std::size_t all = w.rows().size(), tagged = w.tagged();
    w.page->hideTaggedToggle()->click();
    EXPECT_TRUE(PreferenceKeys::hideTaggedTransactions.read(*w.demo.preferences));
    EXPECT_EQ(w.page->model()->rowCount(), static_cast<int>(all - tagged));
    EXPECT_EQ(w.page->counterTexts()[1], QStringLiteral("0"));
    w.page->hideTaggedToggle()->click();
    EXPECT_EQ(w.page->model()->rowCount(), static_cast<int>(all));
}

TEST(TransactionsPage, AnInvalidFilterShowsItsSentenceOverAnEmptyTable) {
    DemoWindow w;
    w.view->change([](ContentState& s) { s.filter.from = "2025-03-01"; });
    w.demo.preferences->setFlag(PreferenceKeys::transactionsDatesExpanded.key, true);
    w.page->toField()->selectAll();
    QTest::keyClicks(w.page->toField(), "2025-02-01");
    EXPECT_EQ(w.state().filter.to, "2025-02-01");
    EXPECT_EQ(w.page->validationText(), QStringLiteral("From date must precede To date."));
    EXPECT_EQ(w.page->model()->rowCount(), 0);
    EXPECT_TRUE(w.page->emptyStateShown());
    EXPECT_EQ(w.page->datesDisclosure()->text(), QStringLiteral("Date range · 2025-03-01 → 2025-02-01"));
}

TEST(TransactionsPage, EveryRowTaggedWithHideTaggedOnCountsNothing) {
    DemoWindow w;
    ASSERT_TRUE(w.demo.store->bulk(
        [&] {
            std::unordered_set<UUID> ids;
            for (const Transaction& t : w.demo.store->data().transactions) ids.insert(t.id);
            return ids;
        }(),
        "Bulk apply tags", [](Transaction& t) { t.tags = {"Tax"}; }));
    EXPECT_EQ(w.page->counterTexts(), (std::vector<QString>{"0", "0", "0", "0"}));
    EXPECT_TRUE(w.page->emptyStateShown());
    EXPECT_EQ(w.page->emptyStateDescription(), qs(TransactionsModel::emptyDescription(true)));
}

TEST(TransactionsPage, HiddenSelectedRowsAreActedOnWithTheRest) {
    DemoWindow w(false);
    const Transaction first = w.rows()[0];
    const Transaction second = w.rows()[1];
    w.view->change([&](ContentState& s) { s.selection = {first.id, second.id}; });
    EXPECT_EQ(w.page->selectedLabel()->text(), QStringLiteral("2 selected"));
    // A search that lists only the first row keeps the second selected but out of the totals.
    w.view->change([&](ContentState& s) { s.filter.search = first.source.description; });
    ASSERT_TRUE(std::none_of(w.rows().begin(), w.rows().end(), [&](const Transaction& t) { return t.id == second.id; }));
    EXPECT_EQ(w.state().selection.size(), 2u);
    EXPECT_EQ(w.page->selectedLabel()->text(), QStringLiteral("2 selected"));
    EXPECT_EQ(w.page->totalsText(),
              qs(TransactionsModel::selectedTotals(w.rows(), {first.id})));

    // A source in another currency is refused and the selection stays.
    FinancialSource foreign;
    foreign.name = "US card";
    foreign.currency = "USD";
    ASSERT_TRUE(w.demo.store->changeWorkflow("Add source", [&](WorkflowData& wf) { wf.sources.push_back(foreign); }));
    w.demo.store->setError(std::nullopt);
    EXPECT_FALSE(w.demo.store->assignSource({w.state().selection.begin(), w.state().selection.end()}, foreign));
    EXPECT_EQ(w.demo.store->error(), std::optional<std::string>("Select transactions in the same currency as this source."));
    EXPECT_EQ(w.state().selection, (std::set<UUID>{first.id, second.id}));
    w.demo.store->setError(std::nullopt);

    // The "Assign source" menu assigns the hidden row with the listed one.
    const auto sources = TransactionsModel::assignSourceEntries(w.demo.store->data());
    const auto aud = std::find_if(sources.begin(), sources.end(), [](const FinancialSource& s) { return s.currency == "AUD"; });
    ASSERT_NE(aud, sources.end());
    QMenu* menu = w.page->assignButton()->menu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text() == qs(aud->name)) action->trigger();
    for (const UUID& id : {first.id, second.id}) {
        const Transaction* t = w.demo.store->data().transactions.find_if([&](const Transaction& r) { return r.id == id; });
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->financialSourceID, std::optional<UUID>(aud->id));
    }
    EXPECT_EQ(w.state().selection.size(), 2u);

    // "Delete selected…" deletes both, the hidden one too.
    w.page->deleteButton()->click();
    auto* box = qobject_cast<QMessageBox*>(w.view->sheet(QStringLiteral("confirmDeleteTransactions")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Delete 2 selected transactions?"));
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Delete 2 transactions")) button->click();
    processUntil([&] { return w.state().selection.empty(); });
    const auto& all = w.demo.store->data().transactions;
    EXPECT_FALSE(all.find_if([&](const Transaction& t) { return t.id == first.id || t.id == second.id; }));
    EXPECT_TRUE(w.state().selection.empty());
}

TEST(TransactionsPage, ApplyTagsTagsTheSelectionInOneUndoableStep) {
    DemoWindow w;
    std::set<UUID> chosen;
    for (std::size_t i = 0; i < 3; ++i) chosen.insert(w.rows()[i].id);
    w.view->change([&](ContentState& s) { s.selection = chosen; });
    const std::size_t undo = w.demo.store->undoCount();
    w.page->applyTagsButton()->click();
    QDialog* sheet = w.view->sheet(QStringLiteral("bulk"));
    ASSERT_NE(sheet, nullptr);
    auto* bulk = sheet->findChild<BulkView*>();
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->headerText(), QStringLiteral("Apply tags 3 transactions"));
    bulk->tagsField()->setText("Travel");
    bulk->applyButton()->click();
    processUntil([&] { return !w.state().bulk; });
    EXPECT_EQ(w.demo.store->undoCount(), undo + 1);
    for (const UUID& id : chosen) {
        const Transaction* t = w.demo.store->data().transactions.find_if([&](const Transaction& r) { return r.id == id; });
        ASSERT_NE(t, nullptr);
        EXPECT_NE(std::find(t->tags.begin(), t->tags.end(), "Travel"), t->tags.end());
    }
    // With "Hide tagged" on the tagged rows left the list and so the selection.
    EXPECT_TRUE(w.state().selection.empty());
    ASSERT_TRUE(w.demo.store->undo());
    EXPECT_EQ(w.demo.store->undoCount(), undo);
}

TEST(TransactionsPage, ASavedFilterReplacesEveryField) {
    DemoWindow w;
    w.view->change([](ContentState& s) { s.advanced = true; });
    ASSERT_TRUE(w.page->advancedFilter()->isVisible());
    TransactionFilter saved;
    saved.search = "fuel";
    saved.from = "2024-07-01";
    saved.tax = "Confirmed";
    saved.tags = "Tax";
    saved.minimum = "abc";
    w.view->change([&](ContentState& s) { s.filter = saved; });
    // A name is cleared once its save was accepted.
    QTest::keyClicks(w.page->filterNameField(), "Fuel");
    ASSERT_TRUE(w.page->saveFilterButton()->isEnabled());
    w.page->saveFilterButton()->click();
    EXPECT_TRUE(w.page->filterNameField()->text().isEmpty());
    EXPECT_FALSE(w.page->saveFilterButton()->isEnabled());
    ASSERT_EQ(w.demo.store->data().filters.size(), 1u);
    EXPECT_TRUE(w.demo.store->data().filters[0].filter == saved);
    EXPECT_EQ(w.page->validationText(), QStringLiteral("Invalid monetary value: abc"));

    w.view->change([](ContentState& s) { s.filter = TransactionFilter{}; s.filter.currency = "AUD"; });
    EXPECT_EQ(w.page->currencyPicker()->currentText(), QStringLiteral("AUD"));
    emit w.page->savedFiltersButton()->menu()->aboutToShow();
    const auto actions = w.page->savedFiltersButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Fuel"));
    actions[0]->trigger();
    EXPECT_TRUE(w.state().filter == saved);
    EXPECT_EQ(w.page->searchField()->text(), QStringLiteral("fuel"));
    // No currency in the saved filter: the picker shows none.
    EXPECT_EQ(w.page->currencyPicker()->currentIndex(), -1);
    EXPECT_EQ(w.page->tagsField()->text(), "Tax");
}

// At the smallest window, with the merchant panel open and 120-character names, an empty
// result's title and sentence lie whole inside the table's rows area, the sentence as wide
// as the area lets it be (never a narrow column), on the short table as on the tall one.
TEST(TransactionsPage, TheEmptyStateShowsWholeInAShortTable) {
    DemoWindow w;
    ASSERT_TRUE(testing::lengthenNames(*w.demo.store));
    for (const QSize size : {QSize(960, 650), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.height());
        w.view->resize(size);
        w.view->change([](ContentState& s) { s.filter.search = "no merchant is called this"; });
        QCoreApplication::processEvents();
        ASSERT_TRUE(w.page->emptyStateShown());
        QWidget* rows = w.page->table()->viewport();
        int checked = 0;
        for (const QLabel* label : rows->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(rows) || label->text().isEmpty()) continue;
            SCOPED_TRACE(label->text().toStdString());
            ++checked;
            const QRect at(label->mapTo(rows, QPoint(0, 0)), label->size());
            EXPECT_TRUE(rows->rect().contains(at));
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_GE(label->width(), std::min({label->fontMetrics().horizontalAdvance(label->text()), rows->width() - 60, 400}));
        }
        EXPECT_GE(checked, 2);
        if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
            w.view->grab().save(folder + QStringLiteral("/transactions-empty-%1.png").arg(size.width()));
    }
}

// A row's tag chips share their cell: short ones whole, longer ones cut evenly, and a chip
// that would keep less than a few letters is not drawn (never "Personal" whole and "P…").
TEST(ChipWidths, ChipsShareTheirCellEvenly) {
    struct Case {
        std::vector<int> natural;
        int room;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {{60, 62}, 200, {60, 62}},           // room for both
        {{60, 62}, 120, {58, 58}},           // both cut alike
        {{30, 200}, 150, {30, 116}},         // the short one whole, the long one takes the rest
        {{60, 60, 60}, 100, {48, 48}},       // a third could not keep its few letters
        {{300}, 120, {120}},                 // one long tag: cut to the cell
        {{}, 120, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const std::vector<int> widths = chipWidths(c.natural, c.room, 40, 4);
        EXPECT_EQ(widths, c.widths);
        int used = 0;
        for (const int width : widths) used += width;
        if (!widths.empty()) {
            EXPECT_LE(used + int(widths.size() - 1) * 4, c.room);
        }
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_GE(widths[i], std::min({40, c.room, c.natural[i]}));
    }
}

// At the smallest window with 120-character owner and source names, the advanced filter's
// three pickers carry their names beside them, fit the page, and a filter without a currency
// says so in its picker.
TEST(TransactionsPage, TheAdvancedFiltersPickersAreNamedAndFitWithLongNames) {
    DemoWindow w;
    ASSERT_TRUE(testing::lengthenNames(*w.demo.store));
    w.view->resize(960, 650);
    w.view->change([](ContentState& s) {
        s.advanced = true;
        s.filter.currency.reset();
    });
    QCoreApplication::processEvents();
    QWidget* advanced = w.page->advancedFilter();
    ASSERT_TRUE(advanced->isVisible());
    EXPECT_LE(advanced->width(), w.page->width());
    const std::pair<const char*, QComboBox*> pickers[] = {
        {"Owner", w.page->ownerPicker()}, {"Source", w.page->sourcePicker()}, {"Currency", w.page->currencyPicker()}};
    for (const auto& [name, picker] : pickers) {
        SCOPED_TRACE(name);
        const QLabel* title = nullptr;
        for (const QLabel* label : advanced->findChildren<QLabel*>())
            if (label->buddy() == picker) title = label;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), name);
        EXPECT_TRUE(testing::shownInFull(title));
        EXPECT_TRUE(testing::shownInFull(picker));
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        // The name stands just before its picker, on its line.
        const QRect label = QRect(title->mapTo(advanced, QPoint(0, 0)), title->size());
        const QRect box = QRect(picker->mapTo(advanced, QPoint(0, 0)), picker->size());
        EXPECT_LE(label.right(), box.left());
        EXPECT_LE(box.left() - label.right(), 24);
        EXPECT_TRUE(label.top() < box.bottom() && box.top() < label.bottom());
        EXPECT_LE(box.right(), advanced->width());
    }
    EXPECT_GE(w.page->ownerPicker()->count(), 2);
    EXPECT_EQ(w.page->currencyPicker()->currentIndex(), -1);
    EXPECT_EQ(w.page->currencyPicker()->placeholderText().toStdString(), "Any currency");
    if (const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR"); !folder.isEmpty())
        w.view->grab().save(folder + QStringLiteral("/transactions-advanced-filter-960x650.png"));
}

TEST(TransactionsPage, ExactlyOneSelectedRowCollapsesTheTopArea) {
    DemoWindow w;
    w.demo.preferences->setFlag(PreferenceKeys::transactionsDatesExpanded.key, true);
    w.demo.preferences->setFlag(PreferenceKeys::expandMerchantGroups.key, true);
    w.view->change([](ContentState& s) { s.advanced = true; });
    QTableView* table = w.page->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(w.page->model()->index(0, TransactionsTableModel::merchantColumn)).center());
    EXPECT_EQ(w.state().selection, std::set<UUID>{w.rows()[0].id});
    EXPECT_FALSE(PreferenceKeys::transactionsDatesExpanded.read(*w.demo.preferences));
    EXPECT_FALSE(PreferenceKeys::expandMerchantGroups.read(*w.demo.preferences));
    EXPECT_FALSE(w.state().advanced);
    EXPECT_TRUE(w.page->reviewToggle()->isVisible());
    EXPECT_TRUE(w.page->attachReceiptAction()->isEnabled());
    // Ctrl-click adds a second row; the checkbox of a third adds it without clearing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(w.page->model()->index(1, TransactionsTableModel::merchantColumn)).center());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(w.page->model()->index(2, TransactionsTableModel::checkColumn)).center());
    EXPECT_EQ(w.state().selection, (std::set<UUID>{w.rows()[0].id, w.rows()[1].id, w.rows()[2].id}));
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
    EXPECT_FALSE(w.page->attachReceiptAction()->isEnabled());
    // "Select all" and review-next over the cached rows.
    w.page->selectAllButton()->click();
    EXPECT_EQ(w.state().selection.size(), w.rows().size());
    // Neighbouring rows are one range of the table's selection, never one range per row.
    EXPECT_EQ(table->selectionModel()->selection().size(), 1);
    EXPECT_EQ(std::size_t(table->selectionModel()->selectedRows().size()), w.rows().size());
    w.page->reviewNext();
    EXPECT_EQ(w.state().selection, std::set<UUID>{w.rows()[0].id});
}

// Each click changes only the rows it names: a selected row hidden by "Hide tagged" stays
// selected, and the table, the count and the totals follow the window's selection, also after
// the rows are filtered again.
TEST(TransactionsPage, ClicksChangeOnlyTheRowsTheyNameAndKeepHiddenSelectedRows) {
    DemoWindow w;
    const Transaction* hidden = w.demo.store->data().transactions.find_if([](const Transaction& t) { return !t.tags.empty(); });
    ASSERT_NE(hidden, nullptr);
    const UUID hiddenID = hidden->id;
    ASSERT_GE(w.rows().size(), 6u);
    w.view->change([&](ContentState& s) { s.selection = {hiddenID}; });
    QTableView* table = w.page->table();
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers, int column = TransactionsTableModel::merchantColumn) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(w.page->model()->index(row, column)).center());
    };
    const auto ids = [&](std::initializer_list<int> rows) {
        std::set<UUID> out{hiddenID};
        for (const int row : rows) out.insert(w.rows()[std::size_t(row)].id);
        return out;
    };
    const auto inSync = [&] {
        std::set<UUID> shown{hiddenID};
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            shown.insert(w.page->model()->rows()[std::size_t(index.row())].id);
        EXPECT_EQ(shown, w.state().selection);
        EXPECT_EQ(w.page->selectedLabel()->text(), QStringLiteral("%1 selected").arg(w.state().selection.size()));
        EXPECT_EQ(w.page->totalsText(), qs(TransactionsModel::selectedTotals(w.rows(), w.state().selection)));
    };
    struct Step {
        const char* name;
        int row;
        Qt::KeyboardModifiers modifiers;
        int column;
        std::set<UUID> selection;
    };
    const int merchant = TransactionsTableModel::merchantColumn, check = TransactionsTableModel::checkColumn;
    const Step steps[] = {
        {"a click", 1, {}, merchant, ids({1})},
        {"another click replaces the listed rows", 3, {}, merchant, ids({3})},
        {"Ctrl adds", 0, Qt::ControlModifier, merchant, ids({0, 3})},
        {"Shift selects the range from the last click", 5, Qt::ShiftModifier, merchant, ids({0, 1, 2, 3, 4, 5})},
        {"Ctrl takes one away", 2, Qt::ControlModifier, merchant, ids({0, 1, 3, 4, 5})},
        {"the checkbox takes one away", 4, {}, check, ids({0, 1, 3, 5})},
        {"the checkbox adds one", 2, {}, check, ids({0, 1, 2, 3, 5})},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        click(step.row, step.modifiers, step.column);
        EXPECT_EQ(w.state().selection, step.selection);
        inSync();
    }
    // The same rows sorted the other way: the table shows the same selection at its new rows.
    w.view->change([](ContentState& s) { s.sortDescending = !s.sortDescending; });
    inSync();
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 5);
    // Ctrl+A selects every listed row and keeps the hidden one; "Select all" then takes the
    // listed rows alone, and a second Ctrl+A changes nothing.
    std::set<UUID> listed;
    for (const Transaction& t : w.rows()) listed.insert(t.id);
    std::set<UUID> every = listed;
    every.insert(hiddenID);
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.state().selection, every);
    inSync();
    EXPECT_EQ(std::size_t(table->selectionModel()->selectedRows().size()), listed.size());
    w.page->selectAllButton()->click();
    EXPECT_EQ(w.state().selection, listed);
    EXPECT_EQ(w.page->totalsText(), qs(TransactionsModel::selectedTotals(w.rows(), w.state().selection)));
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.state().selection, listed);
    EXPECT_EQ(w.page->selectedLabel()->text(), QStringLiteral("%1 selected").arg(listed.size()));
    w.page->clearButton()->click();
    EXPECT_TRUE(w.state().selection.empty());
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(w.page->totalsText(), QString());
}

// ---- Merchant grouping panel ------------------------------------------------------------

TEST(MerchantPanelModel, IgnoringInEitherOrderGivesOneList) {
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    const auto ab = MerchantPanelModel::ignoredUnion(MerchantPanelModel::ignoredUnion(std::nullopt, {a, c}), {b, a});
    const auto ba = MerchantPanelModel::ignoredUnion(MerchantPanelModel::ignoredUnion(std::nullopt, {b, a}), {a, c});
    EXPECT_EQ(ab, ba);
    ASSERT_EQ(ab.size(), 3u);
    EXPECT_TRUE(std::is_sorted(ab.begin(), ab.end(), [](const UUID& x, const UUID& y) { return x.text() < y.text(); }));

    MerchantPrefixGroup group{"COLES|" + a.text(), {}};
    EXPECT_EQ(MerchantPanelModel::cardTitle(group, false, "x"), "COLES");
    EXPECT_EQ(MerchantPanelModel::cardTitle(MerchantPrefixGroup{"COLES", {}}, false, "x"), "COLES");
    EXPECT_EQ(MerchantPanelModel::cardTitle(group, true, " McD "), " McD ");
    EXPECT_EQ(MerchantPanelModel::headerDetail(false, 7), "First 7 characters · awaiting review");
    EXPECT_EQ(MerchantPanelModel::countLine(5, 3),
              "5 matching transactions · 3 untagged and not ignored · within current dates and filters");
    EXPECT_EQ(MerchantPanelModel::ownerName(group, WorkflowData{}), "Unassigned");
    EXPECT_TRUE(MerchantPanelModel::opensAfterImport(0, 2));
    EXPECT_FALSE(MerchantPanelModel::opensAfterImport(3, 2));
}

TEST(MerchantGroupingPanel, GroupsSelectTagIgnoreAndRestore) {
    DemoWindow w;
    MerchantGroupingPanel* panel = w.page->merchantPanel();
    // The demo library holds imports the panel has not seen: it opens fully once.
    ASSERT_GT(w.demo.store->data().batches.size(), 0u);
    EXPECT_TRUE(panel->listShown());
    EXPECT_EQ(PreferenceKeys::merchantGroupsLastImportCount.read(*w.demo.preferences),
              static_cast<std::int64_t>(w.demo.store->data().batches.size()));
    ASSERT_GE(panel->groups().size(), 2u);
    ASSERT_FALSE(panel->cards().empty());

    // "Select N" makes the page's selection exactly the group.
    const MerchantPrefixGroup group = panel->groups()[0];
    std::set<UUID> ids;
    for (const Transaction& t : group.rows) ids.insert(t.id);
    for (QPushButton* button : panel->cards()[0]->findChildren<QPushButton*>())
        if (button->text() == qs(MerchantPanelModel::selectTitle(group))) button->click();
    EXPECT_EQ(w.state().selection, ids);

    // Ignoring hides the group; restoring writes a recovery point first.
    const std::size_t groups = panel->groups().size();
    const std::size_t computed = panel->cache().computations();
    w.page->refresh();
    EXPECT_EQ(panel->cache().computations(), computed);  // nothing changed: nothing recomputed
    for (QPushButton* button : panel->cards()[0]->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Ignore")) button->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->groups().size(), groups - 1);
    ASSERT_TRUE(panel->restoreButton()->isVisible());
    const auto recovery = w.demo.store->recoveryRevision();
    panel->restoreButton()->click();
    EXPECT_EQ(w.demo.store->recoveryRevision(), recovery + 1);
    EXPECT_EQ(w.demo.store->notice(), "Restore ignored merchant suggestions");
    EXPECT_EQ(panel->groups().size(), groups);
    EXPECT_FALSE(panel->restoreButton()->isVisible());

    // A merchant search switches the mode and its texts.
    QTest::keyClicks(panel->searchField(), "zzzz");
    EXPECT_EQ(panel->headerDetailText(), QStringLiteral("Merchant search · awaiting review"));
    EXPECT_EQ(panel->emptyText(), qs(MerchantPanelModel::emptyText(true)));
    EXPECT_EQ(panel->countText(), qs(MerchantPanelModel::countLine(0, 0)));
}

// Typing in the search with "Hide tagged" off finds the rows and then their merchant groups
// on the executor: the table and the panel keep what they show until the new rows and groups
// come, a quicker second keystroke's rows and groups win over the first one's (which never
// show), and the groups are those of the rows the page lists.
TEST(MerchantGroupingPanel, TypingFindsRowsAndGroupsOnTheExecutorAndTheNewestKeystrokeWins) {
    DemoWindow w(false);
    ASSERT_TRUE(w.demo.store->perform("Add rows", [](AppData& data) {
        for (const char* merchant : {"Quokka Books", "Quoll Cafe", "Qubit Shop"})
            for (int day = 1; day <= 3; ++day)
                data.transactions.push_back(testing::statementRow(merchant, Calendar::date(2025, 4, day), -1000));
    }));
    MerchantGroupingPanel* panel = w.page->merchantPanel();
    ASSERT_TRUE(panel->listShown());
    QLineEdit* search = w.page->searchField();
    QTest::keyClicks(search, "qu");
    const auto idsOf = [](const std::vector<MerchantPrefixGroup>& groups) {
        std::vector<std::set<UUID>> out;
        for (const MerchantPrefixGroup& group : groups) {
            std::set<UUID> ids;
            for (const Transaction& t : group.rows) ids.insert(t.id);
            out.push_back(std::move(ids));
        }
        return out;
    };
    const std::int64_t prefix = PreferenceKeys::merchantPrefixLength.read(*w.demo.preferences);
    const auto groupsOf = [&](const RecordList<Transaction>& rows) {
        return idsOf(MerchantGroupCache::compute(rows, MerchantGroupCache::keyOf(0, w.demo.store->data(), "", prefix)).groups);
    };
    const auto rowsFor = [&](const char* text) {
        TransactionFilter filter = w.state().filter;
        filter.search = text;
        return ContentModel::rows(w.demo.store->data(), filter, false, "date", true);
    };
    const auto typed = groupsOf(w.rows());
    ASSERT_GE(typed.size(), 3u);
    EXPECT_EQ(idsOf(panel->groups()), typed);
    const int typedRows = w.page->model()->rowCount();
    ASSERT_NE(groupsOf(rowsFor("quo")), typed);
    const auto second = groupsOf(rowsFor("quol"));
    ASSERT_NE(second, groupsOf(rowsFor("quo")));

    auto held = std::make_shared<testing::HeldExecutor>();
    w.demo.store->setExecutor(held);
    QTest::keyClick(search, 'o');
    QTest::keyClick(search, 'l');
    ASSERT_EQ(held->pending(), 1u);  // the first keystroke's search; the second waits for it
    const auto unchanged = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(search->text(), QStringLiteral("quol"));
        EXPECT_EQ(w.state().filter.search, "qu");
        EXPECT_EQ(w.page->model()->rowCount(), typedRows);
        EXPECT_EQ(idsOf(panel->groups()), typed);
    };
    unchanged("typed");
    held->finish();  // the first keystroke's rows are dropped: the second one's are found
    unchanged("first found");
    ASSERT_EQ(held->pending(), 1u);
    held->finish();  // the rows come; their groups are found next
    EXPECT_EQ(w.state().filter.search, "quol");
    EXPECT_EQ(std::size_t(w.page->model()->rowCount()), rowsFor("quol").size());
    EXPECT_EQ(idsOf(panel->groups()), typed);
    held->finishAll();
    EXPECT_EQ(idsOf(panel->groups()), second);
    EXPECT_EQ(groupsOf(w.rows()), second);
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->cards().size(), second.size());
    EXPECT_TRUE(testing::shownInFull(panel->cards()[0]));
    EXPECT_GT(panel->cards()[0]->height(), 20);
    bool named = false;
    for (QLabel* label : panel->cards()[0]->findChildren<QLabel*>())
        named = named || label->text().contains(QStringLiteral("Quoll"), Qt::CaseInsensitive);
    EXPECT_TRUE(named);
    w.demo.store->setExecutor(nullptr);
}

// With the panel open the merchant cards scroll in an area of their own, at most 150 high,
// sized once the cards exist: the search field and the whole filter bar stay in view and the
// part above them does not scroll as well. In a short window, where not even a card fits
// beside the rest, the cards show in full and that part scrolls alone; the table keeps rows.
TEST(MerchantGroupingPanel, CardsScrollInTheirOwnAreaAndTheFiltersStayInView) {
    DemoWindow w;
    // Forty more groups of two rows, so more cards exist than are built at first.
    ASSERT_TRUE(w.demo.store->perform("Add rows", [](AppData& data) {
        for (int group = 0; group < 40; ++group) {
            const std::string merchant = "Shop" + std::to_string(100 + group) + " Central";
            for (int day = 1; day <= 2; ++day)
                data.transactions.push_back(testing::statementRow(merchant.c_str(), Calendar::date(2025, 3, day), -1000));
        }
    }));
    w.demo.preferences->setFlag(PreferenceKeys::transactionsDatesExpanded.key, true);
    w.view->resize(1600, 1000);
    processUntil([] { return false; }, 100);
    MerchantGroupingPanel* panel = w.page->merchantPanel();
    ASSERT_TRUE(panel->listShown());
    ASSERT_GT(panel->groups().size(), 40u);
    QScrollArea* cards = panel->cardsArea();
    QScrollArea* upper = w.page->topScroll();
    const auto filtersInView = [&] {
        for (QWidget* control : std::initializer_list<QWidget*>{w.page->searchField(), w.page->datesDisclosure(),
                                                                 w.page->fromField(), w.page->toField(),
                                                                 w.page->periodButton(), w.page->statusPicker(),
                                                                 w.page->filtersButton(), w.page->hideTaggedToggle()})
            if (!testing::shownInFull(control)) return control->accessibleName() + control->objectName();
        return QString();
    };
    EXPECT_EQ(cards->height(), MerchantPanelModel::cardsAreaMost);
    EXPECT_TRUE(cards->verticalScrollBar()->isVisible());
    EXPECT_FALSE(upper->verticalScrollBar()->isVisible());
    EXPECT_TRUE(testing::shownInFull(cards));
    EXPECT_EQ(filtersInView(), QString());
    // Scrolling the cards builds the later ones.
    const std::size_t built = panel->cards().size();
    ASSERT_LT(built, panel->groups().size());
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
    processUntil([] { return false; }, 50);
    EXPECT_GT(panel->cards().size(), built);

    // The smallest window with the advanced filter open leaves no room for a card.
    w.view->resize(960, 650);
    w.view->change([](ContentState& s) { s.advanced = true; });
    processUntil([] { return false; }, 100);
    EXPECT_FALSE(cards->verticalScrollBar()->isVisible());
    EXPECT_EQ(cards->height(), panel->cardsHeight());
    EXPECT_TRUE(upper->verticalScrollBar()->isVisible());
    EXPECT_EQ(filtersInView(), QString());
    QTableView* table = w.page->table();
    EXPECT_GE(table->viewport()->height(), 3 * table->verticalHeader()->defaultSectionSize());
}

TEST(MerchantGroupingPanel, OpensOnceAfterAnImportAndNotAfterADelete) {
    DemoWindow w;
    auto& preferences = *w.demo.preferences;
    const auto batches = static_cast<std::int64_t>(w.demo.store->data().batches.size());
    ASSERT_GE(batches, 2);
    // The user collapses it; showing the page again without a new import keeps it so.
    preferences.setFlag(PreferenceKeys::expandMerchantGroups.key, false);
    w.view->choose("Receipts");
    w.view->choose("Transactions");
    QCoreApplication::processEvents();
    auto* page = qobject_cast<TransactionsPage*>(w.view->hostedPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->merchantPanel()->listShown());

    // Deleting an imported statement lowers the remembered count and opens nothing.
    const UUID file = w.demo.store->data().batches[0].fileID;
    ASSERT_TRUE(w.demo.store->deleteImport(file));
    QCoreApplication::processEvents();
    const auto lowered = PreferenceKeys::merchantGroupsLastImportCount.read(preferences);
    EXPECT_LT(lowered, batches);
    EXPECT_FALSE(page->merchantPanel()->listShown());
    EXPECT_FALSE(PreferenceKeys::expandMerchantGroups.read(preferences));

    // An import (one batch more) opens it again, also from hidden.
    preferences.setFlag(PreferenceKeys::showMerchantGroups.key, false);
    ASSERT_TRUE(w.demo.store->perform("Import 0 transactions", [](AppData& d) {
        ImportBatch batch;
        batch.filename = "New.csv";
        d.batches.push_back(batch);
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->merchantPanel()->listShown());
    EXPECT_EQ(PreferenceKeys::merchantGroupsLastImportCount.read(preferences), lowered + 1);
}

}  // namespace
}  // namespace wexlet
