// The scope editor over the demo library with a clock the test moves: one "Save workspace" per
// pause, the flush on a switch, the rebase after a bar step, drafts that are never written,
// and the matching rows' selection.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "../settings/TagRuleTestSupport.hpp"
#include "shell/ContentModel.hpp"
#include "kit/DayPicker.hpp"
#include "transactions/ElidedText.hpp"
#include "workspaces/WorkspacePreparationView.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "workspaces/WorkspaceTagButton.hpp"
#include "TestDoubles.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

namespace wexlet {
namespace {

// A wait that passes only when the test moves the clock.
class HandClock final : public AutosaveTimer {
public:
    void start(int milliseconds) override { deadline_ = now_ + milliseconds; }
    void stop() override { deadline_.reset(); }
    bool active() const override { return deadline_.has_value(); }
    void advance(int milliseconds) {
        now_ += milliseconds;
        if (deadline_ && now_ >= *deadline_) {
            deadline_.reset();
            if (timeout) timeout();
        }
    }

private:
    std::int64_t now_ = 0;
    std::optional<std::int64_t> deadline_;
};

struct Editor {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    HandClock* clock = nullptr;
    std::unique_ptr<WorkspacePreparationView> view;
    std::vector<std::set<UUID>> bulkOpened;
    std::vector<UUID> editorOpened;

