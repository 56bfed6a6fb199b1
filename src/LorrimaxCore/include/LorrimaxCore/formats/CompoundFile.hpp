#pragma once
#include <string>
#include <string_view>

namespace wexlet {

// The compound-file container of Excel 97-2003 workbooks: header, allocation tables,
// directory and mini stream, read only as far as finding the workbook stream.
namespace CompoundFile {

// The bytes of the stream named "Workbook" or "Book" (the later entry of either name).
// Every read is bounded by the file, every chain by its table, a visited set and a byte
// limit. Throws AppError with a sentence naming what is wrong.
std::string workbookStream(std::string_view file);

}  // namespace CompoundFile

}  // namespace wexlet
