// Figures for the Transactions page at 100,000 transactions: one search keystroke from the
// filter to a reset table model, the rows of a page switch, a sort by merchant and the
// merchant panel's prefix groups over every row.
#include <benchmark/benchmark.h>

#include <unordered_set>

#include "LibraryGenerator.hpp"
#include "shell/ContentModel.hpp"
#include "transactions/TransactionsModel.hpp"
#include "transactions/TransactionsPage.hpp"
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

// What the page does when the search text changes: the pipeline, the counters, the model.
void SearchKeystrokeToModel(benchmark::State& state) {
    const AppData& data = library();
    TransactionsTableModel model;
    TransactionFilter filter;
    const char* texts[] = {"f", "fu", "fue", "fuel"};
    std::size_t i = 0;
    for (auto _ : state) {
        filter.search = texts[i++ % 4];
        const auto rows = ContentModel::rows(data, filter, true, "date", true);
        benchmark::DoNotOptimize(TransactionsModel::counters(rows));
        model.setRows(rows);
    }
}
BENCHMARK(SearchKeystrokeToModel)->Unit(benchmark::kMillisecond);

// The rows, counters and model of a page switch to Transactions (default filter, hide tagged).
void PageSwitchRows(benchmark::State& state) {
    const AppData& data = library();
    TransactionsTableModel model;
    for (auto _ : state) {
        const auto rows = ContentModel::rows(data, TransactionFilter{}, true, "date", true);
        benchmark::DoNotOptimize(TransactionsModel::counters(rows));
        model.setRows(rows);
    }
}
BENCHMARK(PageSwitchRows)->Unit(benchmark::kMillisecond);

void SortByMerchant(benchmark::State& state) {
    const AppData& data = library();
    for (auto _ : state) benchmark::DoNotOptimize(ContentModel::rows(data, TransactionFilter{}, false, "merchant", false));
}
BENCHMARK(SortByMerchant)->Unit(benchmark::kMillisecond);

// "Hide tagged" off: the panel groups every listed row (cached per row set on the page).
void MerchantGroupsAllRows(benchmark::State& state) {
    const auto rows = ContentModel::rows(library(), TransactionFilter{}, false, "date", true);
    const std::unordered_set<UUID> ignoring;
    for (auto _ : state) benchmark::DoNotOptimize(MerchantGrouping::suggestions(rows, ignoring, 7));
}
BENCHMARK(MerchantGroupsAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
