// A counting allocator: the global new and delete replaced by malloc and free that keep,
// while a measurement runs, the bytes allocated less those freed and their highest mark.
// Outside a measurement nothing is counted, so timings elsewhere pay no shared counter.
#include "PeakMemory.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
// Signed: the work may free memory allocated before it began.
std::atomic<std::int64_t> inUse{0};
std::atomic<std::int64_t> highest{0};

// Returns null on failure and leaves it to the caller to throw. A request for 0 bytes becomes 1,
// because operator new must give a non-null pointer even then.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) p = nullptr;
    } else {
        p = std::malloc(size == 0 ? 1 : size);
    }
    if (!p || !counting.load(std::memory_order_relaxed)) return p;
    // Counts the usable size of the block rather than the size asked for, since release can read
    // that same figure again from the pointer alone.
    const auto size_ = static_cast<std::int64_t>(malloc_usable_size(p));
    // fetch_add returns the old value, so the block is added once more: 100 in use and a block of
    // 40 give 140.
    const std::int64_t now = inUse.fetch_add(size_, std::memory_order_relaxed) + size_;
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange loads the current mark into seen, so the loop ends once this thread has
    // stored its value or another has stored one at least as high.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}

// The size has to be read before the block is freed. std::free takes blocks from malloc and
// posix_memalign alike, so one function serves all the delete forms.
void release(void* p) noexcept {
    if (!p) return;
    if (counting.load(std::memory_order_relaxed))
        inUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace wexlet::bench {

// Measurements must not overlap or nest, as they share these counters and each start resets them.
std::size_t peakBytesOf(const std::function<void()>& work) {
    inUse.store(0);
    highest.store(0);
    counting.store(true);
    work();
    counting.store(false);
    // The mark starts at 0 and only rises, so the cast doesn't meet a negative number even if the
    // work only frees memory.
    return static_cast<std::size_t>(highest.load());
}

}  // namespace wexlet::bench
