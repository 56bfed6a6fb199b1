// The dashboard and the workspace page over the demo library, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../AppTestSupport.hpp"
#include "../settings/TagRuleTestSupport.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "tax/AssetsView.hpp"
#include "workspaces/InspectorSheet.hpp"
#include "kit/BarChart.hpp"
#include "workspaces/DashboardModel.hpp"
#include "kit/Kit.hpp"
#include "receipts/ReceiptsView.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "workspaces/ScopedRowsView.hpp"
#include "workspaces/WorkflowHome.hpp"
#include "workspaces/WorkspaceFlow.hpp"
#include "workspaces/WorkspaceModel.hpp"
#include "workspaces/WorkspacePreparationView.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

using testing::processUntil;

struct Home {
    std::vector<std::string> pages;
    int imports = 0, reviews = 0;
    std::unique_ptr<WorkflowHome> make(LibraryEnvironment& environment) {
        return std::make_unique<WorkflowHome>(
            environment, [this](const std::string& page) { pages.push_back(page); }, [this] { ++imports; },
            [this] { ++reviews; });
    }
};

TEST(WorkflowHome, TheHandoffButtonRecordsTheGuideStepOnceAndOpensWorkspaces) {
    // Set before the view is made, because the dates expected below are spelled out in this
    // locale's order of day, month and year.
    Text::setCurrentLocale("en_AU");
    testing::DemoLibrary demo;
    Home home;
    auto view = home.make(demo.host.environment);
    const auto active = demo.store->activeWorkspace();
    ASSERT_TRUE(active);
    EXPECT_EQ(view->handoffTitle()->text().toStdString(), active->name);
    EXPECT_EQ(view->handoffButton()->text(), "Open accountant handoff");
    EXPECT_FALSE(view->datesLabel()->isHidden());
    EXPECT_EQ(view->datesLabel()->text(), "1 July 2024 to 30 June 2025");
    EXPECT_EQ(view->totalsCaption()->text(), "All imported dates · AUD only");
    EXPECT_TRUE(view->reviewButton()->isEnabled());

    view->handoffButton()->click();
    EXPECT_EQ(home.pages, std::vector<std::string>{"Workspaces"});
    // The request is still waiting here, as no workspace page has been built to take it. The
    // ASSERT guards the dereferences that follow.
    ASSERT_TRUE(demo.host.guide.request());
    EXPECT_EQ(demo.host.guide.request()->page, "Dashboard");
    EXPECT_EQ(demo.host.guide.request()->step, 3);
    EXPECT_EQ(demo.host.guide.positions().at("Dashboard"), 3);

    // The workspace page made now opens on "Export" and clears the request; the next opens on "Summary".
    WorkspaceFlow first(demo.host.environment);
    EXPECT_EQ(first.tab(), "Export");
    EXPECT_NE(qobject_cast<AccountantExportView*>(first.content()), nullptr);
    EXPECT_FALSE(demo.host.guide.request());
    EXPECT_EQ(demo.host.guide.positions().at("Workspaces"), 3);
    WorkspaceFlow second(demo.host.environment);
    EXPECT_EQ(second.tab(), "Summary");

    // Receipts goes through the page callback, while import and review each have their own, so the
    // three clicks add one page and one count each.
    view->receiptsButton()->click();
    view->importButton()->click();
    view->reviewButton()->click();
    EXPECT_EQ(home.pages.back(), "Receipts");
    EXPECT_EQ(home.imports, 1);
    EXPECT_EQ(home.reviews, 1);
}

// The dashboard's column takes a wide window's width up to its limit, centred, and the whole
// width of a narrow one.
TEST(WorkflowHome, TheColumnWidensToItsLimitAndStaysCentred) {
    testing::DemoLibrary demo;
    Home home;
    auto view = home.make(demo.host.environment);
    view->show();
    for (const int width : {1600, 1300, 900}) {
        view->resize(width, 900);
        // The condition is never true, so this simply lets events run for the full wait and the
        // layout settle at the new width before it is measured.
        processUntil([] { return false; }, 30);
        QWidget* column = view->column();
        const QWidget* around = column->parentWidget();
        const int room = around->width() - 44;  // the page's margins
        // Below the limit the column fills the room between the margins; above it, the limit wins.
        EXPECT_EQ(column->width(), std::min(room, WorkflowHome::maximumColumnWidth)) << width;
        // QRect::right() is x + width − 1, hence the further − 1. With a parent 100 wide and a
        // column at 10 that is 80 wide, right() is 89 and the space on the right is 100 − 89 − 1 =
        // 10, equal to the left.
        const int left = column->x(), right = around->width() - column->geometry().right() - 1;
        // An odd number of spare pixels cannot be halved, so the two sides may differ by one.
        EXPECT_LE(std::abs(left - right), 1) << width;
    }
}

