/*
 * Checks the path from a bitmap to a GIF frame and on to a file. Device bitmaps become a colour
 * table and indices in order of first occurrence, paletted ones keep their stored rows and
 * entries, and 24-bit ones are first reduced with the settings of the owning image. The last test
 * saves generated slices and has two independent decoders, giflib and Pillow, read them back, so
 * an error shared by this library's own reader and writer would still show.
 */
#include "bitmap_fixtures.h"
#include "gif/ColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/Palettes.h"
#include "platform/io/Streams.h"
#include "support/ErrorText.h"
#include "support/GIFTestSupport.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::vector<TColor> Table(const TGIFColorMap& map) {
    std::vector<TColor> colours;
    for (int i = 0; i < map.Count; ++i)
        colours.push_back(
            RGB(map.Triplets[size_t(i)].Red, map.Triplets[size_t(i)].Green, map.Triplets[size_t(i)].Blue));
    return colours;
}

std::vector<uint8_t> Pixels(const TGIFSubImage& frame) {
    return std::vector<uint8_t>(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize);
}

// A colour that differs for each n below 2^24.
TColor Distinct(int n) {
    // For n below 256 the red byte alone tells the colours apart: 37 is odd, so n * 37 modulo 256
    // takes 256 different values. From 256 on red repeats, and the other two bytes have to make
    // the difference.
    return RGB(uint8_t(n * 37), uint8_t(n / 7 * 11), uint8_t(n % 5 * 60 + n / 200));
}

// One pixel per colour of colours, row by row, in a device bitmap of the given width.
std::unique_ptr<TBitmap> DeviceOf(const std::vector<TColor>& colours, int width) {
    const int height = int(colours.size()) / width;
    return fixtures::DeviceBitmap(width, height,
                                  [&](int x, int y) { return colours[size_t(y * width + x)]; });
}

} // namespace

TEST(DeviceImport, ColoursInFirstOccurrenceOrder) {
    auto bmp = DeviceOf({clRed, clLime, clRed, clBlue}, 2);
    TGIFSubImage frame(nullptr);
    frame.Assign(*bmp);
    EXPECT_EQ(frame.Width(), 2);
    EXPECT_EQ(frame.Height(), 2);
    EXPECT_EQ(Table(*frame.LocalColorMap), (std::vector<TColor>{clRed, clLime, clBlue}));
    EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{0, 1, 0, 2}));
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_EQ(frame.Bitmap->PixelFormat(), pfDevice); // a copy of the source
    EXPECT_EQ(bmp->PixelFormat(), pfDevice);
}

TEST(DeviceImport, AtMost256Colours) {
    // Colours repeat in a pattern that defeats a cache of recent colours.
    std::vector<TColor> colours;
    // 97 is odd, so the first 256 values of i give each colour number once, in the order 0, 97,
    // 194, 35 and so on. The 4096 pixels repeat that cycle 16 times.
    for (int i = 0; i < 64 * 64; ++i)
        colours.push_back(Distinct((i * 97) % 256));
    auto bmp = DeviceOf(colours, 64);
    TGIFSubImage frame(nullptr);
    frame.Assign(*bmp);
    ASSERT_EQ(frame.LocalColorMap->Count, 256);
    const std::vector<TColor> table = Table(*frame.LocalColorMap);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(table[frame.PixelData[size_t(i)]], colours[size_t(i)]) << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[size_t(i)], colours[size_t(i)]); // (i * 97) % 256 meets every colour first in order

    // The colour replaced here still occurs in the 15 earlier cycles, so the count rises to 257
    // instead of staying at 256.
    colours.back() = RGB(1, 2, 3); // a 257th colour at the very end
    auto over = DeviceOf(colours, 64);
    EXPECT_EQ(MessageOf([&] { frame.Assign(*over); }), "Color table overflow");
    EXPECT_EQ(frame.LocalColorMap->Count, 256);
    EXPECT_EQ(frame.Width(), 64);
}

