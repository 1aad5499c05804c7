/*
 * Runs WriteFileSafely on real files in temporary folders and judges it from outside, by the
 * bytes, the mode bits and the names left in the folder. Each test first puts an entry under the
 * target name, then tries a write through the callback and compares with what was there. A write
 * that fails must leave the previous entry and nothing beside it. One that succeeds must leave the
 * new bytes under the old permissions.
 */
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/JPEGImage.h"
#include "platform/SafeFile.h"
#include "platform/Streams.h"
#include "platform/support/PixelCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Hidden names count too, so a leftover temporary file whose name starts with a dot would also
// fail the comparison.
QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(WriteFileSafely, FailureHalfWayKeepsTheOldFile) {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/doc.lmd";
    std::vector<uint8_t> old(70000);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = uint8_t(i * 31);
    ptest::WriteFile(path, old);
    EXPECT_THROW(WriteFileSafely(path,
                                 [](TStream& s) {
                                     std::vector<uint8_t> junk(50000, 0xAB);
                                     s.WriteBuffer(junk.data(), int64_t(junk.size()));
                                     // Thrown only after 50000 bytes went into the stream, so the
                                     // failure comes with output already produced. An overwrite in
                                     // place would show at byte 0: 0xAB instead of 0.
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
    // Set by chmod because the umask shapes the mode of a new file. 0640 also differs from the
    // common default 0644, so a file created afresh would be noticed.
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
    EXPECT_THROW(WriteFileSafely(dir.path().toStdString() + "/missing/x.bmp", [](TStream&) {}),
                 EFCreateError);
}

TEST(WriteFileSafely, FilesThatMayNotBeWrittenAreNotReplaced) {
    // By their mode bits, so also for root (whom access() lets write anything); a folder or a pipe
    // under the name is not replaced by a file either.
    struct Case {
        const char* name;
        const char* kind;
        // 0466 lets group and others write but not the owner, so a check for just any write bit
        // would wrongly accept it.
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
        // The baseline is read back rather than taken from the table: the umask may clear bits in
        // mkdir and mkfifo, as 022 turns the pipe's 0666 into 0644.
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        try {
            WriteFileSafely(path, [](TStream& s) { s.WriteBuffer("new", 3); });
            ADD_FAILURE() << tc.name << ": replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path) << tc.name;
        }
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A file renamed over this one would bring another inode, even with equal bytes and mode.
        EXPECT_EQ(after.st_ino, before.st_ino) << tc.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << tc.name;
        if (kind == "file") {
            EXPECT_EQ(ptest::ReadFile(path), (std::vector<uint8_t>{4, 5, 6})) << tc.name;
        }
        // QDir::System is needed for the pipe to be listed at all.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{tc.name})
            << tc.name;
    }
}