TEST(WorkflowHome, AnEmptyLibraryHasNoScopeZeroTotalsAndNoReview) {
    testing::ScratchLibrary library;
    // emplace() leaves a list that is present but empty, which is not the same as an absent one:
    // there is no workspace that could be active.
    ASSERT_TRUE(library.store->perform("Test setup", [](AppData& d) { d.workspaces.emplace(); }));
    Home home;
    auto view = home.make(library.host.environment);
    EXPECT_EQ(view->handoffTitle()->text(), "Choose a workspace");
    // Either the label or a container around it may be what is hidden. isVisibleTo() can tell
    // without the view itself being shown.
    EXPECT_TRUE(view->datesLabel()->isHidden() || !view->datesLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(view->statusLabel()->text(),
              "Choose the saved records and dates you want to prepare for your accountant.");
    EXPECT_EQ(view->handoffButton()->text(), "Open workspaces");
    EXPECT_FALSE(view->reviewButton()->isEnabled());
    EXPECT_TRUE(view->importButton()->isEnabled());
    EXPECT_TRUE(view->receiptsButton()->isEnabled());
    EXPECT_EQ(view->moneyInBar()->fraction(), 0);
    EXPECT_FALSE(view->netNegative());
    EXPECT_EQ(view->statementsDetail()->text(), "0 original files");
    EXPECT_FALSE(view->profileButton()->isHidden());
    // The button still opens the page, but with no workspace to hand off it leaves no guide
    // request behind, unlike in the handoff test.
    view->handoffButton()->click();
    EXPECT_EQ(home.pages, std::vector<std::string>{"Workspaces"});
    EXPECT_FALSE(library.host.guide.request());
}

// The checks of a large scope take longer than a redraw may (about 190 ms at 100,000
// transactions): each new revision's are prepared once on the executor for every screen,
// which shows that they are coming meanwhile and draws them when they arrive.
TEST(WorkspaceScreens, ANewRevisionsChecksArePreparedOnTheExecutorWhileEachScreenShowsProgress) {
    Text::setCurrentLocale("en_AU");
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // Holds the work it is given until finish() is called, so the test can look at the screens in
    // between.
    auto held = std::make_shared<testing::HeldExecutor>();
    // Must come before any screen is built, or the first checks would go to the store's former
    // executor.
    store.setExecutor(held);
    const WorkspaceDefinition scope = *store.activeWorkspace();
    // A reference to the one cache that belongs to this store, so the threshold set here applies
    // to the screens below as well.
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    // As for a library of many thousand transactions.
    cache.computeAtOnceBelow = 0;
    const QString preparing = QString::fromUtf8(ScopeFiguresCache::preparingText);

    Home home;
    auto dashboard = home.make(demo.host.environment);
    WorkspaceFlow flow(demo.host.environment);
    AccountantExportView handoff(demo.host.environment, scope);
    // Used twice, before and after the first finish(). An ASSERT in it leaves only the lambda, not
    // the test.
    const auto waiting = [&] {
        // Fetched on every call, because the page may have put a new summary in place of the
        // earlier one.
        auto* summary = qobject_cast<WorkspaceSummaryView*>(flow.content());
        EXPECT_NE(summary, nullptr);
        EXPECT_EQ(dashboard->statusLabel()->text(), preparing);
        // A progress bar whose minimum and maximum are both 0 shows as busy without claiming an
        // amount.
        EXPECT_EQ(dashboard->progressBar()->maximum(), 0);
        EXPECT_FALSE(dashboard->progressBar()->isHidden());
        ASSERT_NE(summary->preparingBar(), nullptr);
        EXPECT_EQ(summary->preparingBar()->format(), preparing);
        EXPECT_EQ(summary->percentLabel(), nullptr);
        EXPECT_EQ(handoff.figureLabel()->text(), preparing);
        EXPECT_FALSE(handoff.exportButton()->isEnabled());
        // This stays 0 even after the executor's result has arrived, so it does not count that
        // work; a rise would mean that a screen had computed checks by itself.
        EXPECT_EQ(cache.checkComputations(), 0u);
    };
    waiting();
    // Three screens ask for the same checks, yet only one task is queued.
    EXPECT_EQ(held->pending(), 1u);

    // A step before they arrive makes them useless: dropped, and prepared again for the new revision.
    ASSERT_TRUE(store.perform("Recolour tag", [](AppData& d) { d.tags.edit(0).color = "red"; }));
    // The new task joins the outdated one, which stays queued, so two are pending. The first
    // finish() still leaves the screens waiting with one task, and only the second brings the
    // figures.
    EXPECT_EQ(held->pending(), 2u);
    held->finish();
    waiting();
    ASSERT_EQ(held->pending(), 1u);
    held->finish();

    EXPECT_EQ(cache.checkComputations(), 0u);
    const auto figures = cache.cached(store, scope, store.setup().country, scope.isTaxScope());
    ASSERT_TRUE(figures);
    // Without rows the texts below could agree without showing that any checks had been drawn.
    ASSERT_FALSE(figures->rows.empty());
    // The expected texts come from the same functions, fed with the cached figures. What is tested
    // is that each screen draws the shared figures, not how the texts are worded.
    EXPECT_EQ(dashboard->statusLabel()->text().toStdString(),
              Dashboard::preparation(true, figures->rows.size(), false, figures->blocking, figures->warnings,
                                     figures->complete)
                  .label);
    // A maximum above 0 turns the busy bar back into one that shows an amount.
    EXPECT_EQ(dashboard->progressBar()->maximum(), 1000);
    auto* summary = qobject_cast<WorkspaceSummaryView*>(flow.content());
    ASSERT_NE(summary, nullptr);
    // The two widgets exchange places: the bar exists only while checks are being prepared and the
    // percentage only once they are there.
    EXPECT_EQ(summary->preparingBar(), nullptr);
    ASSERT_NE(summary->percentLabel(), nullptr);
    EXPECT_EQ(summary->percentLabel()->text().toStdString(),
              WorkspaceSummary::percentText(figures->complete, figures->progress.transactions.size()));
    const Handoff::Figures shown{figures->blocking, figures->warnings, figures->complete,
                                 figures->progress.transactions.size()};
    EXPECT_EQ(handoff.figures(), shown);
    EXPECT_EQ(handoff.figureLabel()->text().toStdString(), Handoff::figureLine(shown));
    EXPECT_EQ(handoff.progressBar()->maximum(), 1000);
    // Any open issue keeps the export button disabled even though the checks have arrived.
    EXPECT_EQ(handoff.exportButton()->isEnabled(), figures->progress.issues.empty());
    EXPECT_EQ(held->pending(), 0u);

    // A small library's checks are computed at once: nothing shows "Preparing checks…".
    cache.computeAtOnceBelow = 5'000;
    // A further step is needed because the figures of the current revision are already cached. The
    // colour differs from the "red" set before, so the tag really changes.
    ASSERT_TRUE(store.perform("Recolour tag", [](AppData& d) { d.tags.edit(0).color = "blue"; }));
    EXPECT_EQ(held->pending(), 0u);
    EXPECT_NE(dashboard->statusLabel()->text(), preparing);
    EXPECT_NE(handoff.figureLabel()->text(), preparing);
    EXPECT_EQ(qobject_cast<WorkspaceSummaryView*>(flow.content())->preparingBar(), nullptr);
}

TEST(WorkspaceFlow, ATabClickShowsSummaryAndTaxWorkspacesOfferTheirSections) {
    testing::DemoLibrary demo;
    WorkspaceFlow flow(demo.host.environment);
    // The tabs are in a fixed order, which is why index 1 below is "Tax".
    std::vector<std::string> names;
    for (auto* tab : flow.tabButtons()) names.push_back(tab->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Everyday", "Tax", "Example Studio"}));
    EXPECT_NE(qobject_cast<WorkspaceSummaryView*>(flow.content()), nullptr);
    // Leaves "Summary" first; otherwise the click could not show that changing the workspace also
    // resets the section.
    flow.setTab("Export");
    flow.tabButtons()[1]->click();
    EXPECT_EQ(flow.tab(), "Summary");
    EXPECT_EQ(demo.store->activeWorkspace()->name, "Tax");
    EXPECT_TRUE(flow.tabButtons()[1]->isChecked());
    EXPECT_NE(qobject_cast<WorkspaceSummaryView*>(flow.content()), nullptr);

    std::vector<std::string> sections;
    for (const auto& option : flow.sectionStrip()->options()) sections.push_back(option.value);
    EXPECT_EQ(sections, WorkspaceTabs::sections(true));
    flow.setTab("Assets");
    EXPECT_NE(qobject_cast<AssetsView*>(flow.content()), nullptr);
    flow.setTab("Transactions");
    EXPECT_NE(qobject_cast<ScopedRowsView*>(flow.content()), nullptr);
    flow.setTab("Export");
    EXPECT_NE(qobject_cast<AccountantExportView*>(flow.content()), nullptr);
    // The guide follows the section picked by hand: "Export" is position 3, the same as when the
    // handoff button leads there.
    EXPECT_EQ(demo.host.guide.positions().at("Workspaces"), 3);
}

TEST(WorkspaceFlow, TheChartsBarNarrowsTheTableToItsTag) {
    testing::DemoLibrary demo;
    WorkspaceFlow flow(demo.host.environment);
    // The chart needs a real size, since the click below is aimed at a bar by its geometry.
    flow.resize(1100, 900);
    flow.show();
    auto* summary = qobject_cast<WorkspaceSummaryView*>(flow.content());
    ASSERT_NE(summary, nullptr);
    BarChart* chart = summary->chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_FALSE(chart->bars().empty());
    // Waits for the layout, as a geometry taken earlier could place the bar somewhere else.
    ASSERT_TRUE(processUntil([&] { return chart->isVisible() && chart->width() > 100; }));
    // Copied before the click, because the click replaces the page that holds the chart; the chart
    // is not touched afterwards.
    const std::string tag = chart->bars()[0].label.toStdString();
    const BarChartGeometry geometry = chart->geometryNow();
    QTest::mouseClick(chart, Qt::LeftButton, {}, geometry.rows[0].center().toPoint());
    ASSERT_TRUE(processUntil([&] { return flow.tab() == "Transactions"; }));
    EXPECT_EQ(flow.chartTag(), tag);
    auto* table = qobject_cast<ScopedRowsView*>(flow.content());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->filterLabel()->text().toStdString(), tag);
    // The loop below would pass on an empty table without checking anything.
    ASSERT_GT(table->rows().size(), 0u);
    for (const Transaction& t : table->rows()) EXPECT_NE(std::find(t.tags.begin(), t.tags.end(), tag), t.tags.end());
    // Clearing the filter in the table also clears it in the page that holds the table.
    table->clearButton()->click();
    EXPECT_FALSE(flow.chartTag());
}

// The "Receipts" section lists only receipts of the scope's rows, and follows the scope and
// new receipts while it shows.
TEST(WorkspaceFlow, TheReceiptsSectionFollowsTheScopesTransactions) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const auto active = store.activeWorkspace();
    ASSERT_TRUE(active);
    // Taken before the scope is narrowed and kept as it was, so rows[0] and rows[1] name the same
    // transactions to the end of the test.
    const RecordList<Transaction> rows = ScopeFiguresCache::of(store).rows(store, *active);
    ASSERT_GE(rows.size(), 2u);
    // Finds a transaction that is not among the scope's rows, comparing by id. find_if gives a
    // pointer, null when there is none.
    const Transaction* outside = store.data().transactions.find_if([&](const Transaction& t) {
        return !rows.find_if([&](const Transaction& r) { return r.id == t.id; });
    });
    ASSERT_NE(outside, nullptr);
    const auto receiptFor = [](const std::string& name, const UUID& transaction) {
        Receipt receipt;
        receipt.filename = name;
        receipt.merchant = name;
        receipt.transactionID = transaction;
        return receipt;
    };
    const Receipt inScope = receiptFor("In scope", rows[0].id);
    // Reads the id through the pointer into the store before the next step changes the data it
    // points to.
    const Receipt other = receiptFor("Other", outside->id);
    ASSERT_TRUE(store.perform("Add receipts", [&](AppData& d) {
        d.receipts.push_back(inScope);
        d.receipts.push_back(other);
    }));

    WorkspaceFlow flow(demo.host.environment);
    flow.setTab("Receipts");
    auto* receipts = qobject_cast<ReceiptsView*>(flow.content());
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(receipts->restricted());
    // Collects the names again on each call, so each check sees what the list holds at that
    // moment.
    const auto shown = [&] {
        std::set<std::string> names;
        for (const auto& receipt : receipts->shown().receipts) names.insert(receipt->filename);
        return names;
    };
    // Sets are compared because the order of rows does not matter here; the filter must hold
    // exactly these ids, no more and no fewer.
    std::set<UUID> ids;
    for (const Transaction& t : rows) ids.insert(t.id);
    EXPECT_EQ(*receipts->filters().transactionIDs, ids);
    EXPECT_TRUE(shown().contains("In scope"));
    EXPECT_FALSE(shown().contains("Other"));

    // The scope leaves the first row out: its receipt goes, the same view stays.
    ASSERT_TRUE(store.perform("Narrow scope", [&](AppData& d) {
        auto& workspaces = *d.workspaces;
        for (std::size_t i = 0; i < workspaces.size(); ++i)
            if (workspaces[i].id == active->id) workspaces.edit(i).excludedIDs.push_back(rows[0].id);
    }));
    // The same pointer as before shows that the open view was updated and not replaced, which
    // would lose its state.
    EXPECT_EQ(flow.content(), receipts);
    ids.erase(rows[0].id);
    EXPECT_EQ(*receipts->filters().transactionIDs, ids);
    EXPECT_FALSE(shown().contains("In scope"));

    // A receipt linked to a row still in scope shows as it arrives.
    ASSERT_TRUE(store.perform("Add receipt", [&](AppData& d) { d.receipts.push_back(receiptFor("Later", rows[1].id)); }));
    EXPECT_TRUE(shown().contains("Later"));
}

