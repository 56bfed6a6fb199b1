#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wexlet {

// How far a long piece of file work has got: bytes and files done of the total.
struct FileProgress {
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;

    friend bool operator==(const FileProgress&, const FileProgress&) = default;
};

// Told of the progress on the thread doing the work, after each file and every few
// megabytes, so that a progress bar can follow a backup or restore of many gigabytes.
using ProgressCallback = std::function<void(const FileProgress&)>;

// Adds up the work of one operation over all its phases and tells the callback.
class ProgressMeter {
public:
    explicit ProgressMeter(ProgressCallback callback = {}) : callback_(std::move(callback)) {}

    // Adds work to the totals; reports the new totals.
    void plan(std::uint64_t bytes, std::size_t files);
    void advance(std::uint64_t bytes);
    void fileDone();
    const FileProgress& progress() const { return progress_; }

private:
    void report();
    ProgressCallback callback_;
    FileProgress progress_;
    std::uint64_t reportedBytes_ = 0;
};

// The file layer under backups, restores and the factory reset. Nothing here follows a
// symbolic link below the folder it is given, files are never read whole into memory,
// and everything it creates is owner-only. Failures throw AppError with a sentence that
// names the item and the system's reason.
namespace FileOperations {

// A regular file below a folder: its path relative to that folder ("2024-08/A.pdf").
struct TreeFile {
    std::string relative;
    std::uint64_t size = 0;
};

// The regular files below a folder, in no particular order. Symbolic links and special
// files are neither listed nor followed. Empty when the item at the path is missing or is
// not a folder (a symbolic link to one included).
std::vector<TreeFile> regularFiles(const std::filesystem::path& folder);

// Copies the folder `from` into the new folder `to` (which must not exist), keeping only
// folders and regular files: no symbolic link is followed or copied, nor any special file.
// Returns false, creating nothing, when `from` is not a folder of its own (missing, a file
// or a symbolic link). On failure what was copied stays for the caller to remove.
bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to, ProgressMeter& meter);

// SHA-256 (lower-case hexadecimal) of an open file, read from its start piece by piece.
std::string sha256(int descriptor, const std::filesystem::path& shownAs, ProgressMeter& meter);

// Removes the item and everything inside it. A symbolic link is removed itself, never what
// it points at; nothing outside the item is touched. A missing item is fine.
void removeTree(const std::filesystem::path& item);

// Removes every top-level item of the folder (hidden ones included) whose name is not in
// `keep`, as removeTree does. Stops at the first item that cannot be removed. The folder
// (reached through a link of its own, if it is one) must hold a regular file named `marker`
// (a library's database); otherwise nothing is removed and AppError `notMarked` is thrown.
void removeContents(const std::filesystem::path& folder, const std::vector<std::string>& keep,
                    const std::string& marker, const std::string& notMarked);

// A folder opened once and confirmed as removeContents confirms it, so that a caller can
// refuse before it changes anything and later empty the very folder that was checked.
class MarkedFolder {
public:
    // Throws AppError `notMarked` when the folder does not hold a regular file `marker`.
    MarkedFolder(const std::filesystem::path& folder, const std::string& marker, const std::string& notMarked);
    ~MarkedFolder();
    MarkedFolder(const MarkedFolder&) = delete;
    MarkedFolder& operator=(const MarkedFolder&) = delete;

    // Removes every top-level item whose name is not in `keep`, as removeContents does.
    void removeContents(const std::vector<std::string>& keep) const;

private:
    std::filesystem::path folder_;
    int descriptor_ = -1;
};

// Creates one new owner-only folder; fails when anything exists at the path.
void createFolder(const std::filesystem::path& folder);

// Renames an item; fails instead of replacing anything at the destination.
void renameNew(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes to disk every file and folder below the folder, and the folder itself, without
// following a symbolic link.
void syncTree(const std::filesystem::path& folder);

// Flushes a folder's own entries (after a rename into it).
void syncFolder(const std::filesystem::path& folder);

// A whole document, refused with `tooLarge` before anything is read when the file is
// larger than `maxBytes`, and refused when it is not a regular file.
std::string readDocument(const std::filesystem::path& file, std::uint64_t maxBytes, const std::string& tooLarge);
// The JSON text of a library document (a backup's, or a recovery point, compressed or from an
// earlier version plain): readDocument, then a gzip-compressed one expanded, held to the same
// `maxBytes`; a damaged compressed document is refused with a sentence.
std::string readLibraryDocument(const std::filesystem::path& file, std::uint64_t maxBytes, const std::string& tooLarge);

// New files placed into a folder tree all together: each is written under a hidden name
// beside its final one (its folders made as needed, never through a symbolic link), hashed
// as it is written, and given its final name by place() after everything is on disk.
// Whatever has not been placed is removed when the object ends.
class StagedCopies {
public:
    explicit StagedCopies(const std::filesystem::path& root);
    ~StagedCopies();
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

    // Copies an open file to the hidden file for root/relative; returns the SHA-256 of the
    // bytes written. `relative` is a checked path of at least two pieces.
    std::string stage(int descriptor, const std::string& relative, ProgressMeter& meter);
    // stage() in two halves, for copies made on several threads: reserve() makes the folders
    // and the empty hidden file (one thread, before any fill); fill() copies into a reserved
    // file and may run for different tickets at once.
    std::size_t reserve(const std::string& relative);
    std::string fill(std::size_t ticket, int descriptor, ProgressMeter& meter);
    // Flushes all staged files, then names each one; a final name that is already taken
    // keeps its item and the staged copy is dropped. Returns the relative paths so taken.
    std::vector<std::string> place();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace FileOperations

}  // namespace wexlet
