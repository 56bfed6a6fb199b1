// Checked access to the stored originals of a library for the screens.
#include "LorrimaxStore/OriginalFiles.hpp"

#include <algorithm>
#include <span>

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet::OriginalFiles {

namespace {

constexpr const char* notStoredType =
    "Only receipt and statement files open from the library (PDF, PNG, JPEG, HEIC, HEIF, TIFF, CSV, TSV, TXT, XLSX "
    "and XLS).";

// Returns the part after the last dot of the last path component, case kept: "a/scan.PDF" gives
// "PDF". A name whose only dot comes first, such as ".pdf", counts as having no extension.
std::string extensionOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

// Entries in both lists must be lowercase and without a dot, because oneOf lowers the extension it
// is given and then compares exactly.
constexpr std::string_view receiptTypes[] = {"pdf", "png", "jpg", "jpeg", "heic", "heif", "tiff", "tif"};
constexpr std::string_view statementTypes[] = {"csv", "tsv", "txt", "xlsx", "xls"};

bool oneOf(std::string_view extension, std::span<const std::string_view> types) {
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(types.begin(), types.end(), lower) != types.end();
}

}  // namespace

// Expects the extension alone, without its dot. An empty one matches neither list and is refused.
bool isStoredType(std::string_view extension) {
    return oneOf(extension, receiptTypes) || oneOf(extension, statementTypes);
}

bool isReceiptFile(std::string_view filename) { return oneOf(extensionOf(filename), receiptTypes); }

std::string notAReceiptFile(const std::string& filename) {
    return "“" + filename + "” is not a receipt file. Add PDF, PNG, JPEG, HEIC, HEIF or TIFF files.";
}

// The type is checked before the disk is touched. After that, failed path checks, system errors
// and a missing file each get a sentence of their own.
OriginalFile open(const std::filesystem::path& libraryRoot, const std::string& storedPath) {
    if (!isStoredType(extensionOf(storedPath))) throw AppError(notStoredType);
    std::optional<OriginalFile> file;
    try {
        file = LibraryValidation::openOriginal(storedPath, libraryRoot);
    } catch (const AppError&) {
        throw AppError("The original “" + storedPath + "” is not a plain file inside the library folder. It was not opened.");
    } catch (const std::filesystem::filesystem_error& error) {
        throw AppError("The original “" + storedPath + "” could not be opened: " + error.code().message() + ".");
    }
    if (!file) throw AppError("The original “" + storedPath + "” is no longer in the library folder.");
    // Moves the file out of the optional; returning *file plainly would ask for a copy.
    return std::move(*file);
}

// Returns the sentence to display on failure, and nothing on success. An AppError thrown by opener
// is turned into text as well, while its other exceptions pass through.
std::optional<std::string> show(const std::filesystem::path& libraryRoot, const std::string& storedPath,
                                const std::function<void(const std::filesystem::path&)>& opener) {
    try {
        // Stays in scope until opener has returned, so the opened file outlives that call.
        const OriginalFile file = open(libraryRoot, storedPath);
        opener(file.path());
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace wexlet::OriginalFiles
