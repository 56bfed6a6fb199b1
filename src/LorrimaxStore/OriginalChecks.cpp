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

#include "LorrimaxCore/AppError.hpp"
#include "LorrimaxCore/LibraryFiles.hpp"

namespace wexlet {

std::string missingOriginal(const std::string& relative) {
    return "Could not read the original “" + relative + "”: " + std::strerror(ENOENT) + ".";
}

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
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    if (const auto known = known_.find(key); known != known_.end()) return known->second;
    std::string digest = FileOperations::sha256(file->descriptor(), file->path(), meter_);
    meter_.fileDone();
    known_.emplace(key, digest);
    return digest;
}

void OriginalDigests::prefetch(const std::vector<std::pair<std::string, std::filesystem::path>>& originals) {
    const std::size_t threads =
        std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), originals.size()});
    if (threads < 2) return;

    std::mutex lock;  // guards known_ and claimed
    std::condition_variable finished;
    std::set<std::pair<dev_t, ino_t>> claimed;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> files{0};
    std::size_t running = threads;

    auto work = [&] {
        std::uint64_t told = 0;
        ProgressMeter local([&](const FileProgress& p) {
            bytes += p.bytesDone - told;
            told = p.bytesDone;
        });
        for (std::size_t i = next++; i < originals.size(); i = next++) {
            try {
                const std::optional<OriginalFile> file = LibraryValidation::openOriginal(originals[i].first, originals[i].second);
                if (!file) continue;
                struct stat info {};
                if (::fstat(file->descriptor(), &info) != 0) continue;
                const auto key = std::make_pair(info.st_dev, info.st_ino);
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (known_.count(key) || !claimed.insert(key).second) continue;
                }
                std::string digest = FileOperations::sha256(file->descriptor(), file->path(), local);
                bytes += local.progress().bytesDone - told;
                told = local.progress().bytesDone;
                const std::lock_guard<std::mutex> guard(lock);
                known_.emplace(key, std::move(digest));
                ++files;
            } catch (const std::exception&) {
                // Reported by of() in the order of the checks.
            }
        }
        const std::lock_guard<std::mutex> guard(lock);
        --running;
        finished.notify_all();
    };

    std::vector<std::thread> workers;
    try {
        for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // No threads to be had: of() hashes each file when it is asked for.
        const std::lock_guard<std::mutex> guard(lock);
        running -= threads - workers.size();
    }

    // The calling thread only tells the progress, so the callback never runs elsewhere.
    std::uint64_t toldBytes = 0;
    std::size_t toldFiles = 0;
    auto tell = [&] {
        const std::uint64_t b = bytes;
        const std::size_t f = files;
        if (b > toldBytes) meter_.advance(b - toldBytes);
        for (; toldFiles < f; ++toldFiles) meter_.fileDone();
        toldBytes = b;
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running > 0) {
            finished.wait_for(guard, std::chrono::milliseconds(50));
            guard.unlock();
            tell();
            guard.lock();
        }
    }
    for (auto& worker : workers) worker.join();
    tell();
}

}  // namespace wexlet
