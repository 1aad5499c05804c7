// Slices encoded on worker threads: the files, their bytes and the failures are those of one thread.
#include "GenerateFixture.h"
#include "platform/io/SafeFile.h"
#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/resource.h>

using namespace gentest;

namespace {

// What a generation leaves behind: its failure and every regular file below the output folder.
struct Outcome {
    std::string Error;
    std::map<std::string, std::string> Files; // path below the folder -> bytes
};

// A slice of the walk: its file's stem and its region of the picture.
struct Slice {
    std::string Stem;
    TRect Region;
};

constexpr int kCell = 40;
constexpr int kCols = 8;
constexpr int kRows = 6;
constexpr int kSubRow = 2;
constexpr int kSubCol = 3;
constexpr int kSubCell = 20;

// The slices of the grid made by GenerateParallel::MakeGrid, in the order of the walk.
std::vector<Slice> WalkOrder() {
    std::vector<Slice> order;
    int n = 0;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c, ++n) {
            const int x = (c - 1) * kCell, y = (r - 1) * kCell;
            if (r == kSubRow && c == kSubCol) {
                for (int k = 0; k < 4; ++k)
                    order.push_back({"P_C3R2_" + std::to_string(k),
                                     Bounds(x + k % 2 * kSubCell, y + k / 2 * kSubCell, kSubCell, kSubCell)});
                continue;
            }
            order.push_back({"P_" + std::to_string(n), Bounds(x, y, kCell, kCell)});
        }
    return order;
}

// Few colours everywhere (a GIF can be made of every cell), except in bad: a colour per pixel.
std::unique_ptr<TBitmap> FewColours(const TRect& bad = {}) {
    return MakePicture(kCols * kCell, kRows * kCell, [&](int x, int y) -> uint32_t {
        if (x >= bad.Left && x < bad.Right && y >= bad.Top && y < bad.Bottom) return CoordColor(x, y);
        static const uint32_t colours[] = {0x102030, 0xF0E0D0, 0x00FF00, 0x808080,
                                           0xFF0000, 0x0000FF, 0x123456};
        return colours[(x / 5 + y / 7) % 7];
    });
}

} // namespace

class GenerateParallel : public GenerateTest {
protected:
    void SetUp() override {
        GenerateTest::SetUp();
        Options().GenHTML = true;
    }

    TImageSliceGrid& MakeGrid(const TBitmap& picture) {
        TImageSliceGrid& g = NewGrid(picture, std::vector<int>(kCols, kCell), std::vector<int>(kRows, kCell));
        SubDoc(g, kSubRow, kSubCol, {kSubCell, kSubCell}, {kSubCell, kSubCell});
        return g;
    }

    // Generates into a fresh folder in which the given slices' files are blocked by folders.
    Outcome Run(TImageSliceGrid& g, int threads, const std::vector<std::string>& blocked = {}) {
        ThreadsScope scope(threads);
        fs::remove_all(Out);
        fs::create_directories(Out + "/images");
        for (const std::string& path : blocked)
            fs::create_directory(Out + "/images/" + path);
        Outcome outcome;
        try {
            g.GenerateImages(Out, "P");
        } catch (const std::exception& e) {
            outcome.Error = e.what();
        }
        outcome.Files = FilesBelow(Out);
        return outcome;
    }

    static void ExpectSame(const Outcome& serial, const Outcome& threaded) {
        EXPECT_EQ(threaded.Error, serial.Error);
        std::vector<std::string> a, b;
        for (const auto& [name, bytes] : serial.Files)
            a.push_back(name);
        for (const auto& [name, bytes] : threaded.Files)
            b.push_back(name);
        ASSERT_EQ(b, a);
        for (const auto& [name, bytes] : serial.Files)
            EXPECT_TRUE(threaded.Files.at(name) == bytes) << name << " differs";
    }
};

