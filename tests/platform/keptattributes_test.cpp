// Replacing a file keeps what the old one carried: owner, group, mode, ACL, extended attributes and
// hard links. A kept file that cannot be replaced without losing them is written in place, and a
// failure there leaves the old bytes in the file or in the backup beside it.
#include "platform/io/FileFaults.h"
#include "platform/support/AsUser.h"
#include "platform/support/FileAccess.h"
#include "platform/support/FileModes.h"
#include "platform/support/FileReplacers.h"
#include "platform/support/PosixAcl.h"
#include "platform/support/TextFiles.h"
#include "support/FileFaultScope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using ptest::Attribute;
using ptest::Entries;
using ptest::Raised;
using ptest::Replacer;
using ptest::SetAttribute;
using ptest::Stat;
using ptest::Unsupported;

namespace fs = std::filesystem;

namespace {

// The ids are bare numbers: chown and the kernel's permission checks need no account behind them.
// The owner and the member have no group in common, so whatever the member may do to a file comes
// from group 5000 or from an ACL.
constexpr uid_t kOwner = 1001;
constexpr gid_t kOwnerGroup = 1001;
constexpr uid_t kMember = 1002;
constexpr gid_t kMemberGroup = 1002;
constexpr gid_t kShared = 5000;

// Each user is a uid, a primary gid and the supplementary groups. The owner is left out of group
// 5000 on purpose of the last case in BackupIsReadByThoseWhoReadTheFile: without root he cannot
// give a file to a group he is not in.
const ptest::User kOwnerUser{kOwner, kOwnerGroup, {}};
const ptest::User kMemberUser{kMember, kMemberGroup, {kShared}};
// Readers of the files: another member of the shared group, one of the owner's group, and a user of
// neither.
const ptest::User kGroupmate{1003, 1003, {kShared}};
// His primary group is 1005, and he is in the owner's group 1001 through the supplementary list
// alone, so what he reads by group rights depends on that list being set when a test acts as him.
const ptest::User kOwnerGroupmate{1005, 1005, {kOwnerGroup}};
const ptest::User kOutsider{1004, 1004, {}};

constexpr const char* kNeedsRoot = "needs root to give files to other users and to act as them";

} // namespace

