// The guided personal-tax workspace: its header, the year of its guide step, the tax copy it
// hands the embedded screens, and guide requests acted on once.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../settings/TagRuleTestSupport.hpp"
#include "workspaces/AccountantExportView.hpp"
#include "tax/GuidedTaxWorkspace.hpp"
#include "kit/Kit.hpp"
#include "tax/TaxHub.hpp"
#include "tax/TaxProfileView.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

TEST(GuidedTaxModel, HeaderYearCopyAndRequests) {
    TaxProfile profile;
    EXPECT_EQ(GuidedTaxModel::headerText(profile), "Personal tax · Choose your role");
    profile.role = "Nurse";
    EXPECT_EQ(GuidedTaxModel::headerText(profile), "Personal tax · Nurse");

    WorkspaceDefinition scope;
    const Date today = Calendar::date(2026, 2, 1);
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::australia, today), 2025);  // no start: today's year
    scope.from = "2024-08-15";
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::australia, today), 2024);
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::us, today), 2024);
    scope.from = "2024-03-15";
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::australia, today), 2023);
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::us, today), 2024);
    scope.from = "later";
    EXPECT_EQ(GuidedTaxModel::guideYear(scope, Country::us, today), 2026);

    scope.kind = "General";
    const WorkspaceDefinition copy = GuidedTaxModel::taxCopy(scope);
    EXPECT_EQ(copy.kind, "Personal Tax");
    EXPECT_EQ(copy.id, scope.id);
    EXPECT_EQ(copy.from, scope.from);

    using Action = GuidedTaxModel::RequestAction;
    const auto request = [](std::string page, int step) { return GuideRequest{UUID::random(), std::move(page), step}; };
    EXPECT_EQ(GuidedTaxModel::afterRequest(std::nullopt), std::nullopt);
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Dashboard", 1)), std::nullopt);
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Tax & BAS", 0)), (Action{true, std::nullopt}));
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Tax & BAS", 1)), (Action{false, "Find expenses"}));
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Tax & BAS", 2)), (Action{false, "Evidence"}));
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Tax & BAS", 5)), (Action{false, "Review & export"}));
    EXPECT_EQ(GuidedTaxModel::afterRequest(request("Tax & BAS", -1)), (Action{false, "Review & export"}));
    for (const auto& [step, position] : std::vector<std::pair<std::string, int>>{
             {"Find expenses", 1}, {"Income", 0}, {"Evidence", 2}, {"Review & export", 3}, {"Other", 0}})
        EXPECT_EQ(GuidedTaxModel::positionOf(step), position) << step;
}

struct Guided {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    GuideNavigation& guide = demo.host.guide;
    WorkspaceDefinition scope() const { return *store.activeWorkspace(); }
};

TEST(GuidedTaxWorkspace, StepsMoveTheGuidePositionAndGiveTheTaxCopy) {
    Guided g;
    GuidedTaxWorkspace view(g.demo.host.environment, g.scope(), &g.demo.window);
    EXPECT_EQ(view.step(), "Find expenses");
    EXPECT_EQ(view.headerLabel()->text().toStdString(), "Personal tax · " + g.store.data().profile.role);
    EXPECT_EQ(view.scopeBar()->scope(), g.scope());
    // The guide form of the tax profile, given the tax copy of the workspace.
    auto* guide = view.stepContent()->findChild<TaxProfileView*>();
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(g.guide.positions().contains("Tax & BAS"));

    view.chooseStep("Income");
    EXPECT_EQ(g.guide.positions().at("Tax & BAS"), 0);
    view.chooseStep("Evidence");
    EXPECT_EQ(g.guide.positions().at("Tax & BAS"), 2);
    EXPECT_EQ(view.stepContent()->objectName(), "Evidence");
    view.chooseStep("Review & export");
    EXPECT_EQ(g.guide.positions().at("Tax & BAS"), 3);
    // The accountant handoff of the tax copy.
    const auto* handoff = qobject_cast<AccountantExportView*>(view.stepContent());
    ASSERT_NE(handoff, nullptr);
    EXPECT_EQ(handoff->scope(), GuidedTaxModel::taxCopy(g.scope()));

    ASSERT_TRUE(g.store.perform("Update tax profile", [](AppData& d) { d.profile.role.clear(); }));
    EXPECT_EQ(view.headerLabel()->text(), "Personal tax · Choose your role");
}