// Every format, with and without its variant (progressive JPEG, interlaced GIF with transparency):
// the same files with the same bytes whatever the number of threads.
TEST_F(GenerateParallel, SameFilesAsOneThread) {
    auto pic = FewColours();
    TImageSliceGrid& g = MakeGrid(*pic);
    for (int type : {0, 1, 2})
        for (bool variant : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(type) + (variant ? " variant" : ""));
            Options().SaveAsType = type;
            Options().JPGUseProg = variant;
            Options().GIFUseProg = variant;
            Options().GIFTrans = variant;
            Options().GIFTransColor = RGB(0, 255, 0);
            const Outcome serial = Run(g, 0);
            EXPECT_EQ(serial.Error, "");
            EXPECT_EQ(serial.Files.size(), WalkOrder().size() + 1); // and the page
            ExpectSame(serial, Run(g, 4));
            ExpectSame(serial, Run(g, -1));
        }
}

// A failure at every slice in turn, with a second, different one two slices later: the first is
// reported, the files before it are written and no file after it is created, as with one thread.
// Writing fails on a file blocked by a folder; encoding on a slice of too many colours for a GIF.
TEST_F(GenerateParallel, FailureAtEverySliceInTurn) {
    Options().SaveAsType = 2;
    const std::vector<Slice> order = WalkOrder();
    for (size_t k = 0; k < order.size(); ++k)
        for (bool writeFirst : {true, false}) {
            SCOPED_TRACE(order[k].Stem + (writeFirst ? " blocked" : " too many colours"));
            const size_t second = k + 2;
            TRect bad;
            std::vector<std::string> blocked;
            if (writeFirst) {
                blocked.push_back(order[k].Stem + ".gif");
                if (second < order.size()) bad = order[second].Region;
            } else {
                bad = order[k].Region;
                if (second < order.size()) blocked.push_back(order[second].Stem + ".gif");
            }
            auto pic = FewColours(bad);
            TImageSliceGrid& g = MakeGrid(*pic);

            const Outcome serial = Run(g, 0, blocked);
            EXPECT_EQ(serial.Error, writeFirst
                                        ? "Cannot create file " + Out + "/images/" + order[k].Stem + ".gif"
                                        : "Color table overflow");
            std::vector<std::string> before, written;
            for (size_t i = 0; i < k; ++i)
                before.push_back("images/" + order[i].Stem + ".gif");
            std::sort(before.begin(), before.end());
            for (const auto& [name, bytes] : serial.Files)
                written.push_back(name);
            EXPECT_EQ(written, before);
            ExpectSame(serial, Run(g, 4, blocked));
        }
}

// The page fails to grow past a file-size limit while slices are still in progress: the slices the
// walk had reached are written all the same, as with one thread, and none after them.
TEST_F(GenerateParallel, PageFailureKeepsTheSlicesBeforeIt) {
    Options().SaveAsType = 2;
    auto pic = FewColours();
    // 10 x 10 slices of a few hundred bytes; the page passes 64 KiB, its first write, near cell 900.
    TImageSliceGrid& g = NewGrid(*pic, std::vector<int>(32, 10), std::vector<int>(24, 10));
    const int cells = 32 * 24;
    std::string outcome[2];
    for (int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        ChildResult child = RunInChild([&]() -> std::string {
            IgnoreFileSizeSignal();
            rlimit size{32 << 10, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) return "no file-size limit";
            Outcome o = Run(g, threads);
            std::string text = o.Error + "\n";
            for (int i = 0; i < cells; ++i)
                if (o.Files.count("images/P_" + std::to_string(i) + ".gif")) text += std::to_string(i) + " ";
            return text + "\n" + std::to_string(o.Files.size());
        });
        ASSERT_TRUE(child.exited) << child.signal;
        outcome[threads ? 1 : 0] = child.text;
    }
    EXPECT_EQ(outcome[1], outcome[0]);
    // The failure, then the slices 0 .. n-1 for some n short of all, and nothing else.
    std::istringstream serial(outcome[0]);
    std::string error, numbers, count;
    std::getline(serial, error);
    std::getline(serial, numbers);
    std::getline(serial, count);
    EXPECT_EQ(error, "Stream write error");
    std::istringstream list(numbers);
    int n = 0;
    for (int i; list >> i; ++n)
        ASSERT_EQ(i, n);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, cells);
    EXPECT_EQ(count, std::to_string(n));
}
