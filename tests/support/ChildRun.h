#pragma once
// Runs a piece of test code in a forked child under resource limits and reports how it ended.
#include <cstdint>
#include <functional>
#include <string>

struct ChildLimits {
    // Address-space limit in bytes (0: none). Applied only where it works: not under the sanitizers,
    // which reserve far more address space than they use.
    std::uint64_t addressSpace = 0;
    unsigned cpuSeconds = 10;
};

struct ChildResult {
    bool exited = false; // the child returned normally
    int exitCode = -1;
    int signal = 0;                // the signal that ended it, if any
    std::string text;              // what the code returned, or the message of the exception it raised
    std::uint64_t startRssKiB = 0; // resident size when the code started (inherited pages included)
    std::uint64_t peakRssKiB = 0;  // the child's peak resident size (VmHWM)
    double cpuSeconds = 0;         // user + system time of the child
    std::uint64_t PeakGrowthKiB() const { return peakRssKiB > startRssKiB ? peakRssKiB - startRssKiB : 0; }
};

// A field of /proc/self/status in KiB (VmRSS, VmHWM, VmSize ...), 0 when absent.
std::uint64_t StatusKiB(const char* field);

// True when an address-space limit is applied (a release build without sanitizers).
bool ChildAddressLimitApplies();

// Forks; the child sets the limits, runs `code` and sends back its text (or the exception's message).
ChildResult RunInChild(const std::function<std::string()>& code, const ChildLimits& limits = {});
