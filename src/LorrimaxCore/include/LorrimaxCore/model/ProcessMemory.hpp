#pragma once

namespace wexlet::ProcessMemory {

// Keeps the C library's allocator giving freed memory back to the system for the life of
// the process; call once at its start, before other threads run. By default the allocator
// raises its thresholds each time a large block is freed (a grown table, a file's bytes);
// after that, what a pass on worker threads frees (a large import's duplicate index) stays
// resident in their arenas, and the next pass takes new memory beside it.
void keepFreedMemoryReturned();

}  // namespace wexlet::ProcessMemory
