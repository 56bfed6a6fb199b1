// The shared scope-figures cache: the same figures as a fresh computation, one computation per
// revision and scope however many screens ask, and nothing carried over to a new revision or
// another Store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QObject>
#include <QWidget>

#include "../settings/TagRuleTestSupport.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "LorrimaxCore/engines/TagOrdering.hpp"
#include "LorrimaxCore/model/Cents.hpp"
#include "TestDoubles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

std::vector<UUID> idsOf(const RecordList<Transaction>& rows) {
    std::vector<UUID> ids;
    for (const Transaction& t : rows) ids.push_back(t.id);
    return ids;
}

Transaction statementRow(const std::string& account, Date date, std::vector<std::string> tags) {
    Transaction t;
    t.source.account = account;
    t.source.date = date;
    t.source.amount = -1250;
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

TEST(ScopeFiguresCache, FiguresOfEveryDemoWorkspaceEqualAFreshComputationAndCountTheIssues) {
    testing::DemoLibrary demo;
    const Store& store = *demo.store;
    ASSERT_TRUE(store.data().workspaces);
    for (const WorkspaceDefinition& scope : *store.data().workspaces) {
        SCOPED_TRACE(scope.name);
        const auto cached = ScopeFiguresCache::of(store).figures(store, scope);
        const auto rows = scope.rows(store.data(), false);
        const auto progress = WorkflowProgress::evaluate(rows, store.setup().country, scope.isTaxScope());
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(idsOf(cached->rows), idsOf(rows));
        EXPECT_EQ(cached->progress.issues, progress.issues);
        EXPECT_EQ(cached->blocking, progress.blocking().size());
        EXPECT_EQ(cached->warnings, progress.warnings().size());
        EXPECT_EQ(cached->complete, progress.complete());
    }
}

// The summary's money is worked out with the checks, off the user-interface thread: per tag
// and in all, or why there is none.
TEST(ScopeFigures, TheSummarysMoneyComesWithTheChecksOrSaysWhyThereIsNone) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    struct Case {
        const char* name;
        std::int64_t first, second;
        const char* secondCurrency;
        bool mixed;
        std::optional<std::string> refusal;
        std::vector<std::pair<std::string, std::int64_t>> tagTotals;
        std::int64_t headline;
    };
    const Case cases[] = {
        {"one currency", -1250, -500, "AUD", false, std::nullopt, {{"Fuel", 1750}, {"Travel", 500}}, 1750},
        {"two currencies", -1250, -500, "USD", true, std::nullopt, {}, 0},
        {"a total too large", -huge, -huge, "AUD", false, std::string(Cents::outOfRange), {}, 0},
    };
    WorkspaceDefinition scope;
    scope.tags = {"Fuel", "Travel"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        Transaction fuel = statementRow("Card", Calendar::date(2024, 8, 1), {"Fuel"});
        fuel.source.amount = c.first;
        Transaction trip = statementRow("Card", Calendar::date(2024, 8, 2), {"Fuel", "Travel"});
        trip.source.amount = c.second;
        trip.currency = c.secondCurrency;
        data.transactions.push_back(fuel);
        data.transactions.push_back(trip);
        const ScopeFigures figures = computeScopeFigures(data, scope, Country::australia, false);
        ASSERT_EQ(figures.rows.size(), 2u);
        EXPECT_EQ(figures.mixedCurrencies, c.mixed);
        EXPECT_EQ(figures.totalsRefusal, c.refusal);
        EXPECT_EQ(figures.tagTotals, c.tagTotals);
        EXPECT_EQ(figures.headline, c.headline);
    }
}

TEST(ScopeFiguresCache, ComputesOncePerRevisionAndRowChoosingScopeAndFollowsAStep) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const WorkspaceDefinition tax = *store.activeWorkspace();
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    const std::size_t rowsBefore = cache.rowComputations(), checksBefore = cache.checkComputations();

    const auto first = cache.figures(store, tax);
    // Three screens of one Store change: the same figures, computed once.
    EXPECT_EQ(cache.figures(store, tax), first);
    EXPECT_EQ(ScopeFiguresCache::of(store).figures(store, tax), first);
    EXPECT_EQ(idsOf(cache.rows(store, tax)), idsOf(first->rows));
    // A rename, a pin or another order chooses the same rows; another tax mode checks them again.
    WorkspaceDefinition renamed = tax;
    renamed.name = "Renamed";
    renamed.pinned = true;
    renamed.order = 9;
    EXPECT_EQ(idsOf(cache.rows(store, renamed)), idsOf(first->rows));
    const auto general = cache.figures(store, tax, store.setup().country, false);
    EXPECT_NE(general, first);
    EXPECT_EQ(cache.rowComputations() - rowsBefore, 1u);
    EXPECT_EQ(cache.checkComputations() - checksBefore, 2u);

    // A step publishes a new revision: the figures show it.
    const UUID dropped = first->rows[0].id;
    ASSERT_TRUE(store.perform("Edit tags", [&](AppData& d) {
        for (std::size_t i = 0; i < d.transactions.size(); ++i)
            if (d.transactions[i].id == dropped) d.transactions.edit(i).tags = {"Unrelated"};
    }));
    const auto after = cache.figures(store, tax);
    EXPECT_EQ(after->rows.size(), first->rows.size() - 1);
    const auto ids = idsOf(after->rows);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), dropped), ids.end());
    EXPECT_EQ(cache.rowComputations() - rowsBefore, 2u);
}

