/*
 * Checks reduction of true-colour bitmaps to 8-bit palettes, first against the fixed palette
 * tables and then through ReduceBitmapColors with each reduction method in the table of cases.
 * Pictures come from coordinate formulas, so an expected index or colour can be computed for a
 * pixel instead of being stored. Where no exact result is expected, Measure compares the reduced
 * picture with the original and the test bounds the mean errors. The octree tests also go below
 * ReduceBitmapColors: they feed TColorQuantizer by hand or through a TDIBReader and then read its
 * leaf count and colour table.
 */
#include "bitmap_fixtures.h"
#include "gif/ColorReduction.h"
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "gif/Palettes.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// 64 x 48 colour gradient with 3072 distinct colours.
std::unique_ptr<TBitmap> Gradient() {
    // The factors keep each channel inside a byte: red runs from 0 to 252, green from 10 to 245,
    // and blue from 255 down to 255 - 110 * 2 = 35. No cast wraps, so neighbouring pixels stay
    // close in colour. EveryMethodOnAGradient repeats this formula for its device bitmap and
    // compares against this one, so the two must change together.
    return fixtures::Bitmap24(64, 48, [](int x, int y) {
        return RGB(uint8_t(x * 4), uint8_t(y * 5 + 10), uint8_t(255 - (x + y) * 2));
    });
}

// The weights add up to 256, so the shift by 8 maps white to 255 and a grey of value v to exactly
// v.
int Luma(uint8_t r, uint8_t g, uint8_t b) {
    return (77 * r + 150 * g + 29 * b) >> 8;
}

struct Error {
    double colour; // mean absolute error per channel
    double luma;   // mean absolute luminance error
    double block;  // the same over 4x4 block averages (what dithering preserves): per channel, or of
                   // luminance for grey palettes
};

// Needs an original that Pixel24 can read and a reduced bitmap with one index byte per pixel.
// Width and height must be multiples of 4, because the block loops read whole 4x4 blocks.
Error Measure(const TBitmap& original, const TBitmap& reduced, bool grey) {
    const TPalette& pal = reduced.Palette();
    const int w = original.Width(), h = original.Height();
    double colour = 0, luma = 0, block = 0;
    // Per pixel: red, green, blue and luminance differences.
    std::vector<std::array<double, 4>> diff(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Differences keep their sign here. The per-pixel means take absolute values, while
            // the block sums below let a pixel that is too bright cancel one that is too dark.
            const TColor o = fixtures::Pixel24(original, x, y);
            const TPaletteEntry& e = pal[reduced.ScanLine(y)[x]];
            auto& d = diff[size_t(y * w + x)];
            d = {double(GetRValue(o) - e.peRed), double(GetGValue(o) - e.peGreen),
                 double(GetBValue(o) - e.peBlue),
                 double(Luma(GetRValue(o), GetGValue(o), GetBValue(o)) - Luma(e.peRed, e.peGreen, e.peBlue))};
            colour += std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
            luma += std::abs(d[3]);
        }
    for (int by = 0; by < h; by += 4)
        for (int bx = 0; bx < w; bx += 4) {
            // Dividing each term by 16 makes s the block's mean difference. Errors of +8 on eight
            // pixels and -8 on the other eight give a block error of 0, though the per-pixel error
            // is 8.
            std::array<double, 4> s{};
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                    for (int c = 0; c < 4; ++c)
                        s[size_t(c)] += diff[size_t(y * w + x)][size_t(c)] / 16;
            block += grey ? std::abs(s[3]) : (std::abs(s[0]) + std::abs(s[1]) + std::abs(s[2])) / 3;
        }
    // Colour was summed over three channels for each pixel. The number of blocks is w * h / 16,
    // which is 192 for the 64 x 48 gradient.
    return {colour / (3.0 * w * h), luma / (w * h), block / (w * h / 16.0)};
}

} // namespace

