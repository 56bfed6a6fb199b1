// Folder copies, streaming digests, no-replace renames and removals for backups, restores
// and the factory reset, all done through descriptors so that no symbolic link is followed.
#include "LorrimaxStore/FileOperations.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "LorrimaxCore/model/AppError.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Sha256.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

namespace {

namespace fs = std::filesystem;

// Works on trees of files through open folder descriptors, looking each entry up relative to its
// parent's descriptor so that a path swapped during a walk does not lead elsewhere. Failed system
// calls mostly leave as an AppError naming the path, and one ProgressMeter passed down the calls
// collects bytes and files done. MarkedFolder confirms a folder once and later empties that same
// open folder. StagedCopies writes under hidden names, in the order reserve, fill, place, and
// gives files their final names only after their contents are flushed.
constexpr std::size_t pieceSize = std::size_t{1} << 20;
// Progress is reported at least this often while one large file is worked on.
constexpr std::uint64_t reportEvery = std::uint64_t{8} << 20;

// Takes the error number as an argument because cleanup between the failure and this call may
// overwrite errno; callers that clean up first save it.
[[noreturn]] void fileError(const std::string& what, const fs::path& path, int error) {
    throw AppError(what + " “" + path.string() + "”: " + std::strerror(error) + ".");
}

// Sole owner of one descriptor, with -1 meaning none. It can be moved but not copied, since two
// owners would close the same number twice, and the second close could hit a file opened in
// between.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Without this check a self-move would close the descriptor and then keep nothing.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    // Gives up ownership without closing; whoever takes the number must close it.
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports whether the close itself succeeded (a late write error).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// O_NOFOLLOW guards only the last part of a path. A link there can fail with ELOOP or, together
// with O_DIRECTORY, with ENOTDIR, which is why callers test for both.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK keeps the open from hanging if the name has become a pipe with no writer; it makes no
// difference when reading regular files.
constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_EXCL makes an existing name an error, so a copy never writes into a file that was already
// there.
constexpr int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The names in an open folder, "." and ".." left out.
std::vector<std::string> entryNames(int folder, const fs::path& shownAs) {
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
    // caller's stays open. Both share one read position, hence the rewind below: without it a
    // second listing of the same folder would start at the end.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) fileError("Could not read the folder", shownAs, errno);
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        fileError("Could not read the folder", shownAs, error);
    }
    ::rewinddir(listing);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before every call.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) fileError("Could not read the folder", shownAs, error);
    // The whole list is collected before anything is returned, so callers may delete entries while
    // looping over it. Sorting gives an order that does not depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

void writeAll(int fd, const char* bytes, std::size_t size, const fs::path& shownAs) {
    std::size_t written = 0;
    while (written < size) {
        // A write may accept fewer bytes than offered. If 1,000 are offered and 400 taken, the
        // next round offers the remaining 600 from position 400.
        const ssize_t n = DiskWrites::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not write the file", shownAs, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

// Copies the whole of `from` to `to` in the kernel where it can, else through a buffer.
void copyContents(int from, int to, const fs::path& shownAs, ProgressMeter& meter) {
    ::posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A simulated failing disk (DiskWrites) must see every byte, so it copies through the buffer.
    bool kernelCopy = DiskWrites::faultError() == 0;
    std::vector<char> buffer;
    if (!kernelCopy) buffer.resize(pieceSize);
    off_t offset = 0;
    for (;;) {
        if (kernelCopy) {
            // Reads at `offset` and advances it, leaving the source's own position alone, while
            // the target is written at its own position. One call moves at most 8 MiB.
            const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, 8 * pieceSize, 0);
            if (n > 0) {
                meter.advance(static_cast<std::uint64_t>(n));
                continue;
            }
            if (n == 0) return;
            if (errno == EINTR) continue;
            // These errors mean the kernel cannot copy between this pair of files, not that the
            // data is bad, so the copy goes on through the buffer. Anything else, such as a full
            // disk, ends it.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
                fileError("Could not copy the file", shownAs, errno);
            kernelCopy = false;
            buffer.resize(pieceSize);
            // The buffer path continues where the kernel stopped: after 8 MiB copied, `offset` is
            // 8,388,608, pread resumes there and the target is set to the same position.
            if (::lseek(to, offset, SEEK_SET) < 0) fileError("Could not copy the file", shownAs, errno);
        }
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not read the file", shownAs, errno);
        }
        if (n == 0) return;
        writeAll(to, buffer.data(), static_cast<std::size_t>(n), shownAs);
        offset += n;
        meter.advance(static_cast<std::uint64_t>(n));
    }
}

