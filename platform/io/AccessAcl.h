#pragma once
// A file's access ACL, as Linux keeps it in an extended attribute: a little-endian version 2, then
// 8-byte entries of tag, permissions and id.
#include <cstdint>

inline constexpr char kAccessAcl[] = "system.posix_acl_access";

enum TAclTag : uint16_t {
    kAclUserObj = 0x01,
    kAclUser = 0x02,
    kAclGroupObj = 0x04,
    kAclGroup = 0x08,
    kAclMask = 0x10,
    kAclOther = 0x20,
};

// Removes the file's access ACL (one inherited from its folder's default ACL, say); true when it has
// none left, also where the filesystem has no ACLs.
bool DropAccessAcl(int fd);
