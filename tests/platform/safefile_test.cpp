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
