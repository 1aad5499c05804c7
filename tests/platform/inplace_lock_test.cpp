// A kept file that cannot be replaced is written in place: two saves of a hard-linked document at
// once take turns on the file's lock, and a bind-mounted file is written through its mount while
// the files the program replaces refuse the mount.
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/support/FileReplacers.h"
#include "platform/support/TextFiles.h"
#include "support/ChildRun.h"
#include "support/FileFaultScope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ptest::Raised;
using ptest::Replacer;

namespace {

constexpr size_t kMiB = 1 << 20;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

// size pseudo-random bytes; another seed gives other bytes at every offset but by chance.
std::string Content(uint64_t seed, size_t size) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t at = 0; at < size; at += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + at, &value, std::min<size_t>(8, size - at));
    }
    return bytes;
}

// How many bytes of a and b agree from the start.
size_t CommonStart(const std::string& a, const std::string& b) {
    const auto end = a.size() < b.size() ? a.end() : a.begin() + ptrdiff_t(b.size());
    return size_t(std::mismatch(a.begin(), end, b.begin()).first - a.begin());
}

// Holds forked processes until opened, so that they start together.
class Gate {
public:
    Gate() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Gate() {
        Open();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    bool Valid() const { return fds_[0] >= 0; }
    void Open() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    // In a forked process: until the gate is opened.
    void Wait() {
        Open();
        char c;
        while (::read(fds_[0], &c, 1) < 0 && errno == EINTR) {
        }
    }

private:
    int fds_[2];
};

// WriteKeptFile(path) of bytes in a forked process, once the gate opens.
class ForkedSave {
public:
    ForkedSave(const std::string& path, const std::string& bytes, Gate& gate) {
        int out[2];
        if (::pipe(out) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(out[0]);
            gate.Wait();
            std::string text;
            try {
                WriteKeptFile(path, [&](TStream& s) { s.WriteBuffer(bytes.data(), int64_t(bytes.size())); });
            } catch (const std::exception& e) {
                text = std::string("raised: ") + e.what();
            }
            for (size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += size_t(n);
            }
            _exit(0);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ForkedSave(const ForkedSave&) = delete;
    ForkedSave& operator=(const ForkedSave&) = delete;
    ~ForkedSave() { Result(); }

    // "" once the save is done, else what it raised or how the process ended.
    std::string Result() {
        if (pid_ < 0) return "not started";
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            text.append(buffer, size_t(n));
        }
        ::close(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "ended with status " + std::to_string(status);
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

} // namespace

// Two saves of a document with two names, started together many times: the second waits for the
// first, so both names end with one save whole, in the same file, and nothing else is left.
TEST(InPlaceLock, TwoSavesOfAHardLinkedDocumentTakeTurns) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    const std::string document = dir + "/banner.lmd";
    const std::string copy = dir + "/copy.lmd";
    struct Case {
        const char* name;
        std::string first, second; // the names the two saves go through
    } cases[] = {
        {"both through one name", document, document},
        {"one through each name", document, copy},
    };
    constexpr int kRounds = 15;
    for (const Case& tc : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(tc.name) + ", round " + std::to_string(round));
            for (const auto& e : fs::directory_iterator(dir))
                fs::remove_all(e.path());
            ptest::WriteText(document, Content(0, kMiB));
            ASSERT_EQ(::link(document.c_str(), copy.c_str()), 0);
            const ino_t inode = Stat(document).st_ino;
            // Sizes from 8 to 18 MiB, never the same for the two.
            const std::string first = Content(2 * round + 1, (8 + round % 5) * kMiB + 4099);
            const std::string second = Content(2 * round + 2, (18 - round % 5) * kMiB - 517);

            Gate gate;
            ASSERT_TRUE(gate.Valid());
            ForkedSave a(tc.first, first, gate);
            ForkedSave b(tc.second, second, gate);
            gate.Open();
            EXPECT_EQ(a.Result(), "");
            EXPECT_EQ(b.Result(), "");

            const std::string bytes = ptest::ReadText(document);
            EXPECT_TRUE(bytes == first || bytes == second)
                << bytes.size() << " bytes (the saves: " << first.size() << " and " << second.size()
                << "); the first save's up to byte " << CommonStart(bytes, first)
                << ", the second's up to byte " << CommonStart(bytes, second);
            const struct stat st = Stat(document);
            EXPECT_EQ(st.st_ino, inode);
            EXPECT_EQ(st.st_nlink, 2u);
            EXPECT_EQ(Stat(copy).st_ino, inode);
            EXPECT_EQ(Entries(dir), (std::set<std::string>{"banner.lmd", "copy.lmd"}));
        }
    }
}

namespace {

constexpr char kSkip[] = "skip: ";

// code run in a forked child in a mount namespace of its own, with source bind-mounted on target
// there: what it returned, or "skip: " and why the mount could not be made.
std::string WithBindMount(const std::string& source, const std::string& target,
                          const std::function<std::string()>& code) {
    const ChildResult result = RunInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return kSkip + std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kSkip + std::string("private mounts: ") + std::strerror(errno);
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return kSkip + std::string("bind mount: ") + std::strerror(errno);
        return code();
    });
    if (!result.exited) return "the child ended by signal " + std::to_string(result.signal);
    return result.text;
}

} // namespace

