// The workspace's "Tags" section in the library window, at the smallest and the default size:
// the scope editor, its matching rows and its note scroll as one page.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.hpp"
#include "LongNames.hpp"
#include "kit/Kit.hpp"
#include "shell/Application.hpp"
#include "shell/ContentView.hpp"
#include "workspaces/WorkspacePreparationView.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

void settle() { testing::settleExecutor(); }

// The areas of the window whose up-and-down scroll bar shows.
std::vector<const QAbstractScrollArea*> scrollingAreas(const QWidget* window) {
    std::vector<const QAbstractScrollArea*> areas;
    for (const auto* area : window->findChildren<QAbstractScrollArea*>())
        if (area->isVisibleTo(window) && area->verticalScrollBar()->isVisibleTo(window)) areas.push_back(area);
    return areas;
}

// The library window on the demo library, showing the "Tags" section of the active workspace
// after a click on its segment.
struct TagsSection {
    testing::Scratch scratch;
    std::unique_ptr<LorrimaxApp> app;
    LibraryWindow* window = nullptr;
    ContentView* content = nullptr;
    WorkspacePreparationView* editor = nullptr;

    TagsSection(QSize size, bool longNames) {
        app = std::make_unique<LorrimaxApp>(std::vector<std::string>{"--demo"}, scratch.preferences(),
                                            std::make_shared<testing::RecordingDesktop>(), scratch.path() / "Lorrimax-Demo");
        window = app->openWindow("main");
        window->resize(size);
        if (!processUntil([&] { return app->startupView()->contentHost() && app->startupView()->contentHost()->content(); },
                          60000))
            return;
        content = app->startupView()->contentHost()->content();
        if (longNames && !testing::lengthenNames(content->store())) return;
        content->choose("Workspaces");
        settle();
        AccentTabs* sections = nullptr;
        for (AccentTabs* tabs : content->hostedPage()->findChildren<AccentTabs*>())
            if (tabs->accessibleName() == "Workspace section" && tabs->isVisibleTo(window)) sections = tabs;
        if (!sections) return;
        for (std::size_t i = 0; i < sections->options().size(); ++i)
            if (sections->options()[i].title == "Tags") {
                for (int step = 0; step < 10 && !sections->shows(sections->buttons()[i]); ++step)
                    QTest::mouseClick(sections->forwardButton(), Qt::LeftButton);
                QTest::mouseClick(sections->buttons()[i], Qt::LeftButton);
            }
        settle();
        editor = content->hostedPage()->findChild<WorkspacePreparationView*>();
    }
};

TEST(ScopeEditorPage, ScrollsAsOnePageWithEveryControlInReach) {
    for (const QSize size : {QSize(960, 650), QSize(1280, 820)})
        for (const bool longNames : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 × %2%3").arg(size.width()).arg(size.height())
                             .arg(longNames ? " with long names" : "").toStdString());
            TagsSection shown(size, longNames);
            ASSERT_NE(shown.editor, nullptr);
            ASSERT_TRUE(shown.editor->isVisibleTo(shown.window));
            QScrollArea* page = shown.editor->pageArea();

            // One scroll bar for the section: the editor's page; nothing inside it scrolls.
            const auto areas = scrollingAreas(shown.window);
            EXPECT_EQ(std::count(areas.begin(), areas.end(), page), 1);
            for (const QAbstractScrollArea* area : areas)
                for (const QWidget* around = area->parentWidget(); around; around = around->parentWidget())
                    EXPECT_FALSE(areas.end() != std::find(areas.begin(), areas.end(), around))
                        << area->metaObject()->className() << " \"" << area->accessibleName().toStdString()
                        << "\" scrolls inside another";

            // The editor is shown whole, not in a strip of its own: it is as tall as its rows.
            QWidget* editorRows = shown.editor->editorPart();
            EXPECT_GE(editorRows->height(), editorRows->minimumSizeHint().height());
            EXPECT_GT(editorRows->height(), 300);
            for (const QWidget* around = editorRows->parentWidget(); around != page; around = around->parentWidget()) {
                ASSERT_NE(around, nullptr);
                EXPECT_EQ(qobject_cast<const QAbstractScrollArea*>(around), nullptr);
            }
            // Every matching row is in the table, which the page scrolls.
            QTableView* table = shown.editor->table();
            const int rows = table->model()->rowCount();
            ASSERT_GT(rows, 0);
            EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
            EXPECT_LE(table->visualRect(table->model()->index(rows - 1, 1)).bottom(), table->viewport()->height());

            // Every control is brought wholly into view by scrolling the page, and lies within
            // the page's width.
            for (QWidget* control : shown.editor->findChildren<QWidget*>()) {
                const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                                       qobject_cast<QComboBox*>(control);
                if (!isControl || !control->isVisibleTo(shown.window) || qobject_cast<QScrollBar*>(control)) continue;
                if (control->parentWidget() && qobject_cast<QComboBox*>(control->parentWidget())) continue;
                // The whole control (a line edit's own request shows its cursor only).
                const QPoint centre = control->mapTo(page->widget(), control->rect().center());
                page->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1, control->height() / 2 + 1);
                const QRect place(control->mapTo(page->viewport(), QPoint(0, 0)), control->size());
                EXPECT_TRUE(page->viewport()->rect().contains(place))
                    << control->metaObject()->className() << " \"" << control->accessibleName().toStdString() << "\" at "
                    << place.x() << "," << place.y() << " " << place.width() << "×" << place.height();
            }
            EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);

            // Down at the end of the page, the last row takes a click.
            QTest::keyClick(page->verticalScrollBar(), Qt::Key_End);
            QCoreApplication::processEvents();
            const QRect last = table->visualRect(table->model()->index(rows - 1, 2));
            const QPoint inPage = table->viewport()->mapTo(page->viewport(), last.center());
            ASSERT_TRUE(page->viewport()->rect().contains(inPage));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, last.center());
            EXPECT_EQ(shown.editor->selection().size(), 1u);
            EXPECT_TRUE(shown.editor->selection().count(shown.editor->rows()[std::size_t(rows - 1)].id));
            // The first row by keys: the page follows the table's current row back up.
            QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
            QCoreApplication::processEvents();
            const QRect first = table->visualRect(table->model()->index(0, 2));
            EXPECT_TRUE(page->viewport()->rect().contains(table->viewport()->mapTo(page->viewport(), first.center())));
        }
}

}  // namespace
}  // namespace wexlet
