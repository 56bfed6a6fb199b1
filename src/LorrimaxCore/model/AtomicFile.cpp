#include "LorrimaxCore/AtomicFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, FileAccess access) {
    const std::filesystem::path folder = destination.parent_path().empty() ? "." : destination.parent_path();
    const std::filesystem::path temporary = folder / ("." + destination.filename().string() + "." + UUID::random().text() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          access == FileAccess::ownerOnly ? 0600 : 0666);
    if (fd < 0) fail("Cannot write file", destination, errno);
    auto abandon = [&](const char* what, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, destination, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = DiskWrites::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon("Cannot write file", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (DiskWrites::sync(fd) != 0) abandon("Cannot write file", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("Cannot write file", destination, error);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("Cannot write file", destination, error);
    }
}

}  // namespace wexlet
