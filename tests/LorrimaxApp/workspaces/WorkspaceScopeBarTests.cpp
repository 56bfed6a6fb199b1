// The period-and-accounts bar: its texts and periods per country, one Store step per control
// with its audit action, and no step at all from a redraw.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <QWidget>

#include "../settings/TagRuleTestSupport.hpp"
#include "kit/DayPicker.hpp"
#include "workspaces/WorkspaceScopeBar.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// Drives the scope bar through its own controls and reads the result back from the Store, so a
// pass means the workspace was saved and not just redrawn. The two menu helpers emit aboutToShow
// by hand, because no menu is opened on screen, and then look through the actions; a text without
// a match gives null, which most callers dereference at once. The ScopeBar tests call plain
// functions without a widget. The WorkspaceScopeBar tests build a demo library first and the bar
// after it, so the bar is destroyed before the store and window it uses.
QAction* menuEntry(QPushButton* button, const QString& text) {
    emit button->menu()->aboutToShow();
    for (QAction* action : button->menu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// A separator would be listed as an empty text, so the exact sizes and lists compared below also
// show that the menu has none.
QStringList menuTexts(QPushButton* button) {
    emit button->menu()->aboutToShow();
    QStringList texts;
    for (QAction* action : button->menu()->actions()) texts << action->text();
    return texts;
}

// Gives a copy, so the value stays as it was when later steps replace the stored list. The
// workspace list itself must be present, as it is dereferenced unchecked.
std::optional<WorkspaceDefinition> stored(const Store& store, const UUID& id) {
    for (const WorkspaceDefinition& w : *store.data().workspaces)
        if (w.id == id) return w;
    return std::nullopt;
}

// Starts from the current setup so that only the country changes. A failed ASSERT returns from
// this helper alone, and the calling test runs on.
void setCountry(Store& store, Country country) {
    UserSetup setup = store.setup();
    setup.country = country;
    ASSERT_TRUE(store.saveSetup(setup)) << store.error().value_or("");
}

TEST(ScopeBarTexts, YearLabelsAndFullYearsFollowTheCountrysFinancialYear) {
    struct Case {
        Country country;
        const char* label;
        const char* from;
        const char* to;
    };
    // The starting year is the key in every case. Each `to` is the day before the next year's
    // start: 2024-04-06 gives 2025-04-05.
    const Case cases[] = {
        {Country::australia, "2024–25", "2024-07-01", "2025-06-30"},
        {Country::uk, "2024–25", "2024-04-06", "2025-04-05"},
        {Country::us, "2024", "2024-01-01", "2024-12-31"},
        {Country::canada, "2024", "2024-01-01", "2024-12-31"},
    };
    for (const Case& c : cases) {
        // Australia and the UK share the label "2024–25", so the start date is added to tell their
        // failures apart.
        SCOPED_TRACE(c.label + std::string(" ") + c.from);
        const auto entries = ScopeBar::yearEntries(c.country);
        // 2020 to 2035 with both ends counted is 16 entries. The ASSERT stops the test before
        // front(), back() and index 4 could read outside a shorter list.
        ASSERT_EQ(entries.size(), 16u);
        EXPECT_EQ(entries.front().first, 2020);
        EXPECT_EQ(entries.back().first, 2035);
        // Entries rise by one year from 2020, so 2024 is at index 2024 − 2020 = 4.
        EXPECT_EQ(entries[4], (std::pair<int, std::string>{2024, c.label}));
        EXPECT_EQ(ScopeBar::fullYear(c.country, 2024), (std::pair<std::string, std::string>{c.from, c.to}));
    }
}

TEST(ScopeBarTexts, SummaryTogglesAccountsAndTheNotice) {
    WorkspaceDefinition scope;
    // Cleared explicitly so that the expected text does not hang on the default dates of a new
    // definition. An empty start reads "All dates" and an empty end reads "present".
    scope.from.clear();
    scope.to.clear();
    EXPECT_EQ(ScopeBar::summary(scope), "All dates – present · All accounts");
    scope.from = "2024-07-01";
    scope.to = "30/06/2025x";  // shown as written
    scope.accounts = {"Everyday", "Card"};
    EXPECT_EQ(ScopeBar::summary(scope), "2024-07-01 – 30/06/2025x · Everyday, Card");
    EXPECT_EQ(ScopeBar::toggleTitle(false), "Change period & accounts");
    EXPECT_EQ(ScopeBar::toggleTitle(true), "Hide period & accounts");

    using List = std::vector<std::string>;
    // Switching on removes each copy of the name and appends it once, so a duplicate is repaired
    // and the name moves to the end. Switching off removes both copies.
    EXPECT_EQ(ScopeBar::toggleAccount({"Card", "A", "Card"}, "Card", true), (List{"A", "Card"}));
    EXPECT_EQ(ScopeBar::toggleAccount({"Card", "A", "Card"}, "Card", false), (List{"A"}));
    EXPECT_EQ(ScopeBar::toggleAccount({}, "Card", true), (List{"Card"}));

    EXPECT_TRUE(ScopeBar::showsEmptyNotice(true, false));
    EXPECT_FALSE(ScopeBar::showsEmptyNotice(true, true));
    EXPECT_FALSE(ScopeBar::showsEmptyNotice(false, false));
    EXPECT_FALSE(ScopeBar::pickerDay(""));
    // A month 13 gives no day at all; it is not rolled over into the next year.
    EXPECT_FALSE(ScopeBar::pickerDay("2024-13-40"));
    EXPECT_EQ(ScopeBar::pickerDay("2024-07-01"), Calendar::date(2024, 7, 1));
}

// Each control of the bar is one step on the stored workspace, with its action as the undo
// entry, the audit action and the notice.
TEST(WorkspaceScopeBar, EachControlIsOneStepWithItsAuditAction) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // A copy from before the steps: its id finds the stored workspace after each one, and its tags
    // are what the last step compares with.
    const WorkspaceDefinition tax = *store.activeWorkspace();
    WorkspaceScopeBar bar(demo.host.environment, tax, &demo.window);
    bar.setExpanded(true);

    // `action` is the text expected both as the notice and as the last audit action; `check` gets
    // the workspace as stored after `run`.
    struct Step {
        const char* action;
        std::function<void()> run;
        std::function<void(const WorkspaceDefinition&)> check;
    };
    // The order matters, since all steps work on one workspace and each starts from what the one
    // before left. "All accounts" is a change only because "Demo CBA" was chosen just before it.
    const std::vector<Step> steps{
        {"Change workspace period", [&] { emit bar.fromPicker()->calendarWidget()->clicked(QDate(2024, 8, 15)); },
         [](const WorkspaceDefinition& w) { EXPECT_EQ(w.from, "2024-08-15"); }},
        {"Change workspace period", [&] { emit bar.toPicker()->calendarWidget()->clicked(QDate(2025, 3, 31)); },
         [](const WorkspaceDefinition& w) { EXPECT_EQ(w.to, "2025-03-31"); }},
        {"Change tax year", [&] { menuEntry(bar.yearButton(), QString::fromUtf8("2023–24"))->trigger(); },
         [](const WorkspaceDefinition& w) {
             EXPECT_EQ(w.from, "2023-07-01");
             EXPECT_EQ(w.to, "2024-06-30");
         }},
        {"Select accounts", [&] { menuEntry(bar.accountsButton(), "Demo CBA")->trigger(); },
         [](const WorkspaceDefinition& w) { EXPECT_EQ(w.accounts, std::vector<std::string>{"Demo CBA"}); }},
        {"Select accounts", [&] { menuEntry(bar.accountsButton(), "All accounts")->trigger(); },
         [](const WorkspaceDefinition& w) { EXPECT_TRUE(w.accounts.empty()); }},
        {"Show imported period", [&] { bar.importedButton()->click(); },
         [&](const WorkspaceDefinition& w) {
             // The expected period is worked out from the library's own data, so it follows the
             // demo records. It needs at least one imported period to exist.
             const auto facts = computeLibraryFacts(store.data());
             EXPECT_EQ(w.from, Day::text(facts.importedPeriod->start));
             EXPECT_EQ(w.to, Day::text(facts.importedPeriod->end));
             EXPECT_EQ(w.tags, tax.tags);
         }},
    };
    // Checked up front because the step below calls trigger() on the result without a null check.
    // On failure the message lists the entries the menu does have.
    ASSERT_TRUE(menuEntry(bar.accountsButton(), "Demo CBA")) << menuTexts(bar.accountsButton()).join(", ").toStdString();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        // Counts are taken anew before each step, so every step is measured alone and not against
        // the start of the test.
        const std::size_t undo = store.undoCount();
        const std::size_t audit = store.data().audit.size();
        const std::int64_t revision = store.dataRevision();
        step.run();
        EXPECT_EQ(store.dataRevision(), revision + 1);
        // The undo history is capped: once it holds Store::undoLimit entries, another step leaves
        // the count the same.
        EXPECT_EQ(store.undoCount(), std::min(undo + 1, Store::undoLimit));
        EXPECT_EQ(store.notice(), step.action);
        // Only growth is required, not exactly one event. It also makes sure the list is not
        // empty, as size() - 1 would wrap round at zero.
        ASSERT_GT(store.data().audit.size(), audit);
        const AuditEvent& last = store.data().audit[store.data().audit.size() - 1];
        EXPECT_EQ(last.action, step.action);
        EXPECT_EQ(last.entityID, tax.id);
        const auto now = stored(store, tax.id);
        ASSERT_TRUE(now);
        step.check(*now);
        // The bar shows its own step without waiting for the host.
        EXPECT_EQ(bar.summaryLabel()->text().toStdString(), ScopeBar::summary(*now));
    }
}

