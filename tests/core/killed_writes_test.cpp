// Writes killed at any moment: no temporary file is left behind, and every file under its name is
// whole, the old one or the new.
#include "GenerateFixture.h"
#include "platform/io/FileFaults.h"
#include "platform/io/SafeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace gentest;

namespace {

using Clock = std::chrono::steady_clock;
using FileMap = std::map<std::string, std::string>; // path below the folder -> bytes

std::vector<std::string> HiddenBelow(const std::string& dir) {
    std::vector<std::string> hidden;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().filename().string().front() == '.') hidden.push_back(e.path().string());
    return hidden;
}

void CopyFolder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// How the files get their names in the child.
enum class Naming {
    Unnamed, // unnamed temporary files, as on ext4 or tmpfs
    Hidden,  // hidden temporary files, as on a filesystem without unnamed ones
    NoProc,  // unnamed files that cannot be named, for want of /proc
};

const char* NamingText(Naming naming) {
    return naming == Naming::Unnamed  ? "unnamed files"
           : naming == Naming::Hidden ? "hidden files"
                                      : "no /proc";
}

// Hides /proc from this process alone; false when it may not.
bool HideProc() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") == 0;
}

// Why the naming cannot be set up here, or "".
std::string NamingUnavailable(Naming naming) {
    if (naming != Naming::NoProc) return "";
    const pid_t pid = ::fork();
    if (pid == 0) _exit(HideProc() && ::access("/proc/self/fd", F_OK) != 0 ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "cannot hide /proc (needs root)";
}

Naming childNaming = Naming::Unnamed;

// Runs body for each way of naming that can be set up here, with the children named that way.
void ForEachNaming(const std::function<void(Naming)>& body) {
    for (Naming naming : {Naming::Unnamed, Naming::Hidden, Naming::NoProc}) {
        SCOPED_TRACE(NamingText(naming));
        if (const std::string why = NamingUnavailable(naming); !why.empty()) {
            std::printf("skipped %s: %s\n", NamingText(naming), why.c_str());
            continue;
        }
        childNaming = naming;
        body(naming);
    }
    childNaming = Naming::Unnamed;
}

// Runs work in a forked child; with a signal, sends it after delay. True when the signal ended the
// child; seconds is how long the child ran.
bool RunChild(const std::function<void()>& work, int signal, Clock::duration delay, double& seconds) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (childNaming == Naming::NoProc && !HideProc()) _exit(3);
        if (childNaming == Naming::Hidden)
            InstallFileFault([](TFileStep step, const std::string&) {
                return step == TFileStep::CreateUnnamed ? EOPNOTSUPP : 0;
            });
        DeferTerminationWhileNaming();
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    EXPECT_GT(pid, 0);
    if (signal != 0) {
        std::this_thread::sleep_for(delay);
        ::kill(pid, signal);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (signal == 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Kills runs of work at moments spread over its length, after prepare has laid out the folder each
// time, and checks the folder after each run. A run that ended before its signal is tried again
// with half the delay. Returns how many moments a kill hit a running child.
int KillAtMoments(const std::function<void()>& prepare, const std::function<void()>& work,
                  const std::function<void(const std::string&, int)>& check) {
    prepare();
    double full = 0;
    RunChild(work, 0, {}, full);
    int hits = 0;
    const double moments[] = {0.02, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 0.95};
    for (size_t i = 0; i < std::size(moments); ++i) {
        const int signal = i % 2 ? SIGTERM : SIGKILL;
        double delay = moments[i] * full;
        for (int attempt = 0; attempt < 5; ++attempt, delay /= 2) {
            const std::string trace = "killed with " + std::to_string(signal) + " after " +
                                      std::to_string(delay) + " of " + std::to_string(full) + " s";
            prepare();
            double ran = 0;
            const bool hit = RunChild(
                work, signal,
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay)), ran);
            check(trace, signal);
            if (hit) {
                ++hits;
                break;
            }
        }
    }
    return hits;
}

// Colours that differ between the two pictures in every pixel.
uint32_t Inverted(int x, int y) {
    return ~CoordColor(x, y) & 0xFFFFFF;
}

} // namespace

class KilledWrites : public GenerateTest {};

