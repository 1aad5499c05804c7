// Each step of replacing a file made to fail as the system would, or another file put at the name
// just before the exchange: the name keeps the old file (or what was put there) or gets the new one,
// the failure is raised, and no temporary file is left in the folder.
#include "platform/io/FileFaults.h"
#include "platform/support/FileModes.h"
#include "platform/support/FileReplacers.h"
#include "platform/support/TextFiles.h"
#include "support/FileFaultScope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using ptest::Raised;
using ptest::Replacer;

namespace {

// Every name in the folder, hidden ones too.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// What stands at path: a FIFO, a folder and what it holds, or a file and its bytes.
std::string Standing(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (!S_ISDIR(st.st_mode))
        return (S_ISREG(st.st_mode) ? "a file: " : "something else: ") + ptest::ReadText(path);
    std::string standing = "a folder:";
    for (const std::string& name : Entries(path))
        standing += " " + name + " = " + ptest::ReadText(path + "/" + name);
    return standing;
}

// Whether files made unnamed in dir can be given a name, by their descriptor or through /proc.
bool UnnamedFilesIn(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char proc[48];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const std::string probe = dir + "/probe";
    const bool named = ::linkat(fd, "", AT_FDCWD, probe.c_str(), AT_EMPTY_PATH) == 0 ||
                       ::linkat(AT_FDCWD, proc, AT_FDCWD, probe.c_str(), AT_SYMLINK_FOLLOW) == 0;
    ::close(fd);
    if (named) ::unlink(probe.c_str());
    return named;
}

std::string StepName(TFileStep step) {
    static const std::map<TFileStep, const char*> names{{TFileStep::CreateUnnamed, "CreateUnnamed"},
                                                        {TFileStep::CreateNamed, "CreateNamed"},
                                                        {TFileStep::Write, "Write"},
                                                        {TFileStep::Link, "Link"},
                                                        {TFileStep::Rename, "Rename"}};
    const auto found = names.find(step);
    return found == names.end() ? "step " + std::to_string(int(step)) : found->second;
}

std::string ErrorName(int err) {
    static const std::map<int, const char*> names{{0, "no error"},   {ENOSPC, "ENOSPC"}, {EDQUOT, "EDQUOT"},
                                                  {EIO, "EIO"},      {EACCES, "EACCES"}, {EPERM, "EPERM"},
                                                  {ENOENT, "ENOENT"}};
    const auto found = names.find(err);
    return found == names.end() ? std::to_string(err) : found->second;
}

// The temporary files a write goes through: unnamed ones; hidden named ones, as where the filesystem
// has no unnamed files; or unnamed ones that cannot be linked (as under a security module), whose
// data then move to hidden ones.
enum class Temporaries { Unnamed, Named, Unlinkable };

const char* TemporariesName(Temporaries temporaries) {
    return temporaries == Temporaries::Unnamed ? "unnamed files"
           : temporaries == Temporaries::Named ? "named files"
                                               : "unnamed files that cannot be linked";
}

// A fault making step fail with err (counted in hits), with the temporary files as given.
std::function<int(TFileStep, const std::string&)> StepFault(TFileStep step, int err, Temporaries temporaries,
                                                            int& hits) {
    return [=, &hits](TFileStep at, const std::string&) {
        if (at == step) {
            ++hits;
            return err;
        }
        if (temporaries == Temporaries::Named && at == TFileStep::CreateUnnamed) return EOPNOTSUPP;
        if (temporaries == Temporaries::Unlinkable && at == TFileStep::Link) return EPERM;
        return 0;
    };
}

struct StepCase {
    TFileStep step;
    int err;
    Temporaries temporaries;
    const char* type;  // of the exception raised
    bool cannotCreate; // "Cannot create file <path>", else "Stream write error"

    std::string Name() const {
        return StepName(step) + " " + ErrorName(err) + ", " + TemporariesName(temporaries);
    }
};

} // namespace

