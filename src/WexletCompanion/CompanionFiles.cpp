/*
 * Reads, measures, hashes and replaces whole files, turning failed system calls into
 * filesystem_error through fail. Reading and digesting open a Descriptor and loop over 64 KiB
 * blocks until read reports the end, retrying when a signal interrupts. Writing fills a temporary
 * file beside the destination, syncs it and then renames it into place. size and exists report
 * operating-system errors through their result instead of throwing, so a caller can probe a path
 * first.
 */
#include "WexletCompanion/CompanionFiles.hpp"

#include <cerrno>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "WexletCompanion/Sha256.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet::CompanionFiles {

namespace fs = std::filesystem;

namespace {

// The error number comes in as an argument, so callers read errno right after the failing call,
// before building the exception can change it.
[[noreturn]] void fail(const char* what, const fs::path& file, int error) {
    throw fs::filesystem_error(what, file, std::error_code(error, std::generic_category()));
}

// Owns one descriptor and closes it when the scope ends, also while an exception unwinds. Copying
// is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the number to the caller and leaves -1 behind, which the destructor skips.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

Descriptor openForReading(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open file", file, errno);
    return Descriptor(fd);
}

// Reads until the end of the file or until more than `limit` bytes have arrived.
std::string readUpTo(const fs::path& file, std::uintmax_t limit, bool& exceeded) {
    Descriptor fd = openForReading(file);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail("Cannot read file", file, errno);
    if (S_ISDIR(info.st_mode)) fail("Cannot read file", file, EISDIR);
    std::string out;
    // The recorded size only saves reallocations. The file may change while it is read, so the
    // loop below counts the bytes that really arrive.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= limit)
        out.reserve(static_cast<std::size_t>(info.st_size));
    exceeded = false;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read file", file, errno);
        }
        if (n == 0) break;
        // Tested before appending, so the result never grows past the limit. With a limit of 100
        // and 90 bytes held, a block of 10 is kept and a block of 11 ends the read.
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            exceeded = true;
            return {};
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

void writeAll(int fd, std::string_view bytes, const fs::path& file) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = DiskWrites::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file", file, errno);
        }
        // A write may take only part of the bytes, so the next round continues from the first one
        // not yet written.
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::uintmax_t> size(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    const auto bytes = fs::file_size(file, error);
    if (error) return std::nullopt;
    return bytes;
}

bool exists(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error);
}

std::string read(const fs::path& file) {
    bool exceeded = false;
    return readUpTo(file, std::numeric_limits<std::size_t>::max() / 2, exceeded);
}

std::optional<std::string> readAtMost(const fs::path& file, std::uintmax_t limit) {
    bool exceeded = false;
    std::string bytes = readUpTo(file, limit, exceeded);
    if (exceeded) return std::nullopt;
    return bytes;
}

FileDigest digest(const fs::path& file) {
    Descriptor fd = openForReading(file);
    Sha256 hash;
    FileDigest out;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read file", file, errno);
        }
        if (n == 0) break;
        hash.update(buffer, static_cast<std::size_t>(n));
        // Counted from the bytes that were hashed rather than from the file's recorded size, so
        // size and sha256 describe the same content.
        out.size += static_cast<std::uintmax_t>(n);
    }
    out.sha256 = hash.finishHex();
    return out;
}

// The temporary file sits in the destination's own folder because rename cannot cross file
// systems. The random UUID together with O_EXCL keeps two writers from sharing one temporary file.
// Readers see either the old content or the complete new content.
void writeAtomically(const fs::path& destination, std::string_view bytes) {
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    const fs::path temporary = folder / ("." + destination.filename().string() + "." + UUID::random().text() + ".tmp");
    // Owner only: handoffs, snapshots and the vault's files carry the user's records.
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("Cannot write file", destination, errno);
    try {
        writeAll(fd.get(), bytes, temporary);
        // The bytes must reach the disk before the rename; otherwise a crash could leave the new
        // name pointing at incomplete content.
        if (DiskWrites::sync(fd.get()) != 0) fail("Cannot write file", temporary, errno);
        // Released first, so the destructor does not close the number again if this close fails
        // and throws.
        if (::close(fd.release()) != 0) fail("Cannot write file", temporary, errno);
        if (::rename(temporary.c_str(), destination.c_str()) != 0) fail("Cannot replace file", destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Make the rename itself durable; a folder that cannot be synced still holds the file.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

}  // namespace wexlet::CompanionFiles
