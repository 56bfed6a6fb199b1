// Figures for backups and restores of a library with many originals: time end to end (copy,
// re-decoding, every original hashed again, the final rename, everything flushed to disk),
// throughput over the originals' bytes, and the heap used meanwhile, which must not grow
// with the size of the files.
//
//   bench_backups                      64 MB of originals (the CI pass)
//   bench_backups --originals-mb=2048  2 GB of originals
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "LibraryGenerator.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Sha256.hpp"

using namespace wexlet;
namespace fs = std::filesystem;

namespace {

// 64 MiB unless main reads another size. It must be set before the first benchmark runs, because
// libraryOnDisk uses it once and keeps the result.
std::uint64_t originalsBytes = std::uint64_t{64} << 20;
// Statement files and receipts of a few sizes, as a real library has: most small, some large.
constexpr std::uint64_t fileSizes[] = {64 << 10, 512 << 10, 4 << 20, 24 << 20};

fs::path temporaryFolder(const std::string& name) {
    std::random_device random;
    return fs::temp_directory_path() / ("wexlet-bench-" + name + "-" + std::to_string(random()) + "-" + UUID::random().text());
}

// glibc counts blocks inside its arenas in uordblks and large blocks mapped on their own in
// hblkhd, so only the sum shows big buffers too.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The most the heap grew over `before`, sampled at each progress report.
void sampleHeap(std::size_t before, std::size_t& peak) {
    const std::size_t now = heapInUse();
    // The sizes are unsigned: without the test, a heap smaller than at the start would wrap round
    // to a huge peak.
    if (now > before) peak = std::max(peak, now - before);
}

// Stays null until libraryOnDisk has made the folder, which tells main whether there is one to
// delete.
const struct LibraryOnDisk* madeLibrary = nullptr;

// Writes a file of pseudo-random bytes and returns its SHA-256.
std::string writeOriginal(const fs::path& file, std::uint64_t size, std::uint64_t seed) {
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + file.string());
    // One buffer of 1 MiB is filled again for each piece, so a large original doesn't need its
    // full size in memory.
    std::vector<std::uint64_t> buffer((1 << 20) / sizeof(std::uint64_t));
    Sha256 hash;
    // The 1 added keeps seed 0 from giving a zero state, which the shifts below could never leave.
    // The multiplier is odd, so different seeds give different states and the originals differ in
    // content.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& word : buffer) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        // The last piece may be shorter than the buffer: 512 KiB is written as one piece of
        // 524,288 bytes, 24 MiB as 24 full ones.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size() * 8));
        if (::write(fd, buffer.data(), piece) != static_cast<ssize_t>(piece)) throw std::runtime_error("short write");
        // Hashes the bytes just written, so the file needn't be read back.
        hash.update(buffer.data(), piece);
        done += piece;
    }
    ::close(fd);
    return hash.finishHex();
}

// A library folder whose statements and receipts add up to `originalsBytes`, with a thousand
// generated transactions beside them, made once for all benchmarks.
struct LibraryOnDisk {
    fs::path root;
    std::uint64_t bytes = 0;
    std::size_t files = 0;
};

// The first call does the work, inside whichever benchmark asks first but before its timed loop.
// Later calls return the same folder.
const LibraryOnDisk& libraryOnDisk() {
    static const LibraryOnDisk made = [] {
        LibraryOnDisk disk;
        disk.root = temporaryFolder("backup-library");
        AppData library = bench::makeLibrary(1000);
        // The generated batches and receipts name files that were not written, so they are
        // replaced by records with real originals. The links to the dropped receipts are cleared
        // as well, so that no transaction points at a missing one.
        library.batches = {};
        library.receipts = {};
        library.transactions.modify_if([](const Transaction& t) { return !t.receiptIDs.empty(); },
                                       [](Transaction& t) { t.receiptIDs.clear(); });
        std::size_t index = 0;
        while (disk.bytes < originalsBytes) {
            // The last file is cut to what is left, so the total is met exactly. With 64 MiB, two
            // rounds of the four sizes take 58,496 of 65,536 KiB; 64, 512 and 4096 KiB follow, and
            // the twelfth file gets the remaining 2368.
            const std::uint64_t size = std::min(fileSizes[index % std::size(fileSizes)], originalsBytes - disk.bytes);
            const UUID id = UUID::random();
            // Every third file is a statement. As there are four sizes, twelve files give each
            // kind all of them.
            if (index % 3 == 0) {
                ImportBatch batch;
                batch.fileID = id;
                batch.filename = "Statement " + std::to_string(index) + ".csv";
                batch.storedPath = "Sources/" + id.text() + ".csv";
                batch.sha256 = writeOriginal(disk.root / batch.storedPath, size, index);
                library.batches.push_back(std::move(batch));
            } else {
                Receipt receipt;
                receipt.id = id;
                receipt.filename = "Receipt " + std::to_string(index) + ".pdf";
                receipt.storedPath = "Receipts/2025-" + std::to_string(1 + index % 12) + "/" + id.text() + ".pdf";
                receipt.sha256 = writeOriginal(disk.root / receipt.storedPath, size, index);
                library.receipts.push_back(std::move(receipt));
            }
            disk.bytes += size;
            ++disk.files;
            ++index;
        }
        Store store(false, disk.root, std::nullopt, std::make_shared<MemoryPreferences>());
        if (!store.perform("Import", [&](AppData& data) { data = library; }))
            throw std::runtime_error("the benchmark library was refused: " + store.error().value_or(""));
        ::sync();
        return disk;
    }();
    madeLibrary = &made;
    return made;
}

