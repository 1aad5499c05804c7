// Hostile GIFs of very many frames or extensions load, save and are freed within bounded time and
// memory: each runs in a child process under a CPU-time limit far above what linear work needs.
#include "gif/GIFExtensions.h"
#include "gif/support/GIFTestSupport.h"
#include "support/ChildRun.h"

#include <gtest/gtest.h>

using namespace giftest;

namespace {

// Logical screen 1 x 1 with a global table of two colours.
const Bytes kHeader = Hex("47 49 46 38 39 61 01 00 01 00 80 00 00 00 00 00 FF FF FF");
// A 1 x 1 image: descriptor, code size 2, the codes clear, 1, end, terminator.
const Bytes kImage = Hex("2C 00 00 00 00 01 00 01 00 00 02 02 4C 01 00");
const Bytes kComment = Hex("21 FE 00");
const Bytes kGraphicControl = Hex("21 F9 04 05 0A 00 01 00");
const Bytes kLoop = Hex("21 FF 0B 4E 45 54 53 43 41 50 45 32 2E 30 03 01 00 00 00");
const Bytes kPlainText = Hex("21 01 0C 00 00 00 00 01 00 01 00 01 01 00 01 01 61 00");

// The header, count copies of the units, then the end.
Bytes Gif(const std::vector<Bytes>& units, int count, const Bytes& end) {
    Bytes gif = kHeader;
    size_t unitSize = 0;
    for (const Bytes& u : units)
        unitSize += u.size();
    gif.reserve(gif.size() + unitSize * size_t(count) + end.size() + 1);
    for (int i = 0; i < count; ++i)
        for (const Bytes& u : units)
            gif.insert(gif.end(), u.begin(), u.end());
    gif.insert(gif.end(), end.begin(), end.end());
    gif.push_back(0x3B);
    return gif;
}

struct CostCase {
    const char* Name;
    Bytes Data;
    int Frames;
    int64_t Extensions;
};
void PrintTo(const CostCase& c, std::ostream* os) {
    *os << c.Name;
}

// Frames, extensions and pixels of an image.
std::string Counts(const TGIFImage& image) {
    int64_t extensions = 0;
    int64_t pixels = 0;
    for (int i = 0; i < image.Frames->Count(); ++i) {
        extensions += image.Frames->GetSubImage(i)->Extensions->Count();
        pixels += image.Frames->GetSubImage(i)->PixelDataSize;
    }
    return std::to_string(image.Frames->Count()) + " frames, " + std::to_string(extensions) +
           " extensions, " + std::to_string(pixels) + " pixels";
}

class LoadCost : public ::testing::TestWithParam<CostCase> {};

// Loads, saves, reads the saved data back and frees both images.
TEST_P(LoadCost, LoadsSavesAndFreesWithinBounds) {
    const CostCase& c = GetParam();
    ChildLimits limits;
    // A linear load takes well under a second here; the sanitizer builds (unoptimised) take a few.
    limits.cpuSeconds = ChildAddressLimitApplies() ? 10 : 30;
    limits.addressSpace = uint64_t(1) << 30;
    const ChildResult r = RunInChild(
        [&] {
            TGIFImage image;
            LoadFromBytes(image, c.Data);
            const std::string loaded = Counts(image);
            TGIFImage again;
            LoadFromBytes(again, SaveToBytes(image));
            if (Counts(again) != loaded) return "saved and read back as " + Counts(again);
            image.Clear();
            again.Clear();
            return image.Frames->Count() == 0 && again.Frames->Count() == 0 ? loaded : "not cleared";
        },
        limits);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << " after " << r.cpuSeconds << " s";
    EXPECT_EQ(r.text, std::to_string(c.Frames) + " frames, " + std::to_string(c.Extensions) +
                          " extensions, " + std::to_string(c.Frames) + " pixels");
    if (!ChildAddressLimitApplies()) {
        EXPECT_LT(r.PeakGrowthKiB(), limits.addressSpace / 1024) << "peak resident growth";
    }
    std::cout << "[ cost     ] " << c.Name << ": " << c.Data.size() << " bytes, " << r.cpuSeconds
              << " s CPU, peak growth " << r.PeakGrowthKiB() / 1024 << " MiB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, LoadCost,
    ::testing::Values(CostCase{"ManyFrames", Gif({kImage}, 100000, {}), 100000, 0},
                      CostCase{"ManyCommentsBeforeOneImage", Gif({kComment}, 1000000, kImage), 1, 1000000},
                      CostCase{"ManyKindsBeforeOneImage",
                               Gif({kGraphicControl, kComment, kLoop, kPlainText}, 250000, kImage), 1,
                               1000000},
                      CostCase{"FramesWithExtensions", Gif({kGraphicControl, kComment, kImage}, 100000, {}),
                               100000, 200000}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
