/*
 * Fills an AppData with bookkeeping records from one table of merchant shapes and can write such a
 * library out as a bank statement. The tags, owner, sources, merchants and import batch come
 * first, because the transaction loop copies their names and ids. The random choices of that loop
 * come from one seeded engine, so the order of the draws is part of the result. Finished libraries
 * can be kept in a process-wide cache by size, and the statement writer cycles over a library's
 * transactions until it has enough rows or reaches a byte limit.
 */
#include "LibraryGenerator.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::bench {

namespace {

// One kind of bank line. The description serves both as the merchant's alias and as the start of
// the transaction text. The tag must also stand in the name list of makeLibrary, or transactions
// would carry a tag without a Tag record.
struct MerchantShape {
    const char* description;
    const char* merchant;
    const char* tag;
    std::int64_t typicalCents;  // negative: money out
};

// The size must follow the rows: with fewer than 24 the last elements would hold null pointers,
// from which the loop below can't build strings. Adding or moving rows changes which shape a given
// draw picks.
constexpr std::array<MerchantShape, 24> shapes{{
    {"WOOLWORTHS 3341 MELBOURNE AU", "Woolworths", "Groceries", -8450},
    {"COLES 0456 RICHMOND VIC", "Coles", "Groceries", -6320},
    {"BP CONNECT BRUNSWICK", "BP", "Fuel", -7100},
    {"SHELL COLES EXPRESS 1123", "Shell", "Fuel", -6890},
    {"TELSTRA MOBILE BILL", "Telstra", "Phone", -8900},
    {"OPTUS INTERNET 88213", "Optus", "Internet", -7500},
    {"OFFICEWORKS 0612 COLLINGWOOD", "Officeworks", "Equipment", -15900},
    {"JB HI-FI CHADSTONE", "JB Hi-Fi", "Equipment", -49900},
    {"ADOBE *CREATIVE CLOUD", "Adobe", "Software", -7699},
    {"MICROSOFT*365 PERSONAL", "Microsoft", "Software", -1299},
    {"CITYLINK TOLL ACCOUNT", "CityLink", "Tolls", -2650},
    {"SECURE PARKING MELB CBD", "Secure Parking", "Parking", -1800},
    {"QANTAS AIRWAYS SYDNEY", "Qantas", "Travel", -38900},
    {"UBER *TRIP HELP.UBER.COM", "Uber", "Travel", -2340},
    {"CAFE VUE 234 COLLINS ST", "Cafe Vue", "Meals", -1450},
    {"BUNNINGS WAREHOUSE 4421", "Bunnings", "Home", -5670},
    {"NETFLIX.COM", "Netflix", "Subscriptions", -1699},
    {"SPOTIFY P0A1B2C3", "Spotify", "Subscriptions", -1299},
    {"SALARY ACME PTY LTD", "Acme Pty Ltd", "Salary", 345000},
    {"INVOICE PAYMENT CLIENT 1043", "Client payment", "Sales", 110000},
    {"TRANSFER TO SAVINGS 0223", "Transfer", "Transfer", -50000},
    {"AGL ENERGY BILL", "AGL", "Utilities", -23400},
    {"LINKEDIN LEARNING", "LinkedIn", "Training", -4499},
    {"ENGINEERS AUSTRALIA MEMBERSHIP", "Engineers Australia", "Memberships", -45000},
}};

constexpr std::array<const char*, 3> accounts{"Everyday 062-000 1234 5678", "Credit card 4564", "Business 033-111 9876"};

}  // namespace

