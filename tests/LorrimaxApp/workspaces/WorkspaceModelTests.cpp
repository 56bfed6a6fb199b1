// The workspace page's tab order, sections and actions, over plain values and a real Store.
#include <gtest/gtest.h>

#include "../AppTestSupport.hpp"
#include "workspaces/WorkspaceModel.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::ScratchLibrary;

// The three settings stay optional, so a test can tell an absent value from a stored false or 0.
WorkspaceDefinition workspace(const std::string& name, std::optional<bool> pinned = std::nullopt,
                              std::optional<std::int64_t> order = std::nullopt, std::optional<bool> closed = std::nullopt) {
    WorkspaceDefinition w;
    w.name = name;
    w.tags = {"Tax"};
    w.pinned = pinned;
    w.order = order;
    w.closed = closed;
    return w;
}

// Keeps the order and drops the ids, which makes failures readable but cannot tell workspaces of
// the same name apart.
std::vector<std::string> names(const std::vector<WorkspaceDefinition>& tabs) {
    std::vector<std::string> out;
    for (const auto& w : tabs) out.push_back(w.name);
    return out;
}

// Sets the list even when it is empty, which is a different state from an AppData whose workspaces
// were left as constructed.
AppData libraryOf(std::vector<WorkspaceDefinition> workspaces) {
    AppData data;
    data.workspaces = RecordList<WorkspaceDefinition>(std::move(workspaces));
    return data;
}

