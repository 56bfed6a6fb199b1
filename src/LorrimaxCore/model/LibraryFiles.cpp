/*
 * Resolves, opens and creates the files of a library folder while refusing paths that lead out of
 * it. A stored relative path is first split and vetted as text, then checked piece by piece on
 * disk without following links. One route returns a resolved path, which may not exist yet; the
 * other returns an open file whose owner closes it. Links in the path of the library folder itself
 * are followed; links below it are refused. The write helpers create new files and folders for the
 * owner only.
 */
#include "LorrimaxCore/model/LibraryFiles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/DiskWrites.hpp"

namespace wexlet {

namespace {

namespace fs = std::filesystem;

const char* const unsafePath = "Backup contains an unsafe original-file path.";
const char* const symbolicLink = "Original-file paths must not contain symbolic links.";
const char* const escapes = "Original file escapes the backup folder.";
const char* const notRegular = "Original-file paths must name a regular file.";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives up ownership: the caller must close the returned descriptor, and the destructor no
    // longer does.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The pieces of a stored path, refused unless it is relative, below "Sources" or
// "Receipts", at least two pieces long and free of empty, ".", ".." and NUL pieces.
std::vector<std::string> vettedPieces(const std::string& relative) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (true) {
        const std::size_t slash = relative.find('/', begin);
        // Empty pieces are kept, so "Sources//a" and "Sources/" each produce one and are refused
        // below.
        pieces.push_back(relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos) break;
        begin = slash + 1;
    }
    const bool unsafe = relative.starts_with('/') || pieces.size() < 2 ||
                        (pieces[0] != "Sources" && pieces[0] != "Receipts");
    if (unsafe) throw AppError::message(unsafePath);
    for (const auto& piece : pieces)
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string::npos)
            throw AppError::message(unsafePath);
    return pieces;
}

// The folder with every link in its own path followed, then standardised.
fs::path resolvedBase(const fs::path& under) {
    std::error_code error;
    fs::path base = fs::weakly_canonical(fs::absolute(under), error);
    if (error) fail("cannot resolve folder", under, error.value());
    // Trailing slashes are dropped because original() appends its own before comparing prefixes.
    std::string text = base.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

// ENOTDIR counts as missing too: if a parent is a plain file, nothing can exist below it.
bool missingError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

OriginalFile::OriginalFile(OriginalFile&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
    // The moved-from object must lose the descriptor, or both destructors would close it.
    other.descriptor_ = -1;
}

OriginalFile& OriginalFile::operator=(OriginalFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        other.descriptor_ = -1;
    }
    return *this;
}

