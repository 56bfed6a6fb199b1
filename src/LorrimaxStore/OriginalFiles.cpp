// Checked access to the stored originals of a library for the screens.
#include "LorrimaxStore/OriginalFiles.hpp"

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet::OriginalFiles {

namespace {

constexpr const char* notStoredType =
    "Only receipt and statement files open from the library (PDF, PNG, JPEG, HEIC, HEIF, TIFF, CSV, TSV, TXT, XLSX "
    "and XLS).";

std::string extensionOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace

bool isStoredType(std::string_view extension) {
    static constexpr std::string_view stored[] = {"pdf", "png", "jpg", "jpeg", "heic", "heif", "tiff",
                                                  "csv", "tsv", "txt", "xlsx", "xls"};
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const std::string_view type : stored)
        if (lower == type) return true;
    return false;
}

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
    return std::move(*file);
}

std::optional<std::string> show(const std::filesystem::path& libraryRoot, const std::string& storedPath,
                                const std::function<void(const std::filesystem::path&)>& opener) {
    try {
        const OriginalFile file = open(libraryRoot, storedPath);
        opener(file.path());
    } catch (const AppError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace wexlet::OriginalFiles
