#pragma once
#include <filesystem>

#include "LorrimaxCore/formats/ImportPreview.hpp"

namespace wexlet {

// The first step of a statement import.
namespace ImportService {

// Reads a CSV, TSV, TXT, XLSX or XLS statement of at most 40,000,000 bytes into a fresh
// preview with detected columns and no transactions yet. Throws AppError with the
// sentence for the user, or the file system's error.
ImportPreview read(const std::filesystem::path& url);

}  // namespace ImportService

}  // namespace wexlet
