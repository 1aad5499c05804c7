// Files the user keeps are written through links: the file at the end of the chain is replaced and
// the links stay; a link that leads nowhere, or another user's link in a shared folder, is refused
// with the old files untouched.
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/registry/RegistryStore.h"
#include "platform/support/AsUser.h"
#include "platform/support/FileModes.h"
#include "platform/support/TextFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every entry below dir, links as links, with what they point at or hold.
std::set<std::string> Tree(const fs::path& dir) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        const fs::file_status status = e.symlink_status();
        if (fs::is_symlink(status))
            entries.insert(name + " -> " + fs::read_symlink(e.path()).string());
        else if (fs::is_regular_file(status))
            entries.insert(name + " = " + ptest::ReadText(e.path()));
        else
            entries.insert(name + "/");
    }
    return entries;
}

// The two writers of kept files: the plain one, and the settings store, which writes its whole file
// on every change. Open comes before the links are laid, Write after.
struct Writer {
    bool settings = false;
    std::string path;
    std::shared_ptr<TRegistryStore> store;

    void Open(const fs::path& at) {
        path = at.string();
        if (settings) store = TRegistryStore::OpenFile(path);
    }
    bool Write() {
        const std::string error = Save();
        if (error.empty()) return true;
        EXPECT_EQ(error, "Cannot create file " + path);
        return false;
    }
    // "" when saved, else the message; for a forked child, whose failed checks nobody sees.
    std::string Save() {
        if (settings) {
            if (store->CreateKey({"Software", "Wendmoor"})) return "";
            return store->WriteError().empty() ? "not stored" : store->WriteError();
        }
        try {
            WriteKeptFile(path, [](TStream& s) { s.WriteBuffer("new", 3); });
            return "";
        } catch (const EFCreateError& e) {
            return e.Message();
        }
    }
};

} // namespace

class KeptFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root = tmp_.path().toStdString();
        fs::create_directories(root / "projects");
        fs::create_directories(root / "work");
        // A settings file the store reads: the one it writes for a first key.
        if (std::string(GetParam()) == "settings") {
            TRegistryStore::OpenFile((root / "first.json").string())->CreateKey({"Software"});
            old = ptest::ReadText(root / "first.json");
            fs::remove(root / "first.json");
        }
        ptest::WriteText(root / "projects/v3.lmd", old);
        ASSERT_EQ(::chmod((root / "projects/v3.lmd").c_str(), 0640), 0);
    }
    Writer writer() const {
        Writer w;
        w.settings = std::string(GetParam()) == "settings";
        return w;
    }

    fs::path root;
    std::string old = "old";

private:
    QTemporaryDir tmp_;
};

