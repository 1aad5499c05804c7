/*
 * Hands a backup to the original file's owner and group, first by ownership and mode bits, then by
 * an ACL for whichever of the two could not be given. The inherited ACL goes first, because what
 * is left of it decides the group bits.
 */
#include "platform/io/BackupAccess.h"

#include "platform/io/AccessAcl.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// An ACL in the kernel's form: version 2, then entries of tag, permissions and id, by tag and id.
class TAcl {
public:
    TAcl() { Put(2, 4); }
    void Add(uint16_t tag, mode_t perm, uint32_t id = 0xFFFFFFFF) {
        Put(tag, 2);
        Put(uint32_t(perm & 7), 2);
        Put(id, 4);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    // Appends the low size bytes of value, lowest first, whatever the machine's byte order.
    void Put(uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes_ += char((value >> (8 * i)) & 0xFF);
    }
    std::string bytes_;
};

} // namespace

void GiveBackupAccess(int fd, const struct stat& file) {
    // One inherited from the folder's default ACL would let others in.
    const bool inheritedKept = !DropAccessAcl(fd);
    const bool ownerGiven = file.st_uid == ::geteuid() || ::fchown(fd, file.st_uid, gid_t(-1)) == 0;
    struct stat now {};
    // The group is compared first, as no change is needed where it already matches; uid_t(-1)
    // leaves the owner alone.
    const bool groupGiven =
        (::fstat(fd, &now) == 0 && now.st_gid == file.st_gid) || ::fchown(fd, uid_t(-1), file.st_gid) == 0;
    // A backup is not to be run, so execute bits go: 0755 yields 6 for the owner and 4 for the
    // group.
    const mode_t ownerBits = (file.st_mode >> 6) & 7 & ~mode_t(1);
    const mode_t groupBits = (file.st_mode >> 3) & 7 & ~mode_t(1);
    const mode_t mine = ownerGiven ? ownerBits : 06;
    // With an ACL still on the file, the group bits act as its mask, so 0 shuts out those it
    // names.
    const mode_t group = groupGiven && !inheritedKept ? groupBits : 0;
    ::fchmod(fd, (mine << 6) | (group << 3));
    if (ownerGiven && groupGiven) return;
    // Entries are added in ascending tag order, which the kernel requires.
    TAcl acl;
    acl.Add(kAclUserObj, mine);
    if (!ownerGiven) acl.Add(kAclUser, ownerBits, file.st_uid);
    acl.Add(kAclGroupObj, group);
    if (!groupGiven) acl.Add(kAclGroup, groupBits, file.st_gid);
    // The mask limits named users and groups as well as the owning group, so it must hold the
    // union of their bits.
    acl.Add(kAclMask, (ownerGiven ? 0 : ownerBits) | group | (groupGiven ? 0 : groupBits));
    acl.Add(kAclOther, 0);
    ::fsetxattr(fd, kAccessAcl, acl.Bytes().data(), acl.Bytes().size(), 0);
}