// The fixture behind the suites below, which add nothing and differ just in the writers they are
// instantiated with. A test lays out files with Folder, File and Own, saves through SaveText or
// ptest::Replace, then compares what is in the folder with old_ and the state it noted before.
class Attributes : public ::testing::TestWithParam<Replacer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString();
        // Other users reach the folders below.
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        // File puts these bytes into the files it makes, so they have to exist before a test
        // starts. The path lies directly in root_, outside the folders whose entries the tests
        // list.
        old_ = ptest::OldContent(writer(), root_ + "/first.json");
    }

    Replacer writer() const { return GetParam(); }
    // What saving tag at file raised, as text: the form in which it comes back from a process run as
    // another user.
    std::string SaveText(const std::string& file, const std::string& tag) const {
        // Printing is what makes results comparable: NothingRaised and BackupKeptIn print a Raised
        // in the same way, so equal outcomes give equal strings whichever process the save ran in.
        return ::testing::PrintToString(ptest::Replace(writer(), file, tag));
    }
    static std::string NothingRaised() { return ::testing::PrintToString(Raised{}); }

    // A new folder below the temporary one, with exactly this mode.
    std::string Folder(const std::string& name, mode_t mode) {
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        // mkdir cuts its mode by the umask and chmod does not. Under umask 022 a folder asked for
        // as 0775 would come out as 0755, and the group could not write there.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    // A file in folder holding the writer's old bytes, with exactly this mode.
    std::string File(const std::string& folder, const std::string& name, mode_t mode) {
        const std::string path = folder + "/" + name;
        // The file belongs to the process that runs the test, so a test that needs another owner
        // calls Own afterwards.
        ptest::WriteText(path, old_);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    // It returns void because the ASSERT macros need that. A failure ends Own but not the test
    // that called it, which goes on with the failure recorded.
    static void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        // A change of owner clears set-id bits.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    // A file with an ACL entry that lets user 1001 write and a user attribute, saved by this process
    // or as another user: both stay as they were.
    void ExpectAclAndAttributesKept(const ptest::User* as);

    // Saves at file, as that user or else as this process, with the in-place write's rewrite and
    // restore failing, so that the backup stays: what that raised, as text.
    std::string SaveLeavingBackup(const std::string& file, const ptest::User* as) const {
        // The callback returns the errno a step is to fail with, or 0 to let it run. With a
        // failing rewrite alone the old bytes would be put back and the backup removed; the
        // failing restore is what leaves it there. The scope opens before the save starts, in
        // whichever process that runs, and closes on return.
        FaultScope fault([file](TFileStep step, const std::string& at) {
            return at == file && (step == TFileStep::Rewrite || step == TFileStep::Restore) ? EIO : 0;
        });
        auto run = [&] { return SaveText(file, "Saved"); };
        return as ? ptest::AsUser(*as, run) : run();
    }
    // What that raises with the backup at backup.
    std::string BackupKeptIn(const std::string& backup) const {
        // The settings store reports a message without an exception class, so its first part is
        // empty. The message holds the full path of the backup, so comparing it also checks which
        // name was picked.
        return ::testing::PrintToString(Raised{writer() == Replacer::Settings ? "" : "EWriteError",
                                               "Stream write error. The old contents are kept in " + backup});
    }

    std::string root_;
    std::string old_; // what the writer finds in the files it replaces

private:
    // It removes the folder and all below it when the fixture goes. Each test has a fixture of its
    // own, so folder names need to differ within one test only.
    QTemporaryDir tmp_;
};

// The writers of files the user keeps.
class KeptFiles : public Attributes {};
// Those and a file the program replaces (a picture: WriteFileSafely).
class AllFiles : public Attributes {};
// The writers of files with names of any size the folder takes.
class LongNames : public Attributes {};

// Group 5000 may make files in the folder, so it is the owner that rules out a replacement: a new
// file would belong to user 1002, and giving it to 1001 takes root. The writers have to rewrite
// the existing file instead.
TEST_P(KeptFiles, GroupMemberSavesInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const struct {
        const char* folder;
        mode_t mode;
    } cases[] = {
        {"shared-setgid", 02775},
        {"shared", 0775},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.folder);
        const std::string folder = Folder(tc.folder, tc.mode);
        // In the 02775 folder a new file would take group 5000 from the folder; in the 0775 one it
        // would get the member's primary group, 1002. The owner would be lost in both, so both
        // must end in a write in place.
        Own(folder, 0, kShared, tc.mode);
        const std::string file = File(folder, "d.lmd", 0660);
        Own(file, kOwner, kShared, 0660);
        const struct stat before = Stat(file);

        // He may write the file but cannot give a new one its owner.
        EXPECT_EQ(ptest::AsUser(kMemberUser, [&] { return SaveText(file, "ByMember"); }), NothingRaised());

        const struct stat after = Stat(file);
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_gid, kShared);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
        // The tag checked below shows that the bytes changed; the same inode number shows that
        // they changed inside the old file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), "ByMember")) << ptest::ReadText(file);
        // The write in place makes a backup first. Once the save succeeds, neither that nor a
        // temporary file may remain.
        EXPECT_EQ(Entries(folder), std::set<std::string>{"d.lmd"});
    }
}

// Root can write any file, so the danger here is a file left in root's hands. The owner's save
// comes second and works on what root's save left: it would fail or change the owner if root had
// kept the file.
TEST_P(AllFiles, RootSavesForTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const std::string folder = Folder("home", 0755);
    Own(folder, kOwner, kOwnerGroup, 0755);
    const std::string file = File(folder, "d.lmd", 0640);
    Own(file, kOwner, kOwnerGroup, 0640);

    const struct {
        const char* who;
        // The tags differ so that the check after the second save cannot pass on the bytes of the
        // first.
        std::string tag;
        const ptest::User* as; // null: root, this process
    } saves[] = {
        {"root", "ByRoot", nullptr},
        {"then the owner", "ByOwner", &kOwnerUser},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.who);
        auto run = [&] { return SaveText(file, save.tag); };
        EXPECT_EQ(save.as ? ptest::AsUser(*save.as, run) : run(), NothingRaised());
        const struct stat after = Stat(file);
        EXPECT_EQ(after.st_uid, kOwner);
        EXPECT_EQ(after.st_gid, kOwnerGroup);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), save.tag)) << ptest::ReadText(file);
        EXPECT_EQ(Entries(folder), std::set<std::string>{"d.lmd"});
    }
}