TEST_P(KeptFile, LinksAreWrittenThrough) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> links; // name below work/ -> target
    } cases[] = {
        {"relative", {{"cur.lmd", "../projects/v3.lmd"}}},
        {"absolute", {{"cur.lmd", (root / "projects/v3.lmd").string()}}},
        {"chain", {{"cur.lmd", "mid.lmd"}, {"mid.lmd", "../projects/v3.lmd"}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ptest::WriteText(root / "projects/v3.lmd", old);
        for (const auto& [name, target] : tc.links)
            fs::create_symlink(target, root / "work" / name);
        Writer w = writer();
        w.Open(root / "work/cur.lmd");
        ASSERT_TRUE(w.Write());
        for (const auto& [name, target] : tc.links)
            EXPECT_EQ(fs::read_symlink(root / "work" / name).string(), target) << name;
        const std::string bytes = ptest::ReadText(root / "projects/v3.lmd");
        if (w.settings)
            EXPECT_NE(bytes.find("Wendmoor"), std::string::npos) << bytes;
        else
            EXPECT_EQ(bytes, "new");
        EXPECT_EQ(ptest::ModeBits(root / "projects/v3.lmd"), 0640u);
        std::set<std::string> expected{"projects/", "work/", "projects/v3.lmd = " + bytes};
        for (const auto& [name, target] : tc.links)
            expected.insert("work/" + std::string(name) + " -> " + target);
        EXPECT_EQ(Tree(root), expected);
        for (const auto& [name, target] : tc.links)
            fs::remove(root / "work" / name);
    }
}

TEST_P(KeptFile, LinksThatLeadNowhereAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
    } cases[] = {
        {"dangling", {{"cur.lmd", "../projects/gone.lmd"}}},
        {"dangling folder", {{"cur.lmd", "../nowhere/v3.lmd"}}},
        {"loop", {{"cur.lmd", "other.lmd"}, {"other.lmd", "cur.lmd"}}},
        {"self", {{"cur.lmd", "cur.lmd"}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Writer w = writer();
        w.Open(root / "work/cur.lmd");
        for (const auto& [name, target] : tc.links)
            fs::create_symlink(target, root / "work" / name);
        const std::set<std::string> before = Tree(root);
        EXPECT_FALSE(w.Write());
        EXPECT_EQ(Tree(root), before);
        for (const auto& [name, target] : tc.links)
            fs::remove(root / "work" / name);
    }
}

// Root may write into any folder: there the refusal cannot be shown.
TEST_P(KeptFile, TargetFolderThatCannotBeWrittenIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Writer w = writer();
    w.Open(root / "work/cur.lmd");
    fs::create_symlink("../projects/v3.lmd", root / "work/cur.lmd");
    ASSERT_EQ(::chmod((root / "projects").c_str(), 0555), 0);
    const std::set<std::string> before = Tree(root);
    EXPECT_FALSE(w.Write());
    ::chmod((root / "projects").c_str(), 0755);
    EXPECT_EQ(Tree(root), before);
}

// In a folder that is sticky and writable by others, as /tmp, a link is followed only when it is the
// saver's or the folder owner's, whether it is the name saved or a later link of the chain; refused,
// nothing changes. Elsewhere anybody's links are followed.
TEST_P(KeptFile, LinksInSharedFoldersAreFollowedForTheirOwnersOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users and to act as them";
    constexpr uid_t kRoot = 0, kOwner = 1001, kSaver = 1002, kStranger = 1003;
    struct Case {
        const char* name;
        mode_t mode; // of shared/
        uid_t folderOwner;
        uid_t linkOwner; // of shared/cur.lmd
        uid_t saver;
        bool throughOwnLink; // saved as work/cur.lmd -> ../shared/cur.lmd, else as shared/cur.lmd
        bool followed;
    } cases[] = {
        {"another user's link, root's 1777 folder", 01777, kRoot, kOwner, kRoot, false, false},
        {"another user's link, a third user's 1777 folder", 01777, kStranger, kOwner, kRoot, false, false},
        {"another user's link as the second link", 01777, kRoot, kOwner, kRoot, true, false},
        {"a stranger's link, saver not root", 01777, kOwner, kStranger, kSaver, false, false},
        {"a stranger's link as the second link, saver not root", 01777, kOwner, kStranger, kSaver, true,
         false},
        {"the saver's own link", 01777, kStranger, kRoot, kRoot, false, true},
        {"the saver's own link as the second link", 01777, kStranger, kRoot, kRoot, true, true},
        {"the folder owner's link", 01777, kOwner, kOwner, kSaver, false, true},
        {"the folder owner's link as the second link", 01777, kOwner, kOwner, kSaver, true, true},
        {"sticky folder others cannot write", 01775, kRoot, kOwner, kRoot, false, true},
        {"folder writable by all, not sticky", 0777, kRoot, kOwner, kRoot, false, true},
        {"not sticky, as the second link", 0777, kRoot, kOwner, kRoot, true, true},
    };
    // Others reach the folders below.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const fs::path notes = root / "home/notes.lmd";
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::remove_all(root / "home");
        fs::remove_all(root / "shared");
        fs::remove_all(root / "work");
        // The saver's own folders: his notes, and the folder of his own link.
        for (const char* folder : {"home", "work"}) {
            fs::create_directory(root / folder);
            ASSERT_EQ(::chown((root / folder).c_str(), tc.saver, tc.saver), 0);
        }
        ptest::WriteText(notes, old);
        ASSERT_EQ(::chown(notes.c_str(), tc.saver, tc.saver), 0);
        ASSERT_EQ(::chmod(notes.c_str(), 0644), 0);
        fs::create_directory(root / "shared");
        ASSERT_EQ(::chown((root / "shared").c_str(), tc.folderOwner, tc.folderOwner), 0);
        ASSERT_EQ(::chmod((root / "shared").c_str(), tc.mode), 0);

        const fs::path saved = root / (tc.throughOwnLink ? "work/cur.lmd" : "shared/cur.lmd");
        Writer w = writer();
        w.Open(saved);
        fs::create_symlink(notes, root / "shared/cur.lmd");
        ASSERT_EQ(::lchown((root / "shared/cur.lmd").c_str(), tc.linkOwner, tc.linkOwner), 0);
        if (tc.throughOwnLink) {
            fs::create_symlink("../shared/cur.lmd", root / "work/cur.lmd");
            ASSERT_EQ(::lchown((root / "work/cur.lmd").c_str(), tc.saver, tc.saver), 0);
        }
        std::set<std::string> before = Tree(root);

        const std::string error = ptest::AsUser({tc.saver, tc.saver, {}}, [&w] { return w.Save(); });
        if (!tc.followed) {
            EXPECT_EQ(error, "Cannot create file " + saved.string());
            EXPECT_EQ(Tree(root), before);
            continue;
        }
        EXPECT_EQ(error, "");
        const std::string bytes = ptest::ReadText(notes);
        if (w.settings)
            EXPECT_NE(bytes.find("Wendmoor"), std::string::npos) << bytes;
        else
            EXPECT_EQ(bytes, "new");
        before.erase("home/notes.lmd = " + old);
        before.insert("home/notes.lmd = " + bytes);
        EXPECT_EQ(Tree(root), before);
        struct stat st {};
        ASSERT_EQ(::lstat(notes.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, tc.saver);
        ASSERT_EQ(::lstat((root / "shared/cur.lmd").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(st.st_uid, tc.linkOwner);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, KeptFile, ::testing::Values("file", "settings"),
                         [](const auto& info) { return std::string(info.param); });
