/*
 * Checks how a workspace's period, tags and filters choose transactions, how a scope describes
 * itself, and which records go into a pack. The range test covers date parsing on its own; the row
 * test then sends the same kind of date text through WorkspaceDefinition::rows. Its table cases
 * start from one base scope and alter it through a callback, so a differing result points at the
 * changed setting. The last test goes on from rows to the tools, assets and receipts that
 * accompany them in WorkspacePreparation::scopedData.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

// Turns acceptance or refusal into one comparable string: the AppError text, or an empty string
// when the range can be built. An exception of another type is not caught here, so it fails the
// test.
std::string rangeMessage(const char* from, const char* to) {
    try {
        ValidatedDateRange range(from, to);
    } catch (const AppError& e) {
        return e.what();
    }
    return {};
}

// Translates the kept rows back to their positions in data by matching ids, so expectations can be
// short index lists. The result follows the order in which rows returns them, and a row returned
// twice would appear twice, so comparisons check order and repeats as well as membership.
std::vector<int> scoped(const WorkspaceDefinition& scope, const AppData& data, bool includeUntagged = false) {
    std::vector<int> out;
    for (const auto& kept : scope.rows(data, includeUntagged))
        for (std::size_t i = 0; i < data.transactions.size(); ++i)
            if (data.transactions[i].id == kept.id) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

TEST(ValidatedDateRange, ChecksAndReadsThePeriod) {
    EXPECT_EQ(rangeMessage("31/13/2024", "x"), "Enter a valid date, such as 15/08/2024 or 2024-08-15.");
    // A blank From is accepted, so this refusal comes from the To date: February 2024 has 29 days.
    EXPECT_EQ(rangeMessage("", "2024-02-30"), "Enter a valid date, such as 15/08/2024 or 2024-08-15.");
    // The two notations are compared as dates, not as text: 16 August against 15 August puts From
    // one day after To.
    EXPECT_EQ(rangeMessage("2024-08-16", "15/08/2024"), "From date must precede To date.");
    // Equal ends make a valid one-day period, and the space and newline around the second date are
    // ignored.
    EXPECT_EQ(rangeMessage("15/08/2024", " 2024-08-15\n"), "");
    // Whitespace alone counts as no bound and leaves that end unset instead of raising the invalid
    // date message.
    const ValidatedDateRange open("  ", "\t");
    EXPECT_FALSE(open.start);
    EXPECT_FALSE(open.end);
    const ValidatedDateRange year("2024-07-01", "30/06/2025");
    EXPECT_EQ(year.start, Calendar::date(2024, 7, 1));
    EXPECT_EQ(year.end, Calendar::date(2025, 6, 30));
}

TEST(WorkspaceDefinition, RowsInsideTheScope) {
    const UUID owner = UUID::random(), source = UUID::random();
    AppData data;
    data.transactions.push_back(row(2024, 6, 30, -100, "A", {"Tax"}));            // 0: before the year
    data.transactions.push_back(row(2024, 7, 1, -100, "B", {"Tax", "Work"}));     // 1
    data.transactions.push_back(row(2025, 6, 30, -100, "C", {"Work"}));           // 2: late on the last day
    data.transactions.push_back(row(2025, 7, 1, -100, "D", {"Tax"}));             // 3: after
    data.transactions.push_back(row(2024, 9, 1, -100, "E", {"tax"}));             // 4: other spelling
    data.transactions.push_back(row(2024, 9, 1, -100, "F", {}));                  // 5: untagged
    data.transactions.push_back(row(2024, 9, 1, 0, "G", {"Tax"}));                // 6: zero amount
    data.transactions.push_back(row(2024, 9, 1, -100, "H", {"Tax"}));             // 7: excluded
    // One second before midnight on the closing day. A plain comparison with Calendar::date(2025,
    // 6, 30) would lose this row, yet the scope has to keep it.
    data.transactions.edit(2).source.date = Calendar::date(2025, 6, 30, 23, 59, 59);
    data.transactions.edit(7).excluded = true;
    // Owner, source, account and currency are set on single rows, so the matching filter cases
    // below pick out exactly one index.
    data.transactions.edit(1).ownerID = owner;
    data.transactions.edit(1).financialSourceID = source;
    data.transactions.edit(2).source.account = "Card";
    data.transactions.edit(2).currency = "NZD";

    struct Case {
        const char* name;
        std::function<void(WorkspaceDefinition&)> set;
        bool includeUntagged;
        std::vector<int> rows;
    };
    // The base scope keeps 1, 2 and 6: row 0 is a day early, row 3 a day late, row 4 differs in
    // letter case, row 5 has no tag and row 7 is excluded. An open end adds row 3. An unreadable
    // period selects nothing, even with untagged rows requested, and rows does not throw for it.
    // An empty tag list matches no tagged row, which leaves row 5 if untagged rows are wanted. An
    // empty owner list filters nothing.
    const Case cases[] = {
        {"one financial year, both days whole", [](WorkspaceDefinition&) {}, false, {1, 2, 6}},
        {"open end", [](WorkspaceDefinition& w) { w.to = "   "; }, false, {1, 2, 3, 6}},
        {"bad period", [](WorkspaceDefinition& w) { w.from = "31/13/2024"; }, true, {}},
        {"untagged too", [](WorkspaceDefinition&) {}, true, {1, 2, 5, 6}},
        {"no tags", [](WorkspaceDefinition& w) { w.tags.clear(); }, false, {}},
        {"no tags, untagged", [](WorkspaceDefinition& w) { w.tags.clear(); }, true, {5}},
        {"excluded rows", [](WorkspaceDefinition& w) { w.includeExcluded = true; }, false, {1, 2, 6, 7}},
        {"expenses only drops zero", [](WorkspaceDefinition& w) { w.expensesOnly = true; }, false, {1, 2}},
        {"omitted by hand", [&](WorkspaceDefinition& w) { w.excludedIDs = {data.transactions[6].id}; }, false, {1, 2}},
        {"owners present but empty", [](WorkspaceDefinition& w) { w.ownerIDs = std::vector<UUID>{}; }, false, {1, 2, 6}},
        {"one owner", [owner](WorkspaceDefinition& w) { w.ownerIDs = std::vector<UUID>{owner}; }, false, {1}},
        {"one source", [source](WorkspaceDefinition& w) { w.sourceIDs = std::vector<UUID>{source}; }, false, {1}},
        {"currency", [](WorkspaceDefinition& w) { w.currency = "NZD"; }, false, {2}},
        {"accounts exact", [](WorkspaceDefinition& w) { w.accounts = {"Card"}; }, false, {2}},
        {"accounts exact, other case", [](WorkspaceDefinition& w) { w.accounts = {"card"}; }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceDefinition scope;
        scope.name = "Tax";
        scope.tags = {"Tax", "Work"};
        scope.from = "2024-07-01";
        scope.to = "30/06/2025";
        // Has to follow the defaults: a case that edits from, to or tags would otherwise be
        // overwritten by them.
        c.set(scope);
        EXPECT_EQ(scoped(scope, data, c.includeUntagged), c.rows);
    }
}

TEST(WorkspaceDefinition, SummaryAndTaxScope) {
    WorkspaceDefinition scope;
    scope.name = "Tax";
    scope.tags = {"Tax", "Work"};
    scope.from = "01/07/2024";
    scope.to = "30/06/2025";
    scope.expensesOnly = true;
    scope.excludedIDs = {UUID::random(), UUID::random()};
    // The dates appear as typed, not normalised, and the rows omitted by hand are counted, not
    // named.
    EXPECT_EQ(scope.summary(),
              "Tax · Tags (any): Tax, Work · 01/07/2024 – 30/06/2025 · All accounts · Expenses only · 2 manually omitted · "
              "Excluded records omitted");
    WorkspaceDefinition other;
    other.name = "Cards";
    other.accounts = {"Visa", "Amex"};
    other.includeExcluded = true;
    // Unset tags and dates leave their separators in place, so the text has empty slots. Named
    // accounts replace the words All accounts.
    EXPECT_EQ(other.summary(),
              "Cards · Tags (any):  ·  –  · Visa, Amex · Income and expenses · 0 manually omitted · Includes excluded records");

    struct Case {
        std::optional<std::string> kind;
        const char* name;
        std::vector<std::string> tags;
        bool tax;
    };
    // A stored kind decides first: General is no tax scope even with the name and tag Tax, while
    // Business and Anything are. Without a kind, the name or the tags decide. Taxes 2025 passes by
    // its name; my kelo and Tax pass as tags, but My Kelo and tax do not, so letter case matters
    // there.
    const Case cases[] = {
        {"Business", "Shop", {}, true},
        {"General", "Tax", {"Tax"}, false},
        {"Anything", "Shop", {}, true},
        {std::nullopt, "Taxes 2025", {}, true},
        {std::nullopt, "Personal", {"my kelo"}, true},
        {std::nullopt, "Personal", {"My Kelo", "tax"}, false},
        {std::nullopt, "Personal", {"Tax"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceDefinition w;
        w.kind = c.kind;
        w.name = c.name;
        w.tags = c.tags;
        EXPECT_EQ(w.isTaxScope(), c.tax);
    }
}

TEST(WorkspacePreparation, ScopedDataKeepsThePackRows) {
    AppData data;
    data.transactions.push_back(row(2024, 8, 1, -100, "A", {"Business"}));
    data.transactions.push_back(row(2024, 8, 1, -100, "B", {"Tax"}));
    data.transactions.push_back(row(2024, 8, 1, -100, "C", {"business"}));
    data.tools.push_back(TaxToolRecord{});
    // Three link states: to the Business row, to the Tax row, and to no transaction.
    Asset linked, other, loose;
    linked.transactionID = data.transactions[0].id;
    other.transactionID = data.transactions[1].id;
    data.assets = RecordList<Asset>{linked, other, loose};
    data.receipts.push_back(Receipt{});

    // The pack name serves as the tag and is matched in exact case, so row C stays out. The tools
    // are dropped, and an asset survives if its transaction did; receipts pass through.
    const AppData business = WorkspacePreparation::scopedData(data, "Business");
    ASSERT_EQ(business.transactions.size(), 1u);
    EXPECT_EQ(business.transactions[0].merchant, "A");
    EXPECT_TRUE(business.tools.empty());
    ASSERT_EQ(business.assets.size(), 1u);
    EXPECT_EQ(business.assets[0].id, linked.id);
    EXPECT_EQ(business.receipts.size(), 1u);

    // The Tax pack keeps the tools and the full asset list, including assets whose transaction was
    // left out.
    const AppData tax = WorkspacePreparation::scopedData(data, "Tax");
    ASSERT_EQ(tax.transactions.size(), 1u);
    EXPECT_EQ(tax.transactions[0].merchant, "B");
    EXPECT_EQ(tax.tools.size(), 1u);
    EXPECT_EQ(tax.assets.size(), 3u);

    // An explicit tag set replaces the name for choosing rows: Tax picks B and business picks C.
    // Tools and assets are still treated by the name Work, so having Tax in the set does not bring
    // the tools back, and the one asset is that of row B.
    const AppData both = WorkspacePreparation::scopedData(data, "Work", std::set<std::string>{"Tax", "business"});
    EXPECT_EQ(both.transactions.size(), 2u);
    EXPECT_TRUE(both.tools.empty());
    EXPECT_EQ(both.assets.size(), 1u);
    // An explicit empty set yields no rows; it does not mean that the tag filter is off.
    EXPECT_TRUE(WorkspacePreparation::scopedData(data, "Work", std::set<std::string>{}).transactions.empty());
}
