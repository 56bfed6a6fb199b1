// Figures for statement import and the spreadsheet formats at their size limits: a
// 40 MB CSV statement read, converted and reviewed against a library of 100,000
// transactions, and an XLSX of 100,000 rows by 27 columns written and read back. Each
// reports the most memory its work allocated at one time ("peak MiB"), counted by
// PeakMemory.cpp, and for reading also that peak as a multiple of the file's size.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "LibraryGenerator.hpp"
#include "PeakMemory.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxCore/model/ProcessMemory.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"
#include "LorrimaxStore/DemoLibrary.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;

namespace {

const AppData& library() {
    static const AppData data = bench::makeLibrary(100000);
    return data;
}

// A folder of its own for the files the benchmarks write, removed at exit.
std::filesystem::path scratch(const std::string& name) {
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("wexlet-bench-" + UUID::random().text());
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path / name;
}

std::filesystem::path writeStatement(const std::string& name, std::size_t lines) {
    const auto file = scratch(name);
    bench::writeStatement(file, library(), lines);
    return file;
}

// About 400,000 lines, as close to 40,000,000 bytes as whole lines allow.
const std::filesystem::path& statement() {
    static const std::filesystem::path path = writeStatement("statement.csv", SIZE_MAX);
    return path;
}

const ImportPreview& rebuiltStatement() {
    static const ImportPreview preview = [] {
        ImportPreview p = ImportService::read(statement());
        p.rebuild(library().transactions);
        return p;
    }();
    return preview;
}

// The process's CPU time over all threads in milliseconds: on a shared machine the wall
// time of a pass mostly measures the other work, its CPU time the pass's own.
double cpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void reportPeak(benchmark::State& state, std::size_t peak, std::optional<std::uintmax_t> fileSize = std::nullopt) {
    state.counters["peak MiB"] = bench::mebibytes(peak);
    if (fileSize) state.counters["peak x file"] = static_cast<double>(peak) / static_cast<double>(*fileSize);
}

// The statement read into its rows and detected columns, as the import wizard's first step.
void ReadStatement(benchmark::State& state) {
    const auto& path = statement();
    std::size_t rows = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, bench::peakBytesOf([&] {
            const ImportPreview preview = ImportService::read(path);
            rows = preview.rows->size();
            benchmark::DoNotOptimize(preview);
        }));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    reportPeak(state, peak, std::filesystem::file_size(path));
}
BENCHMARK(ReadStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadAndRebuildStatement(benchmark::State& state) {
    const auto& path = statement();
    std::size_t rows = 0;
    std::size_t peak = 0;
    ImportPreview preview;
    for (auto _ : state) {
        // Dropping the previous preview is not part of reading the next one.
        state.PauseTiming();
        preview = ImportPreview();
        state.ResumeTiming();
        peak = std::max(peak, bench::peakBytesOf([&] {
            preview = ImportService::read(path);
            preview.rebuild(library().transactions);
        }));
        rows = preview.transactions.size();
        benchmark::DoNotOptimize(preview);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    reportPeak(state, peak, std::filesystem::file_size(path));
}
BENCHMARK(ReadAndRebuildStatement)->Unit(benchmark::kMillisecond)->Iterations(3);

// A statement of 100,000 rows read and previewed as the import screens do, against the
// library of 100,000 transactions: reading it into rows and columns, converting it with
// its duplicates marked, the rows kept for review, and their tag groups. The counters give
// each pass's milliseconds in the last iteration.
void ReadAndPreviewHundredThousandRows(benchmark::State& state) {
    static const std::filesystem::path path = writeStatement("statement-100000.csv", 100000);
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    double read = 0, rebuild = 0, review = 0, grouping = 0, first = 0;
    double readCPU = 0, rebuildCPU = 0, reviewCPU = 0, groupingCPU = 0;
    std::size_t groups = 0;
    // The first pass also makes what is kept of the library between previews; the passes
    // after it are those of a preview rebuilt for a changed mapping, owner or source.
    bool firstPass = true;
    for (auto _ : state) {
        auto start = Clock::now();
        double startCPU = cpu();
        std::vector<ImportPreview> previews{ImportService::read(path)};
        read = since(start);
        readCPU = cpu() - startCPU;
        start = Clock::now();
        startCPU = cpu();
        previews.front().rebuild(library().transactions);
        rebuild = since(start);
        rebuildCPU = cpu() - startCPU;
        start = Clock::now();
        startCPU = cpu();
        RecordList<Transaction> rows = ImportReview::rows(previews, library().transactions, false);
        review = since(start);
        reviewCPU = cpu() - startCPU;
        start = Clock::now();
        startCPU = cpu();
        groups = ImportReview::groups(rows, library().transactions, true, 7, library().workflow).size();
        grouping = since(start);
        groupingCPU = cpu() - startCPU;
        if (firstPass) first = read + rebuild + review + grouping;
        firstPass = false;
        // Freeing the preview is not part of it.
        state.PauseTiming();
        rows = RecordList<Transaction>();
        previews.clear();
        state.ResumeTiming();
    }
    state.counters["read ms"] = read;
    state.counters["convert ms"] = rebuild;
    state.counters["review ms"] = review;
    state.counters["groups ms"] = grouping;
    state.counters["read cpu ms"] = readCPU;
    state.counters["convert cpu ms"] = rebuildCPU;
    state.counters["review cpu ms"] = reviewCPU;
    state.counters["groups cpu ms"] = groupingCPU;
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["first pass ms"] = first;
}
BENCHMARK(ReadAndPreviewHundredThousandRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ReviewRowsAgainstLibrary(benchmark::State& state) {
    const std::vector<ImportPreview> previews{rebuiltStatement()};
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto rows = ImportReview::rows(previews, library().transactions, false);
        kept = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(kept);
}
BENCHMARK(ReviewRowsAgainstLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void GroupRowsForTagging(benchmark::State& state) {
    const auto rows = ImportReview::rows({rebuiltStatement()}, library().transactions, false);
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto result = ImportReview::groups(rows, library().transactions, true, 7, library().workflow);
        groups = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(GroupRowsForTagging)->Unit(benchmark::kMillisecond)->Iterations(3);

// 27 columns of export-like texts: days, descriptions, amounts as "-12.34", flags, tags.
const Table& exportRows() {
    static const Table rows = [] {
        Table out;
        out.reserve(100001);
        std::vector<std::string> header;
        for (int k = 0; k < 27; ++k) header.push_back("Column " + std::to_string(k + 1));
        out.push_back(header);
        const auto& transactions = library().transactions;
        for (std::size_t k = 0; k < 100000; ++k) {
            const Transaction& t = transactions[k % transactions.size()];
            std::string tags;
            for (const auto& tag : t.tags) tags += (tags.empty() ? "" : ", ") + tag;
            out.push_back({Day::text(t.date()), t.source.description, t.merchant, Money::plain(t.amount()), t.currency, tags,
                           t.category, t.atoCategory, std::string(enumText(t.tax)), std::string(enumText(t.gst)),
                           Money::plain(t.gstValue()), std::to_string(t.workPercent), std::to_string(t.businessPercent),
                           Money::plain(t.potentialClaim()), Money::plain(t.confirmedClaim()), std::string(enumText(t.kind)),
                           t.reviewed ? "Yes" : "No", t.taxInvoice ? "Yes" : "No", std::to_string(t.receiptIDs.size()),
                           t.source.account, t.source.filename, std::to_string(t.source.row), t.notes,
                           t.excluded ? "Yes" : "No", t.id.text(), t.ownerID ? t.ownerID->text() : "",
                           t.financialSourceID ? t.financialSourceID->text() : ""});
        }
        return out;
    }();
    return rows;
}

void WriteWorkbook(benchmark::State& state) {
    const Table& rows = exportRows();
    const auto path = scratch("export.xlsx");
    const std::vector<Workbook::Sheet> sheets{{"Transactions", rows}};
    std::size_t peak = 0;
    for (auto _ : state) peak = std::max(peak, bench::peakBytesOf([&] { Workbook::write(sheets, path); }));
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    reportPeak(state, peak);
}
BENCHMARK(WriteWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// The written workbook read back. Its worksheet part expands to more than the reader's
// 100 MB limit, so the figure is the time to that refusal; the reading itself is measured
// on the same rows cut to the number of rows that fit.
void ReadWorkbookBack(benchmark::State& state) {
    const auto path = scratch("export.xlsx");
    if (!std::filesystem::exists(path)) Workbook::write({{"Transactions", exportRows()}}, path);
    std::size_t rows = 0;
    std::string outcome = "read";
    for (auto _ : state) {
        try {
            rows = Workbook::readXLSX(path).size();
        } catch (const AppError& error) {
            outcome = error.what();
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(outcome);
}
BENCHMARK(ReadWorkbookBack)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadWorkbookOfRows(benchmark::State& state) {
    const Table& all = exportRows();
    const auto count = static_cast<std::size_t>(state.range(0));
    const Table rows(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count + 1, all.size())));
    const auto path = scratch("rows-" + std::to_string(count) + ".xlsx");
    Workbook::write({{"Transactions", rows}}, path);
    std::size_t read = 0;
    std::size_t peak = 0;
    for (auto _ : state) peak = std::max(peak, bench::peakBytesOf([&] { read = Workbook::readXLSX(path).size(); }));
    state.counters["rows"] = static_cast<double>(read);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    reportPeak(state, peak, std::filesystem::file_size(path));
}
BENCHMARK(ReadWorkbookOfRows)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

void EncodeCSV(benchmark::State& state) {
    const Table& rows = exportRows();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = CSV::encode(rows).size();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(EncodeCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

// The statement of `file` read and previewed once against the demo library, as a fresh
// process of the import screens would: prints each pass's milliseconds and CPU
// milliseconds. The shell's `time` around this mode gives the whole process.
// With `phases`, each pass also reports the most the heap grew within it (every allocation
// counted, which slows the pass), the heap in use after it, and the process's resident and
// peak resident memory after it: where the whole process's peak comes from.
int previewProcess(const std::filesystem::path& file, bool phases) {
    ProcessMemory::keepFreedMemoryReturned();  // as the application's main does
    using Clock = std::chrono::steady_clock;
    const auto processStart = Clock::now();
    const double processCPU = cpu();
    struct Pass {
        const char* name;
        double ms = 0;
        double cpuMs = 0;
        double peakMiB = 0;
        double heapMiB = 0;
        double residentMiB = 0;
        double maxResidentMiB = 0;
    };
    std::vector<Pass> passes;
    const auto timed = [&](const char* name, auto work) {
        const auto start = Clock::now();
        const double startCPU = cpu();
        const std::size_t peak = phases ? bench::peakBytesOf(work) : (work(), 0);
        Pass pass{name, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpu() - startCPU};
        if (phases) {
            const struct mallinfo2 heap = mallinfo2();
            pass.peakMiB = bench::mebibytes(peak);
            pass.heapMiB = bench::mebibytes(heap.uordblks + heap.hblkhd);
            long pages = 0;
            long resident = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
                std::fclose(statm);
            }
            pass.residentMiB = bench::mebibytes(static_cast<std::size_t>(resident * sysconf(_SC_PAGESIZE)));
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            pass.maxResidentMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        }
        passes.push_back(pass);
    };
    AppData demo;
    std::vector<ImportPreview> previews;
    RecordList<Transaction> rows;
    std::size_t groups = 0;
    timed("demo library", [&] { demo = WorkflowDemo::make(); });
    timed("read", [&] { previews.push_back(ImportService::read(file)); });
    timed("convert", [&] { previews.front().rebuild(demo.transactions); });
    timed("review", [&] { rows = ImportReview::rows(previews, demo.transactions, false); });
    timed("groups", [&] { groups = ImportReview::groups(rows, demo.transactions, true, 7, demo.workflow).size(); });
    passes.push_back({"in all", std::chrono::duration<double, std::milli>(Clock::now() - processStart).count(),
                      cpu() - processCPU});
    std::printf("%zu rows against %zu transactions: %zu kept, %zu tag groups\n", previews.front().transactions.size(),
                demo.transactions.size(), rows.size(), groups);
    for (const Pass& pass : passes) {
        std::printf("%-13s %8.1f ms %8.1f cpu ms", pass.name, pass.ms, pass.cpuMs);
        if (phases && pass.maxResidentMiB > 0)
            std::printf("   grew by at most %6.1f MiB, heap %6.1f MiB, resident %6.1f MiB, peak resident %6.1f MiB",
                        pass.peakMiB, pass.heapMiB, pass.residentMiB, pass.maxResidentMiB);
        std::printf("\n");
    }
    // The kernel's account of the most memory the process held resident, against the file.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("peak resident %.0f MiB, %.1f x the file of %.1f MB\n", peakMiB,
                peakMiB * 1024.0 * 1024.0 / static_cast<double>(std::filesystem::file_size(file)),
                static_cast<double>(std::filesystem::file_size(file)) / 1e6);
    std::fflush(stdout);
    // The preview is ready: freeing it is no part of the work measured.
    std::_Exit(0);
}

}  // namespace

// Besides the benchmarks: "--write-statement=FILE" writes the 100,000-row statement to FILE,
// "--write-large-statement=FILE" the 40 MB one of about 420,000 rows,
// "--write-short-statement=FILE" the 39 MB one of about 820,000 short rows, and
// "--preview-process=FILE" reads and previews FILE once (see previewProcess; "--phases"
// after it adds each pass's memory).
int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg.starts_with("--write-statement=")) {
            bench::writeStatement(std::string(arg.substr(arg.find('=') + 1)), library(), 100000);
            return 0;
        }
        if (arg.starts_with("--write-large-statement=")) {
            bench::writeStatement(std::string(arg.substr(arg.find('=') + 1)), library(), SIZE_MAX);
            return 0;
        }
        if (arg.starts_with("--write-short-statement=")) {
            bench::writeStatement(std::string(arg.substr(arg.find('=') + 1)), library(), SIZE_MAX, true);
            return 0;
        }
        if (arg.starts_with("--preview-process="))
            return previewProcess(std::string(arg.substr(arg.find('=') + 1)),
                                  k + 1 < argc && std::string_view(argv[k + 1]) == "--phases");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