class Replacing : public ::testing::TestWithParam<Replacer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        dir = tmp_.path().toStdString() + "/out";
        ASSERT_TRUE(fs::create_directory(dir));
        name = ptest::FileNameOf(GetParam());
        path = dir + "/" + name;
        old = ptest::OldContent(GetParam(), tmp_.path().toStdString() + "/scratch");
        unnamed = UnnamedFilesIn(dir);
    }

    // The folder emptied, with the old file at the name when oldFile, of that mode.
    void Start(bool oldFile, mode_t mode = 0644) {
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove_all(e.path());
        if (!oldFile) return;
        ptest::WriteText(path, old);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    Raised Replace(const std::string& tag) const { return ptest::Replace(GetParam(), path, tag); }
    bool Holds(const std::string& tag) const {
        return ptest::HoldsTag(GetParam(), ptest::ReadText(path), tag);
    }

    // What the replacer raises in the case: the settings store keeps only the message.
    Raised Expected(const StepCase& tc) const {
        return {GetParam() == Replacer::Settings ? "" : tc.type,
                tc.cannotCreate ? "Cannot create file " + path : "Stream write error"};
    }

    // Cases that need unnamed files are left out where the folder has none; SkipIfAny says which.
    // Replaces the file with the case's step failing: the step is taken and the case's error raised.
    void ReplaceFailing(const StepCase& tc) const {
        int hits = 0;
        Raised raised;
        {
            FaultScope fault(StepFault(tc.step, tc.err, tc.temporaries, hits));
            raised = Replace("new");
        }
        EXPECT_GT(hits, 0) << "the step was not taken";
        EXPECT_EQ(raised, Expected(tc));
    }
    bool Skipped(const StepCase& tc) {
        if (unnamed || tc.temporaries == Temporaries::Named) return false;
        skipped_ += "; " + tc.Name();
        return true;
    }
    void SkipIfAny() {
        if (!skipped_.empty()) GTEST_SKIP() << "no unnamed files in " << dir << ", not run" << skipped_;
    }

    std::string dir, name, path, old;
    bool unnamed = false; // the folder's filesystem has unnamed files

private:
    QTemporaryDir tmp_;
    std::string skipped_;
};

// Over an old file, whichever step fails: the same old file stays at the name and nothing else is
// left in the folder.
TEST_P(Replacing, FailedStepKeepsTheOldFile) {
    using enum Temporaries;
    const StepCase cases[] = {
        {TFileStep::CreateUnnamed, ENOSPC, Unnamed, "EOutOfSpace", false},
        {TFileStep::CreateUnnamed, EDQUOT, Unnamed, "EOutOfSpace", false},
        {TFileStep::CreateNamed, ENOSPC, Named, "EOutOfSpace", false},
        {TFileStep::CreateNamed, EDQUOT, Named, "EOutOfSpace", false},
        {TFileStep::CreateNamed, EACCES, Named, "EFCreateError", true},
        {TFileStep::CreateNamed, ENOSPC, Unlinkable, "EOutOfSpace", false},
        {TFileStep::Write, EIO, Unnamed, "EWriteError", false},
        {TFileStep::Write, ENOSPC, Unnamed, "EOutOfSpace", false},
        {TFileStep::Write, EDQUOT, Unnamed, "EOutOfSpace", false},
        {TFileStep::Write, EIO, Named, "EWriteError", false},
        {TFileStep::Write, ENOSPC, Named, "EOutOfSpace", false},
        {TFileStep::Link, ENOSPC, Unnamed, "EOutOfSpace", false},
        {TFileStep::Link, EDQUOT, Unnamed, "EOutOfSpace", false},
        {TFileStep::Rename, EIO, Unnamed, "EFCreateError", true},
        {TFileStep::Rename, ENOSPC, Unnamed, "EOutOfSpace", false},
        {TFileStep::Rename, EIO, Named, "EFCreateError", true},
        {TFileStep::Rename, ENOSPC, Named, "EOutOfSpace", false},
        {TFileStep::Rename, EIO, Unlinkable, "EFCreateError", true},
        {TFileStep::Rename, ENOSPC, Unlinkable, "EOutOfSpace", false},
    };
    for (const StepCase& tc : cases) {
        SCOPED_TRACE(tc.Name());
        if (Skipped(tc)) continue;
        Start(true, 0640);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ReplaceFailing(tc);
        EXPECT_EQ(ptest::ReadText(path), old);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(Entries(dir), std::set<std::string>{name});
    }
    SkipIfAny();
}