TEST(ScopeFiguresCache, ANewStoreNeverReadsTheFiguresOfAnEarlierOneAtTheSameAddress) {
    testing::Scratch scratch;
    auto preferences = scratch.preferences();
    auto demo = std::make_unique<Store>(true, scratch.path() / "Demo", std::nullopt, preferences);
    const WorkspaceDefinition tax = *demo->activeWorkspace();
    ASSERT_FALSE(ScopeFiguresCache::of(*demo).rows(*demo, tax).empty());
    demo.reset();
    // A fresh library starts at the same revision and may well reuse the address.
    auto empty = std::make_unique<Store>(false, scratch.path() / "Empty", std::nullopt, preferences);
    EXPECT_EQ(ScopeFiguresCache::of(*empty).rowComputations(), 0u);
    EXPECT_TRUE(ScopeFiguresCache::of(*empty).rows(*empty, tax).empty());
}

TEST(ScopeFiguresCache, PreparedOnTheExecutorForTheRevisionStillCurrentOnly) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const WorkspaceDefinition tax = *store.activeWorkspace();
    const Country country = store.setup().country;
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    QObject owner;
    EXPECT_FALSE(cache.cached(store, tax, country, true));

    int ready = 0;
    EXPECT_FALSE(cache.prepare(store, tax, country, true, &owner, [&] { ++ready; }));
    ASSERT_EQ(held->pending(), 1u);
    EXPECT_EQ(ready, 0);
    held->finish();
    EXPECT_EQ(ready, 1);
    const auto prepared = cache.cached(store, tax, country, true);
    ASSERT_TRUE(prepared);
    const ScopeFigures fresh = computeScopeFigures(store.data(), tax, country, true);
    EXPECT_EQ(idsOf(prepared->rows), idsOf(fresh.rows));
    EXPECT_EQ(prepared->blocking, fresh.blocking);
    EXPECT_EQ(prepared->complete, fresh.complete);
    // Read by a screen afterwards: no computation on this thread.
    const std::size_t computed = cache.checkComputations();
    EXPECT_EQ(cache.figures(store, tax, country, true), prepared);
    EXPECT_EQ(cache.checkComputations(), computed);
    EXPECT_TRUE(cache.prepare(store, tax, country, true, &owner, [&] { ++ready; }));

    // A step before the figures come back makes them useless: they are dropped.
    int late = 0;
    EXPECT_FALSE(cache.prepare(store, tax, country, false, &owner, [&] { ++late; }));
    ASSERT_TRUE(store.perform("Recolour tag", [](AppData& d) { d.tags.edit(0).color = "red"; }));
    held->finish();
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(cache.cached(store, tax, country, false));
    // Nor does a result reach an owner that is gone.
    auto gone = std::make_unique<QObject>();
    EXPECT_FALSE(cache.prepare(store, tax, country, false, gone.get(), [&] { ++late; }));
    gone.reset();
    held->finish();
    EXPECT_EQ(late, 0);
}

