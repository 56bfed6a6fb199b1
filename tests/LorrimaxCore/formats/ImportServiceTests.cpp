/*
 * Tests for turning a bank statement file into transactions. Reading a file yields a preview
 * holding the raw bytes, the rows as text cells and a guessed column mapping. Transactions appear
 * only once rebuild has run on that preview, so the statement test checks both stages in turn. The
 * refusal test pins the exact error texts, and which check wins when two could apply. The
 * detection test passes tables straight to the column guesser, with no file involved.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "TestFiles.hpp"

using namespace wexlet;
using wexlet::testfiles::TemporaryFolder;

namespace {

// Arguments follow the field order of ColumnMapping, since they are passed on by position. Row and
// column numbers count from 0. A column of -1 means the statement has none for that role, and a
// headerRow of -1 means the data starts without a header line.
ColumnMapping mapping(std::int64_t headerRow, std::int64_t date, std::int64_t description, std::int64_t amount,
                      std::int64_t debit = -1, std::int64_t credit = -1, std::int64_t account = -1, std::int64_t balance = -1,
                      std::int64_t postingDate = -1) {
    return ColumnMapping{headerRow, date, description, amount, debit, credit, account, balance, postingDate};
}

// Gives the message of an AppError, or "accepted" when read returns. Only read is exercised, so
// "accepted" does not say that the rows would convert. An exception unrelated to AppError passes
// through and fails the calling test.
std::string readFailure(const std::filesystem::path& path) {
    try {
        ImportService::read(path);
    } catch (const AppError& error) {
        return error.what();
    }
    return "accepted";
}

// The parts of a transaction that the statement cases compare. Money out is negative whether the
// file has one signed amount column or separate debit and credit columns.
struct Line {
    std::string date;
    std::string description;
    std::int64_t amount;
    std::string account;
};

// Keeps the order of the transactions, so comparing the result with an expected list also checks
// order and count.
std::vector<Line> lines(const ImportPreview& preview) {
    std::vector<Line> out;
    for (const auto& t : preview.transactions) out.push_back({Day::text(t.date()), t.source.description, t.amount(), t.source.account});
    return out;
}

// This and PrintTo stay in the same namespace as Line because vector comparison and GoogleTest
// find them by argument-dependent lookup.
bool operator==(const Line& a, const Line& b) {
    return a.date == b.date && a.description == b.description && a.amount == b.amount && a.account == b.account;
}
void PrintTo(const Line& l, std::ostream* os) { *os << l.date << " | " << l.description << " | " << l.amount << " | " << l.account; }

}  // namespace

// Statements in the shapes Australian banks export, read, detected and converted.
TEST(ImportService, ReadsBankStatementShapes) {
    struct Case {
        const char* file;
        ColumnMapping detected;
        std::vector<Line> converted;
        std::vector<std::string> warnings;
    };
    // Expected wherever no account column is mapped. The windows-1252 case maps column 0 as the
    // account, so its rows carry the text of that column instead.
    const std::string account = "Imported account";
    // In the tab-separated case the mapping reads: header in row 0, date 0, description 2, no
    // single amount, debit 3, credit 4, no account or balance, posting date 1. A closing balance
    // line in the workbooks becomes a warning and yields no transaction, while the other rows
    // still convert. Some literals are split after a hex escape because the escape takes in every
    // hex digit that follows: the C of "Closing" would otherwise join \x98.
    const Case cases[] = {
        {"statements/headerless-balance.csv", mapping(-1, 0, 2, 1, -1, -1, -1, 3),
         {{"2024-08-15", "COFFEE SHOP SYDNEY NS AUS Card xx1234", -450, account},
          {"2024-08-16", "SALARY ACME PTY LTD", 250000, account},
          {"2024-08-17", "TRANSFER TO 062-000 12345678, SAVINGS", -123456, account}},
         {}},
        {"statements/headerless-three-columns.csv", mapping(-1, 0, 2, 1),
         {{"2024-08-15", "EFTPOS WOOLWORTHS 1234 SYDNEY", -4510, account}, {"2024-08-16", "REFUND JB HI-FI", 12000, account}},
         {}},
        {"statements/debit-credit-bom.csv", mapping(0, 0, 1, -1, 2, 3, -1, 4),
         {{"2024-08-01", "EFTPOS CAF\xC3\x89 CR\xC3\x88ME, MELBOURNE", -450, account},
          {"2024-08-02", "SALARY, ACME PTY LTD", 250000, account},
          {"2024-08-03", "REFUND \"DAMAGED\" GOODS", 3000, account}},
         {}},
        {"statements/windows-1252.csv", mapping(0, 1, 2, 3, -1, -1, 0),
         {{"2024-09-02", "CAF\xC3\x89 \xC3\x80 LA CR\xC3\x88ME \xE2\x80\x93 FITZROY", -1240, "Everyday 062-000 1234"},
          {"2024-09-03", "PAYMENT \xE2\x80\x98THANK YOU\xE2\x80\x99", 50000, account}},
         {}},
        {"statements/title-lines.csv", mapping(2, 0, 1, 2, -1, -1, -1, 3),
         {{"2024-07-01", "Opening deposit", 10000, account}, {"2024-07-02", "BP CONNECT MASCOT", -6500, account}},
         {}},
        {"statements/tab-separated.tsv", mapping(0, 0, 2, -1, 3, 4, -1, -1, 1),
         {{"2024-08-01", "UBER *TRIP, SYDNEY", -2375, account}, {"2024-08-03", "INTEREST", 42, account}},
         {}},
        {"workbooks/statement-libreoffice.xlsx", mapping(0, 0, 1, -1, 2, 3, -1, 4),
         {{"2024-08-01", "EFTPOS WOOLWORTHS 1234 SYDNEY AU", -4510, account},
          {"2024-08-02", "SALARY ACME PTY LTD", 250000, account},
          {"2024-08-03", "Caf\xC3\xA9 Cr\xC3\xA8me, Melbourne", -450, account},
          {"2024-08-05", "TRANSFER TO 062-000 12345678", -100000, account},
          {"2024-08-06", "UBER *TRIP 0.00 < & >", -2375, account}},
         {"Row 7: Invalid date \xE2\x80\x98" "Closing balance\xE2\x80\x99"}},
        {"workbooks/statement-libreoffice.xls", mapping(0, 0, 1, -1, 2, 3, -1, 4),
         {{"2024-08-01", "EFTPOS WOOLWORTHS 1234 SYDNEY AU", -4510, account},
          {"2024-08-02", "SALARY ACME PTY LTD", 250000, account},
          {"2024-08-03", "Caf\xC3\xA9 Cr\xC3\xA8me, Melbourne", -450, account},
          {"2024-08-05", "TRANSFER TO 062-000 12345678", -100000, account},
          {"2024-08-06", "UBER *TRIP 0.00 < & >", -2375, account}},
         {"Row 8: Invalid date \xE2\x80\x98" "Closing balance\xE2\x80\x99"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ImportPreview preview = ImportService::read(testfiles::fixture(c.file));
        EXPECT_EQ(preview.mapping, c.detected);
        // The original must match the file byte for byte, even where the text needed decoding or
        // began with a byte order mark.
        EXPECT_EQ(*preview.original, testfiles::readFile(testfiles::fixture(c.file)));
        EXPECT_EQ(preview.url, testfiles::fixture(c.file));
        EXPECT_NE(preview.id, preview.fileID);
        EXPECT_EQ(preview.currency, "AUD");
        // The preview keeps this default even when the file has its own account column; the
        // account from the column shows up only on the converted transactions.
        EXPECT_EQ(preview.account, "Imported account");
        EXPECT_TRUE(preview.dateFormat.empty());
        // Reading detects the columns but converts nothing; that waits for rebuild.
        EXPECT_TRUE(preview.transactions.empty());
        // A copy (as handed to a background task) shares the bytes and rows; converting it
        // leaves the preview it came from as it was.
        ImportPreview copy = preview;
        // Comparing the pointers, not the contents, proves that the copy did not duplicate the
        // data.
        EXPECT_EQ(copy.original.get(), preview.original.get());
        EXPECT_EQ(copy.rows.get(), preview.rows.get());
        copy.rebuild({});
        EXPECT_EQ(lines(copy), c.converted);
        EXPECT_EQ(copy.warnings, c.warnings);
        EXPECT_TRUE(preview.transactions.empty());
    }
}

TEST(ImportService, RefusesWithItsSentences) {
    TemporaryFolder folder;
    auto file = [&](const std::string& name, std::string_view bytes) {
        testfiles::writeFile(folder / name, bytes);
        return folder / name;
    };
    // Makes a file of an exact size without building its content in memory. The empty file has to
    // be written first because resize_file needs an existing one.
    auto sized = [&](const std::string& name, std::uintmax_t size) {
        testfiles::writeFile(folder / name, "");
        std::filesystem::resize_file(folder / name, size);
        return folder / name;
    };
    // The limit is decimal and inclusive: 40,000,000 bytes are accepted and 40,000,001 are
    // refused.
    const std::string tooLarge = "File exceeds the 40 MB import limit. Split the statement first.";
    EXPECT_EQ(readFailure(file("limit.txt", std::string(40'000'000, 'a'))), "accepted");
    EXPECT_EQ(readFailure(sized("over.csv", 40'000'001)), tooLarge);
    // The size is checked before the extension.
    EXPECT_EQ(readFailure(sized("over.pdf", 40'000'001)), tooLarge);
    // The content would be valid CSV, so the refusal rests on the extension alone. A name without
    // an extension is refused in the same way, though .txt and .tsv are read as well as the types
    // the message lists.
    EXPECT_EQ(readFailure(file("statement.pdf", "a,b")), "Choose CSV, XLS or XLSX bank statements.");
    EXPECT_EQ(readFailure(file("statement", "a,b")), "Choose CSV, XLS or XLSX bank statements.");
    // Extensions match regardless of case.
    EXPECT_EQ(readFailure(file("STATEMENT.CSV", "Date,Description,Amount\n1/8/2024,x,1.00")), "accepted");
    // Text that is not UTF-8 is read as Windows-1252.
    EXPECT_EQ(*ImportService::read(file("latin.csv", "caf\xE9,\x80" "5")).rows, (Table{{"caf\xC3\xA9", "\xE2\x82\xAC" "5"}}));
    EXPECT_EQ(readFailure(file("empty.csv", "")), "The file is empty.");
    // The quote opened before b runs over the line break to the end of the text without being
    // closed.
    EXPECT_EQ(readFailure(file("quote.csv", "a,\"b\nc")), "CSV has an unterminated quoted field.");
    // The extension picks the reader, so the same bytes give a different message as .xlsx and as
    // .xls.
    EXPECT_EQ(readFailure(file("book.xlsx", "not a workbook")), "Unreadable or oversized XLSX component: xl/workbook.xml");
    EXPECT_EQ(readFailure(file("book.xls", "not a workbook")),
              "XLS must be an Excel 97\xE2\x80\x93" "2003 BIFF workbook. Save HTML/XML spreadsheets as XLSX or CSV.");
    // A missing file surfaces as the standard library's exception and not as an AppError, so
    // readFailure cannot be used here.
    EXPECT_THROW(ImportService::read(folder / "missing.csv"), std::filesystem::filesystem_error);
    // Small crafted files whose cells all copy one long string.
    for (const char* name : {"expansion-shared-string.xlsx", "expansion-labelsst.xls"})
        EXPECT_EQ(readFailure(testfiles::fixture(std::string("workbooks/") + name)), "The worksheet is too large to import.") << name;

    // Only line breaks: rows of empty cells, so not empty.
    const ImportPreview blank = ImportService::read(file("breaks.txt", "\n\n\n"));
    // Three line breaks give three rows of one empty cell, with no fourth row after the last
    // break.
    EXPECT_EQ(*blank.rows, (Table{{""}, {""}, {""}}));
    // A tsv file whose first line has more commas than tabs is read with commas.
    const ImportPreview commas = ImportService::read(file("commas.tsv", "a,b\tc,d\n"));
    // Two commas beat one tab, and the tab then stays inside the middle cell.
    EXPECT_EQ(*commas.rows, (Table{{"a", "b\tc", "d"}}));
}

TEST(ColumnMappingDetect, FindsTheHeaderOrGuessesTheColumns) {
    struct Case {
        const char* name;
        Table rows;
        ColumnMapping expected;
    };
    // Puts the header at index 31, the 32nd row, beyond the rows searched. Detection falls back to
    // row 0 with no columns found.
    Table late(31, {"x"});
    late.push_back({"Date", "Description", "Amount"});
    // Puts the header at index 29, the 30th row, which is still searched.
    Table thirtieth(29, {"x"});
    thirtieth.push_back({"Date", "Description", "Amount"});
    // Header cells must match a role's whole text after trimming and lower-casing, so "Date of
    // transaction" is not taken for a date. Without a full header, a date in the first row means
    // headerless data: the longest text becomes the description, the first number the amount and a
    // second number the balance. Otherwise the row with the most recognised roles wins, and the
    // earliest on a tie: in the last case the rows score 1, 2 and 2, so row 1 is chosen.
    const Case cases[] = {
        {"no rows", {}, mapping(0, -1, -1, -1)},
        {"title lines then header", {{"Bank statement"}, {""}, {"Date", "Description", "Amount"}, {"1/8/2024", "x", "1"}},
         mapping(2, 0, 1, 2)},
        {"debit and credit", {{"Date", "Narrative", "Debit", "Credit", "Balance"}}, mapping(0, 0, 1, -1, 2, 3, -1, 4)},
        {"date and amount only", {{"Date", "Amount"}}, mapping(0, 0, -1, 1)},
        {"original description wins", {{"Date", "Description", "Original Description", "Amount"}}, mapping(0, 0, 2, 3)},
        {"original description without spaces, after", {{"Original  Description", "Date", "Details", "Value"}}, mapping(0, 1, 0, 3)},
        {"last of two amount columns", {{"Date", "Amount", "Description", "Amount"}}, mapping(0, 0, 2, 3)},
        {"trimmed and lower-cased whole texts",
         {{"  DATE ", "Date of transaction", "PARTICULARS\n", "Money Out", "money in", "Account Name", "Posting Date"}},
         mapping(0, 0, 2, -1, 3, 4, 5, -1, 6)},
        {"every role text", {{"effective date", "transaction description", "transaction amount", "withdrawal", "deposit", "account number"}},
         mapping(0, 0, 1, 2, 3, 4, 5)},
        {"headerless row", {{"15/08/2024", "COFFEE SHOP SYDNEY", "-4.50", "1200.00"}}, mapping(-1, 0, 1, 2, -1, -1, -1, 3)},
        {"headerless longest text is the description", {{"x", "2024-08-15", "-1.00", "LONGER TEXT", "SHORT"}}, mapping(-1, 1, 3, 2)},
        {"header in row 30 is found", thirtieth, mapping(29, 0, 1, 2)},
        {"header in row 32 is not", late, mapping(0, -1, -1, -1)},
        {"no date in the first row: best partial row", {{"Reference", "Value"}, {"Details", "x"}, {"Narrative"}},
         mapping(0, -1, -1, 1)},
        {"first of equal scores", {{"Description"}, {"Details", "Amount"}, {"Narrative", "Debit"}}, mapping(1, -1, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColumnMapping::detect(c.rows), c.expected);
    }
}
