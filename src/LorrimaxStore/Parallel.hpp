#pragma once
#include <cstddef>
#include <functional>

namespace wexlet::parallel {

// Runs body(begin, end) over [0, count) in contiguous chunks on all cores, the calling
// thread included; small counts run inline. Rethrows the exception of the earliest chunk
// that failed, after every chunk has finished.
void forChunks(std::size_t count, std::size_t minimumChunk, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace wexlet::parallel
