/*
 * Checks TJPEGImage in both directions against independent decoders. Pictures it encodes are read
 * back by Pillow or libjpeg, and files made by a script or by libjpeg are loaded and compared
 * pixel by pixel with a reference. Lossy results are judged by signal-to-noise ratio, decoded ones
 * by a small tolerance per channel or exact equality. The remaining tests cover data saved again
 * unchanged, the error text for damaged files and the limit on picture size. The fixture files are
 * made once, before the first test, and shared, so tests write their own output under other names.
 */
#include "platform/base/Exceptions.h"
#include "platform/formats/JPEGImage.h"
#include "platform/io/Streams.h"
#include "platform/support/FixtureSuite.h"
#include "platform/support/PixelCheck.h"
#include "support/DecodeLimitScope.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

class JpegFiles : public ptest::FixtureSuite<JpegFiles> {
protected:
    // Google Test runs this once before the suite's first test. The folder has to exist before the
    // script is given its path.
    static void SetUpTestSuite() {
        MakeDir();
        ASSERT_TRUE(ptest::RunTool("jpeg_fixtures.py", {Dir()}));
    }
};

// A smooth picture, as photographs are.
void Smooth(TBitmap& bmp) {
    // The steps between neighbours are small and, at the sizes used here, nothing wraps: at 96 x
    // 64 red reaches 190 and green 189, and blue stays between 68 and 188. Red would jump back to
    // 0 from x = 128 on.
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            bmp.SetPixel(x, y,
                         RGB(uint8_t(x * 2), uint8_t(y * 3), uint8_t(128 + 60 * std::sin((x + y) / 15.0))));
}

// Peak signal-to-noise ratio in decibels, over all three channels; higher is closer. The size
// comes from b, so a must be at least as large.
double Psnr(const TBitmap& a, const ptest::RgbImage& b) {
    double sum = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            TColor p = a.GetPixel(x, y), q = b.At(x, y);
            for (int c = 0; c < 3; ++c) {
                double d = double((p >> (8 * c)) & 0xFF) - double((q >> (8 * c)) & 0xFF);
                sum += d * d;
            }
        }
    double mse = sum / (3.0 * b.width * b.height);
    // Identical pictures would divide by zero and get 99 instead. A mean squared error of 1 gives
    // about 48 dB, and 35 dB is an error of about 20.6, or 4.5 levels per channel.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The start-of-frame markers of a JPEG file, walking its segments.
std::vector<int> FrameMarkers(const std::vector<uint8_t>& d) {
    std::vector<int> sof;
    // Skips the two-byte start-of-image marker, which has no length field.
    size_t p = 2;
    // Needs four bytes: the marker and its big-endian length.
    while (p + 4 <= d.size() && d[p] == 0xFF) {
        int m = d[p + 1];
        // Compressed data after this header are not divided into segments with lengths, so the
        // walk cannot go on.
        if (m == 0xDA) break; // scan data follow
        size_t len = size_t(d[p + 2]) << 8 | d[p + 3];
        // C4, C8 and CC lie in the same range but do not start a frame: they are the Huffman
        // tables, a reserved code and the arithmetic coding conditions.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) sof.push_back(m);
        // The length counts its own two bytes but not the marker's, so a length of 17 moves on by
        // 19.
        p += 2 + len;
    }
    return sof;
}

// Passes the quality on exactly as given, so out-of-range values reach the image and the clamping
// is its own work.
std::vector<uint8_t> Encode(const TBitmap& bmp, int quality, bool progressive) {
    TJPEGImage jpg;
    jpg.Assign(bmp);
    jpg.CompressionQuality = quality;
    jpg.ProgressiveEncoding = progressive;
    TMemoryStream s;
    jpg.SaveToStream(s);
    return s.Bytes();
}

// Returns the message of a failed load or "(loaded)", so one string comparison covers both
// outcomes. An exception not derived from Exception passes through and fails the test.
std::string DecodeError(const std::vector<uint8_t>& data) {
    TJPEGImage jpg;
    TBytesReadStream s(data.data(), int64_t(data.size()));
    try {
        jpg.LoadFromStream(s);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// Sizes are compared first, so that no pixel is read outside either picture. A failed assertion
// leaves only this function; the calling test goes on with its next file.
void ExpectSame(const TBitmap& bmp, const ptest::RgbImage& ref, int tolerance, const std::string& what) {
    ASSERT_EQ(bmp.Width(), ref.width) << what;
    ASSERT_EQ(bmp.Height(), ref.height) << what;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int a = (bmp.GetPixel(x, y) >> (8 * c)) & 0xFF, b = (ref.At(x, y) >> (8 * c)) & 0xFF;
                ASSERT_LE(std::abs(a - b), tolerance) << what << " at " << x << "," << y;
            }
}

} // namespace

