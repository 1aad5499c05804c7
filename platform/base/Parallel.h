#pragma once
// Runs independent jobs on a few threads.
#include <cstdint>
#include <functional>

// Threads used when none are asked for: one per core, at most 16.
int DefaultThreads();

// Calls job(i) for every i in [0, count), on up to `threads` threads counting the caller's
// (DefaultThreads() when 0 or less), and returns when all calls are done. Jobs are taken in
// order of i. Once a job has thrown, no further job starts, and the first exception is rethrown
// here. When no thread can be started the caller runs every job itself.
void RunParallel(int64_t count, const std::function<void(int64_t)>& job, int threads = 0);
