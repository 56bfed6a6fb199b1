// The dashboard's and the workspace summary's figures as plain functions.
#include <gtest/gtest.h>

#include <limits>

#include "workspaces/DashboardModel.hpp"
#include "workspaces/WorkspaceModel.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

// A row with just what the figures read: signed cents, where negative is money out, a currency and
// tags. The date is fixed because none of these tests depend on it.
Transaction money(std::int64_t cents, const std::string& currency = "AUD", std::vector<std::string> tags = {}) {
    Transaction t;
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 8, 1);
    t.currency = currency;
    t.tags = std::move(tags);
    return t;
}

TEST(Dashboard, LibraryTotalsCountOneCurrencyAndSkipExcludedRows) {
    // Larger than the other outgoing amounts in the table, so counting it by mistake would change
    // both the total and the scale.
    Transaction excluded = money(-99900);
    excluded.excluded = true;
    struct Case {
        const char* what;
        std::vector<Transaction> rows;
        Dashboard::Totals totals;
    };
    // The four figures are money in, money out, net and the bar scale. The scale is the larger of
    // the first two but at least 1: 15000 in and 5000 out give net 10000 and scale 15000, and an
    // empty library gives scale 1.
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 1}},
        {"one cent each way keeps scale 1", {money(1), money(-1)}, {1, 1, 0, 1}},
        {"150 in, 50 out", {money(15000), money(-5000), money(0)}, {15000, 5000, 10000, 15000}},
        {"negative net", {money(1000), money(-4000)}, {1000, 4000, -3000, 4000}},
        {"other currency and excluded change nothing", {money(1000), money(-777, "USD"), excluded}, {1000, 0, 1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data;
        data.transactions = RecordList<Transaction>(c.rows);
        const auto totals = Dashboard::libraryTotals(data, "AUD");
        // The result is either totals or a message. Checking first stops the test cleanly where
        // std::get would throw.
        ASSERT_TRUE(std::holds_alternative<Dashboard::Totals>(totals));
        EXPECT_EQ(std::get<Dashboard::Totals>(totals), c.totals);
    }
    // A bar is its amount over the shared scale, 5000 of 15000 here. The minimum scale of 1 keeps
    // the empty library from dividing by zero.
    EXPECT_DOUBLE_EQ(Dashboard::barFraction(5000, 15000), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(Dashboard::barFraction(0, 1), 0.0);

    // Totals that do not fit are said so, never wrapped around.
    AppData huge;
    // The first row already fills the 64-bit range, so one more cent overflows the money-in sum.
    huge.transactions = RecordList<Transaction>{money(std::numeric_limits<std::int64_t>::max()), money(1)};
    EXPECT_EQ(std::get<std::string>(Dashboard::libraryTotals(huge, "AUD")), Cents::outOfRange);
    AppData wide;
    // The lowest 64-bit value has no positive counterpart, so this single row cannot be stated as
    // money out.
    wide.transactions = RecordList<Transaction>{money(std::numeric_limits<std::int64_t>::min())};
    EXPECT_EQ(std::get<std::string>(Dashboard::libraryTotals(wide, "AUD")), Cents::outOfRange);
}

TEST(Dashboard, LedgerCountsFilesActiveTaggedAndLinked) {
    // Sets the locale explicitly because the grouped numbers below, such as 1,000, depend on it.
    Text::setCurrentLocale("en_AU");
    AppData data;
    ImportBatch a, b, c;
    a.fileID = UUID::random();
    c.fileID = UUID::random();
    b.fileID = a.fileID;  // two imports of one stored file
    data.batches = RecordList<ImportBatch>{a, b, c};
    // Tagged but excluded, so it must raise neither the active count nor the tagged count.
    Transaction excluded = money(-100, "AUD", {"Tax"});
    excluded.excluded = true;
    // Unlike the totals, these counts ignore currency: the USD row is active and tagged, which
    // gives 2 active rows with 1 tagged.
    data.transactions = RecordList<Transaction>{money(-100, "USD", {"Tax"}), money(-100), excluded};
    Receipt linked, loose;
    linked.transactionID = UUID::random();
    data.receipts = RecordList<Receipt>{linked, loose};
    const Dashboard::Ledger ledger = Dashboard::ledgerCounts(data);
    // In order: 2 distinct files from three imports, 2 active rows, 1 tagged, 2 receipts, 1
    // linked.
    EXPECT_EQ(ledger, (Dashboard::Ledger{2, 2, 1, 2, 1}));
    EXPECT_EQ(Dashboard::statementsDetail(ledger), "2 original files");
    EXPECT_EQ(Dashboard::transactionsDetail(ledger), "1 of 2 tagged");
    EXPECT_EQ(Dashboard::receiptsDetail(ledger), "1 of 2 linked");
    EXPECT_EQ(Dashboard::transactionsDetail({0, 123456, 1000, 0, 0}), "1,000 of 123,456 tagged");
    EXPECT_EQ(Dashboard::ledgerCounts(AppData{}), Dashboard::Ledger{});
    EXPECT_EQ(Dashboard::totalsCaption("AUD"), "All imported dates · AUD only");
}

TEST(Dashboard, ScopeDatesAreTheStoredDaysInEveryTimeZone) {
    Text::setCurrentLocale("en_AU");
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned. The pointer itself is
    // later tested only for null, to tell an unset variable from an empty one.
    const std::string saved = zone ? zone : "";
    ::setenv("TZ", "Pacific/Honolulu", 1);  // west of UTC: a local reading would give the day before
    ::tzset();
    WorkspaceDefinition scope;
    EXPECT_EQ(Dashboard::scopeDates(scope), "All dates");
    scope.from = "2024-07-01";
    EXPECT_EQ(Dashboard::scopeDates(scope), "From 1 July 2024");
    scope.to = "2025-06-30";
    EXPECT_EQ(Dashboard::scopeDates(scope), "1 July 2024 to 30 June 2025");
    // A start that cannot be read as a day counts as no start, so only the end is named.
    scope.from = "not a day";
    EXPECT_EQ(Dashboard::scopeDates(scope), "Through 30 June 2025");
    // The variable belongs to the whole process, so later tests would inherit Honolulu without
    // this. Failed EXPECTs above do not return, so the restore still runs after them.
    if (zone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The statuses have an order of precedence: no scope, then no rows, then mixed currencies, and
// only then the outstanding checks decide between open and complete.
TEST(Dashboard, EveryPreparationStatus) {
    Text::setCurrentLocale("en_AU");
    using S = Dashboard::Status;
    struct Case {
        bool scope;
        std::size_t rows;
        bool mixed;
        std::size_t blocking, warnings, complete;
        S status;
        std::string label, symbol, sentence;
        double fraction;
    };
    // The mixed row shows the precedence: with 3 blocking checks and 1 of 4 records complete it
    // still reports only the currency problem, with no sentence and fraction 0. The same counts in
    // one currency give the open status and 0.25.
    const Case cases[] = {
        {false, 0, false, 1, 0, 0, S::noScope,
         "Choose the saved records and dates you want to prepare for your accountant.", "", "", 0},
        {true, 0, false, 1, 0, 0, S::noRows, "No transactions in this scope", "tray", "", 0},
        {true, 4, true, 3, 2, 1, S::mixedCurrencies, "Choose one currency for the pack", "exclamationmark.circle", "", 0},
        {true, 4, false, 3, 2, 1, S::open, "3 blocking checks · 2 warnings", "exclamationmark.circle",
         "1 of 4 records have no outstanding checks", 0.25},
        {true, 1500, false, 0, 0, 1500, S::complete, "Preparation checks complete", "checkmark.circle.fill",
         "1,500 of 1,500 records have no outstanding checks", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto p = Dashboard::preparation(c.scope, c.rows, c.mixed, c.blocking, c.warnings, c.complete);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.label, c.label);
        EXPECT_EQ(p.symbol, c.symbol);
        EXPECT_EQ(p.sentence, c.sentence);
        EXPECT_DOUBLE_EQ(p.fraction, c.fraction);
    }
    // The progress value is plain digits, while the sentence for the same counts groups them as
    // 1,500.
    EXPECT_EQ(Dashboard::preparation(true, 1500, false, 0, 0, 1500).progressValue, "1500 of 1500");
    EXPECT_EQ(Dashboard::handoffTitle(std::nullopt), "Choose a workspace");
    EXPECT_EQ(Dashboard::handoffButton(false), "Open workspaces");
    EXPECT_EQ(Dashboard::handoffButton(true), "Open accountant handoff");
}

TEST(WorkspaceSummary, TagTotalsHeadlineAndTexts) {
    Text::setCurrentLocale("en_AU");
    // Only money out counts, and each tag receives the whole amount of its row. The 5000 goes to
    // both Fuel and Travel, and the incoming 2000 adds nothing to Fuel.
    const RecordList<Transaction> rows{money(-5000, "AUD", {"Fuel", "Travel"}), money(2000, "AUD", {"Fuel"}),
                                       money(-300, "AUD", {"Parking"}), money(-100)};
    const auto totals = WorkspaceSummary::tagTotals(rows, false);
    EXPECT_EQ(totals, (std::vector<std::pair<std::string, std::int64_t>>{{"Fuel", 5000}, {"Travel", 5000}, {"Parking", 300}}));
    // Each row counts once here, tagged or not: 5000 + 300 + 100 = 5400. The tag totals add up to
    // more because one row has two tags.
    EXPECT_EQ(WorkspaceSummary::headline(rows, false), 5400);

    // In a tax scope a private row is worth nothing, but its tag is still listed.
    Transaction privateRow = money(-5000, "AUD", {"Lunch"});
    // The second argument in the calls below marks a tax scope, where a personal row contributes
    // 0.
    privateRow.tax = TaxStatus::personal;
    const RecordList<Transaction> tax{privateRow};
    EXPECT_EQ(WorkspaceSummary::tagTotals(tax, true), (std::vector<std::pair<std::string, std::int64_t>>{{"Lunch", 0}}));
    EXPECT_EQ(WorkspaceSummary::headline(tax, true), 0);

    // One above the lowest value, so its magnitude still fits exactly; the further 5 cents
    // overflow the sum. Both functions throw here, where the library totals return a message.
    const RecordList<Transaction> overflowing{money(std::numeric_limits<std::int64_t>::min() + 1, "AUD", {"A"}),
                                              money(-5, "AUD", {"A"})};
    EXPECT_THROW(WorkspaceSummary::tagTotals(overflowing, false), AppError);
    EXPECT_THROW(WorkspaceSummary::headline(overflowing, false), AppError);

    // Percentages are cut, not rounded: 2 of 3 is 66.67 and shows 66. Nothing to check gives 0
    // instead of a division by zero.
    const std::pair<std::pair<std::size_t, std::size_t>, const char*> percents[] = {
        {{2, 3}, "66% preparation checks complete"},
        {{0, 0}, "0% preparation checks complete"},
        {{3, 3}, "100% preparation checks complete"},
        {{1, 7}, "14% preparation checks complete"},
    };
    for (const auto& [counts, text] : percents) EXPECT_EQ(WorkspaceSummary::percentText(counts.first, counts.second), text);
    EXPECT_EQ(WorkspaceSummary::totalLine(false, "$50.00"), "Money out  $50.00");
    EXPECT_EQ(WorkspaceSummary::totalLine(true, "$0.00"), "Potential work-related spend  $0.00");
    // The argument is what remains to be fixed; at zero the button leads on to the export.
    EXPECT_EQ(WorkspaceSummary::nextButton(1), "Fix next");
    EXPECT_EQ(WorkspaceSummary::nextButton(0), "Continue to export");
    EXPECT_EQ(WorkspaceSummary::tagButton("Fuel", "$50.00"), "Fuel · $50.00");
}

}  // namespace
}  // namespace wexlet
