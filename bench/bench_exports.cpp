// Figures for the exports: a BAS quarter's rows and figures, the personal tax pack and
// the accountant pack with its evidence folder, on a library of 100,000 transactions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "LibraryGenerator.hpp"
#include "PeakMemory.hpp"
#include "LorrimaxCore/exports/AccountantPackage.hpp"
#include "LorrimaxCore/exports/BASService.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/exports/ExportService.hpp"

using namespace wexlet;

namespace {

// Times exports on a cached synthetic library, with the data prepared before each timing loop so
// that only the export work is measured. The quarter benchmark computes in memory, while the
// others write below one shared scratch folder. The accountant pack needs real receipt files, so
// its data is a modified copy of the library, built once per file count and kept for later calls.
// Counters set after each loop describe the last run or, for memory, the highest one.
const AppData& library(std::size_t size) { return bench::cachedLibrary(size); }

// A scratch folder removed at exit.
const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern must be a
        // writable string that ends with them.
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
        // Selecting the rows and computing the figures from them are both inside the timing.
        const auto quarter = BASService::rows(data, 2024, 2);
        const BASFigures figures = BASService::figures(quarter);
        rows = quarter.size();
        benchmark::DoNotOptimize(figures);
    }
    state.counters["quarter rows"] = static_cast<double>(rows);
}
BENCHMARK(BASQuarterRowsAndFigures)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole library's 27 columns as one workbook, as "Export" writes them; "peak MiB" is
// the most memory the export allocated at one time (its rows and the streamed sheet).
void ExportTransactionsWorkbook(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    const auto path = scratch() / "Transactions.xlsx";
    std::size_t peak = 0;
    for (auto _ : state)
        peak = std::max(peak, bench::peakBytesOf([&] { ExportService::current(data.transactions, path, ExportService::fields); }));
    // Each iteration writes to the same path, so this is the size of the last workbook, in units
    // of 1,000,000 bytes, whereas the peak is in MiB.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak MiB"] = bench::mebibytes(peak);
}
BENCHMARK(ExportTransactionsWorkbook)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void PersonalTaxPack(benchmark::State& state) {
    const AppData& data = library(100000);
    const auto count = static_cast<std::size_t>(state.range(0));
    RecordList<Transaction> prepared;
    // Takes the first rows in library order and stops early if the library is shorter, so "pack
    // rows" counts the rows handed to the export, not the number requested.
    for (std::size_t i = 0; i < count && i < data.transactions.size(); ++i) prepared.push_back(data.transactions.pointer(i));
    const auto path = scratch() / "Tax-pack.xlsx";
    for (auto _ : state) ExportService::pack(data, 2024, std::nullopt, path, "Tax", std::nullopt, prepared, "Bench scope");
    state.counters["pack rows"] = static_cast<double>(prepared.size());
}
BENCHMARK(PersonalTaxPack)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 100,000-row library with the Tax scope of one financial year, whose rows link
// exactly `files` receipts, each stored under the library folder with its digest.
struct EvidenceLibrary {
    AppData data;
    WorkspaceDefinition scope;
    std::filesystem::path root;
    std::size_t scopeRows = 0;
};

const EvidenceLibrary& evidenceLibrary(std::size_t files) {
    // References into a std::map stay valid when entries are added, so a caller can keep its
    // result while another file count is built.
    static std::map<std::size_t, EvidenceLibrary> cache;
    auto it = cache.find(files);
    if (it != cache.end()) return it->second;
    EvidenceLibrary lib;
    // A copy, because receipt links and digests are changed below and the cached library is const.
    lib.data = library(100000);
    lib.scope.name = "Tax";
    lib.scope.tags = {"Tax"};
    lib.scope.from = "2024-07-01";
    lib.scope.to = "2025-06-30";
    lib.scope.includeTaxTools = true;
    lib.root = scratch() / ("library-" + std::to_string(files));
    std::filesystem::create_directories(lib.root / "Receipts");

    const auto rows = lib.scope.rows(lib.data, false);
    lib.scopeRows = rows.size();
    std::unordered_map<UUID, std::size_t> receiptIndex;
    for (std::size_t i = 0; i < lib.data.receipts.size(); ++i) receiptIndex.emplace(lib.data.receipts[i].id, i);
    std::unordered_set<UUID> scopeIDs;
    for (const auto& t : rows) scopeIDs.insert(t.id);
    std::size_t written = 0;
    std::string bytes(20000, 'x');
    for (std::size_t i = 0; i < lib.data.transactions.size(); ++i) {
        const Transaction& t = lib.data.transactions[i];
        if (!scopeIDs.contains(t.id) || t.receiptIDs.empty()) continue;
        // The limit is tested once per transaction, so a row's receipts are written together: at
        // 999 of 1,000, a row with two brings the count to 1,001. Later scope rows lose their
        // links, since no files are written for them. Rows outside the scope keep theirs.
        if (written >= files) {
            lib.data.transactions.edit(i).receiptIDs.clear();
            continue;
        }
        for (const UUID& id : t.receiptIDs) {
            // at() throws if a transaction links a receipt that the library does not hold.
            Receipt& receipt = lib.data.receipts.edit(receiptIndex.at(id));
            // The id's 36 characters replace the start of the 20,000-byte filler, which gives each
            // receipt its own content and digest at an unchanged size.
            bytes.replace(0, 36, id.text());
            receipt.sha256 = digest(bytes);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the next one. It creates no folders, which is why "Receipts" is made
            // beforehand.
            std::ofstream(lib.root / receipt.storedPath, std::ios::binary) << bytes;
            ++written;
        }
    }
    return cache.emplace(files, std::move(lib)).first->second;
}

void AccountantPackWithEvidence(benchmark::State& state) {
    // The first call for a file count writes all its receipts, so it has to stay ahead of the
    // timed loop.
    const EvidenceLibrary& lib = evidenceLibrary(static_cast<std::size_t>(state.range(0)));
    std::size_t run = 0;
    for (auto _ : state) {
        const auto folder = scratch() / ("pack-" + std::to_string(run++));
        AccountantPackage::write(lib.data, lib.scope, lib.root, folder, true);
        // Deleting the pack is not timed, and it keeps finished packs from piling up on disk.
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["scope rows"] = static_cast<double>(lib.scopeRows);
}
BENCHMARK(AccountantPackWithEvidence)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
