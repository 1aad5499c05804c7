#pragma once
// The process's file-creation mask for a scope, and the mode bits of a file as it stands.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace ptest {

struct MaskScope {
    explicit MaskScope(mode_t mask) : saved(::umask(mask)) {}
    ~MaskScope() { ::umask(saved); }
    MaskScope(const MaskScope&) = delete;
    MaskScope& operator=(const MaskScope&) = delete;
    mode_t saved;
};

// The permission, set-id and sticky bits of what stands at path (a link itself, not its target).
inline mode_t ModeBits(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

} // namespace ptest