    Editor() { open(); }
    void open() {
        auto timer = std::make_unique<HandClock>();
        clock = timer.get();
        view = std::make_unique<WorkspacePreparationView>(demo.host.environment, &demo.window, std::move(timer));
        view->openBulk = [this](const std::set<UUID>& ids) { bulkOpened.push_back(ids); };
        view->openEditor = [this](const Transaction& t) { editorOpened.push_back(t.id); };
        demo.window.resize(1100, 900);
        demo.window.show();
        view->resize(1100, 900);
        view->show();
    }
    std::optional<WorkspaceDefinition> stored(const UUID& id) const {
        for (const WorkspaceDefinition& w : *store.data().workspaces)
            if (w.id == id) return w;
        return std::nullopt;
    }
    const WorkspaceDefinition& named(const std::string& name) const {
        for (const WorkspaceDefinition& w : *store.data().workspaces)
            if (w.name == name) return w;
        throw std::runtime_error("no workspace " + name);
    }
    std::size_t saves() const {
        std::size_t count = 0;
        for (const AuditEvent& e : store.data().audit)
            if (e.action == "Save workspace") ++count;
        return count;
    }
};

TEST(WorkspacePreparationView, FourKeystrokesWithinTheWaitGiveOneSave) {
    Editor e;
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    EXPECT_EQ(e.view->saveStateLabel()->text(), "Scope saved");
    EXPECT_TRUE(e.view->pendingLabel()->isHidden());
    const std::size_t undo = e.store.undoCount(), saves = e.saves();

    for (const char* key : {"2", "0", "2", "4"}) {
        QTest::keyClicks(e.view->nameField(), key);
        e.clock->advance(150);
    }
    EXPECT_EQ(e.view->draft().name, tax.name + "2024");
    EXPECT_EQ(e.view->saveStateLabel()->text().toStdString(), "Saving valid changes…");
    EXPECT_FALSE(e.view->pendingLabel()->isHidden());
    EXPECT_EQ(e.store.undoCount(), undo);
    e.clock->advance(249);
    EXPECT_EQ(e.store.undoCount(), undo);
    e.clock->advance(1);
    EXPECT_EQ(e.store.undoCount(), undo + 1);
    EXPECT_EQ(e.saves(), saves + 1);
    EXPECT_EQ(e.store.notice(), "Save workspace");
    EXPECT_EQ(e.stored(tax.id)->name, tax.name + "2024");
    EXPECT_EQ(e.view->saveStateLabel()->text(), "Scope saved");
    e.clock->advance(5000);
    EXPECT_EQ(e.saves(), saves + 1);
}

TEST(WorkspacePreparationView, ASwitchFlushesThePendingEditsWithoutSelectingThem) {
    Editor e;
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    const WorkspaceDefinition everyday = e.named("Everyday");
    QTest::keyClicks(e.view->nameField(), "!");
    e.store.setActiveWorkspaceID(everyday.id);
    EXPECT_EQ(e.stored(tax.id)->name, tax.name + "!");
    EXPECT_EQ(e.store.activeWorkspace()->id, everyday.id);
    EXPECT_EQ(e.view->draft(), everyday);
    EXPECT_EQ(e.view->nameField()->text().toStdString(), "Everyday");
    const std::size_t saves = e.saves();
    e.clock->advance(1000);
    EXPECT_EQ(e.saves(), saves);

    // Hiding the editor flushes too, and cancels the wait.
    QTest::keyClicks(e.view->nameField(), "?");
    e.view->hide();
    EXPECT_FALSE(e.view->autosavePending());
    EXPECT_EQ(e.stored(everyday.id)->name, "Everyday?");
    EXPECT_EQ(e.saves(), saves + 1);
    // Closing it as well.
    e.view->show();
    QTest::keyClicks(e.view->nameField(), "#");
    e.view.reset();
    EXPECT_EQ(e.stored(everyday.id)->name, "Everyday?#");
}

TEST(WorkspacePreparationView, ABarStepRebasesThePendingDraftAndGivesTwoUndoEntries) {
    Editor e;
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    WorkspaceScopeBar bar(e.demo.host.environment, tax, &e.demo.window);
    const std::size_t undo = e.store.undoCount();

    QTest::keyClicks(e.view->nameField(), " 2023");
    e.clock->advance(100);
    ASSERT_TRUE(bar.chooseTaxYear(2023));
    // The draft shows the bar's period at once and keeps the name being typed.
    EXPECT_EQ(e.view->draft().from, "2023-07-01");
    EXPECT_EQ(e.view->draft().to, "2024-06-30");
    EXPECT_EQ(e.view->draft().name, tax.name + " 2023");
    e.clock->advance(400);
    EXPECT_EQ(e.store.undoCount(), undo + 2);
    const auto saved = e.stored(tax.id);
    EXPECT_EQ(saved->name, tax.name + " 2023");
    EXPECT_EQ(saved->from, "2023-07-01");

    // A bar step with nothing pending reloads the draft: no second save follows.
    ASSERT_TRUE(bar.chooseTaxYear(2022));
    EXPECT_EQ(e.view->draft().from, "2022-07-01");
    e.clock->advance(1000);
    EXPECT_EQ(e.store.undoCount(), undo + 3);
    // Undo reloads the previous scope, which is then not written again.
    ASSERT_TRUE(e.store.undo());
    EXPECT_EQ(e.view->draft().from, "2023-07-01");
    const std::size_t saves = e.saves();
    e.clock->advance(1000);
    EXPECT_EQ(e.saves(), saves);
}

TEST(WorkspacePreparationView, OpeningAnAllDatesWorkspaceLeavesItAllDates) {
    Editor e;
    WorkspaceDefinition open = *e.store.activeWorkspace();
    open.from.clear();
    open.to.clear();
    e.view.reset();
    ASSERT_TRUE(e.store.saveWorkspace(open, false));
    const std::int64_t revision = e.store.dataRevision();
    e.open();
    e.clock->advance(2000);
    EXPECT_EQ(e.store.dataRevision(), revision);
    EXPECT_EQ(e.view->draft().from, "");
    EXPECT_EQ(e.view->year(), int(LocalJurisdiction(e.store.setup().country).year(ContentModel::localToday())));
    EXPECT_EQ(e.view->saveStateLabel()->text(), "Scope saved");

    // Switching to it from another workspace leaves it as well.
    e.store.setActiveWorkspaceID(e.named("Everyday").id);
    e.store.setActiveWorkspaceID(open.id);
    e.clock->advance(2000);
    EXPECT_EQ(e.store.dataRevision(), revision);

    // Only a year the user picks sets the period.
    const int year = e.view->year();
    e.view->pickYear(year);
    EXPECT_EQ(e.view->draft().from, "");
    e.view->pickYear(2023);
    EXPECT_EQ(e.view->draft().from, "2023-07-01");
    EXPECT_EQ(e.view->draft().to, "2024-06-30");
}

TEST(WorkspacePreparationView, AnInvalidPeriodIsShownAndNeverWritten) {
    Editor e;
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    emit e.view->fromPicker()->calendarWidget()->clicked(QDate(2025, 9, 1));
    EXPECT_EQ(e.view->draft().from, "2025-09-01");
    EXPECT_FALSE(e.view->validationLabel()->isHidden());
    EXPECT_EQ(e.view->validationLabel()->text(), "From date must precede To date.");
    EXPECT_TRUE(e.view->rows().empty());
    EXPECT_EQ(e.view->emptyHintLabel()->text(), "No transactions match these tags and filters.");
    const std::size_t saves = e.saves();
    e.clock->advance(1000);
    e.store.setActiveWorkspaceID(e.named("Everyday").id);
    EXPECT_EQ(e.saves(), saves);
    EXPECT_EQ(e.stored(tax.id)->from, tax.from);
    e.store.setActiveWorkspaceID(tax.id);
    EXPECT_EQ(e.view->draft(), *e.stored(tax.id));

    // A blank name is not written either; typed digits in a date field commit nothing.
    e.view->nameField()->clear();
    QTest::keyClick(e.view->nameField(), Qt::Key_Backspace);
    e.view->editDraft([](WorkspaceDefinition& d) { d.name.clear(); });
    e.view->fromPicker()->setDate(QDate(2024, 9, 9));
    e.view->hide();
    EXPECT_EQ(e.saves(), saves);
    EXPECT_EQ(e.stored(tax.id)->name, tax.name);
}

TEST(WorkspacePreparationView, TagChipsAndTheSelectionFollowTheDraftAndApplyTagsPassesShownRowsOnly) {
    Editor e;
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    ASSERT_FALSE(e.view->rows().empty());
    e.view->selectAll();
    const std::size_t all = e.view->selection().size();
    EXPECT_EQ(all, e.view->rows().size());
    // The table shows the neighbouring rows as one range, not one range per row.
    EXPECT_EQ(e.view->table()->selectionModel()->selection().size(), 1);
    EXPECT_EQ(std::size_t(e.view->table()->selectionModel()->selectedRows().size()), all);
    EXPECT_TRUE(e.view->applyTagsButton()->isEnabled());
    EXPECT_FALSE(e.view->editButton()->isEnabled());

    // Switching a scope tag off drops the rows it alone brought in from the selection at once.
    // The tag: one that some matching row carries as its only scope tag.
    std::string alone;
    for (const Transaction& t : e.view->rows()) {
        std::vector<std::string> scopeTags;
        for (const std::string& tag : t.tags)
            if (std::find(tax.tags.begin(), tax.tags.end(), tag) != tax.tags.end()) scopeTags.push_back(tag);
        if (scopeTags.size() == 1 && tax.tags.size() > 1) alone = scopeTags[0];
    }
    ASSERT_FALSE(alone.empty());
    WorkspaceTagButton* phone = nullptr;
    for (WorkspaceTagButton* chip : e.view->chips())
        if (chip->title() == alone) phone = chip;
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(phone->selected());
    EXPECT_EQ(phone->toolTip().toStdString(), "Remove " + alone + " from the workspace");
    phone->click();
    EXPECT_EQ(e.view->draft().tags.size(), tax.tags.size() - 1);
    EXPECT_LT(e.view->rows().size(), all);
    EXPECT_EQ(e.view->selection(), MatchingRows::trimmed(e.view->selection(), e.view->rows()));
    EXPECT_EQ(e.view->selection().size(), e.view->rows().size());
    e.clock->advance(400);  // saved: the reload empties the selection
    EXPECT_TRUE(e.view->selection().empty());

    // A bulk retag that moves a selected row out of the scope keeps the selection, but
    // "Apply tags…" hands over only the rows still shown.
    e.view->selectAll();
    const std::set<UUID> selected = e.view->selection();
    const UUID moved = e.view->rows()[0].id;
    ASSERT_TRUE(e.store.bulk({moved}, "Bulk apply tags", [](Transaction& t) { t.tags = {"Private"}; }));
    EXPECT_EQ(e.view->selection(), selected);
    std::set<UUID> shown = selected;
    shown.erase(moved);
    EXPECT_EQ(e.view->bulkTargets(), shown);
    e.view->applyTagsButton()->click();
    ASSERT_EQ(e.bulkOpened.size(), 1u);
    EXPECT_EQ(e.bulkOpened[0], shown);

    // "Edit…" needs exactly one selected row that is still shown.
    e.view->setSelection({moved});
    EXPECT_TRUE(e.view->editButton()->isEnabled());
    e.view->editButton()->click();
    EXPECT_TRUE(e.editorOpened.empty());
    const UUID first = e.view->rows()[0].id;
    e.view->setSelection({first});
    e.view->editButton()->click();
    EXPECT_EQ(e.editorOpened, std::vector<UUID>{first});
}

// Over a large library a chip click's rows are filtered and sorted on the executor: the rows
// shown so far stay (without the empty hint) until they come, a run a later click overtook is
// dropped, and the rows that come are the draft's, sorted, with the selection trimmed to them.
TEST(WorkspacePreparationView, ALargeScopesRowsComeFromTheExecutorAndAnOvertakenRunIsDropped) {
    Editor e;
    e.view->rowsAtOnceBelow = 0;  // as for a library of many thousand transactions
    auto held = std::make_shared<testing::HeldExecutor>();
    e.store.setExecutor(held);
    const RecordList<Transaction> before = e.view->rows();
    ASSERT_FALSE(before.empty());
    e.view->selectAll();
    const auto chip = [&](std::size_t i) { return e.view->chips()[i]; };
    std::size_t first = 0;
    while (first < e.view->chips().size() && !chip(first)->selected()) ++first;
    std::size_t second = 0;
    while (second < e.view->chips().size() && chip(second)->selected()) ++second;
    ASSERT_LT(first, e.view->chips().size());
    ASSERT_LT(second, e.view->chips().size());
    const std::size_t waiting = held->pending();

    chip(first)->click();
    EXPECT_EQ(held->pending(), waiting + 1);
    EXPECT_TRUE(e.view->rows().sameList(before));
    EXPECT_FALSE(e.view->emptyHintLabel()->isVisibleTo(e.view.get()));
    chip(second)->click();
    EXPECT_EQ(held->pending(), waiting + 2);
    for (std::size_t i = 0; i < waiting; ++i) held->finish();
    held->finish();  // the first click's rows, overtaken by the second's: dropped
    EXPECT_TRUE(e.view->rows().sameList(before));
    held->finish();

    const RecordList<Transaction> expected = MatchingRows::sorted(e.view->draft().rows(e.store.data(), false), e.view->sortOrder());
    ASSERT_EQ(e.view->rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(e.view->rows()[i].id, expected[i].id) << i;
    EXPECT_EQ(std::size_t(e.view->table()->model()->rowCount()), expected.size());
    EXPECT_EQ(e.view->selection(), MatchingRows::trimmed(e.view->selection(), e.view->rows()));
    EXPECT_EQ(e.view->emptyHintLabel()->isVisibleTo(e.view.get()), expected.empty());
}

std::set<std::string> tagSet(const std::vector<std::string>& tags) { return {tags.begin(), tags.end()}; }

// A chip click changes that chip alone: nothing moves under the pointer, so a second click at
// the same screen point switches the same tag back, the keyboard focus stays on the chip, and
// the autosave stores exactly what was clicked. Space and Return do the same by keys.
TEST(WorkspacePreparationView, AChipClickChangesThatChipAloneAndNothingMovesUnderThePointer) {
    Editor e;
    // The room the editor has in the smallest window, beside the sidebar.
    e.demo.window.resize(960, 650);
    e.view->resize(740, 560);
    testing::processUntil([] { return false; }, 30);
    const WorkspaceDefinition tax = *e.store.activeWorkspace();
    const std::set<std::string> before = tagSet(tax.tags);
    QScrollArea* area = e.view->pageArea();
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);  // the page scrolls at this size

    WorkspaceTagButton* first = nullptr;
    for (WorkspaceTagButton* chip : e.view->chips())
        if (chip->selected() && !first) first = chip;
    ASSERT_NE(first, nullptr);
    area->ensureWidgetVisible(first);
    testing::processUntil([] { return false; }, 30);
    const QPoint point = first->mapTo(e.view.get(), first->rect().center());
    const std::string title = first->title();
    const int scrolled = area->verticalScrollBar()->value();
    const QRect place(first->mapTo(e.view.get(), QPoint(0, 0)), first->size());
    const QSize editor = e.view->editorPart()->size();

    const auto chipAtPoint = [&]() -> WorkspaceTagButton* {
        return qobject_cast<WorkspaceTagButton*>(e.view->childAt(point));
    };
    const auto focusedTitle = [&]() -> std::string {
        auto* chip = qobject_cast<WorkspaceTagButton*>(e.view->window()->focusWidget());
        return chip ? chip->title() : std::string("(no chip)");
    };
    const auto clickAtPoint = [&] {
        WorkspaceTagButton* chip = chipAtPoint();
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->title(), title);
        EXPECT_GE(chip->height(), 38);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->mapFrom(e.view.get(), point));
        testing::settleExecutor();
        EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
        ASSERT_NE(chipAtPoint(), nullptr);
        EXPECT_EQ(chipAtPoint()->title(), title);
        // Not even a few pixels: the editor keeps its width when the pending hint shows.
        EXPECT_EQ(QRect(chipAtPoint()->mapTo(e.view.get(), QPoint(0, 0)), chipAtPoint()->size()), place);
        EXPECT_LE(area->widget()->width(), area->viewport()->width());
        EXPECT_EQ(e.view->editorPart()->size(), editor);
        EXPECT_EQ(focusedTitle(), title);
    };

