// The synthetic records of the demo library.
#include <array>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/DemoLibrary.hpp"

namespace wexlet {

namespace {


// Builds the invented records of the demo library in two layers. DemoData::make creates a small
// business library from fixed tables: tags, bank and sales transactions, their batches, a rule and
// an asset. WorkflowDemo::make starts from that result, assigns owners and accounts to its
// transactions, then adds thirteen months of activity for four accounts, with income, a budget and
// workspaces. Table positions carry meaning throughout, and records are tied together by ids taken
// before they are moved into their lists. A fixed date that does not parse throws, so a mistyped
// constant stops the build.
Date fixedDay(const char* text) {
    const auto day = Day::parse(text);
    if (!day) throw AppError(std::string("Internal error: the demo day ") + text + " does not parse.");
    return *day;
}

// Fills in what all demo transactions share; callers set tax, percentages, kind and tags
// afterwards.
Transaction demoTransaction(SourceRow source) {
    Transaction t;
    // The description is read here before the source is moved on the next line; swapping the two
    // would clean an emptied string.
    t.merchant = MerchantCleaner::clean(source.description, {});
    t.source = std::move(source);
    t.currency = "AUD";
    t.atoCategory = Transaction::defaultTaxCategory;
    t.confidence = Transaction::defaultConfidence;
    return t;
}

// One line of the demo bank statement. The amount is in cents with money out negative, and the tag
// doubles as the transaction's category.
struct BankRow {
    const char* date;
    const char* description;
    std::int64_t amount;
    const char* tag;
    TaxStatus status;
};

// Newest first, and the order matters: row 0 backs the demo asset, row 3 is copied as the
// duplicate, and Store::prepareDemoLibrary picks its receipts by position. New rows belong at the
// end unless those positions are changed too.
constexpr std::array<BankRow, 12> bankRows{{
    {"2025-04-12", "APPLE.COM/BILL", -79900, "Equipment", TaxStatus::evidence},
    {"2025-04-08", "OFFICEWORKS 1234", -24900, "Equipment", TaxStatus::confirmed},
    {"2025-04-03", "UBER TRIP", -4235, "Travel", TaxStatus::confirmed},
    {"2025-03-28", "AUST POST", -1875, "Postage", TaxStatus::confirmed},
    {"2025-03-21", "ADOBE CREATIVE CLOUD", -8799, "Software", TaxStatus::confirmed},
    {"2025-03-14", "COLES SUPERMARKET", -5620, "Groceries", TaxStatus::personal},
    {"2025-03-12", "TELSTRA BILL", -12000, "Phone", TaxStatus::mixed},
    {"2025-03-05", "WOOLWORTHS/CNR REDHOLME", -8340, "Groceries", TaxStatus::personal},
    {"2025-02-28", "AMAZON AU", -13500, "Packaging", TaxStatus::mixed},
    {"2025-02-20", "QANTAS AIRWAYS", -48210, "Travel", TaxStatus::evidence},
    {"2025-02-15", "BUNNINGS 5678", -9600, "Equipment", TaxStatus::personal},
    {"2025-02-10", "ZOOM.US", -2099, "Software", TaxStatus::confirmed},
}};

// Transactions and batch both carry this name, and Store::prepareDemoLibrary joins them by it.
constexpr const char* bankFile = "Demo_CBA_2025.csv";
constexpr const char* bankAccount = "Demo CBA";
constexpr const char* salesFile = "Demo_Sales.csv";
// WorkflowDemo::make compares against this account to tell business transactions from personal
// ones.
constexpr const char* salesAccount = "Demo business";
constexpr const char* salesDescription = "Online shop settlement";
constexpr const char* salesMerchant = "Online shop";
// The oldest and newest dates in bankRows, kept by hand, so they must follow the table.
constexpr const char* bankStatementStart = "2025-02-10";
constexpr const char* bankStatementEnd = "2025-04-12";

// An owner paired with the one account that belongs to it.
struct PersonSource {
    const char* owner;
    const char* ownerKind;
    const char* source;
    const char* sourceType;
};

// Used by index: 0 is also the person in the setup and owns the bank rows, 2 is the account with a
// missing month, and 3 is the business.
constexpr std::array<PersonSource, 4> people{{
    {"Alex Sample", "Person", "Everyday account", "Transaction Account"},
    {"Jordan Sample", "Person", "Personal savings", "Savings Account"},
    {"Sam Sample", "Person", "Personal credit card", "Credit Card"},
    {"Example Studio", "Business", "Business account", "Business Account"},
}};

struct MonthRow {
    const char* description;
    std::int64_t amount;
};

// Repeated every month for each account. The salary must stay first, because the business account
// replaces row 0 with its own income, and it is the one positive amount, which is what later
// triggers an income record.
constexpr std::array<MonthRow, 5> monthRows{{
    {"Salary Example Employer", 480000},
    {"STREAM SUBSCRIPTION", -1999},
    {"TELSTRA BILL", -12000},
    {"SHELL MELBOURNE", -8340},
    {"BAKERS DELIGHT", -1850},
}};
constexpr MonthRow businessIncomeRow{"Shop settlement", 124800};

}  // namespace

namespace DemoData {

// Makes the base library with fresh ids on each call. Transactions 0 to 11 are the bank rows, 12
// to 15 the sales and 16 the duplicate.
AppData make() {
    AppData data;
    data.business.name = "Example Studio";
    data.business.workspace = "Example Studio";
    data.business.registered = true;
    data.profile.role = "Operations manager";
    data.profile.industry = "Retail";

    std::int64_t position = 0;
    for (const char* name :
         {"Everyday", "Example Studio", "Tax", "Software", "Equipment", "Postage", "Travel", "Phone", "Groceries", "Packaging"}) {
        Tag tag;
        tag.name = name;
        tag.color = position % 2 == 0 ? "blue" : "green";
        tag.icon = "tag";
        // Pins the first three names: Everyday, Example Studio and Tax.
        tag.pinned = position < 3;
        // The increment comes last because colour and pinning above use the same position.
        tag.order = position++;
        data.tags.push_back(std::move(tag));
    }

    // Shared by the bank transactions and their batch, so deleting the statement by file id finds
    // both.
    const UUID bankFileID = UUID::random();
    const UUID sampleBatchID = UUID::random();  // shared by both sample files, the id of no batch
    for (std::size_t p = 0; p < bankRows.size(); ++p) {
        const BankRow& row = bankRows[p];
        Transaction t = demoTransaction({bankFileID, sampleBatchID, bankFile, static_cast<std::int64_t>(p + 2),
                                         {row.date, row.description, Money::plain(row.amount), bankAccount},
                                         fixedDay(row.date), row.description, row.amount, bankAccount});
        t.category = row.tag;
        t.tax = row.status;
        if (row.status == TaxStatus::personal) {
            t.tags = {"Everyday", row.tag};
            t.gst = GSTTreatment::none;
            t.workPercent = t.businessPercent = 0;
        } else {
            t.tags = {"Tax", row.tag, "Example Studio"};
            t.gst = GSTTreatment::gst;
            // Mixed use counts as 60 percent for both work and business; rows that are confirmed
            // or still need evidence count in full.
            t.workPercent = t.businessPercent = row.status == TaxStatus::mixed ? 60 : 100;
        }
        t.reviewed = row.status == TaxStatus::confirmed;
        t.kind = TransactionKind::purchase;
        data.transactions.push_back(std::move(t));
    }

    const UUID salesFileID = UUID::random();
    for (std::int64_t quarter = 1; quarter <= 4; ++quarter) {
        // The sales batch below spans 2024-07-01 to 2025-04-01, so quarter 1 has to be the one
        // that starts in July.
        const Date day = Day::range(2024, quarter).start;
        // The raw text 1248.00 and the amount 124800 are the same sum in dollars and cents and
        // must be changed together.
        Transaction t = demoTransaction({salesFileID, sampleBatchID, salesFile, quarter + 1,
                                         {Day::text(day), salesDescription, "1248.00"}, day, salesDescription, 124800,
                                         salesAccount});
        // Replaces the merchant that demoTransaction derived from the description.
        t.merchant = salesMerchant;
        t.tags = {"Example Studio"};
        t.tax = TaxStatus::unreviewed;
        t.gst = GSTTreatment::gst;
        t.workPercent = t.businessPercent = 100;
        t.kind = TransactionKind::sale;
        data.transactions.push_back(std::move(t));
    }

    // Copies the AUST POST purchase with its source intact, so both name row 5 of the bank file. A
    // new id keeps them apart and duplicateOf points back to the first.
    Transaction duplicate = data.transactions[3];
    duplicate.id = UUID::random();
    duplicate.duplicateOf = data.transactions[3].id;
    data.transactions.push_back(std::move(duplicate));

    ImportBatch bank;
    bank.filename = bankFile;
    bank.fileID = bankFileID;
    bank.sha256 = "DEMO";
    bank.account = bankAccount;
    bank.start = fixedDay(bankStatementStart);
    bank.end = fixedDay(bankStatementEnd);
    // Counts the lines of the statement, so the duplicate added above is not included.
    bank.count = 12;
    bank.warnings = {"Demonstration data only"};
    ImportBatch sales;
    sales.filename = salesFile;
    sales.fileID = salesFileID;
    sales.sha256 = "DEMO";
    sales.account = salesAccount;
    sales.start = fixedDay("2024-07-01");
    sales.end = fixedDay("2025-04-01");
    sales.count = 4;
    sales.warnings = {"Demonstration data only"};
    // Copied rather than moved, because the asset below still reads this batch's end date.
    data.batches.push_back(bank);
    data.batches.push_back(std::move(sales));

    Rule rule;
    rule.name = "Postage for Example Studio";
    rule.mode = "Suggested";
    rule.enabled = true;
    rule.conditions = {{"Merchant contains", "Australia Post"}};
    rule.addTags = "Example Studio, Tax, Postage";
    rule.category = "Postage";
    data.rules.push_back(std::move(rule));

    // The asset mirrors bank row 0: the same 79900 cents, and a date that equals that purchase
    // because it is the newest row in the statement.
    Asset asset;
    asset.name = "MacBook";
    asset.date = *bank.end;
    asset.cost = 79900;
    asset.supplier = "Apple";
    asset.transactionID = data.transactions[0].id;
    asset.workPercent = asset.businessPercent = 100;
    asset.category = "Computers";
    asset.treatment = "Needs accountant";
    asset.method = "Unconfirmed";
    asset.effectiveLife = 0;
    data.assets.push_back(std::move(asset));

    AuditEvent created;
    created.action = "Created separate demonstration library";
    created.after = "Synthetic records";
    data.audit.push_back(std::move(created));
    return data;
}

}  // namespace DemoData

namespace WorkflowDemo {

// Extends the base demo. The workflow is built in a local variable and moved into the library once
// its owners, mappings, income and budget are complete.
AppData make() {
    AppData data = DemoData::make();

    WorkflowData workflow;
    // A reference into workflow, so it is of use just until workflow is moved away below.
    UserSetup& setup = workflow.setup;
    setup.country = Country::australia;
    setup.region = "Victoria";
    setup.name = people[0].owner;
    setup.employment = "Employee";
    setup.occupation = "Operations manager";
    setup.industry = "Retail";
    setup.arrangement = "Office + home";
    setup.annualIncome = 0;
    setup.payFrequency = "Fortnightly";
    setup.hasBusiness = true;
    setup.indirectTaxRegistered = false;
    setup.currency = "AUD";
    setup.dateFormat = "dd/MM/yyyy";
    setup.completed = true;

    // Local copies in the order of people. The loops below look up owners and accounts by index
    // here, while the workflow receives the records themselves.
    std::vector<OwnerEntity> owners;
    std::vector<FinancialSource> sources;
    for (const auto& person : people) {
        OwnerEntity owner;
        owner.name = person.owner;
        owner.kind = person.ownerKind;
        owner.archived = false;
        FinancialSource source;
        source.ownerID = owner.id;
        source.name = person.source;
        source.type = person.sourceType;
        source.currency = "AUD";
        source.archived = false;
        source.color = "blue";
        source.icon = "building.columns";
        // The copies are taken before the originals are moved a few lines down.
        owners.push_back(owner);
        sources.push_back(source);
        workflow.owners.push_back(std::move(owner));
        workflow.sources.push_back(std::move(source));
    }
    const LocalJurisdiction australia(Country::australia);
    for (const std::int64_t year : {2024, 2025})
        for (auto& mapping : australia.mappings(year)) workflow.mappings.push_back(std::move(mapping));

    // Covers the bank rows, the sales and the duplicate. It has to run before the monthly
    // transactions are added, because their account names differ from salesAccount and all of them
    // would be handed to the first person.
    data.transactions.modify_if([](const Transaction&) { return true; }, [&](Transaction& t) {
        const std::size_t s = t.source.account == salesAccount ? 3 : 0;
        t.financialSourceID = sources[s].id;
        t.ownerID = owners[s].id;
    });

    // The fifteenth exists in every month, so stepping by months never has to shorten a date.
    const Date start = fixedDay("2024-07-15");
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const FinancialSource& source = sources[s];
        const bool business = s == 3;
        const UUID fileID = UUID::random();
        ImportBatch batch;
        batch.filename = "Synthetic-13-months-" + std::to_string(s + 1) + ".csv";
        batch.fileID = fileID;
        std::int64_t added = 0;
        std::optional<Date> first, last;
        // Thirteen passes, from 15 July 2024 to 15 July 2025. With five rows a month an account
        // gets 65 transactions; the credit card skips month 5, December 2024, and gets 60.
        for (int month = 0; month <= 12; ++month) {
            if (s == 2 && month == 5) continue;  // the credit card's deliberate gap
            const Date day = Calendar::addingMonths(start, month);
            for (std::size_t r = 0; r < monthRows.size(); ++r) {
                // The business account earns a shop settlement of 124800 where the others receive
                // a salary; its remaining rows are the same.
                const MonthRow& row = business && r == 0 ? businessIncomeRow : monthRows[r];
                // Added counts the rows made so far, so numbering starts at 2 below a header and
                // stays unbroken across the skipped month.
                Transaction t = demoTransaction({fileID, batch.id, batch.filename, added + 2,
                                                 {Day::text(day), row.description, Money::plain(row.amount), source.name},
                                                 day, row.description, row.amount, source.name});
                t.tax = TaxStatus::unreviewed;
                t.gst = business ? GSTTreatment::gst : GSTTreatment::review;
                t.workPercent = t.businessPercent = 100;
                t.kind = row.amount > 0 ? TransactionKind::sale : TransactionKind::purchase;
                t.ownerID = source.ownerID;
                t.financialSourceID = source.id;
                // July to September 2024 are tagged and reviewed, and later months are left open,
                // so the demo holds both finished and pending work.
                if (month <= 2) {
                    const std::string description = row.description;
                    // The fuel purchase gets the tag that the Petrol budget below matches.
                    t.tags = {business ? "Example Studio" : "Everyday",
                              description.find("SHELL") != std::string::npos ? "Petrol" : "Private"};
                    t.reviewed = true;
                }
                // True for the salary of the three personal accounts. The figures agree with the
                // bank row: 600000 gross less 120000 withheld is 480000 net, the amount deposited.
                // The pension is not part of that sum.
                if (!business && row.amount > 0) {
                    IncomeRecord income;
                    income.ownerID = source.ownerID;
                    income.employer = "Example Employer (synthetic)";
                    income.date = day;
                    income.gross = 600000;
                    income.withholding = 120000;
                    income.net = 480000;
                    income.pension = 72000;
                    income.allowances = 0;
                    income.deductions = 0;
                    income.state = "Confirmed";
                    // Taken while t is still whole; it is moved into the library further down.
                    income.transactionID = t.id;
                    income.currency = "AUD";
                    income.notes = "Synthetic payslip values for workflow testing";
                    workflow.income.push_back(std::move(income));
                }
                // Tracks the earliest and latest day actually used, so the batch's period comes
                // from its rows and not from the planned range.
                if (!first || day < *first) first = day;
                if (!last || day > *last) last = day;
                data.transactions.push_back(std::move(t));
                ++added;
            }
        }
        batch.sha256 = "DEMO";
        batch.account = source.name;
        batch.start = first;
        batch.end = last;
        batch.count = added;
        batch.warnings = {"Synthetic 13-month fixture; credit card has a deliberate missing month"};
        data.batches.push_back(std::move(batch));
    }