// A link that the system refuses for another reason than room (a security module; no /proc, which
// shows as a missing file) moves the data to a hidden file, and hidden files are used from then on.
TEST_P(Replacing, FileThatCannotBeLinkedIsWrittenNamed) {
    if (!unnamed) GTEST_SKIP() << "no unnamed files in " << dir;
    ptest::MaskScope mask(022);
    for (int err : {EPERM, ENOENT}) {
        for (bool oldFile : {false, true}) {
            SCOPED_TRACE(ErrorName(err) + (oldFile ? ", over an old file" : ", a new file"));
            Start(oldFile, 0640);
            int linkError = err;
            std::map<TFileStep, int> calls;
            FaultScope fault([&](TFileStep step, const std::string&) {
                ++calls[step];
                return step == TFileStep::Link ? linkError : 0;
            });

            EXPECT_EQ(Replace("first"), Raised{});
            EXPECT_GT(calls[TFileStep::Link], 0) << "the step was not taken";
            EXPECT_GT(calls[TFileStep::CreateNamed], 0);
            EXPECT_TRUE(Holds("first")) << ptest::ReadText(path);
            EXPECT_EQ(ptest::ModeBits(path), oldFile ? 0640u : 0644u);
            EXPECT_EQ(Entries(dir), std::set<std::string>{name});

            linkError = 0;
            calls.clear();
            EXPECT_EQ(Replace("second"), Raised{});
            EXPECT_GT(calls[TFileStep::CreateNamed], 0) << "no named temporary";
            EXPECT_EQ(calls[TFileStep::Link], 0);
            EXPECT_TRUE(Holds("second")) << ptest::ReadText(path);
            EXPECT_EQ(Entries(dir), std::set<std::string>{name});

            ResetFileNaming();
            calls.clear();
            EXPECT_EQ(Replace("third"), Raised{});
            EXPECT_GT(calls[TFileStep::CreateUnnamed], 0);
            EXPECT_EQ(calls[TFileStep::CreateNamed], 0) << "still named temporaries";
            EXPECT_TRUE(Holds("third")) << ptest::ReadText(path);
            EXPECT_EQ(Entries(dir), std::set<std::string>{name});
        }
    }
}

// A hidden temporary file is readable by its owner only while the data are written; only then does
// it get the mode it keeps.
TEST_P(Replacing, NamedTemporaryIsPrivateWhileWritten) {
    struct Case {
        const char* name;
        bool oldFile;
        mode_t oldMode;
        mode_t mask;
        mode_t expected;
    } cases[] = {
        {"new file, umask 022", false, 0, 022, 0644},
        {"new file, umask 077", false, 0, 077, 0600},
        {"old file 0640", true, 0640, 022, 0640},
        {"old file 0640, umask 077", true, 0640, 077, 0640},
        {"old file 0666, umask 077", true, 0666, 077, 0666},
        {"private old file", true, 0600, 022, 0600},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Start(tc.oldFile, tc.oldMode);
        ptest::MaskScope mask(tc.mask);
        std::set<std::string> seen; // the hidden files while the data were written, with their modes
        {
            FaultScope fault([&](TFileStep step, const std::string&) {
                if (step == TFileStep::CreateUnnamed) return EOPNOTSUPP;
                if (step != TFileStep::Write) return 0;
                for (const std::string& entry : Entries(dir)) {
                    if (entry == name) continue;
                    struct stat st {};
                    const bool found = ::lstat((dir + "/" + entry).c_str(), &st) == 0;
                    char mode[16];
                    std::snprintf(mode, sizeof mode, " %04o", found ? unsigned(st.st_mode & 07777) : 0u);
                    seen.insert(entry + mode);
                }
                return 0;
            });
            EXPECT_EQ(Replace("new"), Raised{});
        }
        ASSERT_EQ(seen.size(), 1u) << "hidden files while writing: " << ::testing::PrintToString(seen);
        const std::string& entry = *seen.begin();
        const std::string hidden = entry.substr(0, entry.find(' '));
        EXPECT_EQ(hidden.rfind("." + name + ".", 0), 0u) << hidden;
        EXPECT_EQ(hidden.size(), name.size() + 2 + 6) << hidden;
        EXPECT_EQ(entry.substr(hidden.size()), " 0600") << hidden;
        EXPECT_TRUE(Holds("new")) << ptest::ReadText(path);
        EXPECT_EQ(ptest::ModeBits(path), tc.expected);
        EXPECT_EQ(Entries(dir), std::set<std::string>{name});
    }
}