TEST_F(JpegFiles, EncodedAtQuality90DecodesCloseInPillow) {
    TBitmap bmp(96, 64);
    Smooth(bmp);
    for (bool progressive : {false, true}) {
        std::string path = Path(progressive ? "ours_p.jpg" : "ours_b.jpg");
        TJPEGImage jpg;
        jpg.Assign(bmp);
        jpg.CompressionQuality = 90;
        jpg.ProgressiveEncoding = progressive;
        jpg.SaveToFile(path);
        double psnr = Psnr(bmp, ptest::PillowDecode(path));
        // Printing false or true here tells which of the two encodings fell short.
        EXPECT_GT(psnr, 35.0) << progressive;
        std::vector<int> sof = FrameMarkers(ptest::ReadFile(path));
        // Exactly one frame is expected: C2 marks a progressive one, C0 a baseline one.
        EXPECT_EQ(sof, std::vector<int>{progressive ? 0xC2 : 0xC0});
    }
}

TEST_F(JpegFiles, QualityOutsideRangeIsClamped) {
    TBitmap bmp(32, 16);
    Smooth(bmp);
    EXPECT_EQ(Encode(bmp, 0, false), Encode(bmp, 1, false));
    EXPECT_EQ(Encode(bmp, -5, false), Encode(bmp, 1, false));
    EXPECT_EQ(Encode(bmp, 300, false), Encode(bmp, 100, false));
    // Shows that the quality does change the bytes; without this the equalities above would also
    // hold if it were ignored.
    EXPECT_NE(Encode(bmp, 50, false), Encode(bmp, 100, false));
}

TEST_F(JpegFiles, EncodesEveryPixelFormat) {
    TBitmap src(24, 10);
    Smooth(src);
    for (TPixelFormat f : {pf8bit, pf24bit, pf32bit, pf16bit}) {
        TBitmap bmp;
        bmp.Assign(src);
        bmp.SetPixelFormat(f);
        std::string path = Path("fmt" + std::to_string(int(f)) + ".jpg");
        TJPEGImage jpg;
        jpg.Assign(bmp);
        jpg.CompressionQuality = 95;
        jpg.SaveToFile(path);
        // The reference is the converted bitmap, not src, so colours lost in going to 8 or 16 bits
        // are not counted against the encoder.
        EXPECT_GT(Psnr(bmp, ptest::PillowDecode(path)), 30.0) << f;
    }
}

TEST_F(JpegFiles, DecodesLikePillow) {
    // The names cover both scan orders, one and four channels, and a file with Exif data; each has
    // a .rgb file of the expected pixels beside it.
    for (const char* name : {"baseline", "progressive", "grey", "cmyk", "exif6"}) {
        TJPEGImage jpg;
        jpg.LoadFromFile(Path(std::string(name) + ".jpg"));
        EXPECT_EQ(jpg.Bitmap().PixelFormat(), pfDevice) << name;
        // Same library underneath: only the CMYK conversion may round differently.
        ExpectSame(jpg.Bitmap(), ptest::ReadRgb(Path(std::string(name) + ".rgb")), 1, name);
    }
}

