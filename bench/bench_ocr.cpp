// Figures for receipt reading: one clean receipt picture recognised by a warm engine, the same
// on a fresh thread (which loads the engine first), a scanned PDF page, and value picking alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "LorrimaxCore/recognition/VisionOCR.hpp"

using namespace wexlet;

namespace {

#ifdef WEXLET_RECEIPT_FIXTURES
std::filesystem::path fixture(const char* name) { return std::filesystem::path(WEXLET_RECEIPT_FIXTURES) / name; }
#endif

void readFile(benchmark::State& state, const char* name, bool freshThread) {
#ifdef WEXLET_RECEIPT_FIXTURES
    const auto file = fixture(name);
    // The calling thread's engine is loaded before timing; the fresh-thread figure includes loading.
    if (!freshThread) VisionOCR::extract(file);
    for (auto _ : state) {
        std::optional<std::int64_t> amount;
        if (freshThread) {
            std::thread([&] { amount = VisionOCR::extract(file).amount; }).join();
        } else {
            amount = VisionOCR::extract(file).amount;
        }
        if (amount != 3690) state.SkipWithError("the receipt's total was not read");
        benchmark::DoNotOptimize(amount);
    }
#else
    (void)name;
    (void)freshThread;
    state.SkipWithError("the receipt fixtures are made with the tests (WEXLET_TESTS=ON)");
#endif
}

void RecogniseCleanReceipt(benchmark::State& state) { readFile(state, "receipt.png", false); }
BENCHMARK(RecogniseCleanReceipt)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecogniseCleanReceiptOnNewThread(benchmark::State& state) { readFile(state, "receipt.png", true); }
BENCHMARK(RecogniseCleanReceiptOnNewThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void RecogniseScannedPdfPage(benchmark::State& state) { readFile(state, "scanned.pdf", false); }
BENCHMARK(RecogniseScannedPdfPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void PickValues(benchmark::State& state) {
    const std::string text =
        "CORNER HARDWARE PTY LTD\nABN 51 824 753 556\n12 Smith Street, Fitzroy VIC\nTAX INVOICE\nDate: 15/08/2024\n"
        "Claw hammer 24.50\nWood screws 100 12.40\nSubtotal 33.55\nGST 3.35\nTotal $36.90";
    for (auto _ : state) benchmark::DoNotOptimize(VisionOCR::pickValues(text));
}
BENCHMARK(PickValues)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
