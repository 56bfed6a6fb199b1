#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/formats/Table.hpp"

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

// What spreadsheet applications hold: characters (UTF-16 units) in a cell and in a sheet
// name, rows in a sheet and cells in a row.
constexpr std::size_t cellCharacters = 32767;
constexpr std::size_t sheetNameUnits = 31;
constexpr std::size_t rowLimit = 1'048'576;
constexpr std::size_t columnLimit = 16'384;

// Writes the sheets as an XLSX package in one atomic write (the destination is either
// complete or keeps its previous state), every entry deflated. Cells that look like "-12.34" become numbers,
// everything else inline strings; each sheet's first row is frozen. A longer text is cut
// to cellCharacters (never inside a surrogate pair). Sheet names are made valid and
// unique: at most 31 UTF-16 units, "_" for / \ : * ? [ ] and for an apostrophe first or
// last. Returns the number of cells cut. Throws the file system's error, or AppError for
// a sheet of more rows or a row of more cells than a spreadsheet holds, or a package
// beyond the ZIP format's limits.
std::size_t write(const std::vector<Sheet>& sheets, const std::filesystem::path& destination);

// What an export's notice adds after its own text when cells were cut ("" for none): a
// full stop and the sentence saying how many.
std::string cutCellsNotice(std::size_t cells);

// The longest start of the text's whole characters (graphemes) within limit UTF-16
// units, or of its code points when even the first character is longer; a surrogate pair
// is never split.
std::string cutToUnits(const std::string& text, std::size_t limit);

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
