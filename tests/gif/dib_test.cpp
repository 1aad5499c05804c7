/*
 * Checks the DIB layer from the bottom up: size and header arithmetic first, then a reader and a
 * writer working over a bitmap. The writer tests keep the writer in an inner block, because its
 * buffer reaches the bitmap only when the writer is destroyed; checks after the block see the
 * committed result. Failures are compared by message text, so rewording an exception breaks these
 * tests.
 */
#include "bitmap_fixtures.h"
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "platform/base/Exceptions.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Red equals the index, so up to 256 entries stay distinct even though blue wraps: entry 86 has
// blue 258 - 256 = 2.
TPalette Ramp(int count) {
    std::vector<TPaletteEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0});
    return TPalette(entries);
}

} // namespace

TEST(DIBSizes, ScanLinesArePaddedToFourBytes) {
    // The third argument of ScanLineSize is the alignment in bits: 5 pixels of 24 bits are 120
    // bits, rounded up to 128, so 16 bytes.
    struct Case {
        int width, bits;
        int64_t bytes;
    } cases[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8},  {3, 4, 4},  {9, 4, 8},
                 {1, 8, 4}, {5, 8, 8},  {5, 24, 16}, {4, 24, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(ScanLineSize(c.width, c.bits, 32), c.bytes) << c.width << "x" << c.bits;
    // Sizes are 64-bit: a 2^28-pixel row at 24 bits does not wrap.
    EXPECT_EQ(ScanLineSize(int64_t(1) << 28, 24, 32), (int64_t(1) << 28) * 3);
}

TEST(DIBSizes, InfoBlockReservesTheWholeColourTable) {
    TBitmap bmp(7, 3, pf8bit);
    bmp.SetPalette(Ramp(2));
    // info is the 40-byte header plus 4 bytes for each possible colour, whatever the palette
    // holds: 40 + 16 * 4 = 104 for pf4bit. pf24bit has no table.
    struct Case {
        TPixelFormat format;
        int64_t info, image;
    } cases[] = {{pf1bit, 48, 4 * 3}, {pf4bit, 104, 4 * 3}, {pf8bit, 1064, 8 * 3}, {pf24bit, 40, 24 * 3}};
    for (const Case& c : cases) {
        int64_t info = 0, image = 0;
        ComputeDIBSizes(bmp, info, image, c.format);
        EXPECT_EQ(info, c.info) << int(c.format);
        EXPECT_EQ(image, c.image) << int(c.format);
    }
    TBitmapInfoHeader header;
    FillDIBHeader(bmp, header, pf8bit);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 7);
    EXPECT_EQ(header.biHeight, 3); // positive: bottom-up
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biPlanes, 1);
    // The two palette entries in use, not the 256 that the table has room for.
    EXPECT_EQ(header.biClrUsed, 2u);
}

TEST(DIBSizes, OnlyFourFormatsAreSupported) {
    TBitmap bmp(2, 2, pfDevice);
    for (TPixelFormat f : {pfDevice, pf15bit, pf16bit, pf32bit, pfCustom}) {
        TBitmapInfoHeader header;
        EXPECT_EQ(MessageOf([&] { FillDIBHeader(bmp, header, f); }), "Unsupported PixelFormat");
        // Construction must not throw, since it stands outside MessageOf; the format is rejected
        // at the first RowAddress.
        TDIBWriter writer(bmp, f);
        EXPECT_EQ(MessageOf([&] { writer.RowAddress(0); }), "Unsupported PixelFormat");
    }
    TBitmap empty;
    TDIBWriter writer(empty, pf8bit);
    EXPECT_EQ(MessageOf([&] { writer.RowAddress(0); }), "Bitmap image is not valid");
}

TEST(DIBSizes, EntriesToQuadsSwapsRedAndBlue) {
    uint8_t entries[] = {1, 2, 3, 4, 10, 20, 30, 40, 7, 7, 7, 7};
    // The count is in entries, not bytes, so the third group of four must stay untouched. The
    // flags byte of each converted entry becomes 0.
    EntriesToQuads(entries, 2);
    const uint8_t expected[] = {3, 2, 1, 0, 30, 20, 10, 0, 7, 7, 7, 7};
    EXPECT_EQ(0, std::memcmp(entries, expected, sizeof expected));
}

TEST(DIBReader, ConvertsTheBitmapAndReturnsItsOwnRows) {
    auto bmp =
        fixtures::DeviceBitmap(3, 2, [](int x, int y) { return RGB(uint8_t(x * 40), uint8_t(y * 90), 7); });
    // The reader converts the bitmap itself, so its rows go from 4 to 3 bytes a pixel and pixel 2
    // starts at byte 6.
    TDIBReader reader(*bmp, pf24bit);
    EXPECT_EQ(bmp->PixelFormat(), pf24bit);
    EXPECT_EQ(reader.RowAddress(1), bmp->ScanLine(1));
    const uint8_t* row = reader.RowAddress(1);
    EXPECT_EQ(row[6], 7);  // blue of pixel 2
    EXPECT_EQ(row[7], 90); // green
    EXPECT_EQ(row[8], 80); // red
    EXPECT_EQ(MessageOf([&] { reader.RowAddress(2); }), "Scan line index out of range");
}

