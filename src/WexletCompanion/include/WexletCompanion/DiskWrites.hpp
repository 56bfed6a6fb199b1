#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace wexlet {

// The one path by which the program's file helpers (atomic writes, stored originals,
// recovery points, exports, backups, the database) put bytes on disk, so that a full or
// failing disk can be simulated without privileges.
namespace DiskWrites {

// write(2): on a disk made to fail, writes up to the remaining budget and then fails with
// the fault's error, as a filling disk does.
ssize_t write(int fd, const void* bytes, std::size_t size);
// fsync(2), failing with the fault's error once the budget is spent.
int sync(int fd);

// Whether a write of `size` bytes may go ahead in full; otherwise how many bytes fit before
// the fault (for writers that cannot call write(2) themselves, such as the database).
std::size_t allowance(std::size_t size);
// The error of the fault being simulated, 0 when the disk is healthy.
int faultError();

// For tests: after `bytes` more bytes every write and sync fails with `error`.
void failAfter(std::uint64_t bytes, int error = ENOSPC);
// Ends the simulated fault.
void heal();
// How many writes or syncs the simulated fault has refused since the program started.
std::uint64_t refusals();

}  // namespace DiskWrites
}  // namespace wexlet
