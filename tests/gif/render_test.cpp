// Frame rendering and drawing: frames composited by the painters against ImageMagick's coalesced
// frames, stretched and tiled draws, transparency masks, dithering, the cached bitmap and copies.
#include "draw_fixtures.h"
#include "gif/GIFDrawSupport.h"
#include "support/GIFTestSupport.h"

#include "platform/base/Exceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>
#include <set>

using namespace drawtest;
using giftest::TempDir;

namespace {

// Builds small GIFs in memory or with ImageMagick, renders them through single frames, whole
// images and the cached bitmap, and compares the resulting pixels and mask bits with worked-out
// values. Canvases are filled with Backdrop first, a colour that the hand-made frames do not use,
// so a pixel still showing it was not painted. The ImageMagick cases take a different path: every
// change of the animated image is captured as a snapshot and compared with the matching coalesced
// PNG.
constexpr TColor Backdrop = RGB(255, 0, 255);
constexpr TColor R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), Y = RGB(255, 255, 0);

// Paints the whole bitmap, so that every pixel a test reads has a known value even where the draw
// under test leaves it alone.
std::unique_ptr<TBitmap> Filled(int w, int h, TColor color) {
    auto bitmap = std::make_unique<TBitmap>(w, h);
    bitmap->Canvas().BrushColor = color;
    bitmap->Canvas().FillRect(Rect(0, 0, w, h));
    return bitmap;
}

// A 2x2 screen with one 2x2 frame: R G / B Y.
void FourColours(TGIFImage& image, int transparentIndex = -1) {
    // The palette order makes the index equal to row * 2 + column; index 3, the bottom right
    // pixel, is Y, which the transparent cases pass as transparentIndex.
    TGIFSubImage* frame = AddColorFrame(image, 2, 2, {R, G, B, Y}, {0, 1, 2, 3});
    if (transparentIndex >= 0) AddControl(*frame, 0, 1, transparentIndex);
}

struct MagickCase {
    // Becomes the suffix of the googletest name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* Name;
    const char* Arguments; // ImageMagick arguments that build the animation
};

// Each entry must give at least five frames and use both the background and the previous disposal,
// since EveryFrameMatches checks for them. The word "-interlace" in the arguments also decides
// whether interlaced frames are expected.
const MagickCase MagickCases[] = {
    {"disposals_interlaced",
     "-size 24x20 xc:#336699 -fill '#ffcc00' -draw \"rectangle 2,2,9,7\" "
     "-dispose background \\( -size 10x8 xc:red -fill none -draw \"color 0,0 point\" -draw \"color 4,4 "
     "point\" "
     "-repage +2+3 \\) "
     "-dispose previous \\( -size 12x6 gradient:yellow-green -repage +8+10 \\) "
     "-dispose previous \\( -size 7x5 xc:#8040c0 -repage +3+12 \\) "
     "-dispose none \\( -size 6x6 xc:none -fill blue -draw \"rectangle 1,1,4,4\" -repage +15+2 \\) "
     "\\( -size 5x5 xc:#00ff80 -repage +1+1 \\) -set delay 5 -loop 0 -interlace GIF"},
    {"transparent_first_frame",
     "-dispose none \\( -size 16x12 xc:none -fill '#204060' -draw \"rectangle 0,0,7,11\" \\) "
     "-dispose background \\( -size 6x6 gradient:red-blue -repage +5+3 \\) "
     "-dispose undefined \\( -size 4x4 xc:white -fill none -draw \"color 1,1 point\" -repage +10+6 \\) "
     "-dispose previous \\( -size 16x3 gradient:black-orange -repage +0+9 \\) "
     "\\( -size 3x3 xc:#123456 -repage +13+0 \\) -set delay 3"},
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MagickCase; without it a failure would print the raw bytes of the two pointers.
void PrintTo(const MagickCase& c, std::ostream* os) {
    *os << c.Name;
}

class MagickCoalesce : public ::testing::TestWithParam<MagickCase> {};

} // namespace