// Calls to this have to be the last statement of a test: GTEST_SKIP and the ASSERT macros return
// from this function alone, and whatever followed the call would still run.
void Attributes::ExpectAclAndAttributesKept(const ptest::User* as) {
    using namespace ptest;
    const std::string folder = Folder("acl", 0755);
    const std::string file = File(folder, "d.lmd", 0640);
    if (as) {
        // The saver needs write access to the folder, not just to the file, because the new file
        // is made there and takes over the name.
        Own(folder, as->uid, as->gid, 0755);
        Own(file, as->uid, as->gid, 0640);
    }
    // The owning group may only read; the mask lets user 1001 write, and shows as the group bits.
    const std::string acl =
        AclBytes({{kAclUserObj, 6}, {kAclUser, 6, kOwner}, {kAclGroupObj, 4}, {kAclMask, 6}, {kAclOther, 0}});
    int error = SetAttribute(file, kAccessAcl, acl);
    if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
    ASSERT_EQ(error, 0) << std::strerror(error);
    error = SetAttribute(file, "user.origin", "scan");
    if (Unsupported(error)) GTEST_SKIP() << "no user attributes on the filesystem of " << folder;
    ASSERT_EQ(error, 0) << std::strerror(error);
    const struct stat before = Stat(file);
    // The file was made with 0640 and now shows 0660: once an ACL has a mask, the group bits show
    // the mask, here 6, and not the owning group's own 4.
    ASSERT_EQ(before.st_mode & 07777, 0660u);
    // Reading the bytes back first makes sure that the comparison after the save is with the form
    // in which the filesystem returns them.
    ASSERT_EQ(Attribute(file, kAccessAcl), acl);

    auto run = [&] { return SaveText(file, "Saved"); };
    ASSERT_EQ(as ? AsUser(*as, run) : run(), NothingRaised());

    const struct stat after = Stat(file);
    // A new inode starts without the old one's attributes, so what matches below had to be carried
    // over. A write in place would keep them with no work and prove nothing.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    // The mode alone would not show a loss: 0660 without the ACL looks the same to stat, but lets
    // the owning group write and shuts user 1001 out.
    EXPECT_EQ(Attribute(file, kAccessAcl), acl);
    EXPECT_EQ(Attribute(file, "user.origin"), "scan");
    EXPECT_TRUE(HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"d.lmd"});
}

TEST_P(AllFiles, AclAndAttributesStay) {
    // Nothing is given to another user here, so this variant also runs without root; the ACL entry
    // for user 1001 needs no such rights.
    ExpectAclAndAttributesKept(nullptr);
}

TEST_P(AllFiles, AclAndAttributesStayWhenTheOwnerSaves) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    // This save has the rights of an ordinary user, so the ACL and the attribute must be carried
    // over without the help of root.
    ExpectAclAndAttributesKept(&kOwnerUser);
}

TEST_P(AllFiles, HardLinks) {
    const std::string folder = Folder("links", 0755);
    const std::string file = File(folder, "d.lmd", 0644);
    const std::string other = folder + "/copy.lmd";
    // Both names now lead to one inode. Renaming a new file over d.lmd would part them: copy.lmd
    // would go on showing the old bytes.
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const struct stat before = Stat(file);

    ASSERT_EQ(ptest::Replace(writer(), file, "Saved"), Raised{});

    const struct stat after = Stat(file);
    const struct stat otherAfter = Stat(other);
    EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
    // The writers split here: a kept file is written in place so that both names see the new
    // bytes, and a slice picture is replaced under the saved name alone.
    if (writer() == Replacer::Slice) {
        // Not a kept file: the name gets a file of its own; the other name keeps the old one.
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(otherAfter.st_ino, before.st_ino);
        EXPECT_EQ(otherAfter.st_nlink, 1u);
        EXPECT_EQ(ptest::ReadText(other), old_);
    } else {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(otherAfter.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(ptest::ReadText(other), ptest::ReadText(file));
    }
    EXPECT_EQ(ptest::ModeBits(file), 0644u);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"copy.lmd", "d.lmd"}));
}

