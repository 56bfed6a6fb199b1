// The plan screen: its plain forecast and budget functions, and the page over a real Store.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "../settings/TagRuleTestSupport.hpp"
#include "AppTestSupport.hpp"
#include "shell/ContentModel.hpp"
#include "kit/Kit.hpp"
#include "income/PlanView.hpp"
#include "shell/ScreenFactory.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::processUntil;
using testing::ScratchLibrary;

// Seconds in a day, the unit `Date::adding` takes here; every date offset in these tests is a
// multiple of it.
constexpr double day = 86400;

// Amount, minimum and maximum are all equal, so an item has no price range until a test widens it.
// The id is split by bars and its second field is an account name, which `sourceLabel` falls back
// on when no source is set.
RecurringItem planItem(std::int64_t amount, std::int64_t interval, Date last, const std::string& id = "|Card|x|AUD|out") {
    RecurringItem item;
    item.id = id;
    item.merchant = "Item";
    item.amount = item.minimum = item.maximum = amount;
    item.intervalDays = interval;
    item.lastDate = last;
    item.currency = "AUD";
    item.confidence = "High";
    return item;
}

// `count` payments of one merchant, `interval` days apart, the last `lastDaysAgo` days before today.
std::vector<Transaction> series(const std::string& merchant, std::int64_t amount, int count, int interval,
                                int lastDaysAgo, const std::string& currency = "AUD") {
    const Date today = ContentModel::localToday();
    std::vector<Transaction> rows;
    // Counting down puts the oldest payment first and the newest last. With count 5, interval 30
    // and lastDaysAgo 10 the payments lie 130, 100, 70, 40 and 10 days before today.
    for (int i = count - 1; i >= 0; --i) {
        Transaction t;
        t.source.date = today.adding(-day * (lastDaysAgo + i * interval));
        t.source.amount = amount;
        t.source.description = merchant;
        t.source.account = "Everyday";
        t.merchant = merchant;
        t.currency = currency;
        rows.push_back(t);
    }
    return rows;
}

bool seed(Store& store, const std::vector<Transaction>& rows) {
    // All rows go in through one `perform` call, so a whole series is a single change to the
    // library. The held-executor test relies on this when it expects one more pending run per
    // seeded series.
    return store.perform("Seed", [&](AppData& library) {
        for (const Transaction& t : rows) library.transactions.push_back(t);
    });
}

TEST(PlanModel, FiguresCountEachDateInTheWindowAndTypedAmountsFollowMoneyParsing) {
    const Date now = Calendar::date(2026, 3, 10, 15, 30);
    const Date threeDaysAgo = Calendar::date(2026, 3, 7);
    // The window runs 30 days from 10 March, so the weekly dates counted are 14, 21 and 28 March
    // and 4 April; 11 April lies beyond it. Four payments of 10000 cents give the 40000 expected
    // below.
    const PlanModel::Window month = PlanModel::window(now, 30);
    // Weekly +100.00: 7, 14, 21 and 28 days after the last payment fall in 30 days.
    const std::vector<RecurringItem> weekly{planItem(10000, 7, threeDaysAgo)};
    EXPECT_EQ(PlanModel::figures(weekly, month, "0.00", "0.00").income, 40000);
    // A monthly bill of -25.00 paid 10 days ago is next due in 20 days: outside 7 days.
    const std::vector<RecurringItem> bill{planItem(-2500, 30, now.adding(-10 * day))};
    const auto week = PlanModel::figures(bill, PlanModel::window(now, 7), "0.00", "0.00");
    EXPECT_EQ(week.bills, 0);
    // The same bill is read through two windows: 7 days end before its due date and give a text
    // instead of a date, while 30 days reach it. An interval of 30 days is stepped as a calendar
    // month, hence 28 March and not 30 March.
    EXPECT_EQ(PlanModel::nextExpected(bill[0], PlanModel::window(now, 7), UserSetup{}), "Outside period");
    EXPECT_EQ(PlanModel::nextExpected(bill[0], month, UserSetup{}), "28/03/2026");  // one month after 28 February
    // The third argument is the opening balance and the fourth is other spending, which is
    // subtracted. Brackets make 150.00 negative, so subtracting it adds 15000: 123450 + 40000 -
    // 2500 + 15000 = 175950 cents.
    const auto both = PlanModel::figures({weekly[0], bill[0]}, month, "1,234.50", "(150.00)");
    EXPECT_EQ(both.bills, 2500);
    EXPECT_EQ(both.remaining, 123450 + 40000 - 2500 + 15000);

    struct Case {
        const char* text;
        std::int64_t cents;
    };
    // Text that is not an exact amount of cents counts as 0 and does not throw: 10.005 has a third
    // decimal and is dropped whole, not rounded to 10.00 or 10.01. Spaces around a number are
    // ignored.
    for (const Case& c : {Case{"abc", 0}, Case{"(150.00)", -15000}, Case{"1,234.50", 123450}, Case{"10.005", 0},
                          Case{"", 0}, Case{" 7 ", 700}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlanModel::typedAmount(c.text), c.cents);
    }
    // Totals that leave 64-bit cents are refused, not wrapped.
    const std::vector<RecurringItem> huge{planItem(INT64_MAX / 2, 7, threeDaysAgo)};
    EXPECT_THROW(PlanModel::figures(huge, month, "0", "0"), AppError);
}

