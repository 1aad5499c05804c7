#pragma once
// A fault for the steps of writing files, installed for a scope; unnamed files are used again after.
#include "platform/io/FileFaults.h"

#include <functional>
#include <string>

class FaultScope {
public:
    explicit FaultScope(std::function<int(TFileStep, const std::string&)> fault) {
        InstallFileFault(std::move(fault));
    }
    ~FaultScope() {
        InstallFileFault({});
        ResetFileNaming();
    }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};
