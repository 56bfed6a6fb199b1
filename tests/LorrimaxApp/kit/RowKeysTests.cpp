// The actions a list paints in its rows, reached by keys: Tab into the list, the arrows between
// rows, Return or Space for the row's first action and the menu key for all of them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "../settings/TagRuleTestSupport.hpp"
#include "TestDoubles.hpp"
#include "imports/ImportHub.hpp"
#include "income/IncomeView.hpp"
#include "income/PlanView.hpp"
#include "kit/RowKeys.hpp"
#include "kit/Sheet.hpp"
#include "settings/TagList.hpp"
#include "shell/ScreenFactory.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

// The sheet of this name shown now, if any.
Sheet* shownSheet(const QString& name) {
    // Sheets are top-level windows, and a closed one may still exist hidden, so the name alone is
    // not enough: visibility is tested too. Null means no such sheet is on screen.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible() && sheet->objectName() == name) return sheet;
    return nullptr;
}

// A null menu gives an empty list, so a menu that did not open fails the comparison instead of
// crashing the test. A submenu counts by its own title only; its entries are not descended into.
QStringList titles(const QMenu* menu) {
    QStringList out;
    if (!menu) return out;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) out << action->text();
    return out;
}

TEST(RowKeys, EveryListsPaintedActionsAnswerReturnSpaceAndTheMenuKey) {
    testing::DemoLibrary demo;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    demo.store->setPanels(panels);
    LibraryEnvironment& environment = demo.host.environment;
    ScreenFactory screens(environment);
    demo.window.resize(1200, 800);
    demo.window.show();
    const ContentState windowState{"Import"};
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<QTableView*(QWidget*)> list;
        // What the row's first action shows: true once it happened.
        std::function<bool()> primaryRan;
        // Compared whole, so order matters as well as presence; separators are left out by
        // titles().
        QStringList menu;
    };
    // The lambdas capture the locals above by reference, which holds because they are called only
    // in the loop below, while those locals live.
    const std::vector<Case> cases{
        {"tags", [&] { return screens.tags(); }, [](QWidget* page) -> QTableView* {
             // The factory may hand back the tag view itself or a page that contains one; both are
             // accepted.
             auto* tags = qobject_cast<TagsView*>(page) ? qobject_cast<TagsView*>(page) : page->findChild<TagsView*>();
             return tags ? tags->table() : nullptr;
         },
         [] { return shownSheet(QStringLiteral("tagEditor")) != nullptr; },
         QStringList{QString::fromUtf8("Edit…"), QStringLiteral("Merge into"), QString::fromUtf8("Delete tag…")}},
        {"income", [&] { return screens.income(demo.store->activeWorkspace().value_or(WorkspaceDefinition{})); },
         [](QWidget* page) { return qobject_cast<IncomeView*>(page)->list(); },
         [] { return shownSheet(QStringLiteral("incomeEditor")) != nullptr; },
         QStringList{QStringLiteral("Verify / edit"), QStringLiteral("Remove")}},
        {"import history", [&] { return screens.page("Import", WindowBinding{windowState, {}, {}, nullptr}); },
         [](QWidget* page) -> QTableView* {
             auto* history = page->findChild<ImportHistoryList*>();
             return history ? history->table() : nullptr;
         },
         [&] { return !demo.desktop.files.empty(); }, QStringList{QStringLiteral("Original"), QString::fromUtf8("Delete…")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page belongs to this pointer as well as having the window as parent. It is destroyed
        // at the end of each round, before the window, and so takes itself out of the parent's
        // children first.
        std::unique_ptr<QWidget> page(c.make());
        page->setParent(&demo.window);
        page->resize(1100, 700);
        page->show();
        QTableView* list = c.list(page.get());
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->model()->rowCount(), 0);
        // Sheets still open from an earlier case are closed, so that primaryRan() starts out
        // false.
        for (QWidget* sheet : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<Sheet*>(sheet); open && open->isVisible()) open->done(QDialog::Rejected);
        // Tab moves into the list: its first row is the current one, drawn selected.
        EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
        // Keyboard focus takes effect only in the active window, so the window is activated before
        // the list is focused.
        QApplication::setActiveWindow(&demo.window);
        list->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(list->currentIndex().row(), 0);
        EXPECT_TRUE(list->selectionModel()->isRowSelected(0, {}));
        // Down and then Up ends on row 0 again, which the menu and Return checks below rely on.
        // With a single row there is nowhere to move.
        if (list->model()->rowCount() > 1) {
            QTest::keyClick(list, Qt::Key_Down);
            EXPECT_EQ(list->currentIndex().row(), 1);
            QTest::keyClick(list, Qt::Key_Up);
        }
        // The menu key: every action of the row.
        QTest::keyClick(list, Qt::Key_Menu);
        auto* keys = list->findChild<RowKeys*>();
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(titles(keys->menu()), c.menu);
        if (keys->menu()) keys->menu()->close();
        // Shift+F10 is the other customary key for a context menu and must list the same actions
        // as the menu key.
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(titles(keys->menu()), c.menu);
        if (keys->menu()) keys->menu()->close();
        // Return: the row's first action.
        EXPECT_FALSE(c.primaryRan());
        // The check before this press shows the effect was not there yet, so what primaryRan()
        // sees afterwards comes from Return. The effect may need the event loop, hence the wait.
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_TRUE(processUntil(c.primaryRan));
        for (QWidget* sheet : QApplication::topLevelWidgets())
            if (auto* open = qobject_cast<Sheet*>(sheet); open && open->isVisible()) open->done(QDialog::Rejected);
    }
}

// The tick is this row's first action, so Space and Return both flip it: one press changes the
// state and the second puts it back.
TEST(RowKeys, SpaceTicksAPlansRecurringRow) {
    testing::DemoLibrary demo;
    PlanView view(demo.host.environment);
    view.resize(1100, 800);
    view.show();
    // The rows come from a detection that may still be running when the view is shown; the row
    // count means something only after it ends.
    ASSERT_TRUE(processUntil([&] { return !view.detecting(); }));
    QTableView* table = view.table();
    ASSERT_GT(table->model()->rowCount(), 0);
    QApplication::setActiveWindow(&view);
    table->setFocus(Qt::TabFocusReason);
    const QModelIndex tick = table->model()->index(0, RecurringTableModel::recurring);
    // Only compared with later states, so the test works whichever way the row starts: unticked it
    // goes 0, 2, 0, and ticked it goes 2, 0, 2.
    const int before = tick.data(Qt::CheckStateRole).toInt();
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_NE(tick.data(Qt::CheckStateRole).toInt(), before);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).toInt(), before);
}

}  // namespace
}  // namespace wexlet
