// Figures for the income and plan screens' library-wide measures, which run on the
// user-interface thread once per library revision and inputs (never per keystroke).
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "income/IncomeView.hpp"
#include "income/PlanView.hpp"

using namespace wexlet;

namespace {

const Transaction& middle(const AppData& data) { return data.transactions[data.transactions.size() / 2]; }

// The comparison's confirmed, evidenced claims of one owner in the tax workspace.
void IncomeDeductions(benchmark::State& state) {
    const AppData& data = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    const WorkspaceDefinition& scope = (*data.workspaces)[0];
    const auto owner = middle(data).ownerID;
    for (auto _ : state) benchmark::DoNotOptimize(IncomeModel::deductions(data, scope, owner, "AUD"));
}
BENCHMARK(IncomeDeductions)->Arg(100000)->Unit(benchmark::kMillisecond);

// The deposits the editor offers for one pay date.
void DepositCandidates(benchmark::State& state) {
    const AppData& data = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    IncomeRecord entry;
    entry.ownerID = middle(data).ownerID;
    entry.date = middle(data).source.date;
    entry.currency = "AUD";
    for (auto _ : state) benchmark::DoNotOptimize(IncomeEditorModel::depositCandidates(data, entry));
}
BENCHMARK(DepositCandidates)->Arg(100000)->Unit(benchmark::kMillisecond);

// One measurement of five budgets (tag, merchant, category, two workspaces) for a month: what a
// new library revision costs the plan screen.
void BudgetActuals(benchmark::State& state) {
    AppData data = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    WorkflowData& workflow = data.editWorkflow();
    const Transaction& sample = middle(data);
    workflow.budgets.push_back(BudgetModel::newBudget("Tag", "Tag", sample.tags.empty() ? "Business" : sample.tags[0], 1, "AUD"));
    workflow.budgets.push_back(BudgetModel::newBudget("Merchant", "Merchant", sample.merchant, 1, "AUD"));
    workflow.budgets.push_back(BudgetModel::newBudget("Category", "Category", sample.category, 1, "AUD"));
    for (const WorkspaceDefinition& w : *data.workspaces)
        workflow.budgets.push_back(BudgetModel::newBudget(w.name, "Workspace", w.id.text(), 1, "AUD"));
    const DayRange month = BudgetModel::currentMonth(sample.source.date);
    BudgetModel::ActualsCache cache;
    std::int64_t revision = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cache.actuals(data, ++revision, month, "AUD"));
    state.counters["budgets"] = static_cast<double>(workflow.budgets.size());
}
BENCHMARK(BudgetActuals)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