TEST(WorkspaceScopeBar, RedrawingAnAllDatesBarAndOpeningItWritesNothing) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    WorkspaceDefinition open = *store.activeWorkspace();
    open.from.clear();
    open.to.clear();
    // Saved before the revision is read, so this preparation is not counted as a write by the bar.
    ASSERT_TRUE(store.saveWorkspace(open, false));
    const std::int64_t revision = store.dataRevision();

    WorkspaceScopeBar bar(demo.host.environment, open, &demo.window);
    // Shown as written: the "&" is not taken as a shortcut mark.
    EXPECT_EQ(bar.toggleButton()->text(), "Change period && accounts");
    bar.toggleButton()->click();
    EXPECT_EQ(bar.toggleButton()->text(), "Hide period && accounts");
    bar.setScope(open);
    bar.setScope(open);
    // Leaving a picker that shows today for an empty day commits nothing.
    emit bar.fromPicker()->editingFinished();
    emit bar.toPicker()->editingFinished();
    // setDate changes the picker without a calendar click or editingFinished, so closing the bar
    // next must drop the date and not save it.
    bar.fromPicker()->setDate(QDate(2024, 2, 3));  // typed, not yet committed
    bar.toggleButton()->click();
    // One comparison covers everything since the bar was built: opening, two redraws, leaving both
    // pickers and closing.
    EXPECT_EQ(store.dataRevision(), revision);
    EXPECT_EQ(stored(store, open.id)->from, "");
    EXPECT_EQ(bar.summaryLabel()->text().toStdString(), "All dates – present · All accounts");

    // Today can be picked for an empty day: a calendar pick is the user's choice.
    bar.setScope(open);
    const QDate today = CalendarDays::today();
    // The picker already shows this day, so its date does not change; the pick has to be
    // recognised by the click itself.
    emit bar.fromPicker()->calendarWidget()->clicked(today);
    EXPECT_EQ(stored(store, open.id)->from, Day::text(*CalendarDays::stored(today)));
}