    // Matches by tag name, so it has to be spelled like the tag given to the fuel rows. The limit
    // is in cents.
    BudgetRecord budget;
    budget.name = "Petrol";
    budget.dimension = "Tag";
    budget.match = "Petrol";
    budget.monthly = 25000;
    budget.currency = "AUD";
    workflow.budgets.push_back(std::move(budget));
    // From here on neither workflow nor the setup reference may be used.
    data.workflow = std::move(workflow);

    struct Scope {
        const char* name;
        std::vector<std::string> tags;
    };
    const std::array<Scope, 3> scopes{{
        {"Everyday", {"Everyday", "Private"}},
        {"Tax", {"Tax", "Phone", "Equipment", "Travel"}},
        {"Example Studio", {"Example Studio"}},
    }};
    RecordList<WorkspaceDefinition> workspaces;
    std::int64_t order = 0;
    for (const auto& scope : scopes) {
        WorkspaceDefinition w;
        w.name = scope.name;
        w.tags = scope.tags;
        // One year from July to June. The thirteenth month of the synthetic accounts, July 2025,
        // lies outside it.
        w.from = "2024-07-01";
        w.to = "2025-06-30";
        w.expensesOnly = false;
        w.includeExcluded = false;
        w.includeTaxTools = false;
        w.currency = "AUD";
        // Follows the order of scopes, starting at 0.
        w.order = order++;
        workspaces.push_back(std::move(w));
    }
    data.workspaces = std::move(workspaces);
    return data;
}

}  // namespace WorkflowDemo

}  // namespace wexlet