// Each frame that the painter composites equals ImageMagick's coalesced frame; pixels that
// ImageMagick leaves transparent show the target's own pixels.
TEST_P(MagickCoalesce, EveryFrameMatches) {
    const MagickCase& c = GetParam();
    TempDir dir;
    const std::string gif = dir.Path("anim.gif").string();
    ASSERT_TRUE(giftest::Run("/usr/bin/convert " + std::string(c.Arguments) + " '" + gif + "'"));
    // Coalescing writes every frame as the complete picture shown at that step, numbered from
    // c_0.png, so the number in the file name is the frame index used below.
    ASSERT_TRUE(
        giftest::Run("/usr/bin/convert '" + gif + "' -coalesce '" + dir.Path("c_%d.png").string() + "'"));

    TGIFImage image;
    giftest::LoadFromBytes(image, giftest::ReadFile(gif));
    const int count = image.Frames->Count();
    ASSERT_GE(count, 5);
    // These flags prove that the generated file really has the features under test; had
    // ImageMagick simplified them away, the pixel comparison could pass without covering them.
    bool local = false, transparency = false, interlaced = false;
    std::set<int> disposals;
    for (int i = 0; i < count; ++i) {
        TGIFSubImage* frame = image.Frames->GetSubImage(i);
        local = local || frame->LocalColorMap->Count > 0;
        transparency = transparency || frame->HasTransparency();
        interlaced = interlaced || frame->Interlaced();
        if (TGIFGraphicControlExtension* control = FrameControl(*frame))
            disposals.insert(control->GetDisposal());
    }
    EXPECT_TRUE(local);
    EXPECT_TRUE(transparency);
    // Checked in both directions: a case without the option must have no interlaced frame either.
    EXPECT_EQ(interlaced, std::string(c.Arguments).find("-interlace") != std::string::npos);
    EXPECT_TRUE(disposals.count(2) && disposals.count(3)) << "both restoring disposals are covered";

    FakeClock clock;
    ClockScope scope(&clock);
    std::vector<QImage> composed;
    // Takes one snapshot per reported change. The deep copy is needed because the pixels of the
    // cached bitmap change as later frames are composited; a change reported while there is no
    // cached bitmap is skipped.
    image.OnChange = [&](TGIFObject*) {
        if (image.CachedBitmap) composed.push_back(image.CachedBitmap->AsQImage().copy());
    };
    image.DrawFlags = dfTransparent | dfAnimate; // on this thread, one pass, into the cached bitmap
    auto target = Filled(image.Width(), image.Height(), Backdrop);
    image.Draw(target->Canvas(), Rect(0, 0, image.Width(), image.Height()));
    // Snapshots are matched to PNGs by position, so a missing or an extra one would make the
    // comparison below meaningless; hence the assertion stops the test.
    ASSERT_EQ(int(composed.size()), count);

    for (int i = 0; i < count; ++i) {
        QImage expected(QString::fromStdString(dir.Path("c_" + std::to_string(i) + ".png").string()));
        ASSERT_FALSE(expected.isNull());
        // The PNGs may come in as palette or grey images; one format with plain alpha lets
        // transparency be read the same way for all of them.
        expected = expected.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(expected.size(), composed[size_t(i)].size());
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb e = expected.pixel(x, y);
                // A fully transparent pixel must show what the target held before the draw, which
                // is the Backdrop magenta.
                const QRgb want = qAlpha(e) == 0 ? qRgb(255, 0, 255) : qRgb(qRed(e), qGreen(e), qBlue(e));
                // Alpha is forced to opaque because only the colour of the composited pixel is
                // compared.
                const QRgb got = composed[size_t(i)].pixel(x, y) | 0xFF000000u;
                // The counter goes up for every mismatch, but only the first three of a frame are
                // printed; the total still appears in the check after the loops.
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << c.Name << " frame " << i << " at " << x << "," << y << ": got "
                                  << std::hex << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0) << c.Name << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Render, MagickCoalesce, ::testing::ValuesIn(MagickCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Stretched and tiled draws of a 2x2 frame; transparent pixels keep the destination.
TEST(FrameDraw, StretchedTiledAndTransparent) {
    struct Case {
        const char* Name;
        TRect Target;
        bool Tile;
        bool Transparent;
        // Expected colour at x, y of a 8x6 canvas filled with the backdrop.
        std::function<TColor(int, int)> Expect;
    };
    const TColor cells[2][2] = {{R, G}, {B, Y}}; // [row][column]
    // Right and bottom edges are exclusive, so Rect(0, 0, 4, 4) covers the pixels 0 to 3.
    auto inside = [](const TRect& r, int x, int y) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    const std::vector<Case> cases = {
        {"stretch 2x", Rect(0, 0, 4, 4), false, false,
         [&](int x, int y) { return inside(Rect(0, 0, 4, 4), x, y) ? cells[y / 2][x / 2] : Backdrop; }},
        {"stretch 3x2 at 1,1", Rect(1, 1, 7, 5), false, false,
         [&](int x, int y) {
             // The target is 6x4, so each source pixel becomes a block 3 wide and 2 high: at 4,3
             // the row is (3 - 1) / 2 = 1 and the column (4 - 1) / 3 = 1, which is Y.
             return inside(Rect(1, 1, 7, 5), x, y) ? cells[(y - 1) / 2][(x - 1) / 3] : Backdrop;
         }},
        // Cells reaching past the rectangle are drawn whole: 5x3 gets 6x4.
        {"tile 5x3", Rect(0, 0, 5, 3), true, false,
         [&](int x, int y) { return inside(Rect(0, 0, 6, 4), x, y) ? cells[y % 2][x % 2] : Backdrop; }},
        {"tile smaller than a cell", Rect(1, 2, 2, 3), true, false,
         [&](int x, int y) {
             // The target is a single pixel at 1,2, yet the whole 2x2 cell is expected, covering x
             // 1 to 2 and y 2 to 3.
             return inside(Rect(1, 2, 3, 4), x, y) ? cells[(y - 2) % 2][(x - 1) % 2] : Backdrop;
         }},
        {"transparent stretch", Rect(0, 0, 4, 4), false, true,
         [&](int x, int y) {
             if (!inside(Rect(0, 0, 4, 4), x, y)) return Backdrop;
             const TColor c = cells[y / 2][x / 2];
             return c == Y ? Backdrop : c;
         }},
        {"transparent tile", Rect(2, 0, 8, 6), true, true,
         [&](int x, int y) {
             // The target reaches the right and bottom edges of the canvas, so only the two
             // columns to its left lie outside.
             if (x < 2) return Backdrop;
             const TColor c = cells[y % 2][(x - 2) % 2];
             return c == Y ? Backdrop : c;
         }},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        FourColours(image, c.Transparent ? 3 : -1);
        auto canvas = Filled(8, 6, Backdrop);
        // Draw takes transparency before tiling, the reverse of the order of the fields in Case;
        // both are bool, so a swap would compile unnoticed.
        image.Frames->GetSubImage(0)->Draw(canvas->Canvas(), c.Target, c.Transparent, c.Tile);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(canvas->GetPixel(x, y), c.Expect(x, y)) << c.Name << " at " << x << "," << y;
    }
}

// Tiling a frame smaller than the screen puts it at its offset in every cell; the rest stays.
TEST(FrameDraw, TiledFrameKeepsItsOffset) {
    // The 3x3 screen sets the pitch of the tiles, not the 2x2 frame, which leaves row 0 and column
    // 0 of every cell uncovered.
    TGIFImage image;
    image.SetWidth(3);
    image.SetHeight(3);
    AddColorFrame(image, 2, 2, {R, G, B, Y}, {0, 1, 2, 3}, 1, 1);
    auto canvas = Filled(6, 6, Backdrop);
    image.Frames->GetSubImage(0)->Draw(canvas->Canvas(), Rect(0, 0, 6, 6), false, true);
    const TColor cells[2][2] = {{R, G}, {B, Y}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // For example x = 4 is column 1 of the second cell and so column 0 of the frame, while
            // x = 3 is the gap before it.
            const bool framed = x % 3 != 0 && y % 3 != 0;
            EXPECT_EQ(canvas->GetPixel(x, y), framed ? cells[y % 3 - 1][x % 3 - 1] : Backdrop)
                << x << "," << y;
        }
}

TEST(FrameDraw, ScaleRectAndAZeroScreen) {
    TGIFImage image;
    TGIFSubImage* frame = AddColorFrame(image, 20, 10, {R}, {}, 10, 0);
    image.SetWidth(100);
    image.SetHeight(10);
    // The frame spans columns 10 to 30 of a screen 100 wide; at a width of 50 these halve to 5 and
    // 15, while the height stays at 10.
    EXPECT_EQ(frame->ScaleRect(Rect(0, 0, 50, 10)), Rect(5, 0, 15, 10));
    // With a target that does not start at zero, the offset is added after scaling: both factors
    // are 2, so left is 3 + 2 * 10 = 23 and right 3 + 2 * 30 = 63.
    EXPECT_EQ(frame->ScaleRect(Rect(3, 4, 203, 24)), Rect(23, 4, 63, 24));
    // A logical screen of width or height 0 from the file: the frames' union stands in for it.
    image.Header->ScreenWidth = 0;
    image.Header->ScreenHeight = 0;
    EXPECT_EQ(frame->ScaleRect(Rect(0, 0, 60, 20)), Rect(20, 0, 60, 20));
    auto canvas = Filled(60, 20, Backdrop);
    image.Draw(canvas->Canvas(), Rect(0, 0, 60, 20));
    EXPECT_EQ(canvas->GetPixel(19, 5), Backdrop);
    EXPECT_EQ(canvas->GetPixel(20, 5), R);
    auto tiled = Filled(60, 20, Backdrop);
    frame->Draw(tiled->Canvas(), Rect(0, 0, 60, 20), false, true);
    // Tiles repeat every 30 columns, so the frame covers 10 to 29 and 40 to 59; column 35 lies in
    // the gap at the start of the second tile.
    EXPECT_EQ(tiled->GetPixel(10, 0), R);
    EXPECT_EQ(tiled->GetPixel(40, 0), R);
    EXPECT_EQ(tiled->GetPixel(35, 0), Backdrop);
}

// Mask bits from both renderers: bit 1 where the pixel is transparent, rows padded.
TEST(FrameRender, MaskFromPlainAndDitheredRendering) {
    for (bool dither : {false, true}) {
        TGIFImage image;
        // With dfDitherOnPalette cleared, dithering goes to the 216-entry colour cube instead, as
        // the palette count below confirms.
        if (dither) image.DrawFlags = TGIFDrawFlags((image.DrawFlags | dfDither) & ~dfDitherOnPalette);
        ASSERT_EQ(image.WantsDither(), dither);
        // Columns 8 to 12 get the transparent index 0, except for one opaque pixel at 10,1.
        // Thirteen columns need two mask bytes, the second only partly used.
        std::vector<uint8_t> pixels(13 * 3, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 8; x < 13; ++x)
                if (y != 1 || x != 10) pixels[size_t(y * 13 + x)] = 0;
        TGIFSubImage* frame = AddColorFrame(image, 13, 3, {RGB(10, 200, 30), RGB(90, 90, 90)}, pixels);
        AddControl(*frame, 0, 1, 0);
        ASSERT_TRUE(frame->MaskAvailable());
        const TBitmap& mask = *frame->Mask;
        ASSERT_EQ(mask.Width(), 13);
        ASSERT_EQ(mask.Height(), 3);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(mask.ScanLine(y)[0], 0) << dither << " row " << y;
            // The leftmost pixel is the highest bit. Columns 8 to 12 set the top five bits, 0xF8;
            // the opaque pixel in column 10 clears 0x20, which leaves 0xD8. The three padding bits
            // stay 0.
            EXPECT_EQ(mask.ScanLine(y)[1], y == 1 ? 0xD8 : 0xF8) << dither << " row " << y;
        }
        EXPECT_FALSE(frame->MaskStale);
        EXPECT_EQ(frame->GetBitmap()->Palette().Count(), dither ? 216 : 2);
        // Drawn transparently: the backdrop shows at the masked pixels only.
        auto canvas = Filled(13, 3, Backdrop);
        frame->Draw(canvas->Canvas(), Rect(0, 0, 13, 3), true, false);
        // One masked pixel, then two opaque ones where a wrong bit would show: the hole within the
        // masked columns, and the last column of the first mask byte.
        EXPECT_EQ(canvas->GetPixel(9, 0), Backdrop);
        EXPECT_NE(canvas->GetPixel(10, 1), Backdrop);
        EXPECT_NE(canvas->GetPixel(7, 2), Backdrop);
    }
}

// The right-to-left walk of the second row of a dithered frame of width 9 sets the right bits.
TEST(FrameRender, DitheredMaskWalksRowsBothWays) {
    TGIFImage image;
    image.DrawFlags = TGIFDrawFlags((image.DrawFlags | dfDither) & ~dfDitherOnPalette);
    std::vector<uint8_t> pixels(9 * 2, 1);
    // Row 0 is transparent in column 0 only, row 1 in columns 0, 3 and 8. The asymmetric second
    // row would give other bytes if its bits were stored mirrored.
    pixels[0] = pixels[9 + 0] = pixels[9 + 8] = pixels[9 + 3] = 0;
    TGIFSubImage* frame = AddColorFrame(image, 9, 2, {RGB(0, 0, 0), RGB(255, 255, 255)}, pixels);
    AddControl(*frame, 0, 1, 0);
    ASSERT_TRUE(frame->MaskAvailable());
    EXPECT_EQ(frame->Mask->ScanLine(0)[0], 0x80);
    EXPECT_EQ(frame->Mask->ScanLine(0)[1], 0x00);
    // Columns 0 and 3 give 0x80 + 0x10 = 0x90; column 8 is alone in the second byte, where a walk
    // from the right starts.
    EXPECT_EQ(frame->Mask->ScanLine(1)[0], 0x90);
    EXPECT_EQ(frame->Mask->ScanLine(1)[1], 0x80);
}

// A transparency flag without any pixel of that index gives no mask: the frame is drawn opaque.
TEST(FrameRender, NoTransparentPixelNoMask) {
    TGIFImage image;
    TGIFSubImage* frame = AddColorFrame(image, 2, 2, {R, G, B}, {0, 1, 0, 1});
    // Index 2 is a valid palette entry, but the pixels only use 0 and 1.
    AddControl(*frame, 0, 1, 2);
    EXPECT_FALSE(frame->MaskAvailable());
    auto canvas = Filled(2, 2, Backdrop);
    frame->Draw(canvas->Canvas(), Rect(0, 0, 2, 2), true, false);
    EXPECT_EQ(canvas->GetPixel(0, 0), R);
    EXPECT_EQ(canvas->GetPixel(1, 1), G);
}

TEST(FrameRender, DitheringOntoTheColourCube) {
    TGIFImage image;
    image.DrawFlags = TGIFDrawFlags((image.DrawFlags | dfDither) & ~dfDitherOnPalette);
    // Pure cube colours map onto their own entries, with no error carried.
    TGIFSubImage* pure =
        AddColorFrame(image, 3, 2, {RGB(0, 0, 0), RGB(51, 102, 255), RGB(255, 204, 153)}, {0, 1, 2, 2, 1, 0});
    TBitmap* bitmap = pure->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
    // The index is 36 * red + 6 * green + blue in steps of 51: RGB(51, 102, 255) has the levels 1,
    // 2 and 5 and so gives 53, RGB(255, 204, 153) gives 207.
    const uint8_t want[6] = {
        0, 36 * 1 + 6 * 2 + 5, 36 * 5 + 6 * 4 + 3, 36 * 5 + 6 * 4 + 3, 36 * 1 + 6 * 2 + 5, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bitmap->ScanLine(i / 3)[i % 3], want[i]) << i;

    // A uniform grey between two levels is spread over both so that the mean stays.
    TGIFImage grey;
    grey.DrawFlags = image.DrawFlags;
    TGIFSubImage* flat = AddColorFrame(grey, 32, 32, {RGB(127, 127, 127)}, std::vector<uint8_t>(32 * 32, 0));
    TBitmap* dithered = flat->GetBitmap();
    ASSERT_NE(dithered, nullptr);
    int64_t sum = 0;
    std::set<TColor> used;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const TColor c = dithered->GetPixel(x, y);
            used.insert(c);
            sum += GetRValue(c);
        }
    // 127 lies between the levels 102 and 153, so about 25 of every 51 pixels should take the
    // upper one. The tolerance of 1.5 allows for roughly 30 of the 1024 pixels going the other
    // way.
    EXPECT_NEAR(double(sum) / 1024.0, 127.0, 1.5);
    // Comparing the whole set also rules out tinted colours, which would appear if the three
    // channels were not dithered alike.
    EXPECT_EQ(used, (std::set<TColor>{RGB(102, 102, 102), RGB(153, 153, 153)}));
}

