#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace wexlet::OutsideFiles {

// Reads a file the user picked, never more than `limit` bytes: its size is checked on the open
// file before anything is read, and reading stops past the limit should it grow meanwhile.
// Nothing when the file is larger; AppError naming the file when it cannot be read.
std::optional<std::string> read(const std::filesystem::path& file, std::size_t limit);

}  // namespace wexlet::OutsideFiles
