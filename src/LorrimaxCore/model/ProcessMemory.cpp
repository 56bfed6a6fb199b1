#include "LorrimaxCore/model/ProcessMemory.hpp"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wexlet::ProcessMemory {

void keepFreedMemoryReturned() {
#if defined(__GLIBC__)
    // Setting either threshold fixes both: blocks from a mebibyte up are mapped on their
    // own and unmapped when freed, and free space beyond 128 KB at an arena's end is given
    // back. Both are set, since an earlier raise may have moved either.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

}  // namespace wexlet::ProcessMemory
