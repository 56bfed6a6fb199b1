// Figures for the BAS quarter screen and the single-report screen at 100,000 transactions:
// one refresh of the screen's model (the four quarters from one pass, their figures, lock
// issues and records, and the workspace picker's tags), a change of the drill-down, and one
// report of each heavy kind.
#include <benchmark/benchmark.h>

#include "LibraryGenerator.hpp"
#include "tax/BASView.hpp"
#include "tax/ReportsView.hpp"
#include "LorrimaxCore/exports/BASService.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

// The generator's transactions start in July 2023: its first financial year.
constexpr int year = 2023;

BASPeriod periodOf(const AppData& data, int quarter) {
    if (const auto* stored = data.periods.find_if([&](const BASPeriod& p) {
            return p.year == year && p.quarter == quarter && p.business == data.business.workspace;
        }))
        return *stored;
    BASPeriod fresh;
    fresh.business = data.business.workspace;
    fresh.year = year;
    fresh.quarter = quarter;
    return fresh;
}

// What the screen does once per library revision.
void BASScreenModelRefresh(benchmark::State& state) {
    const AppData& data = library();
    std::int64_t revision = 0;
    for (auto _ : state) {
        auto model = BASScreenModel::build(data, year, ++revision, [&](int q) { return periodOf(data, q); });
        benchmark::DoNotOptimize(model);
    }
    const auto model = BASScreenModel::build(data, year, 0, [&](int q) { return periodOf(data, q); });
    std::size_t rows = 0;
    for (const auto& quarter : model.quarters) rows += quarter.rows.size();
    state.counters["quarterRows"] = double(rows);
    state.counters["tags"] = double(model.workspaceEntries.size());
}
BENCHMARK(BASScreenModelRefresh)->Unit(benchmark::kMillisecond);

// A refresh after a step that left the transactions as they were (a tick, a lodgment note).
void BASScreenModelRefreshAfterRecordEdit(benchmark::State& state) {
    const AppData& data = library();
    const auto first = BASScreenModel::build(data, year, 0, [&](int q) { return periodOf(data, q); });
    std::int64_t revision = 0;
    for (auto _ : state) {
        auto model = BASScreenModel::build(data, year, ++revision, [&](int q) { return periodOf(data, q); }, &first);
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BASScreenModelRefreshAfterRecordEdit)->Unit(benchmark::kMillisecond);

// The same work done the literal way, for comparison: each card and use of the quarter's
// rows asks the engine again (4 cards and about 5 uses of the selected quarter).
void BASLiteralRefresh(benchmark::State& state) {
    const AppData& data = library();
    for (auto _ : state) {
        for (int q = 1; q <= 4; ++q) {
            const auto rows = BASService::rows(data, year, q);
            benchmark::DoNotOptimize(BASService::figures(rows));
            benchmark::DoNotOptimize(BASService::lockIssues(rows, data.business, periodOf(data, q)));
        }
        for (int use = 0; use < 5; ++use) benchmark::DoNotOptimize(BASService::rows(data, year, 1));
    }
}
BENCHMARK(BASLiteralRefresh)->Unit(benchmark::kMillisecond);

// A change of the drill-down only filters the cached quarter.
void BASDrillChange(benchmark::State& state) {
    const AppData& data = library();
    const auto model = BASScreenModel::build(data, year, 0, [&](int q) { return periodOf(data, q); });
    const char* drills[] = {"Sales", "Purchases", "Exceptions", "Missing evidence", "All"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(BASModel::shown(model.quarter(1).rows, drills[i++ % 5]));
}
BENCHMARK(BASDrillChange)->Unit(benchmark::kMicrosecond);

void ReportBuild(benchmark::State& state, const char* kind, const char* report) {
    const AppData& data = library();
    std::int64_t revision = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportsModel::Result::build(data, kind, TransactionFilter{}, report, ++revision));
}
BENCHMARK_CAPTURE(ReportBuild, SpendByMerchant, "Reports", "Spend by Merchant")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReportBuild, GSTByQuarter, "Reports", "GST by Quarter")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReportBuild, EvidenceRequired, "Evidence Required", "")->Unit(benchmark::kMillisecond);

// The history's order over an audit trail of 100,000 events.
void HistoryOrder(benchmark::State& state) {
    RecordList<AuditEvent> audit;
    for (int i = 0; i < 100'000; ++i) {
        AuditEvent event;
        event.date = Date{double(i / 3)};
        event.action = "Update transaction";
        audit.push_back(event);
    }
    for (auto _ : state) benchmark::DoNotOptimize(ReportsModel::historyOrder(audit));
}
BENCHMARK(HistoryOrder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
