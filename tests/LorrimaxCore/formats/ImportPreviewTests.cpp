/*
 * Turns small tables of statement cells into transactions through a column mapping and checks the
 * outcome in full. A test fills a preview, sets its options and calls rebuild with the existing
 * transactions; the results are then read from the preview's transactions, warnings and duplicate
 * count. A row that cannot be converted becomes a warning, while an unusable mapping or a file
 * with no valid row makes rebuild throw. Rebuild can be called again on the same preview and
 * replaces what the previous call left.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/formats/ImportPreview.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"

using namespace wexlet;

namespace {

// Expected when the mapping itself is refused, before any row is converted.
const std::string mapFirst = "Map Date, Description and Amount (or Debit/Credit) before previewing.";
// Expected when the mapping is usable but no row converts. The warnings that explain why stay on
// the preview.
const std::string nothingValid = "No valid transaction rows found. Check the mapping and date format.";

// Builds a preview that has not been converted yet; the tests call rebuild themselves. The
// filename matters beyond its label, because its extension decides whether spreadsheet day numbers
// count as dates.
ImportPreview preview(Table rows, ColumnMapping mapping, std::string filename = "statement.csv") {
    ImportPreview p;
    p.url = std::filesystem::path("/statements") / filename;
    // The table is shared and constant, so converted rows can point at its cells for as long as
    // they need them.
    p.rows = std::make_shared<const Table>(std::move(rows));
    p.mapping = mapping;
    return p;
}

// Columns count from 0 and -1 means not mapped. A header row of -1 means the table has none, so
// its first row is converted too. The fixed -1 before the posting date leaves one field of the
// mapping unmapped in all these tests.
ColumnMapping columns(std::int64_t headerRow, std::int64_t date, std::int64_t description, std::int64_t amount,
                      std::int64_t debit = -1, std::int64_t credit = -1, std::int64_t account = -1, std::int64_t postingDate = -1) {
    return ColumnMapping{headerRow, date, description, amount, debit, credit, account, -1, postingDate};
}

// Runs rebuild and returns its refusal as text, or "accepted". The preview is taken by reference
// so that a test can look at its transactions and warnings afterwards.
std::string failure(ImportPreview& p, const RecordList<Transaction>& existing = {}) {
    try {
        p.rebuild(existing);
    } catch (const AppError& error) {
        return error.what();
    }
    return "accepted";
}

// Gives the converted dates as text, so that a failed comparison shows readable days.
std::vector<std::string> days(const ImportPreview& p) {
    std::vector<std::string> out;
    for (const auto& t : p.transactions) out.push_back(Day::text(t.date()));
    return out;
}

// Amounts are whole cents: -2.50 appears as -250.
std::vector<std::int64_t> amounts(const ImportPreview& p) {
    std::vector<std::int64_t> out;
    for (const auto& t : p.transactions) out.push_back(t.amount());
    return out;
}

}  // namespace

TEST(ImportPreview, TurnsRowsIntoTransactionsWithTheirSourceRows) {
    ImportPreview p = preview({{"Date", "Description", "Amount", "Account", "Posted"},
                               {" 15/08/2024 ", " WOOLWORTHS 1234 SYDNEY ", " -45.10 ", "", "16/08/2024"},
                               {"16/08/2024", "coffee club", "4.50", "Card 99", "not a date"}},
                              columns(0, 0, 1, 2, -1, -1, 3, 4));
    const UUID owner = UUID::random();
    const UUID source = UUID::random();
    p.ownerID = owner;
    p.financialSourceID = source;
    p.currency = "NZD";
    p.account = "Everyday";
    // Taken before the conversion so that the modification time can be checked from below without
    // knowing its exact value.
    const Date before = Date::now();
    p.rebuild({});
    // The checks below index both rows, so a wrong count has to stop the test here.
    ASSERT_EQ(p.transactions.size(), 2u);
    // The second row's posting date cannot be read, yet there is no warning: that column is
    // optional and is just left empty.
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(p.duplicateCount, 0);

    const Transaction& first = p.transactions[0];
    EXPECT_EQ(first.source.fileID, p.fileID);
    EXPECT_EQ(first.source.batchID, p.id);
    EXPECT_EQ(first.source.filename, "statement.csv");
    // Row numbers count from 1 and include the header, so the table's index 1 is row 2.
    EXPECT_EQ(first.source.row, 2);
    // The raw cells keep their blanks, unlike the description and amount taken from them.
    EXPECT_EQ(first.source.raw, (*p.rows)[1]);
    EXPECT_EQ(first.source.date, Calendar::date(2024, 8, 15));
    EXPECT_EQ(first.source.description, "WOOLWORTHS 1234 SYDNEY");
    EXPECT_EQ(first.source.amount, -4510);
    EXPECT_EQ(first.source.account, "Everyday");  // empty cell: the preview's account
    EXPECT_EQ(first.merchant, MerchantCleaner::clean("WOOLWORTHS 1234 SYDNEY"));
    EXPECT_EQ(first.postingDate, Calendar::date(2024, 8, 16));
    EXPECT_EQ(first.ownerID, owner);
    EXPECT_EQ(first.financialSourceID, source);
    EXPECT_EQ(first.currency, "NZD");
    EXPECT_GE(first.modifiedAt, before);
    EXPECT_TRUE(first.tags.empty());
    EXPECT_EQ(first.tax, TaxStatus::unreviewed);
    EXPECT_EQ(first.gst, GSTTreatment::review);
    EXPECT_EQ(first.kind, TransactionKind::unknown);
    EXPECT_EQ(first.confidence, Transaction::defaultConfidence);
    EXPECT_FALSE(first.duplicateOf);

    const Transaction& second = p.transactions[1];
    // A filled account cell wins over the account set on the preview.
    EXPECT_EQ(second.source.account, "Card 99");
    EXPECT_FALSE(second.postingDate);
    EXPECT_NE(second.id, first.id);
}

// Converted rows point at the table's cells instead of copying them; their stored form is
// that of the cells, and writing a cell never changes the table.
TEST(ImportPreview, RowsShareTheTablesCellsUntilOneIsWritten) {
    ImportPreview p = preview({{"Date", "Description", "Amount"}, {"15/08/2024", "A long description of a purchase", "-45.10"}},
                              columns(0, 0, 1, 2));
    p.rebuild({});
    ASSERT_EQ(p.transactions.size(), 1u);
    // A copy, so that the write further down can be checked against the preview's own transaction
    // as well as the table.
    Transaction row = p.transactions[0];
    EXPECT_TRUE(row.source.raw.sharesTable());
    // Compares addresses, not contents: equal text alone would not prove that nothing was copied.
    EXPECT_EQ(&row.source.raw.cells(), &(*p.rows)[1]);
    const std::string stored = encodeJsonText(row);
    EXPECT_NE(stored.find(R"("raw":["15/08/2024","A long description of a purchase","-45.10"])"), std::string::npos);
    // Decoding and encoding again gives the same text, so a row read from storage, which has no
    // table to point at, is stored just like a shared one.
    EXPECT_EQ(encodeJsonText(decodeJson<Transaction>(stored)), stored);

    // Detaches the cells from the table while keeping them equal; the different address below
    // proves the copy.
    const SourceCells own = row.source.raw.owned();
    EXPECT_FALSE(own.sharesTable());
    EXPECT_EQ(own, row.source.raw);
    EXPECT_NE(&own.cells(), &row.source.raw.cells());

    // The first write gives this row its own cells. If it went through to the table, the preview's
    // transaction and later conversions would see the edit.
    row.source.raw[1] = "Edited";
    EXPECT_FALSE(row.source.raw.sharesTable());
    EXPECT_EQ(row.source.raw, (std::vector<std::string>{"15/08/2024", "Edited", "-45.10"}));
    EXPECT_EQ((*p.rows)[1][1], "A long description of a purchase");
    EXPECT_EQ(p.transactions[0].source.raw[1], "A long description of a purchase");
    // Own cells shared by a copy are copied before a write too.
    SourceCells written = own;
    written[0] = "16/08/2024";
    EXPECT_EQ(own[0], "15/08/2024");
    EXPECT_EQ(written, (std::vector<std::string>{"16/08/2024", "A long description of a purchase", "-45.10"}));
}

TEST(ImportPreview, ReportsSkippedRowsAsWarnings) {
    ImportPreview p = preview({{"Statement"},
                               {""},
                               {"Date", "Description", "Amount"},
                               {"31/02/2024", "Bad date", "1.00"},
                               {"  ", " ", ""},
                               {},
                               {"1/8/2024", "", "abc"},
                               {"1/8/2024", "", "1.00"},
                               {"1/8/2024", "Empty amount", ""},
                               {"1/8/2024", "Fine", "(2.50)"}},
                              columns(2, 0, 1, 2));
    p.rebuild({});
    // Rows above the header, blank rows and rows without cells are passed over in silence. Numbers
    // still count them all, so the first bad row at index 3 is row 4. Row 7 lacks a description
    // and has a bad amount, but only the amount is reported, since the first problem found ends
    // the row.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{"Row 4: Invalid date \xE2\x80\x98" "31/02/2024\xE2\x80\x99",
                                                    "Row 7: Invalid monetary value: abc", "Row 8: Missing description",
                                                    "Row 9: Invalid monetary value: "}));
    // Parentheses mark a negative amount, so (2.50) becomes -250.
    EXPECT_EQ(amounts(p), (std::vector<std::int64_t>{-250}));
}

TEST(ImportPreview, ReadsDatesByFormatAndSpreadsheetDayNumbers) {
    // The rows mix written dates with day numbers at the limits: 0 and 100001 lie just outside the
    // accepted range and 100000 is its last value. 45519.75 carries a time of day, which is
    // dropped.
    const Table rows = {{"2024-08-15", "a", "1"}, {"08/15/2024", "b", "1"}, {"15/08/2024", "c", "1"},
                        {"45519", "d", "1"}, {"45519.75", "e", "1"}, {"0", "f", "1"}, {"100001", "g", "1"}, {"100000", "h", "1"}};
    {
        ImportPreview p = preview(rows, columns(-1, 0, 1, 2));
        p.dateFormat = "dd/MM/yyyy";
        p.rebuild({});
        // "-" lets the fixed formats try; day numbers only in workbooks and tsv or txt files.
        EXPECT_EQ(days(p), (std::vector<std::string>{"2024-08-15", "2024-08-15"}));
        EXPECT_EQ(p.warnings.front(), "Row 2: Invalid date \xE2\x80\x98" "08/15/2024\xE2\x80\x99");
        // Eight rows less the two converted ones: the month-first date and all five day numbers
        // are refused for a CSV file.
        EXPECT_EQ(p.warnings.size(), 6u);
    }
    // The upper-case XLS shows that letter case in the extension does not matter.
    for (const char* file : {"statement.xlsx", "statement.XLS", "statement.tsv", "statement.txt"}) {
        SCOPED_TRACE(file);
        ImportPreview p = preview(rows, columns(-1, 0, 1, 2), file);
        p.rebuild({});
        // Rows 1, 3, 4, 5 and 8 convert. Day 45519 is 2024-08-15, with or without its fraction,
        // and day 100000 is 2173-10-14.
        EXPECT_EQ(days(p), (std::vector<std::string>{"2024-08-15", "2024-08-15", "2024-08-15", "2024-08-15", "2173-10-14"}));
        EXPECT_EQ(p.warnings, (std::vector<std::string>{"Row 2: Invalid date \xE2\x80\x98" "08/15/2024\xE2\x80\x99",
                                                        "Row 6: Invalid date \xE2\x80\x98" "0\xE2\x80\x99",
                                                        "Row 7: Invalid date \xE2\x80\x98" "100001\xE2\x80\x99"}));
    }
}

TEST(ImportPreview, ComputesAmountsFromDebitAndCredit) {
    const Table rows = {{"1/8/2024", "a", "12.50", ""}, {"1/8/2024", "b", "", "(30.00)"}, {"1/8/2024", "c", "", ""},
                        {"1/8/2024", "d", "-5.00", "10.00"}, {"1/8/2024", "e", "x", "y"}};
    ImportPreview p = preview(rows, columns(-1, 0, 1, -1, 2, 3));
    p.rebuild({});
    // Signs in the two columns are ignored and the amount is credit less debit. Row 4 has a debit
    // of -5.00 and a credit of 10.00, so 1000 - 500 gives 500; a credit of (30.00) still counts as
    // 3000. Two empty cells give 0 and no warning, unlike an empty amount cell.
    EXPECT_EQ(amounts(p), (std::vector<std::int64_t>{-1250, 3000, 0, 500}));
    // The credit cell is read first.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{"Row 5: Invalid monetary value: y"}));

    // With an amount column mapped as well, only the amount counts.
    ImportPreview both = preview({{"1/8/2024", "a", "12.50", "99.00", "7.00"}}, columns(-1, 0, 1, 4, 2, 3));
    both.rebuild({});
    EXPECT_EQ(amounts(both), (std::vector<std::int64_t>{700}));
}

TEST(ImportPreview, LinksPossibleDuplicates) {
    const Table rows = {{"1/8/2024", "COFFEE CLUB", "-4.50"}, {"1/8/2024", "COFFEE CLUB", "-4.50"}, {"2/8/2024", "OTHER", "-9.00"}};
    ImportPreview p = preview(rows, columns(-1, 0, 1, 2));
    p.rebuild({});
    // One pair counts once: the later row points to the earlier one, and the earlier row stays
    // without a link.
    EXPECT_EQ(p.duplicateCount, 1);
    EXPECT_FALSE(p.transactions[0].duplicateOf);
    EXPECT_EQ(p.transactions[1].duplicateOf, p.transactions[0].id);

    // Against the library: the earlier import of the same line.
    RecordList<Transaction> library{p.transactions[2]};
    ImportPreview again = preview({{"2/8/2024", "OTHER", "-9.00"}}, columns(-1, 0, 1, 2));
    again.rebuild(library);
    EXPECT_EQ(again.duplicateCount, 1);
    EXPECT_EQ(again.transactions[0].duplicateOf, library[0].id);

    // Each rebuild starts again.
    again.rebuild({});
    EXPECT_EQ(again.duplicateCount, 0);
    EXPECT_EQ(again.transactions.size(), 1u);
}

TEST(ImportPreview, RefusesAnIncompleteMappingOrAFileWithoutRows) {
    const Table rows = {{"Date", "Description", "Amount"}, {"1/8/2024", "a", "1.00"}};
    struct Case {
        const char* name;
        ColumnMapping mapping;
        std::string message;
    };
    // The two header limits differ. Index 2 equals the number of rows and is refused as a mapping;
    // index 1 is a real row, but nothing follows it, so the refusal is about missing transactions.
    const Case cases[] = {
        {"no date", columns(0, -1, 1, 2), mapFirst},
        {"no description", columns(0, 0, -1, 2), mapFirst},
        {"no amount, debit or credit", columns(0, 0, 1, -1), mapFirst},
        {"credit alone", columns(0, 0, 1, -1, -1, 2), "accepted"},
        {"header row below -1", columns(-2, 0, 1, 2), mapFirst},
        {"header row past the rows", columns(2, 0, 1, 2), mapFirst},
        {"last row as header", columns(1, 0, 1, 2), nothingValid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportPreview p = preview(rows, columns(-1, 0, 1, 2));
        // A successful conversion comes first, leaving one transaction and one warning for the
        // heading row. The refused mapping must clear both, so a caller never sees results of the
        // previous mapping.
        p.rebuild({});
        p.mapping = c.mapping;
        EXPECT_EQ(failure(p), c.message);
        if (c.message == mapFirst) {
            EXPECT_TRUE(p.transactions.empty());
            EXPECT_TRUE(p.warnings.empty());
        }
    }
    ImportPreview bad = preview({{"x", "y", "z"}, {"1/8/2024", "", "1"}}, columns(-1, 0, 1, 2));
    EXPECT_EQ(failure(bad), nothingValid);
    // Unlike a refused mapping, a file without valid rows keeps its warnings, because they tell
    // which rows failed and why.
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{"Row 1: Invalid date \xE2\x80\x98x\xE2\x80\x99", "Row 2: Missing description"}));
}

TEST(ImportPreview, NamesTheLayoutForSavedMappings) {
    // The header cells are joined as they stand, so the blank before Description belongs to the
    // key and a layout without it is a different one.
    EXPECT_EQ(preview({{"Date", " Description", "Amount"}, {"x"}}, columns(0, 0, 1, 2)).templateKey(), "Date| Description|Amount");
    EXPECT_EQ(preview({{"t"}, {"Date", "Amount"}}, columns(1, 0, -1, 1)).templateKey(), "Date|Amount");
    // Without a header the key holds the number of cells in the first row. Its contents stay out,
    // or each month's statement would look like a new layout.
    EXPECT_EQ(preview({{"15/08/2024", "COFFEE", "-4.50", "1200.00"}}, columns(-1, 0, 1, 2)).templateKey(), "headerless|4");
    EXPECT_EQ(preview({}, columns(-1, 0, 1, 2)).templateKey(), "headerless|0");
}
