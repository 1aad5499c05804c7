/*
 * Runs WriteFileSafely, and TJPEGImage::SaveToFile, against real files in temporary folders. A
 * case usually puts a known file in place, lets a callback write new bytes or fail, and then
 * compares content, mode bits and the names in the folder. The last comparison matters as much as
 * the first two, since a stray helper file beside the target would fail the test. Refused targets
 * and links are looked at with lstat, so that what stands under the name itself is judged.
 */
#include "platform/base/Exceptions.h"
#include "platform/formats/JPEGImage.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/support/FileModes.h"
#include "platform/support/PixelCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden names are included so that a leftover dot file shows up. Comparing the result with a
// one-name list therefore proves both that the target exists and that no other regular file was
// left behind.
QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(WriteFileSafely, FailureHalfWayKeepsTheOldFile) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/doc.lmd";
    std::vector<uint8_t> old(70000);
    // The pattern repeats only every 256 bytes (i = 9 gives 279, stored as 23), so shifted or
    // partly overwritten content cannot compare equal.
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = uint8_t(i * 31);
    ptest::WriteFile(path, old);
    EXPECT_THROW(WriteFileSafely(path,
                                 [](TStream& s) {
                                     // The 50000 bytes reach the stream before the throw, so the
                                     // failure comes in the middle of a save. Written straight
                                     // over the old 70000 bytes, they would leave a mixture that
                                     // the comparison below catches.
                                     std::vector<uint8_t> junk(50000, 0xAB);
                                     s.WriteBuffer(junk.data(), int64_t(junk.size()));
                                     throw EWriteError("Stream write error");
                                 }),
                 EWriteError);
    EXPECT_EQ(ptest::ReadFile(path), old);
    EXPECT_EQ(Entries(dir), QStringList{"doc.lmd"});
}

TEST(WriteFileSafely, SuccessReplacesAndKeepsPermissions) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/page.html";
    ptest::WriteFile(path, {1, 2, 3});
    // Set by chmod because the process's mask would cut a mode given at creation. 0640 also
    // differs from the 0644 a new file gets under the usual mask 022, so a mode that was not
    // carried over is noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileSafely(path, [](TStream& s) { s.WriteBuffer("new", 3); });
    EXPECT_EQ(ptest::ReadFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir), QStringList{"page.html"});
}

TEST(WriteFileSafely, GraphicThatCannotEncodeKeepsTheOldFile) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/slice.jpg";
    ptest::WriteFile(path, {9, 9, 9});
    TJPEGImage empty; // nothing to encode
    EXPECT_THROW(empty.SaveToFile(path), EJPEGError);
    EXPECT_EQ(ptest::ReadFile(path), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(Entries(dir), QStringList{"slice.jpg"});
    // The callback does nothing, so the error can only come from creating a file in a folder that
    // does not exist.
    EXPECT_THROW(WriteFileSafely(dir.path().toStdString() + "/missing/x.bmp", [](TStream&) {}),
                 EFCreateError);
}

TEST(WriteFileSafely, FilesThatMayNotBeWrittenAreNotReplaced) {
    // By their mode bits, so also for root (whom access() lets write anything); a folder or a pipe
    // under the name is not replaced by a file either.
    struct Case {
        const char* name;
        const char* kind;
        // chmod sets this exactly for files, while mkdir and mkfifo apply the mask to it; the
        // checks compare with the mode found beforehand, not with this value. 0466 is the telling
        // case: 0466 & 0222 is 0022, so asking for any write bit would let it through, but 0466 &
        // 0200 is 0.
        mode_t mode;
    } cases[] = {{"readonly.lmd", "file", 0444},
                 {"owner_readonly.html", "file", 0466},
                 {"none.bmp", "file", 0000},
                 {"folder.lmd", "folder", 0755},
                 {"pipe.html", "pipe", 0666}};
    for (const Case& tc : cases) {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/" + tc.name;
        const std::string kind = tc.kind;
        if (kind == "folder") {
            ASSERT_EQ(::mkdir(path.c_str(), tc.mode), 0);
        } else if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(path.c_str(), tc.mode), 0);
        } else {
            ptest::WriteFile(path, {4, 5, 6});
            ASSERT_EQ(::chmod(path.c_str(), tc.mode), 0);
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        try {
            WriteFileSafely(path, [](TStream& s) { s.WriteBuffer("new", 3); });
            // Records the failure without leaving the loop body, so the checks below still tell
            // what became of the file.
            ADD_FAILURE() << tc.name << ": replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path) << tc.name;
        }
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A file renamed over the name would bring its own inode, so an equal number shows that
        // the same object still stands there, even if content and mode had been copied.
        EXPECT_EQ(after.st_ino, before.st_ino) << tc.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << tc.name;
        // Only regular files are read back: a folder has no bytes to read, and opening a pipe for
        // reading would wait for a writer.
        if (kind == "file") {
            EXPECT_EQ(ptest::ReadFile(path), (std::vector<uint8_t>{4, 5, 6})) << tc.name;
        }
        // Entries would miss the folder and the pipe; AllEntries and System bring them in, along
        // with leftovers of those kinds.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{tc.name})
            << tc.name;
    }
}

