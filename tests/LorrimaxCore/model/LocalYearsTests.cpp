/*
 * Pins down how a country, a starting year and an optional quarter become a label and a range of
 * days. Tables of expected text cover the countries one by one, then a loop checks that quarters
 * join up into the year for all four. Ranges include their start and exclude their end, which is
 * why the last day is asked for separately.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"

using namespace wexlet;

TEST(LocalYears, LabelsNameTheCalendarYearsAFinancialYearSpans) {
    struct Case {
        Country country;
        std::int64_t year;
        const char* label;
    };
    // The second part is the following year's last two digits, zero-padded: 2000 gives 01, and
    // 2099 wraps to 00. Countries on calendar years get the single year.
    const Case cases[] = {
        {Country::australia, 2024, "2024\u201325"}, {Country::australia, 2009, "2009\u201310"},
        {Country::australia, 2099, "2099\u201300"}, {Country::australia, 2000, "2000\u201301"},
        {Country::uk, 2024, "2024\u201325"},        {Country::us, 2024, "2024"},
        {Country::canada, 2024, "2024"},            {Country::canada, 1999, "1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LocalYears::yearLabel(c.country, c.year), c.label);
    }
}

TEST(LocalYears, PeriodsAndTheirLastDays) {
    struct Case {
        Country country;
        std::int64_t year;
        std::optional<int> quarter;
        const char* first;
        const char* last;
    };
    // Quarters count from the start of the financial year, not from January. Australia's quarter 3
    // of 2024 therefore falls in 2025, and UK quarters begin on the 6th of a month.
    const Case cases[] = {
        {Country::australia, 2024, std::nullopt, "2024-07-01", "2025-06-30"},
        {Country::australia, 2024, 1, "2024-07-01", "2024-09-30"},
        {Country::australia, 2024, 3, "2025-01-01", "2025-03-31"},
        {Country::australia, 2024, 4, "2025-04-01", "2025-06-30"},
        {Country::uk, 2024, std::nullopt, "2024-04-06", "2025-04-05"},
        {Country::uk, 2024, 1, "2024-04-06", "2024-07-05"},
        {Country::uk, 2024, 4, "2025-01-06", "2025-04-05"},
        {Country::us, 2024, std::nullopt, "2024-01-01", "2024-12-31"},
        {Country::us, 2024, 1, "2024-01-01", "2024-03-31"},  // a leap year's February inside
        {Country::canada, 2023, 4, "2023-10-01", "2023-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + std::to_string(c.quarter.value_or(0)));
        const DayRange range = LocalYears::period(c.country, c.year, c.quarter);
        EXPECT_EQ(Day::text(range.start), c.first);
        EXPECT_EQ(Day::text(LocalYears::lastDay(range)), c.last);
        // The last day belongs to the range; the range's end does not.
        EXPECT_TRUE(range.contains(LocalYears::lastDay(range)));
        EXPECT_FALSE(range.contains(range.end));
    }
    // The four quarters tile the year.
    for (const Country country : {Country::australia, Country::uk, Country::us, Country::canada}) {
        // Leaving out the quarter asks for the whole year. Equal boundaries between neighbouring
        // quarters rule out both gaps and overlaps.
        const DayRange year = LocalYears::period(country, 2025);
        EXPECT_EQ(LocalYears::period(country, 2025, 1).start, year.start);
        for (int q = 1; q < 4; ++q)
            EXPECT_EQ(LocalYears::period(country, 2025, q).end, LocalYears::period(country, 2025, q + 1).start);
        EXPECT_EQ(LocalYears::period(country, 2025, 4).end, year.end);
    }
    // Quarter 0 is refused like any other number outside 1 to 4; it does not mean the whole year.
    for (const int quarter : {0, 5, -1}) EXPECT_THROW(LocalYears::period(Country::australia, 2024, quarter), std::out_of_range);
}
