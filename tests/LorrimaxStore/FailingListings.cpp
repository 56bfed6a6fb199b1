// The test program's own readdir(3): it stands in for the C library's (the standard library's
// folder listing calls it through the dynamic linker) and passes every call on, failing only
// while a FailingListingEnds is alive. <dirent.h> is left out so the name is not redirected.
#include "FailingListings.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

struct dirent;
struct __dirstream;

extern "C" struct dirent* readdir(struct __dirstream* folder);

namespace {

std::atomic<int> failing{0};

}  // namespace

extern "C" struct dirent* readdir(struct __dirstream* folder) {
    using Readdir = struct dirent* (*)(struct __dirstream*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    const int saved = errno;
    errno = 0;
    struct dirent* entry = real(folder);
    if (!entry && errno == 0 && failing.load() > 0) return errno = EIO, nullptr;
    if (entry || errno == 0) errno = saved;
    return entry;
}

namespace wexlet::testing {

FailingListingEnds::FailingListingEnds() { ++failing; }
FailingListingEnds::~FailingListingEnds() { --failing; }

}  // namespace wexlet::testing