// Adding, removing or moving a draw shifts all later values for the same seed. The standard fixes
// the output of mt19937 but not that of the distributions, so another standard library may give
// other values.
AppData makeLibrary(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    AppData data;
    // Covers the tags of the shapes and also Tax and Business, which the loop adds by chance.
    for (const char* name : {"Personal", "Business", "Tax", "Groceries", "Fuel", "Phone", "Internet", "Equipment",
                             "Software", "Tolls", "Parking", "Travel", "Meals", "Home", "Subscriptions", "Salary", "Sales",
                             "Transfer", "Utilities", "Training", "Memberships"}) {
        Tag tag;
        tag.name = name;
        tag.color = "blue";
        tag.icon = "tag";
        // Taken before the push, so the 21 tags are numbered 0 to 20 in list order.
        tag.order = static_cast<std::int64_t>(data.tags.size());
        data.tags.push_back(tag);
    }
    WorkflowData& workflow = data.editWorkflow();
    OwnerEntity owner;
    owner.name = "Alex Citizen";
    workflow.owners.push_back(owner);
    std::vector<UUID> sourceIDs;
    for (const char* account : accounts) {
        FinancialSource source;
        source.ownerID = owner.id;
        source.name = account;
        // Kept in the order of accounts, so that one index finds both the account text and its
        // source id.
        sourceIDs.push_back(source.id);
        workflow.sources.push_back(source);
    }
    for (const auto& shape : shapes) {
        Merchant merchant;
        merchant.name = shape.merchant;
        merchant.aliases = {shape.description};
        merchant.tags = {shape.tag};
        data.merchants.push_back(merchant);
    }
    Rule rule;
    rule.name = "Fuel is work travel";
    rule.conditions = {{"Merchant contains", "BP"}};
    rule.addTags = "Fuel, Tax";
    data.rules.push_back(rule);

    ImportBatch batch;
    batch.filename = "statement.csv";
    batch.fileID = UUID::random();
    batch.storedPath = "Sources/" + batch.fileID.text() + ".csv";
    batch.account = accounts[0];

    const Date start = Calendar::date(2023, 7, 1);
    // The bounds are inclusive, hence the 1 taken off: 24 shapes give indexes 0 to 23.
    std::uniform_int_distribution<int> pickShape(0, static_cast<int>(shapes.size()) - 1);
    // Offsets 0 to 1095 cover 1 July 2023 to 30 June 2026: 366 + 365 + 365 days, as February 2024
    // has 29.
    std::uniform_int_distribution<int> pickDay(0, 3 * 365);
    std::uniform_int_distribution<int> jitter(-2000, 2000);
    std::uniform_int_distribution<int> percent(0, 99);

    data.transactions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& shape = shapes[static_cast<std::size_t>(pickShape(random))];
        const std::size_t accountIndex = i % accounts.size();
        Transaction t;
        t.source.fileID = batch.fileID;
        t.source.batchID = batch.id;
        t.source.filename = batch.filename;
        // The first transaction gets row 2, as if one header line came before it.
        t.source.row = static_cast<std::int64_t>(i + 2);
        t.source.date = Calendar::addingDays(start, pickDay(random));
        // The suffix runs from 1000 to 9999 and starts again after 9000 transactions.
        t.source.description = std::string(shape.description) + " " + std::to_string(1000 + i % 9000);
        // The jitter is at most 500 cents after the division, and a positive one moves the amount
        // away from zero. For -8450 and a draw of 1000 the sum is -8450 - 250 = -8700. The
        // smallest typical amount is 1299 cents, so the sign of the shape survives.
        std::int64_t amount = shape.typicalCents + (shape.typicalCents < 0 ? -1 : 1) * jitter(random) / 4;
        // Matters for a shape within 500 cents of zero: the sign tests below then count the amount
        // as money out.
        if (amount == 0) amount = -1;
        t.source.amount = amount;
        t.source.account = accounts[accountIndex];
        t.source.raw = {Day::text(t.source.date), t.source.description, std::to_string(amount)};
        t.merchant = shape.merchant;
        t.currency = "AUD";
        t.ownerID = owner.id;
        t.financialSourceID = sourceIDs[accountIndex];
        // The shape's tag has to be assigned before the next line appends, or it would replace the
        // appended one. About 14 in 100 transactions end up with neither (0.2 × 0.7).
        if (percent(random) < 80) t.tags = {shape.tag};
        if (percent(random) < 30) t.tags.push_back(amount < 0 ? "Tax" : "Business");
        if (percent(random) < 40) t.gst = GSTTreatment::gst;
        t.kind = amount < 0 ? TransactionKind::purchase : TransactionKind::sale;
        if (percent(random) < 25) t.notes = "Client visit";
        if (percent(random) < 20) {
            Receipt receipt;
            receipt.filename = "receipt-" + std::to_string(i) + ".pdf";
            receipt.storedPath = "Receipts/" + receipt.id.text() + ".pdf";
            receipt.sha256 = std::string(64, 'a');
            receipt.merchant = shape.merchant;
            receipt.date = t.source.date;
            // Receipts hold the size of the amount without its sign, so -8700 becomes 8700 and the
            // text below reads "Total 87", with the cents cut off.
            receipt.amount = amount < 0 ? -amount : amount;
            receipt.text = std::string(shape.merchant) + "\nTAX INVOICE\nTotal " + std::to_string(receipt.amount / 100);
            // The link is kept on both sides, and both must be set before the transaction is moved
            // into the library.
            receipt.transactionID = t.id;
            t.receiptIDs.push_back(receipt.id);
            data.receipts.push_back(receipt);
        }
        data.transactions.push_back(std::move(t));
    }
    batch.count = static_cast<std::int64_t>(count);
    data.batches.push_back(batch);

    WorkspaceDefinition tax;
    tax.name = "Tax";
    tax.tags = {"Tax"};
    tax.kind = "Tax";
    WorkspaceDefinition business;
    business.name = "Business";
    business.tags = {"Business"};
    data.workspaces = RecordList<WorkspaceDefinition>{tax, business};
    return data;
}

