// Files the user keeps are written through links: the file at the end of the chain is replaced and
// the links stay; a link that leads nowhere is refused with the old files untouched.
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/registry/RegistryStore.h"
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
        if (settings) return store->CreateKey({"Software", "Wendmoor"});
        try {
            WriteKeptFile(path, [](TStream& s) { s.WriteBuffer("new", 3); });
            return true;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path);
            return false;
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

INSTANTIATE_TEST_SUITE_P(Writers, KeptFile, ::testing::Values("file", "settings"),
                         [](const auto& info) { return std::string(info.param); });
