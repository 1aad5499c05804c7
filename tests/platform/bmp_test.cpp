/*
 * Loads BMP files and compares their pixels with reference pixels from another decoder, and hands
 * saved files to that decoder in turn. The tests for damaged files start from the bytes of a good
 * one, overwrite header fields at their offsets and compare the outcome as text. A script makes
 * the fixtures once for the suite, so its tests share one folder and must not change the files in
 * it. Patched variants therefore stay in memory.
 */
#include "platform/base/Exceptions.h"
#include "platform/formats/BmpHeader.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"
#include "platform/support/FixtureSuite.h"
#include "platform/support/PixelCheck.h"
#include "support/DecodeLimitScope.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using ptest::RgbImage;

namespace {

class BmpFiles : public ptest::FixtureSuite<BmpFiles> {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist first, as its path is handed to the script that fills it.
        MakeDir();
        ASSERT_TRUE(ptest::RunTool("bmp_fixtures.py", {Dir()}));
    }
};

void ExpectSamePixels(const TBitmap& bmp, const RgbImage& ref, const std::string& what) {
    // The sizes are checked first so that the loops cannot ask for pixels outside the bitmap.
    // ASSERT leaves only this helper, so a caller's loop goes on with its next case.
    ASSERT_EQ(bmp.Width(), ref.width) << what;
    ASSERT_EQ(bmp.Height(), ref.height) << what;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            ASSERT_EQ(bmp.GetPixel(x, y), ref.At(x, y)) << what << " at " << x << "," << y;
}

std::vector<uint8_t> Save(TBitmap& bmp) {
    TMemoryStream s;
    bmp.SaveToStream(s);
    return s.Bytes();
}

void Load(TBitmap& bmp, const std::vector<uint8_t>& data) {
    // The stream is built on a pointer into data, which has to stay alive and unchanged until the
    // load returns.
    TBytesReadStream s(data.data(), int64_t(data.size()));
    bmp.LoadFromStream(s);
}

uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    // Least significant byte first, as BMP stores numbers. The casts come before the shifts
    // because a byte of 128 or more shifted by 24 would not fit an int. The caller makes sure that
    // at + 3 is inside the data.
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    // Negative values are passed as their unsigned form: -7 is written as F9 FF FF FF. The vector
    // is not grown, so the four bytes must already be there.
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::string LoadError(const std::vector<uint8_t>& data) {
    TBitmap bmp;
    try {
        Load(bmp, data);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return "(loaded)";
}

} // namespace

// Every layout, decoded by us and by Pillow.
TEST_F(BmpFiles, ReaderMatchesPillow) {
    // The format is the one expected at the file's own depth. With LoadAsDevice the same file must
    // come out as pfDevice with the same pixels.
    struct Case {
        const char* name;
        TPixelFormat format;
    } cases[] = {
        {"pil_1bit", pf1bit},    {"pil_8bit", pf8bit},     {"pil_24bit", pf24bit}, {"pal4", pf4bit},
        {"pal4_used11", pf4bit}, {"pal8_topdown", pf8bit}, {"core8", pf8bit},      {"core24", pf24bit},
        {"rle8", pf8bit},        {"rle4", pf4bit},         {"rgb555", pf15bit},    {"bf565", pf16bit},
        {"im_565", pf16bit},     {"rgb32", pf32bit},       {"v4_bf32", pf32bit},   {"im_v5_24", pf24bit},
        {"im_v5_32a", pf32bit},
    };
    for (const Case& c : cases)
        for (bool device : {false, true}) {
            TBitmap bmp;
            // Has to be set before loading, since it decides what the load produces.
            bmp.LoadAsDevice = device;
            bmp.LoadFromFile(Path(std::string(c.name) + ".bmp"));
            EXPECT_EQ(bmp.PixelFormat(), device ? pfDevice : c.format) << c.name;
            ExpectSamePixels(bmp, ptest::ReadRgb(Path(std::string(c.name) + ".rgb")), c.name);
        }
}

