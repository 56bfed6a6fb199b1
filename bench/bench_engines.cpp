// Figures for the classification and search engines on synthetic libraries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <map>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/engines/Duplicates.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/engines/StructuredSearch.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxCore/engines/WorkspaceScope.hpp"
#include "LorrimaxCore/engines/TagNaming.hpp"

using namespace wexlet;

namespace {

const AppData& library(std::size_t size) { return bench::cachedLibrary(size); }

void BuildDuplicateIndex(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        DuplicateIndex index(data.transactions);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BuildDuplicateIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every row asks for a candidate and is then inserted, as an import preview does.
void ImportAgainstIndex(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    const AppData& incoming = library(10000);
    for (auto _ : state) {
        DuplicateIndex index(data.transactions);
        std::size_t found = 0;
        for (std::size_t i = 0; i < incoming.transactions.size(); ++i) {
            if (index.candidate(incoming.transactions[i])) ++found;
            index.insert(incoming.transactions.pointer(i));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(ImportAgainstIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows of only a few amounts (state.range(1) distinct values; 1: every row has the
// same amount), each asked for and then inserted: scoring must not become quadratic.
void SharedAmountImport(benchmark::State& state) {
    RecordList<Transaction> rows;
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    const auto amounts = static_cast<std::int64_t>(state.range(1));
    std::int64_t n = 0;
    for (const auto& t : data.transactions) {
        Transaction copy = t;
        copy.source.amount = -1299 - (n++ % amounts) * 100;
        rows.push_back(std::move(copy));
    }
    for (auto _ : state) {
        DuplicateIndex index;
        std::size_t found = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (index.candidate(rows[i])) ++found;
            index.insert(rows.pointer(i));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(SharedAmountImport)->Args({20000, 1})->Args({100000, 1})->Args({100000, 40})->Unit(benchmark::kMillisecond);

void CleanDescriptions(benchmark::State& state) {
    const AppData& data = library(10000);
    for (auto _ : state)
        for (const auto& t : data.transactions) benchmark::DoNotOptimize(MerchantCleaner::clean(t.source.description, data.merchants));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * data.transactions.size()));
}
BENCHMARK(CleanDescriptions)->Unit(benchmark::kMillisecond);

// The change pipeline's step on every change: one transaction retagged with known tags,
// or one new transaction with a tag that nothing in the library has yet. Each change
// builds on the last and the last libraries stay alive on an undo stack, as in the
// store; only the call itself is timed.
void NormalizeOneTransactionChange(benchmark::State& state) {
    AppData previous = library(100000);
    std::deque<AppData> undo;
    const bool unknownTag = state.range(0) != 0;
    std::size_t n = 0;
    for (auto _ : state) {
        AppData data = previous;
        if (unknownTag) {
            Transaction added = previous.transactions[0];
            added.id = UUID::random();
            added.tags = {"brand new tag " + std::to_string(n++), "fuel"};
            data.transactions.push_back(std::move(added));
        } else {
            data.transactions.edit((n++ * 7919) % data.transactions.size()).tags = {"fuel", "TAX"};
        }
        const auto start = std::chrono::steady_clock::now();
        TagNaming::normalizeChanges(data, previous);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        undo.push_back(std::move(previous));
        if (undo.size() > 20) undo.pop_front();
        previous = std::move(data);
    }
}
BENCHMARK(NormalizeOneTransactionChange)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Transactions page with a typed word: the structured search narrows the library,
// then the page's filter (search cleared) sorts what is left.
void SearchThenFilter(benchmark::State& state) {
    const AppData& data = library(100000);
    const char* words[] = {"fuel", "woolworths", "2024", "zzz"};
    const char* word = words[state.range(0)];
    TransactionFilter filter;
    for (auto _ : state) {
        const auto narrowed = StructuredSearch::apply(word, data);
        const auto shown = filter.apply(narrowed);
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(word);
}
BENCHMARK(SearchThenFilter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The first search after opening beside a later one. Each round stands for a freshly
// opened library (records the index has never seen); with 1 the library was prepared as
// opening does, off the typing thread and outside the timing; "warm" searches again.
void FirstSearchAfterOpen(benchmark::State& state) {
    const AppData& data = library(100000);
    const bool prepared = state.range(0) == 1;
    const bool warm = state.range(0) == 2;
    for (auto _ : state) {
        AppData opened = data;
        opened.transactions.clear();
        opened.transactions.reserve(data.transactions.size());
        for (const Transaction& t : data.transactions) opened.transactions.push_back(t);
        if (prepared) StructuredSearch::prepare(opened);
        if (warm) benchmark::DoNotOptimize(StructuredSearch::apply("fuel", opened));
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(StructuredSearch::apply("woolworths", opened));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const char* labels[] = {"built on the first query", "prepared at open", "warm"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(FirstSearchAfterOpen)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The filter alone over the whole library: its default (every row, sorted) and its own
// search text as the other screens use it.
void FilterLibrary(benchmark::State& state) {
    const AppData& data = library(100000);
    TransactionFilter filter;
    if (state.range(0)) filter.search = "fuel tax";
    for (auto _ : state) benchmark::DoNotOptimize(filter.apply(data.transactions));
}
BENCHMARK(FilterLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rows of the generator's "Tax" workspace over one financial year, and of a scope
// limited to one account with a few rows omitted by hand.
void WorkspaceRows(benchmark::State& state) {
    const AppData& data = library(100000);
    WorkspaceDefinition scope = (*data.workspaces)[0];
    scope.from = "01/07/2024";
    scope.to = "30/06/2025";
    if (state.range(0)) {
        scope.tags = {"Tax", "Business", "Fuel"};
        scope.accounts = {data.transactions[0].source.account};
        for (std::size_t i = 0; i < 200; ++i) scope.excludedIDs.push_back(data.transactions[i * 13].id);
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto rows = scope.rows(data, false);
        kept = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(kept);
}
BENCHMARK(WorkspaceRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