// Each case makes one or more steps of the write in place fail and checks three things together:
// what is raised, that both names still lead to the old inode, and where the old bytes are
// afterwards.
TEST_P(KeptFiles, FailedInPlaceWriteKeepsTheOldBytes) {
    const struct Case {
        const char* name;
        int backup, rewrite, restore; // what each step of the in-place write fails with, or 0
        // A full disk and a used-up quota both give EOutOfSpace, other errors EWriteError. When
        // the restore fails too, the rewrite's error decides: ENOSPC followed by EIO is still
        // EOutOfSpace.
        const char* raised;
    } cases[] = {
        {"rewrite EIO", 0, EIO, 0, "EWriteError"},
        {"rewrite ENOSPC", 0, ENOSPC, 0, "EOutOfSpace"},
        {"rewrite EDQUOT", 0, EDQUOT, 0, "EOutOfSpace"},
        {"backup EIO", EIO, 0, 0, "EWriteError"},
        {"backup ENOSPC", ENOSPC, 0, 0, "EOutOfSpace"},
        {"rewrite and restore EIO", 0, EIO, EIO, "EWriteError"},
        {"rewrite ENOSPC, restore EIO", 0, ENOSPC, EIO, "EOutOfSpace"},
    };
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("fault" + std::to_string(index++), 0755);
        const std::string file = File(folder, "d.lmd", 0644);
        const std::string other = folder + "/copy.lmd";
        // The second name is what forces the write in place. Unlike a foreign owner it needs no
        // root, so the test runs for any user.
        ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        const struct stat before = Stat(file);

        Raised outcome;
        {
            FaultScope fault([&](TFileStep step, const std::string& at) {
                // Steps at other paths pass untouched, so a case fails just where its table row
                // says.
                if (at != file) return 0;
                if (step == TFileStep::Backup) return tc.backup;
                if (step == TFileStep::Restore) return tc.restore;
                if (step != TFileStep::Rewrite || tc.rewrite == 0) return 0;
                // The write had begun: the file holds the start of other bytes.
                ptest::WriteText(file, "ha");
                // The error comes after the file was overwritten with "ha", so the checks below
                // can find the old bytes again only if they were really restored.
                return tc.rewrite;
            });
            // The outcome is declared outside the block so that the faults are lifted before the
            // checks read the files.
            outcome = ptest::Replace(writer(), file, "Saved");
        }

        // The settings store raises nothing and keeps only the message, which names a backup left.
        const std::string message =
            tc.restore == 0 ? "Stream write error"
                            : "Stream write error. The old contents are kept in " + folder + "/d.lmd~";
        // For "rewrite and restore EIO" the folder is fault5, so the message ends in
        // fault5/d.lmd~. For the settings store the class stays empty in each case, including
        // those of a full disk.
        EXPECT_EQ(outcome, (Raised{writer() == Replacer::Settings ? "" : tc.raised, message}));
        EXPECT_EQ(Stat(file).st_ino, before.st_ino);
        EXPECT_EQ(Stat(other).st_ino, before.st_ino);
        // With the two known names taken out, what is left is whatever the save itself left
        // behind.
        std::set<std::string> left = Entries(folder);
        left.erase("d.lmd");
        left.erase("copy.lmd");
        // The restore succeeded or was not made to fail, so the backup has to be gone. In the
        // other branch d.lmd itself is not read: its contents are not settled once the restore has
        // failed.
        if (tc.restore == 0) {
            EXPECT_EQ(ptest::ReadText(file), old_);
            EXPECT_EQ(ptest::ReadText(other), old_);
            EXPECT_EQ(left, std::set<std::string>{});
        } else {
            // The old bytes are in the backup beside the file.
            EXPECT_EQ(left, std::set<std::string>{"d.lmd~"});
            EXPECT_EQ(ptest::ReadText(folder + "/d.lmd~"), old_);
        }
    }
}

