// Statement shapes beyond a signed amount column or debit and credit columns: unsigned
// amounts with a direction column, signs written in the amount, balance and total lines,
// several currencies, and dates that read both ways.
#include <gtest/gtest.h>

#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "TestFiles.hpp"

using namespace wexlet;

namespace {

// Compared word for word with fileWarnings, so a change of the wording in the importer has to be
// made here too.
const std::string datesWarning = "The dates in this file read as day/month or month/day; check the date format.";

// The parts of a converted transaction that these tests compare, with the date as year-month-day
// text and the amount in cents. The defaulted equality is what lets whole vectors of lines be
// compared at once.
struct Line {
    std::string date;
    std::string description;
    std::int64_t amount;
    std::string currency;
    friend bool operator==(const Line&, const Line&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Line. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Line& l, std::ostream* os) { *os << l.date << " | " << l.description << " | " << l.amount << " | " << l.currency; }

// Reads preview.transactions, which rebuild fills, so call it only after a rebuild.
std::vector<Line> lines(const ImportPreview& preview) {
    std::vector<Line> out;
    for (const auto& t : preview.transactions) out.push_back({Day::text(t.date()), t.source.description, t.amount(), t.currency});
    return out;
}

// The fixture read and converted as the wizard does, against an empty library.
ImportPreview converted(const char* file, const std::string& currency = "AUD") {
    ImportPreview preview = ImportService::read(testfiles::fixture(std::string("statements/") + file));
    // Set before the rebuild, because rows without a currency of their own take the preview's.
    preview.currency = currency;
    preview.rebuild({});
    return preview;
}

// Rebuilds and returns the error's message, or "accepted" when nothing is thrown. The preview is
// taken by reference so that the caller can look at its transactions and fileWarnings after a
// refusal.
std::string refusal(ImportPreview& preview) {
    try {
        preview.rebuild({});
    } catch (const AppError& error) {
        return error.what();
    }
    return "accepted";
}

// Makes a preview straight from rows, with no file read and no column detection: the mapping is
// exactly the one passed in. Tests that do not set a currency expect AUD.
ImportPreview ofRows(Table rows, ColumnMapping mapping) {
    ImportPreview p;
    p.url = "/statements/statement.csv";
    p.rows = std::make_shared<const Table>(std::move(rows));
    p.mapping = mapping;
    return p;
}

// Rows and columns count from 0. A headerRow of -1 means the rows have no header, and an amount of
// -1 leaves that column out, as for a statement with debit and credit columns. Direction and
// currency are left unset for the caller to fill in.
ColumnMapping columns(std::int64_t headerRow, std::int64_t date, std::int64_t description, std::int64_t amount) {
    ColumnMapping m;
    m.headerRow = headerRow;
    m.date = date;
    m.description = description;
    m.amount = amount;
    return m;
}

}  // namespace

TEST(StatementShapes, ReadsEachShapeFromItsFile) {
    struct Case {
        const char* file;
        // The column numbers that reading the file is expected to detect; nullopt where no such
        // column should be proposed.
        std::optional<std::int64_t> direction;
        std::optional<std::int64_t> currency;
        std::vector<Line> lines;
        std::vector<std::string> warnings;
    };
    // Row numbers in warnings count from 1 and include the header. In balance-rows.csv the three
    // balance or total lines are skipped with a warning each, while TOTAL TOOLS MASCOT and Balance
    // transfer fee stay transactions.
    const Case cases[] = {
        {"unsigned-type-column.csv", 3, std::nullopt,
         {{"2024-08-15", "WOOLWORTHS 1234 SYDNEY", -4510, "AUD"},
          {"2024-08-16", "SALARY ACME PTY LTD", 250000, "AUD"},
          {"2024-08-17", "ATM WITHDRAWAL MASCOT", -10000, "AUD"},
          {"2024-08-18", "INTEREST", 42, "AUD"}},
         {}},
        {"headerless-dr-cr.csv", 3, std::nullopt,
         {{"2024-08-15", "WOOLWORTHS 1234 SYDNEY", -4510, "AUD"}, {"2024-08-16", "SALARY ACME PTY LTD", 250000, "AUD"}},
         {}},
        {"signs-in-text.csv", std::nullopt, std::nullopt,
         {{"2024-07-15", "SALARY ACME PTY LTD", 250000, "AUD"},
          {"2024-07-16", "WOOLWORTHS 1234 SYDNEY", -4510, "AUD"},
          {"2024-07-17", "BP CONNECT MASCOT", -6500, "AUD"},
          {"2024-07-18", "NETFLIX.COM", -1599, "AUD"},
          {"2024-07-19", "REFUND JB HI-FI", 12000, "AUD"}},
         {"Row 7: Invalid monetary value: -5.00 CR"}},
        {"balance-rows.csv", std::nullopt, std::nullopt,
         {{"2024-07-15", "WOOLWORTHS 1234 SYDNEY", -4510, "AUD"},
          {"2024-07-16", "TOTAL TOOLS MASCOT", -8900, "AUD"},
          {"2024-07-17", "Balance transfer fee", -500, "AUD"}},
         {"Row 2: Balance or total row", "Row 6: Balance or total row", "Row 7: Balance or total row"}},
        {"currency-column.csv", std::nullopt, 3,
         {{"2024-08-15", "AMAZON.COM", -4510, "USD"},
          {"2024-08-16", "WOOLWORTHS 1234 SYDNEY", -1200, "AUD"},
          {"2024-08-17", "PAYPAL *STEAM", -999, "USD"},
          {"2024-08-18", "CAFE ROMA", -450, "AUD"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportPreview preview = converted(c.file);
        // converted() does not touch these mappings, so they show what ImportService::read
        // detected by itself.
        EXPECT_EQ(preview.mapping.direction, c.direction);
        EXPECT_EQ(preview.mapping.currency, c.currency);
        EXPECT_EQ(lines(preview), c.lines);
        EXPECT_EQ(preview.warnings, c.warnings);
        EXPECT_TRUE(preview.fileWarnings.empty());
    }
}

// Each row keeps its own currency: a Canadian account's USD row is USD, never CAD, and rows in
// currencies the library does not keep refuse the whole file with a sentence naming them.
TEST(StatementShapes, KeepsEachRowsCurrencyOrRefusesTheFile) {
    const ImportPreview canadian = converted("currency-column.csv", "CAD");
    EXPECT_EQ(lines(canadian)[0].currency, "USD");
    EXPECT_EQ(lines(canadian)[1].currency, "AUD");
    EXPECT_EQ(lines(canadian)[3].currency, "CAD");  // an empty cell: the account's

    // Read without converted(), whose rebuild would throw before the preview could be examined.
    ImportPreview unheld = ImportService::read(testfiles::fixture("statements/currency-unheld.csv"));
    const std::string sentence = "Rows in EUR and NZD cannot be imported: the library keeps amounts in AUD, CAD, GBP and USD only.";
    EXPECT_EQ(refusal(unheld), sentence);
    // A refused file leaves no transactions behind, not even those of rows in a currency the
    // library keeps, and the sentence thrown is also kept as the file's warning.
    EXPECT_TRUE(unheld.transactions.empty());
    EXPECT_EQ(unheld.fileWarnings, std::vector<std::string>{sentence});

    // Without the currency column mapped, the rows would all take the account's currency:
    // refused until it is mapped, whichever way it came to be unmapped.
    for (const std::optional<std::int64_t> unmapped : {std::optional<std::int64_t>(), std::optional<std::int64_t>(-1)}) {
        // nullopt stands for a column that was not mapped, -1 for one the user chose to leave out;
        // both must be refused alike. Each round reads the file again, so it starts from a fresh
        // preview.
        ImportPreview usd = ImportService::read(testfiles::fixture("statements/currency-column.csv"));
        usd.mapping.currency = unmapped;
        const std::string held = "The Currency column holds USD: map it so each row keeps its own currency, not AUD.";
        EXPECT_EQ(refusal(usd), held);
        EXPECT_EQ(usd.fileWarnings, std::vector<std::string>{held});
        // The file holds both AUD and USD, and the message names the code that differs from the
        // account's. Switching the account to USD therefore turns the complaint from USD to AUD.
        usd.currency = "USD";
        // Set again so that the second rebuild starts from the same mapping, whatever the first
        // one left.
        usd.mapping.currency = unmapped;
        EXPECT_EQ(refusal(usd), "The Currency column holds AUD: map it so each row keeps its own currency, not USD.");
    }

    // The preview's own currency is whatever its account holds; only the file's codes are checked.
    ImportPreview own = ofRows({{"15/08/2024", "x", "1.00"}}, columns(-1, 0, 1, 2));
    // NZD is among the codes refused above when a file's currency column holds it.
    own.currency = "NZD";
    EXPECT_EQ(refusal(own), "accepted");
    EXPECT_EQ(own.transactions[0].currency, "NZD");

    // A cell that is no code is the row's own failure.
    ImportPreview bad = ofRows({{"Date", "Description", "Amount", "Currency"},
                                {"15/08/2024", "a", "1.00", "US$"},
                                {"16/08/2024", "b", "2.00", "usd"}},
                               columns(0, 0, 1, 2));
    bad.mapping.currency = 3;
    bad.rebuild({});
    // Only the bad row drops out: the next one is still converted, with its usd raised to USD. The
    // escaped bytes are curly quotation marks in UTF-8.
    EXPECT_EQ(bad.warnings, std::vector<std::string>{"Row 2: Invalid currency \xE2\x80\x98US$\xE2\x80\x99"});
    EXPECT_EQ(lines(bad), (std::vector<Line>{{"2024-08-16", "b", 200, "USD"}}));
}

TEST(StatementShapes, AppliesTheDirectionColumnAndRejectsRowsWithout) {
    ImportPreview p = ofRows({{"Date", "Description", "Amount", "Type"},
                              {"15/08/2024", "a", "45.10", "Debit"},
                              {"15/08/2024", "b", "(45.10)", "Debit"},
                              {"15/08/2024", "c", "-45.10", "credit"},
                              {"15/08/2024", "d", "12.50 CR", "D"},
                              {"15/08/2024", "e", "1.00", "Pending"},
                              {"15/08/2024", "f", "1.00", ""},
                              {"15/08/2024", "g", "x", "Pending"}},
                             columns(0, 0, 1, 2));
    // ofRows runs no detection, so the direction column has to be mapped by hand.
    p.mapping.direction = 3;
    p.rebuild({});
    // The indicator decides; the amount counts by its magnitude.
    EXPECT_EQ(lines(p), (std::vector<Line>{{"2024-08-15", "a", -4510, "AUD"},
                                           {"2024-08-15", "b", -4510, "AUD"},
                                           {"2024-08-15", "c", 4510, "AUD"},
                                           {"2024-08-15", "d", -1250, "AUD"}}));
    // Row 8 has both a bad amount and a bad indicator and reports the amount, so the amount is
    // read first. An empty indicator is refused like an unknown one, instead of leaving the sign
    // as written.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{"Row 6: Invalid debit/credit indicator \xE2\x80\x98Pending\xE2\x80\x99",
                                                    "Row 7: Invalid debit/credit indicator \xE2\x80\x98\xE2\x80\x99",
                                                    "Row 8: Invalid monetary value: x"}));

    // With debit and credit columns the direction column plays no part.
    ImportPreview split = ofRows({{"15/08/2024", "a", "4.50", "", "Credit"}}, columns(-1, 0, 1, -1));
    // The 4.50 stands in the debit column while the last cell says Credit. The result is -450, so
    // the column that holds the amount sets the sign.
    split.mapping.debit = 2;
    split.mapping.credit = 3;
    split.mapping.direction = 4;
    split.rebuild({});
    EXPECT_EQ(lines(split)[0].amount, -450);
    // Unmapped by the user's choice: the amounts stand as written.
    ImportPreview unmapped = converted("unsigned-type-column.csv");
    // -1 records a choice and is not the same as an unset mapping: rebuild must not detect the
    // column again. The first row then reads 4510 instead of -4510.
    unmapped.mapping.direction = -1;
    unmapped.rebuild({});
    EXPECT_EQ(lines(unmapped)[0].amount, 4510);
}

// A direction column is proposed only for unsigned amounts, and only a column that holds
// nothing but directions; a currency column from its header.
TEST(StatementShapes, DetectsTheDirectionAndCurrencyColumns) {
    struct Case {
        const char* name;
        Table rows;
        std::optional<std::int64_t> direction;
        std::optional<std::int64_t> currency;
    };
    // An empty expected value means that no column is proposed. A single negative amount, a sign
    // written in the text or one row without a direction is enough to rule the direction column
    // out, but wholly blank rows are passed over. With a header, its name must fit as well as the
    // values; without one, the values decide. The currency column is found from the header alone,
    // even with no data rows, and the first of two wins.
    const Case cases[] = {
        {"type column of directions", {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00", "DR"}, {"2/8/2024", "b", "2.00", "CR"}}, 3, {}},
        {"DR/CR header", {{"Date", "Narrative", "Amount", "DR/CR"}, {"1/8/2024", "a", "1.00", "D"}}, 3, {}},
        {"transaction type of withdrawals and deposits",
         {{"Transaction Type", "Date", "Description", "Amount"}, {"Withdrawal", "1/8/2024", "a", "1.00"}, {"DEPOSIT", "1/8/2024", "b", "1.00"}},
         0, {}},
        {"a negative amount: the amounts are signed",
         {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00", "DR"}, {"2/8/2024", "b", "-2.00", "CR"}}, {}, {}},
        {"a sign in the text: signed", {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00 DR", "DR"}}, {}, {}},
        {"type of other values", {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00", "EFTPOS"}}, {}, {}},
        {"one row without a direction", {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00", "DR"}, {"1/8/2024", "b", "1.00", ""}}, {}, {}},
        {"blank rows do not count", {{"Date", "Description", "Amount", "Type"}, {"1/8/2024", "a", "1.00", "DR"}, {"", "", "", ""}}, 3, {}},
        {"a column of directions under another header", {{"Date", "Description", "Amount", "Code"}, {"1/8/2024", "a", "1.00", "DR"}}, {}, {}},
        {"no data rows", {{"Date", "Description", "Amount", "Type"}}, {}, {}},
        {"debit and credit columns", {{"Date", "Description", "Debit", "Credit", "Type"}, {"1/8/2024", "a", "1.00", "", "DR"}}, {}, {}},
        {"headerless", {{"15/08/2024", "COFFEE SHOP", "4.50", "DR"}, {"16/08/2024", "SALARY", "10.00", "CR"}}, 3, {}},
        {"headerless and signed", {{"15/08/2024", "COFFEE SHOP", "-4.50", "DR"}}, {}, {}},
        {"currency header", {{"Date", "Description", "Amount", "Currency"}, {"1/8/2024", "a", "-1.00", "USD"}}, {}, 3},
        {"currency code header, first of two", {{"Currency Code", "Date", "Description", "Amount", "Currency"}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnMapping detected = ColumnMapping::detect(c.rows);
        EXPECT_EQ(detected.direction, c.direction);
        EXPECT_EQ(detected.currency, c.currency);
    }
}

// Dates such as 05/08/2024 say nothing of the order of day and month; the preview says so
// until the user chooses a format, also over the country's preset.
TEST(StatementShapes, WarnsOfDatesThatReadBothWays) {
    ImportPreview preview = ImportService::read(testfiles::fixture("statements/dates-both-ways.csv"));
    preview.rebuild({});
    EXPECT_EQ(preview.fileWarnings, std::vector<std::string>{datesWarning});
    EXPECT_TRUE(preview.warnings.empty());
    // Without a chosen format, 05/08/2024 is read with the day first, giving 5 August.
    EXPECT_EQ(lines(preview)[0].date, "2024-08-05");

    preview.dateFormat = "MM/dd/yyyy";  // the United States preset
    preview.rebuild({});
    // Choosing another format changes the date to 8 May but does not settle the doubt, so the
    // warning stays until dateFormatConfirmed is set.
    EXPECT_EQ(preview.fileWarnings, std::vector<std::string>{datesWarning});
    EXPECT_EQ(lines(preview)[0].date, "2024-05-08");
    preview.dateFormatConfirmed = true;
    preview.rebuild({});
    EXPECT_TRUE(preview.fileWarnings.empty());
    EXPECT_EQ(lines(preview)[0].date, "2024-05-08");

    struct Case {
        const char* name;
        std::vector<const char*> dates;
        bool warned;
    };
    // A date settles the order only if it converts: 13/08/2024 can only be day first, while
    // 31/02/2024 is no date at all, so its 31 proves nothing and the warning stays. 01/01/2024
    // gives the same day in both orders, so there is nothing to warn of. A day number such as
    // 45519 also ends the doubt.
    const Case cases[] = {
        {"every date both ways", {"05/08/2024", "7/8/24", "12-08-2024"}, true},
        {"one day above 12 settles it", {"05/08/2024", "13/08/2024"}, false},
        {"day and month the same read alike", {"01/01/2024", "02/02/2024"}, false},
        {"written months", {"5 Aug 2024", "7 Aug 2024"}, false},
        {"year first", {"2024-08-05", "2024-08-07"}, false},
        {"a spreadsheet day number", {"05/08/2024", "45519"}, false},
        {"rows that did not convert do not count", {"05/08/2024", "31/02/2024"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table rows;
        for (const char* date : c.dates) rows.push_back({date, "a", "1.00"});
        ImportPreview p = ofRows(rows, columns(-1, 0, 1, 2));
        // One of the cases holds a spreadsheet day number, so the preview gets a spreadsheet's
        // file name in place of the .csv that ofRows sets.
        p.url = "/statements/statement.xlsx";
        p.rebuild({});
        // Checks only whether there is a warning for the file; its wording is compared in the
        // first part of the test.
        EXPECT_EQ(!p.fileWarnings.empty(), c.warned);
    }
}
