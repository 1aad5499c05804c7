/*
 * Checks how bitmaps, other graphics, palettes and clipboard content become GIF frames, and which
 * palette an image or frame hands back. Small generated pictures go in through Assign, Add,
 * ImportPalette or the clipboard, and the tests read the resulting colour table, pixel indices and
 * palette handles. Steps within a test build on one another: later checks rely on the frames, draw
 * flags and palettes that earlier ones left behind.
 */
#include "bitmap_fixtures.h"
#include "gif/ColorReduction.h"
#include "gif/GIFImage.h"
#include "gif/Palettes.h"
#include "platform/formats/JPEGImage.h"
#include "platform/io/Streams.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

// Pixel (0, 0) is red, as 0 % 3 == 0, so a table built in order of first occurrence holds red at
// index 0 and blue at 1.
std::unique_ptr<TBitmap> Stripes(int width, int height) {
    return fixtures::DeviceBitmap(width, height,
                                  [](int x, int y) { return (x + y) % 3 == 0 ? clRed : clBlue; });
}

// The casts wrap modulo 256: entry 19 is (171, 19, 236), while entry 29 would have red 261 - 256 =
// 5.
TPalette Entries(int count, uint8_t flags) {
    std::vector<TPaletteEntry> e;
    for (int i = 0; i < count; ++i)
        e.push_back({uint8_t(i * 9), uint8_t(i), uint8_t(255 - i), flags});
    return TPalette(e);
}

} // namespace

TEST(GIFImageBitmap, AssignGivesOneFrameAndTheBitmapsScreen) {
    TGIFImage image;
    std::vector<std::string> warnings;
    image.OnWarning = [&](TGIFObject*, uint8_t, const std::string& text) { warnings.push_back(text); };
    image.Assign(*Stripes(40, 30));
    ASSERT_EQ(image.Frames->Count(), 1);
    const TGIFSubImage& frame = *image.Frames->GetSubImage(0);
    EXPECT_EQ(frame.Left(), 0);
    EXPECT_EQ(frame.Top(), 0);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.Height(), 30);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                  "Image height too small for contained frames",
                                                  "Image exceeds Logical Screen size"}));
    // Assigning again replaces the frame; Add appends one.
    image.Assign(*Stripes(8, 9));
    EXPECT_EQ(image.Frames->Count(), 1);
    EXPECT_EQ(image.Add(*Stripes(8, 9)), 1);
    EXPECT_EQ(image.Width(), 8);
    // A failing conversion adds no frame.
    auto many = fixtures::DeviceBitmap(17, 17, [](int x, int y) { return RGB(uint8_t(x), uint8_t(y), 0); });
    // 17 x 17 pixels give 289 different colours, 33 more than a table holds.
    EXPECT_EQ(MessageOf([&] { image.Add(*many); }), "Color table overflow");
    EXPECT_EQ(image.Frames->Count(), 2);
}