TEST(PlanModel, RowTextsChoicesAndTheTableHeight) {
    RecurringItem item = planItem(-4500, 30, Calendar::date(2026, 1, 5), "|Everyday|NETFLIX|AUD|out");
    item.merchant = "  Netflix \t Australia\n";
    item.minimum = -6000;
    item.maximum = -4500;
    item.confidence = "Medium";
    // Leading and trailing white space goes, and each inner run of spaces and tabs becomes one
    // space, so the name fits on one line.
    EXPECT_EQ(PlanModel::merchantLine(item.merchant), "Netflix Australia");
    const auto lines = PlanModel::amountLines(item, "AUD");
    EXPECT_EQ(lines.amount, Money::currency(-4500, "AUD"));
    // The range is written minimum first, which for money going out means the largest payment
    // comes first: -60.00 to -45.00.
    EXPECT_EQ(lines.range, Money::currency(-6000, "AUD") + " to " + Money::currency(-4500, "AUD"));
    // Equal minimum and maximum give no range at all, so the row has no second line repeating the
    // amount.
    EXPECT_EQ(PlanModel::amountLines(planItem(100, 7, {}), "AUD").range, std::nullopt);
    EXPECT_EQ(PlanModel::choiceTooltip(item), "Detected pattern: medium confidence. Your choice controls the forecast.");

    WorkflowData workflow;
    OwnerEntity owner;
    owner.name = "Alex";
    // Archiving an owner must not remove the name from items that still point to it; the label
    // below still reads Alex.
    owner.archived = true;
    FinancialSource card;
    card.name = "Visa";
    workflow.owners.push_back(owner);
    workflow.sources.push_back(card);
    // Owner and source fall back separately. Without an owner id the label says so, and without a
    // source id the account comes from the second field of the item id, here Everyday.
    EXPECT_EQ(PlanModel::sourceLabel(item, workflow), "Unassigned owner · Everyday");
    item.ownerID = owner.id;
    item.sourceID = card.id;
    EXPECT_EQ(PlanModel::sourceLabel(item, workflow), "Alex · Visa");
    // A source id that matches no stored source, together with an item id that has no bars to
    // split, leaves nothing to name the account by, so the plain word Account is used.
    item.sourceID = UUID::random();
    item.id = "nobars";
    EXPECT_EQ(PlanModel::sourceLabel(item, workflow), "Alex · Account");

    // A choice has three states: true, false and not stored. A missing map and a map without the
    // key both read as Suggested, so code must not treat an absent entry as false.
    const std::optional<std::map<std::string, bool>> none;
    const std::map<std::string, bool> stored{{"a", true}, {"b", false}};
    EXPECT_EQ(PlanModel::choiceText(PlanModel::choice(none, "a")), "Suggested");
    EXPECT_EQ(PlanModel::choiceText(PlanModel::choice(stored, "a")), "Confirmed");
    EXPECT_EQ(PlanModel::choiceText(PlanModel::choice(stored, "b")), "Not recurring");
    EXPECT_EQ(PlanModel::choiceText(PlanModel::choice(stored, "c")), "Suggested");
    // Clearing is stored as false: the entry stays.
    EXPECT_EQ(PlanModel::chosen(stored, "a", false), (std::map<std::string, bool>{{"a", false}, {"b", false}}));
    // With no map stored yet, the first choice creates one that holds just that entry.
    EXPECT_EQ(PlanModel::chosen(none, "c", true), (std::map<std::string, bool>{{"c", true}}));

    using Widths = std::array<int, 6>;
    // Each set of six widths adds up to the width passed in: 1000, 830 and 690. From 1000 to 830
    // the second column gives up 120 and the fourth 50 while the others hold; at 690 the fourth
    // keeps its 130 and the rest shrink.
    EXPECT_EQ(PlanModel::columnWidths(1000), (Widths{70, 430, 95, 180, 115, 110}));
    EXPECT_EQ(PlanModel::columnWidths(830), (Widths{70, 310, 95, 130, 115, 110}));
    EXPECT_EQ(PlanModel::columnWidths(690), (Widths{65, 200, 90, 130, 105, 100}));  // the smallest window

    EXPECT_EQ(PlanModel::countLine(2, 5), "2 selected · 5 detected");
    // The height is held between 180 and 560. Three rows are the first case to rise above the
    // floor, and a huge row count stays at the ceiling, leaving the table to scroll inside itself.
    for (const auto& [rows, height] : std::vector<std::pair<std::size_t, int>>{{0, 180}, {2, 180}, {3, 184}, {11, 560}, {100000, 560}})
        EXPECT_EQ(PlanModel::tableHeight(rows), height) << rows;
}