// Collects files depth first with paths relative to the top folder: the prefix grows from "" to
// "a/" to "a/b/". Links and special files are passed over, as are entries that vanish between
// listing and lookup.
void listFiles(int folder, const std::string& prefix, const fs::path& shownAs, std::vector<FileOperations::TreeFile>& out) {
    for (const std::string& name : entryNames(folder, shownAs)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            fileError("Could not read", shownAs / name, errno);
        }
        if (S_ISREG(info.st_mode)) {
            out.push_back({prefix + name, static_cast<std::uint64_t>(info.st_size)});
        } else if (S_ISDIR(info.st_mode)) {
            Descriptor inner(::openat(folder, name.c_str(), folderFlags));
            if (!inner) {
                // The entry was a folder a moment ago; if it has since gone or become something
                // else, it is left out instead of failing the whole listing.
                if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
                fileError("Could not open the folder", shownAs / name, errno);
            }
            listFiles(inner.get(), prefix + name + "/", shownAs / name, out);
        }
    }
}

// Copies the entries of one open folder into another, calling itself for subfolders. The target
// must be new, because an existing name is an error. Copies get modes 0700 and 0600 (less the
// umask), not those of the source.
void copyFolder(int from, int to, const fs::path& source, const fs::path& target, ProgressMeter& meter) {
    for (const std::string& name : entryNames(from, source)) {
        struct stat info {};
        if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            fileError("Could not read", source / name, errno);
        }
        if (S_ISDIR(info.st_mode)) {
            Descriptor inner(::openat(from, name.c_str(), folderFlags));
            if (!inner) {
                if (errno == ELOOP || errno == ENOTDIR) continue;  // replaced by something else meanwhile
                fileError("Could not open the folder", source / name, errno);
            }
            if (::mkdirat(to, name.c_str(), 0700) != 0) fileError("Could not create the folder", target / name, errno);
            Descriptor copy(::openat(to, name.c_str(), folderFlags));
            if (!copy) fileError("Could not open the folder", target / name, errno);
            copyFolder(inner.get(), copy.get(), source / name, target / name, meter);
        } else if (S_ISREG(info.st_mode)) {
            Descriptor file(::openat(from, name.c_str(), readFlags));
            if (!file) {
                if (errno == ELOOP) continue;
                fileError("Could not read the file", source / name, errno);
            }
            struct stat opened {};
            // The type is checked again on the opened file, since the name may have been given to
            // something else after the first lookup. What the descriptor holds is what would be
            // copied.
            if (::fstat(file.get(), &opened) != 0) fileError("Could not read the file", source / name, errno);
            if (!S_ISREG(opened.st_mode)) continue;
            Descriptor copy(::openat(to, name.c_str(), createFlags, 0600));
            if (!copy) fileError("Could not create the file", target / name, errno);
            copyContents(file.get(), copy.get(), target / name, meter);
            // Start writing it out now, so that the flush at the end mostly waits for what is under way.
            ::sync_file_range(copy.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            // Some file systems report a failed write only at close, so the file counts as done
            // only after its close succeeds.
            if (!copy.close()) fileError("Could not write the file", target / name, errno);
            meter.fileDone();
        }
        // Symbolic links, sockets, pipes and devices are not part of a copy.
    }
}

// Removes one entry, whatever it is, and treats one that is already gone as success. A link is
// removed itself and its target is left alone.
void removeAt(int folder, const std::string& name, const fs::path& shownAs) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        fileError("Could not remove", shownAs, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        Descriptor inner(::openat(folder, name.c_str(), folderFlags));
        if (!inner) {
            if (errno == ENOENT) return;
            if (errno != ELOOP && errno != ENOTDIR) fileError("Could not remove", shownAs, errno);
            // Swapped for a link or file after the check: removed below as what it is now.
        } else {
            // Contents go first, because unlinkat with AT_REMOVEDIR takes only an empty folder. An
            // entry added in the meantime makes that call fail, and the error is reported.
            for (const std::string& entry : entryNames(inner.get(), shownAs)) removeAt(inner.get(), entry, shownAs / entry);
            if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
            fileError("Could not remove", shownAs, errno);
        }
    }
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return;
    fileError("Could not remove", shownAs, errno);
}

