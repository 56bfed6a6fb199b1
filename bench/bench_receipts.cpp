// Figures for the receipts page at 100,000 transactions and their 20,000 receipts: the search
// texts folded once per library, a search keystroke to a reset model, the first screen of
// thumbnail requests, and the memory the thumbnail cache holds.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>

#include "LibraryGenerator.hpp"
#include "receipts/ReceiptListModel.hpp"
#include "receipts/ReceiptThumbnails.hpp"
#include "receipts/ReceiptsView.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

const AppData& library() { return bench::cachedLibrary(100'000); }

// The folded search texts and the newest-first order, built once per published library.
void ReceiptIndexBuild(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    const auto& receipts = library().receipts;  // generated before timing
    std::int64_t revision = 0;
    for (auto _ : state) {
        ReceiptListModel::ReceiptIndex index;
        index.update(receipts, ++revision);
        benchmark::DoNotOptimize(index.order().data());
    }
    state.counters["receipts"] = static_cast<double>(library().receipts.size());
}
BENCHMARK(ReceiptIndexBuild)->Unit(benchmark::kMillisecond);

// One keystroke: the filter over the cached texts, the month sections and the model reset.
void ReceiptSearchKeystroke(benchmark::State& state) {
    Text::setCurrentLocale("en_AU");
    ReceiptListModel::ReceiptIndex index;
    index.update(library().receipts, 1);
    ThumbnailLoader loader([](const ThumbnailSource&) { return std::optional<QImage>(); });
    ReceiptRowsModel model("/library", loader);
    ReceiptListModel::Filters filters;
    const char* const keystrokes[] = {"w", "wo", "wool", "q1", "2024"};
    std::size_t next = 0, shown = 0;
    for (auto _ : state) {
        filters.search = keystrokes[next++ % std::size(keystrokes)];
        const auto result = ReceiptListModel::filter(library().receipts, index, filters);
        std::vector<ReceiptRowsModel::Item> items;
        for (auto& section : ReceiptListModel::monthSections(result.receipts)) {
            items.push_back({section.month, nullptr});
            for (auto& receipt : section.receipts) items.push_back({{}, std::move(receipt)});
        }
        model.setItems(std::move(items));
        shown = result.receipts.size();
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(ReceiptSearchKeystroke)->Unit(benchmark::kMillisecond);

// What painting the first screen of rows costs the window: 30 thumbnail requests, each
// queued for the worker instead of rendered where the row is painted.
void ReceiptFirstScreenRequests(benchmark::State& state) {
    ThumbnailLoader loader([](const ThumbnailSource&) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        return std::optional<QImage>(image);
    });
    QObject context;
    const auto requester = loader.newRequester();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int row = 0; row < 30; ++row)
            benchmark::DoNotOptimize(loader.request(
                requester, {"/library", "Receipts/" + std::to_string(round) + "-" + std::to_string(row) + ".pdf", "h"}, &context,
                [](const std::string&, const std::optional<QImage>&) {}));
        loader.moveOn(requester);
    }
}
BENCHMARK(ReceiptFirstScreenRequests)->Unit(benchmark::kMicrosecond);

// A scanned receipt's PDF (one of the test fixtures) in a scratch library.
std::filesystem::path scratchPdf() {
    const auto root = std::filesystem::temp_directory_path() / "wexlet-bench-receipts";
    std::filesystem::create_directories(root / "Receipts");
    std::filesystem::copy_file(std::filesystem::path(WEXLET_RECEIPT_FIXTURES) / "scanned.pdf", root / "Receipts" / "page.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    return root;
}

// One PDF thumbnail rendered through the checked opener, and the cache's memory when full.
void ReceiptThumbnailRender(benchmark::State& state) {
    const auto root = scratchPdf();
    ThumbnailCache cache(renderReceiptThumbnail);
    int hash = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cache.thumbnail({root, "Receipts/page.pdf", std::to_string(++hash)}));
    while (hash < 300) cache.thumbnail({root, "Receipts/page.pdf", std::to_string(++hash)});
    state.counters["cached"] = static_cast<double>(cache.size());
    state.counters["cacheKB"] = static_cast<double>(cache.bytes()) / 1024.0;
    std::filesystem::remove_all(root);
}
BENCHMARK(ReceiptThumbnailRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