TEST(Palettes, FixedTablesHoldTheirEntries) {
    const TPalette cube = CreateColorCubePalette();
    ASSERT_EQ(cube.Count(), 216);
    // Red is the slowest digit of a base-6 index and blue the fastest. Levels are 51 apart because
    // 5 * 51 = 255, so entry 215 is white.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                EXPECT_EQ(cube[r * 36 + g * 6 + b],
                          (TPaletteEntry{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0}));
    const TPalette ramp = CreateGrayRampPalette();
    ASSERT_EQ(ramp.Count(), 256);
    EXPECT_EQ(ramp[77], (TPaletteEntry{77, 77, 77, PC_NOCOLLAPSE}));
    EXPECT_EQ(CreateFourGrayPalette(),
              TPalette({{0, 0, 0, 4}, {128, 128, 128, 4}, {192, 192, 192, 4}, {255, 255, 255, 4}}));
    EXPECT_EQ(CreateBlackWhitePalette(), TPalette({{0, 0, 0, 4}, {255, 255, 255, 4}}));
    const TPalette& stock = StockDefaultPalette();
    ASSERT_EQ(stock.Count(), 20);
    EXPECT_EQ(stock[0], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(stock[19], (TPaletteEntry{255, 255, 255, 0}));
    // The 256 entries are laid out as ten stock colours, the 216 cube colours at 10 to 225, twenty
    // greys at 226 to 245, and the other ten stock colours at 246 to 255.
    const TPalette halftone = ScreenHalftonePalette();
    ASSERT_EQ(halftone.Count(), 256);
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(halftone.Color(10 + i), cube.Color(i));
    std::set<int> greys;
    for (int i = 226; i < 246; ++i) {
        EXPECT_EQ(halftone[i].peRed, halftone[i].peBlue);
        // Multiples of 51 are grey levels that the cube already holds, so an extra grey there
        // would waste an entry. The set then shows that the twenty greys differ from each other.
        EXPECT_NE(halftone[i].peRed % 51, 0);
        greys.insert(halftone[i].peRed);
    }
    EXPECT_EQ(greys.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(halftone[i], stock[i]);
        EXPECT_EQ(halftone[246 + i], stock[10 + i]);
    }
}

TEST(ReduceBitmapColors, ColourCubeIsExact) {
    // Rows carry red, and columns carry green and blue, so a pixel's cube index is y * 36 + x. At
    // x = 8, y = 2 the colour is (102, 51, 102), which is entry 2 * 36 + 1 * 6 + 2 = 80. Each
    // colour is matched without error, so dithering has nothing to spread and must give the same
    // indices.
    auto cubeColours = fixtures::Bitmap24(
        36, 6, [](int x, int y) { return RGB(uint8_t(y * 51), uint8_t(x / 6 * 51), uint8_t(x % 6 * 51)); });
    for (TDitherKind dither : {dkNearest, dkFloydSteinberg}) {
        auto reduced = ReduceBitmapColors(*cubeColours, rdColorCube, dither, 8);
        EXPECT_EQ(reduced->PixelFormat(), pf8bit);
        EXPECT_EQ(reduced->Palette(), CreateColorCubePalette());
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 36; ++x)
                ASSERT_EQ(reduced->ScanLine(y)[x], y * 36 + x) << x << "," << y;
    }
    EXPECT_EQ(cubeColours->PixelFormat(), pf24bit);
}