// Closing the workspace whose Tags section shows is never undone by the scope editor's copy,
// with or without an edit waiting (which is kept).
TEST(WorkspaceFlow, ClosingTheWorkspaceShownInTagsKeepsItClosed) {
    // Each pass builds its own library, so the workspace closed in the first is open again in the
    // second.
    for (const bool edited : {false, true}) {
        testing::DemoLibrary demo;
        Store& store = *demo.store;
        WorkspaceFlow flow(demo.host.environment);
        flow.setTab("Tags");
        flow.show();
        auto* editor = qobject_cast<WorkspacePreparationView*>(flow.content());
        ASSERT_NE(editor, nullptr);
        const WorkspaceDefinition shown = *store.activeWorkspace();
        // Typed but not confirmed, so the editor holds a name that differs from the store when the
        // workspace is closed.
        if (edited) QTest::keyClicks(editor->nameField(), "!");
        ASSERT_TRUE(WorkspaceActions::close(store, shown.id));
        // Runs the outstanding deleteLater() calls now, since no event loop does it here. An
        // editor dropped that way is gone, with whatever it saves on its way out, before the store
        // is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto stored = store.data().workspaces->find_if([&](const WorkspaceDefinition& w) { return w.id == shown.id; });
        ASSERT_NE(stored, nullptr);
        // `closed` is optional, so a value that was never set would not equal true and would fail
        // here.
        EXPECT_EQ(stored->closed, std::optional<bool>(true)) << edited;
        EXPECT_EQ(stored->name, edited ? shown.name + "!" : shown.name) << edited;
        ASSERT_TRUE(store.activeWorkspace());
        // Closing the active workspace must make another one active, not leave the closed one
        // selected.
        EXPECT_NE(store.activeWorkspace()->id, shown.id) << edited;
    }
}

