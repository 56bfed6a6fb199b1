/*
 * Exercises the chain that turns transactions into export files: values makes the text cells of
 * one transaction, table picks columns from them under a header, and current writes the result as
 * CSV or as a workbook, depending on the extension. The tests follow that order, so a wrong cell
 * shows up before the file tests run. Cells belong to columns by position, so fields and values
 * must keep the same order, and the workbook checks rely on fixed column numbers too. Output goes
 * into a TempFolder and is read back through the exports_test helpers.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::row;

namespace {

// Finds a cell by its heading, so the cases in CellRules don't depend on column numbers. The match
// is exact, and the index found in fields is used on values, which holds as long as both have the
// same length and order.
std::string cell(const Transaction& t, const std::string& column) {
    const auto values = ExportService::values(t);
    for (std::size_t i = 0; i < ExportService::fields.size(); ++i)
        if (ExportService::fields[i] == column) return values[i];
    // ADD_FAILURE records the failure and carries on, so an unknown column fails the test even
    // where the expected cell is the empty string returned below.
    ADD_FAILURE() << "no column " << column;
    return {};
}

}  // namespace

TEST(ExportService, FieldsAreTheTwentySevenColumnsInOrder) {
    const std::vector<std::string> expected{
        "Date",        "Merchant",    "Original description", "Amount",         "Account",     "Tags",
        "Category",    "Tax status",  "ATO category",         "GST treatment",  "GST amount",  "GST confirmed",
        "Work %",      "Business %",  "Reimbursement",        "Potential claim", "Receipt IDs", "Tagged",
        "Notes",       "Source file", "Source row",           "Transaction ID", "Kind",        "Excluded",
        "Owner ID",    "Financial source ID", "Currency"};
    EXPECT_EQ(ExportService::fields, expected);
}

TEST(ExportService, ValuesOfAFullTransaction) {
    // Half an hour before midnight on the last day of June: the Date cell must keep that day and
    // not slip into July through a time zone shift.
    Transaction t = row(-123456, Calendar::date(2025, 6, 30, 23, 30), TransactionKind::capital, {"Tax", "Work"});
    t.id = *UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    t.merchant = "=Officeworks";
    t.source.description = "CARD 1234 OFFICEWORKS";
    t.source.account = "Visa";
    t.source.filename = "visa.csv";
    t.source.row = 42;
    t.category = "Equipment";
    t.tax = TaxStatus::accountant;
    t.atoCategory = "Other work-related expenses";
    t.gst = GSTTreatment::gst;
    t.gstConfirmed = true;
    t.workPercent = 60;
    t.businessPercent = 0;
    t.reimbursement = 1000;
    t.receiptIDs = {*UUID::parse("11111111-2222-4333-8444-555555555555"), *UUID::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee")};
    t.notes = " keep  as is ";
    t.excluded = false;
    t.ownerID = *UUID::parse("00000000-0000-4000-8000-000000000001");
    t.currency = "AUD";

    // GST is an eleventh of the amount: 123456 / 11 = 11223.27, written as 112.23. The claim takes
    // the work share first and the reimbursement after it: 123456 * 60% = 74073.6, less 1000 is
    // 73073.6, written as 730.74; the other order would give 734.74. UUIDs come out in upper case,
    // and the leading = of the merchant is still untouched at this stage.
    const std::vector<std::string> expected{
        "2025-06-30", "=Officeworks", "CARD 1234 OFFICEWORKS", "-1234.56", "Visa", "Tax; Work", "Equipment",
        "Needs Accountant", "Other work-related expenses", "GST", "112.23", "true", "60", "0", "10.00",
        "730.74", "11111111-2222-4333-8444-555555555555; AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", "true",
        " keep  as is ", "visa.csv", "42", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "Capital purchase", "false",
        "00000000-0000-4000-8000-000000000001", "", "AUD"};
    EXPECT_EQ(ExportService::values(t), expected);
}

TEST(ExportService, CellRules) {
    // Less than a dollar out: the minus sign has to survive although the whole-dollar part is
    // zero.
    Transaction plain = row(-5, day(2024, 8, 1), TransactionKind::purchase, {});
    Transaction gstFree = row(-550, day(2024, 8, 1));
    gstFree.gst = GSTTreatment::free;
    gstFree.actualGST = 50;
    Transaction gst = row(-550, day(2024, 8, 1));
    gst.gst = GSTTreatment::gst;
    Transaction income = row(250000, day(2024, 8, 1), TransactionKind::sale);
    // Too large for 32 bits, so a narrowed amount would show up here as well as a thousands
    // separator.
    Transaction large = row(-123456789012, day(2024, 8, 1));

    struct Case {
        const char* name;
        Transaction t;
        std::string column;
        std::string expected;
    };
    const Case cases[] = {
        {"no tags", plain, "Tags", ""},
        {"untagged", plain, "Tagged", "false"},
        {"unreviewed tax", plain, "Tax status", "Tax not assessed"},
        {"five cents out", plain, "Amount", "-0.05"},
        {"no owner", plain, "Owner ID", ""},
        {"no source", plain, "Financial source ID", ""},
        {"no receipts", plain, "Receipt IDs", ""},
        {"GST-free ignores its GST", gstFree, "GST amount", "0.00"},
        {"an eleventh of 5.50", gst, "GST amount", "0.50"},
        {"income has no claim", income, "Potential claim", "0.00"},
        {"no digit grouping", large, "Amount", "-1234567890.12"},
        {"unclassified kind", row(1, day(2024, 8, 1), TransactionKind::unknown), "Kind", "Unclassified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.t, c.column), c.expected);
    }
}

TEST(ExportService, TableResolvesTheSelection) {
    const Transaction a = row(-1234, day(2024, 8, 1));
    const Transaction b = row(500, day(2024, 8, 2), TransactionKind::sale);
    // Unknown headings are dropped, a repeated one is written again and the match is
    // case-sensitive, so five requested columns leave three.
    const auto table = ExportService::table(RecordList<Transaction>{a, b}, {"Amount", "Date", "Balance", "Amount", "amount"});
    const std::vector<std::vector<std::string>> expected{
        {"Amount", "Date", "Amount"}, {"-12.34", "2024-08-01", "-12.34"}, {"5.00", "2024-08-02", "5.00"}};
    EXPECT_EQ(table, expected);

    EXPECT_EQ(ExportService::table({}, ExportService::fields),
              (std::vector<std::vector<std::string>>{ExportService::fields}));
    // With no known column left, the header and the data row are still there, both empty: the
    // number of rows follows the transactions, not the columns.
    const auto none = ExportService::table(RecordList<Transaction>{a}, {"Balance"});
    EXPECT_EQ(none, (std::vector<std::vector<std::string>>{{}, {}}));
    const auto all = ExportService::table(RecordList<Transaction>{a}, ExportService::fields);
    EXPECT_EQ(all[1], ExportService::values(a));
}

TEST(ExportService, CurrentWritesCsvForAnyCaseOfTheExtension) {
    exports_test::TempFolder folder;
    Transaction formula = row(-1234, day(2024, 8, 1));
    // A spreadsheet would run this text as a formula, so the CSV cell gets an apostrophe in front.
    // The quotes, comma and line break in the notes must come back unchanged.
    formula.merchant = "=HYPERLINK(\"x\")";
    formula.notes = "line one\nline \"two\", with comma";
    const RecordList<Transaction> rows{formula, row(500, day(2024, 8, 2), TransactionKind::sale)};
    const std::vector<std::string> columns{"Date", "Merchant", "Amount", "Notes"};
    for (const char* name : {"out.csv", "OUT.CsV"}) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        // The old content must be replaced as a whole; leftover bytes would show up in the rows
        // read back.
        exports_test::writeFile(path, "an older export");
        ExportService::current(rows, path, columns);
        const auto read = exports_test::csvRows(path);
        const Json expected = Json::array({Json::array({"Date", "Merchant", "Amount", "Notes"}),
                                           Json::array({"2024-08-01", "'=HYPERLINK(\"x\")", "-12.34",
                                                        "line one\nline \"two\", with comma"}),
                                           Json::array({"2024-08-02", "Merchant", "5.00", ""})});
        EXPECT_EQ(read, expected);
    }
}

TEST(ExportService, CurrentWritesOneSheetWorkbookOtherwise) {
    exports_test::TempFolder folder;
    const RecordList<Transaction> rows{row(-1234, day(2024, 8, 1)), row(500, day(2024, 8, 2), TransactionKind::sale)};
    // Any other extension, or none at all, gives a workbook.
    for (const char* name : {"out.xlsx", "out.txt", "out"}) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        ExportService::current(rows, path, ExportService::fields);
        // A sheet reads back as name, rows and freeze cell, so book[0][1][1][3] is the Amount in
        // the first data row.
        const Json book = exports_test::workbook(path);
        ASSERT_EQ(exports_test::sheetNames(book), std::vector<std::string>{"Transactions"});
        EXPECT_EQ(book[0][2], "A2") << "the header row is frozen";
        const auto texts = exports_test::sheetTexts(book[0][1]);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0], ExportService::fields);
        EXPECT_EQ(book[0][1][1][3], -12.34) << "money is stored as a number";
        EXPECT_EQ(book[0][1][1][20], "0") << "a source row number stays text";
        EXPECT_EQ(texts[2][0], "2024-08-02");
        EXPECT_EQ(texts[2][22], "Sale");
    }
}

TEST(ExportService, CurrentLeavesTheDestinationOnFailure) {
    exports_test::TempFolder folder;
    const RecordList<Transaction> rows{row(-1234, day(2024, 8, 1))};
    // Both writers must fail on a missing parent folder and must not create it.
    EXPECT_THROW(ExportService::current(rows, folder / "missing/out.csv", ExportService::fields), std::exception);
    EXPECT_THROW(ExportService::current(rows, folder / "missing/out.xlsx", ExportService::fields), std::exception);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}