// Thousands of slices and the page, into an empty folder and over an earlier generation, for each
// way of naming files.
TEST_F(KilledWrites, GenerationLeavesWholeFilesAndNoTemporaries) {
    Options().GenHTML = true;
    Options().SaveAsType = 0;
    constexpr int kCols = 60, kRows = 60, kCell = 24;
    auto before = MakePicture(kCols * kCell, kRows * kCell, CoordColor);
    auto after = MakePicture(kCols * kCell, kRows * kCell, Inverted);
    const std::vector<int> cols(kCols, kCell), rows(kRows, kCell);
    TImageSliceGrid& oldGrid = NewGrid(*before, cols, rows);
    TImageSliceGrid& newGrid = NewGrid(*after, cols, rows);

    const std::string oldRef = Scratch + "/old", newRef = Scratch + "/new";
    fs::create_directory(oldRef);
    fs::create_directory(newRef);
    oldGrid.GenerateImages(oldRef, "P");
    newGrid.GenerateImages(newRef, "P");
    const FileMap oldFiles = FilesBelow(oldRef), newFiles = FilesBelow(newRef);
    ASSERT_EQ(newFiles.size(), size_t(kCols * kRows) + 1);
    ForEachNaming([&](Naming naming) {
        for (bool over : {false, true}) {
            SCOPED_TRACE(over ? "over an earlier generation" : "into an empty folder");
            const int hits = KillAtMoments(
                [&] {
                    if (over) {
                        CopyFolder(oldRef, Out);
                    } else {
                        fs::remove_all(Out);
                        fs::create_directory(Out);
                    }
                },
                [&] { newGrid.GenerateImages(Out, "P"); },
                [&](const std::string& trace, int signal) {
                    // A termination signal leaves no hidden name. SIGKILL may leave the one that
                    // was being renamed over its slice, and those being written where they have
                    // names from the start.
                    const std::vector<std::string> hidden = HiddenBelow(Out);
                    if (signal != SIGKILL || naming == Naming::Unnamed) {
                        EXPECT_LE(hidden.size(), signal == SIGKILL ? 1u : 0u) << trace;
                    }
                    FileMap files = FilesBelow(Out);
                    for (const std::string& name : hidden)
                        files.erase(fs::path(name).lexically_relative(Out).string());
                    for (const auto& [name, bytes] : files) {
                        ASSERT_TRUE(newFiles.count(name)) << trace << ": " << name;
                        const bool whole = bytes == newFiles.at(name) || (over && bytes == oldFiles.at(name));
                        EXPECT_TRUE(whole) << trace << ": " << name << " is not whole";
                    }
                    // No slice is ever taken away.
                    if (over) {
                        EXPECT_EQ(files.size(), oldFiles.size()) << trace;
                    }
                });
            EXPECT_EQ(hits, 8) << "kills that missed the running generation";
        }
    });
}

// A document of a large picture saved over an older one, for each way of naming files; with a second
// hard link it is written in place after a backup.
TEST_F(KilledWrites, DocumentSaveLeavesTheOldOrTheNewFile) {
    auto before = MakePicture(2400, 1600, CoordColor);
    auto after = MakePicture(2400, 1600, Inverted);
    TImageSliceGrid& oldGrid = NewGrid(*before, {1200, 1200}, {800, 800});
    TImageSliceGrid& newGrid = NewGrid(*after, {600, 1800}, {1600});
    const std::string oldRef = Scratch + "/old.lmd", newRef = Scratch + "/new.lmd";
    oldGrid.SaveToFile(oldRef);
    newGrid.SaveToFile(newRef);
    const std::string oldBytes = ReadFile(oldRef), newBytes = ReadFile(newRef);
    ASSERT_NE(oldBytes, newBytes);
    const std::string path = Out + "/doc.lmd", link = Out + "/link.lmd";
    ForEachNaming([&](Naming) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(linked ? "with a second hard link" : "alone");
            const std::set<std::string> names =
                linked ? std::set<std::string>{"doc.lmd", "link.lmd"} : std::set<std::string>{"doc.lmd"};
            const int hits = KillAtMoments(
                [&] {
                    fs::remove_all(Out);
                    fs::create_directory(Out);
                    fs::copy_file(oldRef, path);
                    if (linked) fs::create_hard_link(path, link);
                },
                [&] { newGrid.SaveToFile(path); },
                [&](const std::string& trace, int signal) {
                    // SIGKILL may leave the hidden file being written or renamed, or the backup
                    // "doc.lmd~" of one written in place; the old bytes are always somewhere.
                    std::set<std::string> entries = Entries(Out);
                    bool oldKept = false;
                    for (const std::string& name : std::set<std::string>(entries)) {
                        const bool backup = name == "doc.lmd~";
                        if (name.front() != '.' && !backup) continue;
                        EXPECT_EQ(signal, SIGKILL) << trace << ": " << name << " left";
                        EXPECT_TRUE(backup || name.rfind(".doc.lmd.", 0) == 0) << trace << ": " << name;
                        EXPECT_TRUE(linked || !backup) << trace << ": a backup of a file replaced";
                        oldKept = oldKept || ReadFile(Out + "/" + name) == oldBytes;
                        entries.erase(name);
                    }
                    EXPECT_EQ(entries, names) << trace;
                    const std::string bytes = ReadFile(path);
                    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes || oldKept) << trace << ": lost";
                    if (linked) {
                        EXPECT_EQ(fs::hard_link_count(path), 2u) << trace;
                    }
                });
            EXPECT_EQ(hits, 8) << "kills that missed the running save";
        }
    });
}
