/*
 * Splits an index range among threads started for the call, keeps each chunk's exception in its
 * own slot and joins before rethrowing.
 */
#include "Parallel.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace wexlet::parallel {

void forChunks(std::size_t count, std::size_t minimumChunk, const std::function<void(std::size_t, std::size_t)>& body) {
    if (count == 0) return;
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    // 1,000 items with a minimum of 128 on 4 cores: 7 chunks, cut to 4. 100 items: 0, raised to 1.
    const std::size_t chunks = std::clamp<std::size_t>(count / std::max<std::size_t>(1, minimumChunk), 1, cores);
    if (chunks == 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> failures(chunks);
    auto run = [&](std::size_t chunk) {
        // Ten items in three chunks give 0–3, 3–6 and 6–10.
        const std::size_t begin = count * chunk / chunks;
        const std::size_t end = count * (chunk + 1) / chunks;
        try {
            body(begin, end);
        } catch (...) {
            failures[chunk] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    // Reserved before any thread starts: if this throws, no running thread is left unjoined.
    workers.reserve(chunks - 1);
    std::size_t started = 1;
    try {
        for (; started < chunks; ++started) workers.emplace_back(run, started);
    } catch (...) {
        // No more threads to be had: the calling thread does the rest.
    }
    run(0);
    for (std::size_t chunk = started; chunk < chunks; ++chunk) run(chunk);
    for (auto& worker : workers) worker.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace wexlet::parallel
