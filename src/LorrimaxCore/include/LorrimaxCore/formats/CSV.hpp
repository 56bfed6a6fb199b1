#pragma once
#include <string>
#include <string_view>

#include "LorrimaxCore/formats/Table.hpp"

namespace wexlet {

// The one CSV reader and writer. They are not symmetric: the writer quotes every cell
// and guards formula-like cells for spreadsheet programs; the reader undoes quoting only.
namespace CSV {

// Decoded statement text to rows. The delimiter (tab, semicolon or comma) is chosen from
// the first non-empty line. Throws AppError "CSV has an unterminated quoted field.".
Table parse(std::string_view text);

// Rows to UTF-8 CSV bytes: every cell quoted, rows joined by CR LF, no final line break.
std::string encode(const Table& rows);

}  // namespace CSV

}  // namespace wexlet
