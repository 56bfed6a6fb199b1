/*
 * Checks that amounts are totalled per currency, with a row naming no currency counted under the
 * one passed as second argument, and that a figure outside 64 bits raises an AppError instead of
 * wrapping. Each Totals value holds the currency, the net, the money in and the money out as a
 * positive figure.
 */
#include <gtest/gtest.h>

#include <limits>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"

using namespace wexlet;

namespace {

Transaction row(std::int64_t cents, const std::string& currency) {
    Transaction t;
    t.source.amount = cents;
    t.currency = currency;
    return t;
}

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

}  // namespace

TEST(CurrencyTotals, EachCurrencyIsTotalledOnItsOwnInOrderOfFirstAppearance) {
    const RecordList<Transaction> rows{row(5000, "USD"), row(-2000, ""), row(-300, "USD"), row(1000, "AUD"),
                                       row(most, "EUR"), row(0, "USD")};
    using T = CurrencyTotals::Totals;
    // USD takes in 5000 and pays out 300, so its net is 4700. The blank row joins AUD: 1000 - 2000
    // = -1000, and it also places AUD second.
    EXPECT_EQ(CurrencyTotals::byCurrency(rows, "AUD"),
              (std::vector<T>{{"USD", 4700, 5000, 300}, {"AUD", -1000, 1000, 2000}, {"EUR", most, most, 0}}));
    EXPECT_EQ(CurrencyTotals::distinctCurrencies(rows, "AUD"), (std::vector<std::string>{"USD", "AUD", "EUR"}));
    // With no rows the totals still hold one zero line, while the list of currencies is empty.
    EXPECT_EQ(CurrencyTotals::byCurrency({}, "NZD"), (std::vector<T>{{"NZD", 0, 0, 0}}));
    EXPECT_TRUE(CurrencyTotals::distinctCurrencies({}, "NZD").empty());
}

TEST(CurrencyTotals, AFigureBeyondSixtyFourBitsIsRefusedWithTheSentence) {
    struct Case {
        const char* name;
        RecordList<Transaction> rows;
    };
    // In the first case the net fits, but money in reaches most + 1.
    const Case cases[] = {
        {"money in", {row(most, "AUD"), row(-1, "AUD"), row(1, "AUD")}},
        {"money out", {row(-most, "AUD"), row(1, "AUD"), row(-1, "AUD")}},
        {"the lowest amount has no positive money out", {row(least, "AUD")}},
        {"net after a currency in between", {row(most, "AUD"), row(5, "USD"), row(most, "AUD")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CurrencyTotals::byCurrency(c.rows, "AUD");
            ADD_FAILURE() << "no refusal";
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), "These amounts are too large to total exactly.");
        }
    }
    // At the edge, exactly representable figures are kept.
    const RecordList<Transaction> edge{row(most, "AUD"), row(-most, "AUD")};
    EXPECT_EQ(CurrencyTotals::byCurrency(edge, "AUD"), (std::vector<CurrencyTotals::Totals>{{"AUD", 0, most, most}}));
}