// Splits at every slash: "2024/03/a.pdf" gives "2024", "03", "a.pdf". A path without a slash gives
// one piece and an empty path gives one empty piece, so the result is never empty and back() is
// valid.
std::vector<std::string> pieces(const std::string& relative) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', begin);
        out.push_back(relative.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos) return out;
        begin = slash + 1;
    }
}

// Flushes every regular file and folder below an open folder, and the folder itself; links
// and special files are left alone.
void syncBelow(int folder, const fs::path& shownAs) {
    for (const std::string& name : entryNames(folder, shownAs)) {
        struct stat info {};
        // Stricter than the listing and copying walks: an entry that vanishes here is an error, as
        // the caller could otherwise believe the whole tree had been flushed.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fileError("Could not read", shownAs / name, errno);
        if (S_ISDIR(info.st_mode)) {
            Descriptor inner(::openat(folder, name.c_str(), folderFlags));
            if (!inner) fileError("Could not open the folder", shownAs / name, errno);
            syncBelow(inner.get(), shownAs / name);
        } else if (S_ISREG(info.st_mode)) {
            Descriptor file(::openat(folder, name.c_str(), readFlags));
            if (!file) fileError("Could not read the file", shownAs / name, errno);
            if (::fsync(file.get()) != 0) fileError("Could not write to disk", shownAs / name, errno);
        }
    }
    // The folder is flushed after its contents, which makes the names in it durable too. EINVAL is
    // accepted because some file systems cannot flush a folder.
    if (::fsync(folder) != 0 && errno != EINVAL) fileError("Could not write to disk", shownAs, errno);
}

}  // namespace

// Adds to the totals instead of setting them, so work can be announced in several parts.
void ProgressMeter::plan(std::uint64_t bytes, std::size_t files) {
    progress_.bytesTotal += bytes;
    progress_.filesTotal += files;
    report();
}

void ProgressMeter::advance(std::uint64_t bytes) {
    progress_.bytesDone += bytes;
    // Counts from the last report of any kind. With pieces of 1 MiB the eighth piece triggers a
    // report, unless fileDone or plan reported sooner and restarted the count.
    if (progress_.bytesDone - reportedBytes_ >= reportEvery) report();
}

void ProgressMeter::fileDone() {
    ++progress_.filesDone;
    report();
}

void ProgressMeter::report() {
    reportedBytes_ = progress_.bytesDone;
    if (callback_) callback_(progress_);
}

namespace FileOperations {

// A folder that is missing, is a link or is not a folder gives an empty list, not an error.
std::vector<TreeFile> regularFiles(const fs::path& folder) {
    std::vector<TreeFile> out;
    Descriptor top(::open(folder.c_str(), folderFlags));
    if (!top) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return out;
        fileError("Could not open the folder", folder, errno);
    }
    listFiles(top.get(), "", folder, out);
    return out;
}

// Returns false, before anything is created, when the source is missing, a link or not a folder.
// `to` must not exist yet, but its parent must. An error partway leaves what was already copied in
// `to`, so the caller has to remove it.
bool copyTree(const fs::path& from, const fs::path& to, ProgressMeter& meter) {
    Descriptor source(::open(from.c_str(), folderFlags));
    if (!source) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return false;
        fileError("Could not open the folder", from, errno);
    }
    if (::mkdir(to.c_str(), 0700) != 0) fileError("Could not create the folder", to, errno);
    Descriptor target(::open(to.c_str(), folderFlags));
    if (!target) fileError("Could not open the folder", to, errno);
    copyFolder(source.get(), target.get(), from, to, meter);
    return true;
}

// Reads from offset 0 with pread, so the descriptor's own position neither matters nor moves. Only
// bytes are counted on the meter; counting the file is left to the caller.
std::string sha256(int descriptor, const fs::path& shownAs, ProgressMeter& meter) {
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    std::vector<char> buffer(pieceSize);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not read the file", shownAs, errno);
        }
        if (n == 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        offset += n;
        meter.advance(static_cast<std::uint64_t>(n));
    }
    return hash.finishHex();
}

