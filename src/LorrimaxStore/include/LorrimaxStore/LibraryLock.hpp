#pragma once
#include <filesystem>

namespace wexlet {

// The exclusive hold of one program's Store on a library folder: an advisory lock on the
// owner-only file "Lorrimax.store-lock" inside it. Two Stores that each kept their own copy of
// one library in memory would overwrite each other's saves, so a second opening is refused
// whether it comes from this process or another. The kernel drops the lock with the last
// descriptor, so a crashed program never leaves a stale one behind.
class LibraryLock {
public:
    static constexpr const char* inUseMessage = "This library is already open in another wexlet window.";

    // Takes the lock of `folder` (which must exist), creating the lock file when missing.
    // Throws AppError with inUseMessage while another holds it, or a file error when the lock
    // file cannot be opened or locked. Touches nothing else in the folder.
    explicit LibraryLock(const std::filesystem::path& folder);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Whether some opening holds the lock of `folder` now; creates and writes nothing. A
    // folder without a lock file is held by nobody.
    static bool held(const std::filesystem::path& folder);

private:
    int descriptor_ = -1;
};

}  // namespace wexlet
