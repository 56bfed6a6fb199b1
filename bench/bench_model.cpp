// Figures for the library document: cheap copies, change detection, JSON speed and
// the parse rates of money and days.
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"

using namespace wexlet;

namespace {

const AppData& library(std::size_t size) { return bench::cachedLibrary(size); }

// Each pass copies the unmodified source again, so every timed edit starts from a fresh copy; the
// copy's destruction at the end of the pass is timed too.
void CopyAndChangeOne(benchmark::State& state) {
    const AppData& source = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        AppData copy = source;
        // The middle index needs a library that is not empty: 1000 rows give index 500, but 0 rows
        // would give index 0, which does not exist.
        copy.transactions.edit(copy.transactions.size() / 2).notes = "changed";
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyAndChangeOne)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void CompareCopiesDifferingInOne(benchmark::State& state) {
    const AppData& source = library(static_cast<std::size_t>(state.range(0)));
    AppData copy = source;
    copy.transactions.edit(copy.transactions.size() / 2).notes = "changed";
    for (auto _ : state) {
        std::size_t changed = 0;
        // The sameRecord test comes first so that the field-by-field comparison runs only for rows
        // it does not already report as the same.
        for (std::size_t i = 0; i < copy.transactions.size(); ++i)
            if (!copy.transactions.sameRecord(i, source.transactions, i) && !(copy.transactions[i] == source.transactions[i]))
                ++changed;
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(CompareCopiesDifferingInOne)->Arg(100000)->Unit(benchmark::kMillisecond);

void EncodeLibrary(benchmark::State& state) {
    const AppData& source = library(static_cast<std::size_t>(state.range(0)));
    // Summed over all passes, because SetBytesProcessed takes the total for the whole run, not for
    // one pass.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encodeJsonText(source);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(EncodeLibrary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void DecodeLibrary(benchmark::State& state) {
    // Encoded before the loop, so only decoding is timed; the text never changes, so its size
    // times the iterations gives the total bytes.
    const std::string text = encodeJsonText(library(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        AppData decoded = decodeJson<AppData>(std::string_view(text));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(DecodeLibrary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void ParseDay(benchmark::State& state) {
    const char* texts[] = {"2024-08-15", "15/8/2024", "15 Aug 2024", "15-Aug-24"};
    std::size_t i = 0;
    // The mask cycles through the texts only while there are exactly four: i = 5 gives 5 & 3 = 1,
    // "15/8/2024". A fifth text would never be reached.
    for (auto _ : state) benchmark::DoNotOptimize(Day::parse(texts[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseDay);

// The time per item is an average over four notations: grouped thousands, a minus sign, a currency
// sign and parentheses.
void ParseMoney(benchmark::State& state) {
    const char* texts[] = {"1,234.56", "-45.10", "$12.50", "(99.95)"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Money::parse(texts[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseMoney);

}  // namespace

BENCHMARK_MAIN();
