#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/Table.hpp"

namespace wexlet {

// XLSX workbooks: the one writer every export uses, and the reader of statement files.
namespace Workbook {

// One worksheet to write: its name and rows of ready-made cell texts.
struct Sheet {
    std::string name;
    Table rows;
};

// One member of a ZIP package: its path inside the archive and its bytes.
struct Entry {
    std::string path;
    std::string bytes;
};

// Writes the sheets as an XLSX package in one atomic write (the destination is either
// complete or keeps its previous state). Cells that look like "-12.34" become numbers,
// everything else inline strings; each sheet's first row is frozen. Throws the file
// system's error, or AppError when the package exceeds the ZIP format's limits.
void write(const std::vector<Sheet>& sheets, const std::filesystem::path& destination);

// Column letters of a column index from 0: A, ..., Z, AA, ..., ZZ, AAA.
std::string letters(std::int64_t column);

// CRC-32 as ZIP uses it (reflected polynomial 0xEDB88320); 0 for no bytes.
std::uint32_t crc(std::string_view bytes);

// A ZIP archive holding every entry stored (uncompressed), in list order. Throws
// AppError beyond the format's limits (65,535 entries, 4 GiB).
std::string zip(const std::vector<Entry>& entries);

// The first worksheet of an XLSX file as rows of cell texts, exactly as stored: numbers
// in the file's notation, dates as serial numbers. Throws AppError with one sentence.
Table readXLSX(const std::filesystem::path& url);
// The same over the bytes of a file already read, so the rows come from exactly the
// bytes that are kept as the original.
Table readXLSXData(std::string_view bytes);

// The uncompressed bytes of the member whose stored name equals path exactly. Throws
// AppError "Oversized XLSX component: " + path beyond maximumBytes, and
// "Unreadable or oversized XLSX component: " + path when it is missing or unreadable.
std::string entry(const std::filesystem::path& url, const std::string& path, std::uint64_t maximumBytes);

}  // namespace Workbook

}  // namespace wexlet