// The first default ACL holds plain owner, group and other entries, so an inheriting file shows it
// in its mode bits alone. The second also leaves entries for user 1001 and group 5000. The two
// therefore need both checks after the save, that of the mode and that of the ACL.
TEST_P(AllFiles, FolderDefaultAclIsNotInherited) {
    using namespace ptest;
    const struct Case {
        const char* name;
        std::vector<AclEntry> defaults;
    } cases[] = {
        {"group and others rwx", {{kAclUserObj, 7}, {kAclGroupObj, 7}, {kAclOther, 7}}},
        {"named user and group",
         {{kAclUserObj, 7},
          {kAclUser, 7, kOwner},
          {kAclGroupObj, 7},
          {kAclGroup, 7, kShared},
          {kAclMask, 7},
          {kAclOther, 7}}},
    };
    MaskScope mask(022);
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("defaults" + std::to_string(index++), 0755);
        // The file must be made before the folder gets its default ACL. Made later it would
        // inherit one itself, and there would be no difference to keep.
        const std::string file = File(folder, "s.gif", 0644);
        const int error = SetAttribute(folder, kDefaultAcl, AclBytes(tc.defaults));
        if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
        ASSERT_EQ(error, 0) << std::strerror(error);
        // A file made there now gets more access than this one has.
        const std::string probe = folder + "/probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // Under umask 022 a file asked for as 0666 would normally get 0644. A default ACL takes
        // the place of the umask, so 0666 proves that it is in force; otherwise the test would
        // pass without testing anything.
        EXPECT_EQ(ModeBits(probe), 0666u);
        ::unlink(probe.c_str());
        ASSERT_EQ(Attribute(file, kAccessAcl), std::nullopt);

        ASSERT_EQ(Replace(writer(), file, "Saved"), Raised{});

        // Setting the mode on the new file is not enough for the second case: chmod would change
        // the mask and leave the entries for user 1001 and group 5000 there.
        EXPECT_EQ(Attribute(file, kAccessAcl), std::nullopt);
        EXPECT_EQ(ModeBits(file), 0644u);
        EXPECT_TRUE(HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
        EXPECT_EQ(Entries(folder), std::set<std::string>{"s.gif"});
    }
}

