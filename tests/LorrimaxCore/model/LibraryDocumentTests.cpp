/*
 * Pins the stored JSON form of a whole library and the value rules of its records. One hand-made
 * library feeds most of the tests: it is encoded and compared with library.json, decoded again,
 * damaged one key at a time, and used as the source of records for the equality and sharing
 * checks. Its records refer to each other by id, so they are built in an order where the referred
 * record exists first or its id is spelled out. A change to that library or to the stored form of
 * a record must be matched in library.json, because the comparison is byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "LorrimaxCore/model/AppData.hpp"
#include "LorrimaxCore/model/Day.hpp"

using namespace wexlet;

namespace {

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
UUID id(const char* text) { return *UUID::parse(text); }
Date day(int y, int m, int d) { return Calendar::date(y, m, d); }

// One library holding every record type, each optional field present somewhere and
// absent somewhere else.
AppData handMadeLibrary() {
    AppData data;
    data.companionLibraryID = id("00000000-0000-4000-8000-000000000001");
    data.companionDeletedIDs = std::vector<UUID>{id("00000000-0000-4000-8000-000000000002")};

    // Sets the optional fields, so that their keys appear in the JSON; the second transaction
    // leaves them unset. The ids are fixed literals because they are part of the text compared
    // with library.json.
    Transaction full;
    full.id = id("10000000-0000-4000-8000-000000000001");
    // The first two ids are those of the imported file and its batch, repeated in the batch below.
    // The raw cells keep the text as read, and the parsed amount is in cents: "-110.00" becomes
    // -11000.
    full.source = {id("20000000-0000-4000-8000-000000000001"), id("30000000-0000-4000-8000-000000000001"), "March.csv", 7,
                   {"15/08/2024", "BP CONNECT 0123", "-110.00"}, day(2024, 8, 15), "BP CONNECT 0123", -11000,
                   "Everyday 1234"};
    full.merchant = "BP";
    full.postingDate = day(2024, 8, 16);
    full.ownerID = id("40000000-0000-4000-8000-000000000001");
    full.financialSourceID = id("50000000-0000-4000-8000-000000000001");
    full.allocationChecked = true;
    // A false that was set is different from an unset flag: its key must still be written, which
    // the test of optional fields checks.
    full.assetChecked = false;
    full.evidenceChecked = true;
    full.currency = "AUD";
    full.tags = {"Fuel", "Tax"};
    full.category = "Vehicle / Transport";
    full.atoCategory = "Car expenses";
    full.tax = TaxStatus::personal;
    full.gst = GSTTreatment::gst;
    full.actualGST = 1000;
    full.gstConfirmed = true;
    full.workPercent = 60;
    full.businessPercent = 40;
    full.reimbursement = 500;
    full.kind = TransactionKind::capital;
    full.receiptIDs = {id("60000000-0000-4000-8000-000000000001")};
    full.taxInvoice = true;
    full.reviewed = true;
    full.notes = "Client visit, Geelong";
    full.ruleID = id("70000000-0000-4000-8000-000000000001");
    full.confidence = "Rule: Fuel";
    // Names the second transaction by its literal id, since that record is built only afterwards.
    full.duplicateOf = id("10000000-0000-4000-8000-000000000002");
    full.duplicateResolved = true;
    full.excluded = true;
    // The two parts add up to the size of the amount: 6600 + 4400 = 11000 cents. The second has an
    // empty last text, so an empty string is stored too.
    full.allocations = {{id("80000000-0000-4000-8000-000000000001"), "Work trip", 6600, 100, "Travel"},
                        {id("80000000-0000-4000-8000-000000000002"), "Private", 4400, 0, ""}};
    // The fraction shows that dates keep parts of a second.
    full.modifiedAt = Date{756000000.25};

    // The counterpart with its optional fields unset and an empty list of raw cells. Its positive
    // amount also makes it the one row that the filter in the RecordList test keeps.
    Transaction bare;
    bare.id = id("10000000-0000-4000-8000-000000000002");
    bare.source = {id("20000000-0000-4000-8000-000000000001"), id("30000000-0000-4000-8000-000000000001"), "March.csv", 8,
                   {}, day(2024, 8, 17), "SALARY ACME", 345000, "Everyday 1234"};
    bare.merchant = "Acme";
    bare.currency = "AUD";
    bare.modifiedAt = Date{756000001};
    data.transactions = {full, bare};

    data.tags = {{id("90000000-0000-4000-8000-000000000001"), "Fuel", "orange", "fuelpump", true, 2}};
    data.merchants = {{id("91000000-0000-4000-8000-000000000001"), "BP", {"BP CONNECT", "BP EXPRESS"}, {"Fuel"}, "Fuel",
                       GSTTreatment::free}};

    // Describes the import both transactions came from: the count is 2, and the start and end are
    // their dates, 15 and 17 August.
    ImportBatch batch;
    batch.id = id("30000000-0000-4000-8000-000000000001");
    batch.filename = "March.csv";
    batch.fileID = id("20000000-0000-4000-8000-000000000001");
    batch.storedPath = "Sources/20000000-0000-4000-8000-000000000001.csv";
    batch.sha256 = std::string(64, 'a');
    batch.account = "Everyday 1234";
    batch.start = day(2024, 8, 15);
    batch.end = day(2024, 8, 17);
    batch.count = 2;
    // The curly quotes are outside ASCII, so this text also shows that such characters survive
    // writing and reading.
    batch.warnings = {"Row 3: Invalid date ‘32/13/2024’."};
    batch.importedAt = Date{756000000.123456};
    // Copied from the full batch and then stripped, so it differs in its id, dates, count and
    // warnings. The dates become absent, whereas the warnings become an empty list that is still
    // stored.
    ImportBatch empty = batch;
    empty.id = id("30000000-0000-4000-8000-000000000002");
    empty.start.reset();
    empty.end.reset();
    empty.count = 0;
    empty.warnings = {};
    data.batches = {batch, empty};

    // Built after the transactions because it takes their ids: it is matched to the first and has
    // rejected the second.
    Receipt receipt;
    receipt.companionRevision = 3;
    receipt.companionBaseline = std::string(64, 'b');
    receipt.companionCurrency = "AUD";
    receipt.id = id("60000000-0000-4000-8000-000000000001");
    receipt.filename = "bp.jpg";
    receipt.storedPath = "Receipts/60000000-0000-4000-8000-000000000001.jpg";
    receipt.sha256 = std::string(64, 'c');
    receipt.merchant = "BP";
    receipt.date = day(2024, 8, 15);
    receipt.amount = 11000;
    receipt.gst = 1000;
    receipt.abn = "12 345 678 901";
    receipt.invoice = "INV-7";
    receipt.text = "BP\nTOTAL 110.00";
    receipt.notes = "Fuel";
    receipt.tags = {"Fuel"};
    receipt.category = "Fuel";
    receipt.allocations = {{id("80000000-0000-4000-8000-000000000003"), "Fuel", 11000, 60, "Fuel"}};
    receipt.transactionID = full.id;
    receipt.rejectedMatches = {bare.id};
    receipt.confidence = "Read by text recognition";
    receipt.documentType = "Payslip";
    receipt.ownerID = full.ownerID;
    receipt.financialSourceID = full.financialSourceID;
    receipt.createdAt = Date{756000002.5};
    // Leaves the optional receipt fields unset, so that their keys can be checked as missing. The
    // creation date is given explicitly, because it is part of the compared text.
    Receipt plainReceipt;
    plainReceipt.id = id("60000000-0000-4000-8000-000000000002");
    plainReceipt.filename = "note.pdf";
    plainReceipt.date = day(2024, 9, 1);
    plainReceipt.createdAt = Date{756000003};
    data.receipts = {receipt, plainReceipt};

    // Stays at its defaults except for the id. The full rule is copied from it before being filled
    // in, so it needs its own id.
    Rule rule;
    rule.id = id("71000000-0000-4000-8000-000000000001");
    Rule fullRule = rule;
    fullRule.id = id("70000000-0000-4000-8000-000000000001");
    // Zero is a priority that was set, not a missing one; the equality test relies on the
    // difference.
    fullRule.priority = 0;
    fullRule.name = "Fuel";
    fullRule.mode = "Automatic";
    fullRule.enabled = false;
    // The second condition has a label with no special meaning here, to show that such a label is
    // kept as text through a round trip.
    fullRule.conditions = {{"Merchant contains", "BP"}, {"Some future label", "x"}};
    fullRule.addTags = "Fuel, Tax";
    fullRule.removeTags = "Personal";
    fullRule.merchant = "BP";
    fullRule.category = "Fuel";
    fullRule.tax = TaxStatus::evidence;
    fullRule.gst = GSTTreatment::inputTaxed;
    fullRule.workPercent = 60;
    data.rules = {rule, fullRule};

    // The first entry points at a transaction and the second at no record, so entityID is stored
    // in one and left out of the other.
    data.audit = {{id("a0000000-0000-4000-8000-000000000001"), Date{756000004.75}, full.id, "Update transaction", "{}", "{}"},
                  {id("a0000000-0000-4000-8000-000000000002"), Date{756000005}, std::nullopt, "Update transaction", "", "Saved"}};

    BASPeriod locked;
    locked.id = id("b0000000-0000-4000-8000-000000000001");
    locked.year = 2024;
    locked.quarter = 1;
    locked.status = "Locked";
    locked.locked = true;
    locked.businessProfileSnapshot = BusinessProfile();
    locked.snapshot = BASFigures{110000, 11000, 10000, 1000};
    // The locked quarter carries its own copy of the transaction, so a complete transaction is
    // also stored nested inside a period.
    locked.snapshotRows = {full};
    locked.lockedAt = Date{756000006};
    locked.checks = {"Confirm imports", "Reconcile"};
    locked.note = "First quarter\nReopened to fix a receipt";
    locked.lodgmentDate = Date{756000007};
    locked.reference = "ATO-123";
    locked.payment = 9000;
    // A quarter that was not locked: its snapshot, profile copy and dates are absent, but its list
    // of snapshot rows is written as an empty list.
    BASPeriod fresh;
    fresh.id = id("b0000000-0000-4000-8000-000000000002");
    fresh.year = 2024;
    fresh.quarter = 2;
    data.periods = {locked, fresh};

    TaxToolRecord tool;
    tool.id = id("c0000000-0000-4000-8000-000000000001");
    tool.date = day(2024, 8, 1);
    tool.units = 2.5;
    tool.rate = 0.67;
    tool.evidenceIDs = {receipt.id};
    data.tools = {tool};

    Asset laptop;
    laptop.id = id("d0000000-0000-4000-8000-000000000001");
    laptop.name = "Laptop";
    laptop.date = day(2024, 8, 2);
    laptop.cost = 249900;
    laptop.transactionID = full.id;
    laptop.receiptID = receipt.id;
    laptop.effectiveLife = 2.5;
    laptop.disposalDate = day(2026, 1, 1);
    // Has no disposal date and no links to a transaction or receipt, unlike the laptop.
    Asset chair;
    chair.id = id("d0000000-0000-4000-8000-000000000002");
    chair.name = "Chair";
    chair.date = day(2024, 8, 3);
    data.assets = {laptop, chair};

    data.profile.role = "Engineer";
    data.business.registered = true;
    data.business.abn = "51 824 753 556";

    SavedFilter filter;
    filter.id = id("e0000000-0000-4000-8000-000000000001");
    filter.name = "Fuel this year";
    filter.filter.ownerID = full.ownerID;
    filter.filter.financialSourceID = full.financialSourceID;
    filter.filter.currency = "AUD";
    filter.filter.search = "bp";
    SavedFilter plainFilter;
    plainFilter.id = id("e0000000-0000-4000-8000-000000000002");
    plainFilter.name = "All";
    data.filters = {filter, plainFilter};

    // The numbers are column positions counted from 0, apart from the leading header row, and -1
    // means not mapped. For this header line, description is 1, amount is 2 and balance is 3.
    ColumnMapping mapping{0, 0, 1, 2, -1, -1, -1, 3, -1};
    data.templates = {{"date|description|amount|balance", mapping}};

    WorkspaceDefinition tax;
    tax.id = id("f0000000-0000-4000-8000-000000000001");
    tax.name = "Tax";
    tax.tags = {"Tax"};
    tax.from = "1/7/2024";
    tax.to = "30/06/2025";
    tax.accounts = {"Everyday 1234"};
    tax.excludedIDs = {bare.id};
    tax.expensesOnly = true;
    tax.includeTaxTools = true;
    // An empty list is a value of its own, different from the unset one in the second workspace:
    // the first is stored as [], and the two compare unequal.
    tax.ownerIDs = std::vector<UUID>{};
    tax.sourceIDs = std::vector<UUID>{*full.financialSourceID};
    tax.currency = "AUD";
    tax.kind = "Tax";
    tax.closed = false;
    tax.pinned = true;
    tax.order = 2;
    WorkspaceDefinition general;
    general.id = id("f0000000-0000-4000-8000-000000000002");
    general.name = "Everything";
    data.workspaces = RecordList<WorkspaceDefinition>{tax, general};

    // Creates the optional workflow part for writing. Without such a call it stays absent, as in
    // the empty library tested below.
    WorkflowData& workflow = data.editWorkflow();
    workflow.setup.country = Country::uk;
    workflow.setup.completed = true;
    workflow.owners = {{*full.ownerID, "Alex", "Person", false}};
    FinancialSource source;
    source.id = *full.financialSourceID;
    source.ownerID = *full.ownerID;
    source.name = "Everyday";
    source.defaultTags = {"Personal"};
    // The source refers to the workspace and the rule by id, so both must be built before it.
    source.defaultWorkspaceID = tax.id;
    source.defaultRuleIDs = {fullRule.id};
    // Copies the source and clears the default workspace, so both forms of that optional field are
    // stored.
    FinancialSource card = source;
    card.id = id("50000000-0000-4000-8000-000000000002");
    card.defaultWorkspaceID.reset();
    workflow.sources = {source, card};
    CategoryMapping mappingRow;
    mappingRow.id = id("51000000-0000-4000-8000-000000000001");
    mappingRow.tag = "Phone";
    mappingRow.functional = "Communication";
    mappingRow.taxCategory = "Phone and internet";
    mappingRow.year = 2024;
    mappingRow.defaultWorkPercent = 40;
    // Again a copy that differs in its id and in lacking one optional value, the default
    // percentage.
    CategoryMapping mappingRow2 = mappingRow;
    mappingRow2.id = id("51000000-0000-4000-8000-000000000002");
    mappingRow2.defaultWorkPercent.reset();
    workflow.mappings = {mappingRow, mappingRow2};
    IncomeRecord payslip;
    payslip.id = id("52000000-0000-4000-8000-000000000001");
    payslip.ownerID = full.ownerID;
    payslip.receiptID = receipt.id;
    payslip.employer = "Acme";
    payslip.date = day(2024, 8, 14);
    payslip.periodStart = day(2024, 8, 1);
    payslip.periodEnd = day(2024, 8, 14);
    payslip.extractionSources = std::map<std::string, std::string>{{"Gross", "Gross pay 3,450.00"}};
    payslip.extractionWarnings = std::vector<std::string>{"Net pay differs"};
    payslip.gross = 345000;
    payslip.ytdGross = 690000;
    payslip.ytdWithheld = 120000;
    payslip.state = "Confirmed";
    payslip.transactionID = bare.id;
    // Gives the optional parts of an income record an absent form, beside the payslip that fills
    // in its extraction details.
    IncomeRecord manual;
    manual.id = id("52000000-0000-4000-8000-000000000002");
    manual.date = day(2024, 9, 1);
    workflow.income = {payslip, manual};
    workflow.budgets = {{id("53000000-0000-4000-8000-000000000001"), "Fuel", "Tag", "Fuel", 30000, "AUD"}};
    workflow.reserves = {{id("54000000-0000-4000-8000-000000000001"), "GST", 300000, 120000, "AUD"}};
    workflow.catalogue = {{"bp", "BP", {"BP CONNECT"}, Country::australia, "Fuel", "Vehicle / Transport", "Medium", true, "1"}};
    workflow.catalogueVersion = "user-2026-10";
    workflow.ignoredMerchantSuggestionIDs = std::vector<UUID>{bare.id};
    workflow.recurringChoices = std::map<std::string, bool>{{"merchant:netflix", true}};
    return data;
}

// Reads a test file in binary mode, so its bytes arrive unchanged, and drops the line ends at its
// close, which the encoder does not write. A file that cannot be opened gives an empty text.
std::string fixture(const char* name) {
    std::ifstream in(std::string(WEXLET_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

TEST(LibraryDocument, HandMadeLibraryMatchesItsStoredForm) {
    const std::string stored = fixture("library.json");
    // Stops here if the file was not found or is empty, so that the cause is plain and not buried
    // in a long text difference.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(encodeJsonText(handMadeLibrary()), stored);
    // Reading it back and writing it again gives the same text, to every digit of every date.
    const AppData decoded = decodeJson<AppData>(std::string_view(stored));
    EXPECT_EQ(encodeJsonText(decoded), stored);
    const AppData original = handMadeLibrary();
    // Comparing values as well as text catches a field the writer leaves out: the text could still
    // agree with the file, but the decoded record would hold a default in place of the original
    // value.
    EXPECT_TRUE(valuesEqual(decoded.transactions, original.transactions));
    EXPECT_TRUE(valuesEqual(decoded.receipts, original.receipts));
    EXPECT_TRUE(valuesEqual(decoded.periods, original.periods));
    EXPECT_TRUE(valuesEqual(*decoded.workflow, *original.workflow));
    // Exact equality of a date with six decimals: the written digits must give back the same
    // floating-point number.
    EXPECT_EQ(decoded.batches[0].importedAt, original.batches[0].importedAt);
}

TEST(LibraryDocument, EmptyLibraryHasTheFifteenRequiredKeys) {
    const Json j = encodeJson(AppData());
    std::vector<std::string> keys;
    // Walks the object in key order, which is alphabetical, so the expected list is alphabetical
    // too. An optional part that was written by mistake would show up here as an extra key.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"assets", "audit", "batches", "business", "filters", "merchants", "periods",
                                              "profile", "receipts", "rules", "schemaVersion", "tags", "templates", "tools",
                                              "transactions"}));
    EXPECT_EQ(j["schemaVersion"], 3);
    // A whole number of seconds is written without a decimal point or exponent.
    EXPECT_EQ(j["business"]["registrationDate"].dump(), "741484800");
    const AppData back = decodeJson<AppData>(j);
    EXPECT_EQ(back.profile.state, "Victoria");
    EXPECT_EQ(back.profile.employment, "Employee (PAYG)");
    EXPECT_EQ(back.profile.arrangement, "Office + Working from home");
    EXPECT_EQ(back.business, BusinessProfile());
    EXPECT_FALSE(back.workflow || back.workspaces || back.companionLibraryID || back.companionDeletedIDs);
    // Asking for the workflow of a library that has none gives default values, here with the
    // bundled catalogue version.
    EXPECT_EQ(back.workflowOrDefault().catalogueVersion, "bundled-2026-09");
}

TEST(LibraryDocument, RequiredKeysAndExactEnumerations) {
    // Encoded once and copied for each case, so one damage cannot affect the next.
    const Json good = encodeJson(handMadeLibrary());
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below may not capture anything.
        void (*damage)(Json&);
        // True where decoding must succeed in spite of the damage.
        bool readable;
    };
    // Missing optional keys, unknown members and other schema numbers must be read; missing
    // required keys, inexact enumeration texts and values of the wrong JSON type must not. The
    // index matters, since erasing a key that is not there changes nothing: priority is taken from
    // rule 1 because rule 0 has none. An empty list counts as present, so quarter 1 must keep its
    // empty snapshotRows. A number with a fraction is not rounded to a count, and 1 is not taken
    // as true.
    const Case cases[] = {
        {"no audit", [](Json& j) { j.erase("audit"); }, false},
        {"no templates", [](Json& j) { j.erase("templates"); }, false},
        {"no workflow or workspaces", [](Json& j) { j.erase("workflow"); j.erase("workspaces"); }, true},
        {"schema 1", [](Json& j) { j["schemaVersion"] = 1; }, true},
        {"schema 7", [](Json& j) { j["schemaVersion"] = 7; }, true},
        {"unknown member", [](Json& j) { j["transactions"][0]["futureField"] = 1; }, true},
        {"transaction without notes", [](Json& j) { j["transactions"][0].erase("notes"); }, false},
        {"transaction without ruleID", [](Json& j) { j["transactions"][0].erase("ruleID"); }, true},
        {"kind in lower case", [](Json& j) { j["transactions"][0]["kind"] = "capital purchase"; }, false},
        {"source row without account", [](Json& j) { j["transactions"][0]["source"].erase("account"); }, false},
        {"allocation without label", [](Json& j) { j["transactions"][0]["allocations"][0].erase("label"); }, false},
        {"receipt without rejectedMatches", [](Json& j) { j["receipts"][0].erase("rejectedMatches"); }, false},
        {"receipt without text", [](Json& j) { j["receipts"][0].erase("text"); }, false},
        {"receipt without gst", [](Json& j) { j["receipts"][0].erase("gst"); }, true},
        {"rule without enabled", [](Json& j) { j["rules"][0].erase("enabled"); }, false},
        {"rule without priority", [](Json& j) { j["rules"][1].erase("priority"); }, true},
        {"tag without order", [](Json& j) { j["tags"][0].erase("order"); }, false},
        {"merchant GST without hyphen", [](Json& j) { j["merchants"][0]["gst"] = "GST free"; }, false},
        {"batch without warnings", [](Json& j) { j["batches"][0].erase("warnings"); }, false},
        {"audit entity not a UUID", [](Json& j) { j["audit"][0]["entityID"] = "nope"; }, false},
        {"business without agent", [](Json& j) { j["business"].erase("agent"); }, false},
        {"quarter without snapshotRows", [](Json& j) { j["periods"][1].erase("snapshotRows"); }, false},
        {"snapshot without gstPurchases", [](Json& j) { j["periods"][0]["snapshot"].erase("gstPurchases"); }, false},
        {"tool without evidenceIDs", [](Json& j) { j["tools"][0].erase("evidenceIDs"); }, false},
        {"workflow without catalogueVersion", [](Json& j) { j["workflow"].erase("catalogueVersion"); }, false},
        {"workflow without budgets", [](Json& j) { j["workflow"].erase("budgets"); }, false},
        {"source without defaultRuleIDs", [](Json& j) { j["workflow"]["sources"][0].erase("defaultRuleIDs"); }, false},
        {"source without defaultWorkspaceID", [](Json& j) { j["workflow"]["sources"][0].erase("defaultWorkspaceID"); }, true},
        {"mapping without parent", [](Json& j) { j["workflow"]["mappings"][0].erase("parent"); }, false},
        {"country with a blank", [](Json& j) { j["workflow"]["setup"]["country"] = "Australia "; }, false},
        {"country in lower case", [](Json& j) { j["workflow"]["setup"]["country"] = "australia"; }, false},
        {"income without state", [](Json& j) { j["workflow"]["income"][0].erase("state"); }, false},
        {"reserve amount as text", [](Json& j) { j["workflow"]["reserves"][0]["setAside"] = "1200.00"; }, false},
        {"filter without includeExcluded", [](Json& j) { j["filters"][0]["filter"].erase("includeExcluded"); }, false},
        {"template without postingDate", [](Json& j) { j["templates"].begin()->erase("postingDate"); }, false},
        {"count as a fraction", [](Json& j) { j["batches"][0]["count"] = 1.5; }, false},
        {"flag as a number", [](Json& j) { j["transactions"][0]["reviewed"] = 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = good;
        // Runs outside the checks below, so an exception from the damage itself fails the test and
        // is not mistaken for a refusal to decode.
        c.damage(j);
        if (c.readable) {
            EXPECT_NO_THROW(decodeJson<AppData>(j));
        } else {
            EXPECT_THROW(decodeJson<AppData>(j), DecodingError);
        }
    }
}

TEST(LibraryDocument, OptionalFieldsAreLeftOutWhenAbsent) {
    // In each list, record 0 is the filled one and record 1 the sparse one, so the index tells
    // which form is being checked.
    const Json j = encodeJson(handMadeLibrary());
    for (const char* key : {"postingDate", "ownerID", "financialSourceID", "allocationChecked", "assetChecked",
                            "evidenceChecked", "actualGST", "ruleID", "duplicateOf"}) {
        EXPECT_TRUE(j["transactions"][0].contains(key)) << key;
        EXPECT_FALSE(j["transactions"][1].contains(key)) << key;
    }
    for (const char* key : {"companionRevision", "companionBaseline", "companionCurrency", "gst", "transactionID",
                            "documentType", "ownerID", "financialSourceID"})
        EXPECT_FALSE(j["receipts"][1].contains(key)) << key;
    EXPECT_FALSE(j["batches"][1].contains("start"));
    // A required list is written even when empty, unlike an absent optional field. The reader
    // refuses a batch without this key.
    EXPECT_EQ(j["batches"][1]["warnings"].dump(), "[]");
    EXPECT_FALSE(j["audit"][1].contains("entityID"));
    EXPECT_EQ(j["periods"][1]["snapshotRows"].dump(), "[]");
    for (const char* key : {"businessProfileSnapshot", "snapshot", "lockedAt", "lodgmentDate"})
        EXPECT_FALSE(j["periods"][1].contains(key)) << key;
    EXPECT_EQ(j["workspaces"][0]["ownerIDs"].dump(), "[]");
    // This workspace sets just its id and name, so the other seven keys hold defaults that are
    // still written. A new field that is always stored changes this count, and the one for filters
    // below.
    EXPECT_EQ(j["workspaces"][1].size(), 9u);
    EXPECT_EQ(j["filters"][1]["filter"].size(), 16u);
    // A default rule omits its unset priority, tax, gst and workPercent, which leaves these nine
    // keys.
    const Json rule = encodeJson(Rule());
    std::vector<std::string> keys;
    for (auto it = rule.begin(); it != rule.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"addTags", "category", "conditions", "enabled", "id", "merchant", "mode", "name",
                                              "removeTags"}));
}

TEST(LibraryDocument, NonFiniteNumbersCannotBeWritten) {
    TaxToolRecord tool;
    // JSON has no form for NaN or infinity, so encoding must throw and not store a substitute that
    // would read back as something else.
    tool.units = std::nan("");
    EXPECT_THROW(encodeJsonText(tool), EncodingError);
    Asset asset;
    asset.effectiveLife = INFINITY;
    EXPECT_THROW(encodeJsonText(asset), EncodingError);
    // The same record that makes encodeJsonText throw gives an empty text here, so a caller of
    // jsonText must take an empty result as a failure.
    EXPECT_EQ(jsonText(asset), "");
}

TEST(RecordEquality, EveryFieldCountsAndTextsCompareCanonically) {
    const AppData data = handMadeLibrary();
    // Works on copies: each step resets b to a and changes one thing, so a wrong result points to
    // one field.
    Transaction a = data.transactions[0];
    Transaction b = a;
    EXPECT_EQ(a, b);
    // A thousandth of a second is enough to make two records differ.
    b.modifiedAt.seconds += 0.001;
    EXPECT_FALSE(a == b);
    b = a;
    // The same tags in another order are not equal, as with the checks of a period further down.
    std::swap(b.tags[0], b.tags[1]);
    EXPECT_FALSE(a == b);
    b = a;
    // Two byte sequences for the same visible word. Comparing bytes would call the records
    // different, but record texts are compared in canonical form.
    a.notes = "Caf\xC3\xA9";   // precomposed é
    b.notes = "Cafe\xCC\x81";  // e + combining acute
    EXPECT_EQ(a, b);

    Rule withPriority = data.rules[1];
    Rule without = withPriority;
    // The priority was 0, so this shows that unset and zero are not equal.
    without.priority.reset();
    EXPECT_FALSE(withPriority == without);

    Tag tag = data.tags[0];
    Tag reordered = tag;
    reordered.order += 1;
    EXPECT_FALSE(tag == reordered);

    Receipt receipt = data.receipts[0];
    Receipt other = receipt;
    other.companionBaseline = std::string(64, 'd');
    EXPECT_FALSE(receipt == other);

    WorkspaceDefinition absent = (*data.workspaces)[1];
    WorkspaceDefinition empty = absent;
    // For the owners of a workspace, no list and an empty list are different values.
    empty.ownerIDs = std::vector<UUID>{};
    EXPECT_FALSE(absent == empty);
    EXPECT_EQ(absent, (*data.workspaces)[1]);
    // Equal records must have equal hashes, or unordered containers would fail to find them.
    EXPECT_EQ(std::hash<WorkspaceDefinition>{}(absent), std::hash<WorkspaceDefinition>{}((*data.workspaces)[1]));

    // Filters compare their texts exactly.
    TransactionFilter upper, lower;
    upper.search = "BP";
    lower.search = "bp";
    EXPECT_FALSE(upper == lower);
    // Both share the id and name, so the inequality can come only from the filter inside.
    SavedFilter f1{data.filters[0].id, "x", upper}, f2{data.filters[0].id, "x", lower};
    EXPECT_FALSE(f1 == f2);

    BASPeriod period = data.periods[0];
    BASPeriod swapped = period;
    std::swap(swapped.checks[0], swapped.checks[1]);
    EXPECT_FALSE(period == swapped);
    BASPeriod zeroSnapshot = data.periods[1];
    // Figures that are all zero still count as a snapshot, so they differ from having none.
    zeroSnapshot.snapshot = BASFigures{};
    EXPECT_FALSE(zeroSnapshot == data.periods[1]);

    TaxToolRecord nan;
    nan.units = std::nan("");
    // Numbers follow floating-point rules: a record holding NaN is unequal even to itself, so
    // equality cannot be used to find such a record.
    EXPECT_FALSE(nan == nan);
    TaxToolRecord zero, negativeZero = zero;
    // Negative zero equals zero although their bits differ, so a comparison of raw bytes would
    // fail here. The id and date are made the same to leave units as the only difference.
    negativeZero.units = -0.0;
    negativeZero.id = zero.id;
    negativeZero.date = zero.date;
    EXPECT_EQ(zero, negativeZero);
}

TEST(RecordList, CopiesShareRecordsUntilOneIsWritten) {
    AppData a = handMadeLibrary();
    AppData b = a;
    // Copying a library does not copy its transactions: both lists share one storage until one of
    // them is edited.
    EXPECT_TRUE(a.transactions.sameList(b.transactions));
    // The edit separates the list of b and copies record 1 alone. Record 0 stays shared, and the
    // notes in a remain empty.
    b.transactions.edit(1).notes = "changed";
    EXPECT_FALSE(a.transactions.sameList(b.transactions));
    EXPECT_TRUE(a.transactions.sameRecord(0, b.transactions, 0));
    EXPECT_FALSE(a.transactions.sameRecord(1, b.transactions, 1));
    EXPECT_EQ(a.transactions[1].notes, "");
    EXPECT_EQ(b.transactions[1].notes, "changed");
    EXPECT_FALSE(a.transactions == b.transactions);

    // A record written twice in the same copy is copied only once.
    const auto* first = &b.transactions[1];
    b.transactions.edit(1).notes = "again";
    EXPECT_EQ(first, &b.transactions[1]);

    // Removing nothing leaves the list shared.
    AppData c = a;
    EXPECT_EQ(c.transactions.erase_if([](const Transaction&) { return false; }), 0u);
    EXPECT_TRUE(c.transactions.sameList(a.transactions));
    // Keeps the records above zero: 345000 passes and -11000 does not. The result holds the same
    // record object as the source list, not a copy.
    const auto kept = c.transactions.filtered([](const Transaction& t) { return t.amount() > 0; });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.pointer(0), a.transactions.pointer(1));
}

// The direction and currency roles are stored only once a template has them: a template
// without them writes its nine keys as before, and one of an older library reads them absent
// (not decided), apart from "not mapped" by the user's choice (-1).
TEST(LibraryDocument, TemplatesStoreTheLaterRolesOnlyWhenDecided) {
    // The two later roles are left out of the initialiser and so stay unset.
    const ColumnMapping plain{0, 0, 1, 2, -1, -1, -1, 3, -1};
    const std::string nineKeys =
        R"({"account":-1,"amount":2,"balance":3,"credit":-1,"date":0,"debit":-1,"description":1,"headerRow":0,"postingDate":-1})";
    // Compared as whole text, so a null or -1 written for an undecided role would fail.
    EXPECT_EQ(encodeJsonText(plain), nineKeys);
    const ColumnMapping read = decodeJson<ColumnMapping>(nineKeys);
    EXPECT_EQ(read, plain);
    EXPECT_FALSE(read.direction);
    EXPECT_FALSE(read.currency);
    // The accessor turns an unset role into -1, so a caller looking for a column need not tell the
    // two cases apart. Code that must know whether a choice was made has to look at the field
    // itself.
    EXPECT_EQ(read.directionColumn(), -1);

    ColumnMapping decided = plain;
    decided.direction = 4;
    // Decided as not mapped: the key must be written with -1, beside direction at column 4, and
    // both must be read back as set.
    decided.currency = -1;
    const std::string stored = encodeJsonText(decided);
    EXPECT_EQ(stored, R"({"account":-1,"amount":2,"balance":3,"credit":-1,"currency":-1,"date":0,"debit":-1,)"
                      R"("description":1,"direction":4,"headerRow":0,"postingDate":-1})");
    EXPECT_EQ(decodeJson<ColumnMapping>(stored), decided);
    EXPECT_NE(decided, plain);
    ColumnMapping unmapped = plain;
    unmapped.currency = -1;
    EXPECT_NE(unmapped, plain);  // a choice made is kept, though it maps nothing
    EXPECT_EQ(unmapped.currencyColumn(), plain.currencyColumn());
}
