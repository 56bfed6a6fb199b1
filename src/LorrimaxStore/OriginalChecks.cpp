// Digest checks of the originals a library document records.
#include "OriginalChecks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"

namespace wexlet {

std::string missingOriginal(const std::string& relative) {
    return "Could not read the original “" + relative + "”: " + std::strerror(ENOENT) + ".";
}

// The strict form of ifPresent: a missing file becomes an AppError here.
std::string OriginalDigests::of(const std::string& relative, const std::filesystem::path& under) {
    std::optional<std::string> digest = ifPresent(relative, under);
    if (!digest) throw AppError(missingOriginal(relative));
    return *digest;
}

std::optional<std::string> OriginalDigests::ifPresent(const std::string& relative, const std::filesystem::path& under) {
    const std::optional<OriginalFile> file = LibraryValidation::openOriginal(relative, under);
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(file->descriptor(), &info) != 0)
        throw AppError("Could not read the original “" + relative + "”: " + std::strerror(errno) + ".");
    // Device and inode name the file itself, so two paths leading to the same file share one
    // digest. They come from the open descriptor, hence from the very file that is hashed below.
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    std::string digest = FileOperations::sha256(file->descriptor(), file->path(), meter_);
    // Reached only after real hashing; a digest found in known_ adds no progress.
    meter_.fileDone();
    known_.emplace(key, digest);
    return digest;
}

std::vector<std::exception_ptr> forEachOnThreads(std::size_t count, ProgressMeter& meter,
                                                 const std::function<void(std::size_t, ProgressMeter&)>& job) {
    std::vector<std::exception_ptr> failures(count);
    // hardware_concurrency may return 0, which max turns into 1. Eight cores and three jobs give
    // three threads; a count of 0 or 1 runs on the calling thread.
    const std::size_t threads = std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), count});
    if (threads < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            try {
                job(i, meter);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        return failures;
    }

    std::mutex lock;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> files{0};
    std::size_t running = 0;

    auto work = [&] {
        FileProgress told;
        // The meter reports running totals, while the shared counters need increments: after 100
        // bytes told, a report of 160 adds 60.
        auto pass = [&](const FileProgress& p) {
            bytes += p.bytesDone - told.bytesDone;
            files += p.filesDone - told.filesDone;
            told = p;
        };
        ProgressMeter local(pass);
        // Each index is handed out once, so every thread writes its own slots of failures and
        // needs no lock for them.
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                job(i, local);
            } catch (...) {
                failures[i] = std::current_exception();
            }
            // Also runs after a job that threw, so the bytes it did read are counted; totals
            // already passed on add nothing.
            pass(local.progress());
        }
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        finished.notify_all();
    };

    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            // Held across the start and the count: a worker that finishes at once must wait for
            // this lock before lowering running, which would otherwise wrap below zero. Counting
            // after the start leaves out a thread that failed to start.
            const std::lock_guard<std::mutex> guard(lock);
            workers.emplace_back(work);
            ++running;
        } catch (const std::system_error&) {
            break;  // the threads started so far take the whole list
        }
    }
    // Not even one thread could be started, so the list is worked through here.
    if (workers.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            try {
                job(i, meter);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
        return failures;
    }

    // The calling thread only tells the progress, so the callback never runs elsewhere.
    std::uint64_t toldBytes = 0;
    std::size_t toldFiles = 0;
    auto tell = [&] {
        const std::uint64_t b = bytes;
        const std::size_t f = files;
        if (b > toldBytes) meter.advance(b - toldBytes);
        for (; toldFiles < f; ++toldFiles) meter.fileDone();
        toldBytes = b;
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running > 0) {
            // The timeout lets progress be told about every 50 ms even while no worker ends. The
            // lock is released during tell so that a slow callback does not hold up finishing
            // workers.
            finished.wait_for(guard, std::chrono::milliseconds(50));
            guard.unlock();
            tell();
            guard.lock();
        }
    }
    for (auto& worker : workers) worker.join();
    // Picks up what the workers added after the last round of the loop.
    tell();
    return failures;
}

// Fills known_ and returns only once all threads have joined. of() and ifPresent() use known_
// without a lock, so they must not run at the same time as this.
void OriginalDigests::prefetch(const std::vector<std::pair<std::string, std::filesystem::path>>& originals) {
    std::mutex lock;  // guards known_ and claimed
    std::set<std::pair<dev_t, ino_t>> claimed;
    // Failures are left for of() to report in the order of the checks.
    forEachOnThreads(originals.size(), meter_, [&](std::size_t i, ProgressMeter& meter) {
        const std::optional<OriginalFile> file = LibraryValidation::openOriginal(originals[i].first, originals[i].second);
        if (!file) return;
        struct stat info {};
        if (::fstat(file->descriptor(), &info) != 0) return;
        const auto key = std::make_pair(info.st_dev, info.st_ino);
        {
            const std::lock_guard<std::mutex> guard(lock);
            // The first thread to claim a file hashes it; others meeting the same file under
            // another path leave. If that hashing throws, known_ stays without the file and a
            // later of() reads it again.
            if (known_.count(key) || !claimed.insert(key).second) return;
        }
        // Done outside the lock, or the threads would hash one after another.
        std::string digest = FileOperations::sha256(file->descriptor(), file->path(), meter);
        meter.fileDone();
        const std::lock_guard<std::mutex> guard(lock);
        known_.emplace(key, std::move(digest));
    });
}

}  // namespace wexlet
