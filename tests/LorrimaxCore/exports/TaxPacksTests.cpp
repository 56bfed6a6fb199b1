/*
 * Writes whole tax packs with ExportService::pack, reads the workbooks back and compares the
 * sheets. Without a quarter, pack makes the personal pack for a financial year; with one, it makes
 * the BAS pack. Two library builders supply data in which nearly every row stands for one rule,
 * and the tests tell rows apart by merchant name. Several tests also pick rows by index, so the
 * order in which the builders add them matters.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include <limits>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

using namespace wexlet;
using exports_test::day;
using exports_test::row;
using exports_test::sheetTexts;
using exports_test::TempFolder;

namespace {

using K = TransactionKind;
using Texts = std::vector<std::vector<std::string>>;
// Position of "Transaction ID" in ExportService::fields, counted from zero; it has to move if a
// column is added before it.
constexpr std::size_t idColumn = 21;

// Compared with the sheet names as a list, so the order of the tabs is checked along with the
// names.
const std::vector<std::string> personalSheets{"Summary",   "Tax Transactions", "Work Expenses",    "WFH",
                                              "Car",       "Assets",           "Donations",        "Tax affairs",
                                              "Needs Accountant", "Excluded",  "Missing Evidence", "Audit History"};

const std::vector<std::string> quarterSheets{"BAS Summary", "G1 Sales",  "GST on Sales",     "GST on Purchases",
                                             "Sales",       "Purchases", "Capital Purchases", "Refunds",
                                             "Adjustments", "Exceptions", "All Transactions", "Missing Evidence",
                                             "Audit History"};

Transaction named(const char* merchant, std::int64_t amount, Date date, std::vector<std::string> tags,
                  K kind = K::purchase) {
    Transaction t = row(amount, date, kind, std::move(tags));
    t.merchant = merchant;
    return t;
}

// The merchants of a 27-column sheet, in row order, header dropped.
std::vector<std::string> merchants(const Texts& sheet) {
    std::vector<std::string> out;
    // Starts after the header. at throws on a row without a second cell, so use this just for
    // sheets whose second column is the merchant. An empty sheet and one with a header alone both
    // give an empty list.
    for (std::size_t i = 1; i < sheet.size(); ++i) out.push_back(sheet[i].at(1));
    return out;
}

// Entity may be empty, for events that belong to no record. The default date lies on the first day
// of the 2024 financial year.
AuditEvent event(std::optional<UUID> entity, const char* action, Date date = Calendar::date(2024, 7, 1, 9, 30)) {
    AuditEvent e;
    e.entityID = entity;
    e.action = action;
    e.date = Date{date.seconds + 0.75};  // fractions of a second are not written
    e.before = "{}";
    e.after = "{\"tags\":[\"Tax\"]}";
    return e;
}

// Keeps the IDs that the audit events refer to next to the data. The receipt ID must exist before
// the first transaction is built, since that row links to it.
struct PersonalLibrary {
    AppData data;
    UUID receiptID = UUID::random();
    UUID boatTool;
    UUID assetID;
};

// Builds one library for financial year 2024, which runs from 1 July 2024 to 30 June 2025. Rows
// that belong in the pack are mixed with near misses: a wrong tag case, an exclusion, a date one
// day late, a tool and an asset from the year before. Tests read transactions 0, 3 and 5 by index,
// so new rows belong at the end.
PersonalLibrary personalLibrary() {
    PersonalLibrary lib;
    AppData& d = lib.data;
    // Dated on the first day of the year, while the salary below falls on the last; both must be
    // included.
    Transaction confirmed = named("Officeworks", -11000, day(2024, 7, 1), {"Tax"});
    confirmed.tax = TaxStatus::confirmed;
    confirmed.allocationChecked = confirmed.assetChecked = confirmed.evidenceChecked = true;
    confirmed.receiptIDs = {lib.receiptID};
    Transaction salary = named("Salary", 500000, day(2025, 6, 30), {"Tax"}, K::unknown);
    // Pack compares tags exactly, so this row stays out of the Tax workspace, although
    // needsEvidence would accept the lower-case tag.
    Transaction lowerCase = named("lower-case tag", -100, day(2024, 8, 1), {"tax"});
    Transaction excluded = named("excluded", -100, day(2024, 8, 1), {"Tax"});
    excluded.excluded = true;
    // Personal by status but not excluded by flag: it stays in the transaction list and also
    // appears on the Excluded sheet.
    Transaction personal = named("private", -2000, day(2024, 8, 1), {"Tax"});
    personal.tax = TaxStatus::personal;
    Transaction nextYear = named("next year", -100, day(2025, 7, 1), {"Tax"});
    Transaction donation = named("Charity", -5000, day(2024, 9, 1), {"Tax", "Home"});
    donation.atoCategory = "Donations";
    // No work share, which keeps the donation off the Work Expenses sheet and out of the claim
    // totals.
    donation.workPercent = 0;
    Transaction agent = named("Tax agent", -33000, day(2024, 10, 1), {"Work"});
    agent.atoCategory = "Tax affairs";
    agent.tax = TaxStatus::accountant;
    // One percent is the smallest share above zero: enough for Work Expenses, and it adds 330
    // cents of the 33000 to the potential claims.
    agent.workPercent = 1;
    // Replaces the tag given above, so the row belongs to the Tax workspace and also matches a
    // selection by Work.
    agent.tags = {"Tax", "Work"};
    d.transactions = RecordList<Transaction>{confirmed, salary, lowerCase, excluded, personal, nextYear, donation, agent};

    // Adds a tool record dated 1 December of its year, well inside the financial year that starts
    // then, and returns its ID so that an audit event can point to it.
    auto tool = [&](const char* kind, const char* method, std::int64_t year, double units, double rate, std::int64_t cost,
                    std::int64_t work) {
        TaxToolRecord r;
        r.tool = kind;
        r.method = method;
        r.year = year;
        r.units = units;
        r.rate = rate;
        r.cost = cost;
        r.workPercent = work;
        r.date = day(static_cast<int>(year), 12, 1);
        r.label = std::string(kind) + " " + method;
        d.tools.push_back(r);
        return r.id;
    };
    tool("WFH", "Actual cost", 2024, 0, 0, 20000, 45);
    tool("WFH", "Fixed rate", 2024, 100, 0.67, 0, 100);
    tool("WFH", "Fixed rate", 2023, 12, 0.5, 0, 100);
    // The units and rate would give 6.00, so the expected estimate shows that the logbook method
    // works from the cost and the work share alone.
    tool("Car", "Logbook", 2024, 0.5, 12, 10001, 50);
    // A kind without a sheet of its own, used to show that its audit event is still listed.
    lib.boatTool = tool("Boat", "Fixed rate", 2024, 1, 1, 0, 100);

    Asset laptop;
    laptop.name = "Laptop";
    laptop.date = day(2024, 9, 1);
    laptop.cost = 249900;
    laptop.workPercent = 80;
    laptop.notes = "work laptop";
    lib.assetID = laptop.id;
    // The copy needs its own ID; otherwise the laptop's audit event would match both assets.
    Asset older = laptop;
    older.id = UUID::random();
    older.name = "Old printer";
    older.date = day(2023, 9, 1);
    d.assets = RecordList<Asset>{laptop, older};

    // Four events match something in the pack: the first transaction, its receipt, the boat tool
    // and the laptop. The others have no entity, an unknown one, or a transaction from the next
    // year.
    d.audit = RecordList<AuditEvent>{event(confirmed.id, "Edit transaction"),
                                     event(std::nullopt, "Import statement"),
                                     event(lib.receiptID, "Attach receipt"),
                                     event(UUID::random(), "Rename tag [tag]"),
                                     event(nextYear.id, "Edit next year"),
                                     event(lib.boatTool, "Add tool entry [tool]"),
                                     event(lib.assetID, "Add asset [asset]")};
    return lib;
}

// An empty quarter selects the personal pack. The optional arguments are passed on as they are,
// because a missing tag set and an empty one mean different things to pack. The result is read
// while the folder is still in scope.
Json writePersonal(const AppData& data, const std::optional<std::set<std::string>>& included = std::nullopt,
                   const std::optional<RecordList<Transaction>>& prepared = std::nullopt,
                   const std::optional<std::string>& description = std::nullopt) {
    TempFolder folder;
    const auto path = folder / "Tax-pack.xlsx";
    ExportService::pack(data, 2024, std::nullopt, path, "Tax", included, prepared, description);
    return exports_test::workbook(path);
}

std::string summaryValue(const Json& book, const std::string& sheetName, const std::string& label) {
    // Trailing empty cells are absent from the texts, so a row with just its label counts as an
    // empty value. A missing label is a failure, which keeps the two cases apart.
    for (const auto& r : sheetTexts(exports_test::sheet(book, sheetName)))
        if (!r.empty() && r[0] == label) return r.size() > 1 ? r[1] : "";
    ADD_FAILURE() << "no row " << label;
    return {};
}

}  // namespace

TEST(TaxPacks, PersonalPackSheetsAndSummary) {
    const PersonalLibrary lib = personalLibrary();
    const Json book = writePersonal(lib.data);
    ASSERT_EQ(exports_test::sheetNames(book), personalSheets);
    for (const auto& s : book) EXPECT_EQ(s[2], "A2") << s[0];

    const Texts summary = sheetTexts(exports_test::sheet(book, "Summary"));
    // Net total: 500000 - 11000 - 2000 - 5000 - 33000 = 449000 cents. The confirmed claim is the
    // full 11000. The potential claims include it and add 1% of 33000: 11000 + 330 = 11330. The
    // private row and the donation add nothing.
    const Texts expected{{"Tax preparation", "Value"},
                         {"Scope", "Full financial year"},
                         {"Transactions", "5"},
                         {"Net total", "4490.00"},
                         {"Tax workspace", "Tax"},
                         {"Included tags (any match)", "Tax"},
                         {"Reference financial year (scope above determines rows)", "2024–2025"},
                         {"Confirmed transaction claims", "110.00"},
                         {"Potential transaction claims", "113.30"},
                         {"Important",
                          "Tools and assets are separate review figures; check overlapping expenses before claiming."}};
    EXPECT_EQ(summary, expected);

    const Texts rows = sheetTexts(exports_test::sheet(book, "Tax Transactions"));
    EXPECT_EQ(rows[0], ExportService::fields);
    EXPECT_EQ(merchants(rows), (std::vector<std::string>{"Officeworks", "Salary", "private", "Charity", "Tax agent"}));
    EXPECT_EQ(rows[1][idColumn], lib.data.transactions[0].id.text());
    // The private row is still listed, so its personal status doesn't keep it off this sheet.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Work Expenses"))),
              (std::vector<std::string>{"Officeworks", "private", "Tax agent"}))
        << "income and a zero work share are not work expenses";
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Donations"))), std::vector<std::string>{"Charity"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Tax affairs"))), std::vector<std::string>{"Tax agent"});
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Needs Accountant"))), std::vector<std::string>{"Tax agent"});
    // The row flagged as excluded is missing from Tax Transactions, so this sheet can't be drawn
    // from the listed rows. The flag and the personal status both lead here.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Excluded"))), (std::vector<std::string>{"excluded", "private"}));
    // Listed are the outgoing rows without a receipt. The first purchase has one, and the salary
    // is income.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Missing Evidence"))),
              (std::vector<std::string>{"private", "Charity", "Tax agent"}));
}

TEST(TaxPacks, PersonalPackToolsAssetsAndAudit) {
    const PersonalLibrary lib = personalLibrary();
    const Json book = writePersonal(lib.data);
    // Actual cost takes the work share of the cost: 20000 * 45% = 9000. Fixed rate multiplies
    // units and rate: 100 * 0.67 = 67.00. The 2023 entry is left out, and the empty Notes cell is
    // missing from the end of each row.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "WFH")),
              (Texts{{"Date", "Description", "Method", "Units", "Rate", "Work %", "Estimate", "Notes"},
                     {"2024-12-01", "WFH Actual cost", "Actual cost", "0.0", "0.0", "45", "90.00"},
                     {"2024-12-01", "WFH Fixed rate", "Fixed rate", "100.0", "0.67", "100", "67.00"}}));
    // Half of 10001 is 5000.5 cents, which is rounded up to 50.01.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Car")),
              (Texts{{"Date", "Description", "Method", "Units", "Rate", "Work %", "Estimate", "Notes"},
                     {"2024-12-01", "Car Logbook", "Logbook", "0.5", "12.0", "50", "50.01"}}));
    // Cost is the full price; the 80% stands beside it and is not applied.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Assets")),
              (Texts{{"Name", "Date", "Cost", "Work %", "Treatment", "Notes"},
                     {"Laptop", "2024-09-01", "2499.00", "80", "Needs accountant", "work laptop"}}));

    const Texts audit = sheetTexts(exports_test::sheet(book, "Audit History"));
    // Header and four events, in the order of the library. This is fatal because the lines below
    // index into the list.
    ASSERT_EQ(audit.size(), 5u);
    EXPECT_EQ(audit[0], (std::vector<std::string>{"Date", "Action", "Entity", "Before", "After"}));
    EXPECT_EQ(audit[1], (std::vector<std::string>{"2024-07-01T09:30:00Z", "Edit transaction",
                                                  lib.data.transactions[0].id.text(), "{}", "{\"tags\":[\"Tax\"]}"}));
    EXPECT_EQ(audit[2][1], "Attach receipt");
    EXPECT_EQ(audit[3][1], "Add tool entry [tool]") << "a tool of another kind still has its audit listed";
    EXPECT_EQ(audit[4][1], "Add asset [asset]");
}

TEST(TaxPacks, PersonalPackScopeTagsAndPreparedRows) {
    const PersonalLibrary lib = personalLibrary();
    // A tag set takes the place of the workspace tag, and one match is enough: Charity has Home
    // and the agent has Work, while rows tagged just Tax drop out. The summary lists the tags in
    // the sorted order of the std::set.
    const Json homeWork = writePersonal(lib.data, std::set<std::string>{"Work", "Home"}, std::nullopt, "Home office scope");
    EXPECT_EQ(summaryValue(homeWork, "Summary", "Included tags (any match)"), "Home, Work");
    EXPECT_EQ(summaryValue(homeWork, "Summary", "Scope"), "Home office scope");
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(homeWork, "Tax Transactions"))),
              (std::vector<std::string>{"Charity", "Tax agent"}));

    // An empty set selects nothing, unlike a missing one, which falls back to the workspace tag.
    // The sheet keeps its header.
    const Json none = writePersonal(lib.data, std::set<std::string>{});
    EXPECT_EQ(summaryValue(none, "Summary", "Transactions"), "0");
    EXPECT_EQ(summaryValue(none, "Summary", "Included tags (any match)"), "");
    EXPECT_EQ(sheetTexts(exports_test::sheet(none, "Tax Transactions")), Texts{ExportService::fields});

    // Prepared rows are taken as given; the year tests of tools, assets and audit drop.
    const RecordList<Transaction> prepared{lib.data.transactions[3], lib.data.transactions[5]};
    const Json book = writePersonal(lib.data, std::nullopt, prepared);
    EXPECT_EQ(summaryValue(book, "Summary", "Transactions"), "2");
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Tax Transactions"))),
              (std::vector<std::string>{"excluded", "next year"}));
    // Header plus the three WFH tools, now including 2023; the Assets sheet likewise gains the old
    // printer.
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "WFH")).size(), 4u);
    EXPECT_EQ(sheetTexts(exports_test::sheet(book, "Assets")).size(), 3u);
    // Unlike the transaction list, this sheet ignores the prepared rows and still goes by year and
    // tag.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "Excluded"))), (std::vector<std::string>{"excluded", "private"}));
    const Texts audit = sheetTexts(exports_test::sheet(book, "Audit History"));
    // Audit follows the prepared rows: the next-year event appears, and those for the first
    // purchase and its receipt are gone. The tool and asset events remain.
    ASSERT_EQ(audit.size(), 4u);
    EXPECT_EQ(audit[1][1], "Edit next year");
}

TEST(TaxPacks, PackRefusesTotalsBeyondTheRange) {
    AppData data;
    // Each amount fits by itself, but the sum of two doesn't. The total must be refused before a
    // file appears, hence the check for its absence at the end.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    data.transactions = RecordList<Transaction>{row(big, day(2024, 8, 1), K::sale, {"Tax"}),
                                                row(big, day(2024, 8, 2), K::sale, {"Tax"})};
    TempFolder folder;
    try {
        ExportService::pack(data, 2024, std::nullopt, folder / "pack.xlsx", "Tax");
        ADD_FAILURE() << "a wrapped total was written";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "These amounts are too large to total exactly.");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "pack.xlsx"));
}

namespace {

// rows holds copies of the quarter's transactions in the order they were added, so tests can refer
// to them by index; data also has one row from outside the quarter.
struct QuarterLibrary {
    AppData data;
    std::vector<Transaction> rows;
};

// Adds one transaction of each kind to the first quarter, July to September, complete enough that
// an exception comes from the kind itself or from a deliberate gap.
QuarterLibrary quarterLibrary() {
    QuarterLibrary lib;
    auto add = [&](const char* merchant, std::int64_t amount, K kind, int dayOfMonth) {
        Transaction t = named(merchant, amount, day(2024, 8, dayOfMonth), {"Business"}, kind);
        t.gst = GSTTreatment::gst;
        t.gstConfirmed = true;
        t.taxInvoice = true;
        t.notes = "explained";
        t.receiptIDs = {UUID::random()};
        t.source.row = dayOfMonth;
        lib.rows.push_back(t);
        return t;
    };
    add("sale", 11000, K::sale, 1);
    Transaction purchase = add("purchase", -3300, K::purchase, 2);
    // Add has already stored its own copy, so these changes reach the library just because the row
    // is written back to index 1.
    purchase.businessPercent = 50;
    purchase.receiptIDs.clear();
    lib.rows[1] = purchase;
    add("capital", -11000, K::capital, 3);
    add("sales refund", -1100, K::salesRefund, 4);
    add("purchase refund", 550, K::purchaseRefund, 5);
    add("adjustment", -100, K::adjustment, 6);
    add("transfer", -500, K::transfer, 7);
    add("unclassified", 200, K::unknown, 8);
    lib.data.business.name = "Lorrimax Consulting";
    lib.data.business.registered = true;
    // Copied after the edits above; later changes to rows wouldn't reach data.
    lib.data.transactions = RecordList<Transaction>(lib.rows);
    // The first day after the quarter. It goes into data alone, so it would show up in All
    // Transactions if the date limit were off by one.
    Transaction otherQuarter = named("october", 100, day(2024, 10, 1), {"Business"}, K::sale);
    lib.data.transactions.push_back(otherQuarter);
    return lib;
}

Json writeQuarter(const AppData& data) {
    TempFolder folder;
    const auto path = folder / "BAS-pack.xlsx";
    // Quarter 1 selects the BAS pack.
    ExportService::pack(data, 2024, 1, path, "Tax");
    return exports_test::workbook(path);
}

}  // namespace

TEST(TaxPacks, QuarterPackWithoutPeriodShowsCurrentRows) {
    const QuarterLibrary lib = quarterLibrary();
    const Json book = writeQuarter(lib.data);
    ASSERT_EQ(exports_test::sheetNames(book), quarterSheets);

    const Texts summary = sheetTexts(exports_test::sheet(book, "BAS Summary"));
    // G1 is sales less their refund: 11000 - 1100 = 9900, and 1A is an eleventh of it, 900. For
    // 1B, the purchase counts half, 300 * 50% = 150, the capital purchase adds 1000 and the
    // purchase refund takes off 50, giving 1100. Net is 900 - 1100 = -200. The adjustment,
    // transfer and unclassified rows don't enter the figures.
    const Texts expected{{"wexlet BAS preparation — not lodged", "Value"},
                         {"Business", "Lorrimax Consulting"},
                         {"Year / quarter", "2024–2025 Q1"},
                         {"Accounting basis", "Cash"},
                         {"Locked snapshot", "false"},
                         {"Changed since lock", "false"},
                         {"G1 Total sales", "99.00"},
                         {"1A GST on sales", "9.00"},
                         {"1B GST on purchases", "11.00"},
                         {"Estimated net GST", "-2.00"},
                         {"Scope", "Cash bank transactions; review exclusions and adjustments"}};
    EXPECT_EQ(summary, expected);

    const auto kindSheet = [&](const char* name) { return merchants(sheetTexts(exports_test::sheet(book, name))); };
    EXPECT_EQ(kindSheet("G1 Sales"), (std::vector<std::string>{"sale", "sales refund"}));
    EXPECT_EQ(kindSheet("GST on Sales"), kindSheet("G1 Sales"));
    EXPECT_EQ(kindSheet("GST on Purchases"), (std::vector<std::string>{"purchase", "capital", "purchase refund"}));
    EXPECT_EQ(kindSheet("Sales"), std::vector<std::string>{"sale"});
    EXPECT_EQ(kindSheet("Purchases"), std::vector<std::string>{"purchase"});
    EXPECT_EQ(kindSheet("Capital Purchases"), std::vector<std::string>{"capital"});
    EXPECT_EQ(kindSheet("Refunds"), (std::vector<std::string>{"sales refund", "purchase refund"}));
    EXPECT_EQ(kindSheet("Adjustments"), std::vector<std::string>{"adjustment"});
    // The eight rows of the quarter, including the kinds that have no sheet of their own.
    EXPECT_EQ(kindSheet("All Transactions").size(), 8u);
    EXPECT_EQ(kindSheet("Missing Evidence"), std::vector<std::string>{"purchase"});

    const Texts exceptions = sheetTexts(exports_test::sheet(book, "Exceptions"));
    // The transfer isn't an exception, although it has no part in the figures either.
    EXPECT_EQ(exceptions,
              (Texts{{"Transaction ID", "Merchant", "Exceptions"},
                     {lib.rows[1].id.text(), "purchase", "Missing receipt"},
                     {lib.rows[5].id.text(), "adjustment",
                      "Adjustment requires accountant treatment; excluded from computed figures"},
                     {lib.rows[7].id.text(), "unclassified", "Unclassified transaction"}}));
}

TEST(TaxPacks, QuarterPackOfALockedPeriodListsTheSnapshot) {
    QuarterLibrary lib = quarterLibrary();
    BASPeriod period;
    period.year = 2024;
    period.quarter = 1;
    period.locked = true;
    period.snapshotRows = RecordList<Transaction>{lib.rows[0], lib.rows[1]};
    // Chosen not to fit the two snapshot rows, whose sale would give a G1 of 110.00. The pack must
    // show these stored figures and not compute them again.
    period.snapshot = BASFigures{123400, 5600, 11200, 300};
    BusinessProfile then = lib.data.business;
    then.name = "Name at lock";
    then.basis = "Cash";
    period.businessProfileSnapshot = then;
    // Same year and quarter but another business, and placed first in the list, so a search by
    // date alone would pick the wrong period.
    BASPeriod otherBusiness = period;
    otherBusiness.id = UUID::random();
    otherBusiness.business = "Side business";
    lib.data.periods = RecordList<BASPeriod>{otherBusiness, period};
    lib.data.audit = RecordList<AuditEvent>{event(period.id, "Lock BAS quarter [period]"),
                                            event(otherBusiness.id, "Lock other [period]"),
                                            event(lib.rows[0].receiptIDs[0], "Attach receipt")};

    const Json book = writeQuarter(lib.data);
    EXPECT_EQ(summaryValue(book, "BAS Summary", "Business"), "Name at lock");
    EXPECT_EQ(summaryValue(book, "BAS Summary", "Locked snapshot"), "true");
    // The library now has eight rows in the quarter, against two in the snapshot.
    EXPECT_EQ(summaryValue(book, "BAS Summary", "Changed since lock"), "true");
    EXPECT_EQ(summaryValue(book, "BAS Summary", "G1 Total sales"), "1234.00");
    // Taken from the stored GST figures: 11200 - 300 = 10900.
    EXPECT_EQ(summaryValue(book, "BAS Summary", "Estimated net GST"), "109.00");
    // The list comes from the snapshot, so the other six current rows don't appear.
    EXPECT_EQ(merchants(sheetTexts(exports_test::sheet(book, "All Transactions"))),
              (std::vector<std::string>{"sale", "purchase"}));
    const Texts audit = sheetTexts(exports_test::sheet(book, "Audit History"));
    // Header, the event of this period and that of a receipt linked to a snapshot row; the other
    // business's event is left out.
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[1][1], "Lock BAS quarter [period]");
    EXPECT_EQ(audit[2][1], "Attach receipt");

    // The same rows as the lock saw them: not changed.
    lib.data.transactions = RecordList<Transaction>{lib.rows[1], lib.rows[0]};
    EXPECT_EQ(summaryValue(writeQuarter(lib.data), "BAS Summary", "Changed since lock"), "false");
}
