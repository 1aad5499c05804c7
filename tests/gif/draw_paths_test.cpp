// Tiled draws of an image (its only frame, or the cached bitmap of an animation) and images made
// from icons and metafiles painted on 8-bit bitmaps.
#include "draw_fixtures.h"
#include "support/GIFTestSupport.h"

#include "platform/formats/Icon.h"
#include "platform/formats/MetafileEmf.h"
#include "platform/formats/MetafileWmf.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace drawtest;
using giftest::TempDir;

namespace {

constexpr TColor Backdrop = RGB(255, 0, 255);
constexpr TColor R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), Y = RGB(255, 255, 0),
                 C = RGB(0, 255, 255), K = RGB(0, 0, 0), W = RGB(255, 255, 255);
constexpr int CanvasW = 11, CanvasH = 8;

std::unique_ptr<TBitmap> Filled(int w, int h, TColor color) {
    auto bitmap = std::make_unique<TBitmap>(w, h);
    bitmap->Canvas().BrushColor = color;
    bitmap->Canvas().FillRect(Rect(0, 0, w, h));
    return bitmap;
}

// Cells of cellW x cellH from rect's corner, each whole, as many as needed to cover rect; cell
// gives the colour at a position inside a cell (Backdrop where the target is to stay).
void ExpectTiled(const TBitmap& canvas, const TRect& rect, int cellW, int cellH,
                 const std::function<TColor(int, int)>& cell, const std::string& name) {
    const int64_t columns =
        rect.Right > rect.Left ? (int64_t(rect.Right) - rect.Left + cellW - 1) / cellW : 0;
    const int64_t rows = rect.Bottom > rect.Top ? (int64_t(rect.Bottom) - rect.Top + cellH - 1) / cellH : 0;
    int wrong = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const int64_t dx = int64_t(x) - rect.Left, dy = int64_t(y) - rect.Top;
            const bool covered = dx >= 0 && dy >= 0 && dx < columns * cellW && dy < rows * cellH;
            const TColor want = covered ? cell(int(dx % cellW), int(dy % cellH)) : Backdrop;
            if (canvas.GetPixel(x, y) != want && wrong++ < 4)
                ADD_FAILURE() << name << " at " << x << "," << y << ": got " << std::hex
                              << canvas.GetPixel(x, y) << " want " << want;
        }
    EXPECT_EQ(wrong, 0) << name;
}

struct TileCase {
    const char* Name;
    TRect Target;
};

// Past the canvas, exact multiples, partial cells at the right and bottom, smaller than a cell,
// and empty.
const TileCase TileCases[] = {
    {"partial cells", Rect(1, 1, 8, 6)},
    {"exact 3x3 cells", Rect(0, 1, 9, 7)},
    {"beyond the canvas", Rect(-2, -1, 12, 9)},
    {"smaller than a cell", Rect(5, 4, 6, 5)},
    {"empty", Rect(4, 4, 4, 7)},
};

// Frame 0 of a 3x2 screen: R G B / Y C K with K (index 5) transparent.
TGIFSubImage* AddFirst(TGIFImage& image) {
    TGIFSubImage* frame = AddColorFrame(image, 3, 2, {R, G, B, Y, C, K}, {0, 1, 2, 3, 4, 5});
    AddControl(*frame, 10, 1, 5);
    return frame;
}

const TColor FirstCells[2][3] = {{R, G, B}, {Y, C, K}}; // [row][column]

} // namespace

// A one-frame image tiles its frame across the rectangle; with dfTransparent its transparent
// pixel keeps the target's colour, without it the pixel shows its table colour.
TEST(TiledDraw, OneFrameRepeatsExactly) {
    for (const bool transparent : {true, false})
        for (const TileCase& c : TileCases) {
            TGIFImage image;
            AddFirst(image);
            image.DrawFlags = TGIFDrawFlags(dfTile | dfAnimate | (transparent ? dfTransparent : 0));
            auto canvas = Filled(CanvasW, CanvasH, Backdrop);
            image.Draw(canvas->Canvas(), c.Target);
            EXPECT_FALSE(image.CachedBitmap) << c.Name;
            const std::string name = std::string(c.Name) + (transparent ? " transparent" : " opaque");
            ExpectTiled(
                *canvas, c.Target, 3, 2,
                [&](int x, int y) {
                    const TColor color = FirstCells[y][x];
                    return transparent && color == K ? Backdrop : color;
                },
                name);
        }
}