// YCCK is made here with libjpeg; Pillow decodes it independently.
TEST_F(JpegFiles, DecodesYcck) {
    const int w = 16, h = 8;
    std::vector<uint8_t> cmyk(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        // i stays below 128, so none of the four values wraps: this one runs from 255 down to 128.
        cmyk[size_t(4 * i)] = uint8_t(255 - i); // Adobe CMYK is stored inverted
        cmyk[size_t(4 * i + 1)] = uint8_t(128 + i / 2);
        cmyk[size_t(4 * i + 2)] = uint8_t(200);
        cmyk[size_t(4 * i + 3)] = uint8_t(255 - i / 4);
    }
    std::string path = Path("ycck.jpg");
    {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager must live as long as c, which keeps a pointer to it. Its standard
        // handler ends the process on a fatal error, so a failure here would not come back as a
        // test failure.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        jpeg_stdio_dest(&c, f);
        c.image_width = w;
        c.image_height = h;
        c.input_components = 4;
        c.in_color_space = JCS_CMYK;
        // The defaults are derived from in_color_space, which must be set before. They also choose
        // the file's colour space, plain CMYK for this input, so the switch to YCCK has to follow
        // them.
        jpeg_set_defaults(&c);
        jpeg_set_colorspace(&c, JCS_YCCK);
        jpeg_set_quality(&c, 100, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = 0; y < h; ++y) {
            JSAMPROW row = cmyk.data() + y * w * 4;
            jpeg_write_scanlines(&c, &row, 1);
        }
        // Finishing writes out what is still buffered, so it must precede fclose, and the file
        // must be closed before it is loaded below.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }
    TJPEGImage jpg;
    jpg.LoadFromFile(path);
    // Pillow's own CMYK decode (ink amounts), converted multiplicatively as printers do.
    ASSERT_TRUE(ptest::RunTool("pil_decode.py", {"--cmyk", path}));
    std::vector<uint8_t> raw = ptest::ReadFile(path + ".cmyk");
    // Takes the last w * h * 4 bytes, so that anything written ahead of the pixels is skipped.
    const uint8_t* ink = raw.data() + raw.size() - size_t(w * h * 4);
    ASSERT_EQ(jpg.Width(), w);
    ASSERT_EQ(jpg.Height(), h);
    for (int i = 0; i < w * h; ++i) {
        TColor p = jpg.Bitmap().GetPixel(i % w, i / w);
        const uint8_t* q = ink + 4 * i;
        // The share of light the black ink lets through, which scales the other three. Black 51
        // gives 0.8, so with cyan 55 the red is 200 * 0.8 = 160.
        double k = (255 - q[3]) / 255.0;
        ASSERT_NEAR(GetRValue(p), (255 - q[0]) * k, 1.0) << i;
        ASSERT_NEAR(GetGValue(p), (255 - q[1]) * k, 1.0) << i;
        ASSERT_NEAR(GetBValue(p), (255 - q[2]) * k, 1.0) << i;
    }
}

TEST_F(JpegFiles, LoadedDataAreSavedUnchanged) {
    std::vector<uint8_t> data = ptest::ReadFile(Path("progressive.jpg"));
    TJPEGImage jpg;
    jpg.LoadFromFile(Path("progressive.jpg"));
    TMemoryStream s;
    jpg.SaveToStream(s);
    // Equal bytes mean that the loaded data were kept and not encoded again, which would lose
    // quality with every save.
    EXPECT_EQ(s.Bytes(), data);
}

TEST_F(JpegFiles, DamagedDataRaiseTheLibraryMessageNumber) {
    std::vector<uint8_t> good = ptest::ReadFile(Path("baseline.jpg"));
    char noSoi[32];
    std::snprintf(noSoi, sizeof noSoi, "JPEG error #%d", int(JERR_NO_SOI));
    // The data start with a bitmap's letters instead of the start-of-image marker. The numbers
    // come from libjpeg's own header, so the test follows the library it is built with.
    EXPECT_EQ(DecodeError({'B', 'M', 0, 0, 0, 0}), noSoi);
    char empty[32];
    std::snprintf(empty, sizeof empty, "JPEG error #%d", int(JERR_INPUT_EMPTY));
    EXPECT_EQ(DecodeError({}), empty);
    const std::regex form("JPEG error #[0-9]+");
    // From nothing but the start marker to a file short of its last two bytes. Which error is met
    // depends on where the cut falls, so only the form of the message is checked.
    for (size_t keep : {size_t(2), size_t(100), good.size() / 2, good.size() - 2}) {
        std::string msg =
            DecodeError(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(keep)));
        EXPECT_TRUE(std::regex_match(msg, form)) << keep << ": " << msg;
    }
}