TEST(DeviceImport, SizesAbove65535AreRefused) {
    // GIF stores width and height in 16 bits, so 65535 is the largest size. Both directions are
    // tried one past it, then the widest allowed bitmap.
    for (auto [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
        TBitmap bmp(w, h, pf8bit);
        TGIFSubImage frame(nullptr);
        EXPECT_EQ(MessageOf([&] { frame.Assign(bmp); }), "Image is too large");
        EXPECT_TRUE(frame.IsEmpty());
    }
    TBitmap widest(65535, 1, pf8bit);
    TGIFSubImage frame(nullptr);
    frame.Assign(widest);
    EXPECT_EQ(frame.Width(), 65535);
}

TEST(PaletteImport, RowsAndPaletteAreTakenAsStored) {
    std::vector<TPaletteEntry> entries;
    for (int i = 0; i < 256; ++i)
        entries.push_back({uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0});
    TBitmap b8(5, 2, pf8bit);
    b8.SetPalette(TPalette(entries));
    // The second row starts at 210, not 205, so reading with a wrong row length would show in the
    // indices.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            b8.ScanLine(y)[x] = uint8_t(200 + y * 10 + x);
    TGIFSubImage frame(nullptr);
    frame.Assign(b8);
    ASSERT_EQ(frame.LocalColorMap->Count, 256); // every entry, whatever occurs
    EXPECT_EQ(Table(*frame.LocalColorMap)[17], RGB(17, 8, 238));
    EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{200, 201, 202, 203, 204, 210, 211, 212, 213, 214}));

    TBitmap b4(3, 1, pf4bit);
    b4.SetPalette(TPalette(std::vector<TPaletteEntry>(entries.begin(), entries.begin() + 16)));
    // The high nibble is the left pixel: 0x12 gives 1 and 2, 0x3F gives 3, and its F lies past the
    // width of 3 and is dropped.
    b4.ScanLine(0)[0] = 0x12;
    b4.ScanLine(0)[1] = 0x3F;
    frame.Assign(b4);
    EXPECT_EQ(frame.LocalColorMap->Count, 16);
    EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{1, 2, 3}));

    TBitmap b1(8, 1, pf1bit);
    b1.SetPalette(CreateBlackWhitePalette());
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, so pixels 0 and 2 are white.
    b1.ScanLine(0)[0] = 0xA0;
    frame.Assign(b1);
    EXPECT_EQ(Table(*frame.LocalColorMap), (std::vector<TColor>{clBlack, clWhite}));
    EXPECT_EQ(Pixels(frame), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));

    TBitmap empty;
    frame.Assign(empty);
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(frame.Width(), 0);
    EXPECT_EQ(frame.LocalColorMap->Count, 0);
}

TEST(DeepImport, ReducedWithTheImageSettings) {
    auto gradient =
        fixtures::Bitmap24(40, 30, [](int x, int y) { return RGB(uint8_t(x * 6), uint8_t(y * 8), 90); });
    TGIFImage image; // defaults: colour cube, nearest, 8 bits
    // The frame is not added to the image; the pointer given here is enough for it to find the
    // reduction settings.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->Assign(*gradient);
    ASSERT_TRUE(frame->Bitmap);
    EXPECT_EQ(frame->Bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(Table(*frame->LocalColorMap).size(), 216u);
    EXPECT_EQ(*frame->LocalColorMap->MakePalette(), [] {
        TPalette p = CreateColorCubePalette();
        std::vector<TPaletteEntry> e = p.Entries();
        for (auto& entry : e)
            entry.peFlags = PC_NOCOLLAPSE;
        return TPalette(e);
    }());
    auto reduced = ReduceBitmapColors(*gradient, rdColorCube, dkNearest, 8);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(frame->PixelData[size_t(y * 40 + x)], reduced->ScanLine(y)[x]);

    // rdNone keeps 24 bits: imported colour by colour, with the 256-colour limit.
    image.ReductionMethod = rdNone;
    auto few = fixtures::Bitmap24(3, 1, [](int x, int) { return x == 1 ? clBlue : clRed; });
    // The frame made earlier picks up the new method, so the settings are read on Assign rather
    // than when the frame is made.
    frame->Assign(*few);
    EXPECT_EQ(Table(*frame->LocalColorMap), (std::vector<TColor>{clRed, clBlue}));
    EXPECT_EQ(Pixels(*frame), (std::vector<uint8_t>{0, 1, 0}));
    // The gradient has 40 * 30 = 1200 different colours, as x * 6 and y * 8 stay below 256.
    EXPECT_EQ(MessageOf([&] { frame->Assign(*gradient); }), "Color table overflow");
}

TEST(BitmapImport, ReportsProgressEvery32Rows) {
    TGIFImage image;
    std::vector<std::pair<int, int>> reports; // stage, percent
    image.OnProgress = [&](TGIFObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                           const std::string& message) {
        EXPECT_EQ(message, "Converting...");
        reports.emplace_back(stage, percent);
    };
    auto bmp = fixtures::DeviceBitmap(2, 33, [](int x, int) { return x ? clRed : clBlue; });
    TGIFSubImage frame(&image);
    frame.Assign(*bmp);
    // Rows 0 and 32 report. For row 32 of 33 the share is 3200 / 33 = 96.97, which is rounded to
    // 97, not cut to 96.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{
                           {psStarting, 0}, {psRunning, 0}, {psRunning, 97}, {psEnding, 100}}));
    reports.clear();
    auto over = fixtures::DeviceBitmap(20, 20, [](int x, int y) { return Distinct(y * 20 + x); });
    EXPECT_THROW(frame.Assign(*over), GIFException);
    ASSERT_FALSE(reports.empty());
    // A failed import still ends its progress, with 0 instead of 100, so a listener that opened a
    // display at psStarting can close it.
    EXPECT_EQ(reports.back(), (std::pair<int, int>{psEnding, 0}));
}

