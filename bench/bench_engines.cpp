// Figures for the classification and search engines on synthetic libraries.
#include <benchmark/benchmark.h>

#include <map>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/Duplicates.hpp"
#include "LorrimaxCore/MerchantCleaner.hpp"

using namespace wexlet;

namespace {

const AppData& library(std::size_t size) {
    static std::map<std::size_t, AppData> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, bench::makeLibrary(size)).first;
    return it->second;
}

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

}  // namespace

BENCHMARK_MAIN();
