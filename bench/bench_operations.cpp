// Figures for the library operations on a 100,000-transaction library: committing a
// statement import of 10,000 and of 100,000 rows (originals stored, rules and defaults
// applied, batches), deleting transactions and a whole import with every link cleared and the
// recovery point written, undoing that, and the steps over many rows: a bulk tagging of every
// row, a tag rename, an owner change of one source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <unordered_set>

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
    // The disk one recovery point takes: the largest, the first one's.
    std::uintmax_t point = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root / "Recovery")) point = std::max(point, entry.file_size());
    state.counters["pointMB"] = static_cast<double>(point) / 1e6;
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(DeleteTenThousandTransactions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every row of the library tagged in one bulk step; the next iteration takes the tag off again.
void BulkApplyTagsToEveryRow(benchmark::State& state) {
    const auto root = temporaryFolder("bulk");
    auto store = libraryStore(root);
    store->warmUp();
    std::unordered_set<UUID> ids;
    for (const Transaction& t : store->data().transactions) ids.insert(t.id);
    bool adding = true;
    for (auto _ : state) {
        const bool accepted = store->bulk(ids, "Bulk classification", [adding](Transaction& t) {
            if (adding)
                t.tags.push_back("Reviewed in bulk");
            else
                std::erase(t.tags, "Reviewed in bulk");
        });
        if (!accepted) state.SkipWithError(store->error().value_or("refused").c_str());
        adding = !adding;
    }
    state.counters["rows"] = static_cast<double>(ids.size());
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(BulkApplyTagsToEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A 100,000-row statement committed into the 100,000-row library; each iteration on a fresh
// library, so each commits into the same size.
void CommitHundredThousandRowImport(benchmark::State& state) {
    const auto files = temporaryFolder("statements");
    std::uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const auto root = temporaryFolder("commit-large");
        auto store = libraryStore(root);
        store->warmUp();
        const ImportPreview preview = statement(files, 10 * batchSize, seed++, store->data());
        state.ResumeTiming();
        store->commit({preview}, false, {}, true);
        if (store->error()) state.SkipWithError(store->error()->c_str());
        state.PauseTiming();
        state.counters["transactions"] = static_cast<double>(store->data().transactions.size());
        store.reset();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(files);
}
BENCHMARK(CommitHundredThousandRowImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A 100,000-row import deleted from a library of 200,000 rows (argument 0), and that deletion
// undone (argument 1).
void DeleteHundredThousandRowImport(benchmark::State& state) {
    const bool undoing = state.range(0) == 1;
    const auto files = temporaryFolder("statements");
    for (auto _ : state) {
        state.PauseTiming();
        const auto root = temporaryFolder("delete-import");
        auto store = libraryStore(root);
        store->warmUp();
        const ImportPreview preview = statement(files, 10 * batchSize, 7, store->data());
        if (!store->commit({preview}, false, {}, true)) state.SkipWithError(store->error().value_or("refused").c_str());
        if (undoing && !store->deleteImport(preview.fileID)) state.SkipWithError(store->error().value_or("refused").c_str());
        state.ResumeTiming();
        const bool accepted = undoing ? store->undo() : store->deleteImport(preview.fileID);
        if (!accepted) state.SkipWithError(store->error().value_or("refused").c_str());
        state.PauseTiming();
        state.counters["transactions"] = static_cast<double>(store->data().transactions.size());
        store.reset();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    state.SetLabel(undoing ? "its undo" : "delete");
    std::filesystem::remove_all(files);
}
BENCHMARK(DeleteHundredThousandRowImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The tag "Tax" (on about 30,000 rows) renamed, and back again on the next iteration.
void RenameTagOnThirtyThousandRows(benchmark::State& state) {
    const auto root = temporaryFolder("rename");
    auto store = libraryStore(root);
    store->warmUp();
    std::size_t tagged = 0;
    for (const Transaction& t : store->data().transactions)
        tagged += std::find(t.tags.begin(), t.tags.end(), "Tax") != t.tags.end();
    bool renamed = false;
    for (auto _ : state) {
        const std::string from = renamed ? "Taxes" : "Tax";
        const Tag* tag = store->data().tags.find_if([&](const Tag& t) { return t.name == from; });
        if (!tag) {
            state.SkipWithError("no tag to rename");
            break;
        }
        if (!store->changeTag(*tag, renamed ? "Tax" : "Taxes", false))
            state.SkipWithError(store->error().value_or("refused").c_str());
        renamed = !renamed;
    }
    state.counters["rows"] = static_cast<double>(tagged);
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(RenameTagOnThirtyThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The owner of one source (a third of the rows) changed as the source editor saves it: the
// source and each of its transactions and receipts take the new owner. Argument 1: that
// step's undo.
void ChangeOwnerOfSource(benchmark::State& state) {
    const bool undoing = state.range(0) == 1;
    const auto root = temporaryFolder("owner");
    auto store = libraryStore(root);
    store->warmUp();
    OwnerEntity partner;
    partner.name = "Sam Citizen";
    partner.kind = "Person";
    store->changeWorkflow("Save owner", [&](WorkflowData& workflow) { workflow.owners.push_back(partner); });
    const FinancialSource first = store->data().workflowOrDefault().sources.front();
    std::size_t rows = 0;
    for (const Transaction& t : store->data().transactions) rows += t.financialSourceID == first.id;
    bool toPartner = true;
    for (auto _ : state) {
        FinancialSource source = first;
        source.ownerID = toPartner ? partner.id : first.ownerID;
        const auto save = [&] {
            return store->perform("Save financial source", source.id, false, true, [&](AppData& library) {
                auto& sources = library.editWorkflow().sources;
                sources.set(static_cast<std::size_t>(sources.index_if([&](const FinancialSource& s) { return s.id == source.id; })),
                            source);
                library.transactions.modify_if(
                    [&](const Transaction& t) { return t.financialSourceID == source.id && t.ownerID != source.ownerID; },
                    [&](Transaction& t) { t.ownerID = source.ownerID; });
                library.receipts.modify_if(
                    [&](const Receipt& r) { return r.financialSourceID == source.id && r.ownerID != source.ownerID; },
                    [&](Receipt& r) { r.ownerID = source.ownerID; });
            });
        };
        if (undoing) {
            state.PauseTiming();
            if (!save()) state.SkipWithError(store->error().value_or("refused").c_str());
            state.ResumeTiming();
            if (!store->undo()) state.SkipWithError(store->error().value_or("refused").c_str());
        } else {
            if (!save()) state.SkipWithError(store->error().value_or("refused").c_str());
            toPartner = !toPartner;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(undoing ? "its undo" : "change");
    store.reset();
    std::filesystem::remove_all(root);
}
BENCHMARK(ChangeOwnerOfSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
