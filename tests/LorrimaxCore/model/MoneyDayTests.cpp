/*
 * Fixes the rules for turning typed or imported text into whole cents and calendar days, and for
 * turning both back into text. Amounts are signed 64-bit cents, so the tests reach for the ends of
 * that range as well as everyday forms. Unreadable input is handled differently by the two
 * parsers: money throws an AppError quoting the text, while a day comes back empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"

using namespace wexlet;

TEST(Money, ParseAcceptsTheStatementForms) {
    struct Case {
        const char* text;
        std::int64_t cents;
    };
    // Brackets or a minus mean a negative amount, and the minus may stand on either side of the
    // currency. A single decimal counts tens of cents, so "-45.1" is -4510. Twelve whole digits
    // are the most accepted.
    const Case cases[] = {
        {"1,234.56", 123456},  {"$1,234.56", 123456},   {"AUD1234.56", 123456}, {"  12.50\n", 1250},
        {"(45.10)", -4510},    {"-45.1", -4510},        {"-$12.50", -1250},     {"$-12.50", -1250},
        {"(1,234.56)", -123456}, {"0", 0},              {"999999999999.99", 99999999999999},
        {"1,234,567.89", 123456789}, {"+7", 700},
        // Typed costs: blanks beside the currency are ignored with it.
        {"$1,234.50 AUD", 123450}, {"AUD 1,234.50", 123450}, {" $ 1,234.50 ", 123450}, {"12 AUD", 1200},
        {"AUD 12", 1200}, {"- $12.50", -1250}, {"( $12.50 )", -1250}, {"1,234.50\tAUD", 123450},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Money::parse(c.text), c.cents);
    }
}

TEST(Money, ParseRefusesWithTheTextAsGiven) {
    // "12,50" would silently become 1250.00 if commas were simply removed.
    const char* refused[] = {"abc", "1.2.3", "$ 1 234.50", "- -5", "$", " AUD ", "45.", ".5", "45.123", "1e3", "12abc", "1 234.56", "12.50-", "(-5)", "",
                             " x ", "1000000000000", "-1000000000000", "12,50", "1,2,3", ",5", "1234,567", "1,23.00",
                             "aud12"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        try {
            Money::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            // The message must quote the input untrimmed, so " x " keeps its blanks.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid monetary value: ") + text);
        }
    }
}

TEST(Money, PortionRoundsHalvesAwayFromZero) {
    struct Case {
        std::int64_t cents, percent, expected;
    };
    // Percentages are held to 0 through 100, so 150 returns the full 1000 and -5 returns 0. Half
    // of -1235 is -617.5, which rounds away from zero to -618, while half of 333 is 166.5 and
    // becomes 167.
    const Case cases[] = {{1000, 150, 1000}, {1000, -5, 0}, {1, 50, 1}, {-1235, 50, -618}, {-1234, 50, -617}, {333, 50, 167}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cents << " at " << c.percent);
        EXPECT_EQ(Money::portion(c.cents, c.percent), c.expected);
    }
    // Multiplying this amount by 100 in 64 bits would overflow before the division, yet the whole
    // amount must come back.
    EXPECT_EQ(Money::portion(INT64_MAX, 100), INT64_MAX);
}

TEST(Money, PlainTextIsTwoDecimals) {
    EXPECT_EQ(Money::plain(0), "0.00");
    // The whole part of -5 cents is 0, which carries no sign, so the minus has to be written
    // separately.
    EXPECT_EQ(Money::plain(-5), "-0.05");
    EXPECT_EQ(Money::plain(123456), "1234.56");
    // The smallest value has no positive counterpart in 64 bits, so it cannot simply be negated
    // before its digits are printed.
    EXPECT_EQ(Money::plain(INT64_MIN), "-92233720368547758.08");
}

TEST(Day, ParseAcceptsTheEightPatterns) {
    const Date expected = Calendar::date(2024, 8, 15);
    // Two-digit years reach their own patterns: a "yyyy" field takes exactly four digits.
    for (const char* text : {" 2024-08-15 ", "15/8/2024", "15/08/2024", "15 Aug 2024", "15 August 2024", "2024/08/15",
                             "15/8/24", "15-8-2024", "15-Aug-24", "15-aug-24"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Day::parse(text), expected);
    }
    // Australian English writes "Sept", "June" and "July"; the plain abbreviations are read too.
    EXPECT_EQ(Day::parse("15 Sep 2024"), Calendar::date(2024, 9, 15));
    EXPECT_EQ(Day::parse("15 Sept 2024"), Calendar::date(2024, 9, 15));
    EXPECT_EQ(Day::parse("3 Jul 2024"), Calendar::date(2024, 7, 3));
    EXPECT_EQ(Day::parse("3 July 2024"), Calendar::date(2024, 7, 3));
    EXPECT_EQ(Day::parse("3-June-24"), Calendar::date(2024, 6, 3));
    // Slashed dates are read day first, so 8/15/2024 has no month 15. A numeric month between
    // dashes needs a four-digit year, unlike the named month in "15-Aug-24".
    for (const char* text : {"2024-02-30", "8/15/2024", "15.08.2024", "", "   ", "15-08-24", "2024-13-01", "15/8/202"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Day::parse(text).has_value());
    }
}

TEST(Day, FinancialYearsAndQuarters) {
    // A financial year takes the number of the calendar year it starts in, so 30 June 2025 still
    // belongs to 2024.
    EXPECT_EQ(Day::fy(Calendar::date(2025, 6, 30)), 2024);
    EXPECT_EQ(Day::fy(Calendar::date(2025, 7, 1)), 2025);
    EXPECT_EQ(Day::fy(Calendar::date(2025, 1, 1)), 2024);
    // Indexed by month minus one: January is in quarter 3 and July opens quarter 1.
    const int quarters[] = {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(Day::quarter(Calendar::date(2024, m, 10)), quarters[m - 1]) << m;

    EXPECT_EQ(Day::range(2024), (DayRange{Calendar::date(2024, 7, 1), Calendar::date(2025, 7, 1)}));
    EXPECT_EQ(Day::range(2024, 1), (DayRange{Calendar::date(2024, 7, 1), Calendar::date(2024, 10, 1)}));
    EXPECT_EQ(Day::range(2024, 3), (DayRange{Calendar::date(2025, 1, 1), Calendar::date(2025, 4, 1)}));
    EXPECT_EQ(Day::range(2024, 4), (DayRange{Calendar::date(2025, 4, 1), Calendar::date(2025, 7, 1)}));
}

TEST(Day, NeverShiftedByTheTimeZone) {
    // The tests run with a +13:45 zone; days are UTC all the same.
    setenv("TZ", "Pacific/Chatham", 1);
    tzset();
    const auto day = Day::parse("2024-08-15");
    ASSERT_TRUE(day);
    EXPECT_EQ(Day::text(*day), "2024-08-15");
    // This is exactly 8627 days of 86400 seconds, the distance from 1 January 2001 to 15 August
    // 2024, so the day starts at midnight UTC. Local midnight would not give a whole number of
    // days.
    EXPECT_EQ(day->seconds, 745372800);
    // Comparing addresses shows that asking twice for one pattern returns the same formatter
    // object, not an equal copy.
    EXPECT_EQ(&Day::formatter("yyyy-MM-dd"), &Day::formatter("yyyy-MM-dd"));
    EXPECT_EQ(Day::formatter("d MMM yyyy").format(*day), "15 Aug 2024");
}