// A progress handler that cancels leaves no bitmap and draws nothing; the mask stays to be made.
TEST(FrameRender, CancelledRenderingDrawsNothing) {
    TGIFImage image;
    TGIFSubImage* frame = AddColorFrame(image, 2, 2, {R, G}, {0, 1, 1, 0});
    AddControl(*frame, 0, 1, 1);
    int reports = 0;
    image.OnProgress = [&](TGIFObject*, TProgressStage stage, uint8_t, bool, const TRect&,
                           const std::string& text) {
        ++reports;
        EXPECT_EQ(text, "Rendering...");
        // The abort is expected to end inside the renderer: GetBitmap returns null rather than
        // letting the exception through.
        if (stage == psStarting) throw EAbort();
    };
    EXPECT_EQ(frame->GetBitmap(), nullptr);
    EXPECT_FALSE(frame->HasBitmap());
    EXPECT_TRUE(frame->MaskStale);
    auto canvas = Filled(2, 2, Backdrop);
    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    // This is the telling pixel, as it is opaque red when rendered; the one at 1,0 is transparent
    // and keeps the backdrop in either case.
    EXPECT_EQ(canvas->GetPixel(0, 0), Backdrop);
    EXPECT_EQ(canvas->GetPixel(1, 0), Backdrop);
    EXPECT_GT(reports, 0);
    // The same frame must render once nothing cancels it, so an aborted attempt may not be
    // remembered as a result.
    image.OnProgress = nullptr;
    image.Draw(canvas->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas->GetPixel(0, 0), R);
    EXPECT_EQ(canvas->GetPixel(1, 0), Backdrop);
}

