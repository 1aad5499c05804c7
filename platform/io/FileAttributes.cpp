#include "platform/io/FileAttributes.h"

#include "platform/io/AccessAcl.h"
#include "platform/io/FileFaults.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kCapabilities = "security.capability";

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

// The value of path's attribute; false where it cannot be read (errno set; ENODATA: gone meanwhile).
bool ReadAttribute(const std::string& path, const std::string& name, std::vector<char>& value) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(size_t(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue; // grown meanwhile
        if (got < 0) return false;
        value.resize(size_t(got));
        return true;
    }
    return false;
}

bool CopyAttribute(const std::string& path, const std::string& name, int fd) {
    std::vector<char> value;
    if (!ReadAttribute(path, name, value)) return errno == ENODATA;
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
}

// The group bits of mode, for a group that is not the old file's: no more than others have.
mode_t NarrowGroup(mode_t mode) {
    return (mode & ~mode_t(070)) | (mode & 070 & ((mode & 07) << 3));
}

// The same for an ACL in the kernel's form (a 4-byte version, then 8-byte entries: tag, permissions,
// id, little-endian): its owning group's entry gets no more than its entry for others.
void NarrowGroupEntry(std::vector<char>& acl) {
    auto tag = [&acl](size_t at) { return uint16_t(uint8_t(acl[at]) | uint8_t(acl[at + 1]) << 8); };
    uint16_t other = 0;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8)
        if (tag(at) == kAclOther) other = tag(at + 2);
    for (size_t at = 4; at + 8 <= acl.size(); at += 8)
        if (tag(at) == kAclGroupObj) acl[at + 2] = char(uint8_t(acl[at + 2]) & other);
}

// Removes an access ACL the new file inherited from its folder's default one.
bool DropInheritedAcl(const std::string& path, int fd) {
    if (FailedByFault(TFileStep::Acl, path)) return false;
    return DropAccessAcl(fd);
}

bool CopyAcl(const std::string& path, int fd, bool groupKept) {
    std::vector<char> value;
    if (!ReadAttribute(path, kAccessAcl, value)) return errno == ENODATA;
    if (!groupKept) NarrowGroupEntry(value);
    if (FailedByFault(TFileStep::Acl, path)) return false;
    return ::fsetxattr(fd, kAccessAcl, value.data(), value.size(), 0) == 0;
}

} // namespace

TKeptAttributes KeepAttributes(const std::string& path, const struct stat& old, int fd) {
    TKeptAttributes kept;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return {false, false};
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // A user who is not root may give a group he belongs to, not an owner.
        if (::fchown(fd, old.st_uid, old.st_gid) == 0) {
            now.st_gid = old.st_gid;
        } else {
            kept.whole = false;
            if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) == 0) now.st_gid = old.st_gid;
        }
    }
    const bool groupKept = now.st_gid == old.st_gid;
    bool listed = true;
    const std::vector<std::string> names = AttributeNames(path, listed);
    kept.whole = kept.whole && listed;
    bool hasAcl = false;
    for (const std::string& name : names)
        hasAcl = hasAcl || name == kAccessAcl;
    // One inherited from the folder's default ACL would change who may use the file.
    bool accessSet = hasAcl || DropInheritedAcl(path, fd);
    // The ACL, set after the bits, makes the group bits its mask again.
    const mode_t mode = groupKept ? old.st_mode & 0777 : NarrowGroup(old.st_mode & 0777);
    if (FailedByFault(TFileStep::Mode, path) || ::fchmod(fd, mode) != 0) accessSet = false;
    for (const std::string& name : names) {
        if (name == kCapabilities) continue; // set-id bits are dropped; so are these
        if (name == kAccessAcl) {
            accessSet = CopyAcl(path, fd, groupKept) && accessSet;
        } else if (!CopyAttribute(path, name, fd) && Matters(name)) {
            kept.whole = false;
        }
    }
    if (!accessSet) {
        // Private: with an ACL left on it, the group bits are its mask, and nobody named gets anything.
        kept.whole = false;
        kept.narrow = ::fchmod(fd, old.st_mode & 0700) == 0;
    }
    return kept;
}
