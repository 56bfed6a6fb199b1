// The export confirmation and the plain transaction export through the Store.
#include "LorrimaxCore/exports/ExportService.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Drives the store's export confirmation and transaction export with scripted dialog answers. A
// test queues button indexes in alertAnswers and file locations in saveAnswers before a call, then
// reads back the recorded alerts and save names and the store's error and notice. An export asks
// for confirmation first and for a location second, so a declined confirmation needs no save
// answer. The rows built here share one date and differ in description, cents and currency, which
// is what the totals and the written columns depend on.
Transaction row(const std::string& description, std::int64_t cents, const std::string& currency = "AUD") {
    Transaction t = transaction(description, cents, Calendar::date(2024, 8, 15));
    t.currency = currency;
    return t;
}

class ExportOperations : public AustralianOperationsTest {
protected:
    TemporaryFolder destination;
    // 5000 cents in and 2000 cents out, so the expected text reads Net $30.00, Money in $50.00 and
    // Money out $20.00.
    RecordList<Transaction> rows{row("CLIENT PAYMENT", 5000), row("OFFICEWORKS", -2000)};
};

TEST_F(ExportOperations, TheConfirmationNamesTheScopeCountsAndTotals) {
    const std::string final = "Export these records?", draft = "Export a draft with outstanding checks?";
    const std::vector<std::string> finalButtons{"Continue export", "Cancel"}, draftButtons{"Export draft", "Cancel"};
    const std::string totals = "2 transactions · Net $30.00\nMoney in $50.00 · Money out $20.00";
    // The profile's currency differs from the rows' AUD, so the case without rows can show that
    // the profile is the fallback, while the other cases show that rows keep their own currency.
    change([](AppData& d) { d.editWorkflow().setup.currency = "NZD"; });
    struct Case {
        const char* name;
        RecordList<Transaction> rows;
        std::vector<std::string> issues;
        // Left empty, the issues decide: none gives the final wording, one or more gives the draft
        // wording. A value overrides that in either direction.
        std::optional<bool> draft;
        std::string title;
        std::string informative;
        std::vector<std::string> buttons;
    };
    // In the two-currency case AUD has 5000 in and nothing out, so it still lists $0.00 out; USD
    // has 1000 in and 2000 out, a net of -1000. The count of 3 spans both currencies.
    const Case cases[] = {
        {"final", rows, {}, std::nullopt, final, "Scope\n\n" + totals, finalButtons},
        {"issues make a draft", rows, {"3 × Missing evidence"}, std::nullopt, draft,
         "Scope\n\n" + totals + "\n\n3 × Missing evidence", draftButtons},
        {"final with issues", rows, {"One", "Two"}, false, final, "Scope\n\n" + totals + "\n\nOne\nTwo", finalButtons},
        {"draft without issues", rows, {}, true, draft, "Scope\n\n" + totals, draftButtons},
        {"no rows: the profile's currency", {}, {}, std::nullopt, final,
         "Scope\n\n0 transactions · Net " + Money::currency(0, "NZD") + "\nMoney in " + Money::currency(0, "NZD") +
             " · Money out " + Money::currency(0, "NZD"),
         finalButtons},
        // Each currency is totalled on its own.
        {"two currencies", {row("A", 5000), row("B", -2000, "USD"), row("C", 1000, "USD")}, {}, std::nullopt, final,
         "Scope\n\n3 transactions · Net $50.00, " + Money::currency(-1000, "USD") + "\nMoney in $50.00, " +
             Money::currency(1000, "USD") + " · Money out $0.00, " + Money::currency(2000, "USD"),
         finalButtons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panels keep alerts from earlier calls, so without this the size check and index 0
        // would refer to a previous case.
        panels->alerts.clear();
        panels->alertAnswers.push_back(0);
        EXPECT_TRUE(store->confirmExport(c.rows, "Scope", c.issues, c.draft));
        ASSERT_EQ(panels->alerts.size(), 1u);
        EXPECT_EQ(panels->alerts[0].title, c.title);
        EXPECT_EQ(panels->alerts[0].informative, c.informative);
        EXPECT_EQ(panels->alerts[0].buttons, c.buttons);
    }
    // Only the first button goes on.
    for (const std::optional<std::size_t> answer : {std::optional<std::size_t>(1), std::optional<std::size_t>()}) {
        // Index 1 is Cancel; the empty value is an alert that ends without a chosen button. Both
        // must count as a refusal.
        panels->alertAnswers.push_back(answer);
        EXPECT_FALSE(store->confirmExport(rows, "Scope", {}, std::nullopt));
    }
}

TEST_F(ExportOperations, TotalsTooLargeToAddExactlyRefuseTheExportBeforeAnythingIsAsked) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        RecordList<Transaction> rows;
    };
    // In the first case the net comes back to exactly most, but money in is most + 1. The second
    // mirrors it for money out. In the third a USD row stands between two AUD rows, whose sum is
    // still most + 1.
    const Case cases[] = {
        {"money in", {row("A", most), row("B", -1), row("C", 1)}},
        {"money out", {row("A", -most), row("B", 1), row("C", -1)}},
        {"net", {row("A", most), row("B", most, "USD"), row("C", 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's message, which has the same text and would otherwise satisfy
        // the check below.
        store->setError(std::nullopt);
        EXPECT_FALSE(store->confirmExport(c.rows, "Scope", {}, std::nullopt));
        EXPECT_EQ(store->error(), "These amounts are too large to total exactly.");
        EXPECT_TRUE(panels->alerts.empty());
    }
    // Each currency is its own total: the same amounts in two currencies are fine.
    panels->alertAnswers.push_back(0);
    EXPECT_TRUE(store->confirmExport({row("A", most), row("B", 1, "USD")}, "Scope", {}, std::nullopt));
}

TEST_F(ExportOperations, RowsAreWrittenWhereTheUserChoosesInTheFormatOfTheName) {
    // Taken without the audit part, so the comparison at the end makes no claim about audit
    // entries.
    const std::string library = withoutAudit(store->data());
    const auto steps = store->undoCount();

    // Declined, or no location: nothing is asked further and nothing is said.
    panels->alertAnswers.push_back(1);
    store->exportRows(rows, "xlsx", ExportService::fields);
    panels->alertAnswers.push_back(0);
    panels->saveAnswers.push_back(std::nullopt);
    store->exportRows(rows, "xlsx", ExportService::fields);
    // Two calls but one name: the declined export never reached the save panel.
    EXPECT_EQ(panels->saveNames, std::vector<std::string>{"wexlet_Transactions.xlsx"});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the totals follow the scope text.
    EXPECT_EQ(panels->alerts[0].informative.rfind("Exactly the displayed/export-selected records\n\n", 0), 0u);
    EXPECT_EQ(store->notice(), "");

    // The name decides: a workbook, or CSV for an extension "CSV" in capitals.
    const auto book = destination / "rows.xlsx";
    const auto text = destination / "rows.CSV";
    // Both calls pass "xlsx" as the format, so the CSV output of the second can come only from the
    // chosen file name.
    for (const auto& file : {book, text}) {
        panels->alertAnswers.push_back(0);
        panels->saveAnswers.push_back(file);
        store->exportRows(rows, "xlsx", {"Merchant", "Amount"});
        EXPECT_FALSE(store->error());
        EXPECT_EQ(store->notice(), "Exported 2 transactions");
    }
    const Json sheets = workbookCells(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0][0], "Transactions");
    EXPECT_EQ(sheets[0][1][0], Json::array({"Merchant", "Amount"}));
    // The header and two transactions.
    EXPECT_EQ(sheets[0][1].size(), 3u);
    // The quoted header is 10 + 1 + 8 = 19 characters, which leaves the line ending and the rows
    // out of the comparison.
    EXPECT_EQ(readFile(text).substr(0, 19), "\"Merchant\",\"Amount\"");

    // A location that cannot be written is reported.
    panels->alertAnswers.push_back(0);
    // The parent folder does not exist, so the write fails after both questions were answered.
    panels->saveAnswers.push_back(destination / "missing" / "rows.csv");
    store->exportRows(rows, "csv", ExportService::fields);
    ASSERT_TRUE(store->error());

    // Exports never change the library.
    EXPECT_EQ(withoutAudit(store->data()), library);
    EXPECT_EQ(store->undoCount(), steps);
}

// A text longer than a spreadsheet cell holds is cut in the workbook, and the notice says so.
TEST_F(ExportOperations, TheNoticeCountsCellsCutToWhatACellHolds) {
    Transaction withNotes = row("OFFICEWORKS", -2000);
    withNotes.notes = std::string(33'000, 'n');
    // The long description and the long notes sit in different rows, so the exported columns alone
    // decide whether zero, one or two cells are cut.
    const RecordList<Transaction> longRows{row(std::string(40'000, 'm'), 5000), withNotes};
    struct Case {
        const char* name;
        std::vector<std::string> fields;
        std::string notice;
    };
    const Case cases[] = {
        {"none cut", {"Amount"}, "Exported 2 transactions"},
        {"one cut", {"Merchant", "Amount"},
         "Exported 2 transactions. 1 cell was cut to 32,767 characters, the most a spreadsheet cell holds."},
        {"two cut", {"Merchant", "Notes"},
         "Exported 2 transactions. 2 cells were cut to 32,767 characters, the most a spreadsheet cell holds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panels->alertAnswers.push_back(0);
        // Each case overwrites the same workbook, so the cells read after the loop are those of
        // the last case, Merchant and Notes.
        panels->saveAnswers.push_back(destination / "long.xlsx");
        store->exportRows(longRows, "xlsx", c.fields);
        EXPECT_FALSE(store->error());
        EXPECT_EQ(store->notice(), c.notice);
    }
    const Json sheets = workbookCells(destination / "long.xlsx");
    // Index 0 is the header, so the transactions start at 1. The first has no notes and gives an
    // empty cell.
    EXPECT_EQ(sheets[0][1][1], Json::array({std::string(32'767, 'm'), ""}));
    EXPECT_EQ(sheets[0][1][2], Json::array({"OFFICEWORKS", std::string(32'767, 'n')}));
}

}  // namespace
