#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wexlet {

// A stored original opened through the vetted path; reads go through this handle, so
// nothing swapped in at the path after the check can be read instead.
class OriginalFile {
public:
    OriginalFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
    OriginalFile(OriginalFile&& other) noexcept;
    OriginalFile& operator=(OriginalFile&& other) noexcept;
    OriginalFile(const OriginalFile&) = delete;
    OriginalFile& operator=(const OriginalFile&) = delete;
    ~OriginalFile();

    const std::filesystem::path& path() const { return path_; }
    // The open file, for reading it in pieces; it stays owned by this handle.
    int descriptor() const { return descriptor_; }
    // The whole file; throws std::filesystem::filesystem_error when it cannot be read.
    std::string readAll() const;

private:
    int descriptor_ = -1;
    std::filesystem::path path_;
};

// The one resolver of stored relative original paths ("Sources/..." or "Receipts/...").
namespace LibraryValidation {

// The file a stored path names inside the folder. Refuses with AppError an absolute
// path, fewer than two pieces, another first piece, an empty, "." or ".." piece or a
// NUL, any symbolic link on the way, an existing final item that is not a regular
// file, and a result outside the folder. The file need not exist.
std::filesystem::path original(const std::string& relative, const std::filesystem::path& under);

// The same checks, made while opening: each folder is opened relative to the last
// without following links, and the final item must be a regular file. Nothing when no
// file exists at the path; the platform's error when one cannot be opened.
std::optional<OriginalFile> openOriginal(const std::string& relative, const std::filesystem::path& under);

}  // namespace LibraryValidation

// Copies of originals into export folders, owner-only like the library they come from.
namespace FileWrite {

// A new owner-only file (0600) that never replaces an existing one; an existing file (or
// link) of that name makes the write fail and stays untouched.
void newFile(const std::filesystem::path& destination, std::string_view bytes);

// Creates a folder and its missing parents, each new one owner-only (0700); an existing
// folder is fine. Throws std::filesystem::filesystem_error.
void ownerOnlyFolders(const std::filesystem::path& folder);

}  // namespace FileWrite

}  // namespace wexlet
