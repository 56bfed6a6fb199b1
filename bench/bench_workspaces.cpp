// Figures of the workspace screens at 100,000 transactions: the scope figures computed afresh
// (what each screen would pay per Store change without the shared cache), a read of the
// cached figures, the rows alone and the library facts of the period-and-accounts bar.
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "workspaces/ScopeFigures.hpp"
#include "LorrimaxCore/engines/TagOrdering.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

// A scope of every tag over all dates: the largest row set a workspace can have.
WorkspaceDefinition everyTag() {
    WorkspaceDefinition scope;
    scope.name = "Tax";
    scope.tags = TagOrdering::names(library());
    return scope;
}

void ScopeFiguresFresh(benchmark::State& state) {
    const WorkspaceDefinition scope = everyTag();
    const bool taxMode = state.range(0) != 0;
    std::size_t rows = 0, issues = 0;
    for (auto _ : state) {
        const ScopeFigures figures = computeScopeFigures(library(), scope, Country::australia, taxMode);
        rows = figures.rows.size();
        issues = figures.progress.issues.size();
        benchmark::DoNotOptimize(figures.complete);
    }
    state.counters["rows"] = double(rows);
    state.counters["issues"] = double(issues);
}
BENCHMARK(ScopeFiguresFresh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// What every further screen of the same revision pays.
void ScopeFiguresCached(benchmark::State& state) {
    const WorkspaceDefinition scope = everyTag();
    ScopeFiguresCache cache;
    cache.figures(1, library(), scope, Country::australia, true);
    for (auto _ : state) benchmark::DoNotOptimize(cache.figures(1, library(), scope, Country::australia, true));
}
BENCHMARK(ScopeFiguresCached)->Unit(benchmark::kMicrosecond);

// A new revision: the first screen computes, the rest read.
void ScopeFiguresNewRevisionFourScreens(benchmark::State& state) {
    const WorkspaceDefinition scope = everyTag();
    ScopeFiguresCache cache;
    std::int64_t revision = 0;
    for (auto _ : state) {
        ++revision;
        for (int screen = 0; screen < 4; ++screen)
            benchmark::DoNotOptimize(cache.figures(revision, library(), scope, Country::australia, true));
    }
}
BENCHMARK(ScopeFiguresNewRevisionFourScreens)->Unit(benchmark::kMillisecond);

// The scope editor's matching rows and the bar's notice need the rows only.
void ScopeRowsOnly(benchmark::State& state) {
    const WorkspaceDefinition scope = everyTag();
    for (auto _ : state) benchmark::DoNotOptimize(scope.rows(library(), false));
}
BENCHMARK(ScopeRowsOnly)->Unit(benchmark::kMillisecond);

void LibraryFactsOfTheBar(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(computeLibraryFacts(library()));
}
BENCHMARK(LibraryFactsOfTheBar)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