// The reference stays valid while other sizes are added, because std::map doesn't move its
// elements and nothing is erased here.
const AppData& cachedLibrary(std::size_t transactions) {
    static std::map<std::size_t, AppData> cache;
    auto it = cache.find(transactions);
    if (it == cache.end()) it = cache.emplace(transactions, makeLibrary(transactions)).first;
    return it->second;
}

// The library needs at least one transaction unless lines is 0, since row k is taken modulo their
// number.
void writeStatement(const std::filesystem::path& file, const AppData& library, std::size_t lines, bool shortRows) {
    const auto& rows = library.transactions;
    std::string text = shortRows ? "Date,Description,Amount\r\n" : "Date,Description,Amount,Balance\r\n";
    const std::size_t limit = shortRows ? 39'000'000 : 40'000'000;
    std::int64_t balance = 500000;
    char line[512];
    for (std::size_t k = 0; k < lines; ++k) {
        const Transaction& t = rows[k % rows.size()];
        const auto day = Calendar::civil(Calendar::addingDays(Calendar::date(2021, 7, 1), static_cast<int>(k / 300)));
        balance += t.amount();
        // snprintf returns the full length even when it cuts the text, so a row must stay below
        // 512 bytes for the append to be right. Short rows leave the description unquoted, so it
        // must not contain a comma. The Money::plain strings live until the end of this statement,
        // which keeps their pointers valid.
        const int n =
            shortRows ? std::snprintf(line, sizeof line, "%02d/%02d/%04d,%s,%s\r\n", day.day, day.month, day.year,
                                      t.source.description.c_str(), Money::plain(t.amount()).c_str())
                      : std::snprintf(line, sizeof line, "%02d/%02d/%04d,\"%s Card xx%04zu Value Date: %02d/%02d/%04d\",%s,%s\r\n",
                                      day.day, day.month, day.year, t.source.description.c_str(), k % 10000, day.day,
                                      day.month, day.year, Money::plain(t.amount()).c_str(), Money::plain(balance).c_str());
        // Tested before the append, so the text ends with a whole row and the header counts
        // towards the limit.
        if (text.size() + static_cast<std::size_t>(n) > limit) break;
        text.append(line, static_cast<std::size_t>(n));
    }
    // Binary mode keeps the \r\n as written, and the temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace wexlet::bench
