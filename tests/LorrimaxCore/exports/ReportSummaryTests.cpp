/*
 * Tests how ReportSummary::build groups transactions by tag, category or merchant, separately for
 * each currency, and adds up income and expenses in cents. Row ids have the form currency|group,
 * and the tests use them to check both the grouping and the order. Sums that don't fit must raise
 * an error.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/ReportSummary.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::row;

TEST(ReportSummary, GroupsByTagWithTotalsAndCounts) {
    // Fuel appears twice but counts once. The whole 900 goes to both Fuel and Work, so the group
    // rows can add up to more than was really spent.
    Transaction fuelWork = row(-900, day(2024, 8, 1), TransactionKind::purchase, {"Fuel", "Work", "Fuel"});
    Transaction fuelRefund = row(300, day(2024, 8, 2), TransactionKind::purchase, {"Fuel"});
    fuelRefund.receiptIDs = {UUID::random()};
    Transaction untagged = row(-100, day(2024, 8, 3), TransactionKind::purchase, {});
    Transaction zero = row(0, day(2024, 8, 4), TransactionKind::purchase, {"Zero"});
    const auto summary = ReportSummary::build(RecordList<Transaction>{fuelWork, fuelRefund, untagged, zero}, "Tag");

    EXPECT_EQ(summary.transactions, 4);
    EXPECT_EQ(summary.tagged, 3);
    // The 900 and the 100 going out have no receipt. The zero row has none either but isn't
    // counted, and the refund has one.
    EXPECT_EQ(summary.noAttachment, 2);
    struct Expected {
        std::string id;
        std::int64_t count, income, expenses;
    };
    const std::vector<Expected> expected{
        {"AUD|Fuel", 2, 300, 900}, {"AUD|Work", 1, 0, 900}, {"AUD|Untagged", 1, 0, 100}, {"AUD|Zero", 1, 0, 0}};
    ASSERT_EQ(summary.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(summary.rows[i].id(), expected[i].id);
        EXPECT_EQ(summary.rows[i].count, expected[i].count);
        EXPECT_EQ(summary.rows[i].income, expected[i].income);
        EXPECT_EQ(summary.rows[i].expenses, expected[i].expenses);
    }
}

TEST(ReportSummary, DimensionsCurrenciesAndOrder) {
    Transaction audB = row(-500, day(2024, 8, 1), TransactionKind::purchase, {});
    audB.merchant = "b";
    audB.category = "";
    Transaction usdA = row(-500, day(2024, 8, 1), TransactionKind::purchase, {});
    usdA.merchant = "a";
    usdA.currency = "USD";
    // A blank is not an empty category: it stays a group of its own, while the empty one becomes
    // Uncategorised.
    usdA.category = " ";
    Transaction emptyMerchant = row(-10, day(2024, 8, 1), TransactionKind::purchase, {});
    emptyMerchant.merchant = "";
    const RecordList<Transaction> rows{usdA, emptyMerchant, audB};

    auto ids = [](const ReportSummary& s) {
        std::vector<std::string> out;
        for (const auto& r : s.rows) out.push_back(r.id());
        return out;
    };
    // Both 500 groups come before the 10 one. The tie is settled by currency before name, so AUD|b
    // precedes USD|a. An empty merchant keeps its empty name.
    EXPECT_EQ(ids(ReportSummary::build(rows, "Merchant")), (std::vector<std::string>{"AUD|b", "USD|a", "AUD|"}));
    EXPECT_EQ(ids(ReportSummary::build(rows, "tag")), (std::vector<std::string>{"AUD|b", "USD|a", "AUD|"}))
        << "a lower-case dimension groups by merchant";
    EXPECT_EQ(ids(ReportSummary::build(rows, "Category")),
              (std::vector<std::string>{"AUD|Uncategorised", "USD| "}));
    // The same rows in another order must give the same result, so the order can't depend on the
    // input.
    const auto reversed = ReportSummary::build(RecordList<Transaction>{audB, emptyMerchant, usdA}, "Merchant");
    EXPECT_EQ(ids(reversed), ids(ReportSummary::build(rows, "Merchant")));
    EXPECT_TRUE(ReportSummary::build({}, "Tag").rows.empty());
}

TEST(ReportSummary, RefusesAmountsWithoutMagnitudeAndOverflowingSums) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // The smallest 64-bit value has no positive counterpart, so it already fails alone. The
    // largest is valid by itself, but two of them overflow the sum.
    for (const auto& rows : {RecordList<Transaction>{row(std::numeric_limits<std::int64_t>::min(), day(2024, 8, 1))},
                             RecordList<Transaction>{row(big, day(2024, 8, 1)), row(big, day(2024, 8, 2))}}) {
        try {
            ReportSummary::build(rows, "Tag");
            ADD_FAILURE() << "accepted a sum beyond the range";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "These amounts are too large to total exactly.");
        }
    }
}