TEST(DIBWriter, PixelsAppearOnlyWhenReleased) {
    TBitmap bmp(5, 4, pf8bit);
    bmp.SetPalette(Ramp(16));
    for (int y = 0; y < 4; ++y)
        std::memset(bmp.ScanLine(y), 3, 5);
    {
        TDIBWriter writer(bmp, pf8bit);
        uint8_t* top = writer.RowAddress(0);
        uint8_t* bottom = writer.RowAddress(3);
        // Bottom-up buffer: row 0 is the last row in memory.
        EXPECT_EQ(top - bottom, 3 * 8);
        EXPECT_EQ(top[0], 3); // the buffer starts with the bitmap's pixels
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                writer.RowAddress(y)[x] = uint8_t(y * 5 + x);
        // The bitmap still holds its old value while the writer lives.
        EXPECT_EQ(bmp.ScanLine(0)[1], 3);
        EXPECT_EQ(MessageOf([&] { writer.RowAddress(4); }), "Scan line index out of range");
        EXPECT_EQ(MessageOf([&] { writer.RowAddress(-1); }), "Scan line index out of range");
    }
    EXPECT_EQ(bmp.PixelFormat(), pf8bit);
    ASSERT_EQ(bmp.Palette(), Ramp(16));
    // Values run to 19 although the palette has 16 entries; the raw indices must come back
    // unchanged.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bmp.ScanLine(y)[x], y * 5 + x);
}

// Without a RowAddress call no buffer is built, so destruction has nothing to commit and the
// format stays pfDevice.
TEST(DIBWriter, UnusedWriterLeavesTheBitmapAlone) {
    auto bmp = fixtures::DeviceBitmap(4, 4, [](int x, int y) { return RGB(uint8_t(x), uint8_t(y), 0); });
    { TDIBWriter writer(*bmp, pf8bit); }
    EXPECT_EQ(bmp->PixelFormat(), pfDevice);
    EXPECT_EQ(bmp->GetPixel(3, 2), RGB(3, 2, 0));
}

TEST(DIBWriter, DeviceBitmapIsMappedOntoItsPalette) {
    // Twenty entries: the table takes them and the pixels are mapped onto them.
    std::vector<TPaletteEntry> entries(20, TPaletteEntry{0, 0, 0, 0});
    // 250 is not quite clRed's 255, so the mapping has to find the nearest entry, not an equal
    // one.
    entries[5] = {250, 0, 0, 0};
    entries[9] = {0, 0, 250, 0};
    auto bmp = fixtures::DeviceBitmap(3, 1, [](int x, int) {
        return x == 0 ? clRed : x == 1 ? clBlue : clBlack;
    });
    bmp->SetPalette(TPalette(entries));
    {
        TDIBWriter writer(*bmp, pf8bit);
        const uint8_t* row = writer.RowAddress(0);
        EXPECT_EQ(row[0], 5);
        EXPECT_EQ(row[1], 9);
        // Eighteen entries are black; the first of them is expected.
        EXPECT_EQ(row[2], 0);
    }
    EXPECT_EQ(bmp->PixelFormat(), pf8bit);
    EXPECT_EQ(bmp->Palette(), TPalette(entries));
}

TEST(DIBWriter, NeverWritesOutsideItsBuffers) {
    // A palette larger than a 4-bit table: only the first 16 entries are taken.
    TBitmap bmp(4, 2, pf8bit);
    bmp.SetPalette(Ramp(256));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bmp.ScanLine(y)[x] = uint8_t(x);
    {
        TDIBWriter writer(bmp, pf4bit);
        // Two pixels share a byte, the left one in the high half: indices 2 and 3 give 0x23.
        EXPECT_EQ(writer.RowAddress(0)[0], 0x01);
        EXPECT_EQ(writer.RowAddress(0)[1], 0x23);
        // The bitmap grows after the buffer was built: its new rows are not in the buffer.
        bmp.SetSize(4, 6);
        EXPECT_EQ(MessageOf([&] { writer.RowAddress(3); }), "Scan line index out of range");
        writer.RowAddress(1)[0] = 0x45;
    }
    EXPECT_EQ(bmp.PixelFormat(), pf4bit);
    // The commit replaces the whole bitmap with the two buffered rows, which undoes the resize to
    // six.
    EXPECT_EQ(bmp.Height(), 2);
    TPalette first16 = Ramp(16);
    EXPECT_EQ(bmp.Palette(), first16);
    EXPECT_EQ(bmp.ScanLine(1)[0], 0x45);
    EXPECT_EQ(bmp.ScanLine(0)[1], 0x23);
}
