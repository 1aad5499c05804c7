#include "platform/io/FileAttributes.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// The names of path's extended attributes (the link itself, not its target).
std::vector<std::string> AttributeNames(const std::string& path, bool& complete) {
    std::vector<std::string> names;
    std::vector<char> list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size <= 0) {
            complete = size == 0 || errno == ENOTSUP;
            return names;
        }
        list.resize(size_t(size));
        const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue; // grown meanwhile
        if (got < 0) break;
        for (const char* at = list.data(); at < list.data() + got; at += std::strlen(at) + 1)
            names.emplace_back(at);
        return names;
    }
    complete = false;
    return names;
}

// Whether the attribute must be kept for the file's access to stay as it was.
bool Matters(const std::string& name) {
    return name == kAccessAcl || name.rfind("user.", 0) == 0;
}

bool CopyAttribute(const std::string& path, const std::string& name, int fd) {
    std::vector<char> value;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return errno == ENODATA; // gone meanwhile
        value.resize(size_t(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        return ::fsetxattr(fd, name.c_str(), value.data(), size_t(got), 0) == 0;
    }
    return false;
}

} // namespace

bool KeepAttributes(const std::string& path, const struct stat& old, int fd) {
    bool whole = true;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // A user who is not root may give a group he belongs to, not an owner.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            whole = false;
            if (now.st_gid != old.st_gid) ::fchown(fd, uid_t(-1), old.st_gid);
        }
    }
    bool listed = true;
    const std::vector<std::string> names = AttributeNames(path, listed);
    whole = whole && listed;
    bool hasAcl = false;
    for (const std::string& name : names)
        hasAcl = hasAcl || name == kAccessAcl;
    // One inherited from the folder's default ACL would change who may use the file.
    if (!hasAcl && ::fremovexattr(fd, kAccessAcl.data()) != 0 && errno != ENODATA && errno != ENOTSUP)
        whole = false;
    // The ACL, set after the bits, makes the group bits its mask again.
    if (::fchmod(fd, old.st_mode & 0777) != 0) whole = false;
    for (const std::string& name : names)
        if (!CopyAttribute(path, name, fd) && Matters(name)) whole = false;
    return whole;
}