// A picture of many rows, whose bitmap grows several times while it decodes, comes out as libjpeg decodes
// it to RGB; cut short, it is refused.
TEST_F(JpegFiles, TallPictureDecodesAcrossGrowthLikeLibjpeg) {
    TBitmap bmp(2500, 1700);
    for (int y = 0; y < bmp.Height(); ++y) {
        uint8_t* row = bmp.ScanLine(y);
        // Pixels are four bytes in the order blue, green, red, unused. Blue reaches 277 at the
        // right edge and wraps to 21, so the picture also has sharp edges.
        for (int x = 0; x < bmp.Width(); ++x)
            row[4 * x] = uint8_t(x / 9), row[4 * x + 1] = uint8_t(y / 7),
                    row[4 * x + 2] = uint8_t((x ^ y) / 13);
    }
    const std::vector<uint8_t> data = Encode(bmp, 85, false);

    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    // Reading the header sets a default output colour space, so this must come after it and before
    // decompression starts.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> rgb(size_t(d.output_width) * d.output_height * 3);
    // libjpeg advances output_scanline itself by the rows it has read, which both ends the loop
    // and places the next row.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data() + size_t(d.output_scanline) * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);

    TJPEGImage jpg;
    TBytesReadStream s(data.data(), int64_t(data.size()));
    jpg.LoadFromStream(s);
    ASSERT_EQ(jpg.Width(), 2500);
    ASSERT_EQ(jpg.Height(), 1700);
    for (int y = 0; y < 1700; ++y) {
        const uint8_t* row = jpg.Bitmap().ScanLine(y);
        const uint8_t* ref = rgb.data() + size_t(y) * 2500 * 3;
        // The bitmap holds blue first and libjpeg's row red first, hence the crossed indexes. No
        // tolerance is allowed, and the fourth byte must be 0xFF in every pixel.
        for (int x = 0; x < 2500; ++x)
            ASSERT_TRUE(row[4 * x] == ref[3 * x + 2] && row[4 * x + 1] == ref[3 * x + 1] &&
                        row[4 * x + 2] == ref[3 * x] && row[4 * x + 3] == 0xFF)
                << x << "," << y;
    }
    // The cut falls within the compressed data, and an end-of-image marker is put after it, so the
    // decoder meets a marker while rows are still due. To libjpeg that is only a warning; the
    // reader has to raise it as an error with the warning's number.
    std::vector<uint8_t> cut(data.begin(), data.begin() + std::ptrdiff_t(data.size() * 9 / 10));
    cut.insert(cut.end(), {0xFF, 0xD9});
    char premature[32];
    std::snprintf(premature, sizeof premature, "JPEG error #%d", int(JWRN_HIT_MARKER));
    EXPECT_EQ(DecodeError(cut), premature);
}

TEST_F(JpegFiles, HugeDimensionsRefusedBeforeDecoding) {
    std::vector<uint8_t> d = ptest::ReadFile(Path("baseline.jpg"));
    // Patch the frame header's height and width to 20000 x 20000.
    size_t p = 2;
    bool patched = false;
    // Up to p + 8 is written below, hence the wider bound than a marker and length alone would
    // need.
    while (p + 9 < d.size() && d[p] == 0xFF) {
        size_t len = size_t(d[p + 2]) << 8 | d[p + 3];
        if (d[p + 1] == 0xC0) {
            // After marker, length and one byte of precision come height and width, high byte
            // first: 20000 is 78 * 256 + 32, so the bytes are 78 and 32.
            d[p + 5] = 20000 >> 8, d[p + 6] = 20000 & 0xFF, d[p + 7] = 20000 >> 8, d[p + 8] = 20000 & 0xFF;
            patched = true;
            break;
        }
        p += 2 + len;
    }
    // Without a patched header the fixture would keep its small size, and the next check would say
    // nothing about the limit.
    ASSERT_TRUE(patched);
    // The compressed data still belong to the small picture. Getting this message rather than a
    // numbered JPEG error shows that the size was judged first.
    EXPECT_EQ(DecodeError(d), "Picture is too large");
}

// The readers' pixel limit lowered around the fixture's size: it decodes up to the limit.
TEST_F(JpegFiles, LoweredPixelLimitIsTheDecodersLimit) {
    const std::vector<uint8_t> d = ptest::ReadFile(Path("baseline.jpg"));
    TJPEGImage probe;
    TBytesReadStream in(d.data(), int64_t(d.size()));
    probe.LoadFromStream(in);
    // The size is read under the usual limit, before any case lowers it, and multiplied in 64 bits
    // like the limit itself.
    const int64_t pixels = int64_t(probe.Width()) * probe.Height();
    // The limit is inclusive: a picture of exactly that many pixels loads, and one pixel less of
    // allowance refuses it.
    const std::pair<int64_t, const char*> cases[] = {
        {pixels + 1, "(loaded)"}, {pixels, "(loaded)"}, {pixels - 1, "Picture is too large"}};
    for (const auto& [max, error] : cases) {
        // Lives for one pass of the loop, so each case sets its own limit.
        const DecodeLimitScope limit(max);
        EXPECT_EQ(DecodeError(d), error) << "limit " << max << " for " << pixels << " pixels";
    }
}
