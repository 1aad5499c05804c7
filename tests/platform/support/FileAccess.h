#pragma once
// What a folder holds, what a file carries (its status and extended attributes), and whether another
// user can open it for reading.
#include "platform/support/AsUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ptest {

// What stands at path (a link itself, not its target).
inline struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

// Every name in the folder, hidden ones too.
inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The value of path's attribute, or nullopt where it has none.
inline std::optional<std::string> Attribute(const std::string& path, const char* name) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) {
        EXPECT_EQ(errno, ENODATA) << name << " of " << path << ": " << std::strerror(errno);
        return std::nullopt;
    }
    std::string value(size_t(size), '\0');
    EXPECT_EQ(::lgetxattr(path.c_str(), name, value.data(), value.size()), size);
    return value;
}

// 0, or the error number.
inline int SetAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

inline bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

inline constexpr char kRead[] = "read";

// kRead where the user opens path for reading, else why he cannot ("Permission denied").
inline std::string ReadAs(const User& user, const std::string& path) {
    return AsUser(user, [&path]() -> std::string {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return kRead;
    });
}

} // namespace ptest
