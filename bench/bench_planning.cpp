// Figures for planning: recurring detection over whole libraries (the plan runs it again
// whenever the transactions change) and reading payslip texts.
#include <benchmark/benchmark.h>

#include <string>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/planning/PayslipParser.hpp"
#include "LorrimaxCore/planning/PlanningEngine.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;

namespace {

void RecurringDetection(benchmark::State& state) {
    const AppData& data = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    std::size_t items = 0;
    for (auto _ : state) {
        const auto found = PlanningEngine::recurring(data.transactions);
        items = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(RecurringDetection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every row with its own merchant text (the bank description with its reference number), so
// that few merchant keys are shared within a run.
void RecurringDetectionDistinctMerchants(benchmark::State& state) {
    const AppData& source = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    RecordList<Transaction> rows;
    for (const Transaction& t : source.transactions) {
        Transaction copy = t;
        copy.merchant = t.source.description;
        rows.push_back(std::move(copy));
    }
    for (auto _ : state) benchmark::DoNotOptimize(PlanningEngine::recurring(rows));
}
BENCHMARK(RecurringDetectionDistinctMerchants)->Arg(100000)->Unit(benchmark::kMillisecond);

// Monthly series of every merchant, account and owner over thirteen months: every group yields an item.
void RecurringDetectionMonthlySeries(benchmark::State& state) {
    const AppData& source = bench::cachedLibrary(static_cast<std::size_t>(state.range(0)));
    RecordList<Transaction> rows;
    std::size_t i = 0;
    for (const Transaction& t : source.transactions) {
        Transaction copy = t;
        copy.source.date = Calendar::addingMonths(Calendar::date(2024, 7, 5), static_cast<int>(i++ % 13));
        rows.push_back(std::move(copy));
    }
    std::size_t items = 0;
    for (auto _ : state) {
        const auto found = PlanningEngine::recurring(rows);
        items = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(RecurringDetectionMonthlySeries)->Arg(100000)->Unit(benchmark::kMillisecond);

const char* payslip =
    "PAYSLIP\nEmployer: Acme Pty Ltd\nPay period: 01/07/2025 - 14/07/2025\nPayment date: 16/07/2025\n"
    "Gross pay 76.00 hrs $3,040.00\nPAYG withholding (610.00)\nSuperannuation 349.60\nNet pay $2,430.00\n"
    "YTD gross 6,080.00\nYTD tax 1,220.00\n";

void PayslipExtraction(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PayslipParser::extract(payslip, std::nullopt, "AUD"));
}
BENCHMARK(PayslipExtraction)->Unit(benchmark::kMicrosecond);

// A recognised text of 200 KB without a line break: a payslip repeated, then a run of digits.
void PayslipOneLongLine(benchmark::State& state) {
    std::string text;
    while (text.size() < 100'000) text += "Gross pay 3,040.00 Net pay 2,100.00 Period 1 to 14 July 2025 ";
    text += "Gross pay " + std::string(100'000, '1');
    for (auto _ : state) benchmark::DoNotOptimize(PayslipParser::extract(text, std::nullopt, "AUD"));
}
BENCHMARK(PayslipOneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
