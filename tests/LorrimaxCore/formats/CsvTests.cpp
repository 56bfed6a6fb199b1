/*
 * Checks the CSV reader and writer against tables of exact text. Parsing goes from bytes to rows
 * of cells and covers the choice of delimiter, line breaks, quotes and byte-order marks; encoding
 * goes back to text that a spreadsheet will not run as formulas. The last test joins the two and
 * shows that a guarded cell does not return to its first form. Bad input is reported by an
 * AppError, which a small helper turns into text to compare.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"

using namespace wexlet;

namespace {

// Returns the refusal's sentence, or "accepted" when parsing succeeds, so that a missing exception
// shows up as a plain text mismatch.
std::string unterminatedMessage(const std::string& text) {
    try {
        CSV::parse(text);
    } catch (const AppError& error) {
        return error.what();
    }
    return "accepted";
}

}  // namespace

TEST(CSVParse, ReadsTheShapesOfStatementFiles) {
    struct Case {
        const char* name;
        std::string text;
        Table rows;
    };
    // The literals are split after escapes such as \xBF because a hex escape takes in all hex
    // digits that follow: "\xBFa" would be read as one number. The delimiter is chosen from the
    // first line that is not empty and then holds for the whole text, which is why "a;b" followed
    // by "c,d,e,f" leaves the second line as one cell.
    const Case cases[] = {
        {"empty text", "", {}},
        {"byte-order mark at the start and inside a cell", "\xEF\xBB\xBF" "a,b\nc\xEF\xBB\xBF" "d,e", {{"a", "b"}, {"cd", "e"}}},
        {"semicolons", "a;b;c\n1;2;3", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"comma wins a tie with semicolon", "a,b;c\n1;2,3", {{"a", "b;c"}, {"1;2", "3"}}},
        {"tab header keeps later commas in cells", "Date\tDescription\tAmount\n1/2/2024\tA, B\t-1,234.50",
         {{"Date", "Description", "Amount"}, {"1/2/2024", "A, B", "-1,234.50"}}},
        {"two tabs beat five semicolons and one comma", "a\tb;c;d;e;f,g\tz", {{"a", "b;c;d;e;f,g", "z"}}},
        {"leading empty lines are rows but not the delimiter line", "\n\na;b", {{""}, {""}, {"a", "b"}}},
        {"mixed line endings", "a\r\nb\rc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"CR LF inside quotes becomes one line feed", "\"x\r\ny\",z", {{"x\ny", "z"}}},
        {"doubled quote in quotes", "\"say \"\"hi\"\"\",2", {{"say \"hi\"", "2"}}},
        {"quotes open and close anywhere", "ab\"c,d\"e,f", {{"abc,de", "f"}}},
        {"final line break adds no row", "a,b\n", {{"a", "b"}}},
        {"trailing delimiter keeps an empty cell", "a,b,\n", {{"a", "b", ""}}},
        {"cells are not trimmed and rows not padded", " a ,b\nc", {{" a ", "b"}, {"c"}}},
        {"only line breaks", "\n\n", {{""}, {""}}},
        {"mark between CR and LF is one line break", "a\r\xEF\xBB\xBF\nb", {{"a"}, {"b"}}},
        // Line breaks read in place, as the copy with LF only would read.
        {"lone CR inside quotes", "\"x\ry\",z\r", {{"x\ny", "z"}}},
        {"CR CR LF is two line breaks", "a\r\r\nb", {{"a"}, {""}, {"b"}}},
        {"leading CR lines before the delimiter line", "\r\r\na;b\rc;d", {{""}, {""}, {"a", "b"}, {"c", "d"}}},
        {"first line ended by CR picks its own delimiter", "a;b\rc,d,e,f", {{"a", "b"}, {"c,d,e,f"}}},
        {"several marks at the start", "\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\r\n", {{"a", "b"}}},
        {"CR after a doubled quote", "\"a\"\"\"\r\nb", {{"a\""}, {"b"}}},
        // A comma carrying a combining mark is one character that is not a comma.
        {"comma with a combining mark is text", "a,\xCC\x81" "b,c", {{"a,\xCC\x81" "b", "c"}}},
        {"quote with a combining mark is text", "\"\xCC\x81,x", {{"\"\xCC\x81", "x"}}},
        {"accented letters beside delimiters", "caf\xC3\xA9,cr\xC3\xA8me\n\xC3\xA9,\xC3\xA8",
         {{"caf\xC3\xA9", "cr\xC3\xA8me"}, {"\xC3\xA9", "\xC3\xA8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSV::parse(c.text), c.rows);
    }
}

TEST(CSVParse, RefusesAnUnterminatedQuote) {
    // In the last two texts a doubled quote stands for a quote character and closes nothing: "a""
    // opens, reads a and a literal quote, and ends while still open.
    for (const std::string text : {"\"open,b\nc,d", "a,b\nc,\"d", "\"a\"\"", "x\"\"\"y"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(unterminatedMessage(text), "CSV has an unterminated quoted field.");
    }
}

TEST(CSVEncode, QuotesEveryCellAndGuardsFormulas) {
    // The row of one cell after a row of five shows that rows keep their own lengths. The expected
    // text joins rows with CR LF and has none after the last.
    const Table rows = {{"=SUM(A1)", "-12.50", "-abc", "say \"hi\"", ""}, {"x"}};
    EXPECT_EQ(CSV::encode(rows), "\"'=SUM(A1)\",\"-12.50\",\"'-abc\",\"say \"\"hi\"\"\",\"\"\r\n\"x\"");
}

TEST(CSVEncode, LeavesOnlyPlainNegativeNumbersUnguarded) {
    struct Case {
        const char* cell;
        bool guarded;
    };
    // A minus sign is left alone only before digits, with optional groups of three after commas
    // and an optional fraction with digits on both sides of the point. So -1,234.56 passes, while
    // -1,23 has a short group and -5. has no decimals.
    const Case cases[] = {
        {"-5", false},         {"-1,234.56", false}, {"-0.05", false},   {"-12.345", false},  {"-1234", false},
        {"-AUD1", true},       {"-$5.00", true},     {"-(5)", true},     {"-1,23", true},     {"-,5", true},
        {"-5.", true},         {"-.5", true},        {"-", true},        {"-1+1", true},      {"--5", true},
        {"+61 400 000 000", true}, {"@user", true},  {"\tx", true},      {"\rx", true},       {"=1", true},
        {"a=1", false},        {"'quoted", false},   {"12", false},      {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // The guard is an apostrophe inside the quotes. No cell here contains a quote, so the
        // expected text needs no doubling.
        const std::string expected = std::string("\"") + (c.guarded ? "'" : "") + c.cell + "\"";
        EXPECT_EQ(CSV::encode({{c.cell}}), expected);
    }
}

TEST(CSVEncode, ReadsBackWithTheGuardsKept) {
    const Table rows = {{"=1+1", "line\nbreak", "comma, inside", "-3.00"}, {"", "\"", "plain"}};
    // Encoding is not fully undone by parsing: =1+1 comes back as '=1+1, since the reader treats
    // the apostrophe as ordinary text. Line breaks, commas and quotes inside cells do survive.
    EXPECT_EQ(CSV::parse(CSV::encode(rows)),
              (Table{{"'=1+1", "line\nbreak", "comma, inside", "-3.00"}, {"", "\"", "plain"}}));
}