void report(benchmark::State& state, const LibraryOnDisk& disk, std::size_t heapPeak) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * disk.bytes));
    state.counters["originals_MB"] = static_cast<double>(disk.bytes) / (1 << 20);
    state.counters["files"] = static_cast<double>(disk.files);
    state.counters["heap_peak_MB"] = static_cast<double>(heapPeak) / (1 << 20);
}

void BackupLibrary(benchmark::State& state) {
    const LibraryOnDisk& disk = libraryOnDisk();
    Store store(false, disk.root, Store::prepareOpen(disk.root), std::make_shared<MemoryPreferences>());
    const fs::path destination = temporaryFolder("backups");
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        // Taken anew for each backup, while heapPeak keeps the highest growth over all iterations.
        const std::size_t before = heapInUse();
        const fs::path folder = store.createBackup(destination, [&](const FileProgress&) { sampleHeap(before, heapPeak); });
        // Deleting the finished backup isn't part of the figure, but it keeps the disk from
        // filling up over the iterations.
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    fs::remove_all(destination);
    report(state, disk, heapPeak);
}

// One backup is made before the loop, and each iteration restores it into a new, empty library
// folder.
void RestoreIntoNewLibrary(benchmark::State& state) {
    const LibraryOnDisk& disk = libraryOnDisk();
    Store source(false, disk.root, Store::prepareOpen(disk.root), std::make_shared<MemoryPreferences>());
    const fs::path saved = temporaryFolder("saved");
    const fs::path backup = source.createBackup(saved);
    ::sync();
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path root = temporaryFolder("restored");
        auto target = std::make_unique<Store>(false, root, std::nullopt, std::make_shared<MemoryPreferences>());
        state.ResumeTiming();
        // Read after the target store exists, so that its own memory doesn't count towards the
        // restore.
        const std::size_t before = heapInUse();
        const bool restored = target->restore(backup / "Data.json", backup, false, [&](const FileProgress&) { sampleHeap(before, heapPeak); });
        state.PauseTiming();
        if (!restored) state.SkipWithError(target->error().value_or("restore failed").c_str());
        // The store is destroyed before its folder is deleted, and both happen while the timer is
        // paused.
        target.reset();
        fs::remove_all(root);
        state.ResumeTiming();
    }
    fs::remove_all(saved);
    report(state, disk, heapPeak);
}

// Real time is reported because waiting for the disk doesn't show in CPU time.
BENCHMARK(BackupLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RestoreIntoNewLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Our own argument is taken out before the benchmark library reads the rest.
    std::vector<char*> rest;
    // Starts at 0 so that the program name stays first, where the benchmark library expects it.
    // The prefix is 15 characters long, and 2048 after it becomes 2,147,483,648 bytes.
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--originals-mb="))
            originalsBytes = std::stoull(std::string(argument.substr(15))) << 20;
        else
            rest.push_back(argv[i]);
    }
    // Initialize removes the arguments it knows and lowers this count, so what remains afterwards
    // is unrecognized.
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folder serves all benchmarks, so it can go only after the last has run.
    if (madeLibrary) fs::remove_all(madeLibrary->root);
    return 0;
}