TEST(BudgetModel, AmountsLinesShortfallsAndTheSuggestion) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> cents;
    };
    // Unlike `typedAmount`, which turns unusable text into 0, this parser returns no value, so a
    // caller can tell a refused entry from a real zero. Negative amounts are refused too, while 0
    // is a valid budget.
    for (const Case& c : {Case{"$1,200", 120000}, Case{"10.005", std::nullopt}, Case{"-10", std::nullopt},
                          Case{"", std::nullopt}, Case{"0", 0}, Case{"abc", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BudgetModel::parseAmount(c.text), c.cents);
    }
    const BudgetRecord budget = BudgetModel::newBudget("Food", "Tag", "Groceries", 50000, "AUD");
    // The second argument pairs the measured spending with an error text. Spending is positive
    // here, and overspending shows as a negative remainder: 50000 - 62000 = -12000.
    EXPECT_EQ(BudgetModel::budgetLine(budget, {62000, {}}),
              "Expected " + Money::currency(50000, "AUD") + " · Actual " + Money::currency(62000, "AUD") +
                  " · Remaining " + Money::currency(-12000, "AUD"));
    // When the actual has no value, its error text replaces both the actual and the remainder,
    // since neither can be worked out.
    EXPECT_EQ(BudgetModel::budgetLine(budget, {std::nullopt, Cents::outOfRange}),
              "Expected " + Money::currency(50000, "AUD") + " · These amounts are too large to total exactly.");

    // Setting aside more than the target gives 0, not -30000; a shortfall is never negative.
    EXPECT_EQ(BudgetModel::shortfall(BudgetModel::newReserve("Tax", 50000, 80000, "AUD")), 0);
    const ReserveRecord reserve = BudgetModel::newReserve("Tax", 50000, 20000, "AUD");
    EXPECT_EQ(BudgetModel::shortfall(reserve), 30000);
    EXPECT_EQ(BudgetModel::reserveLine(reserve), "Target " + Money::currency(50000, "AUD") + " · Set aside " +
                                                     Money::currency(20000, "AUD") + " · Shortfall " +
                                                     Money::currency(30000, "AUD"));

    WorkflowData workflow;
    workflow.budgets.push_back(budget);
    // Same match as the first budget but another currency: only the AUD one may be shown, because
    // amounts of different currencies cannot be totalled together.
    workflow.budgets.push_back(BudgetModel::newBudget("US food", "Tag", "Groceries", 100, "USD"));
    workflow.reserves.push_back(BudgetModel::newReserve("GST", 1, 0, "USD"));
    ASSERT_EQ(BudgetModel::shownBudgets(workflow, "AUD").size(), 1u);
    EXPECT_TRUE(BudgetModel::shownReserves(workflow, "AUD").empty());

    // Months are those of the stored day: 15 March asks about February.
    AppData data;
    Transaction spend;
    spend.source.date = Calendar::date(2026, 2, 28);
    spend.source.amount = -120005;
    spend.currency = "AUD";
    spend.tags = {"Groceries"};
    data.transactions.push_back(spend);
    // The same record goes in again with just the date changed, so February and March each hold
    // one payment of 1200.05 and a wrong month boundary would show as a doubled or missing amount.
    spend.source.date = Calendar::date(2026, 3, 1);
    data.transactions.push_back(spend);
    // The suggestion is last month's spending as a positive amount in plain typed form, without
    // currency sign or grouping. A month with no spending, such as April when asked on 2 May,
    // gives 0.00 and not an empty text.
    EXPECT_EQ(BudgetModel::suggestion(data, "", "Tag", "Groceries", "AUD", Calendar::date(2026, 3, 15)), "1200.05");
    EXPECT_EQ(BudgetModel::suggestion(data, "", "Tag", "Groceries", "AUD", Calendar::date(2026, 5, 2)), "0.00");
    EXPECT_EQ(BudgetModel::currentMonth(Calendar::date(2026, 3, 1)),
              (DayRange{Calendar::date(2026, 3, 1), Calendar::date(2026, 4, 1)}));

    // Measured once per revision, month and currency.
    data.editWorkflow().budgets.push_back(budget);
    BudgetModel::ActualsCache cache;
    const DayRange march = BudgetModel::currentMonth(Calendar::date(2026, 3, 20));
    EXPECT_EQ(cache.actuals(data, 4, march, "AUD").at(budget.id).cents, 120005);
    cache.actuals(data, 4, march, "AUD");
    EXPECT_EQ(cache.measurements(), 1u);
    // The data has not changed, only the revision number, and that alone forces a new measurement.
    // The cache trusts the number it is given, so a caller must pass a new one after every change
    // to the library.
    cache.actuals(data, 5, march, "AUD");
    EXPECT_EQ(cache.measurements(), 2u);

    // Measured over the month's rows, a workspace's budget is what it is over the whole library.
    WorkspaceDefinition groceries;
    groceries.tags = {"Groceries"};
    groceries.from = "2026-01-01";
    data.workspaces = RecordList<WorkspaceDefinition>{groceries};
    // A workspace budget stores the workspace's id as its match, not its name. The workspace
    // itself reaches back to January, yet the budget's actual must cover March alone: 120005, not
    // 240010.
    const BudgetRecord byWorkspace = BudgetModel::newBudget("Shop", "Workspace", groceries.id.text(), 1, "AUD");
    data.editWorkflow().budgets.push_back(byWorkspace);
    // Revision 6 is needed because the budget was added after the last measurement; a result
    // reused from revision 5 would have no entry for it.
    EXPECT_EQ(cache.actuals(data, 6, march, "AUD").at(byWorkspace.id).cents,
              PlanningEngine::actual(byWorkspace, data, march.start, march.end));
    EXPECT_EQ(cache.actuals(data, 6, march, "AUD").at(byWorkspace.id).cents, 120005);
}

