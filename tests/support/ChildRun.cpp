/*
 * Runs a function in a forked child, so that a crash, a hang or exhausted memory stays out of the
 * calling process. RunChild sets the limits, runs the code and sends two memory figures and then
 * the text through a pipe. RunInChild reads to the end of the pipe, collects the exit status and
 * takes the bytes apart in the same order.
 */
#include "support/ChildRun.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // A pipe may accept only part of the data, so the loop continues from where the last write
        // stopped.
        const ssize_t w = ::write(fd, p, size);
        if (w <= 0) return;
        p += w;
        size -= static_cast<size_t>(w);
    }
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& code, const ChildLimits& limits) {
    if (limits.cpuSeconds > 0) {
        // The soft limit sends SIGXCPU; the hard limit, a second later, kills a child that
        // survives it. A limit of 10 gives 10 and 11.
        rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
    }
    // Sanitizers reserve huge address ranges for their shadow memory, so this limit would break
    // the child before its code ran.
    if (limits.addressSpace > 0 && !kSanitized) {
        rlimit as{limits.addressSpace, limits.addressSpace};
        setrlimit(RLIMIT_AS, &as);
    }
    const std::uint64_t startRss = StatusKiB("VmRSS");
    std::string text;
    try {
        text = code();
    } catch (const std::bad_alloc&) {
        text = "std::bad_alloc";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown exception";
    }
    const std::uint64_t peak = StatusKiB("VmHWM");
    WriteAll(fd, &startRss, sizeof startRss);
    WriteAll(fd, &peak, sizeof peak);
    WriteAll(fd, text.data(), text.size());
    ::close(fd);
    // Skips exit handlers and static destructors, which the child only inherited from the test
    // process.
    _exit(0);
}

} // namespace

std::uint64_t StatusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    std::uint64_t value = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        // The colon makes the whole name match: "VmRS" does not find "VmRSS:". A field that is not
        // found gives 0.
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            value = std::strtoull(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

bool ChildAddressLimitApplies() {
    return !kSanitized;
}

ChildResult RunInChild(const std::function<std::string()>& code, const ChildLimits& limits) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(fds[1], code, limits);
    }
    ::close(fds[1]);
    // The parent's write end has to be closed by now, or read would never report the end. Reading
    // also comes before waiting: a child with more text than the pipe holds would otherwise block
    // for ever.
    std::string bytes;
    char buf[4096];
    for (;;) {
        const ssize_t r = ::read(fds[0], buf, sizeof buf);
        if (r <= 0) break;
        bytes.append(buf, static_cast<size_t>(r));
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.exited = WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child killed before reporting sends fewer than these 16 bytes; then only the exit fields
    // and CPU time are filled in.
    if (bytes.size() >= 2 * sizeof(std::uint64_t)) {
        std::memcpy(&result.startRssKiB, bytes.data(), sizeof(std::uint64_t));
        std::memcpy(&result.peakRssKiB, bytes.data() + sizeof(std::uint64_t), sizeof(std::uint64_t));
        result.text = bytes.substr(2 * sizeof(std::uint64_t));
    }
    return result;
}