// What we write, in every format, decoded by Pillow; the header fields a reader relies on.
TEST_F(BmpFiles, WriterOutputDecodedByPillow) {
    TBitmap src;
    src.LoadFromFile(Path("pil_24bit.bmp"));
    for (TPixelFormat f : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap bmp;
        // Every format starts again from the 24-bit original, so the losses of one conversion do
        // not carry over into the next.
        bmp.Assign(src);
        bmp.SetPixelFormat(f);
        std::string path = Path("ours_" + std::to_string(int(f)) + ".bmp");
        bmp.SaveToFile(path);
        std::vector<uint8_t> d = ptest::ReadFile(path);
        // 54 bytes are the file header of 14 and the info header of 40, so the fixed offsets read
        // below are inside the data.
        ASSERT_GE(d.size(), 54u);
        EXPECT_EQ(U32(d, 2), d.size()) << "bfSize " << f;
        EXPECT_EQ(U32(d, 14), 40u) << f;
        int bpp = d[28] | d[29] << 8;
        EXPECT_EQ(bpp, f == pfDevice ? 24 : TBitmap::BitsPerPixel(f));
        int32_t height = int32_t(U32(d, 22));
        EXPECT_EQ(height, 7) << "bottom-up " << f;
        // Rows are padded to 4 bytes: 13 pixels at 24 bits are 312 bits, (312 + 31) / 32 * 4 = 40
        // bytes; at 1 bit they take 4.
        uint32_t stride = (13u * uint32_t(bpp) + 31) / 32 * 4;
        EXPECT_EQ(U32(d, 34), stride * 7) << "biSizeImage " << f;
        // The pixel offset plus the rows gives exactly the file size, so nothing follows the last
        // row.
        EXPECT_EQ(U32(d, 10) + stride * 7, d.size()) << f;
        // The reference is the converted bitmap and not src, so only the writing is judged.
        ExpectSamePixels(bmp, ptest::PillowDecode(path), "written format " + std::to_string(int(f)));
    }
}

TEST_F(BmpFiles, DeviceBitmapIsWrittenAt24Bits) {
    TBitmap bmp(3, 2);
    bmp.SetPixel(0, 0, RGB(1, 2, 3));
    std::vector<uint8_t> d = Save(bmp);
    EXPECT_EQ(d[28], 24);
    EXPECT_EQ(U32(d, 30), 0u); // BI_RGB
    // Three pixels are 9 bytes, padded to 12, for two rows.
    EXPECT_EQ(d.size(), 54u + 12u * 2u);
    // Bottom-up: the top row is the last one in the file.
    EXPECT_EQ(d[54 + 12], 3);
    EXPECT_EQ(d[54 + 12 + 1], 2);
    EXPECT_EQ(d[54 + 12 + 2], 1);
}

TEST_F(BmpFiles, EmptyBitmapRoundTrips) {
    // A bitmap with just one side of 0 comes back as 0 x 0. The target starts at 3 x 3 to show
    // that the load really empties it.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{4, 0}}) {
        TBitmap empty(w, h);
        std::vector<uint8_t> d = Save(empty);
        TBitmap back(3, 3);
        Load(back, d);
        EXPECT_EQ(back.Width(), 0);
        EXPECT_EQ(back.Height(), 0);
    }
}

TEST_F(BmpFiles, TruncatedFilesAreRefused) {
    for (const char* name : {"pil_24bit", "pal4", "core8", "rgb555", "v4_bf32", "pil_8bit"}) {
        // Dropping 5 bytes at the end goes beyond the padding, which is at most 3 bytes a row, so
        // real pixels are missing.
        std::vector<uint8_t> d = ptest::ReadFile(Path(std::string(name) + ".bmp"));
        // Cut inside the file header, the info header, the colour table or masks, and the last row.
        for (size_t keep : {size_t(0), size_t(10), size_t(20), size_t(50), size_t(60), d.size() - 5})
            EXPECT_EQ(LoadError(std::vector<uint8_t>(d.begin(), d.begin() + std::ptrdiff_t(keep))),
                      "Bitmap image is not valid")
                << name << " cut at " << keep;
    }
}