TEST(PlanView, AnEmptyLibraryShowsNoPatternsAndTheBalanceLessOtherSpending) {
    ScratchLibrary library;
    // The page is built by the factory from its name, so this also checks that Plan leads to a
    // `PlanView`. The unique_ptr owns the widget, and `view` is only a typed pointer into it.
    std::unique_ptr<QWidget> made(ScreenFactory(library.host.environment).page("Plan", {ContentState{"Plan"}, {}}));
    auto* view = qobject_cast<PlanView*>(made.get());
    ASSERT_NE(view, nullptr);
    // `isVisible` is false for any child of a window that has not been shown, so the check on the
    // empty label needs this call first.
    view->show();
    EXPECT_EQ(view->countLabel()->text(), "0 selected · 0 detected");
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text(), "No recurring patterns found yet.");
    EXPECT_EQ(view->table()->height(), 180);
    const QString zero = qs(Money::currency(0, "AUD"));
    EXPECT_EQ(view->incomeTile()->valueLabel()->text(), zero);
    EXPECT_EQ(view->remainingTile()->valueLabel()->text(), zero);
    // Filling the fields is enough to move the tile, with no button or save: 500.00 - 120.50 =
    // 379.50.
    view->balanceField()->setText("500");
    view->discretionaryField()->setText("120.50");
    EXPECT_EQ(view->remainingTile()->valueLabel()->text(), qs(Money::currency(37950, "AUD")));
    EXPECT_EQ(view->horizon(), 30);
}

