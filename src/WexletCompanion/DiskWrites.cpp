/*
 * Meters file writes against a byte budget shared by the whole process and fails them with a
 * chosen errno once it is spent. Arming stores an error and a budget, writes draw the budget down,
 * and healing restores the unlimited value, under which calls go straight to the system.
 */
#include "WexletCompanion/DiskWrites.hpp"

#include <unistd.h>

#include <atomic>
#include <limits>

namespace wexlet::DiskWrites {

namespace {

// The largest value doubles as the marker for no limit and is never drawn down.
constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> budget{unlimited};
std::atomic<int> error{0};
std::atomic<std::uint64_t> refused{0};

// Takes up to `size` bytes from the budget and returns how many were granted.
std::size_t take(std::size_t size) {
    std::uint64_t left = budget.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so the grant is recomputed; with 10 bytes left, a request
    // for 16 gets 10.
    for (;;) {
        if (left == unlimited) return size;
        const std::uint64_t granted = left < size ? left : size;
        if (budget.compare_exchange_weak(left, left - granted, std::memory_order_relaxed)) return static_cast<std::size_t>(granted);
    }
}

}  // namespace

std::size_t allowance(std::size_t size) {
    const std::size_t granted = take(size);
    // A partial grant already counts as a refusal here, while write counts only a grant of zero.
    if (granted < size) refused.fetch_add(1, std::memory_order_relaxed);
    return granted;
}

int faultError() { return budget.load(std::memory_order_relaxed) == unlimited ? 0 : error.load(std::memory_order_relaxed); }

ssize_t write(int fd, const void* bytes, std::size_t size) {
    const std::size_t granted = take(size);
    // A request for zero bytes is no refusal and still reaches the system call.
    if (granted == 0 && size > 0) {
        refused.fetch_add(1, std::memory_order_relaxed);
        errno = error.load(std::memory_order_relaxed);
        return -1;
    }
    return ::write(fd, bytes, granted);
}

int sync(int fd) {
    if (budget.load(std::memory_order_relaxed) == 0) {
        refused.fetch_add(1, std::memory_order_relaxed);
        errno = error.load(std::memory_order_relaxed);
        return -1;
    }
    return ::fsync(fd);
}

void failAfter(std::uint64_t bytes, int error_) {
    error.store(error_, std::memory_order_relaxed);
    budget.store(bytes, std::memory_order_relaxed);
}

void heal() { budget.store(unlimited, std::memory_order_relaxed); }

std::uint64_t refusals() { return refused.load(std::memory_order_relaxed); }

}  // namespace wexlet::DiskWrites
