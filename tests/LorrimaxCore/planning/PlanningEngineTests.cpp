/*
 * Builds small lists of transactions, passes them to the planning engine and compares the results
 * with exact values, covering recurring payment detection, projected dates, the user's choices and
 * budget spending. Detection tests run their rows through one helper that wraps them in the list
 * type the engine takes. Projection tests skip detection and fill in an item's interval and last
 * date by hand, so a failure there points at date stepping alone. Budget tests add up rows inside
 * a window that includes its start and excludes its end. No state is shared between tests, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "LorrimaxCore/planning/PlanningEngine.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;

namespace {

Date day(int y, int m, int d) { return Calendar::date(y, m, d); }

// The sign of the amount picks the kind: below zero is a purchase, zero or more a sale. Owner and
// financial source are left unset, which is why the expected ids begin with "unknown" and carry
// the account name in second place. A test that later edits the amount does not change the kind.
Transaction row(const std::string& merchant, Date date, std::int64_t cents, const std::string& account = "Everyday") {
    Transaction t;
    t.merchant = merchant;
    t.source.date = date;
    t.source.amount = cents;
    t.source.account = account;
    t.source.description = merchant;
    t.currency = "AUD";
    t.kind = cents < 0 ? TransactionKind::purchase : TransactionKind::sale;
    return t;
}

// Payments of one merchant: the first on `first`, each next one the given number of days later.
std::vector<Transaction> series(const std::string& merchant, Date first, const std::vector<int>& gaps,
                                std::int64_t cents = -1599) {
    std::vector<Transaction> rows{row(merchant, first, cents)};
    // Each gap is measured from the row added just before, not from `first`, so {31, 28} puts
    // payments on days 0, 31 and 59. A gap of 0 repeats the same date. N gaps give N + 1 rows.
    for (const int gap : gaps) rows.push_back(row(merchant, rows.back().source.date.adding(gap * 86400.0), cents));
    return rows;
}

// Counts months from 5 January 2025 each time rather than from the previous row, so the day stays
// the 5th while the gaps vary: 31, 28, 31, 30 days and so on. Detection has to cope with that
// unevenness.
std::vector<Transaction> monthly(const std::string& merchant, int count, std::int64_t cents = -1599) {
    std::vector<Transaction> rows;
    for (int i = 0; i < count; ++i) rows.push_back(row(merchant, Calendar::addingMonths(day(2025, 1, 5), i), cents));
    return rows;
}

std::vector<RecurringItem> detected(const std::vector<Transaction>& rows) {
    return PlanningEngine::recurring(RecordList<Transaction>(rows));
}

}  // namespace

// ---- Detection ----

TEST(RecurringDetection, ThreeMonthlyPaymentsGiveAMediumMonthlyItem) {
    const auto items = detected(monthly("Corner Gym", 3));
    ASSERT_EQ(items.size(), 1u);
    const RecurringItem& item = items.front();
    // The id joins owner, account or financial source, merchant key, currency and direction. The
    // key is in lower case, while `merchant` keeps the text as written.
    EXPECT_EQ(item.id, "unknown|Everyday|corner gym|AUD|out");
    EXPECT_EQ(item.merchant, "Corner Gym");
    EXPECT_EQ(item.ownerID, std::nullopt);
    EXPECT_EQ(item.sourceID, std::nullopt);
    EXPECT_EQ(item.amount, -1599);
    EXPECT_EQ(item.minimum, -1599);
    EXPECT_EQ(item.maximum, -1599);
    // The payments are 31 and 28 days apart, and neither equals 30: the reported interval is the
    // snapped one, not a measured gap.
    EXPECT_EQ(item.intervalDays, 30);
    EXPECT_EQ(item.lastDate, day(2025, 3, 5));
    EXPECT_EQ(item.currency, "AUD");
    EXPECT_EQ(item.observations, 3);
    EXPECT_EQ(item.confidence, "Medium");
    EXPECT_EQ(item.frequency(), "Monthly");
    // The id is the same in every run over the same payments, whatever their order.
    auto reversed = monthly("Corner Gym", 3);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(detected(reversed), items);
}

// Three payments are the least that give an item. The table pins the share of gaps that must fit:
// 7 of 10 is enough, 2 of 3 is not. "High" needs five observations as well as a good fit: six
// payments with 4 of 5 gaps fitting stay "Medium", and so do four payments whose gaps all fit.
TEST(RecurringDetection, IntervalsSnapAndMustMostlyFit) {
    struct Expected {
        std::int64_t intervalDays;
        std::int64_t observations;
        const char* confidence;
    };
    struct Case {
        const char* name;
        std::vector<int> gaps;
        // Empty when the gaps must give no item at all.
        std::optional<Expected> item;
    };
    // Two rows sit exactly halfway between known intervals: 22 is 8 days from both 14 and 30, and
    // 60 is 30 days from both 30 and 90. Whichever side the tie falls, the distance is too great
    // and nothing is detected. In the row {0, 31, 28, 31}, five payments leave just three usable
    // gaps, yet the item is "High", so the five are counted in payments and not in gaps.
    const Case cases[] = {
        {"five monthly, all fitting", {31, 28, 31, 30}, Expected{30, 5, "High"}},
        {"four of five fit (0.8)", {30, 31, 60, 30, 29}, Expected{30, 6, "Medium"}},
        {"seven of ten fit", {30, 30, 60, 30, 30, 60, 30, 30, 60, 30}, Expected{30, 11, "Medium"}},
        {"weekly with a skipped week: two of three fit", {7, 14, 7}, std::nullopt},
        {"weekly", {7, 6, 8, 7}, Expected{7, 5, "High"}},
        {"fortnightly", {14, 14, 13}, Expected{14, 4, "Medium"}},
        {"quarterly", {91, 92, 90, 89}, Expected{90, 5, "High"}},
        {"annual", {365, 366}, Expected{365, 3, "Medium"}},
        {"every 22 days snaps to 14 and is out of its tolerance", {22, 22, 22}, std::nullopt},
        {"every 60 days snaps to 30 and is out of its tolerance", {60, 60, 60}, std::nullopt},
        {"every 3 days", {3, 3, 3}, std::nullopt},
        {"every 500 days", {500, 500}, std::nullopt},
        {"an even count of intervals", {7, 30, 30, 30}, Expected{30, 5, "Medium"}},
        {"two payments", {30}, std::nullopt},
        // Same-day repeats count as observations but add no interval.
        {"a same-day repeat", {0, 31, 28}, Expected{30, 4, "Medium"}},
        {"a same-day repeat among five", {0, 31, 28, 31}, Expected{30, 5, "High"}},
        {"all on one day", {0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = detected(series("Corner Gym", day(2025, 1, 5), c.gaps));
        // The assertion ends the whole test on a mismatch, which keeps the lines below from
        // indexing an empty list.
        ASSERT_EQ(items.size(), c.item ? 1u : 0u);
        if (!c.item) continue;
        EXPECT_EQ(items[0].intervalDays, c.item->intervalDays);
        EXPECT_EQ(items[0].observations, c.item->observations);
        EXPECT_EQ(items[0].confidence, c.item->confidence);
    }
}

// With an even count there are two middle values, and the one nearer zero is taken: sorted, the
// amounts are -1300, -1200, -1100, -1000, and index 4 / 2 = 2 gives -1100. Since outgoings are
// negative, `minimum` is the largest payment and `maximum` the smallest.
TEST(RecurringDetection, TheAmountIsTheUpperMedianOfTheSeries) {
    std::vector<Transaction> rows = series("Power Co", day(2025, 1, 5), {31, 28, 31});
    const std::int64_t amounts[] = {-1000, -1300, -1100, -1200};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].source.amount = amounts[i];
    const auto items = detected(rows);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].amount, -1100);
    EXPECT_EQ(items[0].minimum, -1300);
    EXPECT_EQ(items[0].maximum, -1000);
}

TEST(RecurringDetection, TheLastPaymentGivesTheItemsTexts) {
    // The doubled space, trailing space, capitals and missing accent all disappear in the key, so
    // these rows join the "Café Nero" row below under "cafe nero". The displayed merchant is not
    // cleaned that way: it comes from the last payment.
    std::vector<Transaction> rows = monthly("CAFE  NERO ", 3);
    const UUID owner = UUID::random(), source = UUID::random();
    for (auto& t : rows) {
        t.ownerID = owner;
        t.financialSourceID = source;
    }
    // Two payments on the last day: the later in the list is the last payment.
    rows.push_back(rows.back());
    rows.back().merchant = "Café Nero";
    rows.back().currency = "AUD";
    const auto items = detected(rows);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, owner.text() + "|" + source.text() + "|cafe nero|AUD|out");
    EXPECT_EQ(items[0].merchant, "Café Nero");
    EXPECT_EQ(items[0].ownerID, owner);
    EXPECT_EQ(items[0].sourceID, source);
    EXPECT_EQ(items[0].observations, 4);
}

TEST(RecurringDetection, SeriesAreGroupedByOwnerSourceMerchantCurrencyAndDirection) {
    struct Case {
        const char* name;
        // The "refunds" edit changes the amount and leaves the kind as purchase, so a second item
        // there shows that direction follows the sign of the amount.
        std::function<void(std::vector<Transaction>&)> second;  // edits a copy of the first series
        std::size_t items;
    };
    const UUID owner = UUID::random(), source = UUID::random();
    const Case cases[] = {
        {"another account", [](auto& rows) { for (auto& t : rows) t.source.account = "Credit card"; }, 2},
        {"refunds", [](auto& rows) { for (auto& t : rows) t.source.amount = 1599; }, 2},
        {"another currency", [](auto& rows) { for (auto& t : rows) t.currency = "NZD"; }, 2},
        {"an owner", [&](auto& rows) { for (auto& t : rows) t.ownerID = owner; }, 2},
        {"a financial source in place of the account", [&](auto& rows) { for (auto& t : rows) t.financialSourceID = source; }, 2},
        // Merchant texts with the same key form one series of six.
        {"the merchant in capitals", [](auto& rows) { for (auto& t : rows) t.merchant = "CORNER  GYM"; }, 1},
        {"the merchant with a trailing space", [](auto& rows) { for (auto& t : rows) t.merchant = "Corner gym "; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Transaction> rows = monthly("Corner Gym", 3);
        std::vector<Transaction> second = monthly("Corner Gym", 3);
        // One hour later keeps every payment on its own calendar day. When the two series merge,
        // the extra rows are same-day repeats and the monthly rhythm survives; a shift of whole
        // days would put short gaps between the payments instead.
        for (auto& t : second) t.source.date = t.source.date.adding(3600);
        c.second(second);
        rows.insert(rows.end(), second.begin(), second.end());
        EXPECT_EQ(detected(rows).size(), c.items);
    }
    // Telstra's bank descriptions all clean to one merchant.
    std::vector<Transaction> telstra = monthly("TELSTRA BILL", 2);
    telstra.push_back(row("Telstra mobile", day(2025, 3, 5), -1599));
    const auto items = detected(telstra);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "unknown|Everyday|telstra|AUD|out");
}

TEST(RecurringDetection, ExcludedTransfersAndZeroAmountsNeverTakePart) {
    struct Case {
        const char* name;
        std::function<void(Transaction&)> edit;
    };
    const Case cases[] = {
        {"excluded", [](Transaction& t) { t.excluded = true; }},
        {"a transfer", [](Transaction& t) { t.kind = TransactionKind::transfer; }},
        {"no amount", [](Transaction& t) { t.source.amount = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Transaction> rows = monthly("Corner Gym", 5);
        // Editing the last row leaves four payments and still an item. Editing two more leaves
        // January and February, one short of the three that detection needs.
        c.edit(rows[4]);
        const auto items = detected(rows);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].observations, 4);
        c.edit(rows[3]);
        c.edit(rows[2]);
        EXPECT_TRUE(detected(rows).empty());
    }
}

TEST(RecurringDetection, ItemsFollowTheirMerchantThenTheirId) {
    std::vector<Transaction> rows;
    for (const char* merchant : {"alpha", "Zeta", "Mid"})
        for (auto& t : monthly(merchant, 3)) rows.push_back(t);
    // One merchant from three accounts: three items with the same merchant text.
    for (const char* account : {"b-account", "c-account", "a-account"})
        for (auto t : monthly("Mid", 3)) {
            t.source.account = account;
            rows.push_back(t);
        }
    const auto items = detected(rows);
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    // Order is by character code, so capitals come before small letters: "Mid", "Zeta", "alpha".
    // The same holds among the ids of one merchant, where "Everyday" comes before "a-account".
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "unknown|Everyday|mid|AUD|out",
                       "unknown|a-account|mid|AUD|out",
                       "unknown|b-account|mid|AUD|out",
                       "unknown|c-account|mid|AUD|out",
                       "unknown|Everyday|zeta|AUD|out",
                       "unknown|Everyday|alpha|AUD|out",
                   }));
    // A fixed seed repeats the same shuffles on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 shuffle(7);
    for (int run = 0; run < 5; ++run) {
        std::shuffle(rows.begin(), rows.end(), shuffle);
        EXPECT_EQ(detected(rows), items);
    }
}

// ---- Projection ----

TEST(RecurringProjection, DatesStepFromTheLastPaymentIntoTheWindow) {
    struct Case {
        const char* name;
        std::int64_t intervalDays;
        Date lastDate, from, through;
        std::vector<Date> dates;
    };
    const Case cases[] = {
        {"the 31st through shorter months", 30, day(2025, 1, 31), day(2025, 2, 1), day(2025, 4, 30),
         {day(2025, 2, 28), day(2025, 3, 28), day(2025, 4, 28)}},
        {"weekly from inside the window", 7, day(2025, 3, 10), day(2025, 3, 1), day(2025, 3, 31),
         {day(2025, 3, 17), day(2025, 3, 24), day(2025, 3, 31)}},
        {"a window ending before the last payment", 7, day(2025, 3, 10), day(2025, 1, 1), day(2025, 3, 9), {}},
        {"a window ending on the last payment", 7, day(2025, 3, 10), day(2025, 3, 10), day(2025, 3, 10), {}},
        {"fortnightly", 14, day(2025, 3, 10), day(2025, 3, 11), day(2025, 4, 7), {day(2025, 3, 24), day(2025, 4, 7)}},
        {"quarterly", 90, day(2024, 11, 30), day(2025, 1, 1), day(2025, 12, 31),
         {day(2025, 2, 28), day(2025, 5, 28), day(2025, 8, 28), day(2025, 11, 28)}},
        {"annual from a leap day", 365, day(2024, 2, 29), day(2025, 1, 1), day(2027, 12, 31),
         {day(2025, 2, 28), day(2026, 2, 28), day(2027, 2, 28)}},
        {"another interval steps by days", 10, day(2025, 1, 31), day(2025, 2, 1), day(2025, 2, 28),
         {day(2025, 2, 10), day(2025, 2, 20)}},
        {"a window later than the last payment", 30, day(2025, 1, 15), day(2025, 6, 1), day(2025, 7, 31),
         {day(2025, 6, 15), day(2025, 7, 15)}},
        {"a step of no time", 0, day(2025, 1, 15), day(2025, 1, 1), day(2025, 12, 31), {}},
        {"a step back in time", -7, day(2025, 1, 15), day(2025, 1, 1), day(2025, 12, 31), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecurringItem item;
        item.intervalDays = c.intervalDays;
        item.lastDate = c.lastDate;
        EXPECT_EQ(item.dates(c.from, c.through), c.dates);
    }
}

TEST(RecurringProjection, AtMostAThousandStepsAreTaken) {
    RecurringItem item;
    item.intervalDays = 7;
    item.lastDate = day(2025, 1, 1);
    const auto dates = item.dates(day(2025, 1, 1), day(2100, 1, 1));
    ASSERT_EQ(dates.size(), 1000u);
    EXPECT_EQ(dates.back(), day(2025, 1, 1).adding(7000 * 86400.0));
    // Steps taken before the window count towards the thousand too. A thousand weeks from 1
    // January 2025 end in early March 2044, so a window in 2045 is never reached.
    EXPECT_TRUE(item.dates(day(2045, 1, 1), day(2046, 1, 1)).empty());
}

// Names go with exact intervals: 30 is "Monthly" but 31 is just "Recurring".
TEST(RecurringProjection, FrequencyNamesTheInterval) {
    const std::map<std::int64_t, std::string> names{{7, "Weekly"},     {14, "Fortnightly"}, {30, "Monthly"},
                                                    {90, "Quarterly"}, {365, "Annual"},     {10, "Recurring"},
                                                    {31, "Recurring"}, {0, "Recurring"}};
    for (const auto& [days, name] : names) {
        RecurringItem item;
        item.intervalDays = days;
        EXPECT_EQ(item.frequency(), name) << days;
    }
}

// ---- Choices ----

TEST(RecurringChoices, OnlyItemsTickedTrueAreConfirmed) {
    std::vector<RecurringItem> items(3);
    items[0].id = "a";
    items[1].id = "b";
    items[2].id = "c";
    using Choices = std::optional<std::map<std::string, bool>>;
    struct Case {
        const char* name;
        Choices choices;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"no map", std::nullopt, {}},
        {"an empty map", std::map<std::string, bool>{}, {}},
        {"marked not recurring", std::map<std::string, bool>{{"a", false}}, {}},
        {"in item order", std::map<std::string, bool>{{"c", true}, {"b", false}, {"a", true}, {"gone", true}}, {"a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ids;
        for (const auto& item : PlanningEngine::confirmed(items, c.choices)) ids.push_back(item.id);
        EXPECT_EQ(ids, c.ids);
    }
}

// ---- Budget actuals ----

TEST(BudgetActuals, CountOutgoingRowsOfTheBudgetInTheWindow) {
    const Date from = day(2025, 3, 1), to = day(2025, 4, 1);
    auto budget = [](const char* dimension, const char* match) {
        BudgetRecord b;
        b.dimension = dimension;
        b.match = match;
        b.monthly = 50000;
        b.currency = "AUD";
        return b;
    };
    auto tagged = [](Transaction t, const char* tag) {
        t.tags = {"Everyday", tag};
        t.category = "Groceries";
        return t;
    };
    const Transaction spend = tagged(row("WOOLWORTHS", day(2025, 3, 10), -4000), "Food");
    struct Case {
        const char* name;
        BudgetRecord budget;
        std::function<void(Transaction&)> edit;
        std::int64_t actual;
    };
    const Case cases[] = {
        {"a tag", budget("Tag", "Food"), [](Transaction&) {}, 4000},
        {"a tag differing in case", budget("Tag", "food"), [](Transaction&) {}, 0},
        {"an unknown dimension is a tag", budget("Colour", "Food"), [](Transaction&) {}, 4000},
        {"a merchant in lower case", budget("Merchant", "woolworths"), [](Transaction&) {}, 4000},
        {"a category", budget("Category", "Groceries"), [](Transaction&) {}, 4000},
        {"a category differing in case", budget("Category", "groceries"), [](Transaction&) {}, 0},
        {"a refund", budget("Tag", "Food"), [](Transaction& t) { t.source.amount = 4000; }, 0},
        {"another currency", budget("Tag", "Food"), [](Transaction& t) { t.currency = "NZD"; }, 0},
        {"excluded", budget("Tag", "Food"), [](Transaction& t) { t.excluded = true; }, 0},
        {"a transfer", budget("Tag", "Food"), [](Transaction& t) { t.kind = TransactionKind::transfer; }, 0},
        {"dated on the window's start", budget("Tag", "Food"), [&](Transaction& t) { t.source.date = from; }, 4000},
        {"dated on the window's end", budget("Tag", "Food"), [&](Transaction& t) { t.source.date = to; }, 0},
        {"just before the end", budget("Tag", "Food"), [&](Transaction& t) { t.source.date = to.adding(-1); }, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction t = spend;
        c.edit(t);
        // Lies in the window with the same currency and is outgoing, so it would add 2500 to the
        // result if the budget's match were ignored.
        Transaction other = row("Coles", day(2025, 3, 11), -2500);
        other.tags = {"Other"};
        other.category = "Household";
        const RecordList<Transaction> rows{t, other};
        EXPECT_EQ(PlanningEngine::actual(c.budget, rows, from, to), c.actual);
    }
    // A refund never reduces the spending beside it.
    const RecordList<Transaction> withRefund{spend, tagged(row("WOOLWORTHS", day(2025, 3, 12), 1000), "Food"), spend};
    // Two payments of 4000 make 8000; taking off the refund of 1000 would give 7000.
    EXPECT_EQ(PlanningEngine::actual(budget("Tag", "Food"), withRefund, from, to), 8000);
}

TEST(BudgetActuals, ATotalOutsideSixtyFourBitsIsRefused) {
    BudgetRecord budget;
    budget.match = "Food";
    budget.currency = "AUD";
    // One such amount fits in 64 bits, but two add up to two below the smallest value, so the
    // refusal must come from the sum and not from a single row.
    Transaction big = row("Big", day(2025, 3, 2), std::numeric_limits<std::int64_t>::min() / 2 - 1);
    big.tags = {"Food"};
    try {
        PlanningEngine::actual(budget, RecordList<Transaction>{big, big}, day(2025, 3, 1), day(2025, 4, 1));
        ADD_FAILURE() << "no refusal";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), Cents::outOfRange);
    }
}

// A workspace budget holds the workspace's id in `match`, not its name, and counts rows carrying
// the workspace's tags: 9000 here, without the untagged 500 or the food row. An id that finds no
// workspace gives 0 rather than an error.
TEST(BudgetActuals, AWorkspaceBudgetMeasuresItsWorkspacesTaggedRows) {
    AppData data;
    Transaction studio = row("Officeworks", day(2025, 3, 3), -9000);
    studio.tags = {"Studio"};
    data.transactions.push_back(studio);
    data.transactions.push_back(row("Officeworks", day(2025, 3, 4), -500));  // untagged
    Transaction food = row("Coles", day(2025, 3, 5), -700);
    food.tags = {"Food"};
    data.transactions.push_back(food);
    WorkspaceDefinition workspace;
    workspace.name = "Studio";
    workspace.tags = {"Studio"};

    BudgetRecord budget;
    budget.dimension = "Workspace";
    budget.match = workspace.id.text();
    budget.currency = "AUD";
    const Date from = day(2025, 3, 1), to = day(2025, 4, 1);
    EXPECT_EQ(PlanningEngine::actual(budget, data, from, to), 0);  // no workspaces at all
    data.workspaces = RecordList<WorkspaceDefinition>{workspace};
    EXPECT_EQ(PlanningEngine::actual(budget, data, from, to), 9000);
    budget.match = UUID::random().text();
    EXPECT_EQ(PlanningEngine::actual(budget, data, from, to), 0);
    budget.match = workspace.id.text();
    budget.dimension = "workspace";  // not exactly "Workspace": a tag
    EXPECT_EQ(PlanningEngine::actual(budget, data, from, to), 0);
    budget.dimension = "Tag";
    budget.match = "Food";
    EXPECT_EQ(PlanningEngine::actual(budget, data, from, to), 700);
}

// A window runs from the first of the month up to, but not including, the first of the next.
// `back` counts whole months and crosses years: 13 back from February 2025 is January 2024. The
// last second of 31 March still belongs to March.
TEST(BudgetActuals, MonthsAreCalendarMonthsOfStoredDays) {
    struct Case {
        Date day;
        int back;
        DayRange month;
    };
    const Case cases[] = {
        {day(2025, 3, 15), 0, {day(2025, 3, 1), day(2025, 4, 1)}},
        {day(2025, 3, 15), 1, {day(2025, 2, 1), day(2025, 3, 1)}},
        {day(2025, 3, 1), 0, {day(2025, 3, 1), day(2025, 4, 1)}},
        {day(2025, 3, 31).adding(86399), 0, {day(2025, 3, 1), day(2025, 4, 1)}},
        {day(2025, 1, 31), 1, {day(2024, 12, 1), day(2025, 1, 1)}},
        {day(2024, 12, 31), 0, {day(2024, 12, 1), day(2025, 1, 1)}},
        {day(2025, 2, 10), 13, {day(2024, 1, 1), day(2024, 2, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Day::text(c.day) + " back " + std::to_string(c.back));
        EXPECT_EQ(PlanningEngine::monthWindow(c.day, c.back), c.month);
    }
}