TEST(WorkspaceScopeBar, CalendarYearCountryGetsItsOwnLabelsAndPeriod) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    // Set before the bar is built, so its year menu is made for the calendar-year country from the
    // start.
    setCountry(store, Country::us);
    const WorkspaceDefinition tax = *store.activeWorkspace();
    WorkspaceScopeBar bar(demo.host.environment, tax, &demo.window);
    const QStringList years = menuTexts(bar.yearButton());
    ASSERT_EQ(years.size(), 16);
    EXPECT_EQ(years.front(), "2020");
    EXPECT_EQ(years.back(), "2035");
    menuEntry(bar.yearButton(), "2024")->trigger();
    EXPECT_EQ(stored(store, tax.id)->from, "2024-01-01");
    EXPECT_EQ(stored(store, tax.id)->to, "2024-12-31");
    EXPECT_EQ(store.notice(), "Change tax year");
}

TEST(WorkspaceScopeBar, NoticeShowsForAnEmptyScopeOfAFullLibraryOnly) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    WorkspaceDefinition nothing = *store.activeWorkspace();
    // A tag that no record carries leaves the scope empty while the library is full.
    nothing.tags = {"No such tag"};
    ASSERT_TRUE(store.saveWorkspace(nothing, false));
    WorkspaceScopeBar bar(demo.host.environment, nothing, &demo.window);
    // isHidden() reads the label's own state, so the answer does not depend on the window being on
    // screen.
    EXPECT_FALSE(bar.noticeLabel()->isHidden());
    EXPECT_EQ(bar.noticeLabel()->text().toStdString(),
              "No records match this workspace. Check the period, accounts and selected tags. Show imported period "
              "changes dates only.");
    // The imported period changes the dates only: still nothing matches.
    bar.importedButton()->click();
    EXPECT_EQ(stored(store, nothing.id)->tags, nothing.tags);
    EXPECT_FALSE(bar.noticeLabel()->isHidden());
    for (const WorkspaceDefinition& w : *store.data().workspaces)
        if (w.name == "Everyday") bar.setScope(w);
    // Confirms that the loop found the workspace; otherwise the next check would still be about
    // the scope that matches nothing.
    ASSERT_EQ(bar.scope().name, "Everyday");
    EXPECT_TRUE(bar.noticeLabel()->isHidden());

    testing::ScratchLibrary empty;
    WorkspaceDefinition scope;
    // This scope matches nothing either, yet the notice stays hidden because there are no records
    // it could have matched.
    scope.tags = {"Tax"};
    WorkspaceScopeBar emptyBar(empty.host.environment, scope);
    EXPECT_FALSE(emptyBar.importedButton()->isEnabled());
    EXPECT_TRUE(emptyBar.noticeLabel()->isHidden());
    EXPECT_EQ(menuTexts(emptyBar.accountsButton()), QStringList{"All accounts"});
}

}  // namespace
}  // namespace wexlet
