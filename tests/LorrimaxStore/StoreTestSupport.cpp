/*
 * Gives the store tests their sample records and a direct view of the saved rows. The row helpers
 * open Lorrimax.store under root() on a connection of their own, apart from a Store the test may
 * hold, so they show what reached the file rather than the library in memory. A test takes a
 * reading with rows(), makes a change, takes a second reading and hands both to touched() to learn
 * which keys it affected. The free functions build sample transactions and libraries, or reduce a
 * library or a reading to the part worth comparing.
 */
#include "StoreTestSupport.hpp"

#include <random>

#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::testing {

std::map<std::string, StoredRecord> LibraryTest::rows() const {
    LibraryDatabase database(root() / "Lorrimax.store", LibraryDatabase::Mode::readOnly);
    std::map<std::string, StoredRecord> out;
    // emplace keeps the first row for a key and drops a later one with the same key.
    for (auto& row : database.fetchRecords()) out.emplace(row.key, row);
    return out;
}

std::vector<std::string> LibraryTest::touched(const std::map<std::string, StoredRecord>& before,
                                              const std::map<std::string, StoredRecord>& after) {
    // Changed and new keys come first in key order, then vanished ones, so the result as a whole
    // is not sorted. With before {a, b, c} and after {b edited, c, d} it is b, d, a.
    std::vector<std::string> keys;
    for (const auto& [key, row] : after) {
        const auto it = before.find(key);
        // The payload is compared as well as the time, so a rewrite that kept its modifiedAt still
        // counts. A row whose kind alone differs is not reported.
        if (it == before.end() || it->second.modifiedAt != row.modifiedAt || it->second.payload != row.payload)
            keys.push_back(key);
    }
    for (const auto& [key, row] : before)
        if (!after.count(key)) keys.push_back(key);
    return keys;
}

void LibraryTest::sql(const std::string& statement) const {
    LibraryDatabase database(root() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
    database.execute(statement);
}

void LibraryTest::writeRow(const std::string& key, const std::string& kind, const std::string& payload) const {
    // Lets a test write a row before a Store has made the folder; an existing folder is no error.
    std::filesystem::create_directories(root());
    LibraryDatabase database(root() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
    database.begin();
    database.write(key, kind, payload, Date::now());
    database.commit();
}

std::string withoutAudit(const AppData& library) {
    AppData copy = library;
    copy.audit.clear();
    return encodeJsonText(copy);
}

Transaction transaction(const std::string& description, std::int64_t cents, Date date) {
    Transaction t;
    t.source.fileID = UUID::random();
    t.source.batchID = UUID::random();
    t.source.filename = "Statement.csv";
    t.source.row = 2;
    // The raw cells and the parsed fields come from the same arguments, so they agree. The amount
    // cell holds whole cents: -11000 gives "-11000", not "-110.00".
    t.source.raw = {Day::text(date), description, std::to_string(cents)};
    t.source.date = date;
    t.source.description = description;
    t.source.amount = cents;
    t.source.account = "Everyday";
    t.merchant = description;
    t.currency = "AUD";
    return t;
}

void addOneOfEveryKind(AppData& library) {
    const Date day = Calendar::date(2024, 8, 15);
    Transaction t = transaction("BP CONNECT 0123", -11000, day);
    t.tags = {"Tax"};
    t.gst = GSTTreatment::gst;
    t.allocations = {{UUID::random(), "Work trip", 11000, 100, "Travel"}};
    library.transactions.push_back(t);

    Tag tag;
    tag.name = "Fuel";
    tag.color = "green";
    tag.icon = "fuelpump";
    library.tags.push_back(tag);

    Merchant merchant;
    merchant.name = "BP";
    merchant.aliases = {"BP CONNECT"};
    library.merchants.push_back(merchant);

    ImportBatch batch;
    batch.filename = "Statement.csv";
    batch.fileID = t.source.fileID;
    batch.storedPath = "Sources/" + batch.fileID.text() + ".csv";
    // Has the length of a SHA-256 in hex but is not the digest of a file.
    batch.sha256 = std::string(64, 'a');
    batch.start = day;
    batch.end = day;
    batch.count = 1;
    library.batches.push_back(batch);

    Receipt receipt;
    receipt.filename = "bp.pdf";
    receipt.storedPath = "Receipts/2024-08/" + receipt.id.text() + ".pdf";
    receipt.merchant = "BP";
    receipt.date = day;
    receipt.amount = 11000;
    receipt.gst = 1000;
    receipt.companionRevision = 2;
    // The receipt names the transaction added above, and the batch shares its fileID, so these
    // links resolve inside the library.
    receipt.transactionID = t.id;
    library.receipts.push_back(receipt);

    Rule rule;
    rule.name = "Fuel";
    rule.conditions = {{"Merchant contains", "BP"}};
    rule.addTags = "Fuel";
    rule.gst = GSTTreatment::gst;
    library.rules.push_back(rule);

    BASPeriod period;
    period.year = 2024;
    period.quarter = 2;
    period.note = "Draft";
    library.periods.push_back(period);

    TaxToolRecord tool;
    tool.label = "Home office";
    tool.units = 120.5;
    tool.rate = 0.67;
    library.tools.push_back(tool);

    Asset asset;
    asset.name = "Laptop";
    asset.cost = 199900;
    asset.effectiveLife = 2.5;
    library.assets.push_back(asset);

    SavedFilter filter;
    filter.name = "Fuel";
    filter.filter.search = "BP";
    library.filters.push_back(filter);

    library.companionLibraryID = UUID::random();
    library.companionDeletedIDs = std::vector<UUID>{UUID::random()};
    library.profile.role = "Engineer";
    library.business.abn = "51 824 753 556";
    library.templates["Date|Description|Amount"] = ColumnMapping{0, 0, 1, 2, -1, -1, -1, -1, -1};
    WorkflowData& workflow = library.editWorkflow();
    OwnerEntity owner;
    owner.name = "Alex";
    workflow.owners.push_back(owner);
    IncomeRecord payslip;
    payslip.employer = "Acme";
    // The fraction .375 is exact in binary, so a saved and reloaded date can be compared for
    // equality.
    payslip.date = Date{756000000.375};
    payslip.gross = 600000;
    workflow.income.push_back(payslip);
}

std::map<std::string, std::string> kinds(const std::map<std::string, StoredRecord>& rows) {
    std::map<std::string, std::string> out;
    for (const auto& [key, row] : rows) out.emplace(key, row.kind);
    return out;
}

}  // namespace wexlet::testing