void removeTree(const fs::path& item) {
    // Removal works on a name inside an open parent, so a bare name such as "old" is looked up in
    // the current folder.
    const fs::path parent = item.has_parent_path() ? item.parent_path() : fs::path(".");
    Descriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        if (errno == ENOENT) return;
        fileError("Could not remove", item, errno);
    }
    removeAt(folder.get(), item.filename().string(), item);
}

void removeContents(const fs::path& folder, const std::vector<std::string>& keep, const std::string& marker,
                    const std::string& notMarked) {
    MarkedFolder(folder, marker, notMarked).removeContents(keep);
}

// Opens the folder and accepts it only if `marker` is a regular file directly inside it; a link of
// that name does not count. The descriptor stays open for the object's life, so callers can
// confirm first, do other work and empty the folder later, as factoryReset does.
MarkedFolder::MarkedFolder(const fs::path& folder, const std::string& marker, const std::string& notMarked)
    : folder_(folder) {
    Descriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) {
        if (errno == ENOTDIR) throw AppError(notMarked);
        fileError("Could not read the folder", folder, errno);
    }
    // Checked on the very folder that is emptied, so nothing swapped in meanwhile is touched.
    struct stat info {};
    if (::fstatat(top.get(), marker.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        throw AppError(notMarked);
    // Released last: when a constructor throws, its class's destructor does not run, so until here
    // the local Descriptor has to do the closing.
    descriptor_ = top.release();
}

MarkedFolder::~MarkedFolder() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void MarkedFolder::removeContents(const std::vector<std::string>& keep) const {
    // `keep` is compared with the names at the top level only. An entry deeper down with the same
    // name goes with its folder.
    for (const std::string& name : entryNames(descriptor_, folder_))
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) removeAt(descriptor_, name, folder_ / name);
}

void createFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) fileError("Could not create the folder", folder, errno);
}

// Renames only if `to` is not taken. The fallback looks with lstat, so even a link that points
// nowhere counts as taken.
void renameNew(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) fileError("Could not rename", from, errno);
    // A file system without no-replace renames: a link to a folder cannot be made, so check
    // first; the caller's own hidden name makes a race here harmless.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) fileError("Could not rename", from, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) fileError("Could not rename", from, errno);
}

void syncTree(const fs::path& folder) {
    Descriptor top(::open(folder.c_str(), folderFlags));
    if (!top) fileError("Could not open the folder", folder, errno);
    syncBelow(top.get(), folder);
}

// Flushes only the folder's own list of names, not the files below it; syncTree does both. It is
// what makes a rename or a new entry in the folder durable.
void syncFolder(const fs::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) fileError("Could not open the folder", folder, errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL) fileError("Could not write to disk", folder, errno);
}

