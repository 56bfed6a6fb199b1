/*
 * Asks the screen factory for pages, sheets and hubs, and checks by a cast to the expected class
 * that each request brings the right widget. The tests share a fixture with a scratch library, a
 * host environment and a window state, and take ownership of the widgets the factory hands out. A
 * table of page names is held against the application's own list in both directions, so a page
 * cannot be added or dropped without touching it. The last test covers the start argument that
 * picks a page, including the notice for a name that is no page.
 */
#include <gtest/gtest.h>

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

#include "AppTestSupport.hpp"
#include "tax/AssetsView.hpp"
#include "tax/BASView.hpp"
#include "transactions/BulkView.hpp"
#include "imports/ExportView.hpp"
#include "transactions/FastReviewView.hpp"
#include "imports/ImportHub.hpp"
#include "income/IncomeView.hpp"
#include "transactions/MerchantView.hpp"
#include "income/PlanView.hpp"
#include "receipts/ReceiptsView.hpp"
#include "recovery/RecoveryView.hpp"
#include "tax/ReportOverview.hpp"
#include "tax/ReportsHub.hpp"
#include "tax/ReportsView.hpp"
#include "settings/RuleList.hpp"
#include "shell/ContentModel.hpp"
#include "shell/ScreenFactory.hpp"
#include "settings/SettingsHub.hpp"
#include "settings/TagList.hpp"
#include "tax/TaxHub.hpp"
#include "tax/TaxProfileView.hpp"
#include "tax/TaxSummaryView.hpp"
#include "tax/ToolView.hpp"
#include "transactions/TransactionsPage.hpp"
#include "workspaces/WorkflowHome.hpp"
#include "workspaces/WorkspaceFlow.hpp"