TEST(PlanView, TicksAreStoredUnderTheirActionsAndMoveTheFiguresWithoutANewDetection) {
    ScratchLibrary library;
    Store& store = *library.store;
    ASSERT_TRUE(seed(store, series("Streamly", -1599, 5, 30, 10)));
    PlanView view(library.host.environment);
    view.show();
    ASSERT_EQ(view.items().size(), 1u);
    const std::string id = view.items()[0].id;
    // Kept to prove later that ticking a box does not start detection again, while a transaction
    // change does.
    const std::uint64_t run = view.detectionRun();
    RecurringTableModel* rows = view.tableModel();
    const QModelIndex box = rows->index(0, RecurringTableModel::recurring);
    const QModelIndex choice = rows->index(0, RecurringTableModel::choice);
    EXPECT_EQ(choice.data().toString(), "Suggested");
    // A pattern that is merely suggested stays out of the figures; it counts once it is confirmed.
    EXPECT_EQ(view.billsTile()->valueLabel()->text(), qs(Money::currency(0, "AUD")));

    // The tick goes through the model as the table's check box would send it. The model hands it
    // to the store under an action name, and the view then refreshes from the stored choice.
    rows->setData(box, Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(store.notice(), "Confirm recurring merchant");
    EXPECT_EQ(store.data().workflowOrDefault().recurringChoices, (std::map<std::string, bool>{{id, true}}));
    // The index is built again instead of reusing `choice`, because a plain QModelIndex must not
    // be kept across changes to its model.
    EXPECT_EQ(rows->index(0, RecurringTableModel::choice).data().toString(), "Confirmed");
    EXPECT_EQ(rows->index(0, RecurringTableModel::recurring).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(view.countLabel()->text(), "1 selected · 1 detected");
    EXPECT_EQ(view.billsTile()->valueLabel()->text(), qs(Money::currency(1599, "AUD")));
    view.setHorizon(7);  // next due in about 20 days
    EXPECT_EQ(view.billsTile()->valueLabel()->text(), qs(Money::currency(0, "AUD")));
    EXPECT_EQ(rows->index(0, RecurringTableModel::next).data().toString(), "Outside period");
    EXPECT_EQ(library.host.guide.positions().at("Plan"), 0);

    // Unticking stores false, so the row reads Not recurring and does not go back to Suggested.
    rows->setData(rows->index(0, RecurringTableModel::recurring), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(store.notice(), "Exclude recurring merchant");
    EXPECT_EQ(store.data().workflowOrDefault().recurringChoices, (std::map<std::string, bool>{{id, false}}));
    EXPECT_EQ(rows->index(0, RecurringTableModel::choice).data().toString(), "Not recurring");
    EXPECT_EQ(view.detectionRun(), run);  // choices are not transactions

    // Another currency is never detected; a transaction change runs detection again.
    ASSERT_TRUE(seed(store, series("Overseas", -900, 5, 30, 10, "USD")));
    EXPECT_GT(view.detectionRun(), run);
    EXPECT_EQ(view.items().size(), 1u);
    // A new setup currency runs it again and writes the amounts in that currency.
    UserSetup setup = store.setup();
    setup.currency = "USD";
    ASSERT_TRUE(store.saveSetup(setup));
    ASSERT_EQ(view.items().size(), 1u);
    // The detected currency follows the setup, so the AUD pattern drops out and the USD one,
    // ignored until now, takes its place.
    EXPECT_EQ(view.items()[0].merchant, "Overseas");
    EXPECT_EQ(rows->index(0, RecurringTableModel::amount).data().toString(), qs(Money::currency(-900, "USD")));
}

TEST(PlanView, OfTwoQuickRevisionsOnlyTheNewestResultCounts) {
    ScratchLibrary library;
    Store& store = *library.store;
    auto executor = std::make_shared<testing::HeldExecutor>();
    // The held executor must be in place before the view exists, so that the detection started by
    // the constructor waits for `finish`. The seed below adds no run of its own, as no view is
    // listening yet.
    store.setExecutor(executor);
    ASSERT_TRUE(seed(store, series("Streamly", -1599, 5, 30, 10)));
    PlanView view(library.host.environment);
    ASSERT_EQ(executor->pending(), 1u);
    ASSERT_TRUE(seed(store, series("Gym", -3000, 5, 7, 2)));
    ASSERT_EQ(executor->pending(), 2u);
    executor->finish();  // the older run, which found only Streamly
    // The older result arrives while a newer run is pending, so it is dropped and the view still
    // reports that it is detecting. Showing it would list Streamly without Gym.
    EXPECT_TRUE(view.items().empty());
    EXPECT_TRUE(view.detecting());
    executor->finish();
    ASSERT_EQ(view.items().size(), 2u);
    EXPECT_EQ(view.items()[0].merchant, "Gym");
    EXPECT_FALSE(view.detecting());
}

TEST(PlanView, BudgetsAndReservesOfTheSetupCurrency) {
    ScratchLibrary library;
    Store& store = *library.store;
    // A single payment dated today lies in the current month on whatever day the test runs, which
    // the budget's actual below depends on.
    std::vector<Transaction> spending = series("Grocer", -62000, 1, 1, 0);
    // The budget finds this payment by its tag; neither the merchant Grocer nor the account
    // Everyday would match Food.
    spending[0].tags = {"Food"};
    ASSERT_TRUE(seed(store, spending));
    PlanView view(library.host.environment);
    view.show();
    EXPECT_FALSE(view.addButton()->isEnabled());
    EXPECT_FALSE(view.suggestButton()->isEnabled());
    QTest::keyClicks(view.budgetNameField(), "Food");
    QTest::keyClicks(view.matchField(), "Food");
    // A name and a match are enough to enable the button. The amount is checked later, in
    // `addBudget`, which is why the refused amounts below can be submitted at all.
    EXPECT_TRUE(view.addButton()->isEnabled());
    for (const char* refused : {"", "-10", "10.005"}) {
        SCOPED_TRACE(refused);
        view.amountField()->setText(refused);
        view.addBudget();
        // A refused amount must leave the library unchanged and keep what was typed, so that the
        // user can correct it.
        EXPECT_TRUE(store.data().workflowOrDefault().budgets.empty());
        EXPECT_EQ(view.budgetNameField()->text(), "Food");
    }
    view.amountField()->setText("$500");
    QTest::mouseClick(view.addButton(), Qt::LeftButton);
    ASSERT_EQ(store.data().workflowOrDefault().budgets.size(), 1u);
    // Taken as a copy, since the test goes on to change the library and needs the id again for the
    // removal.
    const BudgetRecord stored = store.data().workflowOrDefault().budgets[0];
    EXPECT_EQ(stored.monthly, 50000);
    EXPECT_EQ(stored.currency, "AUD");
    EXPECT_EQ(stored.match, "Food");
    EXPECT_EQ(store.notice(), "Add budget");
    // After a successful add only the name is cleared; the match and amount stay ready for the
    // next budget.
    EXPECT_EQ(view.budgetNameField()->text(), "");
    EXPECT_EQ(view.matchField()->text(), "Food");
    EXPECT_EQ(view.amountField()->text(), "$500");
    EXPECT_EQ(view.budgetLines(), std::vector<std::string>{"Expected " + Money::currency(50000, "AUD") + " · Actual " +
                                                           Money::currency(62000, "AUD") + " · Remaining " +
                                                           Money::currency(-12000, "AUD")});
    // Typing does not measure the budgets again.
    const std::size_t measured = view.actualsCache().measurements();
    QTest::keyClicks(view.budgetNameField(), "More");
    QTest::keyClicks(view.balanceField(), "1");
    EXPECT_EQ(view.actualsCache().measurements(), measured);

    view.targetField()->setText("500");
    // Three saves leave two reserves: the empty amount is refused, 800 covers the target of 500,
    // and 200 falls 300 short. The target is typed once, so it has to survive each save.
    for (const char* aside : {"", "800", "200"}) {
        view.setAsideField()->setText(aside);
        view.saveReserve();
    }
    EXPECT_EQ(view.reserveLines(),
              (std::vector<std::string>{
                  "Target " + Money::currency(50000, "AUD") + " · Set aside " + Money::currency(80000, "AUD") +
                      " · Shortfall " + Money::currency(0, "AUD"),
                  "Target " + Money::currency(50000, "AUD") + " · Set aside " + Money::currency(20000, "AUD") +
                      " · Shortfall " + Money::currency(30000, "AUD")}));

    // Another setup currency hides them; they stay in the library.
    UserSetup setup = store.setup();
    setup.currency = "USD";
    ASSERT_TRUE(store.saveSetup(setup));
    EXPECT_TRUE(view.budgetLines().empty());
    EXPECT_TRUE(view.reserveLines().empty());
    EXPECT_EQ(store.data().workflowOrDefault().budgets.size(), 1u);
    setup.currency = "AUD";
    ASSERT_TRUE(store.saveSetup(setup));
    ASSERT_EQ(view.budgetLines().size(), 1u);

    // Removal goes by id, and undo must bring the line back in the open view without it being
    // rebuilt.
    view.removeBudget(stored.id);
    EXPECT_EQ(store.notice(), "Remove budget");
    EXPECT_TRUE(view.budgetLines().empty());
    ASSERT_TRUE(store.undo());
    EXPECT_EQ(view.budgetLines().size(), 1u);
}

TEST(PlanView, TheWorkspacePickerStandsForTheMatchAndTheGuideScrollsToItsAnchors) {
    testing::DemoLibrary demo;
    PlanView view(demo.host.environment);
    // The size is fixed so that the page is taller than its viewport; without a scroll range the
    // checks on the bar below would fail.
    view.resize(1100, 700);
    view.show();
    // The table's height depends on the number of detected rows, so the anchors are measured only
    // once detection has ended.
    ASSERT_TRUE(processUntil([&] { return !view.detecting(); }));
    ASSERT_TRUE(demo.store->data().workspaces && !demo.store->data().workspaces->empty());
    const WorkspaceDefinition& first = (*demo.store->data().workspaces)[0];

    view.matchField()->setText("Food");
    view.dimensionPicker()->setCurrentText("Workspace");
    EXPECT_FALSE(view.matchField()->isVisible());
    EXPECT_TRUE(view.workspacePicker()->isVisible());
    EXPECT_EQ(view.workspacePicker()->currentIndex(), -1);  // "Food" names no workspace
    view.workspacePicker()->setCurrentIndex(0);
    // `setCurrentIndex` does not emit `activated`, which Qt keeps for the user's own picks, so the
    // signal is sent by hand. Entry 0 names no workspace and empties the match; the workspaces
    // start at entry 1.
    emit view.workspacePicker()->activated(0);
    EXPECT_EQ(view.matchField()->text(), "");
    EXPECT_FALSE(view.suggestButton()->isEnabled());
    emit view.workspacePicker()->activated(1);
    EXPECT_EQ(view.matchField()->text(), qs(first.id.text()));
    EXPECT_EQ(view.workspacePicker()->currentText(), qs(first.name));
    view.dimensionPicker()->setCurrentText("Tag");
    // Going back to Tag leaves the workspace id in the match field; the text typed before is not
    // restored.
    EXPECT_EQ(view.matchField()->text(), qs(first.id.text()));

    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    demo.host.guide.go("Reports", 2);
    // A guide step for another page must not move this one.
    EXPECT_EQ(bar->value(), 0);
    demo.host.guide.go("Plan", 2);
    EXPECT_GT(bar->value(), 0);
    // A scroll bar limits its value to its maximum, so an anchor near the bottom of the page may
    // not reach the top of the viewport; the smaller of the two is what can be expected.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), view.anchor(2)->mapTo(view.scrollArea()->widget(), QPoint()).y()));
    demo.host.guide.go("Plan", 0);
    EXPECT_EQ(bar->value(), view.anchor(0)->mapTo(view.scrollArea()->widget(), QPoint()).y());
}

TEST(PlanView, TheDemoLibraryListsItsMonthlyItemsAndTicksMoveTheFigures) {
    testing::DemoLibrary demo;
    PlanView view(demo.host.environment);
    view.show();
    ASSERT_TRUE(processUntil([&] { return !view.detecting(); }));
    const auto& items = view.items();
    const auto monthly = std::count_if(items.begin(), items.end(), [](const RecurringItem& i) {
        return i.frequency() == "Monthly" && i.confidence == "High";
    });
    EXPECT_GE(monthly, 2);
    // Read before the horizon and the choices change, so the final comparison covers both effects
    // together.
    const QString before = view.remainingTile()->valueLabel()->text();
    view.setHorizon(90);
    // `items` refers to the view's own list. The loop may keep using it because storing a choice
    // does not run detection again.
    for (int row = 0; row < static_cast<int>(items.size()); ++row) view.setChoice(row, true);
    EXPECT_EQ(view.countLabel()->text(),
              qs(std::to_string(items.size()) + " selected · " + std::to_string(items.size()) + " detected"));
    EXPECT_NE(view.remainingTile()->valueLabel()->text(), before);
}

}  // namespace
}  // namespace wexlet
