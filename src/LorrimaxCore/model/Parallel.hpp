#pragma once
// Splitting a large, evenly divisible piece of work over a few threads. Each part writes
// only its own results, so nothing is shared and no lock is needed.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace wexlet::parallel {

// The number of parts worth making for count items of which each part should have at
// least minimumPerPart: 1 for small work, at most 8.
inline std::size_t parts(std::size_t count, std::size_t minimumPerPart) {
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / std::max<std::size_t>(1, minimumPerPart), 1, std::min<std::size_t>(cores, 8));
}

// Runs work(part) for part = 0 .. n-1, the first on the calling thread; the first
// exception of any part is rethrown after all have finished.
template <class Work>
void run(std::size_t n, Work work) {
    if (n <= 1) {
        work(std::size_t{0});
        return;
    }
    std::vector<std::exception_ptr> failures(n);
    std::vector<std::thread> threads;
    threads.reserve(n - 1);
    for (std::size_t part = 1; part < n; ++part)
        threads.emplace_back([&, part] {
            try {
                work(part);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        });
    try {
        work(std::size_t{0});
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (auto& thread : threads) thread.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace wexlet::parallel