// A backup holds the old bytes in a second file, so its own access rights matter. Each case leaves
// one behind and checks its owner, group, mode and ACL, then has real users try to read it.
TEST_P(KeptFiles, BackupIsReadByThoseWhoReadTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    using namespace ptest;
    struct Owned {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    struct Reader {
        const User* user;
        bool reads;
    };
    const struct Case {
        const char* name;
        Owned folder;
        std::vector<AclEntry> folderDefaults; // none where empty
        Owned file;
        bool linked;       // the file has another hard link
        const User* saver; // null: root, this process
        // An ordinary saver owns the backup he makes, while root gives it to the file's owner. In
        // the first case it belongs to user 1002, and an ACL entry lets the file's owner, 1001,
        // in.
        Owned backup;
        std::vector<AclEntry> backupAcl; // none where empty
        std::vector<Reader> readers;
    } cases[] = {
        {"a group member saves the owner's file",
         {0, kShared, 0775},
         {},
         {kOwner, kShared, 0660},
         false,
         &kMemberUser,
         {kMember, kShared, 0660},
         {{kAclUserObj, 6}, {kAclUser, 6, kOwner}, {kAclGroupObj, 6}, {kAclMask, 6}, {kAclOther, 0}},
         {{&kOwnerUser, true}, {&kMemberUser, true}, {&kGroupmate, true}, {&kOutsider, false}}},
        {"root saves a linked file",
         {kOwner, kOwnerGroup, 0755},
         {},
         {kOwner, kOwnerGroup, 0640},
         true,
         nullptr,
         {kOwner, kOwnerGroup, 0640},
         {},
         {{&kOwnerUser, true}, {&kOwnerGroupmate, true}, {&kOutsider, false}}},
        {"the owner saves his linked file that others may read",
         {kOwner, kOwnerGroup, 0755},
         {},
         {kOwner, kOwnerGroup, 0644},
         true,
         &kOwnerUser,
         {kOwner, kOwnerGroup, 0640},
         {},
         {{&kOwnerUser, true}, {&kOwnerGroupmate, true}, {&kOutsider, false}}},
        {"the folder's default ACL lets an outsider in",
         {kOwner, kOwnerGroup, 0755},
         {{kAclUserObj, 7}, {kAclUser, 7, kOutsider.uid}, {kAclGroupObj, 7}, {kAclMask, 7}, {kAclOther, 7}},
         {kOwner, kOwnerGroup, 0640},
         true,
         &kOwnerUser,
         {kOwner, kOwnerGroup, 0640},
         {},
         {{&kOwnerUser, true}, {&kOwnerGroupmate, true}, {&kOutsider, false}}},
        {"the owner is not in the file's group",
         {kOwner, kOwnerGroup, 0755},
         {},
         {kOwner, kShared, 0640},
         false,
         &kOwnerUser,
         {kOwner, kOwnerGroup, 0640},
         {{kAclUserObj, 6}, {kAclGroupObj, 0}, {kAclGroup, 4, kShared}, {kAclMask, 4}, {kAclOther, 0}},
         {{&kOwnerUser, true}, {&kGroupmate, true}, {&kOwnerGroupmate, false}, {&kOutsider, false}}},
    };
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("backup" + std::to_string(index++), tc.folder.mode);
        Own(folder, tc.folder.uid, tc.folder.gid, tc.folder.mode);
        const std::string file = File(folder, "d.lmd", tc.file.mode);
        Own(file, tc.file.uid, tc.file.gid, tc.file.mode);
        std::set<std::string> names{"d.lmd", "d.lmd~"};
        // The cases without a second link are written in place for another reason: the saver
        // cannot give a new file the old owner, in the first case, or the old group, in the last.
        if (tc.linked) {
            ASSERT_EQ(::link(file.c_str(), (folder + "/copy.lmd").c_str()), 0);
            names.insert("copy.lmd");
        }
        // This comes after the file was made, so d.lmd has no inherited entries and the backup,
        // made later, is the one that could pick them up.
        if (!tc.folderDefaults.empty()) {
            const int error = SetAttribute(folder, kDefaultAcl, AclBytes(tc.folderDefaults));
            if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
            ASSERT_EQ(error, 0) << std::strerror(error);
        }

        const std::string backup = folder + "/d.lmd~";
        ASSERT_EQ(SaveLeavingBackup(file, tc.saver), BackupKeptIn(backup));

        EXPECT_EQ(Entries(folder), names);
        // This fault writes nothing itself, unlike the one in FailedInPlaceWriteKeepsTheOldBytes,
        // so the file still shows the old bytes although the restore failed.
        EXPECT_EQ(ReadText(file), old_);
        EXPECT_EQ(ReadText(backup), old_);
        const struct stat st = Stat(backup);
        EXPECT_EQ(st.st_uid, tc.backup.uid);
        EXPECT_EQ(st.st_gid, tc.backup.gid);
        // A file of mode 0644 gets a backup of 0640: reading by others is not passed on. In the
        // last case the 4 in 0640 is the ACL's mask; the backup's own group, 1001, has 0.
        EXPECT_EQ(st.st_mode & 07777, tc.backup.mode);
        // An empty list stands for a missing attribute, which is not the same as an ACL without
        // entries.
        const std::optional<std::string> acl =
            tc.backupAcl.empty() ? std::nullopt : std::optional<std::string>(AclBytes(tc.backupAcl));
        EXPECT_EQ(Attribute(backup, kAccessAcl), acl);
        // The kernel has the last word here, with mask, named entries and supplementary groups
        // taken together. In the last case user 1003 reads through the entry for group 5000, while
        // user 1005, in the backup's own group, is refused.
        for (const Reader& reader : tc.readers)
            EXPECT_EQ(ReadAs(*reader.user, backup), reader.reads ? kRead : "Permission denied")
                << "user " << reader.user->uid;
    }
}

