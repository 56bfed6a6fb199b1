#pragma once
#include <filesystem>
#include <string_view>

namespace wexlet {

// Writes the bytes to a new file beside the destination, flushes it to disk and renames
// it over the destination: readers see the old file or the complete new one, never a
// part. Throws std::filesystem::filesystem_error; no temporary file is left behind.
// An owner-only file is readable and writable by its owner alone (0600) from its creation.
enum class FileAccess { ordinary, ownerOnly };
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         FileAccess access = FileAccess::ordinary);

}  // namespace wexlet
