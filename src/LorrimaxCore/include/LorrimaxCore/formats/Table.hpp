#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace wexlet {

// Rows of cell texts as a spreadsheet or CSV file holds them; rows may differ in length.
using Table = std::vector<std::vector<std::string>>;

// What the rows read from a workbook file of fileBytes may cost in memory: each cell's
// text plus the cell itself. A small multiple of the file, so cells that all point at one
// long string, or lie far apart, cannot expand a small file to gigabytes.
constexpr std::size_t rowBudget(std::size_t fileBytes) { return (std::size_t{8} << 20) + 16 * fileBytes; }

// The cost rowBudget counts for one cell holding text bytes.
constexpr std::size_t cellCost(std::size_t textBytes) { return sizeof(std::string) + textBytes; }

// The refusal past the budget.
inline constexpr const char* worksheetTooLarge = "The worksheet is too large to import.";

}  // namespace wexlet