// A regular file's permission bits are kept without its set-id and sticky bits; a link is replaced
// by a file of a new file's mode, whatever its target, which is left as it was.
TEST(WriteFileSafely, ModeOfTheNewFile) {
    // Fixes what a new file's mode is for the link cases: 0666 without 022 is 0644.
    ptest::MaskScope mask(022);
    struct Case {
        const char* name;
        bool link; // the name is a link to the file of that mode, outside the folder
        mode_t mode;
        // For a regular file this is mode & 0777, so 06777 gives 0777 and 01644 gives 0644. The
        // mask must not be applied to kept bits, or the 0777 would come out as 0755.
        mode_t expected;
    } cases[] = {{"kept", false, 0640, 0640},
                 {"set-id bits dropped", false, 06777, 0777},
                 {"sticky bit dropped", false, 01644, 0644},
                 {"link to a set-id file", true, 06777, 0644},
                 {"link to a read-only file", true, 0444, 0644},
                 {"link to a private file", true, 0600, 0644}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The link's target lives in a folder of its own, so the listing of dir must hold
        // slice.bmp alone in every case.
        QTemporaryDir outside, dir;
        const std::string target = outside.path().toStdString() + "/target";
        const std::string path = dir.path().toStdString() + "/slice.bmp";
        // The bytes go in before the chmod, since a mode such as 0444 would stop an ordinary user
        // from writing them afterwards.
        ptest::WriteFile(tc.link ? target : path, {7, 7});
        ASSERT_EQ(::chmod((tc.link ? target : path).c_str(), tc.mode), 0);
        if (tc.link) {
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        }
        WriteFileSafely(
            path, [](TStream& s) { s.WriteBuffer("new", 3); }, false);
        struct stat st {};
        // lstat and not stat: through a link that was still there, stat would report the target as
        // a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, tc.expected);
        EXPECT_EQ(ptest::ReadFile(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
        EXPECT_EQ(Entries(dir), QStringList{"slice.bmp"});
        if (tc.link) {
            EXPECT_EQ(ptest::ReadFile(target), (std::vector<uint8_t>{7, 7}));
            EXPECT_EQ(ptest::ModeBits(target), tc.mode);
        }
    }
}

// Where the folder's filesystem has unnamed files, nothing has a name beside the target before the
// data are complete.
TEST(WriteFileSafely, NoNameWhileWriting) {
    QTemporaryDir dir;
    // O_TMPFILE makes a file without a name in the folder's filesystem. Where that fails the test
    // is skipped, as the promise it checks does not hold there.
    const int probe = ::open(dir.path().toLocal8Bit().constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files on this filesystem";
    ::close(probe);
    // The order matters because both passes share the folder: the first needs doc.lmd to be absent
    // and leaves it behind, the second resets it to a known byte.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "over an old file" : "a new file");
        const std::string path = dir.path().toStdString() + "/doc.lmd";
        if (exists) ptest::WriteFile(path, {1});
        const QStringList before = Entries(dir);
        QStringList during;
        WriteFileSafely(path, [&](TStream& s) {
            s.WriteBuffer("new", 3);
            // Taken inside the callback after the data were handed over, the last moment at which
            // a named temporary file could be seen from here.
            during = Entries(dir);
        });
        EXPECT_EQ(during, before);
        EXPECT_EQ(Entries(dir), QStringList{"doc.lmd"});
    }
}