namespace wexlet {
namespace {

// Members are built from the top down and each uses those above it: the factory takes the host's
// environment, and the binding takes the state. Widgets a test makes are declared after the
// fixture, so they are destroyed before the environment they use.
struct Factory {
    testing::ScratchLibrary library;
    testing::ScreenHost& host = library.host;
    ScreenFactory factory{host.environment};
    ContentState state{"Dashboard"};
    // Applies a change to the state directly and at once, with no content view in between.
    WindowBinding binding{state, [this](const std::function<void(ContentState&)>& action) { action(state); }};
    QWidget window;
};

// The tool pages share one class, so the cast alone could not tell them apart; the tool's name
// decides. A widget of another class gives false.
bool isTool(QWidget* made, const std::string& tool) {
    const auto* view = qobject_cast<ToolView*>(made);
    return view && view->tool() == tool;
}

TEST(ScreenFactory, EveryPageNameHostsItsScreen) {
    Factory s;
    // Each check tests for null after the cast, so a page that comes back as another class fails,
    // and so does one that comes back as null.
    const std::map<std::string, std::function<bool(QWidget*)>> built{
        {"Tax & BAS", [](QWidget* w) { return qobject_cast<TaxHub*>(w) != nullptr; }},
        {"Settings", [](QWidget* w) { return qobject_cast<SettingsHub*>(w) != nullptr; }},
        {"Reports", [](QWidget* w) { return qobject_cast<ReportsHub*>(w) != nullptr; }},
        {"Recovery", [](QWidget* w) { return qobject_cast<RecoveryView*>(w) != nullptr; }},
        {"Transactions", [](QWidget* w) { return qobject_cast<TransactionsPage*>(w) != nullptr; }},
        {"Import", [](QWidget* w) { return qobject_cast<ImportHub*>(w) != nullptr; }},
        {"Import / Export", [](QWidget* w) { return qobject_cast<ExportView*>(w) != nullptr; }},
        {"Rules", [](QWidget* w) { return qobject_cast<RulesView*>(w) != nullptr; }},
        {"Tags", [](QWidget* w) { return qobject_cast<TagsView*>(w) != nullptr; }},
        {"Assets & Depreciation", [](QWidget* w) { return qobject_cast<AssetsView*>(w) != nullptr; }},
        {"Dashboard", [](QWidget* w) { return qobject_cast<WorkflowHome*>(w) != nullptr; }},
        {"Workspaces", [](QWidget* w) { return qobject_cast<WorkspaceFlow*>(w) != nullptr; }},
        {"My Details", [](QWidget* w) { return qobject_cast<TaxProfileView*>(w) != nullptr; }},
        {"Deduction Guide", [](QWidget* w) { return qobject_cast<TaxProfileView*>(w) != nullptr; }},
        {"Working From Home", [](QWidget* w) { return isTool(w, "WFH"); }},
        {"Car Expenses", [](QWidget* w) { return isTool(w, "Car"); }},
        {"Tax Summary", [](QWidget* w) { return qobject_cast<TaxSummaryView*>(w) != nullptr; }},
        {"Merchants", [](QWidget* w) { return qobject_cast<MerchantView*>(w) != nullptr; }},
        {"BAS Preparation", [](QWidget* w) { return qobject_cast<BASView*>(w) != nullptr; }},
        // A name that is no page opens as a report.
        {"Spend this year", [](QWidget* w) { return qobject_cast<ReportsView*>(w) != nullptr; }},
        {"Plan", [](QWidget* w) { return qobject_cast<PlanView*>(w) != nullptr; }},
        {"Receipts", [](QWidget* w) { return qobject_cast<ReceiptsView*>(w) != nullptr; }},
    };
    // The report name is added by hand because it is not among the page names, yet the factory
    // must still answer it.
    std::vector<std::string> pages = ContentModel::pageNames();
    pages.push_back("Spend this year");
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        // Owned here and deleted at the end of each round, before the next page is made.
        std::unique_ptr<QWidget> made(s.factory.page(page, s.binding));
        // Every page the factory makes is the page's own screen: a name missing here is a
        // page without one.
        const auto it = built.find(page);
        // Ends the test at the first page missing from the table, since the iterator could not be
        // used below.
        ASSERT_NE(it, built.end());
        EXPECT_TRUE(it->second(made.get()));
    }
    // The loop finds pages missing from the table; the sizes find the reverse, an entry whose page
    // no longer exists. With the 21 pages named in the notice at the end of this file and the one
    // report name, both sides come to 22.
    EXPECT_EQ(built.size(), pages.size());
}

TEST(ScreenFactory, TheIncomeScreenIsMadeForItsScope) {
    Factory s;
    WorkspaceDefinition scope;
    scope.currency = "USD";
    std::unique_ptr<QWidget> made(s.factory.income(scope));
    const auto* view = qobject_cast<IncomeView*>(made.get());
    ASSERT_NE(view, nullptr);
    // Compares the whole scope, so a field lost on the way to the view fails as well as a wrong
    // currency.
    EXPECT_EQ(view->scope(), scope);
}

// Checks both forms, the bare view and the sheet around it, with no transactions selected.
TEST(ScreenFactory, TheBulkSheetHostsTheBulkView) {
    Factory s;
    std::unique_ptr<QWidget> view(s.factory.bulkView({}));
    EXPECT_NE(qobject_cast<BulkView*>(view.get()), nullptr);
    // The sheet has the fixture's window as parent and a unique_ptr as owner. That works because
    // it is destroyed before the window, and a QObject deleted first leaves its parent's list of
    // children.
    std::unique_ptr<QWidget> sheet(s.factory.bulk(&s.window, {}));
    EXPECT_NE(sheet->findChild<BulkView*>(), nullptr);
}

TEST(ScreenFactory, TheFastReviewSheetHostsTheFastReviewView) {
    Factory s;
    std::unique_ptr<QWidget> view(s.factory.fastReviewView());
    EXPECT_NE(qobject_cast<FastReviewView*>(view.get()), nullptr);
    std::unique_ptr<QWidget> sheet(s.factory.fastReview(&s.window));
    EXPECT_NE(sheet->findChild<FastReviewView*>(), nullptr);
    // The sheet has its size as soon as it is made, without being shown.
    EXPECT_EQ(sheet->size(), QSize(1000, 730));
}

// Reaches the screens through the hubs instead of calling the factory directly, so it covers the
// environment's way to them.
TEST(ScreenFactory, HubsHostTheFactorysScreens) {
    Factory s;
    SettingsHub settings(s.host.environment);
    settings.selectTab("Tags");
    // The pane is asked for again after each change of tab, because it is another widget then.
    EXPECT_NE(qobject_cast<TagsView*>(settings.pane()), nullptr);
    settings.selectTab("Rules");
    EXPECT_NE(qobject_cast<RulesView*>(settings.pane()), nullptr);

    ReportsHub reports(s.host.environment, s.state.filter);
    // The overview is what the hub shows before any kind is chosen.
    EXPECT_NE(qobject_cast<ReportOverview*>(reports.content()), nullptr);
    reports.selectKind("By owner");
    EXPECT_NE(qobject_cast<IdentityReportView*>(reports.content()), nullptr);
}

TEST(ContentModel, ScreenArgumentThatNamesNoPageIsReportedWithThePageNames) {
    struct Case {
        std::vector<std::string> arguments;
        bool reported;
    };
    // No argument and a switch without a value are no error. "History" is a report kind and not a
    // page, and passes as well. The misspelt name comes after another switch, so the search must
    // not depend on position.
    const Case cases[] = {
        {{}, false},
        {{"--screen"}, false},
        {{"--screen", "Tax Summary"}, false},
        {{"--screen", "History"}, false},
        {{"--screen", "Reports"}, false},
        {{"--demo", "--screen", "Tax Sumary"}, true},
    };
    for (const Case& c : cases) {
        // Calling back() on an empty vector is undefined, so the case without arguments gets a
        // label of its own.
        SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments.back());
        EXPECT_EQ(ContentModel::unknownScreenNotice(c.arguments).has_value(), c.reported);
    }
    // Held to the full text, so adding, renaming or reordering a page or a report kind means
    // changing this sentence too.
    EXPECT_EQ(ContentModel::unknownScreenNotice({"--screen", "Tax Sumary"}),
              "--screen \"Tax Sumary\" names no page, so it opens as a report. The pages are Transactions, Workspaces, "
              "Import, Dashboard, Plan, Tax & BAS, Merchants, Tags, Rules, Receipts, My Details, Deduction Guide, "
              "BAS Preparation, Working From Home, Car Expenses, Assets & Depreciation, Tax Summary, Import / Export, "
              "Recovery, Settings, Reports; the report kinds are Missing Periods, History, Evidence Required, "
              "Duplicate Transactions.");
}

}  // namespace
}  // namespace wexlet