class BindMounted : public ::testing::TestWithParam<Replacer> {};

// A kept file (document, settings) that is a mount point is written in place: the mounted file gets
// the new bytes, the file under the mount keeps its own. A file the program replaces cannot take a
// mount point's place: "Cannot create file", the mounted file unchanged. Nothing is left beside.
TEST_P(BindMounted, KeptFilesAreWrittenThroughTheMount) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount a file";
    const Replacer replacer = GetParam();
    const bool kept = replacer == Replacer::Document || replacer == Replacer::Settings;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string old = ptest::OldContent(replacer, tmp.path().toStdString() + "/scratch");
    // The mounted file on the target's filesystem, and on a tmpfs.
    QTemporaryDir shm(QStringLiteral("/dev/shm/gridloom-XXXXXX"));
    std::string notRun;
    for (bool onTmpfs : {false, true}) {
        for (bool named : {false, true}) {
            SCOPED_TRACE(std::string(onTmpfs ? "source on a tmpfs" : "source beside") +
                         (named ? ", named temporaries" : ", unnamed temporaries"));
            if (onTmpfs && !shm.isValid()) {
                notRun = "no folder on /dev/shm";
                continue;
            }
            const std::string sources =
                (onTmpfs ? shm.path().toStdString() : tmp.path().toStdString()) + "/src";
            const std::string folder = tmp.path().toStdString() + "/out";
            fs::remove_all(sources);
            fs::remove_all(folder);
            ASSERT_TRUE(fs::create_directory(sources));
            ASSERT_TRUE(fs::create_directory(folder));
            const std::string source = sources + "/mounted";
            const std::string target = folder + "/" + ptest::FileNameOf(replacer);
            ptest::WriteText(source, old);
            ptest::WriteText(target, "the file under the mount");
            const ino_t inode = Stat(source).st_ino;

            const std::string text = WithBindMount(source, target, [&] {
                FaultScope fault([named](TFileStep step, const std::string&) {
                    return named && step == TFileStep::CreateUnnamed ? EOPNOTSUPP : 0;
                });
                return ::testing::PrintToString(ptest::Replace(replacer, target, "new"));
            });
            if (text.rfind(kSkip, 0) == 0) GTEST_SKIP() << text.substr(sizeof kSkip - 1);

            const Raised refused{replacer == Replacer::Settings ? "" : "EFCreateError",
                                 "Cannot create file " + target};
            EXPECT_EQ(text, ::testing::PrintToString(kept ? Raised{} : refused));
            const std::string bytes = ptest::ReadText(source);
            if (kept)
                EXPECT_TRUE(ptest::HoldsTag(replacer, bytes, "new")) << bytes;
            else
                EXPECT_EQ(bytes, old);
            EXPECT_EQ(Stat(source).st_ino, inode);
            EXPECT_EQ(ptest::ReadText(target), "the file under the mount");
            EXPECT_EQ(Entries(folder), std::set<std::string>{ptest::FileNameOf(replacer)});
            EXPECT_EQ(Entries(sources), std::set<std::string>{"mounted"});
        }
    }
    if (!notRun.empty()) GTEST_SKIP() << "not all run: " << notRun;
}

INSTANTIATE_TEST_SUITE_P(Writers, BindMounted,
                         ::testing::Values(Replacer::Picture, Replacer::Page, Replacer::Slice,
                                           Replacer::Document, Replacer::Settings),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
