// Copies of the user's original files inside the library folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/DiskWrites.hpp"

namespace wexlet {

namespace {

// Owns one file descriptor and closes it on destruction; -1 means none. Copying is deleted because
// two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Swapping hands the old descriptor to the source object, whose destructor then closes it.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    // Gives up ownership, so the caller can close the descriptor itself and see the result.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw AppError(what + " “" + path + "”: " + std::strerror(error) + ".");
}

// Reads from the current position to the end. A read may return fewer bytes than asked for, so
// only zero ends the loop, and an interrupted call is repeated.
std::string readAll(int fd, const std::string& path) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Could not read the stored file", path, errno);
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// Stores the bytes under a name built from the id and filename and returns the path relative to
// the library folder. Throws AppError on failure.
std::string Store::storeOriginal(std::string_view bytes, const std::string& filename, const UUID& id,
                                 const std::string& folder) {
    if (!LibraryPaths::isOriginalsFolder(folder))
        throw AppError("Originals can only be stored in the library’s own folders, not in “" + folder + "”.");
    const std::string relative = LibraryPaths::originalPath(folder, id, filename);
    // Drops the folder and its slash: “a/b/x” in folder “a/b” leaves “x”, to be opened relative to
    // the walked directory.
    const std::string name = relative.substr(folder.size() + 1);

    // Walk down from the library folder one piece at a time, never through a symbolic link.
    Descriptor directory(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) fail("Could not open the library folder", root_.string(), errno);
    std::string walked;
    std::size_t start = 0;
    // For “a/b” the first round takes “a” and sets start to 2; the second finds no slash, takes
    // “b” up to the size 3, and start becomes 4, which ends the loop.
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string piece = folder.substr(start, end - start);
        walked += (walked.empty() ? "" : "/") + piece;
        // An existing name is accepted here whatever it is; the openat below insists on a real
        // directory.
        if (::mkdirat(directory.get(), piece.c_str(), 0700) != 0 && errno != EEXIST)
            fail("Could not create the folder", walked, errno);
        Descriptor next(::openat(directory.get(), piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A symbolic link can be reported as ELOOP, so it is turned into “not a directory”.
        if (next.get() < 0) fail("Could not open the folder", walked, errno == ELOOP ? ENOTDIR : errno);
        // The parent's descriptor moves into next and is closed at the end of this round.
        directory = std::move(next);
        start = end + 1;
    }

    // Stored once: an earlier copy stays, but only when it holds these very bytes.
    auto keepExisting = [&]() -> bool {
        Descriptor existing(::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (existing.get() < 0) {
            if (errno == ENOENT) return false;
            fail("Could not read the stored file", relative, errno);
        }
        // The existing file is read whole and compared by digest; a mismatch throws, so a false
        // result means only that the name is free.
        if (digest(readAll(existing.get(), relative)) != digest(bytes))
            throw AppError("A different file is already stored as “" + relative + "”. The original was not stored.");
        return true;
    };
    if (keepExisting()) return relative;

    // The bytes go to a hidden file first and get the final name only when complete and on
    // disk, so a crash or a full disk never leaves part of an original under its name.
    const std::string temporary = "." + name + "." + UUID::random().text() + ".tmp";
    // O_EXCL demands a newly made file, and mode 0600 limits it to its owner.
    Descriptor file(::openat(directory.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) fail("Could not store the file", relative, errno);
    // Removes the temporary file and throws, so nothing after a call to it runs. The error is
    // passed by value because close and unlinkat may change errno.
    auto discard = [&](int error) {
        if (file.get() >= 0) ::close(file.release());
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        fail("Could not store the file", relative, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = DiskWrites::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            discard(errno);
        }
        // A write may take only part of the bytes, so the next round continues from there.
        written += static_cast<std::size_t>(n);
    }
    if (DiskWrites::sync(file.get()) != 0) discard(errno);
    // Released first, so neither discard nor the destructor closes the same number again if close
    // fails.
    if (::close(file.release()) != 0) discard(errno);
    // A link never replaces an existing name, so the write still never overwrites.
    if (::linkat(directory.get(), temporary.c_str(), directory.get(), name.c_str(), 0) != 0) {
        // Saved before unlinkat can overwrite errno.
        const int error = errno;
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        // Another writer may have taken the name since the first check. Equal bytes count as
        // success; different ones make keepExisting throw.
        if (error == EEXIST && keepExisting()) return relative;
        fail("Could not store the file", relative, error);
    }
    ::unlinkat(directory.get(), temporary.c_str(), 0);
    ::fsync(directory.get());
    return relative;
}

}  // namespace wexlet
