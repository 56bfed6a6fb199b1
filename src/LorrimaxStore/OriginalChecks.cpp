// Digest checks of the originals a library document records.
#include "OriginalChecks.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

}  // namespace wexlet