// The cached bitmap holds frame 0 at its place on the logical screen; copies out use it.
TEST(CachedBitmap, FrameZeroAtItsPlaceAndCopiesOut) {
    TGIFImage image;
    image.SetWidth(5);
    image.SetHeight(4);
    // The frame covers x 2 to 3 and y 1 to 2 of the 5x4 screen; the rest of the cached bitmap is
    // expected to be white.
    AddColorFrame(image, 2, 2, {R, G, B, Y}, {0, 1, 2, 3}, 2, 1);
    TBitmap* cached = image.GetCachedBitmap();
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->Width(), 5);
    ASSERT_EQ(cached->Height(), 4);
    EXPECT_EQ(cached->GetPixel(2, 1), R);
    EXPECT_EQ(cached->GetPixel(3, 2), Y);
    EXPECT_EQ(cached->GetPixel(0, 0), clWhite);
    // A second call must hand out the same object instead of rendering again.
    EXPECT_EQ(image.GetCachedBitmap(), cached);

    TBitmap copy;
    image.AssignTo(copy);
    EXPECT_EQ(copy.Width(), 5);
    EXPECT_EQ(copy.GetPixel(3, 1), G);
    TBitmap frameCopy;
    // A single frame is copied at its own size and without its offset, so B is found at 0,1 here,
    // not at 2,2.
    image.Frames->GetSubImage(0)->AssignTo(frameCopy);
    EXPECT_EQ(frameCopy.Width(), 2);
    EXPECT_EQ(frameCopy.GetPixel(0, 1), B);

    // A change of size drops the cached bitmap.
    image.SetWidth(6);
    // The field is read directly because GetCachedBitmap would make a new bitmap and hide whether
    // the old one was dropped. The pointer in cached must not be used from here on.
    EXPECT_EQ(image.CachedBitmap, nullptr);
    EXPECT_EQ(image.GetCachedBitmap()->Width(), 6);

    TGIFImage empty;
    EXPECT_EQ(empty.GetCachedBitmap(), nullptr);
    TBitmap untouched(3, 3);
    // Assigning an image without frames leaves the target bitmap as it was, rather than emptying
    // it.
    empty.AssignTo(untouched);
    EXPECT_EQ(untouched.Width(), 3);
}

TEST(CachedBitmap, ClipboardGetsTheGIFAndItsPicture) {
    TGIFImage image;
    FourColours(image);
    image.SaveToClipboardFormat();
    // The clipboard owns this object, and the pointer is only good until its contents change, so
    // both formats are read before anything else is copied.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat(GIFClipboardFormatName));
    const QByteArray bytes = data->data(GIFClipboardFormatName);
    TGIFImage back;
    // Loading the bytes again shows that the clipboard holds a complete GIF and not just some data
    // under the right format name.
    giftest::LoadFromBytes(back, giftest::Bytes(bytes.begin(), bytes.end()));
    ASSERT_EQ(back.Frames->Count(), 1);
    EXPECT_EQ(back.GetCachedBitmap()->GetPixel(1, 1), Y);
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    ASSERT_FALSE(picture.isNull());
    // The pixel at 1,0 is G; alpha is forced to opaque so that only the colour counts.
    EXPECT_EQ(picture.pixel(1, 0) | 0xFF000000u, 0xFF00FF00u);
}
