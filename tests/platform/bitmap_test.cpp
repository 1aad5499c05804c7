/*
 * Writes pixels into bitmaps one way and reads them back another: SetPixel against raw scan lines,
 * saved BMP bytes, QImage views, format conversions and canvas drawing. Everything happens in
 * memory. Loops over pixel formats stream the format into the message, since a failure would
 * otherwise not tell which format it came from. The application palette is state shared with the
 * rest of the process, so the test that changes it also puts it back.
 */
#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Red 250 and blue 100 lie above the limits that the text test below uses for dark pixels, so this
// background is not counted as ink.
constexpr TColor clYellowish = RGB(250, 240, 100);

// A bitmap with a distinct colour at every pixel.
void FillPattern(TBitmap& bmp) {
    // The casts wrap at 256: x = 7 gives red 259 - 256 = 3. As 37 and 53 are odd, red still
    // differs between columns and green between rows, up to 256 of them. Formats with fewer
    // colours round these values, so tests compare with a filled bitmap and not with the formula.
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            bmp.SetPixel(x, y, RGB(uint8_t(x * 37), uint8_t(y * 53), uint8_t(x * y)));
}

} // namespace

TEST(Bitmap, NewPixelsAreWhiteAndSizeKeepsOverlap) {
    // Red and white use only channel values 0 and 255, so the 15 and 16 bit formats can give them
    // back exactly.
    for (TPixelFormat f : {pfDevice, pf15bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap bmp(3, 2, f);
        EXPECT_EQ(bmp.GetPixel(2, 1), clWhite) << f;
        bmp.SetPixel(1, 1, clRed);
        // The wider row also has a new stride, 12 to 16 bytes at 24 bits, so old rows must move
        // and cannot just stay in place.
        bmp.SetSize(5, 4);
        EXPECT_EQ(bmp.GetPixel(1, 1), clRed) << f;
        EXPECT_EQ(bmp.GetPixel(4, 3), clWhite) << f;
        EXPECT_EQ(bmp.PixelFormat(), f);
    }
}

// Rows already there stay when only the height changes, and so does the overlap when the width does;
// the padding of new rows is zero, so the file written from them does not depend on old memory.
TEST(Bitmap, SizeWithoutFillKeepsRowsAndClearsPadding) {
    for (TPixelFormat f : {pf4bit, pf8bit, pf24bit, pfDevice}) {
        TBitmap bmp(5, 3, f);
        FillPattern(bmp);
        TBitmap before;
        before.Assign(bmp);
        // Growing far and shrinking again at the same width leaves the stride alone. Only the
        // three old rows are compared afterwards, as the new ones have no defined pixels yet.
        bmp.SetSizeUninitialised(5, 200);
        bmp.SetSizeUninitialised(5, 7);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(bmp.GetPixel(x, y), before.GetPixel(x, y)) << f << " at " << x << "," << y;
        // Now the width changes: at 24 bits the stride falls from 16 to 12 bytes. Pixel (3, 1) is
        // the last one of the overlap, the first to be lost if rows were moved wrongly.
        bmp.SetSizeUninitialised(4, 2);
        EXPECT_EQ(bmp.GetPixel(3, 1), before.GetPixel(3, 1)) << f;
        bmp.SetSizeUninitialised(5, 9);
        // Once every pixel is set, leftovers of old memory could show only in the padding.
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 5; ++x)
                bmp.SetPixel(x, y, clRed);
        TMemoryStream s;
        bmp.SaveToStream(s);
        const int bpp = f == pfDevice ? 24 : TBitmap::BitsPerPixel(f);
        // Five pixels at 24 bits use 15 of 16 bytes, at 8 bits 5 of 8, at 4 bits 3 of 4. The bytes
        // from used up to stride are the padding.
        const int64_t used = (5 * bpp + 7) / 8, stride = (5 * bpp + 31) / 32 * 4;
        // Two bytes of the offset are enough: headers of 54 bytes and 256 table entries of 4 bytes
        // end at 1078.
        const int64_t offBits = int64_t(s.Memory()[10]) | int64_t(s.Memory()[11]) << 8;
        for (int64_t y = 0; y < 9; ++y)
            for (int64_t i = used; i < stride; ++i)
                ASSERT_EQ(s.Memory()[offBits + y * stride + i], 0) << f << " row " << y;
    }
}

// Taking a bitmap as a device bitmap gives what drawing it on white does, and leaves it empty.
TEST(Bitmap, TakenAsDeviceLikeDrawnOnWhite) {
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice}) {
        // Nine pixels a row need a second byte at 1 bit and half of a fifth byte at 4 bits, so
        // partly used bytes are converted too.
        TBitmap src(9, 4, f);
        FillPattern(src);
        TBitmap drawn(9, 4);
        // Drawing has to come before the bitmap is taken, which empties src.
        drawn.Canvas().Draw(0, 0, src);
        std::unique_ptr<TBitmap> taken = src.TakeDeviceBitmap();
        EXPECT_EQ(taken->PixelFormat(), pfDevice) << f;
        EXPECT_EQ(src.Width(), 0) << f;
        ASSERT_EQ(taken->Width(), 9) << f;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(taken->GetPixel(x, y), drawn.GetPixel(x, y)) << f << " at " << x << "," << y;
    }
}

