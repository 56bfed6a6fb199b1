#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "shell/ContentModel.hpp"
#include "platform/AppPreferences.hpp"
#include "LorrimaxCore/engines/StructuredSearch.hpp"
#include "WexletCompanion/Text.hpp"
#include <QWidget>

#include "../settings/TagRuleTestSupport.hpp"
#include "StatementRows.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

std::vector<UUID> ids(const RecordList<Transaction>& rows) {
    std::vector<UUID> out;
    for (const Transaction& t : rows) out.push_back(t.id);
    return out;
}

std::size_t taggedCount(const RecordList<Transaction>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const Transaction& t) { return !t.tags.empty(); }));
}

TEST(RowPipeline, TheSearchIsTheStructuredSearchAlone) {
    testing::DemoLibrary demo;
    const AppData& data = demo.store->data();
    TransactionFilter filter;
    filter.search = "over 300 without receipt";
    const auto shown = ContentModel::rows(data, filter, false, "date", true);

    TransactionFilter rest = filter;
    rest.search.clear();
    const auto expected = rest.apply(StructuredSearch::apply(filter.search, data));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ids(shown), ids(expected));
    for (const Transaction& t : shown) {
        EXPECT_GT(std::abs(t.amount()), 30000);
        EXPECT_TRUE(t.receiptIDs.empty());
    }
    // The filter's own search field still holds the text.
    EXPECT_EQ(filter.search, "over 300 without receipt");
}

TEST(RowPipeline, HideTaggedAppliesOnTheTransactionsPageOnly) {
    testing::DemoLibrary demo;
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, true);
    ContentState state("Transactions");
    const auto all = ContentModel::rows(demo.store->data(), state.filter, false, "date", true);
    ASSERT_GT(taggedCount(all), 0u);

    const auto page = ContentModel::rows(demo.store->data(), state, *demo.preferences);
    EXPECT_EQ(taggedCount(page), 0u);
    EXPECT_EQ(page.size(), all.size() - taggedCount(all));

    // The export page's rows (and the header export from it) keep the tagged rows.
    state.page = "Import / Export";
    EXPECT_EQ(ids(ContentModel::rows(demo.store->data(), state, *demo.preferences)), ids(all));
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    state.page = "Transactions";
    EXPECT_EQ(ids(ContentModel::rows(demo.store->data(), state, *demo.preferences)), ids(all));
}

TEST(RowPipeline, EveryColumnSortIsStableOverTheFiltersOrder) {
    testing::DemoLibrary demo;
    const AppData& data = demo.store->data();
    const TransactionFilter filter;
    const auto base = ContentModel::rows(data, filter, false, "date", true);
    std::map<UUID, std::size_t> position;
    for (std::size_t i = 0; i < base.size(); ++i) position[base[i].id] = i;

    // Keys in the page's terms: equal keys must keep the filter's order in both directions.
    const auto key = [](const std::string& column, const Transaction& t) -> std::string {
        if (column == "merchant") return t.merchant;
        if (column == "description") return t.source.description;
        if (column == "amount") return std::to_string(t.amount());
        if (column == "tags") return t.sortableTags();
        if (column == "status") return t.sortableStatus();
        return std::to_string(t.date().seconds);
    };
    for (const char* column : ContentModel::sortKeys) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(column) + (descending ? " descending" : " ascending"));
            const auto sorted = ContentModel::rows(data, filter, false, column, descending);
            ASSERT_EQ(sorted.size(), base.size());
            std::size_t ties = 0;
            for (std::size_t i = 1; i < sorted.size(); ++i) {
                if (key(column, sorted[i - 1]) != key(column, sorted[i])) continue;
                ++ties;
                EXPECT_LT(position[sorted[i - 1].id], position[sorted[i].id]);
            }
            EXPECT_GT(ties, 0u);
        }
    }
    // Text columns go by the standard localized order: letter case does not decide.
    const auto byMerchant = ContentModel::rows(data, filter, false, "merchant", false);
    for (std::size_t i = 1; i < byMerchant.size(); ++i)
        EXPECT_LE(Text::localizedStandardCompare(byMerchant[i - 1].merchant, byMerchant[i].merchant), 0);
    const auto byAmount = ContentModel::rows(data, filter, false, "amount", true);
    EXPECT_GE(byAmount.front().amount(), byAmount.back().amount());
}

