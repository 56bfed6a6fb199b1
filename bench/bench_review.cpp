// Figures for the tagging queue at 100,000 transactions: the generated library (a few dozen
// merchant groups) and the same library spread over hundreds of merchants and four owners.
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/workflow/FastReviewQueue.hpp"

using namespace wexlet;

namespace {

const AppData& manyMerchants() {
    static const AppData data = [] {
        AppData copy = bench::cachedLibrary(100'000);
        std::vector<UUID> owners{UUID::random(), UUID::random(), UUID::random()};
        for (std::size_t i = 0; i < copy.transactions.size(); ++i) {
            Transaction& t = copy.transactions.edit(i);
            t.merchant += " " + std::to_string(i % 150);
            if (i % 4 < owners.size()) t.ownerID = owners[i % 4];
        }
        return copy;
    }();
    return data;
}

void Queue(benchmark::State& state, const AppData& data) {
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto queue = FastReviewQueue::build(data);
        groups = queue.size();
        benchmark::DoNotOptimize(queue);
    }
    state.counters["groups"] = static_cast<double>(groups);
}

void QueueGeneratedLibrary(benchmark::State& state) { Queue(state, bench::cachedLibrary(100'000)); }
BENCHMARK(QueueGeneratedLibrary)->Unit(benchmark::kMillisecond);

void QueueManyMerchants(benchmark::State& state) { Queue(state, manyMerchants()); }
BENCHMARK(QueueManyMerchants)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