TEST(Bitmap, DeviceIsBgrxAndSharedWithQImage) {
    TBitmap bmp(2, 1);
    bmp.SetPixel(0, 0, RGB(10, 20, 30));
    const uint8_t* row = bmp.ScanLine(0);
    EXPECT_EQ(row[0], 30);
    EXPECT_EQ(row[1], 20);
    EXPECT_EQ(row[2], 10);
    EXPECT_EQ(bmp.Stride(), 8);
    // The view points into the bitmap's own memory and must not outlive it. The address is read
    // with constBits because bits() would detach the image and give that of a copy.
    QImage view = std::as_const(bmp).AsQImage();
    EXPECT_EQ(view.constBits(), bmp.ScanLine(0));
    EXPECT_EQ(view.pixel(0, 0), qRgb(10, 20, 30));
}

TEST(Bitmap, ConversionsKeepColours) {
    TBitmap src(7, 5, pf24bit);
    FillPattern(src);
    // These formats hold 8 bits a channel, so going there and back to 24 bits must lose nothing.
    // The 15 and 16 bit formats would round.
    for (TPixelFormat f : {pfDevice, pf32bit, pf24bit}) {
        TBitmap b;
        b.Assign(src);
        b.SetPixelFormat(f);
        EXPECT_EQ(b.PixelFormat(), f);
        b.SetPixelFormat(pf24bit);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(b.GetPixel(x, y), src.GetPixel(x, y)) << f << " " << x << "," << y;
    }
}

TEST(Bitmap, IndexedConversionUsesNearestPaletteEntry) {
    TBitmap b(3, 1, pf24bit);
    b.SetPixel(0, 0, RGB(250, 5, 5));
    b.SetPixel(1, 0, RGB(10, 10, 200));
    b.SetPixel(2, 0, RGB(0, 0, 0));
    // The palette is set before the conversion, which then has these entries to choose from. (250,
    // 5, 5) is 5 away from red in each channel, and (10, 10, 200) is far closer to blue than to
    // black.
    b.SetPalette(TPalette({{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 0}}));
    b.SetPixelFormat(pf8bit);
    EXPECT_EQ(b.ScanLine(0)[0], 0);
    EXPECT_EQ(b.ScanLine(0)[1], 1);
    EXPECT_EQ(b.ScanLine(0)[2], 2);
    EXPECT_EQ(b.GetPixel(0, 0), clRed);
    b.SetPixelFormat(pf4bit);
    // The left pixel sits in the high half of the byte: index 0, then index 1, gives 0x01.
    EXPECT_EQ(b.ScanLine(0)[0], 0x01);
    EXPECT_EQ(b.GetPixel(1, 0), clBlue);
    b.SetPixelFormat(pf1bit); // three entries do not fit: black and white
    // Pure blue and pure red differ from black in one channel but from white in two, so both turn
    // black.
    EXPECT_EQ(b.GetPixel(1, 0), clBlack);
    EXPECT_EQ(b.GetPixel(0, 0), clBlack);
}

TEST(Bitmap, ScanLineOutOfRangeRaises) {
    TBitmap b(2, 2);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, BmpRoundTripEveryFormat) {
    for (TPixelFormat f : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap src(13, 7, pf24bit);
        FillPattern(src);
        // The conversion comes before saving and the result is compared with the converted src, so
        // rounding by the conversion does not count as an error of the file.
        src.SetPixelFormat(f);
        TMemoryStream s;
        src.SaveToStream(s);
        // Writing leaves the stream at its end; without going back the load would find no data.
        s.SetPosition(0);
        TBitmap back;
        back.LoadFromStream(s);
        EXPECT_EQ(back.PixelFormat(), f == pfDevice ? pf24bit : f);
        EXPECT_EQ(back.Width(), 13);
        EXPECT_EQ(back.Height(), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.GetPixel(x, y), src.GetPixel(x, y)) << f << " " << x << "," << y;
    }
}

