// Writes killed at any moment: no temporary file is left behind, and every file under its name is
// whole, the old one or the new.
#include "GenerateFixture.h"
#include "platform/io/FileFaults.h"
#include "platform/io/SafeFile.h"
#include "platform/io/SideNames.h"
#include "platform/support/AsUser.h"
#include "platform/support/PosixAcl.h"
#include "platform/support/TextFiles.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
// time, and checks the folder after each run; the signals are taken in turn. A run that ended before
// its signal is tried again with half the delay. Returns how many moments a kill hit a running child.
int KillAtMoments(const std::function<void()>& prepare, const std::function<void()>& work,
                  const std::function<void(const std::string&, int)>& check,
                  const std::vector<int>& sent = {SIGKILL, SIGTERM}) {
    prepare();
    double full = 0;
    RunChild(work, 0, {}, full);
    int hits = 0;
    const double moments[] = {0.02, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 0.95};
    for (size_t i = 0; i < std::size(moments); ++i) {
        const int signal = sent[i % sent.size()];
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

// Colours zlib cannot squeeze, so that a document is about as large as its picture.
uint32_t Noise(int x, int y) {
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFF;
}

uint32_t InvertedNoise(int x, int y) {
    return ~Noise(x, y) & 0xFFFFFF;
}

// A folder shared by a group: the document's owner (not in the group himself, so that the group's
// access cannot stand in for his), a member of the group who saves it, another member, and a user
// outside the group.
constexpr gid_t kShared = 5000;
const ptest::User kOwner{1001, 1001, {}};
const ptest::User kWriter{1002, 1002, {kShared}};
const ptest::User kMember{1003, 1003, {kShared}};
const ptest::User kOutsider{1004, 1004, {}};

// Takes the user's ids for the rest of this process; false when it may not.
bool BecomeUser(const ptest::User& user) {
    return ::setgroups(user.groups.size(), user.groups.data()) == 0 &&
           ::setresgid(user.gid, user.gid, user.gid) == 0 && ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// "same" where the user reads exactly bytes at path, else what he read or why he could not.
std::string ReadAs(const ptest::User& user, const std::string& path, const std::string& bytes) {
    return ptest::AsUser(user, [&]() -> std::string {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::string("not seen: ") + std::strerror(errno);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return ReadFile(path) == bytes ? "same" : "other bytes";
    });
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

// Another user's document in a folder its group shares, saved in place by a member of the group.
class KilledSharedWrites : public KilledWrites {
protected:
    void SetUp() override {
        KilledWrites::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
        path_ = Out + "/doc.lmd";
        link_ = Out + "/link.lmd";
        backup_ = Out + "/doc.lmd~";
        // Root's private temporary folder is passed through by the users.
        ASSERT_EQ(::chmod(fs::path(Out).parent_path().c_str(), 0711), 0);
        Share();
        const std::string probe = Out + "/probe";
        ptest::WriteText(probe, "");
        const std::string acl = ptest::AclBytes({{ptest::kAclUserObj, 6},
                                                 {ptest::kAclUser, 4, kOwner.uid},
                                                 {ptest::kAclGroupObj, 0},
                                                 {ptest::kAclMask, 4},
                                                 {ptest::kAclOther, 0}});
        if (::setxattr(probe.c_str(), ptest::kAccessAcl, acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
        fs::remove(probe);
        const int unnamed = ::open(Out.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        unnamed_ = unnamed >= 0;
        if (unnamed_) ::close(unnamed);
        // The old document far larger than the new one, so that much of the save goes to its backup.
        before_ = MakePicture(4800, 3200, Noise);
        after_ = MakePicture(1200, 800, InvertedNoise);
        TImageSliceGrid& oldGrid = NewGrid(*before_, {2400, 2400}, {1600, 1600});
        newGrid_ = &NewGrid(*after_, {300, 900}, {800});
        const std::string oldRef = Scratch + "/old.lmd", newRef = Scratch + "/new.lmd";
        oldGrid.SaveToFile(oldRef);
        newGrid_->SaveToFile(newRef);
        oldBytes_ = ReadFile(oldRef);
        newBytes_ = ReadFile(newRef);
        ASSERT_GT(newBytes_.size(), 2u << 20);
        ASSERT_GT(oldBytes_.size(), 4 * newBytes_.size());
    }

    // The folder, root's and the group's, holding the owner's document and maybe a second link.
    void Prepare(bool linked) {
        fs::remove_all(Out);
        Share();
        ptest::WriteText(path_, oldBytes_);
        ASSERT_EQ(::chown(path_.c_str(), kOwner.uid, kShared), 0);
        ASSERT_EQ(::chmod(path_.c_str(), 0660), 0);
        if (linked) fs::create_hard_link(path_, link_);
    }

    // The writer's save over the document, in a child of this process.
    void Save() {
        if (!BecomeUser(kWriter)) throw std::runtime_error("cannot act as the writer");
        newGrid_->SaveToFile(path_);
    }

    // The document is still the owner's, in place; the names are the document's and the backup's, a
    // hidden one only after SIGKILL; a damaged document has the old bytes in its backup, and does not
    // open. A backup is readable by the owner and his group, not by others. Returns whether the
    // document was damaged.
    bool CheckFolder(const std::string& trace, int signal, bool linked) {
        std::set<std::string> entries = Entries(Out);
        const bool backedUp = entries.erase("doc.lmd~") > 0;
        EXPECT_TRUE(!backedUp || signal == SIGKILL) << trace << ": backup left";
        for (const std::string& name : std::set<std::string>(entries)) {
            if (name.front() != '.') continue;
            EXPECT_EQ(signal, SIGKILL) << trace << ": " << name << " left";
            EXPECT_EQ(name.rfind(".doc.lmd.", 0), 0u) << trace << ": " << name;
            entries.erase(name);
        }
        const std::set<std::string> names =
            linked ? std::set<std::string>{"doc.lmd", "link.lmd"} : std::set<std::string>{"doc.lmd"};
        EXPECT_EQ(entries, names) << trace;
        struct stat st {};
        EXPECT_EQ(::lstat(path_.c_str(), &st), 0) << trace;
        EXPECT_EQ(st.st_uid, kOwner.uid) << trace;
        EXPECT_EQ(st.st_gid, kShared) << trace;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << trace;
        EXPECT_EQ(st.st_nlink, linked ? 2u : 1u) << trace;

        const std::string bytes = ReadFile(path_);
        const bool damaged = bytes != oldBytes_ && bytes != newBytes_;
        if (damaged) {
            EXPECT_TRUE(backedUp) << trace << ": a damaged document and no backup";
            EXPECT_TRUE(ReadFile(backup_) == oldBytes_) << trace << ": the backup is not the old document";
            TImageSliceGrid grid(nullptr);
            EXPECT_EQ(MessageOf([&] { grid.LoadFromFile(path_); }), "Stream read error") << trace;
            EXPECT_EQ(FindBackup(path_), backup_) << trace;
        }
        // An unnamed backup is named only once it holds the old document whole. A named one may be
        // caught empty, before it is given to the owner; it holds nothing to lose.
        if (backedUp && unnamed_) {
            EXPECT_TRUE(ReadFile(backup_) == oldBytes_)
                << trace << ": a backup holding part of the old document";
        }
        if (backedUp && (damaged || fs::file_size(backup_) > 0)) {
            const std::string held = ReadFile(backup_);
            EXPECT_EQ(ReadAs(kOwner, backup_, held), "same") << trace;
            EXPECT_EQ(ReadAs(kMember, backup_, held), "same") << trace;
            EXPECT_EQ(ReadAs(kOutsider, backup_, held), std::strerror(EACCES)) << trace;
        }
        return damaged;
    }

    // Runs the writer's save in a child and kills it as soon as now() holds; false when the save
    // ended first.
    bool KillWhen(const std::function<bool()>& now) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                Save();
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (now()) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    std::string path_, link_, backup_;
    std::string oldBytes_, newBytes_;

private:
    void Share() {
        fs::create_directories(Out);
        ASSERT_EQ(::chown(Out.c_str(), 0, kShared), 0);
        ASSERT_EQ(::chmod(Out.c_str(), 0775), 0);
    }
    std::unique_ptr<TBitmap> before_, after_;
    TImageSliceGrid* newGrid_ = nullptr;
    bool unnamed_ = false; // the folder has unnamed files
};

// SIGKILL at moments spread over the save, alone and with a second hard link.
TEST_F(KilledSharedWrites, OtherUsersDocumentIsWholeOrBackedUp) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a second hard link" : "alone");
        int backedUp = 0, damaged = 0;
        const int hits = KillAtMoments([&] { Prepare(linked); }, [&] { Save(); },
                                       [&](const std::string& trace, int signal) {
                                           damaged += CheckFolder(trace, signal, linked);
                                           backedUp += fs::exists(backup_);
                                       },
                                       {SIGKILL});
        EXPECT_EQ(hits, 8) << "kills that missed the running save";
        std::printf("%s: %d runs left a backup, %d a damaged document\n", linked ? "linked" : "alone",
                    backedUp, damaged);
    }
}

// Killed as soon as the backup has a name (with unnamed files, once it holds all the old bytes), just
// after the document was cut, and halfway through its rewrite: what is left is as after any kill, a damaged
// document does not open and its backup is named, and the next save leaves the backup as it is.
TEST_F(KilledSharedWrites, SaveKilledInPlaceKeepsItsBackup) {
    auto size = [](const std::string& at) {
        struct stat st {};
        return ::lstat(at.c_str(), &st) == 0 ? off_t(st.st_size) : off_t(-1);
    };
    const off_t oldSize = off_t(oldBytes_.size()), half = off_t(newBytes_.size() / 2);
    const struct {
        const char* name;
        std::function<bool()> now;
        bool damages; // else the document is whole and the backup is left
    } moments[] = {
        {"backed up", [&] { return size(backup_) > 0; }, false},
        {"cut", [&] { return size(path_) != oldSize; }, true},
        {"rewritten halfway", [&] { return size(path_) != oldSize && size(path_) >= half; }, true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            Prepare(false);
            const bool killed = KillWhen(moment.now);
            const bool damaged =
                CheckFolder("attempt " + std::to_string(attempt), killed ? SIGKILL : 0, false);
            caught =
                moment.damages ? damaged : !damaged && ReadFile(path_) == oldBytes_ && fs::exists(backup_);
        }
        ASSERT_TRUE(caught) << "no kill came at that moment";

        const std::string held = ReadFile(backup_);
        double seconds = 0;
        RunChild([&] { Save(); }, 0, {}, seconds);
        CheckFolder("saved again", SIGKILL, false);
        EXPECT_EQ(Entries(Out), (std::set<std::string>{"doc.lmd", "doc.lmd~"}));
        EXPECT_TRUE(ReadFile(path_) == newBytes_);
        EXPECT_TRUE(ReadFile(backup_) == held) << "the backup left was written over";
        EXPECT_EQ(FindBackup(path_), backup_);
    }
}
