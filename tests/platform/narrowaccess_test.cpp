// A file the program replaces (a slice, the page) is never readable by more people than the old one:
// not where its group cannot be kept, nor where its bits or ACL cannot be set. File capabilities are
// never given to a new file.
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
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ptest::Attribute;
using ptest::Entries;
using ptest::kRead;
using ptest::Raised;
using ptest::ReadAs;
using ptest::Replacer;
using ptest::SetAttribute;
using ptest::Stat;
using ptest::Unsupported;
using ptest::User;

namespace {

constexpr const char* kNeedsRoot = "needs root to give files to other users and to act as them";

// The saver: his own group only.
const User kSaver{1002, 100, {}};
// Others who may read the files: one of the saver's group, one of the old file's group (3001), one
// named in its ACL, one in its group 5000, and one of none of these.
const User kSaversGroupmate{1006, 100, {}};
const User kOldGroupmate{1007, 3001, {}};
const User kNamed{1001, 1001, {}};
const User kSharedGroupmate{1003, 1003, {5000}};
const User kOutsider{1004, 1004, {}};

// Who can open path for reading, of the users.
std::map<uid_t, std::string> Readers(const std::vector<const User*>& users, const std::string& path) {
    std::map<uid_t, std::string> read;
    for (const User* user : users)
        read[user->uid] = ReadAs(*user, path);
    return read;
}

// Nobody reads after who did not before.
void ExpectNoNewReaders(const std::map<uid_t, std::string>& before,
                        const std::map<uid_t, std::string>& after) {
    for (const auto& [uid, read] : after) {
        if (read == kRead) {
            EXPECT_EQ(before.at(uid), kRead) << "user " << uid << " reads the new file only";
        }
    }
}

// A version 2 file capability as setcap writes it: cap_net_bind_service, permitted and effective.
std::string CapabilityBytes() {
    std::string bytes;
    auto put = [&bytes](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    put(0x02000000 | 0x1); // revision 2, effective
    put(1u << 10);         // permitted, capabilities 0-31
    put(0);                // inheritable
    put(0);                // permitted, capabilities 32-63
    put(0);                // inheritable
    return bytes;
}

} // namespace

class Replaced : public ::testing::TestWithParam<Replacer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString();
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0); // other users reach the folders below
        old_ = ptest::OldContent(writer(), root_ + "/first.json");
    }

    Replacer writer() const { return GetParam(); }
    std::string Folder(const std::string& name) {
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0) << path;
        return path;
    }
    // The writer's old bytes at name in folder, with exactly this mode.
    std::string File(const std::string& folder, mode_t mode) {
        const std::string path = folder + "/" + ptest::FileNameOf(writer());
        ptest::WriteText(path, old_);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    static void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; // a change of owner clears set-id bits
    }
    void ExpectSaved(const std::string& file, const std::string& tag) const {
        EXPECT_TRUE(ptest::HoldsTag(writer(), ptest::ReadText(file), tag)) << ptest::ReadText(file);
        EXPECT_EQ(Entries(FolderOf(file)), std::set<std::string>{ptest::FileNameOf(writer())});
    }
    static std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

    std::string root_;
    std::string old_;

private:
    QTemporaryDir tmp_;
};

// The slices and the page.
class Narrowed : public Replaced {};
// Every writer.
class Capabilities : public Replaced {};

