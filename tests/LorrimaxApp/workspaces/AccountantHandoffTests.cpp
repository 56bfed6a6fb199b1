// The accountant-handoff step: its figures and queue, and the packs it exports over a real Store.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>

#include <regex>

#include "../AppTestSupport.hpp"
#include "kit/Kit.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "TestDoubles.hpp"
#include "../transactions/StatementRows.hpp"
#include "TestFiles.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WorkbookCells.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// A row of the "Consulting" scope.
Transaction statementRow(const std::string& merchant, std::int64_t cents, Date date) {
    // The shared helper takes the date before the cents, the reverse of this wrapper. The tag is
    // the one in Step's scope, so a row built here falls inside it.
    return testing::statementRow(merchant.c_str(), date, cents, {"Consulting"});
}

// Ties a check to its row by id, which is how the queue finds the row again. A check on the scope
// as a whole has no id and is built by hand in the test.
WorkflowIssue issue(const Transaction& t, const std::string& message, bool blocking) {
    return WorkflowIssue{t.id, message, blocking};
}

// Reduces a queue to names in order, so one vector comparison fails on a missing, extra or
// misplaced entry.
std::vector<std::string> merchants(const std::vector<Handoff::QueueEntry>& queue) {
    std::vector<std::string> out;
    for (const auto& e : queue) out.push_back(e.transaction->merchant);
    return out;
}

