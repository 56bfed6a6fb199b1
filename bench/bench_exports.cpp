// Figures for the exports: a BAS quarter's rows and figures, the personal tax pack and
// the accountant pack with its evidence folder, on a library of 100,000 transactions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/BASService.hpp"
#include "LorrimaxCore/ExportService.hpp"

using namespace wexlet;

namespace {

const AppData& library(std::size_t size) {
    static std::map<std::size_t, AppData> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, bench::makeLibrary(size)).first;
    return it->second;
}

// A scratch folder removed at exit.
const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexlet-bench-exports-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::filesystem::path made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return made;
    }();
    return folder;
}

void BASQuarterRowsAndFigures(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto quarter = BASService::rows(data, 2024, 2);
        const BASFigures figures = BASService::figures(quarter);
        rows = quarter.size();
        benchmark::DoNotOptimize(figures);
    }
    state.counters["quarter rows"] = static_cast<double>(rows);
}
BENCHMARK(BASQuarterRowsAndFigures)->Arg(100000)->Unit(benchmark::kMillisecond);

void PersonalTaxPack(benchmark::State& state) {
    const AppData& data = library(100000);
    const auto count = static_cast<std::size_t>(state.range(0));
    RecordList<Transaction> prepared;
    for (std::size_t i = 0; i < count && i < data.transactions.size(); ++i) prepared.push_back(data.transactions.pointer(i));
    const auto path = scratch() / "Tax-pack.xlsx";
    for (auto _ : state) ExportService::pack(data, 2024, std::nullopt, path, "Tax", std::nullopt, prepared, "Bench scope");
    state.counters["pack rows"] = static_cast<double>(prepared.size());
}
BENCHMARK(PersonalTaxPack)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
