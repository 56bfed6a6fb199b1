/*
 * Tests the helpers for entering, listing and replacing tags. TagSuggestions::vocabulary counts
 * tag use over a library; a map of that form is what matches searches for the typed text, and
 * completing then puts the chosen name into it. TagOrdering gives the order of the names, and
 * TagIntegrity::replace renames, merges or deletes a name in place. Names are not compared alike
 * throughout: the vocabulary joins forms that differ in case, whereas ordering and replacement go
 * by the exact string.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/TagIntegrity.hpp"
#include "LorrimaxCore/engines/TagOrdering.hpp"
#include "LorrimaxCore/engines/TagSuggestions.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

Tag tagNamed(std::string name, std::int64_t order = 0, bool pinned = false) {
    Tag t;
    t.name = std::move(name);
    t.order = order;
    t.pinned = pinned;
    return t;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(TagSuggestions, VocabularyOneSpellingPerKey) {
    EXPECT_TRUE(TagSuggestions::vocabulary(AppData{}).empty());
    AppData data;
    data.tags.push_back(tagNamed("Fuel", 2));
    // The lower order gives the spelling, so the key is listed as fuel although Fuel stands first
    // in the list and the rows say FUEL.
    data.tags.push_back(tagNamed("fuel", 1));
    data.tags.push_back(tagNamed("Unused", 3));
    for (int i = 0; i < 5; ++i) data.transactions.push_back(row(2024, 8, 1, -1, "x", {"FUEL"}));
    // Both entries of this row count and the receipt adds one more, which makes 3 for Groceries.
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {" Groceries ", "Groceries"}));
    Receipt receipt;
    receipt.tags = {"groceries", "  "};
    data.receipts.push_back(receipt);
    Rule rule;
    rule.addTags = "Parking, Tolls";
    // Names in addTags enter the vocabulary with a count of 0, but a name found only in removeTags
    // does not.
    rule.removeTags = "Removed";
    data.rules.push_back(rule);
    const std::map<std::string, std::int64_t> expected{{"fuel", 5}, {"Unused", 0}, {"Groceries", 3}, {"Parking", 0}, {"Tolls", 0}};
    EXPECT_EQ(TagSuggestions::vocabulary(data), expected);
}

TEST(TagSuggestions, MatchesAndCompletions) {
    const std::map<std::string, std::int64_t> vocabulary{
        {"Groceries", 5}, {"Green energy", 9}, {"Hungry jacks", 3}, {"Fuel", 20}, {"Fun", 1}, {"Cafe purchases", 2}};
    struct Case {
        const char* text;
        Names expected;
    };
    // Only the piece after the last comma is looked up, and a blank one finds nothing. A name
    // already entered before it is left out, so "Fuel, fu" offers Fun alone, while a lone fuel
    // still offers Fuel. Accents are ignored: café finds Cafe purchases.
    const Case cases[] = {
        {"Fuel, gr", {"Green energy", "Groceries", "Hungry jacks"}},
        {"Fuel, ", {}},
        {"Fuel,   ", {}},
        {"fuel", {"Fuel"}},
        {"Fuel, fu", {"Fun"}},
        {"café", {"Cafe purchases"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TagSuggestions::matches(c.text, vocabulary), c.expected);
    }
    std::map<std::string, std::int64_t> many;
    // Nine names contain tag and six come back. Tag h leads with its count of 4 and the others
    // follow by name. My tag has the same count as Tag a and would sort before it, but names that
    // start with the text come ahead of those that merely contain it.
    for (const char* name : {"Tag a", "Tag b", "Tag c", "Tag d", "Tag e", "Tag f", "Tag g", "My tag"}) many[name] = 1;
    many["Tag h"] = 4;
    EXPECT_EQ(TagSuggestions::matches("tag", many), (Names{"Tag h", "Tag a", "Tag b", "Tag c", "Tag d", "Tag e"}));

    struct Completion {
        const char* text;
        const char* chosen;
        const char* expected;
    };
    // The last piece gives way to the chosen name, and a separator follows for the next one.
    // "Travel, tra" with travel chosen keeps one Travel in its first spelling. Blank pieces
    // vanish, and food is trimmed but not respelt.
    const Completion completions[] = {
        {"Food, Tra", "Travel", "Food, Travel, "},     {"Travel, tra", "travel", "Travel, "},
        {"", "Fuel", "Fuel, "},                         {"Food,, Tra", "Travel", "Food, Travel, "},
        {" food ,Tra", "Travel", "food, Travel, "},
    };
    for (const auto& c : completions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TagSuggestions::completing(c.text, c.chosen), c.expected);
    }
}

TEST(TagOrdering, PinnedThenOrderThenAsPeopleRead) {
    EXPECT_TRUE(TagOrdering::names(AppData{}).empty());
    AppData data;
    data.tags.push_back(tagNamed("Business", 0));
    data.tags.push_back(tagNamed("Tax", 5, true));
    data.tags.push_back(tagNamed("Fuel", 2));
    data.tags.push_back(tagNamed("Groceries", 1));
    data.tags.push_back(tagNamed("Fuel", 0, true));  // a second record of one name does not decide
    // Names without a record count as unpinned with order 0, so they sort beside Business. Within
    // one order, case is ignored and digits are read as numbers, which puts Tag 2 before Tag 10.
    // fuel is a name of its own here and does not take the order of Fuel.
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"Tag 10", "Fuel", "fuel"}));
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"Tag 2", "apple", "Banana"}));
    EXPECT_EQ(TagOrdering::names(data),
              (Names{"Tax", "apple", "Banana", "Business", "fuel", "Tag 2", "Tag 10", "Groceries", "Fuel"}));
}

TEST(TagIntegrity, ListAndTextReplacement) {
    AppData data;
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"Zoo", "Fuel"}));
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"b", "A"}));
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"fuel", "Fuel "}));
    data.transactions.push_back(row(2024, 8, 1, -1, "x", {"Fuel", "Petrol"}));
    Rule rule;
    rule.addTags = "Fuel,Parking";
    rule.removeTags = " , Tolls";
    data.rules.push_back(rule);

    AppData renamed = data;
    TagIntegrity::replace("Fuel", std::string("Petrol"), renamed);
    EXPECT_EQ(renamed.transactions[0].tags, (Names{"Petrol", "Zoo"}));
    // This row never had Fuel, and its list is sorted all the same.
    EXPECT_EQ(renamed.transactions[1].tags, (Names{"A", "b"}));
    // The match is exact: neither the small letter nor the space at the end is overlooked, so both
    // names stay.
    EXPECT_EQ(renamed.transactions[2].tags, (Names{"Fuel ", "fuel"}));
    EXPECT_EQ(renamed.transactions[3].tags, (Names{"Petrol"}));  // a merge keeps one copy
    // Sorting comes after the swap, so Petrol moves behind Parking. Blank pieces are dropped,
    // which leaves Tolls alone in the other text.
    EXPECT_EQ(renamed.rules[0].addTags, "Parking, Petrol");
    EXPECT_EQ(renamed.rules[0].removeTags, "Tolls");

    AppData deleted = data;
    // With nullopt the name is taken out and nothing replaces it.
    TagIntegrity::replace("Fuel", std::nullopt, deleted);
    EXPECT_EQ(deleted.transactions[0].tags, (Names{"Zoo"}));
    EXPECT_EQ(deleted.transactions[3].tags, (Names{"Petrol"}));
    EXPECT_EQ(deleted.rules[0].addTags, "Parking");
}

// One library holding the name everywhere a tag name is kept.
TEST(TagIntegrity, RenameMergeAndDeleteAcrossTheLibrary) {
    AppData library;
    library.tags.push_back(tagNamed("Fuel"));
    library.tags.push_back(tagNamed("Petrol"));
    library.transactions.push_back(row(2024, 8, 1, -1, "x", {"Fuel"}));
    library.transactions.push_back(row(2024, 8, 1, -1, "x", {"Petrol", "Fuel", "Travel"}));
    Receipt receipt;
    receipt.tags = {"Fuel", "Receipts"};
    library.receipts.push_back(receipt);
    Merchant merchant;
    merchant.tags = {"Fuel"};
    library.merchants.push_back(merchant);
    Rule rule;
    rule.addTags = "Fuel, Tax";
    rule.removeTags = "Fuel";
    library.rules.push_back(rule);
    // The three filters name the tag in different ways: as the only tag, beside another tag, and
    // as the workspace.
    SavedFilter onlyFuel, fuelAndParking, workspaceFuel;
    onlyFuel.filter.tags = "Fuel";
    fuelAndParking.filter.tags = "Fuel, Parking";
    fuelAndParking.filter.workspace = "Business";
    workspaceFuel.filter.workspace = "Fuel";
    library.filters = RecordList<SavedFilter>{onlyFuel, fuelAndParking, workspaceFuel};
    WorkspaceDefinition scope;
    scope.tags = {"Fuel", "Tax"};
    library.workspaces = RecordList<WorkspaceDefinition>{scope};
    library.business.workspace = "Fuel";
    BASPeriod open, locked;
    open.business = "Fuel";
    locked.business = "Fuel";
    // A locked period keeps its business name and its snapshot rows through rename and deletion
    // alike, unlike the open one.
    locked.locked = true;
    locked.snapshotRows.push_back(row(2024, 8, 1, -1, "x", {"Fuel"}));
    library.periods = RecordList<BASPeriod>{open, locked};
    WorkflowData& workflow = library.editWorkflow();
    FinancialSource card;
    card.defaultTags = {"Fuel", "Card"};
    workflow.sources.push_back(card);
    CategoryMapping mapping;
    mapping.tag = "Fuel";
    CategoryMapping other;
    other.tag = "Parking";
    workflow.mappings = RecordList<CategoryMapping>{mapping, other};
    MerchantKnowledge knowledge;
    knowledge.id = "au.shell";
    knowledge.tag = "Fuel";
    workflow.catalogue.push_back(knowledge);
    BudgetRecord tagBudget, merchantBudget;
    tagBudget.dimension = "Tag";
    tagBudget.match = "Fuel";
    merchantBudget.dimension = "Merchant";
    // The same word is a merchant's name here, so dimension has to decide: only the Tag budget
    // follows the tag.
    merchantBudget.match = "Fuel";
    workflow.budgets = RecordList<BudgetRecord>{tagBudget, merchantBudget};

    {
        // replace changes its argument, so each block works on a copy of its own.
        AppData data = library;
        TagIntegrity::replace("Fuel", std::string("Gas"), data);
        EXPECT_EQ(data.tags[0].name, "Fuel");  // the records are the caller's
        EXPECT_EQ(data.transactions[0].tags, (Names{"Gas"}));
        EXPECT_EQ(data.transactions[1].tags, (Names{"Gas", "Petrol", "Travel"}));
        EXPECT_EQ(data.receipts[0].tags, (Names{"Gas", "Receipts"}));
        EXPECT_EQ(data.merchants[0].tags, (Names{"Gas"}));
        EXPECT_EQ(data.rules[0].addTags, "Gas, Tax");
        EXPECT_EQ(data.rules[0].removeTags, "Gas");
        EXPECT_EQ(data.filters[0].filter.tags, "Gas");
        EXPECT_EQ(data.filters[0].filter.workspace, "All Transactions");
        EXPECT_EQ(data.filters[2].filter.workspace, "Gas");
        EXPECT_EQ((*data.workspaces)[0].tags, (Names{"Gas", "Tax"}));
        EXPECT_EQ(data.business.workspace, "Gas");
        EXPECT_EQ(data.periods[0].business, "Gas");
        EXPECT_EQ(data.periods[1].business, "Fuel");
        EXPECT_EQ(data.periods[1].snapshotRows[0].tags, (Names{"Fuel"}));
        EXPECT_EQ(data.workflow->sources[0].defaultTags, (Names{"Card", "Gas"}));
        EXPECT_EQ(data.workflow->mappings[0].tag, "Gas");
        EXPECT_EQ(data.workflow->catalogue[0].tag, "Gas");
        EXPECT_EQ(data.workflow->budgets[0].match, "Gas");
        EXPECT_EQ(data.workflow->budgets[1].match, "Fuel");
    }
    {
        AppData data = library;
        TagIntegrity::replace("Fuel", std::string("Petrol"), data);  // a merge
        // Petrol was in the list already, so three names shrink to two.
        EXPECT_EQ(data.transactions[1].tags, (Names{"Petrol", "Travel"}));
        EXPECT_EQ(data.rules[0].addTags, "Petrol, Tax");
    }
    {
        AppData data = library;
        TagIntegrity::replace("Fuel", std::nullopt, data);
        EXPECT_TRUE(data.transactions[0].tags.empty());
        EXPECT_EQ(data.transactions[1].tags, (Names{"Petrol", "Travel"}));
        EXPECT_EQ(data.receipts[0].tags, (Names{"Receipts"}));
        EXPECT_TRUE(data.merchants[0].tags.empty());
        EXPECT_EQ(data.rules[0].addTags, "Tax");
        EXPECT_EQ(data.rules[0].removeTags, "");
        EXPECT_EQ(data.filters[0].filter.tags, "");
        // Without its only tag this filter would be left with no tag text and All Transactions, so
        // its workspace now names the deleted tag. The next filter still has Parking and keeps
        // Business.
        EXPECT_EQ(data.filters[0].filter.workspace, "Deleted tag: Fuel");
        EXPECT_EQ(data.filters[1].filter.tags, "Parking");
        EXPECT_EQ(data.filters[1].filter.workspace, "Business");
        EXPECT_EQ(data.filters[2].filter.workspace, "Deleted tag: Fuel");
        EXPECT_EQ((*data.workspaces)[0].tags, (Names{"Tax"}));
        // The result of a deletion differs by place: the business settings get an empty name,
        // while the open period gets the text for a deleted tag.
        EXPECT_EQ(data.business.workspace, "");
        EXPECT_EQ(data.periods[0].business, "Deleted tag: Fuel");
        EXPECT_EQ(data.periods[1].business, "Fuel");
        EXPECT_EQ(data.periods[1].snapshotRows[0].tags, (Names{"Fuel"}));
        EXPECT_EQ(data.workflow->sources[0].defaultTags, (Names{"Card"}));
        // A mapping, a catalogue entry and a Tag budget hold just one tag each, so deletion
        // removes the whole record where a list would only lose a name.
        ASSERT_EQ(data.workflow->mappings.size(), 1u);
        EXPECT_EQ(data.workflow->mappings[0].tag, "Parking");
        EXPECT_TRUE(data.workflow->catalogue.empty());
        ASSERT_EQ(data.workflow->budgets.size(), 1u);
        EXPECT_EQ(data.workflow->budgets[0].dimension, "Merchant");
        // Only the uses are cleared; both tag records are still there for the caller to deal with.
        EXPECT_EQ(data.tags.size(), 2u);
    }
    {
        AppData bare;
        bare.transactions.push_back(row(2024, 8, 1, -1, "x", {"fuel"}));
        TagIntegrity::replace("Fuel", std::string("Petrol"), bare);
        // A library without workflow data must not gain any from the call, whereas workspaces is
        // filled in as an empty list.
        EXPECT_FALSE(bare.workflow.has_value());
        ASSERT_TRUE(bare.workspaces.has_value());
        EXPECT_TRUE(bare.workspaces->empty());
        EXPECT_EQ(bare.transactions[0].tags, (Names{"fuel"}));
    }
}
