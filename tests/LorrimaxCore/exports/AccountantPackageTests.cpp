/*
 * Builds whole accountant packs in temporary folders and reads them back: workbook sheets,
 * evidence manifest, read-me and chart. Library supplies one year of linked records in which kept
 * records sit beside near misses, such as a date one day late or another currency, so the exact
 * content of a sheet shows which rules filtered it. Tests pass data, a scope and the library root
 * to AccountantPackage::write. Its last argument asks for a draft, which may carry open issues; a
 * final pack is refused while checks are outstanding. Later tests use small data sets for empty
 * scopes, percentages and sheet names.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExportTestSupport.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::readFile;
using exports_test::row;
using exports_test::sheetTexts;
using exports_test::TempFolder;
using exports_test::writeFile;

namespace fs = std::filesystem;

namespace {

using K = TransactionKind;
using Texts = std::vector<std::vector<std::string>>;

const std::string caution =
    "No income or bank deposits have been added twice. YTD payslip figures are reference only. The graphical tag "
    "breakdown contains overlapping categories.";

// Returns the exception's message, or an empty string when f completes, so a refusal that did not
// happen shows up as a failed comparison with the expected text.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Reads the second column below the header row, where the transaction sheets hold the merchant. A
// row without that cell makes at(1) throw instead of reading out of bounds.
std::vector<std::string> merchants(const Texts& sheet) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < sheet.size(); ++i) out.push_back(sheet[i].at(1));
    return out;
}

// A row can come back without its empty trailing cells, hence the size check before r[1]. A
// missing label records a failure but lets the calling test carry on with an empty string.
std::string summaryValue(const Json& book, const std::string& label) {
    for (const auto& r : sheetTexts(exports_test::sheet(book, "Summary")))
        if (!r.empty() && r[0] == label) return r.size() > 1 ? r[1] : "";
    ADD_FAILURE() << "no row " << label;
    return {};
}

// The period includes the whole of its last day: the Library refund of 30 June 2025 belongs to it,
// the records of 1 July do not.
WorkspaceDefinition taxScope() {
    WorkspaceDefinition scope;
    scope.name = "Tax";
    scope.tags = {"Tax"};
    scope.from = "2024-07-01";
    scope.to = "2025-06-30";
    scope.includeTaxTools = true;
    return scope;
}

// A library of one financial year with owners, sources, income, tools, assets,
// receipts stored under the library folder and audit events.
struct Library {
    // Holds the files that the stored paths in data refer to, so it has to exist for as long as
    // packs are written from this data.
    TempFolder root;
    AppData data;
    OwnerEntity alex;
    OwnerEntity sam;
    FinancialSource card;
    // The transactions by index: 0 Officeworks, 1 BP, 2 Refund, 3 outside the range, 4 untagged.
    // Tests take ids and expected values from here.
    std::vector<Transaction> rows;
    Receipt receipt;
    Receipt payslip;
    Receipt powerBill;
    Receipt laptopInvoice;
    UUID laptopID;

    // Writes the bytes under root and records their digest and relative path, so the evidence can
    // be found and its copy compared with the manifest. The record is already in data on return;
    // changing the returned copy does not change it.
    Receipt stored(const char* name, const std::string& bytes) {
        Receipt r;
        r.filename = name;
        r.storedPath = std::string("Receipts/2024-08/") + name;
        r.sha256 = digest(bytes);
        writeFile(root / r.storedPath, bytes);
        data.receipts.push_back(r);
        return r;
    }

    Library() {
        alex.name = "Alex";
        sam.name = "Sam";
        card.name = "Visa card";
        card.ownerID = alex.id;
        // This reference is kept through the whole constructor; owners, sources, income and
        // mappings are written through it.
        WorkflowData& workflow = data.editWorkflow();
        workflow.owners = RecordList<OwnerEntity>{alex, sam};
        workflow.sources = RecordList<FinancialSource>{card};

        receipt = stored("officeworks.pdf", "%PDF officeworks");
        payslip = stored("payslip.pdf", "%PDF payslip");
        powerBill = stored("power.png", "png power bill");
        laptopInvoice = stored("laptop.pdf", "%PDF laptop");

        // Returns an index, not a reference, because a later push_back can reallocate rows.
        // Adjustments are made in rows and reach data with the copy taken after the last add, so a
        // new adjustment has to go before that copy.
        auto add = [&](const char* merchant, std::int64_t amount, Date date, std::vector<std::string> tags, K kind) {
            Transaction t = row(amount, date, kind, std::move(tags));
            t.merchant = merchant;
            t.ownerID = alex.id;
            t.financialSourceID = card.id;
            rows.push_back(t);
            return rows.size() - 1;
        };
        // The one finished row: receipt, confirmed tax status and the three checks are set. It
        // alone makes up the completed share, 1 of 3.
        const auto officeworks = add("Officeworks", -11000, day(2024, 7, 1), {"Tax", "Work & Office!"}, K::purchase);
        rows[officeworks].receiptIDs = {receipt.id};
        rows[officeworks].tax = TaxStatus::confirmed;
        rows[officeworks].allocationChecked = rows[officeworks].assetChecked = rows[officeworks].evidenceChecked = true;
        // 50.00 at 50 percent adds 25.00 to the work-related amount. Clearing the owner creates
        // the blocking issue, and having no receipt puts the row on the Missing Evidence sheet.
        const auto fuel = add("BP", -5000, day(2024, 8, 1), {"Tax", "Fuel"}, K::purchase);
        rows[fuel].workPercent = 50;
        rows[fuel].ownerID.reset();
        // Dated on the last day of the scope, so it is included. Its status puts it on the Needs
        // Accountant sheet, and its 20.00 does not reduce the work-related amount.
        const auto refund = add("Refund", 2000, day(2025, 6, 30), {"Tax"}, K::purchaseRefund);
        rows[refund].tax = TaxStatus::accountant;
        // One day past the scope. As rows[3] it also serves below as the target of an asset and an
        // audit event that must stay out with it.
        add("Outside the range", -100, day(2025, 7, 1), {"Tax"}, K::purchase);
        add("Untagged", -100, day(2024, 8, 1), {}, K::purchase);
        data.transactions = RecordList<Transaction>(rows);

        // The amounts are the same for each record, so Summary totals of 5000.00 and 1200.00 show
        // that exactly one was counted.
        auto income = [&](const char* employer, std::optional<UUID> owner, Date date, const char* state = "Confirmed",
                          const char* currency = "AUD") {
            IncomeRecord r;
            r.employer = employer;
            r.ownerID = owner;
            r.date = date;
            r.state = state;
            r.currency = currency;
            r.gross = 500000;
            r.withholding = 120000;
            r.net = 380000;
            r.ytdGross = 1500000;
            workflow.income.push_back(r);
            return r;
        };
        IncomeRecord salary = income("Acme", alex.id, day(2025, 6, 30));
        // Set on the stored record, because the lambda returned a copy. This link is what brings
        // the payslip into the evidence.
        workflow.income.edit(0).receiptID = payslip.id;
        // Near misses, in order: one day late, not confirmed, another currency, no owner, and an
        // owner who has no transaction in the scope.
        income("Next day", alex.id, day(2025, 7, 1));
        income("Extracted only", alex.id, day(2024, 9, 1), "Extracted");
        income("US dollars", alex.id, day(2024, 9, 1), "Confirmed", "USD");
        income("No owner", std::nullopt, day(2024, 9, 1));
        income("Sam's job", sam.id, day(2024, 9, 1));

        TaxToolRecord wfh;
        wfh.tool = "WFH";
        wfh.method = "Logbook";
        wfh.cost = 10001;
        // The share is capped at 100 percent: the expected estimate is the full cost of 100.01,
        // where an uncapped share would give about 150.
        wfh.workPercent = 150;
        wfh.units = 12;
        wfh.date = day(2024, 10, 1);
        wfh.label = "Home office";
        wfh.evidenceIDs = {powerBill.id};
        TaxToolRecord car;
        car.tool = "Car";
        car.method = "Cents per km";
        // This tool has no cost, so its estimate comes from units and rate: 100 * 0.88 = 88.00.
        car.units = 100;
        car.rate = 0.88;
        car.date = day(2024, 11, 1);
        // The new id keeps this a separate record from the one it copies; its date is one day past
        // the scope.
        TaxToolRecord late = wfh;
        late.id = UUID::random();
        late.date = day(2025, 7, 1);
        data.tools = RecordList<TaxToolRecord>{wfh, car, late};

        // Kept because its transaction is in scope. Its invoice is not among that row's receipts,
        // so it reaches the evidence through the asset link.
        Asset laptop;
        laptop.name = "Laptop";
        laptop.cost = 249900;
        laptop.transactionID = rows[officeworks].id;
        laptop.receiptID = laptopInvoice.id;
        laptopID = laptop.id;
        // Despite the variable's name it is linked, to the row outside the range, and so the
        // Assets sheet leaves it out.
        Asset unlinked = laptop;
        unlinked.id = UUID::random();
        unlinked.name = "Outside";
        unlinked.transactionID = rows[3].id;
        data.assets = RecordList<Asset>{laptop, unlinked};

        CategoryMapping fuelMapping;
        fuelMapping.tag = "Fuel";
        fuelMapping.functional = "Vehicle / Transport";
        fuelMapping.taxCategory = "Car expenses";
        fuelMapping.year = 2024;
        // The copies differ from the first mapping by country or by tag. Canada is not the pack's
        // country and no scoped row carries Groceries, so the sheet lists the first mapping alone.
        CategoryMapping canadian = fuelMapping;
        canadian.country = Country::canada;
        CategoryMapping otherTag = fuelMapping;
        otherTag.tag = "Groceries";
        workflow.mappings = RecordList<CategoryMapping>{fuelMapping, canadian, otherTag};

        // Tied to the BP row, so it appears in History. Its two copies point to a row outside the
        // scope and to no record, and both are left out.
        AuditEvent edit;
        edit.entityID = rows[fuel].id;
        edit.action = "Edit transaction";
        edit.date = Calendar::date(2024, 8, 2, 10, 15, 30);
        edit.before = "{\"workPercent\":100}";
        edit.after = "{\"workPercent\":50}";
        AuditEvent other = edit;
        other.entityID = rows[3].id;
        AuditEvent noEntity = edit;
        noEntity.entityID.reset();
        data.audit = RecordList<AuditEvent>{edit, other, noEntity};
    }
};

Json workbookOf(const fs::path& folder) { return exports_test::workbook(folder / "Accountant.xlsx"); }

}  // namespace

TEST(AccountantPackage, DraftPackWorkbook) {
    Library lib;
    TempFolder out;
    const fs::path pack = out / "Pack";
    AccountantPackage::write(lib.data, taxScope(), lib.root.path(), pack, true);
    const Json book = workbookOf(pack);

    // Nine fixed sheets precede the tag sheets, which are numbered in sorted tag order. Work &
    // Office! loses its two signs but keeps both spaces, hence the double space in the sheet name.
    EXPECT_EQ(exports_test::sheetNames(book),
              (std::vector<std::string>{"Summary", "All Transactions", "Reviewed expenses", "Refunds and adjustments",
                                        "Unresolved", "Income", "Issues", "Missing Evidence", "Needs Accountant", "1 Fuel",
                                        "2 Tax", "3 Work  Office", "Tag breakdown", "Assets", "WFH", "Car",
                                        "Category mapping", "History"}));

    const Texts summary = sheetTexts(exports_test::sheet(book, "Summary"));
    ASSERT_EQ(summary.size(), 14u);
    EXPECT_EQ(summary[0], (std::vector<std::string>{"Accountant preparation", "DRAFT"}));
    EXPECT_EQ(summary[1][0], "Scope");
    EXPECT_EQ(summary[1][1], taxScope().summary());
    // One of three rows is complete, and 100 / 3 is cut to 33. The work-related amount is 110.00 +
    // 50.00 * 50% = 135.00, without the refund; confirmed claims count Officeworks alone. Evidence
    // is 1 of 2, since the refund is not an expense.
    const Texts expectedTail{{"Country", "Australia"},
                             {"Currency", "AUD"},
                             {"Transactions", "3"},
                             {"Completion percent", "33"},
                             {"Blocking checks", "1"},
                             {"Warnings", "6"},
                             {"Confirmed gross income", "5000.00"},
                             {"Confirmed tax withheld", "1200.00"},
                             {"Potential work-related amount", "135.00"},
                             {"Confirmed transaction claims", "110.00"},
                             {"Evidence percent (expenses)", "50"},
                             {"Notice",
                              "Preparation checks are not a certification of tax eligibility. Tools/assets remain separate "
                              "to avoid double counting."}};
    EXPECT_EQ(Texts(summary.begin() + 2, summary.end()), expectedTail);

    const Texts all = sheetTexts(exports_test::sheet(book, "All Transactions"));
    // Taking the names from ExportService::fields avoids repeating them, but the fixed positions
    // 27 and 28 below assume 27 fields before the two added columns.
    std::vector<std::string> header = ExportService::fields;
    header.push_back("Owner");
    header.push_back("Financial source");
    EXPECT_EQ(all[0], header);
    EXPECT_EQ(merchants(all), (std::vector<std::string>{"Officeworks", "BP", "Refund"}));
    EXPECT_EQ(all[1][27], "Alex");
    EXPECT_EQ(all[1][28], "Visa card");
    EXPECT_EQ(all[2][27], "Unassigned") << "a row without an owner";

    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Reviewed expenses"))), std::vector<std::string>{"Officeworks"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Refunds and adjustments"))), std::vector<std::string>{"Refund"});
    // Refund has no receipt either, but this sheet does not list it.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Missing Evidence"))), std::vector<std::string>{"BP"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Needs Accountant"))), std::vector<std::string>{"Refund"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "1 Fuel"))), std::vector<std::string>{"BP"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "2 Tax"))),
              (std::vector<std::string>{"Officeworks", "BP", "Refund"}));
    // The amounts add up to 270.00, twice the real 135.00, because both expenses also carry the
    // tag Tax; this is the overlap the note warns of. The tag text is unchanged here, unlike in
    // the sheet names.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Tag breakdown")),
              (Texts{{"Tag", "Potential work-related amount", "Note"},
                     {"Fuel", "25.00", "Tags may overlap; do not sum as a claim"},
                     {"Tax", "135.00", "Tags may overlap; do not sum as a claim"},
                     {"Work & Office!", "110.00", "Tags may overlap; do not sum as a claim"}}));

    const Texts income = sheetTexts(exports_test::sheet(book, "Income"));
    ASSERT_EQ(income.size(), 2u) << "only confirmed AUD income of the scope's owners, up to the end day";
    EXPECT_EQ(income[0], (std::vector<std::string>{"Owner", "Employer", "Date", "Gross", "Withheld", "Net", "Pension",
                                                   "Allowances", "Deductions", "YTD gross reference", "YTD tax reference",
                                                   "Receipt ID", "Bank match"}));
    // Twelve cells under thirteen headings: the empty Bank match at the end is not returned, while
    // the empty YTD tax reference in the middle stays as an empty string.
    EXPECT_EQ(income[1], (std::vector<std::string>{"Alex", "Acme", "2025-06-30", "5000.00", "1200.00", "3800.00", "0.00",
                                                   "0.00", "0.00", "15000.00", "", lib.payslip.id.text()}));

    const Texts issues = sheetTexts(exports_test::sheet(book, "Issues"));
    EXPECT_EQ(issues[0], (std::vector<std::string>{"Transaction ID", "Severity", "Issue"}));
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Unresolved"))), (std::vector<std::string>{"BP", "Refund"}));
    // The blocking issue comes first and belongs to BP. The message names owner and source
    // together, although just the owner is missing on that row.
    EXPECT_EQ(issues[1], (std::vector<std::string>{lib.rows[1].id.text(), "Blocking", "Assign owner and financial source"}));

    // Library gives the laptop no share, treatment or method, so this row shows the defaults. The
    // empty notes cell is not returned.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Assets")),
              (Texts{{"Name", "Cost", "Work %", "Treatment", "Method", "Notes"},
                     {"Laptop", "2499.00", "100", "Needs accountant", "Unconfirmed"}}));
    // With a cost given, the estimate is that cost at the capped share; 12 units at a rate of 0
    // would give nothing.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "WFH")),
              (Texts{{"Date", "Description", "Method", "Units", "Rate", "Estimate", "Notes"},
                     {"2024-10-01", "Home office", "Logbook", "12.0", "0.0", "100.01"}}));
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Car")),
              (Texts{{"Date", "Description", "Method", "Units", "Rate", "Estimate", "Notes"},
                     {"2024-11-01", "", "Cents per km", "100.0", "0.88", "88.00"}}));
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Category mapping")),
              (Texts{{"Tag", "Functional category", "Authority category", "Country", "Effective year", "Source"},
                     {"Fuel", "Vehicle / Transport", "Car expenses", "Australia", "2024", "User mapping"}}));
    // Before and After carry the stored JSON text unchanged, and the time is written to the second
    // with a Z at the end.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "History")),
              (Texts{{"Date", "Record", "Action", "Before", "After"},
                     {"2024-08-02T10:15:30Z", lib.rows[1].id.text(), "Edit transaction", "{\"workPercent\":100}",
                      "{\"workPercent\":50}"}}));
}

TEST(AccountantPackage, DraftPackFolderEvidenceReadMeAndChart) {
    Library lib;
    TempFolder out;
    const fs::path pack = out / "Pack";
    AccountantPackage::write(lib.data, taxScope(), lib.root.path(), pack, true);

    const Json manifest = exports_test::csvRows(pack / "Evidence-manifest.csv");
    std::map<std::string, std::string> statusByID;
    // Row 0 holds the headings. The columns used are 0 for the receipt id, 2 for the path inside
    // the pack, 3 for the digest and 5 for the status. Hashing the exported file again shows that
    // the manifest describes the copy itself.
    for (std::size_t i = 1; i < manifest.size(); ++i) {
        statusByID[manifest[i][0].get<std::string>()] = manifest[i][5].get<std::string>();
        const std::string exportPath = manifest[i][2].get<std::string>();
        EXPECT_EQ(digest(readFile(pack / exportPath)), manifest[i][3].get<std::string>());
    }
    // The whole map is compared, so an unexpected receipt fails the test just as a missing one
    // does.
    EXPECT_EQ(statusByID, (std::map<std::string, std::string>{{lib.receipt.id.text(), "Copied"},
                                                              {lib.payslip.id.text(), "Copied"},
                                                              {lib.powerBill.id.text(), "Copied"},
                                                              {lib.laptopInvoice.id.text(), "Copied"}}))
        << "the rows' receipts plus income, tool and asset evidence";

    const std::string readMe = readFile(pack / AccountantPackage::readMeName);
    // The issue messages stand between these two parts; the checks fix the start and the end and
    // leave the messages open.
    EXPECT_TRUE(readMe.starts_with(taxScope().summary() + "\nDRAFT\n")) << readMe;
    EXPECT_TRUE(readMe.ends_with("\n" + caution));

    const std::string chart = readFile(pack / "Tag-breakdown.svg");
    // These cents equal the amounts on the Tag breakdown sheet, which holds chart and workbook to
    // the same totals.
    EXPECT_EQ(chart, AccountantPackage::tagChart({{"Fuel", 2500}, {"Tax", 13500}, {"Work & Office!", 11000}}, "AUD"));
    static const char* script = R"(
import json, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(json.dumps([c.attrib.get('width') for c in root if c.tag.endswith('rect')]))
)";
    // The first rect is the background. Tax, the largest at 13500, gets 450; Fuel gets 2500 /
    // 13500 * 450 = 83.33 and Work & Office! gets 11000 / 13500 * 450 = 366.67.
    EXPECT_EQ(exports_test::python(script, {(pack / "Tag-breakdown.svg").string()}),
              Json::array({"100%", "83.33333333333333", "450.0", "366.66666666666663"}));
}

TEST(AccountantPackage, RefusalsLeaveNothingBehind) {
    Library lib;
    TempFolder out;
    // BP still has no owner, so a final pack is refused, while the same data is accepted as a
    // draft in the tests above.
    EXPECT_EQ(errorOf([&] { AccountantPackage::write(lib.data, taxScope(), lib.root.path(), out / "Final", false); }),
              "Resolve all outstanding preparation checks before creating an accountant-ready pack.");
    EXPECT_FALSE(fs::exists(out / "Final"));

    // Working on a copy leaves lib.data unchanged for the cases below. Two currencies in scope are
    // refused even for a draft, because no conversion is made.
    AppData twoCurrencies = lib.data;
    twoCurrencies.transactions.edit(1).currency = "USD";
    EXPECT_EQ(errorOf([&] { AccountantPackage::write(twoCurrencies, taxScope(), lib.root.path(), out / "Draft", true); }),
              "Choose one currency for this pack. Exchange conversion is not inferred.");
    EXPECT_FALSE(fs::exists(out / "Draft"));

    // A reversed period is refused for a draft too, with the message that ValidatedDateRange
    // gives.
    WorkspaceDefinition backwards = taxScope();
    backwards.from = "2025-06-30";
    backwards.to = "2024-07-01";
    EXPECT_EQ(errorOf([&] { AccountantPackage::write(lib.data, backwards, lib.root.path(), out / "Draft", true); }),
              "From date must precede To date.");
    EXPECT_FALSE(fs::exists(out / "Draft"));

    // No row has this tag, and an empty scope counts as an outstanding check, so a final pack
    // cannot be made from it.
    WorkspaceDefinition empty = taxScope();
    empty.tags = {"Nothing"};
    EXPECT_EQ(errorOf([&] { AccountantPackage::write(lib.data, empty, lib.root.path(), out / "Final", false); }),
              "Resolve all outstanding preparation checks before creating an accountant-ready pack.");
}

TEST(AccountantPackage, FinalPackOfAReadyScope) {
    Library lib;
    AppData ready = lib.data;
    // Keeps Officeworks alone, the row with its checks done. Income, tools and assets remain in
    // the data, so the test also shows that these raise no issue that stops a final pack.
    ready.transactions = RecordList<Transaction>{lib.rows[0]};
    WorkspaceDefinition scope = taxScope();
    TempFolder out;
    AccountantPackage::write(ready, scope, lib.root.path(), out / "Pack", false);
    const Json book = workbookOf(out / "Pack");
    EXPECT_EQ(summaryValue(book, "Accountant preparation"), "Preparation checks complete");
    EXPECT_EQ(summaryValue(book, "Completion percent"), "100");
    EXPECT_EQ(readFile(out / "Pack" / AccountantPackage::readMeName),
              scope.summary() + "\nPreparation checks complete\n\n" + caution);
}

TEST(AccountantPackage, EmptyDraftPack) {
    TempFolder root;
    TempFolder out;
    WorkspaceDefinition scope = taxScope();
    // With the flag unset the pack still has 15 sheets: the 18 of the Library pack less its three
    // tag sheets.
    scope.includeTaxTools.reset();
    AppData data;
    AccountantPackage::write(data, scope, root.path(), out / "Pack", true);
    const Json book = workbookOf(out / "Pack");
    EXPECT_EQ(summaryValue(book, "Currency"), "AUD");
    EXPECT_EQ(summaryValue(book, "Transactions"), "0");
    // Nothing out of nothing is reported in two ways: completion is 0 for an empty scope, while
    // the evidence share is 100 when there are no expenses.
    EXPECT_EQ(summaryValue(book, "Completion percent"), "0");
    EXPECT_EQ(summaryValue(book, "Blocking checks"), "1");
    EXPECT_EQ(summaryValue(book, "Evidence percent (expenses)"), "100");
    EXPECT_EQ(summaryValue(book, "Potential work-related amount"), "0.00");
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Issues")),
              (Texts{{"Transaction ID", "Severity", "Issue"}, {"", "Blocking", "No transactions in the selected scope"}}));
    // The one row is the header.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Tag breakdown")).size(), 1u);
    EXPECT_EQ(exports_test::sheetNames(book).size(), 15u) << "no tag sheets";
    EXPECT_EQ(readFile(out / "Pack/Tag-breakdown.svg"), AccountantPackage::tagChart({}, "AUD"));
}

TEST(AccountantPackage, PercentagesAreTruncatedIntegerShares) {
    struct Case {
        std::size_t complete, total;
        const char* expected;
    };
    // The first case guards the arithmetic: 0.29 * 100 is 28.999999999999996 in double and would
    // be cut to 28, while 29 * 100 / 100 in integers is 29. 2 of 3 gives 66, so nothing is rounded
    // up.
    for (const Case c : {Case{29, 100, "29"}, Case{1, 3, "33"}, Case{2, 3, "66"}, Case{0, 7, "0"}}) {
        SCOPED_TRACE(c.expected);
        TempFolder root;
        TempFolder out;
        AppData data;
        WorkspaceDefinition scope;
        scope.name = "Household";
        scope.tags = {"Home"};
        // With the kind General isTaxScope is false. In this scope an owner, a source and a
        // receipt id are enough for a complete row, without the tax status and checks that Library
        // sets.
        scope.kind = "General";
        for (std::size_t i = 0; i < c.total; ++i) {
            Transaction t = row(-100, day(2024, 8, 1), K::purchase, {"Home"});
            // The same rows gain owner, source and receipt id together, so both percentages have
            // the same count and share one expected text.
            if (i < c.complete) {
                t.ownerID = UUID::random();
                t.financialSourceID = UUID::random();
                t.receiptIDs = {UUID::random()};  // no receipt record: listed, not copied
            }
            data.transactions.push_back(t);
        }
        // Written as a draft, because the incomplete rows leave checks open.
        AccountantPackage::write(data, scope, root.path(), out / "Pack", true);
        const Json book = workbookOf(out / "Pack");
        EXPECT_EQ(summaryValue(book, "Completion percent"), c.expected);
        EXPECT_EQ(summaryValue(book, "Evidence percent (expenses)"), c.expected);
    }
}

TEST(AccountantPackage, TagSheetNames) {
    TempFolder root;
    TempFolder out;
    AppData data;
    WorkspaceDefinition scope;
    scope.name = "Household";
    scope.tags = {"Home"};
    scope.kind = "General";
    // Home occurs twice in this row and again in the next, yet gets one sheet; the two rows have
    // six distinct tags.
    data.transactions.push_back(row(-100, day(2024, 8, 1), K::purchase,
                                    {"Home", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "?!*", "Caf\u00e9 B\u00e4r [1/2]", "Home"}));
    // Letters outside the Basic Multilingual Plane take two UTF-16 units each: 14 of them
    // fill the name after "5 ", and two tags equal that far stay apart by their positions.
    std::string bold;
    // Each of these letters takes four bytes in UTF-8, so the expected names cut bold at 14 * 4
    // bytes. The x and y that tell the two tags apart lie beyond that cut.
    for (int k = 0; k < 30; ++k) bold += "\U0001D400";
    data.transactions.push_back(row(-100, day(2024, 8, 1), K::purchase, {"Home", bold + "x", bold + "y"}));
    AccountantPackage::write(data, scope, root.path(), out / "Pack", true);
    const auto names = exports_test::sheetNames(workbookOf(out / "Pack"));
    // Tag sheets start at index 9, after the nine fixed ones. In byte order ?!* sorts first and
    // has no character left once the signs are removed, so its name is the number and a space.
    // Brackets and slash go as well, which turns [1/2] into 12, while accented letters stay.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 9, names.begin() + 15),
              (std::vector<std::string>{"1 ", "2 ABCDEFGHIJKLMNOPQRSTUVWX", "3 Caf\u00e9 B\u00e4r 12",
                                        "4 Home", "5 " + bold.substr(0, 14 * 4), "6 " + bold.substr(0, 14 * 4)}));
}