TEST_F(BmpFiles, DamagedHeadersAreRefused) {
    const std::vector<uint8_t> good = ptest::ReadFile(Path("pil_24bit.bmp"));
    // One field is changed per case, with its offset and its size in bytes. For the pixel count,
    // 2^28 / 7 + 1 = 38347923 columns times 7 rows is 268435461, 5 above 2^28. The height of
    // INT_MIN has no positive counterpart in 32 bits, so it cannot simply be negated to get a row
    // count.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
        const char* message;
    } cases[] = {
        {"magic", 0, 'X', 1, "Bitmap image is not valid"},
        {"header size", 14, 41, 4, "Bitmap image is not valid"},
        {"bit count 3", 28, 3, 2, "Bitmap image is not valid"},
        {"bit count 0", 28, 0, 2, "Bitmap image is not valid"},
        {"JPEG compression", 30, 4, 4, "Bitmap image is not valid"},
        {"bit fields at 24 bits", 30, 3, 4, "Bitmap image is not valid"},
        {"RLE8 at 24 bits", 30, 1, 4, "Bitmap image is not valid"},
        {"negative width", 18, uint32_t(-13), 4, "Bitmap image is not valid"},
        {"width 0 with rows", 18, 0, 4, "Bitmap image is not valid"},
        {"height of INT_MIN", 22, 0x80000000u, 4, "Picture is too large"},
        {"absurd width", 18, 0x7FFFFFFFu, 4, "Picture is too large"},
        {"2^28 + 1 pixels", 18, (1u << 28) / 7 + 1, 4, "Picture is too large"},
        {"more rows than data", 22, 8, 4, "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = good;
        // A field is written at its own size only: four bytes at offset 28 would also clear half
        // of the compression field at 30.
        if (c.bytes == 1)
            d[c.at] = uint8_t(c.value);
        else if (c.bytes == 2)
            d[c.at] = uint8_t(c.value), d[c.at + 1] = uint8_t(c.value >> 8);
        else
            Put32(d, c.at, c.value);
        EXPECT_EQ(LoadError(d), c.message) << c.what;
    }
    // A refused file leaves the bitmap as it was.
    TBitmap bmp(2, 2, pf8bit);
    // The target differs from the file in size and format (2 x 2 at 8 bits against 13 x 7 at 24),
    // so a partial load would show.
    std::vector<uint8_t> bad = good;
    bad[0] = 'X';
    EXPECT_THROW(Load(bmp, bad), EInvalidGraphic);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.PixelFormat(), pf8bit);
}

// With the readers' pixel limit lowered, a picture up to it loads and one above it is refused before
// its data are looked at; the look at the head of a file that the document reader takes agrees.
TEST(BmpPixelLimit, LoweredLimitIsTheReadersLimit) {
    const DecodeLimitScope limit(120);
    // With the limit at 120, 12 x 10 is exactly on it and 11 x 11 = 121 is one above. The narrow
    // case shows that the product counts, not one side.
    struct Case {
        const char* what;
        int width, height; // a negative height stores the rows top-down
        bool rleWithoutData;
        const char* result;
        TBmpHead head;
    } cases[] = {
        {"just under", 11, 10, false, "(loaded)", TBmpHead::Ok},
        {"at the limit", 12, 10, false, "(loaded)", TBmpHead::Ok},
        {"at the limit, top-down", 12, -10, false, "(loaded)", TBmpHead::Ok},
        {"just over", 11, 11, false, "Picture is too large", TBmpHead::TooLarge},
        {"just over, top-down", 11, -11, false, "Picture is too large", TBmpHead::TooLarge},
        {"one row, too wide", 121, 1, false, "Picture is too large", TBmpHead::TooLarge},
        {"at the limit, RLE without data", 12, 10, true, "Bitmap image is not valid", TBmpHead::Ok},
        {"just over, RLE without data", 11, 11, true, "Picture is too large", TBmpHead::TooLarge},
    };
    for (const Case& c : cases) {
        // Pictures above the limit can still be made and saved here; it is the loading that
        // refuses them.
        TBitmap source(c.width, std::abs(c.height), pf8bit);
        std::vector<uint8_t> d = Save(source);
        // The sign alone tells the row order, so patching the height makes the file top-down
        // without touching its rows.
        Put32(d, 22, uint32_t(c.height));
        if (c.rleWithoutData) {
            // Marks the data as RLE8 and cuts the file where they would start. On the limit the
            // lack of data is reported; above it the size is, which shows that the size is checked
            // first.
            Put32(d, 30, 1);
            d.resize(U32(d, 10));
        }
        EXPECT_EQ(LoadError(d), c.result) << c.what;
        int64_t usable = 0;
        // The head alone is judged, so the RLE file without data is Ok here although loading it
        // fails.
        EXPECT_EQ(InspectBmpHead(d.data(), int64_t(d.size()), usable), c.head) << c.what;
    }
}