TEST(FrameCopy, CopiesPixelsTableAndOwnExtensions) {
    TGIFImage image;
    // The rows are red, lime, red and blue, blue, red, so the table is red, lime, blue, and the
    // transparent index 2 set below means blue.
    auto bmp = DeviceOf({clRed, clLime, clRed, clBlue, clBlue, clRed}, 3);
    TGIFSubImage source(&image);
    source.Assign(*bmp);
    source.SetLeft(4);
    source.SetTop(5);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(source);
    gce->SetTransparentColorFlag(true);
    gce->SetTransparentColorIndex(2);
    gce->SetDelay(7);
    source.Extensions->Add(std::move(gce));

    TGIFSubImage copy(&image);
    copy.Assign(source);
    EXPECT_EQ(copy.Left(), 4);
    EXPECT_EQ(copy.Top(), 5);
    EXPECT_EQ(Pixels(copy), Pixels(source));
    EXPECT_EQ(Table(*copy.LocalColorMap), Table(*source.LocalColorMap));
    ASSERT_EQ(copy.Extensions->Count(), 1);
    ASSERT_NE(copy.GraphicControlExtension, nullptr);
    // The copy needs its own extension object, since a shared one would dangle once the source is
    // freed. The pointer has to lead to the entry in the copy's own list.
    EXPECT_NE(copy.GraphicControlExtension, source.GraphicControlExtension);
    EXPECT_EQ(static_cast<TGIFExtension*>(copy.GraphicControlExtension), copy.Extensions->GetExtension(0));
    EXPECT_TRUE(copy.HasTransparency());
    EXPECT_EQ(copy.TransparentColorIndex(), 2);
    EXPECT_EQ(copy.GraphicControlExtension->GetDelay(), 7);
    ASSERT_TRUE(copy.Bitmap);
    EXPECT_EQ(copy.Bitmap->GetPixel(2, 1), clRed);

    // An Assign that cleared its target before reading the source would lose the pixels here.
    copy.Assign(copy); // itself: nothing changes
    EXPECT_EQ(Pixels(copy), Pixels(source));
    TGIFSubImage empty(&image);
    copy.Assign(empty);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.Extensions->Count(), 0);
    // The list owned the extension, so this pointer has to be cleared along with it.
    EXPECT_EQ(copy.GraphicControlExtension, nullptr);
}

namespace {

// One decoded image in a form common to both decoders. Colours and Indices hold one element per
// pixel, row by row; Transparent stays -1 when the file names no transparent index.
struct Decoded {
    int Width = 0, Height = 0, Transparent = -1;
    std::vector<TColor> Colours;
    std::vector<uint8_t> Indices;
};

// Uses EXPECT because ASSERT needs a void function. A file that cannot be opened gives an empty
// Decoded. Values are copied out before DGifCloseFile frees the image.
Decoded WithGiflib(const std::string& path) {
    Decoded d;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return d;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->ImageCount, 1);
    if (gif->ImageCount >= 1) {
        const SavedImage& img = gif->SavedImages[0];
        d.Width = img.ImageDesc.Width;
        d.Height = img.ImageDesc.Height;
        EXPECT_EQ(gif->SColorMap, nullptr); // no global table
        const ColorMapObject* map = img.ImageDesc.ColorMap;
        EXPECT_NE(map, nullptr);
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) d.Transparent = gcb.TransparentColor;
        for (int i = 0; map && i < d.Width * d.Height; ++i) {
            const GifByteType index = img.RasterBits[i];
            d.Indices.push_back(index);
            EXPECT_LT(index, map->ColorCount);
            const GifColorType& c = map->Colors[index];
            d.Colours.push_back(RGB(c.Red, c.Green, c.Blue));
        }
    }
    DGifCloseFile(gif, &error);
    return d;
}