TEST(GIFImageBitmap, AssignFromOtherGraphics) {
    auto gradient =
        fixtures::Bitmap24(30, 20, [](int x, int y) { return RGB(uint8_t(x * 8), uint8_t(y * 12), 77); });
    // Another graphic is taken in true colour and reduced with the image's settings.
    TJPEGImage jpeg;
    jpeg.Assign(*gradient);
    TGIFImage image;
    image.Assign(static_cast<TGraphic&>(jpeg));
    ASSERT_EQ(image.Frames->Count(), 1);
    const TGIFSubImage& frame = *image.Frames->GetSubImage(0);
    ASSERT_EQ(frame.Width(), 30);
    ASSERT_EQ(frame.Height(), 20);
    // The whole 6 x 6 x 6 cube becomes the table, used or not: with blue fixed at 77, the pixels
    // reach at most 36 of its entries.
    EXPECT_EQ(frame.LocalColorMap->Count, 216);
    // The expected indices come from the gradient, not from the JPEG, so they match only if the
    // JPEG yields pixels that reduce to the same cube entries.
    auto reduced = ReduceBitmapColors(*gradient, rdColorCube, dkNearest, 8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(frame.PixelData[size_t(y * 30 + x)], reduced->ScanLine(y)[x]) << x << "," << y;

    // A GIF image is copied frame by frame; a bitmap graphic is assigned as a bitmap.
    TGIFImage copy;
    copy.Assign(static_cast<TGraphic&>(image));
    ASSERT_EQ(copy.Frames->Count(), 1);
    EXPECT_EQ(copy.Frames->GetSubImage(0)->PixelDataSize, 600);
    auto stripes = Stripes(5, 4);
    copy.Assign(static_cast<TGraphic&>(*stripes));
    EXPECT_EQ(copy.Frames->GetSubImage(0)->LocalColorMap->Count, 2);
    EXPECT_EQ(copy.Width(), 5);
}

TEST(GIFImageBitmap, PaletteOfTheImageAndItsFrames) {
    TGIFImage image;
    EXPECT_EQ(image.GetPalette(), nullptr); // no frame, not dithered
    image.DrawFlags = dfDither;
    ASSERT_NE(image.GetPalette(), nullptr);
    EXPECT_EQ(*image.GetPalette(), CreateColorCubePalette());
    image.DrawFlags = GIFDefaultDrawFlags;
    image.SetPalette(nullptr);

    // From frame 0's local table, with entries that are not merged.
    image.Assign(*Stripes(4, 4));
    const TPalette* p = image.GetPalette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, TPalette({{255, 0, 0, PC_NOCOLLAPSE}, {0, 0, 255, PC_NOCOLLAPSE}}));
    EXPECT_EQ(image.PaletteHandle, nullptr); // frame 0's palette is not kept by the image

    // A dithered image hands its frames the colour cube, which they keep.
    TGIFSubImage& first = *image.Frames->GetSubImage(0);
    // Without this reset the frame could answer with a palette it already holds instead of asking
    // the image.
    first.PaletteHandle.reset();
    image.DrawFlags = dfDither;
    ASSERT_NE(first.GetPaletteHandle(), nullptr);
    EXPECT_EQ(first.GetPaletteHandle(), first.PaletteHandle.get());
    EXPECT_EQ(*first.PaletteHandle, CreateColorCubePalette());
    image.DrawFlags = GIFDefaultDrawFlags;

    // The global table wins over the frames.
    image.GlobalColorMap().ImportPalette(Entries(3, 0));
    // The entries went in with flags 0 and come back with PC_NOCOLLAPSE: the flag is set when the
    // palette is made, not taken from the import.
    ASSERT_NE(image.GetPalette(), nullptr);
    EXPECT_EQ(*image.GetPalette(), Entries(3, PC_NOCOLLAPSE));

    // Neither table: the frame asks the image again, which refuses.
    TGIFImage bare;
    bare.Add(std::make_unique<TGIFSubImage>(&bare));
    // Image and frame would ask each other without end; InGetPalette marks the call in progress
    // and stops that. It has to be cleared on the throwing path too, or later calls would be
    // refused.
    EXPECT_EQ(MessageOf([&] { bare.GetPalette(); }), "No global or local color table defined");
    EXPECT_FALSE(bare.InGetPalette);

    // A frame whose bitmap has a palette hands out that one.
    TBitmap b8(2, 2, pf8bit);
    b8.SetPalette(Entries(7, 0));
    TGIFSubImage frame(nullptr);
    frame.Assign(b8);
    // Comparing addresses shows that the frame lends the palette inside its own bitmap rather than
    // a copy, so the pointer is tied to that bitmap.
    EXPECT_EQ(frame.GetPaletteHandle(), &frame.Bitmap->Palette());
}

TEST(GIFColorMapPalette, ImportAndMake) {
    TGIFSubImage frame(nullptr);
    TGIFColorMap& map = *frame.LocalColorMap;
    EXPECT_EQ(map.MakePalette(), nullptr);
    // A planted palette serves as a change detector: it survives an import that alters nothing and
    // disappears once the table changes.
    frame.PaletteHandle = std::make_unique<TPalette>(Entries(2, 0));
    map.ImportPalette(TPalette());
    EXPECT_EQ(map.Count, 0);
    EXPECT_NE(frame.PaletteHandle, nullptr); // an empty import signals nothing
    map.ImportPalette(Entries(20, 7));
    EXPECT_EQ(map.Count, 20);
    // 20 entries need 5 bits, so the capacity is the next power of two, 32, as GIF table sizes
    // are.
    EXPECT_EQ(map.Capacity, 32);
    EXPECT_FALSE(map.Sorted);
    EXPECT_EQ(frame.PaletteHandle, nullptr); // the change dropped the frame's palette
    EXPECT_EQ(map.Triplets[19], (TGIFColor{171, 19, 236}));
    EXPECT_EQ(*map.MakePalette(), Entries(20, PC_NOCOLLAPSE));
    map.ImportPalette(Entries(256, 0));
    EXPECT_EQ(map.Count, 256);
}

TEST(GIFImageClipboard, LoadsGIFDataOrThePicture) {
    TGIFImage source;
    source.Assign(*Stripes(6, 5));
    TMemoryStream stream;
    source.SaveToStream(stream);
    // The clipboard takes ownership of data in setMimeData, so it is not deleted here.
    auto data = new QMimeData;
    data->setData("GIF Image",
                  QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
    QGuiApplication::clipboard()->setMimeData(data);

    TGIFImage image;
    image.LoadFromClipboardFormat();
    ASSERT_EQ(image.Frames->Count(), 1);
    EXPECT_EQ(image.Width(), 6);
    EXPECT_EQ(image.Frames->GetSubImage(0)->LocalColorMap->Count, 2);

    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    picture.setPixel(1, 1, qRgb(9, 8, 7));
    QGuiApplication::clipboard()->setImage(picture);
    image.LoadFromClipboardFormat();
    ASSERT_EQ(image.Frames->Count(), 1);
    const TGIFSubImage& frame = *image.Frames->GetSubImage(0);
    EXPECT_EQ(frame.Width(), 3);
    ASSERT_EQ(frame.LocalColorMap->Count, 2);
    // Pixel (1, 1) lies at 1 * 3 + 1 = 4; its colour is the second one met, hence index 1.
    EXPECT_EQ(frame.PixelData[4], 1);
    EXPECT_EQ(frame.LocalColorMap->Triplets[1], (TGIFColor{9, 8, 7}));
}
