// Figures for the transaction editor at 100,000 transactions whose import added 100,000 audit
// events: opening the editor's model on a row (draft, texts, dirty test, suggested rules,
// evidence and the history's first index), the history after one more step, and the merchant
// proposal's candidates that one save computes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "LibraryGenerator.hpp"
#include "transactions/TransactionEditor.hpp"
#include "LorrimaxStore/Preferences.hpp"
#include "LorrimaxStore/Store.hpp"

using namespace wexlet;

namespace {

struct EditorLibrary {
    std::filesystem::path root;
    std::unique_ptr<Store> store;

    EditorLibrary() {
        AppData data = bench::makeLibrary(100'000);
        // The import's audit trail: one event per transaction with its JSON after.
        for (const Transaction& t : data.transactions) {
            AuditEvent event;
            event.entityID = t.id;
            event.action = "Import 100000 transactions";
            event.before = "New record";
            event.after = jsonText(t);
            data.audit.push_back(std::move(event));
        }
        root = std::filesystem::temp_directory_path() / ("wexlet-bench-editor-" + UUID::random().text());
        store = std::make_unique<Store>(false, root, std::move(data), std::make_shared<MemoryPreferences>());
    }
    ~EditorLibrary() {
        store.reset();
        std::filesystem::remove_all(root);
    }
    const Transaction& row(std::size_t i) const { return store->data().transactions[i * 997 % store->data().transactions.size()]; }
};

EditorLibrary& library() {
    static EditorLibrary instance;
    return instance;
}

void OpenEditorOnRow(benchmark::State& state) {
    EditorLibrary& l = library();
    std::size_t i = 0;
    for (auto _ : state) {
        // A fresh index each time, as a fresh editor has.
        TransactionEditor editor(*l.store, l.row(i++));
        benchmark::DoNotOptimize(editor.isDirty());
        benchmark::DoNotOptimize(InspectorModel::suggestedRules(l.store->data(), editor.draft));
        benchmark::DoNotOptimize(InspectorModel::evidence(l.store->data(), editor.transaction()));
        benchmark::DoNotOptimize(editor.history());
    }
}
BENCHMARK(OpenEditorOnRow)->Unit(benchmark::kMillisecond);

// The history of an open editor after the audit list grew by one step: only the new events are indexed.
void HistoryAfterOneStep(benchmark::State& state) {
    EditorLibrary& l = library();
    TransactionEditor editor(*l.store, l.row(3));
    benchmark::DoNotOptimize(editor.history());
    for (auto _ : state) {
        state.PauseTiming();
        l.store->perform("Note", l.row(3).id, false, true, [](AppData&) {});
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor.history());
    }
}
BENCHMARK(HistoryAfterOneStep)->Unit(benchmark::kMillisecond)->Iterations(5);

void ProposalCandidatesOfOneSave(benchmark::State& state) {
    EditorLibrary& l = library();
    MerchantClassification proposal;
    proposal.merchant = l.row(7).merchant;
    proposal.sourceID = l.row(7).id;
    proposal.tags = {"Meals"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(proposal.candidates(l.store->data()));
        benchmark::DoNotOptimize(proposal.lockedCount(l.store->data()));
    }
}
BENCHMARK(ProposalCandidatesOfOneSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