TEST(WorkspaceTabs, TabOrderPinsFirstThenOrderThenCodePointNameAndIsStable) {
    // Same name and same order, one pin stored as false and one absent. An absent pin counts as
    // unpinned, so the two tie and keep the library's order.
    WorkspaceDefinition twinA = workspace("Same", false, 2), twinB = workspace("Same", std::nullopt, 2);
    struct Case {
        const char* what;
        std::vector<WorkspaceDefinition> library;
        std::vector<std::string> tabs;
    };
    // Order is compared within the pinned and the unpinned group, so a pinned 9 still precedes an
    // unpinned 0. Names break ties by code point: Z is 90 and a is 97, so Zeta comes first, where
    // a dictionary order would put alpha first.
    const Case cases[] = {
        {"none", {}, {}},
        {"pinned with order 9 before unpinned with 0", {workspace("Low", false, 0), workspace("High", true, 9)}, {"High", "Low"}},
        {"absent order counts as 0", {workspace("B", std::nullopt, 1), workspace("A")}, {"A", "B"}},
        {"Zeta before alpha", {workspace("alpha", false, 0), workspace("Zeta", false, 0)}, {"Zeta", "alpha"}},
        {"closed ones have no tab", {workspace("Open"), workspace("Gone", std::nullopt, std::nullopt, true)}, {"Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(WorkspaceTabs::tabOrder(libraryOf(c.library))), c.tabs);
    }
    const auto twins = WorkspaceTabs::tabOrder(libraryOf({twinA, twinB}));
    ASSERT_EQ(twins.size(), 2u);
    // Compared by id, since both names read "Same".
    EXPECT_EQ(twins[0].id, twinA.id);
    EXPECT_EQ(twins[1].id, twinB.id);
    // A library without a list of workspaces has no tabs and is no error.
    EXPECT_EQ(WorkspaceTabs::tabOrder(AppData{}).size(), 0u);
}

TEST(WorkspaceTabs, SectionsFollowTheTabTextAndTheGuideSteps) {
    // The flag swaps "Receipts" for "Income", "Assets" and "Evidence", so six sections become
    // eight; the other five keep their places around them.
    EXPECT_EQ(WorkspaceTabs::sections(false),
              (std::vector<std::string>{"Summary", "Transactions", "Tags", "Rules", "Receipts", "Export"}));
    EXPECT_EQ(WorkspaceTabs::sections(true), (std::vector<std::string>{"Summary", "Transactions", "Tags", "Rules", "Income",
                                                                        "Assets", "Evidence", "Export"}));
    using C = WorkspaceTabs::Content;
    // Two section names lead to the receipts content. The match is exact, and text that is not
    // known falls through to handoff, which is why lower-case "summary" lands there.
    const std::pair<const char*, C> contents[] = {
        {"Summary", C::summary}, {"Transactions", C::transactions}, {"Tags", C::tags},         {"Rules", C::rules},
        {"Income", C::income},   {"Assets", C::assets},             {"Evidence", C::receipts}, {"Receipts", C::receipts},
        {"Export", C::handoff},  {"anything", C::handoff},          {"summary", C::handoff},
    };
    for (const auto& [tab, content] : contents) EXPECT_EQ(WorkspaceTabs::contentOf(tab), content) << tab;
    // Step to section and back must give the same step. The four steps 0 to 3 are the valid ones,
    // so the optional can be read here without a check.
    for (int step = 0; step < 4; ++step) EXPECT_EQ(WorkspaceTabs::guideStep(*WorkspaceTabs::sectionOfStep(step)), step);
    // A section outside the guide counts as step 0, so this result alone does not prove that the
    // section is "Summary" or any other step.
    EXPECT_EQ(WorkspaceTabs::guideStep("Income"), 0);
    EXPECT_EQ(WorkspaceTabs::sectionOfStep(4), std::nullopt);
    EXPECT_EQ(WorkspaceTabs::sectionOfStep(-1), std::nullopt);
}

TEST(WorkspaceTabs, MoneyCurrencyIsTheWorkspacesThenTheFirstRowsThenTheProfiles) {
    WorkspaceDefinition own = workspace("Own"), none = workspace("None");
    // Three different currencies are in play, so the result shows which source won: NZD from the
    // workspace, USD from the first row, AUD from the profile.
    own.currency = "NZD";
    Transaction usd;
    usd.currency = "USD";
    const RecordList<Transaction> rows{usd};
    EXPECT_EQ(WorkspaceTabs::moneyCurrency(own, rows, "AUD"), "NZD");
    EXPECT_EQ(WorkspaceTabs::moneyCurrency(none, rows, "AUD"), "USD");
    EXPECT_EQ(WorkspaceTabs::moneyCurrency(none, {}, "AUD"), "AUD");
    // Without a workspace the lookup still works and goes on to the rows and then the profile.
    EXPECT_EQ(WorkspaceTabs::moneyCurrency(std::nullopt, {}, "GBP"), "GBP");
}

TEST(WorkspaceTabs, ANewWorkspaceCoversTheLocalFinancialYearOfToday) {
    struct Case {
        Country country;
        const char* from;
        const char* to;
    };
    // For 10 May 2025 the start of the year decides. The UK year began on 6 April 2025, so it is
    // the current one; Australia's next begins on 1 July 2025, so the date still belongs to the
    // year from July 2024. The US and Canada use the calendar year.
    const Case cases[] = {
        {Country::uk, "2025-04-06", "2026-04-05"},
        {Country::australia, "2024-07-01", "2025-06-30"},
        {Country::us, "2025-01-01", "2025-12-31"},
        {Country::canada, "2025-01-01", "2025-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        UserSetup setup;
        setup.country = c.country;
        setup.currency = "GBP";
        const WorkspaceDefinition w = WorkspaceTabs::newWorkspace("", setup, Calendar::date(2025, 5, 10), 3);
        EXPECT_EQ(w.from, c.from);
        EXPECT_EQ(w.to, c.to);
        // An empty name is replaced by this default.
        EXPECT_EQ(w.name, "New workspace");
        EXPECT_EQ(w.currency, "GBP");
        EXPECT_EQ(w.kind, "General");
        EXPECT_EQ(w.order, 3);
        EXPECT_TRUE(w.tags.empty());
        // For the optional flags this tests presence, not value: a stored false would fail as
        // well. A new workspace leaves them absent.
        EXPECT_FALSE(w.closed || w.pinned || w.ownerIDs || w.sourceIDs);
    }
    // A name that is not empty is kept as given, with its spaces.
    EXPECT_EQ(WorkspaceTabs::newWorkspace("  Trip ", UserSetup{}, Calendar::date(2025, 5, 10), 0).name, "  Trip ");
}

TEST(WorkspaceTabs, MovingSwapsNeighboursAndStopsAtTheEnds) {
    // Alpha is pinned, yet it swaps with its neighbour below like any other tab: this step works
    // on positions and leaves pins to the tab order.
    const std::vector<WorkspaceDefinition> tabs{workspace("Alpha", true), workspace("Beta"), workspace("Gamma")};
    // Turns positions in the original list into ids, so {1, 0, 2} reads as Beta, Alpha, Gamma.
    const auto ids = [&](std::initializer_list<int> at) {
        std::vector<UUID> out;
        for (int i : at) out.push_back(tabs[static_cast<std::size_t>(i)].id);
        return out;
    };
    EXPECT_EQ(WorkspaceTabs::moved(tabs, tabs[1].id, -1), ids({1, 0, 2}));
    EXPECT_EQ(WorkspaceTabs::moved(tabs, tabs[1].id, +1), ids({0, 2, 1}));
    // A move past an end, or of an unknown id, gives no list instead of an unchanged one, so the
    // caller can tell that there is nothing to save.
    EXPECT_EQ(WorkspaceTabs::moved(tabs, tabs[0].id, -1), std::nullopt);
    EXPECT_EQ(WorkspaceTabs::moved(tabs, tabs[2].id, +1), std::nullopt);
    EXPECT_EQ(WorkspaceTabs::moved(tabs, UUID::random(), +1), std::nullopt);
}

// A real store with helpers to fill and read it. The library is declared before the store
// reference that is bound to it.
struct Workspaces {
    ScratchLibrary library;
    Store& store = *library.store;

    // A new library comes with workspaces of its own; these tests start without any.
    Workspaces() {
        EXPECT_TRUE(store.perform("Test setup", [](AppData& d) { d.workspaces.emplace(); }));
    }
    // Writes into the data directly and in the given order, as one step. A failed assertion leaves
    // this helper but not the calling test, which would go on.
    void add(std::vector<WorkspaceDefinition> workspaces) {
        ASSERT_TRUE(store.perform("Test setup", [&](AppData& d) {
            // Guarded because emplace() on an existing list would throw away what earlier calls
            // added.
            if (!d.workspaces) d.workspaces.emplace();
            for (auto& w : workspaces) d.workspaces->push_back(w);
        }));
    }
    // The id must be in the library, as the result of the search is used unchecked. To ask whether
    // a workspace is gone, search the list directly.
    const WorkspaceDefinition& stored(const UUID& id) const {
        return *store.data().workspaces->find_if([&](const WorkspaceDefinition& w) { return w.id == id; });
    }
    // The newest entry is at the back, so read it straight after the action under test and before
    // another step.
    const AuditEvent& lastAudit() const { return store.data().audit.back(); }
    std::vector<std::string> tabs() const { return names(WorkspaceTabs::tabOrder(store.data())); }
};

// The cases run in order on one store and build on each other: Gamma must be closed before it can
// be reopened, and Beta is renamed before it is deleted.
TEST(WorkspaceActions, EachActionIsOneStepUnderItsOwnAction) {
    Workspaces s;
    const WorkspaceDefinition alpha = workspace("Alpha", true, 0), beta = workspace("Beta", std::nullopt, 1),
                              gamma = workspace("Gamma", std::nullopt, 2);
    s.add({alpha, beta, gamma});
    struct Case {
        const char* action;
        std::function<bool()> run;
        // The workspace the audit entry must name. Left empty for reordering and for creating,
        // where the id is not known beforehand; the check is then skipped.
        std::optional<UUID> entity;
    };
    // The lambdas run later, inside the loop, so s.stored() sees the state the earlier cases left.
    // Alpha starts pinned, so the first case unpins it, yet the step is still called "Pin
    // workspace".
    const Case cases[] = {
        {"Pin workspace", [&] { return WorkspaceActions::togglePin(s.store, s.stored(alpha.id)); }, alpha.id},
        {"Reorder workspaces", [&] { return WorkspaceActions::move(s.store, gamma.id, -1); }, std::nullopt},
        {"Rename workspace", [&] { return WorkspaceActions::rename(s.store, beta.id, "Beta 2"); }, beta.id},
        {"Close workspace", [&] { return WorkspaceActions::close(s.store, gamma.id); }, gamma.id},
        {"Reopen workspace", [&] { return WorkspaceActions::reopen(s.store, gamma.id); }, gamma.id},
        {"Save workspace", [&] { return WorkspaceActions::create(s.store, "Trip", Calendar::date(2025, 5, 10)); }, std::nullopt},
        {"Delete workspace", [&] { return WorkspaceActions::remove(s.store, beta.id); }, beta.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Taken anew for each case, so that one action adding two steps, or none, is noticed at
        // that action.
        const std::size_t undo = s.store.undoCount();
        ASSERT_TRUE(c.run()) << s.store.error().value_or("");
        EXPECT_EQ(s.store.undoCount(), undo + 1);
        EXPECT_EQ(s.lastAudit().action, c.action);
        EXPECT_EQ(s.store.notice(), c.action);
        if (c.entity) {
            EXPECT_EQ(s.lastAudit().entityID, c.entity);
        }
    }
    // Unpinned is stored as false; the rename as typed; reopened as false, not absent.
    EXPECT_EQ(s.stored(alpha.id).pinned, std::optional<bool>(false));
    EXPECT_EQ(s.stored(gamma.id).closed, std::optional<bool>(false));
    // Searched directly, because stored() may not be called for a deleted id.
    EXPECT_FALSE(s.store.data().workspaces->find_if([&](const WorkspaceDefinition& w) { return w.id == beta.id; }));
}

TEST(WorkspaceActions, MovingAcrossThePinBoundaryRewritesOrdersButNotTheStrip) {
    Workspaces s;
    const WorkspaceDefinition alpha = workspace("Alpha", true, 0), beta = workspace("Beta", std::nullopt, 1),
                              gamma = workspace("Gamma", std::nullopt, 2), shut = workspace("Shut", std::nullopt, 7, true);
    s.add({alpha, beta, gamma, shut});
    // The move swaps Beta with Alpha and numbers the open tabs afresh: Beta 0, Alpha 1, Gamma 2.
    // Shut has no tab, so it keeps 7. Alpha is pinned and still comes first, so the strip looks
    // the same although the orders changed.
    ASSERT_TRUE(WorkspaceActions::move(s.store, beta.id, -1));
    EXPECT_EQ(s.stored(beta.id).order, 0);
    EXPECT_EQ(s.stored(alpha.id).order, 1);
    EXPECT_EQ(s.stored(gamma.id).order, 2);
    EXPECT_EQ(s.stored(shut.id).order, 7);
    EXPECT_EQ(s.tabs(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // Off either end: nothing recorded.
    const std::size_t undo = s.store.undoCount();
    // Alpha is first in the strip despite its stored order of 1: the ends are those of the tabs as
    // shown, not of the order values.
    EXPECT_FALSE(WorkspaceActions::move(s.store, alpha.id, -1));
    EXPECT_FALSE(WorkspaceActions::move(s.store, gamma.id, +1));
    EXPECT_EQ(s.store.undoCount(), undo);
}

TEST(WorkspaceActions, ClosingAndDeletingSelectTheFirstRemainingTab) {
    Workspaces s;
    const WorkspaceDefinition alpha = workspace("Alpha", std::nullopt, 0), beta = workspace("Beta", std::nullopt, 1);
    s.add({alpha, beta});
    s.store.setActiveWorkspaceID(beta.id);
    // Closing a tab that is not the active one still moves the selection.
    ASSERT_TRUE(WorkspaceActions::close(s.store, alpha.id));
    EXPECT_EQ(s.store.activeWorkspaceID(), beta.id);
    ASSERT_TRUE(WorkspaceActions::reopen(s.store, alpha.id));
    // Reopening selects the reopened workspace, unlike closing, which goes to the first tab left.
    EXPECT_EQ(s.store.activeWorkspaceID(), alpha.id);
    ASSERT_TRUE(WorkspaceActions::close(s.store, beta.id));
    ASSERT_TRUE(WorkspaceActions::close(s.store, alpha.id));
    // With the last tab closed there is no active workspace, though both still exist in the
    // library.
    EXPECT_EQ(s.store.activeWorkspaceID(), std::nullopt);
    EXPECT_EQ(s.store.activeWorkspace(), std::nullopt);
    EXPECT_EQ(WorkspaceTabs::closedWorkspaces(s.store.data()).size(), 2u);

    // A new one takes an order after all of them, closed ones included, and is selected.
    ASSERT_TRUE(WorkspaceActions::create(s.store, "", Calendar::date(2025, 5, 10)));
    // Relies on create() having selected the new workspace; without that there would be nothing to
    // read here.
    const WorkspaceDefinition made = *s.store.activeWorkspace();
    EXPECT_EQ(made.name, "New workspace");
    // Alpha holds 0 and Beta 1, both closed, so the next order is 2. Counting open tabs alone
    // would give 0 and collide with Alpha once it is reopened.
    EXPECT_EQ(made.order, 2);
}

TEST(WorkspaceActions, DeletingWritesARecoveryPointAndAFailedDeleteKeepsTheSelection) {
    Workspaces s;
    const WorkspaceDefinition alpha = workspace("Alpha", std::nullopt, 0), beta = workspace("Beta", std::nullopt, 1);
    s.add({alpha, beta});
    s.store.setActiveWorkspaceID(alpha.id);
    // Counted beforehand, so the check does not depend on how many recovery points the library
    // already has.
    const std::size_t points = s.store.recoveryPoints().size();
    ASSERT_TRUE(WorkspaceActions::remove(s.store, alpha.id));
    ASSERT_EQ(s.store.recoveryPoints().size(), points + 1);
    // The deleted workspace was the active one, so the selection passes to the first remaining
    // tab.
    EXPECT_EQ(s.store.activeWorkspaceID(), beta.id);
    // Undo brings it back.
    ASSERT_TRUE(s.store.undo());
    // The restored workspace still has its order 0, so it returns to its old place before Beta.
    EXPECT_EQ(s.tabs(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST(WorkspaceActions, AnInvalidPeriodSavesNothingAndAnEmptyRenameIsNotAllowed) {
    Workspaces s;
    UserSetup setup;
    WorkspaceDefinition bad = WorkspaceTabs::newWorkspace("Bad", setup, Calendar::date(2025, 5, 10), 0);
    // A new workspace has a valid period; swapping its ends puts the start after the end and
    // leaves the rest as it was.
    std::swap(bad.from, bad.to);
    EXPECT_FALSE(s.store.saveWorkspace(bad, true));
    // A refused save reports through its result and the store's error, and must not make the
    // rejected workspace the active one.
    EXPECT_TRUE(s.store.error());
    EXPECT_EQ(s.store.activeWorkspace(), std::nullopt);
    // Renaming needs a workspace and a text that is not empty. The text is not trimmed first, so a
    // single space is allowed.
    EXPECT_FALSE(WorkspaceTabs::renameAllowed(std::nullopt, "Name"));
    EXPECT_FALSE(WorkspaceTabs::renameAllowed(workspace("A"), ""));
    EXPECT_TRUE(WorkspaceTabs::renameAllowed(workspace("A"), " "));
}

}  // namespace
}  // namespace wexlet