// A new file that cannot be named: nothing gets the name, nothing else is left.
TEST_P(Replacing, NewFileThatCannotBeNamedIsNotLeft) {
    using enum Temporaries;
    const StepCase cases[] = {
        {TFileStep::Link, ENOSPC, Unnamed, "EOutOfSpace", false},
        {TFileStep::Link, EDQUOT, Unnamed, "EOutOfSpace", false},
        {TFileStep::CreateNamed, ENOSPC, Unlinkable, "EOutOfSpace", false},
        {TFileStep::Rename, ENOSPC, Unlinkable, "EOutOfSpace", false},
        {TFileStep::Rename, EIO, Unlinkable, "EFCreateError", true},
        {TFileStep::Rename, ENOSPC, Named, "EOutOfSpace", false},
    };
    for (const StepCase& tc : cases) {
        SCOPED_TRACE(tc.Name());
        if (Skipped(tc)) continue;
        Start(false);
        ReplaceFailing(tc);
        EXPECT_EQ(Entries(dir), std::set<std::string>{});
    }
    SkipIfAny();
}

// Just before the exchange, the old file is moved away (or removed) and a folder holding a file, or
// a FIFO, put at the name: what comes out of the exchange is not the file examined, so it goes back.
// The intruder stays with what it holds, the moved file is untouched, no hidden name is left.
TEST_P(Replacing, FileSwappedBeforeTheExchangeIsPutBack) {
    const fs::path aside = fs::path(dir).parent_path() / "moved";
    for (Temporaries temporaries : {Temporaries::Unnamed, Temporaries::Named, Temporaries::Unlinkable}) {
        for (bool fifo : {false, true}) {
            for (bool moved : {true, false}) {
                const StepCase tc{TFileStep::Rename, 0, temporaries, "EFCreateError", true};
                SCOPED_TRACE(tc.Name() + (fifo ? ", a FIFO put" : ", a folder put") +
                             (moved ? " after moving the old file" : " after removing the old file"));
                if (Skipped(tc)) continue;
                Start(true, 0640);
                fs::remove(aside);
                struct stat before {};
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                int swaps = 0;
                Raised raised;
                {
                    FaultScope fault([&](TFileStep step, const std::string& at) {
                        if (temporaries == Temporaries::Named && step == TFileStep::CreateUnnamed)
                            return EOPNOTSUPP;
                        if (temporaries == Temporaries::Unlinkable && step == TFileStep::Link) return EPERM;
                        if (step != TFileStep::Rename || at != path || swaps++ > 0) return 0;
                        if (moved ? ::rename(path.c_str(), aside.c_str()) : ::unlink(path.c_str()))
                            return EIO;
                        if (fifo) return ::mkfifo(path.c_str(), 0644) == 0 ? 0 : EIO;
                        if (::mkdir(path.c_str(), 0755) != 0) return EIO;
                        ptest::WriteText(path + "/held.txt", "held");
                        return 0;
                    });
                    raised = Replace("new");
                }
                EXPECT_GT(swaps, 0) << "the exchange was not reached";
                EXPECT_EQ(raised, Expected(tc));
                EXPECT_EQ(Entries(dir), std::set<std::string>{name});
                EXPECT_EQ(Standing(path), fifo ? "a FIFO" : "a folder: held.txt = held");
                if (!moved) continue;
                EXPECT_EQ(Standing(aside), "a file: " + old);
                struct stat st {};
                EXPECT_EQ(::lstat(aside.c_str(), &st), 0);
                EXPECT_EQ(st.st_ino, before.st_ino);
                EXPECT_EQ(st.st_mode & 07777, 0640u);
            }
        }
    }
    SkipIfAny();
}

INSTANTIATE_TEST_SUITE_P(Writers, Replacing,
                         ::testing::Values(Replacer::Picture, Replacer::Page, Replacer::Slice,
                                           Replacer::Document, Replacer::Settings),
                         [](const auto& info) { return std::string(ptest::ReplacerName(info.param)); });
