#pragma once
#include <cstddef>
#include <functional>

namespace wexlet::bench {

// The most memory the work allocated through new at any one moment, beyond what was in use
// when it began, in bytes. Benchmarks linking PeakMemory.cpp count every allocation of the
// process (a few nanoseconds each), so the figure covers the work's threads as well.
std::size_t peakBytesOf(const std::function<void()>& work);

constexpr double mebibytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace wexlet::bench
