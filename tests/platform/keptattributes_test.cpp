// Replacing a file keeps what the old one carried: owner, group, mode, ACL, extended attributes and
// hard links. A kept file that cannot be replaced without losing them is written in place, and a
// failure there leaves the old bytes in the file or in the backup beside it.
#include "platform/io/FileFaults.h"
#include "platform/support/AsUser.h"
#include "platform/support/FileModes.h"
#include "platform/support/FileReplacers.h"
#include "platform/support/PosixAcl.h"
#include "platform/support/TextFiles.h"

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

namespace fs = std::filesystem;
using ptest::Raised;
using ptest::Replacer;

namespace {

constexpr uid_t kOwner = 1001;
constexpr gid_t kOwnerGroup = 1001;
constexpr uid_t kMember = 1002;
constexpr gid_t kMemberGroup = 1002;
constexpr gid_t kShared = 5000;

const ptest::User kOwnerUser{kOwner, kOwnerGroup, {}};
const ptest::User kMemberUser{kMember, kMemberGroup, {kShared}};

constexpr const char* kNeedsRoot = "needs root to give files to other users and to act as them";

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The value of path's attribute, or nullopt where it has none.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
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
int SetAttribute(const std::string& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// A fault in the steps of writing files, for a scope.
class FaultScope {
public:
    explicit FaultScope(std::function<int(TFileStep, const std::string&)> fault) {
        InstallFileFault(std::move(fault));
    }
    ~FaultScope() { InstallFileFault({}); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

} // namespace

class Attributes : public ::testing::TestWithParam<Replacer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString();
        // Other users reach the folders below.
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        old_ = ptest::OldContent(writer(), root_ + "/first.json");
    }

    Replacer writer() const { return GetParam(); }
    // What saving tag at file raised, as text: the form in which it comes back from a process run as
    // another user.
    std::string SaveText(const std::string& file, const std::string& tag) const {
        return ::testing::PrintToString(ptest::Replace(writer(), file, tag));
    }
    static std::string NothingRaised() { return ::testing::PrintToString(Raised{}); }

    // A new folder below the temporary one, with exactly this mode.
    std::string Folder(const std::string& name, mode_t mode) {
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    // A file in folder holding the writer's old bytes, with exactly this mode.
    std::string File(const std::string& folder, const std::string& name, mode_t mode) {
        const std::string path = folder + "/" + name;
        ptest::WriteText(path, old_);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    static void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        // A change of owner clears set-id bits.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    // A file with an ACL entry that lets user 1001 write and a user attribute, saved by this process
    // or as another user: both stay as they were.
    void ExpectAclAndAttributesKept(const ptest::User* as);

    std::string root_;
    std::string old_; // what the writer finds in the files it replaces

private:
    QTemporaryDir tmp_;
};

// The writers of files the user keeps.
class KeptFiles : public Attributes {};
// Those and a file the program replaces (a picture: WriteFileSafely).
class AllFiles : public Attributes {};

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
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), "ByMember")) << ptest::ReadText(file);
        EXPECT_EQ(Entries(folder), std::set<std::string>{"d.lmd"});
    }
}

TEST_P(AllFiles, RootSavesForTheOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const std::string folder = Folder("home", 0755);
    Own(folder, kOwner, kOwnerGroup, 0755);
    const std::string file = File(folder, "d.lmd", 0640);
    Own(file, kOwner, kOwnerGroup, 0640);

    const struct {
        const char* who;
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

void Attributes::ExpectAclAndAttributesKept(const ptest::User* as) {
    using namespace ptest;
    const std::string folder = Folder("acl", 0755);
    const std::string file = File(folder, "d.lmd", 0640);
    if (as) {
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
    ASSERT_EQ(before.st_mode & 07777, 0660u);
    ASSERT_EQ(Attribute(file, kAccessAcl), acl);

    auto run = [&] { return SaveText(file, "Saved"); };
    ASSERT_EQ(as ? AsUser(*as, run) : run(), NothingRaised());

    const struct stat after = Stat(file);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(file, kAccessAcl), acl);
    EXPECT_EQ(Attribute(file, "user.origin"), "scan");
    EXPECT_TRUE(HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"d.lmd"});
}

TEST_P(AllFiles, AclAndAttributesStay) {
    ExpectAclAndAttributesKept(nullptr);
}

TEST_P(AllFiles, AclAndAttributesStayWhenTheOwnerSaves) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    ExpectAclAndAttributesKept(&kOwnerUser);
}

TEST_P(AllFiles, HardLinks) {
    const std::string folder = Folder("links", 0755);
    const std::string file = File(folder, "d.lmd", 0644);
    const std::string other = folder + "/copy.lmd";
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    const struct stat before = Stat(file);

    ASSERT_EQ(ptest::Replace(writer(), file, "Saved"), Raised{});

    const struct stat after = Stat(file);
    const struct stat otherAfter = Stat(other);
    EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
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

TEST_P(KeptFiles, FailedInPlaceWriteKeepsTheOldBytes) {
    const struct Case {
        const char* name;
        int backup, rewrite, restore; // what each step of the in-place write fails with, or 0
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
        ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
        const struct stat before = Stat(file);

        Raised outcome;
        {
            FaultScope fault([&](TFileStep step, const std::string& at) {
                if (at != file) return 0;
                if (step == TFileStep::Backup) return tc.backup;
                if (step == TFileStep::Restore) return tc.restore;
                if (step != TFileStep::Rewrite || tc.rewrite == 0) return 0;
                // The write had begun: the file holds the start of other bytes.
                ptest::WriteText(file, "ha");
                return tc.rewrite;
            });
            outcome = ptest::Replace(writer(), file, "Saved");
        }

        // The settings store raises nothing and keeps only the message, which names a backup left.
        const std::string message =
            tc.restore == 0 ? "Stream write error"
                            : "Stream write error. The old contents are kept in " + folder + "/d.lmd~";
        EXPECT_EQ(outcome, (Raised{writer() == Replacer::Settings ? "" : tc.raised, message}));
        EXPECT_EQ(Stat(file).st_ino, before.st_ino);
        EXPECT_EQ(Stat(other).st_ino, before.st_ino);
        std::set<std::string> left = Entries(folder);
        left.erase("d.lmd");
        left.erase("copy.lmd");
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
        const std::string file = File(folder, "s.gif", 0644);
        const int error = SetAttribute(folder, kDefaultAcl, AclBytes(tc.defaults));
        if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
        ASSERT_EQ(error, 0) << std::strerror(error);
        // A file made there now gets more access than this one has.
        const std::string probe = folder + "/probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(ModeBits(probe), 0666u);
        ::unlink(probe.c_str());
        ASSERT_EQ(Attribute(file, kAccessAcl), std::nullopt);

        ASSERT_EQ(Replace(writer(), file, "Saved"), Raised{});

        EXPECT_EQ(Attribute(file, kAccessAcl), std::nullopt);
        EXPECT_EQ(ModeBits(file), 0644u);
        EXPECT_TRUE(HoldsTag(writer(), ptest::ReadText(file), "Saved")) << ptest::ReadText(file);
        EXPECT_EQ(Entries(folder), std::set<std::string>{"s.gif"});
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, KeptFiles, ::testing::Values(Replacer::Document, Replacer::Settings),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Writers, AllFiles,
                         ::testing::Values(Replacer::Document, Replacer::Settings, Replacer::Slice),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
