// Figures for what the screens do per row: money texts, sorting by a text column, and the
// per-currency totals of a row set, at 100,000 transactions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/model/CurrencyTotals.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

// One money text per call, over the library's amounts and currencies (a visible cell each).
void CurrencyText(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const auto& rows = library().transactions;
    std::size_t i = 0;
    for (auto _ : state) {
        const Transaction& row = rows[i++ % rows.size()];
        benchmark::DoNotOptimize(Money::currency(row.amount(), row.currency));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CurrencyText)->Unit(benchmark::kMicrosecond);

void GroupedInteger(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    std::int64_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Text::integer(n += 7919));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GroupedInteger)->Unit(benchmark::kMicrosecond);

std::vector<std::string_view> merchants() {
    std::vector<std::string_view> texts;
    for (const Transaction& row : library().transactions) texts.push_back(row.merchant);
    return texts;
}

// The 100,000 rows sorted by merchant in the localized standard order: ranked once, then by rank.
void SortByMerchantRanked(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const std::vector<std::string_view> texts = merchants();
    for (auto _ : state) {
        const std::vector<std::uint32_t> ranks = Text::standardRanks(texts);
        std::vector<std::uint32_t> order(texts.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return ranks[a] < ranks[b]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["rows"] = static_cast<double>(texts.size());
}
BENCHMARK(SortByMerchantRanked)->Unit(benchmark::kMillisecond);

// The same sort collating on every comparison, for comparison.
void SortByMerchantCollating(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const std::vector<std::string_view> texts = merchants();
    for (auto _ : state) {
        std::vector<std::uint32_t> order(texts.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return Text::localizedStandardCompare(texts[a], texts[b]) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(SortByMerchantCollating)->Unit(benchmark::kMillisecond)->Iterations(3);

void TotalsPerCurrency(benchmark::State& state) {
    const auto& rows = library().transactions;
    for (auto _ : state) benchmark::DoNotOptimize(CurrencyTotals::byCurrency(rows, "AUD"));
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(TotalsPerCurrency)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