// Sorting goes by blocking first, then date, then library position. January leads as the newest
// blocking row, the two rows of 1 November follow, and March comes last despite its later date
// because it has only a warning. Clean has no issue and is left out.
TEST(Handoff, TheQueuePutsBlockingRowsFirstThenTheNewestAndKeepsLibraryOrder) {
    const Transaction january = statementRow("January", -100, Calendar::date(2025, 1, 10));
    const Transaction march = statementRow("March", -100, Calendar::date(2025, 3, 10));
    const Transaction sameDayA = statementRow("Same day A", -100, Calendar::date(2024, 11, 1));
    const Transaction sameDayB = statementRow("Same day B", -100, Calendar::date(2024, 11, 1));
    const Transaction clean = statementRow("Clean", -100, Calendar::date(2025, 6, 1));
    WorkflowProgress progress;
    // The library order differs from the expected one on purpose. Same day A stands before Same
    // day B here but after it in the issue list, so a tie broken by issue order would fail.
    progress.transactions = RecordList<Transaction>{march, sameDayA, january, clean, sameDayB};
    // Positions matter, since later expectations name issues by index: 0 March, 1 Same day B, 2
    // and 3 January, 4 the whole scope, 5 Same day A.
    progress.issues = {issue(march, "Missing evidence", false), issue(sameDayB, "Missing owner", true),
                       issue(january, "Missing evidence", false), issue(january, "Missing owner", true),
                       WorkflowIssue{std::nullopt, "Scope-wide", true}, issue(sameDayA, "Missing owner", true)};
    const auto queue = Handoff::queue(progress);
    EXPECT_EQ(merchants(queue), (std::vector<std::string>{"January", "Same day A", "Same day B", "March"}));
    // An entry holds indexes into progress.issues, not messages. January has a warning at 2 and a
    // blocking check at 3, and the one blocking check is enough to mark the whole entry as
    // blocking.
    EXPECT_EQ(queue[0].issues, (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(queue[0].blocking);
    EXPECT_FALSE(queue[3].blocking);
    // Issue 4 has no transaction id, so no queue entry can carry it and it is reported separately.
    EXPECT_EQ(Handoff::scopeIssues(progress), std::vector<std::size_t>{4});

    const Handoff::Figures f = Handoff::figures(progress);
    // Checks are counted per issue and completeness per row: blocking are 1, 3, 4 and 5, warnings
    // are 0 and 2, and only Clean out of five rows is complete. The scope-wide check counts as
    // blocking too.
    EXPECT_EQ(f, (Handoff::Figures{4, 2, 1, 5}));
    EXPECT_EQ(Handoff::figureLine(f), "4 blocking checks · 2 warnings");
    EXPECT_EQ(Handoff::completeLine(f), "1 of 5 records have no outstanding preparation checks.");
    EXPECT_DOUBLE_EQ(f.fraction(), 0.2);
    EXPECT_DOUBLE_EQ((Handoff::Figures{0, 0, 3, 4}).fraction(), 0.75);
    // With no records the fraction is 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ((Handoff::Figures{1, 0, 0, 0}).fraction(), 0.0);
    EXPECT_EQ(Handoff::detailLine(january), "2025-01-10 · " + Money::currency(-100, "AUD"));

    HandoffQueueModel model;
    // Attached while the model is still empty, so the change made by setQueue is checked as well.
    // Fatal mode aborts on a broken model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The entries carry only issue indexes, so the model needs the progress beside them to turn 2
    // and 3 into messages.
    model.setQueue(std::make_shared<const WorkflowProgress>(progress), queue);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(0).data(HandoffQueueModel::issuesRole).toStringList(),
              (QStringList{"Missing evidence", "Missing owner"}));
    // Runs parallel to the messages above: item i tells whether message i is blocking, so both
    // lists must keep the same order.
    EXPECT_EQ(model.index(0).data(HandoffQueueModel::blockingRole).toList(), (QVariantList{false, true}));
}

// A scope of the library's "Consulting" rows, with scripted panels and a held executor.
struct Step {
    // Must stay ahead of store, which binds to *library.store; members are initialised in
    // declaration order.
    ScratchLibrary library;
    // Parent of most of the views under test. They live on the test's stack and are declared after
    // Step, so they are destroyed first and detach themselves; otherwise this widget would delete
    // a stack object.
    QWidget window;
    Store& store = *library.store;
    // Shared with the store, so a test can still script answers and read the recorded alerts after
    // handing it over.
    std::shared_ptr<testing::ScriptedPanels> panels = std::make_shared<testing::ScriptedPanels>();
    // Keeps submitted work waiting until a test calls finish or finishAll, which makes the busy
    // state between click and written pack observable.
    std::shared_ptr<testing::HeldExecutor> held = std::make_shared<testing::HeldExecutor>();
    testfiles::TemporaryFolder destination;
    WorkspaceDefinition scope;
    // Chosen before the constructor body runs, so the stored owner and source and the rows from
    // ready() use the same ids.
    UUID owner = UUID::random(), source = UUID::random();

    Step() {
        store.setPanels(panels);
        store.setExecutor(held);
        scope.name = "Consulting";
        scope.tags = {"Consulting"};
        scope.kind = "General";
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(store.perform("Test setup", [&](AppData& d) {
            WorkflowData workflow;
            OwnerEntity o;
            o.id = owner;
            o.name = "Alex";
            workflow.owners.push_back(o);
            FinancialSource s;
            s.id = source;
            s.ownerID = owner;
            s.name = "Everyday";
            workflow.sources.push_back(s);
            d.workflow = workflow;
            // The list of workspaces is optional and is created only when absent, so existing ones
            // are kept and the scope is appended.
            if (!d.workspaces) d.workspaces.emplace();
            d.workspaces->push_back(scope);
        }));
    }
    // A row with owner and source set, which passes the preparation checks: two of them give 0
    // blocking checks and 0 warnings. Tests clear ownerID on the result to get a blocked row.
    Transaction ready(const std::string& merchant, std::int64_t cents) const {
        Transaction t = statementRow(merchant, cents, Calendar::date(2024, 8, 1));
        t.ownerID = owner;
        t.financialSourceID = source;
        return t;
    }
    // A failed ASSERT leaves only this function, not the calling test.
    void add(const Transaction& t) {
        ASSERT_TRUE(store.perform("Test setup", [&](AppData& d) { d.transactions.push_back(t); }));
    }
    // Scripts one complete export: button 0 confirms the alert, then the folder panel returns the
    // destination. Call it once before each export click.
    void answer() {
        panels->alertAnswers.push_back(0);
        panels->folderAnswers.push_back(destination.path());
    }
    // Sorted because directory iteration has no defined order. Everything in the folder is listed,
    // so a size check also catches stray files.
    std::vector<std::filesystem::path> packs() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(destination.path())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The value beside "Accountant preparation" in the workbook's first sheet.
std::string preparationCell(const std::filesystem::path& pack) {
    const Json book = testing::workbookCells(pack / AccountantPackage::workbookName);
    // An unreadable workbook gives an empty string, so the caller's comparison fails with a plain
    // message instead of an exception.
    if (!book.is_array()) return "";
    // Element 1 of a sheet holds its rows. The first matching label wins, and the inner bound i +
    // 1 < size guarantees that a neighbouring cell exists.
    for (const Json& sheet : book)
        for (const Json& cells : sheet.at(1))
            for (std::size_t i = 0; i + 1 < cells.size(); ++i)
                if (cells[i].get<std::string>() == "Accountant preparation") return cells[i + 1].get<std::string>();
    return "";
}

// The only issue belongs to the scope and not to a row, so it appears as a label while the queue
// model stays empty. It blocks the full export but leaves the draft available.
TEST(AccountantExportView, AnEmptyScopeHasOneBlockingCheckAndOnlyADraft) {
    Step s;
    AccountantExportView view(s.library.host.environment, s.scope, &s.window);
    EXPECT_EQ(view.figureLabel()->text(), "1 blocking checks · 0 warnings");
    EXPECT_EQ(view.completeLabel()->text(), "0 of 0 records have no outstanding preparation checks.");
    EXPECT_EQ(view.progressBar()->value(), 0);
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_TRUE(view.draftButton()->isEnabled());
    // The section stays visible without queue rows because it also shows the scope issues.
    EXPECT_FALSE(view.queueSection()->isHidden());
    ASSERT_EQ(view.scopeIssueLabels().size(), 1u);
    EXPECT_EQ(view.scopeIssueLabels()[0]->text(), "No transactions in the selected scope");
    EXPECT_EQ(view.queueModel()->rowCount(), 0);
    EXPECT_EQ(view.summaryLabel()->text().toStdString(), s.scope.summary());

    // The draft confirms with 0 transactions and the one issue line; cancelled, nothing is written.
    s.panels->alertAnswers.push_back(1);
    // Answer 1 declines the alert. No folder answer is scripted, since the flow has to end here.
    view.draftButton()->click();
    ASSERT_EQ(s.panels->alerts.size(), 1u);
    EXPECT_EQ(s.panels->alerts[0].title, "Export a draft with outstanding checks?");
    const std::string& text = s.panels->alerts[0].informative;
    EXPECT_NE(text.find("\n\n0 transactions · Net "), std::string::npos) << text;
    // Taking the text from the last blank line proves that the issue line is the final paragraph
    // and that nothing follows it.
    EXPECT_EQ(text.substr(text.rfind("\n\n")), "\n\n1 × No transactions in the selected scope");
    EXPECT_FALSE(s.store.busy());
}

TEST(AccountantExportView, FullAndDraftPacksAreWrittenAndReadBack) {
    Step s;
    s.add(s.ready("INVOICE 1", 50000));
    s.add(s.ready("SOFTWARE", -2000));
    AccountantExportView view(s.library.host.environment, s.scope, &s.window);
    EXPECT_EQ(view.figureLabel()->text(), "0 blocking checks · 0 warnings");
    EXPECT_EQ(view.progressBar()->value(), view.progressBar()->maximum());
    EXPECT_TRUE(view.queueSection()->isHidden());
    ASSERT_TRUE(view.exportButton()->isEnabled());

    s.answer();
    // The click returns with the export still held, so the store is busy until finishAll runs it.
    view.exportButton()->click();
    EXPECT_TRUE(s.store.busy());
    s.held->finishAll();
    EXPECT_FALSE(s.store.busy());
    // The streamed part is evaluated only when the assertion fails, so the error is dereferenced
    // only when there is one.
    ASSERT_FALSE(s.store.error()) << *s.store.error();
    EXPECT_EQ(s.store.notice(), "Accountant pack saved: workbook, evidence, issues and chart");
    ASSERT_EQ(s.packs().size(), 1u);
    const auto full = s.packs()[0];
    // regex_match covers the whole name, so a folder named "Accountant-Draft-…" cannot pass as the
    // full pack.
    EXPECT_TRUE(std::regex_match(full.filename().string(), std::regex("Accountant-[0-9A-F]{8}"))) << full;
    EXPECT_EQ(preparationCell(full), "Preparation checks complete");

    s.answer();
    // The draft asks for confirmation and is marked DRAFT even though this scope has no
    // outstanding checks.
    view.draftButton()->click();
    EXPECT_EQ(s.panels->alerts.back().title, "Export a draft with outstanding checks?");
    EXPECT_EQ(s.panels->alerts.back().buttons[0], "Export draft");
    s.held->finishAll();
    ASSERT_FALSE(s.store.error()) << *s.store.error();
    std::filesystem::path draft;
    // Whatever is not the full pack must be the draft. If none was written, the path stays empty
    // and the name check fails.
    for (const auto& p : s.packs())
        if (p != full) draft = p;
    EXPECT_TRUE(std::regex_match(draft.filename().string(), std::regex("Accountant-Draft-[0-9A-F]{8}"))) << draft;
    EXPECT_EQ(preparationCell(draft), "DRAFT");
}

TEST(AccountantExportView, TwoCurrenciesAreRefusedBeforeAnyAlertAndBusyWaitsForTheLastExport) {
    Step s;
    s.add(s.ready("INVOICE 1", 50000));
    Transaction usd = s.ready("AWS", -3000);
    usd.currency = "USD";
    s.add(usd);
    AccountantExportView view(s.library.host.environment, s.scope, &s.window);
    // No answers are scripted: the currency check has to stop the export before either panel is
    // asked.
    view.draftButton()->click();
    EXPECT_EQ(s.store.error(), "Choose one currency for this pack. Exchange conversion is not inferred.");
    EXPECT_TRUE(s.panels->alerts.empty());
    EXPECT_TRUE(s.panels->folderPanels.empty());
    EXPECT_FALSE(s.store.busy());

    // One currency again: two overlapping drafts; busy until the second is written.
    ASSERT_TRUE(s.store.perform("Test setup", [&](AppData& d) {
        d.transactions.erase_if([&](const Transaction& t) { return t.id == usd.id; });
    }));
    s.store.setError(std::nullopt);
    s.answer();
    view.draftButton()->click();
    s.answer();
    view.draftButton()->click();
    // Both drafts got past their panels and wait together, so a running export does not refuse a
    // second one.
    ASSERT_EQ(s.held->pending(), 2u);
    // Completes one of the two. A busy flag simply cleared by the first export to end would fail
    // the next check.
    s.held->finish();
    EXPECT_TRUE(s.store.busy());
    s.held->finish();
    EXPECT_FALSE(s.store.busy());
    // Two folders from the same rows show that the second draft did not overwrite the first.
    EXPECT_EQ(s.packs().size(), 2u);
}

TEST(AccountantExportView, TheQueueFollowsTheLibraryAndOpensTheEditor) {
    Step s;
    Transaction missingOwner = s.ready("NO OWNER", -1000);
    // Without an owner the row has a blocking check, which puts it in the queue and disables the
    // full export.
    missingOwner.ownerID.reset();
    s.add(missingOwner);
    s.add(s.ready("READY", -2000));
    AccountantExportView view(s.library.host.environment, s.scope, &s.window);
    view.resize(900, 700);
    ASSERT_EQ(view.queueModel()->rowCount(), 1);
    EXPECT_EQ(view.queueModel()->index(0).data(HandoffQueueModel::merchantRole).toString(), "NO OWNER");
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_EQ(view.completeLabel()->text(), "1 of 2 records have no outstanding preparation checks.");

    // The argument is the queue row. The sheet may need the event loop before it is visible, hence
    // the wait.
    view.review(0);
    ASSERT_TRUE(processUntil([&] { return view.editorSheet() && view.editorSheet()->isVisible(); }));
    // The row is mended elsewhere while the sheet is open: the queue empties, the sheet stays.
    ASSERT_TRUE(s.store.perform("Test setup", [&](AppData& d) {
        // Rows are changed through edit(i), which takes an index, so the loop runs over indexes.
        for (std::size_t i = 0; i < d.transactions.size(); ++i)
            if (d.transactions[i].id == missingOwner.id) d.transactions.edit(i).ownerID = s.owner;
    }));
    // No events are processed after the edit, so the view must have refreshed before perform
    // returned.
    EXPECT_EQ(view.queueModel()->rowCount(), 0);
    EXPECT_TRUE(view.queueSection()->isHidden());
    EXPECT_TRUE(view.exportButton()->isEnabled());
    EXPECT_TRUE(view.editorSheet()->isVisible());
}

// The first arrangement that fits the width: the pack contents beside the details or under
// them, the two export buttons in a row or one above the other; the queue is as tall as its
// entries and nothing scrolls sideways.
TEST(AccountantExportView, ItsPartsReflowToTheWidthAndOnlyTheStepScrolls) {
    Step s;
    // Twelve blocked rows make the queue taller than the 500-high view; index 11 used below is the
    // last one.
    for (int i = 0; i < 12; ++i) {
        Transaction t = s.ready("NO OWNER " + std::to_string(i), -1000 - i);
        t.ownerID.reset();
        s.add(t);
    }
    // Has no parent, unlike the other views, so it is a window of its own and takes the widths set
    // below.
    AccountantExportView view(s.library.host.environment, s.scope);
    view.show();
    const auto* contents = view.findChild<AccountantPackContents*>();
    ASSERT_NE(contents, nullptr);
    // Widths shrink from case to case, so one live view has to rearrange itself: at 620 only the
    // contents move below, at 420 the buttons stack as well.
    const struct {
        int width;
        bool contentsBeside, buttonsInARow;
    } cases[] = {{1100, true, true}, {620, false, true}, {420, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view.resize(c.width, 500);
        // The condition is never true, so this only lets pending layout events run for the time
        // limit; the result is ignored.
        processUntil([] { return false; }, 20);
        const QWidget* details = view.figureLabel()->parentWidget();
        const QRect beside = contents->geometry();
        // Each arrangement is checked both ways, here and in the next line, so a part placed
        // neither beside nor below also fails.
        EXPECT_EQ(beside.left() > details->geometry().right(), c.contentsBeside);
        EXPECT_EQ(beside.top() > details->geometry().bottom(), !c.contentsBeside);
        const QRect pack = view.exportButton()->geometry(), draft = view.draftButton()->geometry();
        EXPECT_EQ(draft.top() == pack.top() && draft.left() > pack.right(), c.buttonsInARow);
        EXPECT_EQ(draft.top() > pack.bottom(), !c.buttonsInARow);
        // Maps the button's right edge into the view's coordinates, since its own geometry is
        // relative to its parent.
        EXPECT_LE(view.draftButton()->mapTo(&view, QPoint(draft.width(), 0)).x(), c.width);
        QListView* queue = view.queueList();
        // QRect::bottom() is one less than top plus height, so adding 1 gives the full height of
        // the entries.
        EXPECT_EQ(queue->height(), queue->visualRect(view.queueModel()->index(11)).bottom() + 1);
        // Issue lines wrap to the list's width, never cut with "…": each entry is as tall as
        // its wrapped lines, and the longest message takes more than one line where it must.
        QString longest;
        for (int row = 0; row < view.queueModel()->rowCount(); ++row) {
            const QModelIndex at = view.queueModel()->index(row);
            const QStringList messages = at.data(HandoffQueueModel::issuesRole).toStringList();
            // Measured against the viewport, the width the entries are really drawn in, not the
            // list's outer width.
            EXPECT_EQ(queue->visualRect(at).height(), HandoffQueueDelegate::entryHeight(messages, queue->viewport()->width()));
            for (const QString& message : messages)
                if (message.size() > longest.size()) longest = message;
        }
        const QFontMetrics caption(styledFont(TextStyle::caption));
        // Wrapping is demanded only when the longest message cannot fit; at a large width one line
        // may be enough.
        if (caption.horizontalAdvance(longest) > queue->viewport()->width() - 150) {
            EXPECT_GT(HandoffQueueDelegate::issueHeight(longest, queue->viewport()->width()), caption.height());
        }
        // A range of zero means that the list shows all its entries and leaves scrolling to the
        // step around it.
        EXPECT_EQ(queue->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(queue->horizontalScrollBar()->maximum(), 0);
        for (const auto* area : view.findChildren<QAbstractScrollArea*>())
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->metaObject()->className();
    }
}

}  // namespace
}  // namespace wexlet