std::string readDocument(const fs::path& file, std::uint64_t maxBytes, const std::string& tooLarge) {
    // A link is followed here, unlike in the tree walks. O_NONBLOCK lets the open return on a
    // pipe, which the type check then refuses.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) fileError("Could not read the file", file, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fileError("Could not read the file", file, errno);
    if (!S_ISREG(info.st_mode)) fileError("Could not read the file", file, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // The size is checked before memory is reserved for it, and again during reading in case the
    // file grows. A file of exactly maxBytes is accepted.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throw AppError(tooLarge);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(pieceSize);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not read the file", file, errno);
        }
        if (n == 0) return bytes;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) throw AppError(tooLarge);
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// Returns the text of a document stored either plain or as gzip, telling them apart by the first
// two bytes. maxBytes bounds the stored file and the unpacked text separately, so a small file
// that unpacks to a huge one is refused as too large.
std::string readLibraryDocument(const fs::path& file, std::uint64_t maxBytes, const std::string& tooLarge) {
    std::string bytes = readDocument(file, maxBytes, tooLarge);
    // JSON never begins with these two bytes; gzip always does.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f || static_cast<unsigned char>(bytes[1]) != 0x8b)
        return bytes;
    const auto damaged = [&]() -> AppError { return AppError("The library document “" + file.string() + "” is damaged and cannot be read."); };
    // zlib counts its input and output in uInt, so larger buffers are handed over in several
    // portions.
    constexpr std::size_t most = std::numeric_limits<uInt>::max();
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, including the
    // CRC-32.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw damaged();
    std::string text;
    // A first guess of ten times the packed size plus 4,096, never above maxBytes. A 1,000-byte
    // file starts with 14,096 bytes of room and grows to 32,288 if that fills up.
    text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, bytes.size() * std::uint64_t(10) + 4096)));
    std::size_t used = 0, fed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && fed < bytes.size()) {
            z.next_in = reinterpret_cast<Bytef*>(bytes.data() + fed);
            z.avail_in = static_cast<uInt>(std::min(bytes.size() - fed, most));
            fed += z.avail_in;
        }
        if (used == text.size()) {
            // The room already equals the limit and the stream has not ended. Each throw in this
            // loop calls inflateEnd first, because z has no destructor to free zlib's memory.
            if (text.size() >= maxBytes) {
                inflateEnd(&z);
                throw AppError(tooLarge);
            }
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, text.size() * std::uint64_t(2) + 4096)));
        }
        const std::size_t room = std::min(text.size() - used, most);
        z.next_out = reinterpret_cast<Bytef*>(text.data() + used);
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        // inflate lowers avail_out by what it wrote, so the difference is the new text.
        used += room - z.avail_out;
        // Cut short (no input left and no end), malformed, or failing its CRC-32: damaged.
        const bool starved = status == Z_BUF_ERROR && z.avail_in == 0 && fed == bytes.size();
        if (starved || (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)) {
            inflateEnd(&z);
            throw damaged();
        }
    }
    // Bytes after the end of the stream also count as damage, so a second gzip stream appended to
    // the first is refused.
    const bool trailing = z.avail_in > 0 || fed < bytes.size();
    inflateEnd(&z);
    if (trailing) throw damaged();
    text.resize(used);
    return text;
}

// Keeps every folder used for staging open until the object goes. Staged::folder is a borrowed
// number, owned by `folders` or, for a file directly in the root, by rootFolder, so neither may be
// closed while items remain.
struct StagedCopies::State {
    struct Staged {
        int folder;  // one of `folders`
        std::string hiddenName;
        std::string finalName;
        std::string relative;
        // True once the hidden name is dealt with, either renamed or deleted because the final
        // name was taken. The destructor and a repeated place() then skip the item.
        bool placed = false;
    };
    fs::path root;
    Descriptor rootFolder;
    std::map<std::string, Descriptor> folders;  // by relative folder path
    std::vector<Staged> staged;

    // Opens or creates the folders leading to a file, one level at a time, and returns the
    // innermost. For "2024/03/a.pdf" it stores the keys "2024" and "2024/03"; the last piece is
    // the file name and is not opened. A file with no folder gets the root.
    int folderFor(const std::vector<std::string>& parts) {
        std::string key;
        int current = rootFolder.get();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            key += (key.empty() ? "" : "/") + parts[i];
            const auto known = folders.find(key);
            if (known != folders.end()) {
                current = known->second.get();
                continue;
            }
            if (::mkdirat(current, parts[i].c_str(), 0700) != 0 && errno != EEXIST)
                fileError("Could not create the folder", root / key, errno);
            Descriptor next(::openat(current, parts[i].c_str(), folderFlags));
            if (!next) {
                const int error = errno;
                struct stat info {};
                // The open has already failed; this lookup only chooses the message, so that a
                // link in the path is named as the cause.
                if (::fstatat(current, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                    throw AppError("Original-file paths must not contain symbolic links.");
                fileError("Could not open the folder", root / key, error);
            }
            // The number is read before the Descriptor moves into the map; moving changes the
            // owner, not the number, so `current` stays valid.
            current = next.get();
            folders.emplace(key, std::move(next));
        }
        return current;
    }
};

StagedCopies::StagedCopies(const fs::path& root) : state_(std::make_unique<State>()) {
    state_->root = root;
    state_->rootFolder = Descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state_->rootFolder) fileError("Could not open the folder", root, errno);
}

// Deletes the hidden files of items that were never placed, as after an exception. It runs before
// the state is destroyed, while the folder descriptors are still open. Folders that were created
// stay.
StagedCopies::~StagedCopies() {
    for (const auto& item : state_->staged)
        if (!item.placed) ::unlinkat(item.folder, item.hiddenName.c_str(), 0);
}

