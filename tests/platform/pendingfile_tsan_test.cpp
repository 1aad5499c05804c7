// Files written on several threads at once and put in place in turn by one: the modes new files get
// from the mask, an existing file's mode kept, and nothing left of files not put in place.
#include "platform/base/Exceptions.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"
#include "platform/support/FileModes.h"
#include "platform/support/PixelCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

QStringList Entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(PendingFile, WrittenOnThreadsPlacedInTurn) {
    ptest::MaskScope mask(027);
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    constexpr int kFiles = 512;
    ptest::WriteFile(base + "f7", {1});
    ASSERT_EQ(::chmod((base + "f7").c_str(), 0604), 0);
    std::vector<std::unique_ptr<TPendingFile>> files;
    for (int i = 0; i < kFiles; ++i)
        files.push_back(std::make_unique<TPendingFile>(base + "f" + std::to_string(i)));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&files, t] {
            for (int i = t; i < kFiles; i += 8)
                files[size_t(i)]->Write([i](TStream& s) { s.WriteBuffer(&i, sizeof i); }, false);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(::umask(027), 027u);      // the mask itself is untouched
    for (int i = 0; i < kFiles; i += 2) // every other one in place, the rest dropped
        files[size_t(i)]->Commit();
    files.clear();
    EXPECT_EQ(Entries(dir).size(), size_t(kFiles / 2) + 1); // and f7, not replaced
    for (int i = 0; i < kFiles; i += 2) {
        const std::string path = base + "f" + std::to_string(i);
        EXPECT_EQ(ptest::ModeBits(path), 0640u) << path;
        std::vector<uint8_t> bytes = ptest::ReadFile(path);
        ASSERT_EQ(bytes.size(), sizeof i);
        EXPECT_EQ(*reinterpret_cast<const int*>(bytes.data()), i);
    }
    EXPECT_EQ(ptest::ReadFile(base + "f7"), std::vector<uint8_t>{1});
}

TEST(PendingFile, TargetBlockedAfterWritingIsNotReplaced) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/slice.bmp";
    ptest::WriteFile(path, {5});
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    {
        TPendingFile file(path);
        file.Write([](TStream& s) { s.WriteBuffer("new", 3); }, false);
        ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
        try {
            file.Commit();
            ADD_FAILURE() << "replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + path);
        }
    }
    EXPECT_EQ(ptest::ReadFile(path), std::vector<uint8_t>{5});
    EXPECT_EQ(Entries(dir), QStringList{"slice.bmp"});
}