// An animation played into the cached bitmap (on this thread, one pass) leaves its last frame
// there, composed over what the target showed; later tiled draws repeat that bitmap.
TEST(TiledDraw, CachedBitmapOfAnAnimationRepeatsExactly) {
    FakeClock clock;
    ClockScope scope(&clock);
    for (const TileCase& c : TileCases) {
        TGIFImage image;
        AddFirst(image);
        // Frame 1 is transparent where frame 0 is, and at 1,0 where frame 0's green stays.
        TGIFSubImage* second = AddColorFrame(image, 3, 2, {C, B, Y, R, G, K}, {0, 5, 1, 2, 3, 5});
        AddControl(*second, 10, 1, 5);
        image.DrawFlags = dfTransparent | dfAnimate | dfTile;

        auto canvas = Filled(CanvasW, CanvasH, Backdrop);
        image.Draw(canvas->Canvas(), Rect(0, 0, 3, 2)); // plays the whole animation
        ASSERT_TRUE(image.CachedBitmap) << c.Name;
        EXPECT_FALSE(PainterRunning(image));
        ExpectTiled(*canvas, Rect(0, 0, 0, 0), 3, 2, nullptr, std::string(c.Name) + " first draw");

        image.Draw(canvas->Canvas(), c.Target);
        const TColor last[2][3] = {{C, G, B}, {Y, R, Backdrop}};
        ExpectTiled(
            *canvas, c.Target, 3, 2, [&](int x, int y) { return last[y][x]; }, c.Name);
    }
}

// A cached bitmap made from a frame smaller than the screen holds the frame at its place and
// white elsewhere; every tile shows it so.
TEST(TiledDraw, CachedBitmapOfASmallFirstFrame) {
    TGIFImage image;
    image.SetWidth(4);
    image.SetHeight(3);
    AddColorFrame(image, 2, 1, {R, B}, {0, 1}, 1, 1);
    AddColorFrame(image, 4, 3, {G}, std::vector<uint8_t>(12, 0));
    ASSERT_NE(image.GetCachedBitmap(), nullptr);
    image.DrawFlags = dfAnimate | dfTile;
    for (const TileCase& c : TileCases) {
        auto canvas = Filled(CanvasW, CanvasH, Backdrop);
        image.Draw(canvas->Canvas(), c.Target);
        ExpectTiled(
            *canvas, c.Target, 4, 3,
            [](int x, int y) { return y == 1 && x == 1   ? R
                                      : y == 1 && x == 2 ? B
                                                         : W; }, c.Name);
    }
}

namespace {

constexpr TColor Steel = RGB(51, 102, 153); // an entry of the default 8-bit palette

// A 16 x 12 icon: red left half, steel top right, transparent bottom right.
QImage IconPicture() {
    QImage image(16, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : y < 6 ? qRgb(51, 102, 153) : qRgba(0, 0, 0, 0));
    return image;
}
TColor IconColor(int x, int y) {
    return x < 8 ? R : y < 6 ? Steel : W; // transparent parts show the new bitmap's white
}

std::unique_ptr<TIcon> MakeIcon() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!IconPicture().save(&buffer, "ICO")) return nullptr;
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    auto icon = std::make_unique<TIcon>();
    icon->LoadFromStream(stream);
    return icon;
}

// The metafiles' shapes on 200 x 100: red left half, blue ellipse in 110..190 x 10..90, white.
// Points near an edge are left out (smoothing).
bool MetafileColor(int x, int y, TColor& color) {
    if (x < 95) {
        color = R;
        return x > 4 && y > 4 && y < 95;
    }
    const double ex = (x + 0.5 - 150) / 40, ey = (y + 0.5 - 50) / 40;
    const double r = ex * ex + ey * ey;
    color = r < 1 ? B : W;
    return x > 104 && (r < 0.7 || r > 1.4);
}

} // namespace

