/*
 * Runs StructuredSearch::apply on small hand-built libraries and compares the rows it keeps with
 * expected row numbers. A query is first read for special words (over with an amount, without
 * receipt, q1 to q4); the terms left over must all match the row's own text or that of the owner,
 * source and receipts it points to by id. The later cases change a copied library and search both
 * copies in turn, so an index kept from one must not answer for the other. prepare can build that
 * index beforehand, also from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/StructuredSearch.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

// Turns the kept transactions back into their positions by id, in the order apply returns them.
// The comparisons below therefore check the order of a result as well as its content, and the ids
// must be unique within data.
std::vector<int> found(std::string_view query, const AppData& data) {
    std::vector<int> out;
    for (const auto& kept : StructuredSearch::apply(query, data))
        for (std::size_t i = 0; i < data.transactions.size(); ++i)
            if (data.transactions[i].id == kept.id) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

TEST(StructuredSearch, SpecialWordsAndTerms) {
    AppData data;
    data.transactions.push_back(row(2024, 7, 10, -5001, "Fuel Stop"));   // 0: q1 of FY 2024
    data.transactions.push_back(row(2024, 10, 1, 6000, "Client"));       // 1: q2
    // Dated in 2025 but part of the financial year 2024, so the query 2024 finds it and 2025 does
    // not.
    data.transactions.push_back(row(2025, 3, 15, -5000, "Fuel Stop"));  // 2: q3
    data.transactions.push_back(row(2025, 6, 30, 5000, "Parking"));      // 3: q4
    data.transactions.push_back(row(2024, 9, 30, -4550, "Café"));        // 4: q1
    data.transactions.push_back(row(2024, 12, 2, -120001, "Laptop"));    // 5: q2
    data.transactions.edit(1).receiptIDs = {UUID::random()};
    data.transactions.edit(3).notes = "over the limit";

    struct Case {
        const char* query;
        std::vector<int> rows;
    };
    // Amounts are in cents, and over compares their size without the sign, strictly: over 50 means
    // above 5000, so -5001 and 6000 pass while -5000 and 5000 do not. A special word is taken
    // once; a repeat such as q2 after q1 is looked up as text.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {"   ", {0, 1, 2, 3, 4, 5}},
        {"over 50", {0, 1, 5}},
        {"OVER 50", {0, 1, 5}},
        {"over $1,200", {5}},
        {"over abc fuel", {}},          // three terms, "over" and "abc" among them
        {"over", {3}},                  // a last "over" is a term
        {"over 40 over", {3}},          // later "over" words stay terms
        {"without receipt", {0, 2, 3, 4, 5}},
        {"without receipts", {}},
        {"receipt without", {}},
        {"q1", {0, 4}},
        {"q5", {}},
        {"q1 q2", {}},                  // q2 stays a term
        {"over 50 q2 client", {1}},
        {"fuel q3", {2}},
        {"45.5", {4}},                  // through the amount text -45.50
        {"-50.00", {2}},
        {"2024", {0, 1, 2, 3, 4, 5}},   // the financial year 2024
        {"2025", {}},
        {"CAFÉ", {4}},
        {"cafe", {}},                   // no diacritic folding
        {"review", {0, 1, 2, 3, 4, 5}},  // the GST treatment text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(found(c.query, data), c.rows);
    }
}

TEST(StructuredSearch, OwnersSourcesAndReceiptsAreSearched) {
    AppData data;
    WorkflowData& workflow = data.editWorkflow();
    OwnerEntity owner;
    owner.name = "Robin Example";
    workflow.owners.push_back(owner);
    FinancialSource card;
    card.name = "Platinum";
    card.type = "Credit Card";
    workflow.sources.push_back(card);
    Receipt receipt;
    receipt.filename = "invoice-88.pdf";
    receipt.notes = "for the office";
    receipt.text = "TAX INVOICE\nStationery Supplies";
    data.receipts.push_back(receipt);

    Transaction a = row(2024, 8, 1, -100, "A");
    // The link is the id, which the copy pushed into workflow.owners shares with the local owner.
    a.ownerID = owner.id;
    Transaction b = row(2024, 8, 1, -100, "B");
    b.financialSourceID = card.id;
    Transaction c = row(2024, 8, 1, -100, "C");
    // The first id belongs to no receipt in data; the search has to pass over it and still read
    // the second.
    c.receiptIDs = {UUID::random(), receipt.id};
    Transaction d = row(2024, 8, 1, -100, "D", {"Zebra"});
    data.transactions = RecordList<Transaction>{a, b, c, d};

    EXPECT_EQ(found("robin", data), (std::vector<int>{0}));
    EXPECT_EQ(found("card", data), (std::vector<int>{1}));
    // One term is in the card's name and the other in its type; the terms of a query may match in
    // different fields.
    EXPECT_EQ(found("platinum credit", data), (std::vector<int>{1}));
    EXPECT_EQ(found("stationery", data), (std::vector<int>{2}));
    EXPECT_EQ(found("invoice-88", data), (std::vector<int>{2}));
    EXPECT_EQ(found("office", data), (std::vector<int>{2}));
    EXPECT_EQ(found("zebra", data), (std::vector<int>{3}));
    // These words come from values that row() fills in itself, so all four rows match.
    EXPECT_EQ(found("statement.csv everyday shop", data), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(found("work-related", data), (std::vector<int>{0, 1, 2, 3}));  // the tax category
}

TEST(StructuredSearch, QuartersFollowTheCountrysFinancialYear) {
    AppData data;
    data.editWorkflow().setup.country = Country::uk;  // the year starts on 6 April
    data.transactions.push_back(row(2024, 4, 5, -100));   // 0: last quarter of FY 2023
    data.transactions.push_back(row(2024, 4, 6, -100));   // 1: q1
    data.transactions.push_back(row(2024, 7, 5, -100));   // 2: q1, the third month not complete
    data.transactions.push_back(row(2024, 7, 6, -100));   // 3: q2
    EXPECT_EQ(found("q1", data), (std::vector<int>{1, 2}));
    EXPECT_EQ(found("q4", data), (std::vector<int>{0}));
    EXPECT_EQ(found("2023", data), (std::vector<int>{0}));
}

TEST(StructuredSearch, FollowsTheLibraryAcrossChanges) {
    AppData data;
    for (int i = 0; i < 50; ++i) data.transactions.push_back(row(2024, 8, 1 + i % 28, -100 * (i + 1), "Shop " + std::to_string(i)));
    Receipt receipt;
    receipt.text = "Zebra crossing fee";
    data.receipts.push_back(receipt);
    EXPECT_EQ(found("shop", data).size(), 50u);
    // The receipt says Zebra, but no transaction points to it yet.
    EXPECT_TRUE(found("zebra", data).empty());

    AppData changed = data;
    changed.transactions.edit(10).merchant = "Zebra Cafe";
    changed.transactions.edit(20).receiptIDs = {receipt.id};
    // The rows above 30 move down by one, so the row added next lands at 49 and not at 50.
    changed.transactions.erase(30);
    changed.transactions.push_back(row(2024, 9, 1, -5, "zebra stripes"));
    EXPECT_EQ(found("zebra", changed), (std::vector<int>{10, 20, 49}));
    EXPECT_EQ(found("shop", changed).size(), 50u);  // every row's description
    EXPECT_TRUE(found("zebra", data).empty());  // the library before the change is read afresh
    // No transaction changes here, only the receipt's text, and row 20 must still drop out.
    changed.receipts.edit(0).text = "nothing";
    EXPECT_EQ(found("zebra", changed), (std::vector<int>{10, 49}));
}

// The index prepared at opening serves later lists too, and preparing on another thread
// while searches run never changes what they find.
TEST(StructuredSearch, PreparedIndexNeverChangesResults) {
    AppData data;
    for (int i = 0; i < 200; ++i) data.transactions.push_back(row(2024, 8, 1 + i % 28, -100 * (i + 1), i % 4 ? "Shop" : "Fuel Stop"));
    Receipt receipt;
    receipt.text = "Zebra crossing fee";
    data.receipts.push_back(receipt);
    AppData changed = data;
    changed.transactions.edit(1).merchant = "Zebra Cafe";
    // Erased before the next edit, so the Zebra Cafe row is now 0 and edit(7) reaches what was row
    // 8.
    changed.transactions.erase(0);
    changed.transactions.edit(7).receiptIDs = {receipt.id};

    StructuredSearch::prepare(data);
    StructuredSearch::prepare(data);  // already at this library
    // Every fourth of the 200 rows is a Fuel Stop, 50 in all; changed has lost row 0, one of them,
    // and so finds 49.
    EXPECT_EQ(found("fuel", data).size(), 50u);
    EXPECT_EQ(found("zebra", changed), (std::vector<int>{0, 7}));
    StructuredSearch::prepare(changed);
    EXPECT_EQ(found("zebra", data), std::vector<int>{});
    EXPECT_EQ(found("fuel", changed).size(), 49u);

    std::atomic<bool> stop = false;
    std::thread preparing([&] {
        // Switches between the two libraries on each round, so a search in the loop below may meet
        // an index prepared for either.
        for (int round = 0; !stop; ++round) StructuredSearch::prepare(round % 2 ? data : changed);
    });
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(found("zebra", changed), (std::vector<int>{0, 7}));
        ASSERT_EQ(found("fuel", data).size(), 50u);
    }
    stop = true;
    preparing.join();
}