TEST_P(Narrowed, GroupNotKeptGetsNoMoreThanOthers) {
    if (::geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const struct Case {
        mode_t old;
        mode_t now;
    } cases[] = {{0640, 0600}, {0660, 0600}, {0664, 0644}, {0646, 0646}, {0674, 0644}};
    const std::vector<const User*> users{&kSaver, &kSaversGroupmate, &kOldGroupmate, &kOutsider};
    for (const Case& tc : cases) {
        SCOPED_TRACE(::testing::Message() << "old mode 0" << std::oct << tc.old);
        const std::string folder = Folder("mode" + std::to_string(tc.old));
        Own(folder, kSaver.uid, 1002, 0755);
        // The saver is not in the old file's group.
        const std::string file = File(folder, tc.old);
        Own(file, kSaver.uid, 3001, tc.old);
        const auto before = Readers(users, file);

        ASSERT_EQ(
            ptest::AsUser(kSaver,
                          [&] { return ::testing::PrintToString(ptest::Replace(writer(), file, "New")); }),
            ::testing::PrintToString(Raised{}));

        const struct stat st = Stat(file);
        EXPECT_EQ(st.st_uid, kSaver.uid);
        EXPECT_EQ(st.st_gid, kSaver.gid);
        EXPECT_EQ(st.st_mode & 07777, tc.now);
        const auto after = Readers(users, file);
        EXPECT_EQ(after.at(kSaver.uid), kRead);
        ExpectNoNewReaders(before, after);
        ExpectSaved(file, "New");
    }
}

TEST_P(Narrowed, BitsOrAclNotSetLeaveTheFilePrivate) {
    using namespace ptest;
    const bool root = ::geteuid() == 0;
    // The owning group reads; the mask lets user 1001 write too.
    const std::string oldAcl = AclBytes(
        {{kAclUserObj, 6}, {kAclUser, 6, kNamed.uid}, {kAclGroupObj, 4}, {kAclMask, 6}, {kAclOther, 0}});
    // Would let a user in who could not read the old file.
    const std::string folderDefaults = AclBytes(
        {{kAclUserObj, 6}, {kAclUser, 4, kOutsider.uid}, {kAclGroupObj, 4}, {kAclMask, 4}, {kAclOther, 0}});
    const struct Case {
        const char* name;
        TFileStep failing;
        bool acl; // the old file has one
    } cases[] = {
        {"bits not set, the old file with an ACL", TFileStep::Mode, true},
        {"the old ACL not copied", TFileStep::Acl, true},
        {"bits not set, the old file without an ACL", TFileStep::Mode, false},
        {"the inherited ACL not removed", TFileStep::Acl, false},
    };
    const std::vector<const User*> users{&kSaver, &kNamed, &kSharedGroupmate, &kOutsider};
    int index = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string folder = Folder("fault" + std::to_string(index++));
        const std::string file = File(folder, 0640);
        if (root) Own(file, kSaver.uid, 5000, 0640);
        if (tc.acl) {
            const int error = SetAttribute(file, kAccessAcl, oldAcl);
            if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
            ASSERT_EQ(error, 0) << std::strerror(error);
        }
        const int error = SetAttribute(folder, kDefaultAcl, folderDefaults);
        if (Unsupported(error)) GTEST_SKIP() << "no POSIX ACLs on the filesystem of " << folder;
        ASSERT_EQ(error, 0) << std::strerror(error);
        const mode_t old = ModeBits(file);
        std::map<uid_t, std::string> before;
        if (root) before = Readers(users, file);

        Raised outcome;
        {
            FaultScope fault([&](TFileStep step, const std::string& at) {
                return step == tc.failing && at == file ? EPERM : 0;
            });
            outcome = Replace(writer(), file, "New");
        }

        ASSERT_EQ(outcome, Raised{});
        // Only the owner's bits; with an ACL, its mask is the group bits, so nobody named gets in.
        EXPECT_EQ(ModeBits(file), old & 0700);
        ExpectSaved(file, "New");
        if (root) {
            EXPECT_EQ(Stat(file).st_uid, kSaver.uid);
            const auto after = Readers(users, file);
            EXPECT_EQ(after.at(kSaver.uid), kRead);
            ExpectNoNewReaders(before, after);
        }
    }
}

TEST_P(Capabilities, AreNotCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file capabilities";
    const std::string folder = Folder("caps");
    // Set last: a write to the file would clear them.
    const std::string file = File(folder, 0755);
    int error = SetAttribute(file, "user.x", "kept");
    if (Unsupported(error)) GTEST_SKIP() << "no user attributes on the filesystem of " << folder;
    ASSERT_EQ(error, 0) << std::strerror(error);
    error = SetAttribute(file, "security.capability", CapabilityBytes());
    if (Unsupported(error)) GTEST_SKIP() << "no file capabilities on the filesystem of " << folder;
    ASSERT_EQ(error, 0) << std::strerror(error);
    ASSERT_EQ(Attribute(file, "security.capability"), CapabilityBytes());
    const ino_t oldInode = Stat(file).st_ino;

    ASSERT_EQ(ptest::Replace(writer(), file, "New"), Raised{});

    EXPECT_NE(Stat(file).st_ino, oldInode) << "replaced by a new file";
    EXPECT_EQ(Attribute(file, "security.capability"), std::nullopt);
    EXPECT_EQ(Attribute(file, "user.x"), "kept");
    EXPECT_EQ(ptest::ModeBits(file), 0755u);
    ExpectSaved(file, "New");
}

INSTANTIATE_TEST_SUITE_P(Writers, Narrowed, ::testing::Values(Replacer::Slice, Replacer::Page),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Writers, Capabilities,
                         ::testing::Values(Replacer::Picture, Replacer::Page, Replacer::Slice,
                                           Replacer::Document, Replacer::Settings),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