TEST(RowCache, ComputesOncePerRevisionAndInputs) {
    testing::DemoLibrary demo;
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    RowCache cache;
    ContentState state("Transactions");
    const WorkflowData& workflow = demo.store->data().workflowOrDefault();
    ASSERT_FALSE(workflow.owners.empty());
    const UUID owner = workflow.owners.front().id;
    state.filter.search = "Zebedee";
    EXPECT_TRUE(cache.rows(*demo.store, state, *demo.preferences).empty());
    EXPECT_TRUE(cache.rows(*demo.store, state, *demo.preferences).empty());
    EXPECT_EQ(cache.computations(), 1u);

    // Renaming an owner changes what the search finds without touching a transaction.
    ASSERT_TRUE(demo.store->changeWorkflow("Rename owner", [&](WorkflowData& w) {
        w.owners.modify_if([&](const OwnerEntity& o) { return o.id == owner; }, [](OwnerEntity& o) { o.name = "Zebedee"; });
    }));
    const auto& found = cache.rows(*demo.store, state, *demo.preferences);
    ASSERT_FALSE(found.empty());
    for (const Transaction& t : found) EXPECT_EQ(t.ownerID, std::optional<UUID>(owner));
    EXPECT_EQ(cache.computations(), 2u);

    // Each input of the key recomputes: the sort, the page's hide-tagged, the filter.
    state.sortKey = "merchant";
    cache.rows(*demo.store, state, *demo.preferences);
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, true);
    cache.rows(*demo.store, state, *demo.preferences);
    state.filter.tax = "Confirmed";
    cache.rows(*demo.store, state, *demo.preferences);
    EXPECT_EQ(cache.computations(), 5u);
    // The same inputs once more: no run.
    cache.rows(*demo.store, state, *demo.preferences);
    EXPECT_EQ(cache.computations(), 5u);
}

// Sorts of the same rows come from the cache's ranks; each must still order the rows as the
// pipeline does afresh, also after a step changed a row's key or removed a row.
TEST(RowCache, EachSortFromTheCacheMatchesThePipelineAfterSteps) {
    testing::DemoLibrary demo;
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    RowCache cache;
    ContentState state("Transactions");
    const auto matchesPipeline = [&](const char* when) {
        for (const char* key : ContentModel::sortKeys)
            for (const bool descending : {false, true, false}) {
                SCOPED_TRACE(std::string(when) + ", " + key + (descending ? " descending" : " ascending"));
                state.sortKey = key;
                state.sortDescending = descending;
                const auto fresh = ContentModel::rows(demo.store->data(), state, *demo.preferences);
                EXPECT_EQ(ids(cache.rows(*demo.store, state, *demo.preferences)), ids(fresh));
            }
    };
    matchesPipeline("opened");
    const std::size_t middle = demo.store->data().transactions.size() / 2;
    ASSERT_TRUE(demo.store->perform("Rename merchant", demo.store->data().transactions[middle].id, false, true,
                                    [middle](AppData& data) { data.transactions.edit(middle).merchant = "Aardvark Supplies"; }));
    matchesPipeline("after an edit");
    state.sortKey = "merchant";
    state.sortDescending = false;
    EXPECT_EQ(cache.rows(*demo.store, state, *demo.preferences).front().merchant, "Aardvark Supplies");
    const UUID removed = demo.store->data().transactions.front().id;
    ASSERT_TRUE(demo.store->perform("Remove one row", removed, false, true,
                                    [removed](AppData& data) { data.transactions.erase_if([&](const Transaction& t) { return t.id == removed; }); }));
    matchesPipeline("after a delete");
}