TEST(ReduceBitmapColors, EveryMethodOnAGradient) {
    auto source = fixtures::DeviceBitmap(64, 48, [](int x, int y) {
        return RGB(uint8_t(x * 4), uint8_t(y * 5 + 10), uint8_t(255 - (x + y) * 2));
    });
    auto original = Gradient();
    // Palette size and bounds on the mean errors (per channel, of luminance, of 4x4 block averages);
    // 255 means no bound. Dithering keeps the block averages close.
    struct Case {
        TReductionMethod method;
        TDitherKind dither;
        int bits, entries;
        // Upper limits for the three values of Error. Dithering may raise the per-pixel limits
        // while lowering the block limit: for rdStock20 colour goes from 45 to 60 but block from
        // 40 to 11. Grey palettes get 255 for colour because they can't keep hue.
        double colour, luma, block;
    } cases[] = {
        {rdStock20, dkNearest, 8, 20, 45, 32, 40},      {rdStock20, dkFloydSteinberg, 8, 20, 60, 42, 11},
        {rdHalftone, dkNearest, 8, 256, 15, 10, 10},    {rdHalftone, dkFloydSteinberg, 8, 256, 19, 13, 2.5},
        {rdFourGrays, dkNearest, 8, 4, 255, 34, 32},    {rdFourGrays, dkFloydSteinberg, 8, 4, 255, 42, 27},
        {rdBlackWhite, dkNearest, 8, 2, 255, 100, 95},  {rdBlackWhite, dkFloydSteinberg, 8, 2, 255, 120, 28},
        {rdGrayRamp, dkNearest, 8, 256, 255, 0.5, 0.5}, {rdGrayRamp, dkFloydSteinberg, 8, 256, 255, 18, 17},
        {rdColorCube, dkNearest, 8, 216, 25, 25, 25},   {rdColorCube, dkFloydSteinberg, 8, 216, 19, 13, 2.5},
        {rdOctree, dkNearest, 8, 256, 5, 3.5, 2.2},     {rdOctree, dkNearest, 4, 16, 18, 12, 15},
        {rdOctree, dkFloydSteinberg, 2, 4, 66, 44, 58}, {rdOctreeStock, dkNearest, 8, 256, 5.2, 3.6, 2.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "method " << int(c.method) << " dither " << int(c.dither) << " bits " << c.bits);
        auto reduced = ReduceBitmapColors(*source, c.method, c.dither, c.bits);
        ASSERT_EQ(reduced->PixelFormat(), pf8bit);
        ASSERT_EQ(reduced->Width(), 64);
        ASSERT_EQ(reduced->Height(), 48);
        ASSERT_EQ(reduced->Palette().Count(), c.entries);
        // A range test on enumerator values, so it depends on the order of TReductionMethod. It
        // selects the luminance-only block error in Measure.
        const bool grey = c.method >= rdFourGrays && c.method <= rdGrayRamp;
        const Error e = Measure(*original, *reduced, grey);
        EXPECT_LE(e.colour, c.colour);
        EXPECT_LE(e.luma, c.luma);
        EXPECT_LE(e.block, c.block);
        // An index at or past the entry count has no colour. With the black and white palette only
        // 0 and 1 may occur.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_LT(reduced->ScanLine(y)[x], c.entries);
    }
    EXPECT_EQ(source->PixelFormat(), pfDevice); // the caller's bitmap is left as it was
}

TEST(ReduceBitmapColors, NoneKeepsTrueColour) {
    auto source = Gradient();
    source->SetPixelFormat(pf32bit);
    // The bit count of 99 must be ignored here, although the octree method refuses anything above
    // 8. The result is 24-bit even though the source is 32-bit.
    auto copy = ReduceBitmapColors(*source, rdNone, dkFloydSteinberg, 99);
    EXPECT_EQ(copy->PixelFormat(), pf24bit);
    EXPECT_EQ(source->PixelFormat(), pf32bit);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_EQ(fixtures::Pixel24(*copy, x, y), fixtures::Pixel24(*Gradient(), x, y));
}

TEST(ReduceBitmapColors, QuantizerBitsOutsideZeroToEightAreRefused) {
    auto source = Gradient();
    for (int bits : {-1, 9, 32})
        EXPECT_EQ(MessageOf([&] { ReduceBitmapColors(*source, rdOctree, dkNearest, bits); }),
                  "Invalid quantizer bit count")
            << bits;
    // Zero is the lowest accepted count and still leaves one entry, as 2 to the power 0 is 1.
    auto one = ReduceBitmapColors(*source, rdOctree, dkNearest, 0);
    EXPECT_EQ(one->Palette().Count(), 1);
    // Other methods do not use the bit count.
    EXPECT_EQ(ReduceBitmapColors(*source, rdColorCube, dkNearest, 9)->Palette().Count(), 216);
}

