/*
 * Spreads numbered jobs over a pool that lives for one call. The workers and the caller run the
 * same loop, drawing indexes from a shared counter until it runs out or a job throws.
 */
#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int DefaultThreads() {
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
}

void RunParallel(int64_t count, const std::function<void(int64_t)>& job, int threads) {
    if (count <= 0) return;
    if (threads <= 0) threads = DefaultThreads();
    // More threads than jobs would be idle: 3 jobs with 8 threads asked for start 2 and use the
    // caller.
    threads = int(std::min<int64_t>(threads, count));
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const int64_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(size_t(threads - 1));
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads (or none): the ones there and the caller share the jobs.
    }
    work();
    // Joined before any rethrow, because the workers hold references to this function's locals.
    for (std::thread& t : pool)
        t.join();
    if (error) std::rethrow_exception(error);
}
