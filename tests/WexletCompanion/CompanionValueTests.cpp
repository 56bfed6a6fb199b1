/*
 * Covers the small conversions that the companion code builds on: tag spelling and comparison,
 * amounts, days and content hashes. Tables pair typed text with the expected value, since the
 * interest lies in what is accepted, altered or refused. Parsing is strict, while output follows
 * fixed forms or the chosen locale.
 */
#include <gtest/gtest.h>

#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

TEST(CompanionValue, TagNormaliserKeepsTheExistingSpelling) {
    struct Case {
        const char* typed;
        std::vector<std::string> existing;
        const char* expected;
    };
    // The typed tag is compared by its folded key, and the first existing match is returned
    // exactly as stored, even with the trailing space of "Cafe ". A new tag is trimmed and its
    // first letter raised, which turns "ß" into the two letters "SS".
    const Case cases[] = {
        {"   ", {"Fuel"}, ""},
        {"groceries", {"Fuel", "GROCERIES", "Groceries"}, "GROCERIES"},
        {" café", {"Cafe "}, "Cafe "},
        {"iPhone", {}, "IPhone"},
        {"ßtest", {}, "SStest"},
        {"work travel", {"Fuel"}, "Work travel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(CompanionValue::tag(c.typed, c.existing), c.expected);
    }
}

TEST(CompanionValue, TagKeyFoldsCaseAndDiacritics) {
    EXPECT_EQ(CompanionValue::tagKey("  Work Travel\n"), "work travel");
    EXPECT_EQ(CompanionValue::tagKey("Crème"), "creme");
    EXPECT_EQ(CompanionValue::tagKey(" Café "), CompanionValue::tagKey("CAFE"));
}

TEST(CompanionValue, CentsIsStrict) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> cents;
        bool refused;
    };
    // Blank text means no amount and is not an error. One decimal digit counts as tenths, so
    // "1,234.5" gives 123450. Twelve digits before the point are the most allowed.
    const Case cases[] = {
        {"", std::nullopt, false},        {"  ", std::nullopt, false},
        {" $1,234.5 ", 123450, false},    {"-0.5", -50, false},
        {"+7", 700, false},               {"999999999999.99", 99999999999999, false},
        {"1000000000000", {}, true},      {"1.234", {}, true},
        {"AUD 5", {}, true},              {"(5.00)", {}, true},
        {"5 00", {}, true},               {".5", {}, true},
        {"5.", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.refused) {
            try {
                CompanionValue::cents(c.text);
                // Reached only if nothing was thrown, so wrongly accepted text is reported too.
                ADD_FAILURE() << "accepted";
            } catch (const CompanionError& e) {
                EXPECT_STREQ(e.what(), "Enter a valid amount with up to two decimal places.");
            }
        } else {
            EXPECT_EQ(CompanionValue::cents(c.text), c.cents);
        }
    }
}

TEST(CompanionValue, AmountAndMoneyTexts) {
    EXPECT_EQ(CompanionValue::amount(std::nullopt), "");
    EXPECT_EQ(CompanionValue::amount(1234), "12.34");
    EXPECT_EQ(CompanionValue::amount(1230), "12.3");
    EXPECT_EQ(CompanionValue::amount(1200), "12");
    EXPECT_EQ(CompanionValue::amount(5), "0.05");
    EXPECT_EQ(CompanionValue::amount(-250), "-2.5");
    EXPECT_EQ(CompanionValue::amount(0), "0");
    EXPECT_EQ(CompanionValue::amount(100), "1");
    EXPECT_EQ(CompanionValue::money(std::nullopt, "AUD"), "Amount needs checking");
    // The expected symbol and separators depend on the locale, so it is fixed before formatting.
    Text::setCurrentLocale("en_AU");
    EXPECT_EQ(CompanionValue::money(123450, "AUD"), "$1,234.50");
}

TEST(CompanionValue, StrictDays) {
    EXPECT_EQ(CompanionValue::date("2024-02-29"), Calendar::date(2024, 2, 29));
    for (const char* bad : {"2023-02-29", "2024-2-5", " 2024-02-05", "2024-02-05 ", "2024-02-05T00:00", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CompanionValue::date(bad).has_value());
    }
    // Half an hour before midnight shows up a time zone mismatch between Calendar::date and day,
    // which would move the result to another date.
    EXPECT_EQ(CompanionValue::day(Calendar::date(2024, 2, 5, 23, 30)), "2024-02-05");
}

TEST(CompanionValue, HashIsLowerCaseSha256) {
    EXPECT_EQ(CompanionValue::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(CompanionValue::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
