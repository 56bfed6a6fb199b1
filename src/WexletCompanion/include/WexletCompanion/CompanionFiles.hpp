#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wexlet {

// The few file operations of the companion exchange. Failures are thrown as
// std::filesystem::filesystem_error with the operating system's reason.
namespace CompanionFiles {

// The size the file system records for a regular file; nothing when it reports none
// (missing, not a regular file, unreadable metadata).
std::optional<std::uintmax_t> size(const std::filesystem::path& file);
bool exists(const std::filesystem::path& file);

// The whole file.
std::string read(const std::filesystem::path& file);
// The whole file when it holds at most `limit` bytes; nothing when it holds more, so a
// file that grew after its size was checked is never read past the bound.
std::optional<std::string> readAtMost(const std::filesystem::path& file, std::uintmax_t limit);

struct FileDigest {
    std::uintmax_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal characters
};
// Size and SHA-256 of a file, read in pieces so that it is never held whole.
FileDigest digest(const std::filesystem::path& file);

// Writes into a new temporary file beside the destination, flushes it and renames it
// over the destination: afterwards the destination is either the complete new file or,
// on any failure, exactly what it was before. The file is readable by its owner alone.
void writeAtomically(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace CompanionFiles

}  // namespace wexlet