// RLE data that run past the row and the picture, and a top-down RLE file.
TEST_F(BmpFiles, RleOutOfRangeIsClippedAndTopDownRleRefused) {
    std::vector<uint8_t> d = ptest::ReadFile(Path("rle8.bmp"));
    const size_t off = U32(d, 10);
    // Keeps the headers and the colour table and replaces only the pixel data.
    std::vector<uint8_t> wild(d.begin(), d.begin() + std::ptrdiff_t(off));
    // A run of 255 pixels of index 7 in a row of 13, a delta of 255 right and 255 up, then a
    // literal stretch of 255 bytes of which only 7 are there.
    for (uint8_t b : {255, 7, 0, 2, 255, 255, 0, 255, 1, 2, 3, 0, 0, 200, 9})
        wild.push_back(b); // no end mark
    // An image size of 0 is put in place of the old one, which no longer fits, and the file size
    // is brought up to date.
    Put32(wild, 34, 0);
    Put32(wild, 2, uint32_t(wild.size()));
    TBitmap bmp;
    Load(bmp, wild);
    EXPECT_EQ(bmp.Width(), 13);
    EXPECT_EQ(bmp.GetPixel(0, 6), bmp.Palette().Color(7)); // the run at the bottom row
    std::vector<uint8_t> top = d;
    // The same intact data with a height of -7: the row order alone makes the file invalid,
    // because run-length rows must be stored bottom-up.
    Put32(top, 22, uint32_t(-7));
    EXPECT_EQ(LoadError(top), "Bitmap image is not valid");
}