std::size_t StagedCopies::reserve(const std::string& relative) {
    const std::vector<std::string> parts = pieces(relative);
    const int folder = state_->folderFor(parts);
    // The hidden file sits in its final folder, so placing it is a rename within one folder and
    // needs no copy. The random part lets several copies of the same name be staged side by side.
    State::Staged item{folder, "." + parts.back() + "." + UUID::random().text() + ".tmp", parts.back(), relative};
    Descriptor copy(::openat(folder, item.hiddenName.c_str(), createFlags, 0600));
    if (!copy) fileError("Could not create the file", state_->root / relative, errno);
    state_->staged.push_back(std::move(item));
    // The ticket is the index in `staged`. Items are never taken out, so it stays valid for the
    // object's life.
    return state_->staged.size() - 1;
}

std::string StagedCopies::fill(std::size_t ticket, int descriptor, ProgressMeter& meter) {
    // A reference into the vector, which a reserve() could move, so no reserve may run on this
    // object during a fill.
    const State::Staged& item = state_->staged.at(ticket);
    const fs::path shownAs = state_->root / item.relative;
    // Opens without O_CREAT, as reserve() must have made the file, and empties it, so filling a
    // ticket again starts over.
    Descriptor copy(::openat(item.folder, item.hiddenName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!copy) fileError("Could not create the file", shownAs, errno);

    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 hash;
    std::vector<char> buffer(pieceSize);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError("Could not read the file", shownAs, errno);
        }
        if (n == 0) break;
        // Hash and copy are fed from the same buffer, so the returned digest describes the bytes
        // written even if the source changes during the copy.
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        writeAll(copy.get(), buffer.data(), static_cast<std::size_t>(n), shownAs);
        offset += n;
        meter.advance(static_cast<std::uint64_t>(n));
    }
    // Start writing it out now, so that place() mostly waits for what is already under way.
    ::sync_file_range(copy.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!copy.close()) fileError("Could not write the file", shownAs, errno);
    meter.fileDone();
    return hash.finishHex();
}

std::string StagedCopies::stage(int descriptor, const std::string& relative, ProgressMeter& meter) {
    return fill(reserve(relative), descriptor, meter);
}

// Gives staged files their final names and returns the relative paths whose names were already
// taken. Every reserved ticket must be filled first, since an unfilled one would be placed as an
// empty file. If it throws partway, files already placed stay.
std::vector<std::string> StagedCopies::place() {
    std::vector<std::string> taken;
    if (state_->staged.empty()) return taken;
    // All contents are flushed before the first rename; otherwise a power cut could leave a final
    // name on an incomplete file.
    for (const auto& item : state_->staged) {
        if (item.placed) continue;
        Descriptor file(::openat(item.folder, item.hiddenName.c_str(), readFlags));
        if (!file || ::fsync(file.get()) != 0) fileError("Could not write to disk", state_->root / item.relative, errno);
    }
    for (auto& item : state_->staged) {
        if (item.placed) continue;
        int placed = ::renameat2(item.folder, item.hiddenName.c_str(), item.folder, item.finalName.c_str(), RENAME_NOREPLACE);
        if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No no-replace renames here: a hard link never replaces either.
            placed = ::linkat(item.folder, item.hiddenName.c_str(), item.folder, item.finalName.c_str(), 0);
            if (placed == 0) ::unlinkat(item.folder, item.hiddenName.c_str(), 0);
        }
        if (placed == 0) {
            item.placed = true;
            continue;
        }
        // A taken name is not an error: the existing file stays, the staged copy is deleted and
        // the path is reported. Two items staged for the same path end this way too, with the
        // first one placed.
        if (errno != EEXIST) fileError("Could not store the file", state_->root / item.relative, errno);
        ::unlinkat(item.folder, item.hiddenName.c_str(), 0);
        item.placed = true;
        taken.push_back(item.relative);
    }
    // The new names are durable only once their folders are flushed, so this comes after all
    // renames. The root is flushed as well, for files and folders made directly in it.
    for (const auto& [key, folder] : state_->folders) ::fsync(folder.get());
    ::fsync(state_->rootFolder.get());
    return taken;
}

}  // namespace FileOperations

}  // namespace wexlet
