// A generation on a nearly full disk: what fits one slice at a time is written whatever the number of
// encoder threads, and what does not fails as it would one slice at a time.
#include "GenerateFixture.h"
#include "support/FileFaultScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace gentest;

namespace {

constexpr int kCell = 170; // a Windows bitmap of about 85 KiB
constexpr int kCells = 10;
// The room a file of bytes takes on a tmpfs: whole pages.
int64_t Blocks(int64_t bytes) {
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
}

} // namespace

// A grid of 10 x 10 equal slices, generated once into the ordinary output folder, and a small
// filesystem mounted for the test.
class GenerateOnSmallDisk : public GenerateTest {
protected:
    void SetUp() override {
        GenerateTest::SetUp();
        Options().GenHTML = true;
        Options().SaveAsType = 0;
        picture_ = MakePicture(kCells * kCell, kCells * kCell, CoordColor);
        grid_ = &NewGrid(*picture_, std::vector<int>(kCells, kCell), std::vector<int>(kCells, kCell));
        grid_->GenerateImages(Out, "P");
        Roomy = FilesBelow(Out);
        ASSERT_EQ(Roomy.size(), size_t(kCells * kCells + 1));
        Slice = Blocks(int64_t(Roomy.at("images/P_0.bmp").size()));
        Small = Scratch + "/small";
        fs::create_directory(Small);
    }
    void TearDown() override {
        if (mounted_) {
            EXPECT_EQ(::umount2(Small.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        GenerateTest::TearDown();
    }

    // Mounts a filesystem of the given bytes on Small; "" or why it cannot.
    std::string Mount(int64_t bytes) {
        const std::string size = "size=" + std::to_string(bytes);
        const unsigned long flags = mounted_ ? MS_REMOUNT : 0;
        if (::mount("tmpfs", Small.c_str(), "tmpfs", flags, size.c_str()) != 0)
            return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        mounted_ = true;
        return "";
    }
    static int64_t Used(const std::string& dir) {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(dir.c_str(), &st), 0);
        return int64_t(st.f_blocks - st.f_bfree) * int64_t(st.f_frsize);
    }
    // Mounts a roomy filesystem on Small holding the files of the ordinary folder; "" or why it cannot.
    std::string LayOldFiles() {
        if (std::string why = Mount(int64_t(64) << 20); !why.empty()) return why;
        fs::remove_all(Small + "/images");
        fs::remove(Small + "/P.html");
        fs::copy(Out, Small, fs::copy_options::recursive);
        return "";
    }
    // Leaves room on Small for the given bytes beside what it holds.
    void LeaveRoom(int64_t room) { ASSERT_EQ(Mount(Used(Small) + room), ""); }

    // Generates into Small; returns the failure or "".
    std::string Generate() {
        try {
            grid_->GenerateImages(Small, "P");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::map<std::string, std::string> Roomy; // the files of the ordinary folder
    int64_t Slice = 0;                        // the room a slice takes
    std::string Small;

private:
    std::unique_ptr<TBitmap> picture_;
    TImageSliceGrid* grid_ = nullptr;
    bool mounted_ = false;
};

// The old files regenerated over themselves with room for two more slices: each slice is written
// beside its old file, so one at a time fits where the window of the threads does not.
TEST_F(GenerateOnSmallDisk, RegenerationThatFitsOneSliceAtATime) {
    for (int threads : {0, 4, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        if (const std::string why = LayOldFiles(); !why.empty()) GTEST_SKIP() << why;
        LeaveRoom(2 * Slice);
        ThreadsScope scope(threads);
        EXPECT_EQ(Generate(), "");
        EXPECT_TRUE(FilesBelow(Small) == Roomy) << "not the files of the ordinary folder";
    }
}

// Room for five slices and a half on an empty disk: the first five are written, the sixth fails as
// it would one slice at a time, and nothing else is left, not even a temporary file.
TEST_F(GenerateOnSmallDisk, FailureOneSliceAtATime) {
    constexpr int kFit = 5;
    for (int threads : {0, 4, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        if (const std::string why = Mount(int64_t(64) << 20); !why.empty()) GTEST_SKIP() << why;
        fs::remove_all(Small + "/images");
        fs::remove(Small + "/P.html");
        fs::create_directory(Small + "/images");
        LeaveRoom(kFit * Slice + Slice / 2);
        const int64_t before = Used(Small);
        ThreadsScope scope(threads);
        EXPECT_EQ(Generate(), "Stream write error");
        std::map<std::string, std::string> want;
        for (int i = 0; i < kFit; ++i) {
            const std::string name = "images/P_" + std::to_string(i) + ".bmp";
            want[name] = Roomy.at(name);
        }
        EXPECT_TRUE(FilesBelow(Small) == want) << "not the first slices alone";
        EXPECT_EQ(Used(Small) - before, kFit * Slice) << "not the room of the first slices alone";
    }
}

// Regenerated over themselves with two inodes to spare (the page's temporary file and one slice's):
// no room for the threads' temporary files is no room for their data.
TEST_F(GenerateOnSmallDisk, RegenerationWithFewFilesToSpare) {
    for (int threads : {0, 4, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        if (const std::string why = LayOldFiles(); !why.empty()) GTEST_SKIP() << why;
        struct statvfs st {};
        ASSERT_EQ(::statvfs(Small.c_str(), &st), 0);
        const std::string inodes = "nr_inodes=" + std::to_string(st.f_files - st.f_ffree + 2);
        ASSERT_EQ(::mount("tmpfs", Small.c_str(), "tmpfs", MS_REMOUNT, inodes.c_str()), 0)
            << std::strerror(errno);
        ThreadsScope scope(threads);
        EXPECT_EQ(Generate(), "");
        EXPECT_TRUE(FilesBelow(Small) == Roomy) << "not the files of the ordinary folder";
        ASSERT_EQ(::mount("tmpfs", Small.c_str(), "tmpfs", MS_REMOUNT, "nr_inodes=100000"), 0)
            << std::strerror(errno);
    }
}

// No room for a name, once, while the threads' files wait: the rest go one at a time. Without
// threads that is a failure, as it is for the data, and the old slice stays.
TEST_F(GenerateOnSmallDisk, NoRoomForANameOnce) {
    for (int threads : {0, 4, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        if (const std::string why = LayOldFiles(); !why.empty()) GTEST_SKIP() << why;
        std::atomic<int> links{0};
        FaultScope fault([&links](TFileStep step, const std::string& path) {
            const bool slice = path.find("/images/") != std::string::npos;
            return step == TFileStep::Link && slice && links.fetch_add(1) == 7 ? ENOSPC : 0;
        });
        ThreadsScope scope(threads);
        EXPECT_EQ(Generate(), threads == 0 ? "Stream write error" : "");
        EXPECT_TRUE(FilesBelow(Small) == Roomy) << "not the files of the ordinary folder";
        EXPECT_GT(links.load(), threads == 0 ? 7 : int(Roomy.size()) - 1);
    }
}