// The icon is drawn on an 8-bit bitmap of its size; its colours and its transparent part (white)
// come out; assigning it to an image gives one 8-bit frame of those colours.
TEST(GraphicOnBitmap, Icon) {
    std::unique_ptr<TIcon> icon = MakeIcon();
    ASSERT_NE(icon, nullptr) << "Qt writes no icons";
    ASSERT_EQ(icon->Width(), 16);
    ASSERT_EQ(icon->Height(), 12);

    TBitmap bitmap;
    PaintGraphicOnBitmap(bitmap, *icon);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    ASSERT_EQ(bitmap.Width(), 16);
    ASSERT_EQ(bitmap.Height(), 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(bitmap.GetPixel(x, y), IconColor(x, y)) << x << "," << y;

    TGIFImage image;
    image.Assign(static_cast<TGraphic&>(*icon));
    ASSERT_EQ(image.Frames->Count(), 1);
    TGIFSubImage& frame = *image.Frames->GetSubImage(0);
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(image.Height(), 12);
    ASSERT_EQ(frame.Width(), 16);
    ASSERT_EQ(frame.Height(), 12);
    EXPECT_EQ(frame.BitsPerPixel(), 8);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(frame.LocalColorMap->Colors(frame.PixelData[size_t(y * 16 + x)]), IconColor(x, y))
                << x << "," << y;
    // And the image draws them back.
    auto canvas = Filled(16, 12, Backdrop);
    image.Draw(canvas->Canvas(), Rect(0, 0, 16, 12));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas->GetPixel(x, y), IconColor(x, y)) << x << "," << y;
}

// Both metafile kinds come out at their size with their shapes' colours, on the bitmap and in
// the frame that an image assigned from them holds.
TEST(GraphicOnBitmap, Metafiles) {
    TempDir dir;
    ASSERT_TRUE(giftest::Run("/usr/bin/python3 '" GRIDLOOM_SOURCE_DIR "/tests/tools/make_metafiles.py' '" +
                             dir.Path("").string() + "'"));
    TWmfMetafile wmf;
    TEmfMetafile emf;
    wmf.LoadFromFile(dir.Path("shapes.wmf").string());
    emf.LoadFromFile(dir.Path("shapes.emf").string());
    for (TMetafile* metafile : {static_cast<TMetafile*>(&wmf), static_cast<TMetafile*>(&emf)}) {
        const char* name = metafile == &wmf ? "wmf" : "emf";
        ASSERT_EQ(metafile->Width(), 200) << name;
        ASSERT_EQ(metafile->Height(), 100) << name;

        TBitmap bitmap;
        PaintGraphicOnBitmap(bitmap, *metafile);
        EXPECT_EQ(bitmap.PixelFormat(), pf8bit) << name;
        ASSERT_EQ(bitmap.Width(), 200) << name;
        ASSERT_EQ(bitmap.Height(), 100) << name;

        TGIFImage image;
        image.Assign(static_cast<TGraphic&>(*metafile));
        ASSERT_EQ(image.Frames->Count(), 1) << name;
        TGIFSubImage& frame = *image.Frames->GetSubImage(0);
        ASSERT_EQ(frame.Width(), 200) << name;
        ASSERT_EQ(frame.Height(), 100) << name;
        EXPECT_EQ(frame.BitsPerPixel(), 8) << name;

        int checked = 0, wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                TColor want;
                if (!MetafileColor(x, y, want)) continue;
                ++checked;
                const TColor painted = bitmap.GetPixel(x, y);
                const TColor framed = frame.LocalColorMap->Colors(frame.PixelData[size_t(y * 200 + x)]);
                if ((painted != want || framed != want) && wrong++ < 4)
                    ADD_FAILURE() << name << " at " << x << "," << y << ": bitmap " << std::hex << painted
                                  << " frame " << framed << " want " << want;
            }
        EXPECT_EQ(wrong, 0) << name;
        EXPECT_GT(checked, 12000) << name;
    }
}

// A frame drawn smaller than its size shows, at each pixel, the frame's pixel nearest to it; its
// transparent pixels keep the target, opaque or masked, stretched onto part of the canvas.
TEST(StretchedDraw, SmallerThanTheFrameSamplesItsPixels) {
    // 6x4 in 2x2 blocks: R G B / Y C K, with K transparent.
    std::vector<uint8_t> pixels(24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            pixels[size_t(y * 6 + x)] = uint8_t((y / 2) * 3 + x / 2);
    for (const bool transparent : {true, false}) {
        TGIFImage image;
        AddControl(*AddColorFrame(image, 6, 4, {R, G, B, Y, C, K}, pixels), 10, 1, 5);
        image.DrawFlags = transparent ? dfTransparent : 0;
        auto canvas = Filled(CanvasW, CanvasH, Backdrop);
        image.Draw(canvas->Canvas(), Rect(1, 2, 4, 4)); // 3x2: one pixel per block
        for (int y = 0; y < CanvasH; ++y)
            for (int x = 0; x < CanvasW; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
                const TColor block = inside ? FirstCells[y - 2][x - 1] : Backdrop;
                const TColor want = transparent && block == K ? Backdrop : block;
                EXPECT_EQ(canvas->GetPixel(x, y), want)
                    << x << "," << y << (transparent ? " masked" : " opaque");
            }
    }
}