TEST(WorkspaceFlow, TheActionsMenuCreatesAWorkspaceAndOpensItsTags) {
    testing::DemoLibrary demo;
    auto panels = std::make_shared<testing::ScriptedPanels>();
    // Installed before the prompt and the confirmation, so that alerts are answered from the
    // script and do not wait for a user.
    demo.store->setPanels(panels);
    WorkspaceFlow flow(demo.host.environment);
    flow.openNewPrompt();
    ASSERT_NE(flow.prompt(), nullptr);
    flow.promptField()->setText("Trip");
    flow.promptConfirm()->click();
    EXPECT_EQ(demo.store->activeWorkspace()->name, "Trip");
    EXPECT_EQ(flow.tab(), "Tags");
    // The demo library's three workspaces and the new one.
    EXPECT_EQ(flow.tabButtons().size(), 4u);

    // Close it through the confirmation; the placeholder never shows while tabs remain.
    panels->alertAnswers.push_back(0);
    // Takes the answer 0 queued just above, which has to be there before the call. That 0 confirms
    // the closing can be seen from the tabs going from four back to three.
    flow.confirmClose(*demo.store->activeWorkspace());
    EXPECT_EQ(panels->alerts.back().title, "Close this workspace view?");
    EXPECT_EQ(flow.tabButtons().size(), 3u);
    EXPECT_TRUE(flow.placeholder()->isHidden());
}

}  // namespace
}  // namespace wexlet
