/*
 * Checks the four step titles each guide page shows and which of those steps count as done for a
 * given library. Completion is a set of zero-based step indexes worked out from the data passed
 * in, so the tests change an AppData bit by bit and ask again after each change. The page name
 * selects the rules, and a page without rules gives an empty set.
 */
#include <gtest/gtest.h>

#include "LorrimaxCore/workflow/GuideSteps.hpp"

using namespace wexlet;

namespace {

Transaction transaction(std::vector<std::string> tags, bool excluded = false) {
    Transaction t;
    t.tags = std::move(tags);
    t.excluded = excluded;
    return t;
}

// An empty link stands for a receipt that has not been matched to a transaction.
Receipt receipt(std::optional<UUID> link) {
    Receipt r;
    r.transactionID = link;
    return r;
}

}  // namespace

TEST(GuideSteps, TitlesByPage) {
    struct Case {
        const char* page;
        std::array<std::string, 4> titles;
    };
    const Case cases[] = {
        {"Dashboard", {"Import statements", "Review and tag", "Build a workspace", "Check and export"}},
        {"Import / Export", {"Choose statements", "Check dates and amounts", "Review duplicates and tags", "Import records"}},
        {"Merchants", {"Set dates and filters", "Review merchant groups", "Apply tags", "Check evidence"}},
        {"Rules", {"Review existing items", "Create or edit", "Check matching records", "Apply your changes"}},
        {"Recovery", {"Create a backup", "Check its location", "Save a separate copy", "Restore when needed"}},
        // Exact comparison: another letter case is another page.
        {"dashboard", {"Check your profile and period", "Review records", "Attach evidence", "Check preparation"}},
        {"Tax Summary", {"Check your profile and period", "Review records", "Attach evidence", "Check preparation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(GuideSteps::titles(c.page), c.titles);
    }
}

TEST(GuideSteps, DashboardCompletion) {
    struct Case {
        const char* name;
        std::vector<Transaction> transactions;
        std::set<int> expected;
    };
    // Step 0 needs at least one active transaction, and step 1 needs every active one to be
    // tagged. Excluded rows count for neither: a tagged excluded row completes nothing, and an
    // untagged one does not hold step 1 back. An empty library does not pass step 1 by having
    // nothing untagged.
    const Case cases[] = {
        {"no transactions", {}, {}},
        {"only excluded ones", {transaction({}, true), transaction({"Tax"}, true)}, {}},
        {"one active untagged", {transaction({})}, {0}},
        {"all active tagged, an excluded one untagged", {transaction({"Tax"}), transaction({}, true)}, {0, 1}},
        {"one of two untagged", {transaction({"Tax"}), transaction({})}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        for (const Transaction& t : c.transactions) data.transactions.push_back(t);
        EXPECT_EQ(GuideSteps::completed("Dashboard", data), c.expected);
    }
}

TEST(GuideSteps, ReceiptCompletion) {
    AppData data;
    const Transaction linked = transaction({}, true);  // excluded transactions still count as a link target
    // The list gets a copy, but the copy has the same id, so linked.id can be used below as a
    // valid link target.
    data.transactions.push_back(linked);
    EXPECT_EQ(GuideSteps::completed("Receipts", data), std::set<int>{});

    data.receipts.push_back(receipt(linked.id));
    data.receipts.push_back(receipt(std::nullopt));
    // Having receipts completes step 0. Steps 2 and 3 wait until every receipt is linked, and the
    // second one is not.
    EXPECT_EQ(GuideSteps::completed("Receipts", data), std::set<int>{0});

    data.receipts.edit(1).transactionID = UUID::random();  // a link to no transaction
    EXPECT_EQ(GuideSteps::completed("Receipts", data), std::set<int>{0});

    // Now both receipts point at the same existing transaction. Sharing a target is accepted, and
    // steps 2 and 3 complete together.
    data.receipts.edit(1).transactionID = linked.id;
    EXPECT_EQ(GuideSteps::completed("Receipts", data), (std::set<int>{0, 2, 3}));
}

TEST(GuideSteps, SettingsCompletion) {
    AppData data;
    EXPECT_EQ(GuideSteps::completed("Settings", data), std::set<int>{});

    // This reference points into data, so the later changes made through it are seen by the next
    // completed call.
    WorkflowData& workflow = data.editWorkflow();
    workflow.setup.completed = true;
    EXPECT_EQ(GuideSteps::completed("Settings", data), std::set<int>{0});

    OwnerEntity owner;
    owner.archived = true;
    workflow.owners.push_back(owner);
    // An owner alone is not enough for step 1; it completes below once a source is there as well.
    // Both are archived, which does not stop them from counting.
    EXPECT_EQ(GuideSteps::completed("Settings", data), std::set<int>{0});
    FinancialSource source;
    source.ownerID = owner.id;
    source.archived = true;
    workflow.sources.push_back(source);
    EXPECT_EQ(GuideSteps::completed("Settings", data), (std::set<int>{0, 1}));

    // Pages without rules report nothing, whatever the library holds.
    EXPECT_EQ(GuideSteps::completed("Transactions", data), std::set<int>{});
}
