// Figures for the companion exchange: applying a receipts handoff to a large library,
// writing the library snapshot and reading a receipts handoff file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "LibraryGenerator.hpp"
#include "LorrimaxCore/companion/CompanionBridge.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "WexletCompanion/CompanionValue.hpp"

using namespace wexlet;
namespace fs = std::filesystem;

namespace {

// The generated library with a companion identity, six locked BAS quarters with their
// recorded rows, and 2,000 receipts that came from the phone earlier.
const AppData& library(std::size_t size) {
    // A cache of its own, filled straight from makeLibrary, because the data is changed below and
    // the library shared through cachedLibrary must stay as generated.
    static std::map<std::size_t, AppData> cache;
    auto it = cache.find(size);
    if (it != cache.end()) return it->second;
    AppData data = bench::makeLibrary(size);
    data.companionLibraryID = UUID::random();
    for (const auto& [year, quarter] : std::vector<std::pair<int, int>>{{2023, 1}, {2023, 2}, {2023, 3}, {2023, 4},
                                                                        {2024, 1}, {2024, 2}, {2024, 3}, {2024, 4}}) {
        BASPeriod period;
        period.year = year;
        period.quarter = quarter;
        // Locks all of 2023 and the first two quarters of 2024; the other two remain open and get
        // no recorded rows.
        period.locked = year == 2023 || quarter <= 2;
        const DayRange range = Day::range(year, quarter);
        if (period.locked)
            period.snapshotRows = data.transactions.filtered([&](const Transaction& t) {
                return range.contains(t.source.date) &&
                       std::find(t.tags.begin(), t.tags.end(), "Business") != t.tags.end();
            });
        data.periods.push_back(period);
    }
    // Smaller libraries may have fewer receipts, so the loop stops at whichever end comes first.
    // At 100,000 transactions there are about 20,000.
    for (std::size_t i = 0; i < 2000 && i < data.receipts.size(); ++i) {
        Receipt& receipt = data.receipts.edit(i);
        receipt.companionRevision = 2;
        receipt.companionCurrency = "AUD";
        // Taken last, from the receipt with its revision and currency already set.
        receipt.companionBaseline = CompanionBridge::fingerprint(receipt);
    }
    return cache.emplace(size, std::move(data)).first->second;
}

// Checked phone receipts of 4 KB originals, each matched to an open transaction of
// the latest financial year.
CompanionHandoff receiptsHandoff(const AppData& data, std::size_t count, std::size_t originalSize) {
    std::vector<ReceiptAttachment> attachments;
    // The start of the last of the three generated years, after all the quarters locked above.
    const Date latestYear = Calendar::date(2025, 7, 1);
    // Only moves forward, so no two receipts match the same transaction. The search has no end
    // test: the library must hold at least count transactions from that year. About a third
    // qualify, some 33,000 of 100,000 against the 200 asked for.
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        while (data.transactions[next].source.date < latestYear) ++next;
        const Transaction& match = data.transactions[next++];
        std::string original(originalSize, static_cast<char>('a' + i % 26));
        // The number makes each original, and so its hash, different even where the fill letter
        // repeats after 26. The new text is shorter than the 20 characters it replaces: with 4096
        // asked for, receipt 199 has 4088 bytes.
        original.replace(0, 20, "%PDF-1.7 " + std::to_string(i));
        // The hash must be taken here, before the original is moved into the attachment below.
        MobileReceipt receipt("IMG_" + std::to_string(i) + ".JPG", CompanionValue::hash(original), "AUD");
        receipt.merchant = match.merchant;
        receipt.day = Day::text(match.source.date);
        receipt.amount = match.source.amount;
        receipt.text = "TAX INVOICE\n" + match.merchant;
        receipt.tags = {"tax", "office supplies", "client " + std::to_string(i % 7)};
        receipt.ownerID = match.ownerID;
        receipt.sourceID = match.financialSourceID;
        receipt.transactionID = match.id;
        receipt.review = ReceiptReview::checked;
        receipt.revision = 2;
        attachments.push_back({receipt, BinaryData(std::move(original))});
    }
    // The library id must be set, as library() does, because the optional is read without a test.
    return CompanionHandoff(*data.companionLibraryID, std::move(attachments));
}

// The first argument is the number of transactions, the second the number of receipts. The handoff
// is built once outside the timing, and each iteration applies it to the same unchanged library.
void ApplyReceiptsHandoff(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    const CompanionHandoff handoff = receiptsHandoff(data, static_cast<std::size_t>(state.range(1)), 4096);
    for (auto _ : state) {
        AppData result = CompanionBridge::applying(handoff, data);
        benchmark::DoNotOptimize(result);
    }
    // Counts receipts, so the reported rate is receipts per second rather than handoffs.
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(ApplyReceiptsHandoff)->Args({100000, 200})->Unit(benchmark::kMillisecond);

// The same handoff applied again: every receipt is already imported and skipped.
void ReapplySameHandoff(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    const CompanionHandoff handoff = receiptsHandoff(data, static_cast<std::size_t>(state.range(1)), 4096);
    // The first application happens before the loop, so only the repeated one is timed.
    const AppData imported = CompanionBridge::applying(handoff, data);
    for (auto _ : state) {
        AppData result = CompanionBridge::applying(handoff, imported);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ReapplySameHandoff)->Args({100000, 200})->Unit(benchmark::kMillisecond);

// Times the snapshot in memory alone; the difference from WriteSnapshot is the cost of encoding
// and writing it.
void MakeSnapshot(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LibrarySnapshot snapshot = CompanionBridge::snapshot(data);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(MakeSnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);

// Snapshot made, validated, encoded and written atomically to a file.
void WriteSnapshot(benchmark::State& state) {
    const AppData& data = library(static_cast<std::size_t>(state.range(0)));
    // The random name keeps runs at the same time from writing to each other's file.
    const fs::path file = fs::temp_directory_path() / ("wexlet-bench-" + UUID::random().text() + ".wexlet");
    for (auto _ : state) CompanionHandoff(CompanionBridge::snapshot(data)).write(file);
    // The size can be read only after the loop has written the file and before it is removed. Each
    // iteration writes the same path, so one file remains.
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    fs::remove(file);
}
BENCHMARK(WriteSnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);

// A receipts handoff of 200 originals of 100 KB (about 27 MB of Base64) read and checked.
void ReadReceiptsHandoff(benchmark::State& state) {
    const AppData& data = library(100000);
    const fs::path file = fs::temp_directory_path() / ("wexlet-bench-" + UUID::random().text() + ".wexlet");
    // Written once before the loop, so building and encoding the originals stay out of the reading
    // time.
    receiptsHandoff(data, 200, 100'000).write(file);
    for (auto _ : state) {
        CompanionHandoff handoff = CompanionHandoff::read(file);
        benchmark::DoNotOptimize(handoff);
    }
    // The rate refers to the encoded file, which is about a third larger than the 20 MB of
    // originals in it.
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(file)) * state.iterations());
    fs::remove(file);
}
BENCHMARK(ReadReceiptsHandoff)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