// The names tried are d.lmd~, then d.lmd.~1~, then d.lmd.~2~. A link counts as taken even when it
// leads nowhere, and what stands at a taken name must come through unchanged.
TEST_P(KeptFiles, BackupTakesAFreeName) {
    const std::string outside = Folder("outside", 0755);
    ptest::WriteText(outside + "/kept", "outside");
    struct Taken {
        const char* name;
        const char* link; // where the link there leads, in the folder outside; null: a regular file
    };
    const struct Case {
        const char* name;
        std::vector<Taken> taken;
        const char* backup;
    } cases[] = {
        {"a file at d.lmd~", {{"d.lmd~", nullptr}}, "d.lmd.~1~"},
        {"a link at d.lmd~ to a file outside", {{"d.lmd~", "kept"}}, "d.lmd.~1~"},
        {"a link at d.lmd~ to nothing outside", {{"d.lmd~", "none"}}, "d.lmd.~1~"},
        {"d.lmd~ and d.lmd.~1~", {{"d.lmd~", nullptr}, {"d.lmd.~1~", "kept"}}, "d.lmd.~2~"},
    };
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("taken" + std::to_string(index++), 0755);
        const std::string file = File(folder, "d.lmd", 0644);
        ASSERT_EQ(::link(file.c_str(), (folder + "/copy.lmd").c_str()), 0);
        std::set<std::string> names{"d.lmd", "copy.lmd", tc.backup};
        std::vector<ino_t> inodes;
        for (const Taken& taken : tc.taken) {
            const std::string at = folder + "/" + taken.name;
            if (taken.link)
                ASSERT_EQ(::symlink((outside + "/" + taken.link).c_str(), at.c_str()), 0);
            else
                ptest::WriteText(at, "taken");
            // The number is noted for the check after the save, where a different one would mean
            // that the entry had been swapped for another.
            inodes.push_back(Stat(at).st_ino);
            names.insert(taken.name);
        }

        const std::string backup = folder + "/" + tc.backup;
        EXPECT_EQ(SaveLeavingBackup(file, nullptr), BackupKeptIn(backup));

        EXPECT_EQ(Entries(folder), names);
        EXPECT_EQ(ptest::ReadText(backup), old_);
        EXPECT_TRUE(S_ISREG(Stat(backup).st_mode));
        for (size_t i = 0; i < tc.taken.size(); ++i) {
            const std::string at = folder + "/" + tc.taken[i].name;
            EXPECT_EQ(Stat(at).st_ino, inodes[i]) << at;
            if (tc.taken[i].link)
                EXPECT_EQ(fs::read_symlink(at).string(), outside + "/" + tc.taken[i].link) << at;
            else
                EXPECT_EQ(ptest::ReadText(at), "taken") << at;
        }
        // Writing through the link to "none" would create that file out here, and writing through
        // the one to "kept" would change its text.
        EXPECT_EQ(Entries(outside), std::set<std::string>{"kept"});
        EXPECT_EQ(ptest::ReadText(outside + "/kept"), "outside");
    }
}

