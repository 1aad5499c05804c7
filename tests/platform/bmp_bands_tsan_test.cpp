// The rows of uncompressed BMP files read in bands on several threads: the same pixels as read in
// order, from a file and from memory, and a band that cannot be read refuses the file.
#include "platform/base/Exceptions.h"
#include "platform/formats/BmpRows.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"
#include "platform/support/FixtureSuite.h"
#include "platform/support/PixelCheck.h"

#include <gtest/gtest.h>

namespace {

class BmpBands : public ptest::FixtureSuite<BmpBands> {
protected:
    static void SetUpTestSuite() {
        MakeDir();
        ASSERT_TRUE(ptest::RunTool("bmp_fixtures.py", {Dir()}));
    }
    void TearDown() override { BmpBandBytes = saved_; }
    const int64_t saved_ = BmpBandBytes;
};

void ExpectSamePixels(const TBitmap& bmp, const ptest::RgbImage& ref, const std::string& what) {
    ASSERT_EQ(bmp.Width(), ref.width) << what;
    ASSERT_EQ(bmp.Height(), ref.height) << what;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            ASSERT_EQ(bmp.GetPixel(x, y), ref.At(x, y)) << what << " at " << x << "," << y;
}

// A stream that claims more bytes than it holds, as a file that shrinks while it is read.
class Shrunk : public TBytesReadStream {
public:
    Shrunk(const std::vector<uint8_t>& d, int64_t missing)
        : TBytesReadStream(d.data(), int64_t(d.size()) - missing), claimed_(int64_t(d.size())) {}
    int64_t Size() override { return claimed_; }

private:
    int64_t claimed_;
};

// One band, a row a band (the fixtures have 7 rows of 13 pixels), and bands of two or three rows.
constexpr int64_t kBandSizes[] = {int64_t(1) << 40, 1, 100};

} // namespace

TEST_F(BmpBands, SamePixelsAsInOrder) {
    const char* names[] = {"pil_1bit", "pil_8bit", "pil_24bit", "pal4",    "pal8_topdown", "core24",
                           "rgb555",   "bf565",    "rgb32",     "v4_bf32", "im_v5_32a"};
    for (const char* name : names)
        for (bool device : {false, true}) {
            const std::string path = Path(std::string(name) + ".bmp");
            const ptest::RgbImage ref = ptest::ReadRgb(Path(std::string(name) + ".rgb"));
            const std::vector<uint8_t> d = ptest::ReadFile(path);
            int64_t inOrder = -1; // where the stream stops after the rows, read in one band
            for (int64_t band : kBandSizes) {
                const std::string what =
                    std::string(name) + " bands of " + std::to_string(band) + (device ? " device" : "");
                BmpBandBytes = band;
                TBitmap fromFile;
                fromFile.LoadAsDevice = device;
                fromFile.LoadFromFile(path);
                ExpectSamePixels(fromFile, ref, what + " from the file");
                TBytesReadStream memory(d.data(), int64_t(d.size()));
                TBitmap fromMemory;
                fromMemory.LoadAsDevice = device;
                fromMemory.LoadFromStream(memory);
                ExpectSamePixels(fromMemory, ref, what + " from memory");
                if (inOrder < 0) inOrder = memory.Position();
                EXPECT_EQ(memory.Position(), inOrder) << what;
            }
        }
}

TEST_F(BmpBands, LastRowWithoutPadding) {
    // 13 pixels of 3 bytes: one byte of padding a row.
    const std::string path = Path("pil_24bit.bmp");
    std::vector<uint8_t> d = ptest::ReadFile(path);
    d.pop_back();
    const std::string cut = Path("cut_padding.bmp");
    {
        TMemoryStream s;
        s.Bytes() = d;
        s.SaveToFile(cut);
    }
    for (int64_t band : kBandSizes) {
        BmpBandBytes = band;
        TBitmap bmp;
        bmp.LoadAsDevice = true;
        bmp.LoadFromFile(cut);
        ExpectSamePixels(bmp, ptest::ReadRgb(Path("pil_24bit.rgb")), "bands of " + std::to_string(band));
    }
}

TEST_F(BmpBands, BandThatCannotBeReadRefusesTheFile) {
    const std::vector<uint8_t> d = ptest::ReadFile(Path("pil_24bit.bmp"));
    // Missing: the last row's padding and more, or all of the last row and one byte of the row before.
    for (int64_t missing : {int64_t(2), int64_t(41)})
        for (int64_t band : kBandSizes) {
            SCOPED_TRACE(std::to_string(missing) + " missing, bands of " + std::to_string(band));
            BmpBandBytes = band;
            TBitmap bmp(3, 2);
            bmp.LoadAsDevice = true;
            Shrunk stream(d, missing);
            try {
                bmp.LoadFromStream(stream);
                ADD_FAILURE() << "loaded";
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.what(), "Bitmap image is not valid");
            }
            EXPECT_EQ(bmp.Width(), 3);
            EXPECT_EQ(bmp.Height(), 2);
        }
}
