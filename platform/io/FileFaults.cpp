/*
 * Holds one replaceable function that decides which file steps fail, with an atomic flag beside it
 * that spares normal runs the call.
 */
#include "platform/io/FileFaults.h"

#include "platform/io/TempFiles.h"

#include <atomic>
#include <cerrno>

namespace {

std::function<int(TFileStep, const std::string&)>& Fault() {
    static std::function<int(TFileStep, const std::string&)> fault;
    return fault;
}

std::atomic<bool> installed{false};

} // namespace

void InstallFileFault(std::function<int(TFileStep, const std::string&)> fault) {
    // The flag is taken before the move, which leaves the argument's state unspecified.
    installed = bool(fault);
    Fault() = std::move(fault);
}

int InjectedFileFault(TFileStep step, const std::string& path) {
    if (!installed.load(std::memory_order_relaxed)) return 0;
    return Fault()(step, path);
}

bool FailedByFault(TFileStep step, const std::string& path) {
    const int fault = InjectedFileFault(step, path);
    // Without a fault, errno keeps the caller's value.
    if (fault != 0) errno = fault;
    return fault != 0;
}

void ResetFileNaming() {
    UseUnnamedFiles(true);
}
