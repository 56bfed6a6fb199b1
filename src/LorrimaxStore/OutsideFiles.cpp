// Size-checked reads of files chosen outside the library (receipts, catalogues).
#include "OutsideFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LorrimaxCore/model/AppError.hpp"

namespace wexlet::OutsideFiles {

namespace {

[[noreturn]] void readError(const std::filesystem::path& file, const std::string& reason) {
    throw AppError("Could not read the file “" + file.string() + "”: " + reason + ".");
}

// Closes the file on every way out of read, including the throws. Copying one would close the same
// descriptor twice.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> read(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, so the type
    // check below is reached.
    Descriptor descriptor{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (descriptor.fd < 0) readError(file, std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor.fd, &status) != 0) readError(file, std::strerror(errno));
    // A pipe or device could feed bytes without end; only plain files are read.
    if (!S_ISREG(status.st_mode)) readError(file, "Not a regular file");
    // A file of exactly limit bytes is still accepted.
    if (static_cast<std::uintmax_t>(status.st_size) > limit) return std::nullopt;

    std::string bytes;
    // Only a saving of reallocations; the loop reads to the real end, whatever size was reported.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(descriptor.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            readError(file, std::strerror(errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Tested after each append, so bytes may briefly exceed the limit by up to one 65,536-byte
        // buffer, but such content is never returned.
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

}  // namespace wexlet::OutsideFiles
