/*
 * Pins down text handling, JSON encoding, identifier generation and calendar arithmetic by
 * comparing results with literal expectations. Non-ASCII input is often spelled as byte escapes so
 * that composed and decomposed forms stay distinct in the source. Two tests touch state beyond
 * their own values: the number test switches the current locale and puts the saved one back at the
 * end, and the UUID test starts threads and forks the process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

TEST(Text, TrimAndBlank) {
    EXPECT_EQ(Text::trim("  a b \n\t"), "a b");
    // Both ends are multi-byte UTF-8 sequences, so trimming must look at code points; a byte-wise
    // space test would leave them in place.
    EXPECT_EQ(Text::trim("\xC2\xA0x\xE2\x80\xA8"), "x");  // no-break space, line separator
    EXPECT_TRUE(Text::isBlank(" \n\t"));
    EXPECT_FALSE(Text::isBlank(" . "));
    EXPECT_EQ(Text::collapseWhitespace("A  B\t\tC"), "A B C");
}

TEST(Text, FoldingAndComparison) {
    EXPECT_EQ(Text::fold("Café"), "cafe");
    EXPECT_EQ(Text::fold("CRÈME brûlée"), "creme brulee");
    EXPECT_EQ(Text::foldCase("Café"), "café");
    // U+00E9 is compared with a plain e followed by the combining accent U+0301: different bytes,
    // same canonical text.
    EXPECT_TRUE(Text::canonicalEquals("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_FALSE(Text::canonicalEquals("cafe", "Cafe"));
    EXPECT_TRUE(Text::caseInsensitiveEquals("WOOLWORTHS", "woolworths"));
    EXPECT_TRUE(Text::localizedContains("Officeworks Collingwood", "WORKS"));
    EXPECT_TRUE(Text::localizedContains("Crème", "CRÈ"));
    // An empty search text matches nothing here, unlike std::string::find, which would report
    // position 0.
    EXPECT_FALSE(Text::localizedContains("abc", ""));

    // Plain text order: capitals first, by code point after composition.
    std::vector<std::string> names = {"apple", "Zoo", "Éclair", "Eclair", "banana"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return Text::plainLess(a, b); });
    // The accented capital sorts last because U+00C9 is greater than any ASCII letter.
    EXPECT_EQ(names, (std::vector<std::string>{"Eclair", "Zoo", "apple", "banana", "Éclair"}));
    EXPECT_EQ(Text::plainCompare("Cafe\xCC\x81", "Caf\xC3\xA9"), 0);

    // The localized standard order ignores case first and reads numbers by value.
    std::vector<std::string> files = {"item 10", "Item 2", "apple", "Banana"};
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return Text::localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(files, (std::vector<std::string>{"apple", "Banana", "Item 2", "item 10"}));
}

TEST(Text, StandardRanksOrderTextsAsTheLocalizedStandardCompare) {
    // Duplicates, case, numbers, an empty text, and one word in composed and decomposed form.
    const std::vector<std::string> texts{"item 10", "Item 2", "apple", "Banana", "", "apple", "Caf\xC3\xA9",
                                         "Cafe\xCC\x81", "cafe", "Cafe", "item 2", "\xC3\xA9" "clair", "Eclair",
                                         "item 2", "Woolworths 1024", "Woolworths 998"};
    // The views point into the strings of texts, which must stay alive and unmodified while they
    // are used.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<std::uint32_t> ranks = Text::standardRanks(views);
    ASSERT_EQ(ranks.size(), texts.size());
    // Only the direction of a comparison is specified, so both sides are reduced to -1, 0 or 1.
    // Ranks are unsigned and are widened to a signed type before subtracting; otherwise 0 - 1
    // would wrap to a large positive number.
    const auto sign = [](long long v) { return (v > 0) - (v < 0); };
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i] + " | " + texts[j]);
            EXPECT_EQ(sign(static_cast<long long>(ranks[i]) - static_cast<long long>(ranks[j])),
                      sign(Text::localizedStandardCompare(texts[i], texts[j])));
        }
    // Ranks are dense: 16 texts, two repeats and one canonical twin make 13 places.
    EXPECT_EQ(*std::max_element(ranks.begin(), ranks.end()), 12u);
    // Positions 6 and 7 hold the composed and decomposed spellings of the same word, which must
    // share a rank.
    EXPECT_EQ(ranks[6], ranks[7]);
    EXPECT_TRUE(Text::standardRanks({}).empty());
}

TEST(Text, NumbersFollowTheCurrentLocaleWhileFormattersAreReused) {
    const std::string saved = Text::currentLocale();
    struct Case {
        const char* locale;
        std::int64_t cents;
        const char* code;
    };
    const Case cases[] = {{"en_AU", 123456, "AUD"}, {"en_AU", -50, "USD"},   {"en_US", 123456, "AUD"},
                          {"de_DE", 123456, "EUR"}, {"en_AU", 1200, "AUD"},  {"en_US", 1200, "USD"},
                          {"en_AU", 7, "JPY"},      {"de_DE", -99, "AUD"},   {"en_AU", 0, "NZD"}};
    // What a thread that never formatted before gives: no formatter reused.
    const auto fresh = [](const Case& c) {
        std::string text;
        // Joining at once keeps the captured references valid and guarantees that text is written
        // before it is returned.
        std::thread([&] {
            Text::setCurrentLocale(c.locale);
            text = Text::currency(c.cents, c.code);
        }).join();
        return text;
    };
    std::vector<std::string> expected;
    // The expected values are gathered before this thread formats any case, so the loop below has
    // something independent to compare with.
    for (const Case& c : cases) expected.push_back(fresh(c));
    // Twice through, alternating locales and codes: every answer is the fresh one.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].locale) + " " + cases[i].code);
            // Neighbouring cases differ in locale or currency code, also when the second round
            // starts over, so a formatter reused for the wrong combination would show up as a
            // different text.
            Text::setCurrentLocale(cases[i].locale);
            EXPECT_EQ(Text::currency(cases[i].cents, cases[i].code), expected[i]);
        }
    Text::setCurrentLocale("en_AU");
    EXPECT_EQ(Text::currency(123456, "AUD"), "$1,234.56");
    // The lowest 64-bit value has no positive counterpart in the same type, so formatting must not
    // simply negate it. As cents, its last two digits become the fraction .08.
    EXPECT_EQ(Text::currency(std::numeric_limits<std::int64_t>::min(), "AUD"), "-$92,233,720,368,547,758.08");
    EXPECT_EQ(Text::integer(100000), "100,000");
    EXPECT_EQ(Text::integer(-1234567), "-1,234,567");
    EXPECT_EQ(Text::integer(0), "0");
    EXPECT_EQ(Text::integer(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
    Text::setCurrentLocale("de_DE");
    EXPECT_EQ(Text::integer(1234567), "1.234.567");
    EXPECT_NE(Text::currency(123456, "EUR"), Text::currency(123456, "AUD"));
    Text::setCurrentLocale(saved);
}

TEST(Text, CaseMappingAndGraphemes) {
    EXPECT_EQ(Text::capitalizeFirst("iPhone"), "IPhone");
    // The capital of ß is two letters, so capitalizing can lengthen the text.
    EXPECT_EQ(Text::capitalizeFirst("ßtest"), "SStest");
    // The first letter is an e with a separate accent. The accent stays separate after
    // capitalizing, and the later é is untouched.
    EXPECT_EQ(Text::capitalizeFirst("e\xCC\x81t\xC3\xA9"), "E\xCC\x81t\xC3\xA9");
    EXPECT_EQ(Text::upper("straße"), "STRASSE");
    // Three graphemes: the accented e, the a, and the CR LF pair, which counts as one. The literal
    // is split because \x81a would be read as a single hex escape.
    EXPECT_EQ(Text::graphemes("e\xCC\x81" "a\r\n").size(), 3u);
    EXPECT_EQ(Text::graphemes("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").size(), 1u);  // thumbs up with skin tone
}

TEST(Text, DecodingIsStrict) {
    EXPECT_EQ(Text::decode("caf\xC3\xA9", Text::Encoding::utf8), "café");
    // In UTF-8 the byte E9 announces a three-byte sequence; with nothing after it, decoding gives
    // no value instead of a replacement character.
    EXPECT_FALSE(Text::decode("caf\xE9", Text::Encoding::utf8));
    EXPECT_EQ(Text::decode("caf\xE9 \x80", Text::Encoding::windows1252), "café €");
    // Byte 81 is unassigned in windows-1252, while 80 in the line above is the euro sign.
    EXPECT_FALSE(Text::decode("caf\xE9 \x81", Text::Encoding::windows1252));
    // Latin-1 maps each byte to the code point of the same number, so 80 becomes U+0080, which
    // takes two bytes in UTF-8.
    EXPECT_EQ(Text::decode("\x80", Text::Encoding::latin1), "\xC2\x80");
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(Text::decode(std::string("a\0\xE9\0", 4), Text::Encoding::utf16le), "aé");
    // Three bytes leave half a UTF-16 unit at the end.
    EXPECT_FALSE(Text::decode(std::string("a\0b", 3), Text::Encoding::utf16le));
    EXPECT_FALSE(Text::decode(std::string("\x00\xD8", 2), Text::Encoding::utf16le));  // lone surrogate
}

TEST(Json, DatesKeepTheirInstant) {
    EXPECT_EQ(dumpJson(encodeJson(Date{741484800})), "741484800");
    EXPECT_EQ(dumpJson(encodeJson(Date{-3.5})), "-3.5");
    const Date precise{756000000.1234567};
    // Equality is exact, so the written text must carry enough digits to rebuild the same double.
    EXPECT_EQ(decodeJson<Date>(std::string_view(dumpJson(encodeJson(precise)))), precise);
    EXPECT_EQ(decodeJson<Date>(std::string_view("741484800.0")), Date{741484800});
    // A number inside quotes is a JSON string and is not converted.
    EXPECT_THROW(decodeJson<Date>(std::string_view("\"741484800\"")), DecodingError);
    EXPECT_THROW(encodeJson(Date{INFINITY}), EncodingError);
}

TEST(Json, TextFormIsCompactSortedAndKeepsSlashes) {
    const Json j = {{"b", "a/b"}, {"a", "é"}};
    EXPECT_EQ(dumpJson(j), "{\"a\":\"é\",\"b\":\"a/b\"}");
    // FF never occurs in valid UTF-8. dumpJson throws on it, whereas jsonText below answers with
    // an empty string.
    EXPECT_THROW(dumpJson(Json("\xFF")), EncodingError);
    EXPECT_EQ(jsonText(std::string("\xFF")), "");
    EXPECT_THROW(parseJson("{"), DecodingError);
    const auto id = UUID::random();
    // Identifiers are written in upper case, but lower case is accepted when reading.
    EXPECT_EQ(decodeJson<UUID>(Json(Text::lower(id.text()))), id);
    EXPECT_EQ(id.text().size(), 36u);
    EXPECT_EQ(id.text(), Text::upper(id.text()));
}

TEST(UUID, RandomIdentifiersAreVersionFourAndRepeatNeitherAcrossThreadsNorAcrossAFork) {
    // Identifiers are drawn in blocks per thread; threads that start, draw and end (as the
    // import's workers do) each get bytes of their own.
    std::vector<std::vector<UUID>> drawn(8);
    // Each thread appends only to its own vector, and drawn is never resized while they run, so no
    // lock is needed.
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 1000; ++i) ids.push_back(UUID::random());
        });
    for (auto& thread : threads) thread.join();
    std::set<std::string> seen;
    for (const auto& ids : drawn)
        for (const UUID& id : ids) {
            // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 hold
            // the variant, binary 10.
            EXPECT_EQ(id.bytes[6] >> 4, 4);
            EXPECT_EQ(id.bytes[8] >> 6, 2);
            seen.insert(id.text());
        }
    EXPECT_EQ(seen.size(), 8000u);

    // A forked child starts on fresh bytes instead of its parent's remaining block.
    (void)UUID::random();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UUID ids[4];
        for (auto& id : ids) id = UUID::random();
        // The identifiers cross the pipe as raw memory, which works only while UUID holds its
        // bytes directly and no pointers.
        const bool written = write(pipeEnds[1], ids, sizeof ids) == static_cast<ssize_t>(sizeof ids);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // output buffers, which could print test output twice.
        _exit(written ? 0 : 1);
    }
    UUID childIDs[4];
    ASSERT_EQ(read(pipeEnds[0], childIDs, sizeof childIDs), static_cast<ssize_t>(sizeof childIDs));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    for (const UUID& childID : childIDs) {
        // The parent draws in the same order as the child did, so an inherited block would give
        // equal identifiers at equal positions.
        const UUID parentID = UUID::random();
        EXPECT_NE(childID.text(), parentID.text());
    }
}

TEST(Calendar, MonthArithmeticAndPatterns) {
    EXPECT_EQ(Calendar::addingMonths(Calendar::date(2024, 7, 1), 6), Calendar::date(2025, 1, 1));
    // 31 January plus one month would be 31 February, so the day is cut to the month's last, 29 in
    // a leap year.
    EXPECT_EQ(Calendar::addingMonths(Calendar::date(2024, 1, 31), 1), Calendar::date(2024, 2, 29));
    EXPECT_EQ(Calendar::daysBetween(Calendar::date(2024, 2, 28), Calendar::date(2024, 3, 1)), 2);
    // Weekdays count from Sunday as 1.
    EXPECT_EQ(Calendar::civil(Calendar::date(2024, 8, 15)).weekday, 5);  // a Thursday
    const DatePattern pattern("EEEE d MMMM yyyy 'at' HH:mm");
    EXPECT_EQ(pattern.format(Calendar::date(2024, 8, 15, 9, 5)), "Thursday 15 August 2024 at 09:05");
    EXPECT_EQ(DatePattern("yyyyMMdd").parse("20240815"), Calendar::date(2024, 8, 15));
    // Seven digits cannot fill the fixed widths of 4, 2 and 2, so parsing gives no value rather
    // than guessing the month.
    EXPECT_FALSE(DatePattern("yyyyMMdd").parse("2024815"));
    EXPECT_EQ(DatePattern("d MMM yyyy", DateLocale::enAU).format(Calendar::date(2024, 9, 1)), "1 Sept 2024");
    EXPECT_EQ(DatePattern("d MMM yyyy", DateLocale::enUS).format(Calendar::date(2024, 9, 1)), "1 Sep 2024");
}
