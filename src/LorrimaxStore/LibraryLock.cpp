// One program's hold on a library folder: flock on a lock file inside it.
#include "LorrimaxStore/LibraryLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"

namespace wexlet {

namespace {

// Never through a symbolic link, never a terminal or a FIFO that would block the open, and
// never inherited by a program the application starts (a file manager outliving it would
// keep the library locked).
constexpr int openFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

[[noreturn]] void lockError(const std::filesystem::path& file, int error) {
    throw AppError("Could not lock the library “" + file.string() + "”: " + std::strerror(error) + ".");
}

int flockRetrying(int descriptor, int operation) {
    int result;
    do {
        result = ::flock(descriptor, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

LibraryLock::LibraryLock(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / LibraryPaths::lockFile;
    // A descriptor of its own for every opening: flock conflicts between open files, so a
    // second Store of this same process is refused too.
    descriptor_ = ::open(file.c_str(), openFlags | O_CREAT, 0600);
    if (descriptor_ < 0) lockError(file, errno);
    struct stat info {};
    int error = 0;
    if (::fstat(descriptor_, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (flockRetrying(descriptor_, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (error == 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
    if (error == EWOULDBLOCK) throw AppError(inUseMessage);
    lockError(file, error);
}

LibraryLock::~LibraryLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool LibraryLock::held(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / LibraryPaths::lockFile;
    const int descriptor = ::open(file.c_str(), openFlags);
    if (descriptor < 0) return false;
    // A shared lock is granted unless an exclusive one is held; it is let go at once.
    const bool taken = flockRetrying(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return taken;
}

}  // namespace wexlet
