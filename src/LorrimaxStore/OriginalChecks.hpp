#pragma once
#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LorrimaxStore/FileOperations.hpp"

namespace wexlet {

// The library document of a backup folder.
inline constexpr const char* backupDocument = "Data.json";

inline constexpr const char* documentTooLarge =
    "This library document is too large to read (more than 1,000,000,000 bytes).";

// Runs job(i, meter) for every i below `count` on up to four threads, each job told its own
// meter; the progress they make is passed to `meter` on the calling thread only. Returns what
// each job threw, by index (null where it succeeded).
std::vector<std::exception_ptr> forEachOnThreads(std::size_t count, ProgressMeter& meter,
                                                 const std::function<void(std::size_t, ProgressMeter&)>& job);

// The sentence for a recorded original that is not there.
std::string missingOriginal(const std::string& relative);

// Digests of recorded originals, each opened through the library's path checks (no symbolic
// link, a regular file inside the folder) and read in pieces. A file is read once however
// often it is asked for, also under two folders that are one (a recovery point restored
// from the library's own originals).
class OriginalDigests {
public:
    explicit OriginalDigests(ProgressMeter& meter) : meter_(meter) {}

    // Hashes, on a few threads at once, the files that of() and ifPresent() will be asked
    // for, so that those then find them known. Nothing is thrown here: a path that fails its
    // checks or cannot be read is left for of() to report in its turn. Progress is told on
    // the calling thread.
    void prefetch(const std::vector<std::pair<std::string, std::filesystem::path>>& originals);

    // Throws the path checks' AppError, or missingOriginal when no file is there.
    std::string of(const std::string& relative, const std::filesystem::path& under);
    // Nothing when no file is there.
    std::optional<std::string> ifPresent(const std::string& relative, const std::filesystem::path& under);

private:
    ProgressMeter& meter_;
    std::map<std::pair<dev_t, ino_t>, std::string> known_;
};

}  // namespace wexlet