TEST_P(KeptFiles, BackupNameFitsTheFolder) {
    // The lengths below are worked out for a limit of 255 bytes; with another limit the expected
    // names would be wrong.
    if (::pathconf(root_.c_str(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "the folder's names are not 255 bytes";
    const std::string ascii = std::string(251, 'd') + ".lmd";
    // A three-byte character at the end: a cut inside it takes it whole.
    const std::string wide = std::string(252, 'd') + "\xE2\x82\xAC";
    const struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> taken;
        // Adding "~" to 255 bytes makes 256, so the name is cut to 254 first. The next suffix,
        // ".~1~", takes four bytes and leaves 251. In the wide name the last character starts at
        // byte 252, so a cut at 254 would split it; it goes whole, and the backup name has 253
        // bytes.
        std::string backup;
    } cases[] = {
        {"250 bytes", std::string(246, 'd') + ".lmd", {}, std::string(246, 'd') + ".lmd~"},
        {"255 bytes", ascii, {}, ascii.substr(0, 254) + "~"},
        {"255 bytes ending in a wide character", wide, {}, std::string(252, 'd') + "~"},
        {"255 bytes, the first backup name taken",
         ascii,
         {ascii.substr(0, 254) + "~"},
         ascii.substr(0, 251) + ".~1~"},
    };
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("long" + std::to_string(index++), 0755);
        const std::string file = File(folder, tc.file, 0644);
        // The second name is short and fixed, as one built by adding to a name of 255 bytes would
        // not fit.
        ASSERT_EQ(::link(file.c_str(), (folder + "/copy").c_str()), 0);
        std::set<std::string> names{tc.file, "copy", tc.backup};
        for (const std::string& taken : tc.taken) {
            ptest::WriteText(folder + "/" + taken, "taken");
            names.insert(taken);
        }

        EXPECT_EQ(SaveLeavingBackup(file, nullptr), BackupKeptIn(folder + "/" + tc.backup));

        EXPECT_EQ(Entries(folder), names);
        EXPECT_EQ(ptest::ReadText(folder + "/" + tc.backup), old_);
        EXPECT_EQ(ptest::ReadText(file), old_);
    }
}

// The final name fits the folder in each case, but a temporary name derived from it by adding to
// it might not. Both ways of making the temporary file are tried at each length.
TEST_P(LongNames, NamesUpToTheLimitAreReplaced) {
    if (::pathconf(root_.c_str(), _PC_NAME_MAX) != 255)
        GTEST_SKIP() << "the folder's names are not 255 bytes";
    const std::string extension = fs::path(ptest::FileNameOf(writer())).extension().string();
    const struct {
        const char* name;
        int unnamed; // what opening an unnamed file fails with, or 0
    } ways[] = {
        {"unnamed temporary files", 0},
        {"hidden temporary files", EOPNOTSUPP},
    };
    int index = 0;
    for (const auto& way : ways) {
        // These leave 8, 7, 5 and 0 bytes up to the limit.
        for (size_t size : {247, 248, 250, 255}) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(size) + " bytes");
            const std::string folder = Folder("long" + std::to_string(index++), 0755);
            // The extension counts towards the length: with one of four bytes, the 255-byte name
            // has 251 times the letter n.
            const std::string name = std::string(size - extension.size(), 'n') + extension;
            const std::string file = folder + "/" + name;
            // The path is ignored, so the error applies to an unnamed file opened anywhere during
            // the save. The writer then has to fall back on a temporary file with a name.
            FaultScope fault([&](TFileStep step, const std::string&) {
                return step == TFileStep::CreateUnnamed ? way.unnamed : 0;
            });
            // Made, replaced, and replaced again over the first replacement.
            for (const char* tag : {"Made", "Replaced", "ReplacedAgain"}) {
                SCOPED_TRACE(tag);
                ASSERT_EQ(ptest::Replace(writer(), file, tag), Raised{});
                EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), tag)) << ptest::ReadText(file);
                // Checked after each of the three saves, so a leftover temporary file is tied to
                // the save that made it.
                EXPECT_EQ(Entries(folder), std::set<std::string>{name});
            }
        }
    }
}

// The last argument turns the writer into the end of the test's name. GoogleTest needs these names
// to be unique within a suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, KeptFiles, ::testing::Values(Replacer::Document, Replacer::Settings),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
// The slice writer joins for what holds for replaced files too: owner, mode, ACL and attributes.
// HardLinks has a branch of its own for it.
INSTANTIATE_TEST_SUITE_P(Writers, AllFiles,
                         ::testing::Values(Replacer::Document, Replacer::Settings, Replacer::Slice),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
// The page writer takes part in this suite alone; nothing above tests what it does with attributes
// or links.
INSTANTIATE_TEST_SUITE_P(Writers, LongNames,
                         ::testing::Values(Replacer::Document, Replacer::Settings, Replacer::Slice,
                                           Replacer::Page),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
