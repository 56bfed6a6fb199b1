#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "LorrimaxCore/model/LibraryFiles.hpp"

namespace wexlet {

// The one way a screen opens, shows or reads a stored original (a receipt's or a statement's
// `storedPath`): through the library's path resolver (inside the library folder, no symbolic
// link on the way, a regular file) and only for the types the library stores. The desktop's
// default handler never sees anything else, so a crafted path or a launcher file in the
// library cannot run a program.
namespace OriginalFiles {

// The lower-cased extensions of stored originals: receipts (pdf, png, jpg, jpeg, heic, heif,
// tiff or tif) and statements (csv, tsv, txt, xlsx, xls); compared without regard to case.
bool isStoredType(std::string_view extension);

// A file the library takes as a receipt: its name ends in one of the receipt types above. Any
// other file (GIF, BMP, WebP, a name without an extension) could never be opened or
// thumbnailed from the library, so it is refused before anything is stored.
bool isReceiptFile(std::string_view filename);
// The sentence for a file that is not a receipt type, naming the types taken.
std::string notAReceiptFile(const std::string& filename);

// The stored original opened for reading, for a thumbnail or a reader. Throws AppError with
// the sentence for the user when its type is not a stored one, when no file is there, or
// when the path fails the resolver's checks.
OriginalFile open(const std::filesystem::path& libraryRoot, const std::string& storedPath);

// Checks the stored original as open() does and hands its path to `opener` (the desktop).
// Nothing when it was handed over, else the sentence; `opener` is not called then.
std::optional<std::string> show(const std::filesystem::path& libraryRoot, const std::string& storedPath,
                                const std::function<void(const std::filesystem::path&)>& opener);

}  // namespace OriginalFiles

}  // namespace wexlet