// Runs the script and reads its output: a text line with width, height and transparent index, then
// three colour bytes per pixel, then one index byte per pixel. A 37 x 23 image has 851 pixels, so
// 2553 and 851 bytes follow the line.
Decoded WithPillow(const std::string& path, const std::string& out) {
    Decoded d;
    const std::string command = "/usr/bin/python3 " + std::string(GRIDLOOM_SOURCE_DIR) +
                                "/tests/tools/gif_indexed_decode.py '" + path + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    std::string head;
    std::getline(in, head);
    std::istringstream(head) >> d.Width >> d.Height >> d.Transparent;
    std::vector<uint8_t> rgb(size_t(3 * d.Width * d.Height));
    d.Indices.resize(size_t(d.Width * d.Height));
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    in.read(reinterpret_cast<char*>(d.Indices.data()), std::streamsize(d.Indices.size()));
    EXPECT_TRUE(in) << "short Pillow output";
    for (size_t i = 0; i < d.Indices.size(); ++i)
        d.Colours.push_back(RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    return d;
}

} // namespace

TEST(SliceFiles, DecodeToTheSlicePixels) {
    giftest::TempDir dir;
    struct Case {
        const char* name;
        int width, height, colours;
        int transparent; // -1: no graphic control extension
    } cases[] = {
        {"small", 4, 1, 3, -1}, {"runs", 37, 23, 50, 7}, {"full", 64, 40, 256, 255}, {"two", 300, 2, 2, 0}};
    // "full" fills the table and makes its last index, 255, transparent; "two" needs a second byte
    // for its width of 300; "small" has 3 colours, which do not fill a table of 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs of one colour and scattered pixels, as slices have.
        fixtures::Lcg lcg(uint32_t(c.width * 31 + c.colours));
        std::vector<TColor> pixels;
        // The first c.colours pixels use each colour number once, so the table gets exactly that
        // many entries. After that, a draw not divisible by 3 takes i / 9, which makes runs of
        // nine (with 50 colours, pixels 90 to 98 give 10), and other draws scatter.
        for (int i = 0; i < c.width * c.height; ++i)
            pixels.push_back(
                Distinct(i < c.colours ? i : (lcg.Next() % 3 ? i / 9 : int(lcg.Next())) % c.colours));
        auto slice = DeviceOf(pixels, c.width);

        TGIFImage image;
        image.Compression = cmRunLength;
        image.Assign(*slice);
        ASSERT_EQ(image.Frames->Count(), 1);
        TGIFSubImage& frame = *image.Frames->GetSubImage(0);
        ASSERT_EQ(frame.LocalColorMap->Count, c.colours);
        if (c.transparent >= 0) {
            auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
            gce->SetTransparentColorFlag(true);
            gce->SetTransparentColorIndex(uint8_t(c.transparent));
            frame.Extensions->Add(std::move(gce));
        }
        const std::string path = dir.Path(std::string(c.name) + ".gif").string();
        image.SaveToFile(path);
        const giftest::Bytes bytes = giftest::ReadFile(path);
        ASSERT_GE(bytes.size(), 6u);
        // A graphic control extension belongs to GIF89a, so its presence decides the signature.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), c.transparent >= 0 ? "GIF89a" : "GIF87a");

        for (const Decoded& d :
             {WithGiflib(path), WithPillow(path, dir.Path(std::string(c.name) + ".out").string())}) {
            EXPECT_EQ(d.Width, c.width);
            EXPECT_EQ(d.Height, c.height);
            EXPECT_EQ(d.Transparent, c.transparent);
            // Colours are compared with the source and indices with the frame: colours alone would
            // not reveal a renumbered table, which would make the transparent index point at
            // another colour.
            EXPECT_EQ(d.Colours, pixels);
            EXPECT_EQ(d.Indices, Pixels(frame));
        }
    }
}