TEST(Octree, FewColoursKeepTheirOwnEntriesInTreeOrder) {
    std::vector<TColor> colours;
    // The fixed seed repeats the same colours on each run. Duplicates are skipped so that there
    // are exactly 200 leaves, which fit in 256 entries without merging.
    fixtures::Lcg lcg(7);
    while (colours.size() < 200) {
        const TColor c = TColor(lcg.Next() & 0xFFFFFF);
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
    auto bmp = fixtures::Bitmap24(20, 10, [&](int x, int y) { return colours[size_t(y * 20 + x)]; });
    auto reduced = ReduceBitmapColors(*bmp, rdOctree, dkNearest, 8);
    // Depth-first order: compare colours by their bits from the top, red, green, blue per level.
    auto key = [](TColor c) {
        // Eight levels of three bits fill 24 bits. RGB(128, 0, 0) starts with group 100 and gives
        // 0x800000, so it sorts after RGB(0, 128, 128), which starts with 011.
        uint32_t k = 0;
        for (int bit = 7; bit >= 0; --bit)
            k = k << 3 | ((GetRValue(c) >> bit) & 1) << 2 | ((GetGValue(c) >> bit) & 1) << 1 |
                ((GetBValue(c) >> bit) & 1);
        return k;
    };
    std::vector<TColor> sorted = colours;
    std::sort(sorted.begin(), sorted.end(), [&](TColor a, TColor b) { return key(a) < key(b); });
    const TPalette& pal = reduced->Palette();
    // The palette keeps its full size of 2 to the power 8 even when fewer colours exist.
    ASSERT_EQ(pal.Count(), 256);
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(pal.Color(int(i)), sorted[i]) << i;
    // Each pixel maps to the first entry of its 5-bit cell, which is its own colour unless a lower
    // entry shares the cell.
    auto cell = [](TColor c) {
        return GetRValue(c) >> 3 | (GetGValue(c) >> 3) << 5 | (GetBValue(c) >> 3) << 10;
    };
    int exact = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const TColor c = colours[size_t(y * 20 + x)];
            int first = 0;
            // The search ends within the first 200 entries, because the pixel's own colour was
            // found there by the loop above.
            while (cell(pal.Color(first)) != cell(c))
                ++first;
            EXPECT_EQ(reduced->ScanLine(y)[x], first);
            exact += pal.Color(first) == c;
        }
    // Sharing is rare with 200 colours over 32768 cells, so nearly all pixels must come back
    // unchanged.
    EXPECT_GT(exact, 190);
}

TEST(Octree, MergesDeepestNewestFirst) {
    // Two pairs of colours that differ in the last bit only: each pair shares a level-7 node.
    TColorQuantizer q(3, 8);
    // InsertColor doesn't enforce the limit of three leaves: four are present after these calls,
    // and only ScanImage brings the count down.
    q.InsertColor(0, 0, 0);
    q.InsertColor(0, 0, 1);
    q.InsertColor(255, 255, 254);
    q.InsertColor(255, 255, 255);
    EXPECT_EQ(q.LeafTotal(), 4);
    TBitmap one(1, 1, pf24bit);
    std::fill_n(one.ScanLine(0), 3, uint8_t(0));
    TDIBReader reader(one, pf24bit);
    q.ScanImage(reader); // one more black pixel, then merges down to three leaves
    EXPECT_EQ(q.LeafTotal(), 3);
    std::array<std::array<uint8_t, 4>, 256> table{};
    ASSERT_EQ(q.FillColorTable(table), 3);
    // The pair created last was merged; entries are blue, green, red, 0.
    EXPECT_EQ(table[0], (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(table[1], (std::array<uint8_t, 4>{1, 0, 0, 0}));
    // The merged leaf averages blue 254 and 255 to 254.5, which is cut down to 254.
    EXPECT_EQ(table[2], (std::array<uint8_t, 4>{254, 255, 255, 0}));
}

TEST(Octree, LargePicturesDoNotOverflowTheSums) {
    // 3000 x 3000 white pixels: the red sum reaches 2.3e9, beyond 32 bits.
    TBitmap big(3000, 3000, pf24bit);
    // The total of 9,000,000 * 255 = 2,295,000,000 exceeds the signed 32-bit maximum of
    // 2,147,483,647. A sum wrapped that way would not average to white.
    for (int y = 0; y < 3000; ++y)
        std::fill_n(big.ScanLine(y), 9000, uint8_t(255));
    TDIBReader reader(big, pf24bit);
    const TPalette pal = QuantizedPalette(reader, 1, 8, false);
    ASSERT_EQ(pal.Count(), 1);
    EXPECT_EQ(pal[0], (TPaletteEntry{255, 255, 255, 0}));
}

TEST(Octree, StockVariantKeepsTheSystemColoursAtBothEnds) {
    auto source = Gradient();
    auto reduced = ReduceBitmapColors(*source, rdOctreeStock, dkNearest, 8);
    const TPalette& pal = reduced->Palette();
    ASSERT_EQ(pal.Count(), 256);
    // Same placement as in the halftone palette, which leaves entries 10 to 245 for the picture's
    // own colours.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(pal.Color(i), StockDefaultPalette().Color(i));
        EXPECT_EQ(pal.Color(246 + i), StockDefaultPalette().Color(10 + i));
    }
}