TEST(ScopeFiguresCache, ScreensRequestingOneScopeShareOneComputationAndAreCalledBackLater) {
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    const WorkspaceDefinition tax = *store.activeWorkspace();
    ScopeFiguresCache& cache = ScopeFiguresCache::of(store);
    auto held = std::make_shared<testing::HeldExecutor>();
    store.setExecutor(held);
    cache.computeAtOnceBelow = 0;
    QObject first, second;
    auto gone = std::make_unique<QObject>();
    int firstReady = 0, secondReady = 0, goneReady = 0;
    EXPECT_FALSE(cache.request(store, tax, &first, [&] { ++firstReady; }));
    EXPECT_FALSE(cache.request(store, tax, &second, [&] { ++secondReady; }));
    EXPECT_FALSE(cache.request(store, tax, gone.get(), [&] { ++goneReady; }));
    ASSERT_EQ(held->pending(), 1u);
    gone.reset();
    held->finish();
    EXPECT_EQ(firstReady, 1);
    EXPECT_EQ(secondReady, 1);
    EXPECT_EQ(goneReady, 0);
    const auto prepared = cache.request(store, tax, &first, [&] { ++firstReady; });
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->complete, computeScopeFigures(store.data(), tax, store.setup().country, tax.isTaxScope()).complete);
    EXPECT_EQ(cache.checkComputations(), 0u);

    // With work done at once the figures are returned, and the caller is not called back
    // in the middle of its own redraw.
    store.setExecutor(std::make_shared<ImmediateExecutor>());
    ASSERT_TRUE(store.perform("Recolour tag", [](AppData& d) { d.tags.edit(0).color = "red"; }));
    EXPECT_TRUE(cache.request(store, tax, &first, [&] { ++firstReady; }));
    EXPECT_EQ(firstReady, 1);
    EXPECT_EQ(cache.checkComputations(), 0u);

    // A small library is computed where it is asked for, without the executor.
    store.setExecutor(held);
    cache.computeAtOnceBelow = store.data().transactions.size() + 1;
    ASSERT_TRUE(store.perform("Recolour tag", [](AppData& d) { d.tags.edit(0).color = "blue"; }));
    EXPECT_TRUE(cache.request(store, tax, &first, [&] { ++firstReady; }));
    EXPECT_EQ(held->pending(), 0u);
    EXPECT_EQ(cache.checkComputations(), 1u);
    EXPECT_EQ(firstReady, 1);
}

TEST(ScopeFiguresCache, LibraryFactsListAccountsInPlainOrderAndTheImportedPeriod) {
    AppData data;
    EXPECT_TRUE(computeLibraryFacts(data).accounts.empty());
    EXPECT_FALSE(computeLibraryFacts(data).importedPeriod);

    data.transactions.push_back(statementRow("alpha", Calendar::date(2024, 3, 5), {"Tax"}));
    data.transactions.push_back(statementRow("Zeta", Calendar::date(2023, 11, 30), {}));
    data.transactions.push_back(statementRow("alpha", Calendar::date(2025, 1, 2), {"Tax"}));
    data.transactions.push_back(statementRow("Card", Calendar::date(2024, 6, 1), {"Tax"}));
    const LibraryFacts facts = computeLibraryFacts(data);
    EXPECT_EQ(facts.accounts, (std::vector<std::string>{"Card", "Zeta", "alpha"}));
    ASSERT_TRUE(facts.importedPeriod);
    EXPECT_EQ(facts.importedPeriod->start, Calendar::date(2023, 11, 30));
    EXPECT_EQ(facts.importedPeriod->end, Calendar::date(2025, 1, 2));

    // Over a bare library the revision alone keys the cache.
    ScopeFiguresCache cache;
    WorkspaceDefinition scope;
    scope.tags = {"Tax"};
    EXPECT_EQ(cache.rows(1, data, scope).size(), 3u);
    EXPECT_EQ(cache.library(1, data).accounts.size(), 3u);
    const auto figures = cache.figures(1, data, scope, Country::australia, true);
    EXPECT_EQ(figures->rows.size(), 3u);
    EXPECT_EQ(figures->complete, 0u);
    EXPECT_EQ(figures->blocking + figures->warnings, figures->progress.issues.size());
}

// The editor's tag facts: every name in the user's arrangement (the records' own first, names
// used only on rows after them), and the rows carrying each exact name, a name listed twice on
// one row counting once and a record no row carries counting none.
TEST(ScopeFiguresCache, TagFactsArrangeEveryNameAndCountTheRowsCarryingIt) {
    AppData data;
    const auto record = [](std::string name, bool pinned, std::int64_t order) {
        Tag tag;
        tag.name = std::move(name);
        tag.pinned = pinned;
        tag.order = order;
        return tag;
    };
    data.tags.push_back(record("Travel", false, 2));
    data.tags.push_back(record("Unused", false, 1));
    data.tags.push_back(record("Tax", true, 5));
    data.tags.push_back(record("Travel", true, 0));  // a second record of a name: the first decides
    const Date day = Calendar::date(2024, 3, 5);
    data.transactions.push_back(statementRow("a", day, {"Tax", "Tax", "travel"}));
    data.transactions.push_back(statementRow("a", day, {"Zoo", "Apple", "Tax"}));
    data.transactions.push_back(statementRow("a", day, {"Travel"}));
    data.transactions.push_back(statementRow("a", day, {}));

    const TagFacts facts = computeTagFacts(data);
    EXPECT_EQ(facts.names, TagOrdering::names(data));
    EXPECT_EQ(facts.names, (std::vector<std::string>{"Tax", "Apple", "travel", "Zoo", "Unused", "Travel"}));
    const std::unordered_map<std::string, std::size_t> counts{{"Tax", 2}, {"travel", 1}, {"Travel", 1}, {"Zoo", 1}, {"Apple", 1}};
    EXPECT_EQ(facts.counts, counts);
}

}  // namespace
}  // namespace wexlet
