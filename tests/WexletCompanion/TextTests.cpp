#include <gtest/gtest.h>

#include <algorithm>

#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

TEST(Text, TrimAndBlank) {
    EXPECT_EQ(Text::trim("  a b \n\t"), "a b");
    EXPECT_EQ(Text::trim("\xC2\xA0x\xE2\x80\xA8"), "x");  // no-break space, line separator
    EXPECT_TRUE(Text::isBlank(" \n\t"));
    EXPECT_FALSE(Text::isBlank(" . "));
    EXPECT_EQ(Text::collapseWhitespace("A  B\t\tC"), "A B C");
}

TEST(Text, FoldingAndComparison) {
    EXPECT_EQ(Text::fold("Café"), "cafe");
    EXPECT_EQ(Text::fold("CRÈME brûlée"), "creme brulee");
    EXPECT_EQ(Text::foldCase("Café"), "café");
    EXPECT_TRUE(Text::canonicalEquals("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_FALSE(Text::canonicalEquals("cafe", "Cafe"));
    EXPECT_TRUE(Text::caseInsensitiveEquals("WOOLWORTHS", "woolworths"));
    EXPECT_TRUE(Text::localizedContains("Officeworks Collingwood", "WORKS"));
    EXPECT_TRUE(Text::localizedContains("Crème", "CRÈ"));
    EXPECT_FALSE(Text::localizedContains("abc", ""));

    // Plain text order: capitals first, by code point after composition.
    std::vector<std::string> names = {"apple", "Zoo", "Éclair", "Eclair", "banana"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return Text::plainLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"Eclair", "Zoo", "apple", "banana", "Éclair"}));
    EXPECT_EQ(Text::plainCompare("Cafe\xCC\x81", "Caf\xC3\xA9"), 0);

    // The localized standard order ignores case first and reads numbers by value.
    std::vector<std::string> files = {"item 10", "Item 2", "apple", "Banana"};
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return Text::localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(files, (std::vector<std::string>{"apple", "Banana", "Item 2", "item 10"}));
}

TEST(Text, CaseMappingAndGraphemes) {
    EXPECT_EQ(Text::capitalizeFirst("iPhone"), "IPhone");
    EXPECT_EQ(Text::capitalizeFirst("ßtest"), "SStest");
    EXPECT_EQ(Text::capitalizeFirst("e\xCC\x81t\xC3\xA9"), "E\xCC\x81t\xC3\xA9");
    EXPECT_EQ(Text::upper("straße"), "STRASSE");
    EXPECT_EQ(Text::graphemes("e\xCC\x81" "a\r\n").size(), 3u);
    EXPECT_EQ(Text::graphemes("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").size(), 1u);  // thumbs up with skin tone
}

TEST(Text, DecodingIsStrict) {
    EXPECT_EQ(Text::decode("caf\xC3\xA9", Text::Encoding::utf8), "café");
    EXPECT_FALSE(Text::decode("caf\xE9", Text::Encoding::utf8));
    EXPECT_EQ(Text::decode("caf\xE9 \x80", Text::Encoding::windows1252), "café €");
    EXPECT_FALSE(Text::decode("caf\xE9 \x81", Text::Encoding::windows1252));
    EXPECT_EQ(Text::decode("\x80", Text::Encoding::latin1), "\xC2\x80");
    EXPECT_EQ(Text::decode(std::string("a\0\xE9\0", 4), Text::Encoding::utf16le), "aé");
    EXPECT_FALSE(Text::decode(std::string("a\0b", 3), Text::Encoding::utf16le));
    EXPECT_FALSE(Text::decode(std::string("\x00\xD8", 2), Text::Encoding::utf16le));  // lone surrogate
}

TEST(Json, DatesKeepTheirInstant) {
    EXPECT_EQ(dumpJson(encodeJson(Date{741484800})), "741484800");
    EXPECT_EQ(dumpJson(encodeJson(Date{-3.5})), "-3.5");
    const Date precise{756000000.1234567};
    EXPECT_EQ(decodeJson<Date>(std::string_view(dumpJson(encodeJson(precise)))), precise);
    EXPECT_EQ(decodeJson<Date>(std::string_view("741484800.0")), Date{741484800});
    EXPECT_THROW(decodeJson<Date>(std::string_view("\"741484800\"")), DecodingError);
    EXPECT_THROW(encodeJson(Date{INFINITY}), EncodingError);
}

TEST(Json, TextFormIsCompactSortedAndKeepsSlashes) {
    const Json j = {{"b", "a/b"}, {"a", "é"}};
    EXPECT_EQ(dumpJson(j), "{\"a\":\"é\",\"b\":\"a/b\"}");
    EXPECT_THROW(dumpJson(Json("\xFF")), EncodingError);
    EXPECT_EQ(jsonText(std::string("\xFF")), "");
    EXPECT_THROW(parseJson("{"), DecodingError);
    const auto id = UUID::random();
    EXPECT_EQ(decodeJson<UUID>(Json(Text::lower(id.text()))), id);
    EXPECT_EQ(id.text().size(), 36u);
    EXPECT_EQ(id.text(), Text::upper(id.text()));
}

TEST(Calendar, MonthArithmeticAndPatterns) {
    EXPECT_EQ(Calendar::addingMonths(Calendar::date(2024, 7, 1), 6), Calendar::date(2025, 1, 1));
    EXPECT_EQ(Calendar::addingMonths(Calendar::date(2024, 1, 31), 1), Calendar::date(2024, 2, 29));
    EXPECT_EQ(Calendar::daysBetween(Calendar::date(2024, 2, 28), Calendar::date(2024, 3, 1)), 2);
    EXPECT_EQ(Calendar::civil(Calendar::date(2024, 8, 15)).weekday, 5);  // a Thursday
    const DatePattern pattern("EEEE d MMMM yyyy 'at' HH:mm");
    EXPECT_EQ(pattern.format(Calendar::date(2024, 8, 15, 9, 5)), "Thursday 15 August 2024 at 09:05");
    EXPECT_EQ(DatePattern("yyyyMMdd").parse("20240815"), Calendar::date(2024, 8, 15));
    EXPECT_FALSE(DatePattern("yyyyMMdd").parse("2024815"));
    EXPECT_EQ(DatePattern("d MMM yyyy", DateLocale::enAU).format(Calendar::date(2024, 9, 1)), "1 Sept 2024");
    EXPECT_EQ(DatePattern("d MMM yyyy", DateLocale::enUS).format(Calendar::date(2024, 9, 1)), "1 Sep 2024");
}
