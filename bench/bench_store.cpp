// Figures for the library store on a 100,000-transaction library with about 20,000
// receipts: opening, a one-transaction change, an import-sized change, a deleting change
// with its recovery point, and the memory of sixteen library versions.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <map>
#include <random>

#include "LibraryGenerator.hpp"
#include "LorrimaxStore/LibraryDatabase.hpp"
#include "LorrimaxStore/Store.hpp"

using namespace wexlet;

namespace {

constexpr std::size_t librarySize = 100000;

std::filesystem::path temporaryLibrary(const char* name) {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("wexlet-bench-" + std::string(name) + "-" + std::to_string(random()) + "-" + UUID::random().text());
}

template <class T>
void writeRows(LibraryDatabase& database, const RecordList<T>& list, const char* kind) {
    for (const T& record : list) database.write(record.id.text(), kind, encodeJsonText(record), Date::now());
}

// The generated library as an existing library folder: its rows written as the Store writes
// them. One folder per size, made once.
std::map<std::size_t, std::filesystem::path> folders;
const std::filesystem::path& libraryOnDisk(std::size_t size = librarySize) {
    if (const auto made = folders.find(size); made != folders.end()) return made->second;
    const std::filesystem::path folder = [size] {
        const AppData library = bench::makeLibrary(size);
        const std::filesystem::path root = temporaryLibrary("library");
        std::filesystem::create_directories(root);
        LibraryDatabase database(root / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
        database.begin();
        writeRows(database, library.transactions, "transaction");
        writeRows(database, library.tags, "tag");
        writeRows(database, library.merchants, "merchant");
        writeRows(database, library.batches, "batch");
        writeRows(database, library.receipts, "receipt");
        writeRows(database, library.rules, "rule");
        writeRows(database, library.audit, "audit");
        writeRows(database, library.periods, "period");
        writeRows(database, library.tools, "tool");
        writeRows(database, library.assets, "asset");
        writeRows(database, library.filters, "filter");
        AppData metadata;
        metadata.profile = library.profile;
        metadata.business = library.business;
        metadata.templates = library.templates;
        metadata.workspaces = library.workspaces;
        metadata.workflow = library.workflow;
        database.write("metadata", "metadata", encodeJsonText(metadata), Date::now());
        database.commit();
        return root;
    }();
    return folders.emplace(size, folder).first->second;
}

// A private copy of the library folder, so that changes of one benchmark do not reach another.
std::filesystem::path copyOfLibrary(const char* name, std::size_t size = librarySize) {
    const std::filesystem::path copy = temporaryLibrary(name);
    std::filesystem::copy(libraryOnDisk(size), copy, std::filesystem::copy_options::recursive);
    return copy;
}

std::unique_ptr<Store> openStore(const std::filesystem::path& root) {
    auto prepared = Store::prepareOpen(root);
    return std::make_unique<Store>(false, root, std::move(prepared), std::make_shared<MemoryPreferences>());
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Opening a library of the argument's transactions (about a fifth as many receipts): the
// time should grow with the library, no faster.
void OpenLibrary(benchmark::State& state) {
    const auto root = copyOfLibrary("open", static_cast<std::size_t>(state.range(0)));
    std::size_t transactions = 0, receipts = 0;
    std::unique_ptr<Store> store;
    for (auto _ : state) {
        state.PauseTiming();
        store.reset();  // closing a window is not part of opening one
        state.ResumeTiming();
        store = openStore(root);
        transactions = store->data().transactions.size();
        receipts = store->data().receipts.size();
    }
    store.reset();
    state.counters["transactions"] = static_cast<double>(transactions);
    state.counters["receipts"] = static_cast<double>(receipts);
    std::filesystem::remove_all(root);
}
BENCHMARK(OpenLibrary)->Arg(librarySize)->Arg(3 * librarySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrepareOpenOnly(benchmark::State& state) {
    const auto root = copyOfLibrary("prepare");
    std::optional<AppData> library;
    for (auto _ : state) {
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
        library = Store::prepareOpen(root);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(PrepareOpenOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Store's own part of opening, the library being decoded already.
void InitWithPrepared(benchmark::State& state) {
    const auto root = copyOfLibrary("init");
    std::unique_ptr<Store> store;
    for (auto _ : state) {
        state.PauseTiming();
        store.reset();
        auto prepared = Store::prepareOpen(root);
        state.ResumeTiming();
        store = std::make_unique<Store>(false, root, std::move(prepared), std::make_shared<MemoryPreferences>());
    }
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(InitWithPrepared)->Unit(benchmark::kMillisecond)->UseRealTime();

void PerformEditOneTransaction(benchmark::State& state) {
    const auto root = copyOfLibrary("edit");
    auto store = openStore(root);
    // The first change after opening also creates the database's log file.
    store->perform("Update transaction", [](AppData& data) { data.transactions.edit(0).notes = "Opened"; });
    std::size_t step = 0;
    for (auto _ : state) {
        const std::size_t position = (step * 7919) % store->data().transactions.size();
        const bool accepted = store->perform("Update transaction", [&](AppData& data) {
            data.transactions.edit(position).notes = "Checked " + std::to_string(step);
        });
        if (!accepted) state.SkipWithError(store->error().value_or("refused").c_str());
        ++step;
    }
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(PerformEditOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

void PerformImportTenThousand(benchmark::State& state) {
    const auto root = copyOfLibrary("import");
    auto store = openStore(root);
    const AppData statement = bench::makeLibrary(10000, 7);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Transaction> rows;
        rows.reserve(statement.transactions.size());
        for (const Transaction& t : statement.transactions) {
            Transaction row = t;
            row.id = UUID::random();
            row.receiptIDs.clear();
            rows.push_back(std::move(row));
        }
        state.ResumeTiming();
        const bool accepted = store->perform("Import 10000 transactions", [&](AppData& data) {
            for (auto& row : rows) data.transactions.push_back(std::move(row));
        });
        if (!accepted) state.SkipWithError(store->error().value_or("refused").c_str());
    }
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(PerformImportTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// With 1 the store warmed up after opening as the application's does (the record texts of
// the recovery point ready); with 0 the first deletion encodes the whole library.
void PerformDeleteWithRecoveryPoint(benchmark::State& state) {
    const auto root = copyOfLibrary("delete");
    auto store = openStore(root);
    if (state.range(0)) store->warmUp();
    for (auto _ : state) {
        const bool accepted = store->perform("Delete transactions", [&](AppData& data) {
            data.transactions.erase(data.transactions.size() / 2);
        });
        if (!accepted) state.SkipWithError(store->error().value_or("refused").c_str());
    }
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root / "Recovery")) bytes = entry.file_size();
    state.counters["pointMB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(state.range(0) ? "warmed up" : "cold");
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(PerformDeleteWithRecoveryPoint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Sixteen versions: the published library and fifteen undo entries, each a step that edits
// one transaction. Memory is the heap in use; the ratio compares the sixteen versions with
// the one library.
void SixteenLibraryVersions(benchmark::State& state) {
    const auto root = copyOfLibrary("memory");
    double ratio = 0, libraryMB = 0, versionsMB = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t empty = heapInUse();
        auto store = openStore(root);
        malloc_trim(0);
        const std::size_t opened = heapInUse();
        for (std::size_t step = 0; step < Store::undoLimit; ++step)
            store->perform("Update transaction", [&](AppData& data) {
                data.transactions.edit(step * 5000).notes = "Checked " + std::to_string(step);
            });
        malloc_trim(0);
        const std::size_t withUndo = heapInUse();
        if (store->undoCount() != Store::undoLimit) state.SkipWithError("undo history not full");
        const double library = static_cast<double>(opened - empty);
        libraryMB = library / 1e6;
        versionsMB = static_cast<double>(withUndo - empty) / 1e6;
        ratio = static_cast<double>(withUndo - empty) / library;
    }
    state.counters["oneLibraryMB"] = libraryMB;
    state.counters["sixteenVersionsMB"] = versionsMB;
    state.counters["ratio"] = ratio;
    std::filesystem::remove_all(root);
}
BENCHMARK(SixteenLibraryVersions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    for (const auto& [size, folder] : folders) std::filesystem::remove_all(folder, ignored);
    return 0;
}