// The workspace scrolls as one page: each step's own column and lists grow to exactly what
// they hold (no bar of their own, nothing cut, no empty band at the end).
TEST(GuidedTaxWorkspace, EachStepGrowsToItsContentInsideTheOnePage) {
    Guided g;
    GuidedTaxWorkspace view(g.demo.host.environment, g.scope());
    view.show();
    for (const std::string& step : GuidedTaxModel::steps()) {
        SCOPED_TRACE(step);
        // Made wide, then narrowed: the step re-flows rather than scrolling sideways.
        view.resize(1200, 500);
        view.chooseStep(step);
        testing::processUntil([] { return false; }, 30);
        view.resize(740, 500);
        // The areas grow on later turns of the event loop: wait until they have settled (a
        // loaded machine takes longer than a fixed pause).
        const auto settled = [&] {
            for (auto* area : view.stepContent()->findChildren<QAbstractScrollArea*>()) {
                if (!area->isVisible() || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) continue;
                if (area->verticalScrollBar()->maximum() != 0) return false;
                if (auto* column = qobject_cast<QScrollArea*>(area); column && column->widget())
                    if (area->height() < column->widget()->childrenRect().bottom() + 1) return false;
            }
            return true;
        };
        testing::processUntil(settled, 5000);
        testing::processUntil([] { return false; }, 30);
        int grown = 0;
        for (auto* area : view.stepContent()->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible() || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) continue;
            EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << area->metaObject()->className();
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->metaObject()->className();
            if (auto* column = qobject_cast<QScrollArea*>(area); column && column->widget()) {
                ++grown;
                const int end = column->widget()->childrenRect().bottom() + 1;
                EXPECT_GE(area->height(), end);
                EXPECT_LE(area->height() - end, 22 + 8);
            }
        }
        EXPECT_EQ(grown > 0, step != "Evidence");
    }
}

TEST(GuidedTaxWorkspace, AGuideRequestIsActedOnOnce) {
    Guided g;
    auto* view = new GuidedTaxWorkspace(g.demo.host.environment, g.scope(), &g.demo.window);
    g.guide.go("Tax & BAS", 2);
    EXPECT_EQ(view->step(), "Evidence");
    EXPECT_FALSE(g.guide.request());
    g.guide.go("Dashboard", 1);
    EXPECT_EQ(view->step(), "Evidence");

    // Step 0 opens the setup wizard and leaves the step.
    g.guide.go("Tax & BAS", 0);
    ASSERT_NE(view->setupSheet(), nullptr);
    EXPECT_EQ(view->step(), "Evidence");
    view->setupSheet()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->setupSheet(), nullptr);

    // A screen made again (the hub rebuilds it) does not open the wizard again.
    delete view;
    GuidedTaxWorkspace again(g.demo.host.environment, g.scope(), &g.demo.window);
    EXPECT_EQ(again.setupSheet(), nullptr);
    EXPECT_EQ(again.step(), "Find expenses");

    // A request made before the screen exists is acted on when it is made.
    g.guide.go("Tax & BAS", 3);
    EXPECT_EQ(again.step(), "Review & export");
}

TEST(GuidedTaxWorkspace, TheTaxHubShowsItForTheActiveWorkspace) {
    Guided g;
    TaxHub hub(g.demo.host.environment, false);
    auto* guided = hub.content()->findChild<GuidedTaxWorkspace*>();
    ASSERT_NE(guided, nullptr);
    EXPECT_EQ(guided->scope(), g.scope());
    for (const WorkspaceDefinition& w : g.store.data().workspaces->values())
        ASSERT_TRUE(g.store.workspaceAction(w.id, "Close workspace", [](WorkspaceDefinition& d) { d.closed = true; }));
    EXPECT_EQ(hub.content()->findChild<GuidedTaxWorkspace*>(), nullptr);
}

}  // namespace
}  // namespace wexlet