    std::set<std::string> without = before;
    without.erase(title);
    clickAtPoint();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tagSet(e.view->draft().tags), without);
    EXPECT_FALSE(chipAtPoint()->selected());
    clickAtPoint();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(tagSet(e.view->draft().tags), before);
    EXPECT_TRUE(chipAtPoint()->selected());
    e.clock->advance(400);
    EXPECT_EQ(tagSet(e.stored(tax.id)->tags), before);

    // One click, then the autosave: only the clicked tag left the workspace.
    clickAtPoint();
    ASSERT_FALSE(HasFatalFailure());
    e.clock->advance(400);
    EXPECT_EQ(tagSet(e.stored(tax.id)->tags), without);
    EXPECT_EQ(focusedTitle(), title);

    // By keys: Space and Return switch the focused chip and leave the focus on it.
    WorkspaceTagButton* focused = chipAtPoint();
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused, Qt::Key_Space);
    testing::processUntil([] { return false; }, 30);
    EXPECT_EQ(tagSet(e.view->draft().tags), before);
    EXPECT_EQ(focusedTitle(), title);
    QTest::keyClick(e.view->window()->focusWidget(), Qt::Key_Return);
    testing::processUntil([] { return false; }, 30);
    EXPECT_EQ(tagSet(e.view->draft().tags), without);
    EXPECT_EQ(focusedTitle(), title);
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
}

