#pragma once
// POSIX ACLs in the form Linux keeps them in the system.posix_acl_access and system.posix_acl_default
// attributes: a little-endian version 2, then for each entry its tag, permissions and id.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ptest {

inline constexpr char kAccessAcl[] = "system.posix_acl_access";
inline constexpr char kDefaultAcl[] = "system.posix_acl_default";

enum AclTag : std::uint16_t {
    kAclUserObj = 0x01,
    kAclUser = 0x02,
    kAclGroupObj = 0x04,
    kAclGroup = 0x08,
    kAclMask = 0x10,
    kAclOther = 0x20,
};

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;            // read 4, write 2, execute 1
    std::uint32_t id = 0xFFFFFFFF; // the user or group of a kAclUser or kAclGroup entry
};

// The attribute's bytes, the entries in the kernel's order: by tag, then by id.
inline std::string AclBytes(std::vector<AclEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

} // namespace ptest