TEST(Canvas, FillCopyInvertFocus) {
    TBitmap b(10, 10);
    TCanvas& c = b.Canvas();
    c.BrushColor = clBlue;
    // Right and bottom are exclusive: columns and rows 2 to 4 are filled and (5, 5) stays white.
    c.FillRect(Rect(2, 2, 5, 5));
    EXPECT_EQ(b.GetPixel(2, 2), clBlue);
    EXPECT_EQ(b.GetPixel(5, 5), clWhite);
    TBitmap d(4, 4, pf8bit);
    // The source starts at (1, 1), so blue (2, 2) lands on (1, 1) and white (1, 1) on (0, 0).
    d.Canvas().CopyRect(0, 0, b, Rect(1, 1, 5, 5));
    EXPECT_EQ(d.GetPixel(1, 1), clBlue);
    EXPECT_EQ(d.GetPixel(0, 0), clWhite);
    c.InvertRect(Rect(0, 0, 3, 3));
    EXPECT_EQ(b.GetPixel(0, 0), clBlack);
    EXPECT_EQ(b.GetPixel(2, 2), RGB(255, 255, 0));
    TBitmap f(6, 6);
    f.Canvas().DrawFocusRect(Rect(0, 0, 6, 6));
    EXPECT_EQ(f.GetPixel(0, 0), clBlack);
    EXPECT_EQ(f.GetPixel(1, 0), clWhite);
    EXPECT_EQ(f.GetPixel(2, 2), clWhite);
    // The dots are inverted, not painted, so drawing the same rectangle again takes them away.
    f.Canvas().DrawFocusRect(Rect(0, 0, 6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(f.GetPixel(x, y), clWhite);
}

TEST(Canvas, SystemColoursComeFromTheApplicationPalette) {
    QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Button, QColor(12, 34, 56));
    pal.setColor(QPalette::Highlight, QColor(200, 100, 0));
    // The checks that follow are EXPECT and not ASSERT: a failing one goes on to the last line,
    // which restores the palette for later tests.
    QApplication::setPalette(pal);
    EXPECT_EQ(ToQColor(clBtnFace), QColor(12, 34, 56));
    EXPECT_EQ(ToQColor(clHighlight), QColor(200, 100, 0));
    EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    TBitmap b(2, 2);
    b.Canvas().BrushColor = clBtnFace;
    b.Canvas().FillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(b.GetPixel(1, 1), RGB(12, 34, 56));
    QApplication::setPalette(saved);
}

TEST(Canvas, StretchOverlapTextAndPainter) {
    TBitmap src(2, 2);
    src.SetPixel(0, 0, clRed);
    src.SetPixel(1, 1, clBlue);
    for (TPixelFormat f : {pfDevice, pf24bit, pf8bit}) {
        TBitmap dst(4, 4, f);
        // Each source pixel becomes a 2 x 2 block: (1, 1) comes from red (0, 0), (3, 3) from blue
        // (1, 1) and (3, 0) from the untouched (1, 0).
        dst.Canvas().StretchDraw(Rect(0, 0, 4, 4), src, Rect(0, 0, 2, 2));
        EXPECT_EQ(dst.GetPixel(1, 1), clRed) << f;
        EXPECT_EQ(dst.GetPixel(3, 3), clBlue) << f;
        EXPECT_EQ(dst.GetPixel(3, 0), clWhite) << f;
    }
    // Overlapping copy inside one bitmap.
    TBitmap row(5, 1);
    for (int x = 0; x < 5; ++x)
        row.SetPixel(x, 0, RGB(uint8_t(x), 0, 0));
    // Reds 0 1 2 3 4 must become 0 0 1 2 3. Copying pixel by pixel from the left would read values
    // already overwritten and spread 0 along the row.
    row.Canvas().CopyRect(1, 0, row, Rect(0, 0, 4, 1));
    for (int x = 1; x < 5; ++x)
        EXPECT_EQ(row.GetPixel(x, 0), RGB(uint8_t(x - 1), 0, 0));
    // Text is drawn in the font colour on the brush colour.
    TBitmap text(60, 30);
    text.Canvas().BrushColor = clYellowish;
    text.Canvas().FontColor = clBlack;
    text.Canvas().TextOut(2, 2, "Hg");
    // Glyph shapes depend on the font, so the test only counts dark pixels. Both the yellow cell
    // and the white around it fail the two limits.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            dark += GetRValue(text.GetPixel(x, y)) < 100 && GetBValue(text.GetPixel(x, y)) < 60;
    EXPECT_GT(dark, 5);
    EXPECT_EQ(text.GetPixel(2, 2), clYellowish);
    EXPECT_EQ(text.GetPixel(59, 29), clWhite);
    // A painter over a device bitmap writes into its pixels.
    TBitmap dev(3, 3);
    QPainter* p = dev.Canvas().Painter();
    ASSERT_NE(p, nullptr);
    p->fillRect(0, 0, 1, 1, Qt::green);
    // Painting is ended before the pixel is read back.
    dev.Canvas().EndPaint();
    EXPECT_EQ(dev.GetPixel(0, 0), RGB(0, 255, 0));
    // The same operations on a widget-style painter canvas.
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before img is read. The canvas is declared after it and
        // so goes first.
        QPainter painter(&img);
        TCanvas c(painter);
        c.BrushColor = clBlue;
        c.FillRect(Rect(0, 0, 2, 2));
        // Of the blue square only (1, 1) is inverted, to yellow, while white (2, 2) turns black.
        // (3, 3) is outside and takes the red pixel copied next.
        c.InvertRect(Rect(1, 1, 3, 3));
        c.CopyRect(3, 3, src, Rect(0, 0, 1, 1));
        TBitmap indexed;
        indexed.Assign(src);
        indexed.SetPixelFormat(pf8bit);
        c.CopyRect(3, 0, indexed, Rect(1, 1, 2, 2)); // only that part is converted
        c.StretchDraw(Rect(0, 3, 2, 4), indexed, Rect(0, 0, 1, 1));
    }
    EXPECT_EQ(img.pixel(3, 0), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, 3), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 0, 0));
}