TEST(WorkspacePreparationView, ClearTagsEmptiesTheTableWithItsHintAndSortingOrdersRows) {
    Editor e;
    e.view->clearTagsButton()->click();
    EXPECT_TRUE(e.view->draft().tags.empty());
    EXPECT_TRUE(e.view->rows().empty());
    EXPECT_EQ(e.view->emptyHintLabel()->text(), "Select tags above to show transactions.");
    EXPECT_FALSE(e.view->emptyHintLabel()->isHidden());
    EXPECT_FALSE(e.view->selectAllButton()->isEnabled());
    EXPECT_EQ(e.view->totalsLabel()->text().toStdString().rfind("0 transactions · ", 0), 0u);
    e.view->toggleTag("Tax");
    ASSERT_FALSE(e.view->rows().empty());

    e.view->setSortOrder({MatchingRows::amount, false});
    const auto& rows = e.view->rows();
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].source.amount, rows[i].source.amount);
    EXPECT_EQ(e.view->model()->rowCount(), int(rows.size()));
    EXPECT_EQ(e.view->table()->horizontalHeader()->sortIndicatorSection(), int(MatchingRows::amount));
}

// The bar above the editor, as the workspace page shows them; a screenshot when asked for
// (WEXLET_SCREENSHOT_DIR, on a real X server).
TEST(WorkspaceScopeScreen, BarAndEditorShowTheirTextsUncut) {
    testing::DemoLibrary demo;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new WorkspaceScopeBar(demo.host.environment, *demo.store->activeWorkspace(), &window);
    bar->setExpanded(true);
    column->addWidget(bar);
    auto* editor = new WorkspacePreparationView(demo.host.environment, &window);
    column->addWidget(editor, 1);
    window.resize(1180, 900);
    window.show();
    testing::processUntil([] { return false; }, 50);
    std::vector<std::string> cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if ((label && !label->wordWrap() && label != bar->summaryLabel() && !label->text().isEmpty()) ||
            (button && !button->text().isEmpty() && !qobject_cast<WorkspaceTagButton*>(w)))
            if (w->width() < w->sizeHint().width())
                cut.push_back((label ? label->text() : button->text()).toStdString());
    }
    EXPECT_TRUE(cut.empty()) << cut.front();
    const QString folder = qEnvironmentVariable("WEXLET_SCREENSHOT_DIR");
    if (!folder.isEmpty()) window.grab().save(folder + QStringLiteral("/Workspace-scope.png"));
}

}  // namespace
}  // namespace wexlet
