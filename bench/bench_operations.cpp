// Figures for the library operations on a 100,000-transaction library: committing a
// 10,000-row statement import (originals stored, rules and defaults applied, batches) and
// deleting 10,000 transactions with every link cleared and the recovery point written.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxStore/Store.hpp"

using namespace wexlet;

namespace {

constexpr std::size_t librarySize = 100000;
constexpr std::size_t batchSize = 10000;

std::filesystem::path temporaryFolder(const char* name) {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("wexlet-bench-" + std::string(name) + "-" + std::to_string(random()) + "-" + UUID::random().text());
}

// A library folder holding the generated library, saved by a Store.
std::unique_ptr<Store> libraryStore(const std::filesystem::path& root) {
    auto store = std::make_unique<Store>(false, root, bench::makeLibrary(librarySize), std::make_shared<MemoryPreferences>());
    // Reopened from its database, as a window opens it.
    store.reset();
    auto prepared = Store::prepareOpen(root);
    return std::make_unique<Store>(false, root, std::move(prepared), std::make_shared<MemoryPreferences>());
}

// A statement file of `rows` lines, read and converted as the import screens do.
ImportPreview statement(const std::filesystem::path& folder, std::size_t rows, std::uint32_t seed, const AppData& library) {
    std::mt19937 random(seed);
    const char* merchants[] = {"WOOLWORTHS", "COLES", "OFFICEWORKS", "BUNNINGS", "SHELL", "UBER *TRIP", "JB HI-FI", "TELSTRA"};
    std::string text = "Date,Account,Description,Amount\n";
    for (std::size_t i = 0; i < rows; ++i) {
        const int day = 1 + static_cast<int>(random() % 28), month = 1 + static_cast<int>(random() % 12);
        char line[160];
        std::snprintf(line, sizeof line, "%02d/%02d/2025,%s,%s %06u SYDNEY,-%u.%02u\n", day, month,
                      i % 3 ? "Everyday 1234" : "Card 9876", merchants[random() % 8], static_cast<unsigned>(random() % 1000000),
                      static_cast<unsigned>(random() % 500), static_cast<unsigned>(random() % 100));
        text += line;
    }
    std::filesystem::create_directories(folder);
    const auto file = folder / ("statement-" + std::to_string(seed) + ".csv");
    std::ofstream(file, std::ios::binary) << text;
    ImportPreview preview = ImportService::read(file);
    preview.rebuild(library.transactions);
    return preview;
}

void CommitTenThousandRowImport(benchmark::State& state) {
    const auto root = temporaryFolder("commit");
    const auto files = temporaryFolder("statements");
    auto store = libraryStore(root);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const ImportPreview preview = statement(files, batchSize, seed++, store->data());
        state.ResumeTiming();
        store->commit({preview}, false, {}, true);
        if (store->error()) state.SkipWithError(store->error()->c_str());
    }
    state.counters["transactions"] = static_cast<double>(store->data().transactions.size());
    store.reset();
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(files);
}
BENCHMARK(CommitTenThousandRowImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void DeleteTenThousandTransactions(benchmark::State& state) {
    const auto root = temporaryFolder("delete");
    auto store = libraryStore(root);
    store->warmUp();  // as the application does after opening
    std::size_t offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Spread through the library, receipts and duplicates of the generator included.
        std::unordered_set<UUID> ids;
        const auto& rows = store->data().transactions;
        for (std::size_t i = offset % 7; i < rows.size() && ids.size() < batchSize; i += 7) ids.insert(rows[i].id);
        ++offset;
        state.ResumeTiming();
        store->deleteTransactions(ids);
        if (store->error()) state.SkipWithError(store->error()->c_str());
    }
    state.counters["transactions"] = static_cast<double>(store->data().transactions.size());
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(DeleteTenThousandTransactions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