// The merchant and description sorts keep the standard localized order of each text and the
// filter's order between equal texts, whichever way they turn, also when the texts' ranks come
// from earlier row sets: after a step that leaves every text (nothing collated again), one that
// brings a new text, and a search that narrows the rows.
TEST(RowCache, TextSortsKeepTheStandardOrderWithAccentsCaseAndTies) {
    testing::DemoLibrary demo;
    demo.preferences->setFlag(PreferenceKeys::hideTaggedTransactions.key, false);
    // Accents, case, numbers, canonically equal forms and repeats, a day apart so that ties
    // show the filter's order (newest first).
    const std::vector<const char*> merchants{"eclair", "\xC3\x89" "clair", "Eclair", "apple", "Apple", "item 10", "Item 2",
                                             "Caf\xC3\xA9", "Cafe\xCC\x81", "cafe", "Banana", "banana", "Banana", ""};
    ASSERT_TRUE(demo.store->perform("Add rows", [&](AppData& data) {
        for (std::size_t i = 0; i < merchants.size(); ++i) {
            Transaction t = testing::statementRow(merchants[i], Calendar::date(2031, 1, 1 + static_cast<int>(i)), -100,
                                                  {}, merchants[merchants.size() - 1 - i]);
            t.notes = "probe order";
            data.transactions.push_back(t);
        }
    }));
    RowCache cache;
    ContentState state("Transactions");
    const auto text = [](const std::string& key, const Transaction& t) -> const std::string& {
        return key == "merchant" ? t.merchant.str() : t.source.description.str();
    };
    // Today's order: a stable sort of the filter's rows collating on every comparison.
    const auto expected = [&](const std::string& key, bool descending) {
        auto rows = ContentModel::rows(demo.store->data(), state.filter, false, "date", true);
        rows.stable_sort([&](const Transaction& a, const Transaction& b) {
            const int order = Text::localizedStandardCompare(text(key, a), text(key, b));
            return descending ? order > 0 : order < 0;
        });
        return ids(rows);
    };
    const auto sortsMatch = [&](const char* when) {
        for (const char* key : {"merchant", "description"})
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(std::string(when) + ", " + key + (descending ? " descending" : " ascending"));
                state.sortKey = key;
                state.sortDescending = descending;
                EXPECT_EQ(ids(cache.rows(*demo.store, state, *demo.preferences)), expected(key, descending));
                EXPECT_EQ(ids(ContentModel::rows(demo.store->data(), state, *demo.preferences)), expected(key, descending));
            }
    };
    sortsMatch("added");

    // The added rows alone, by merchant: the order spelled out.
    state.filter.search = "probe order";
    state.sortKey = "merchant";
    state.sortDescending = false;
    std::vector<std::string> shown;
    for (const Transaction& t : cache.rows(*demo.store, state, *demo.preferences)) shown.push_back(t.merchant);
    const std::vector<std::string> ascending{"", "apple", "Apple", "banana", "Banana", "Banana", "cafe", "Cafe\xCC\x81",
                                             "Caf\xC3\xA9", "eclair", "Eclair", "\xC3\x89" "clair", "Item 2", "item 10"};
    EXPECT_EQ(shown, ascending);
    sortsMatch("searched");
    state.filter.search.clear();

    const std::size_t collated = cache.textsCollated();
    const UUID first = demo.store->data().transactions.front().id;
    ASSERT_TRUE(demo.store->perform("Edit notes", first, false, true, [](AppData& data) { data.transactions.edit(0).notes = "x"; }));
    sortsMatch("after a step");
    EXPECT_EQ(cache.textsCollated(), collated);
    ASSERT_TRUE(demo.store->perform("Rename", first, false, true, [](AppData& data) { data.transactions.edit(0).merchant = "\xC3\xA9" "clair 2"; }));
    sortsMatch("after a new text");
    EXPECT_EQ(cache.textsCollated(), collated + 1);
}

}  // namespace
}  // namespace wexlet