OriginalFile::~OriginalFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::string OriginalFile::readAll() const {
    std::string bytes;
    struct stat info {};
    if (::fstat(descriptor_, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    // Read from the start whatever was read before; the size is a hint, the end of file decides.
    off_t offset = 0;
    char buffer[1 << 16];
    while (true) {
        // pread leaves the file position alone, so repeated calls return the whole file each time.
        const ssize_t n = ::pread(descriptor_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read original file", path_, errno);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return bytes;
}

namespace LibraryValidation {

// Returns the absolute path for a stored one. Missing pieces are accepted, so it also serves for a
// file still to be created; an existing last piece must be a regular file.
fs::path original(const std::string& relative, const fs::path& under) {
    const std::vector<std::string> pieces = vettedPieces(relative);
    const fs::path base = resolvedBase(under);
    fs::path partial = base;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        partial /= pieces[i];
        struct stat info {};
        if (::lstat(partial.c_str(), &info) != 0) continue;  // nothing there yet
        if (S_ISLNK(info.st_mode)) throw AppError::message(symbolicLink);
        if (i + 1 == pieces.size() && !S_ISREG(info.st_mode)) throw AppError::message(notRegular);
    }
    std::error_code error;
    fs::path candidate = fs::weakly_canonical(base / relative, error);
    if (error) fail("cannot resolve original file", base / relative, error.value());
    // The closing slash makes the comparison stop at a folder boundary: with base "/data/lib",
    // "/data/lib2/a" does not match. The root already ends in one.
    const std::string prefix = base.native() == "/" ? std::string("/") : base.native() + "/";
    if (!candidate.native().starts_with(prefix)) throw AppError::message(escapes);
    return candidate;
}

// Walks down from the base one descriptor at a time, so each name is looked up in the folder
// already opened and not through a full path again. Returns nullopt when nothing is there, and
// throws for links, for a last piece that is not a regular file and for other errors.
std::optional<OriginalFile> openOriginal(const std::string& relative, const fs::path& under) {
    const std::vector<std::string> pieces = vettedPieces(relative);
    const fs::path base = resolvedBase(under);
    const fs::path path = base / relative;

    Descriptor folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        if (missingError(errno)) return std::nullopt;
        fail("cannot open folder", base, errno);
    }
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const char* piece = pieces[i].c_str();
        struct stat info {};
        if (::fstatat(folder.get(), piece, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (missingError(errno)) return std::nullopt;
            fail("cannot read original folder", path, errno);
        }
        if (S_ISLNK(info.st_mode)) throw AppError::message(symbolicLink);
        if (!S_ISDIR(info.st_mode)) return std::nullopt;  // a file where a folder belongs: nothing at the path
        // O_NOFOLLOW guards only the last component of a path, which is why each piece is opened
        // separately.
        Descriptor next(::openat(folder.get(), piece, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            if (errno == ELOOP) throw AppError::message(symbolicLink);  // swapped for a link after the check
            if (missingError(errno)) return std::nullopt;
            fail("cannot open original folder", path, errno);
        }
        // The move assignment closes the parent folder, so only one folder descriptor stays open
        // between steps.
        folder = std::move(next);
    }

    const char* name = pieces.back().c_str();
    struct stat info {};
    if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (missingError(errno)) return std::nullopt;
        fail("cannot read original file", path, errno);
    }
    if (S_ISLNK(info.st_mode)) throw AppError::message(symbolicLink);
    if (!S_ISREG(info.st_mode)) throw AppError::message(notRegular);
    // Non-blocking, so an item swapped for a pipe after the check cannot stall the open.
    Descriptor file(::openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        if (errno == ELOOP) throw AppError::message(symbolicLink);
        if (missingError(errno)) return std::nullopt;
        fail("cannot open original file", path, errno);
    }
    struct stat opened {};
    // Checked again on the open descriptor, because the name may have been given to another item
    // since fstatat.
    if (::fstat(file.get(), &opened) != 0) fail("cannot read original file", path, errno);
    if (!S_ISREG(opened.st_mode)) throw AppError::message(notRegular);
    // From here the OriginalFile owns the descriptor and closes it.
    return OriginalFile(file.release(), path);
}

}  // namespace LibraryValidation

namespace FileWrite {

namespace {

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = DiskWrites::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write file", path, errno);
        }
        // A write may take only part of the bytes; the loop continues after those already written.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Creates a file that must not exist yet, readable and writable by the owner only. The open stays
// outside the try block, so a failure on an existing file does not delete that file.
void newFile(const fs::path& destination, std::string_view bytes) {
    Descriptor fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) fail("cannot create file", destination, errno);
    try {
        writeAll(fd.get(), bytes, destination);
        // Released before closing so that the Descriptor does not close the same number again; a
        // failing close counts as a failed write.
        if (::close(fd.release()) != 0) fail("cannot write file", destination, errno);
    } catch (...) {
        // Only a file this call created is removed; it was never complete.
        ::unlink(destination.c_str());
        throw;
    }
}

// Creates each missing level in turn: for "a/b" first "a", then "a/b". Folders that already exist
// keep their permissions.
void ownerOnlyFolders(const fs::path& folder) {
    fs::path current;
    for (const auto& piece : folder) {
        current /= piece;
        // Skips the root, which cannot be created, and the empty piece that a trailing slash
        // produces.
        if (piece.empty() || piece == current.root_path() || piece == current.root_directory()) continue;
        if (::mkdir(current.c_str(), 0700) == 0) continue;
        // Saved at once because the stat call below may overwrite errno.
        const int error = errno;
        struct stat info {};
        // stat follows links, so a link to a folder is accepted as an existing level.
        if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        fail("cannot create folder", current, error == EEXIST ? ENOTDIR : error);
    }
}

}  // namespace FileWrite

}  // namespace wexlet