// Run-length data are complete when they end the bitmap, or run out on its last row (the final marks
// left out); data that stop before are refused.
TEST_F(BmpFiles, RleDataThatStopEarlyAreRefused) {
    const std::vector<uint8_t> rows = {3, 1, 0, 0, 3, 2, 0, 0, 3, 3, 0, 1}; // 3 x 3, bottom row first
    // Pairs of bytes: 3 1 is a run of three pixels of index 1, 0 0 ends a row, 0 1 ends the
    // bitmap. Keeping 8 bytes leaves the position on the last row with nothing drawn there, which
    // still loads; keeping 6 stops before the second row has ended.
    struct Case {
        const char* what;
        size_t keep;
        const char* result;
    } cases[] = {
        {"whole", rows.size(), "(loaded)"},
        {"without the end mark", 10, "(loaded)"},
        {"without the last row's end", 8, "(loaded)"},
        {"last row missing", 6, "Bitmap image is not valid"},
        {"after the first row", 4, "Bitmap image is not valid"},
        {"no data", 0, "Bitmap image is not valid"},
    };
    std::vector<uint8_t> head = ptest::ReadFile(Path("rle8.bmp"));
    // The offset is read before the cut. What remains is the headers and colour table, reused with
    // a picture of 3 x 3.
    head.resize(U32(head, 10));
    Put32(head, 18, 3);
    Put32(head, 22, 3);
    Put32(head, 34, 0);
    for (const Case& c : cases)
        for (bool device : {false, true}) {
            std::vector<uint8_t> d = head;
            d.insert(d.end(), rows.begin(), rows.begin() + std::ptrdiff_t(c.keep));
            Put32(d, 2, uint32_t(d.size()));
            TBitmap bmp;
            bmp.LoadAsDevice = device;
            std::string result = "(loaded)";
            // LoadError is not used here because the bitmap itself is examined afterwards and
            // LoadAsDevice has to be set on it.
            try {
                Load(bmp, d);
            } catch (const EInvalidGraphic& e) {
                result = e.what();
            }
            EXPECT_EQ(result, c.result) << c.what;
            if (result != "(loaded)") continue;
            // Read again at the file's depth to have its palette, in which the expected indexes
            // are looked up for both kinds of load.
            TBitmap fileDepth;
            Load(fileDepth, d);
            EXPECT_EQ(bmp.GetPixel(0, 2), fileDepth.Palette().Color(1)) << c.what;
            EXPECT_EQ(bmp.GetPixel(2, 1), fileDepth.Palette().Color(2)) << c.what;
            // The top row is the last one in the file. It has index 3 if its run was kept (10
            // bytes or more), otherwise it stays blank at index 0.
            EXPECT_EQ(bmp.GetPixel(1, 0), fileDepth.Palette().Color(c.keep >= 10 ? 3 : 0)) << c.what;
        }
}

// Rows that a delta or the end mark pass over are blank (index 0), at the file's depth and as device
// pixels alike.
TEST_F(BmpFiles, RleRowsPassedOverAreBlank) {
    // 3 x 6, bottom row first: a run, end of row, down 3, a run, end of bitmap.
    const std::vector<uint8_t> rows = {3, 1, 0, 0, 0, 2, 0, 3, 3, 2, 0, 1};
    // The run fills row 0, the row end leads to row 1 and the delta of 3 up to row 4, where the
    // second run goes. Rows 1 to 3 are skipped by the delta and row 5 by the end mark.
    const int want[6] = {1, 0, 0, 0, 2, 0}; // index of each row from the bottom
    std::vector<uint8_t> d = ptest::ReadFile(Path("rle8.bmp"));
    d.resize(U32(d, 10));
    Put32(d, 18, 3);
    Put32(d, 22, 6);
    Put32(d, 34, 0);
    d.insert(d.end(), rows.begin(), rows.end());
    Put32(d, 2, uint32_t(d.size()));
    TBitmap fileDepth;
    Load(fileDepth, d);
    for (bool device : {false, true}) {
        TBitmap bmp;
        bmp.LoadAsDevice = device;
        Load(bmp, d);
        ASSERT_EQ(bmp.Height(), 6);
        // r counts from the bottom as the file does, so the bitmap's row is 5 - r.
        for (int r = 0; r < 6; ++r)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(bmp.GetPixel(x, 5 - r), fileDepth.Palette().Color(want[r]))
                    << "row " << r << " x " << x << (device ? " device" : "");
    }
}

TEST_F(BmpFiles, PngRenamedIsNotABitmap) {
    std::string png = Path("x.png");
    // Makes a second set of fixtures in a subfolder, which the next load reads from.
    ASSERT_TRUE(ptest::RunTool("bmp_fixtures.py", {Path("again")}));
    TBitmap src;
    src.LoadFromFile(Path("again/pil_24bit.bmp"));
    // Qt writes a real PNG, whose first bytes are not the BM mark. Only the bytes are passed on
    // below, so the refusal rests on the content and not on the file's name.
    ASSERT_TRUE(src.AsQImage().save(QString::fromStdString(png), "PNG"));
    EXPECT_EQ(LoadError(ptest::ReadFile(png)), "Bitmap image is not valid");
}
