// What the slice files hold: checked by decoders that are not ours (Pillow, giflib).
#include "GenerateFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gentest;

namespace {

// The columns add up to 40 and the rows to 30, the picture's size. The sub-document's columns (6 +
// 10 = 16) and rows (4 + 6 = 10) fill exactly the cell at column 2, row 2, so a change to one list
// needs a matching change in the other.
const std::vector<int> kCols = {10, 16, 14};
const std::vector<int> kRows = {12, 10, 8};
const std::vector<int> kSubCols = {6, 10};
const std::vector<int> kSubRows = {4, 6};

// A slice file and the part of the picture it must show.
struct Expected {
    std::string File;
    TRect Region;
};

// Files of the 40 x 30 grid with the sub-document at row 2, column 2, in the order of the walk.
std::vector<Expected> ExpectedSlices(const std::string& dir, const std::string& ext) {
    std::vector<Expected> out;
    // n counts every cell of the outer grid, the sub-document's included, because continue still
    // runs ++n. That cell would be number 4, so the names go P_0 to P_3, P_C2R2_0 to P_C2R2_3,
    // then P_5 to P_8: 12 files.
    int n = 0;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c, ++n) {
            TRect cell = Region(kCols, kRows, c, r);
            if (r == 2 && c == 2) {
                int k = 0;
                for (int sr = 1; sr <= 2; ++sr)
                    for (int sc = 1; sc <= 2; ++sc, ++k) {
                        // A sub-cell's region is relative to its parent cell, so the parent's
                        // corner is added. For sc = 2, sr = 2 it is 10 x 6 at (6, 4); the parent
                        // starts at (10, 12), which gives (16, 16) in the picture.
                        TRect s = Region(kSubCols, kSubRows, sc, sr);
                        out.push_back({dir + "/P_C2R2_" + std::to_string(k) + ext,
                                       Bounds(cell.Left + s.Left, cell.Top + s.Top, s.Width(), s.Height())});
                    }
                continue;
            }
            out.push_back({dir + "/P_" + std::to_string(n) + ext, cell});
        }
    return out;
}

// Peak signal-to-noise ratio in decibels over the three colour channels of r. The picture is read
// as 4 bytes per pixel, blue first, so pic must be 32-bit; r must be non-empty and lie inside it,
// and d must cover r's size. An error of 1 in every channel gives a mean square of 1, about 48 dB.
double PSNR(const Decoded& d, const TBitmap& pic, const TRect& r) {
    double sum = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const uint8_t* p = pic.ScanLine(r.Top + y) + 4 * (r.Left + x);
            uint32_t got = d.At(x, y);
            int diff[3] = {int(got >> 16 & 255) - p[2], int(got >> 8 & 255) - p[1], int(got & 255) - p[0]};
            for (int v : diff)
                sum += double(v) * v;
        }
    double mse = sum / (3.0 * r.Width() * r.Height());
    // Equal images leave no error to divide by, so they get 99, well above the 35 asked for below.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class GeneratePixels : public GenerateTest {
protected:
    TImageSliceGrid& MakeGrid(const TBitmap& picture) {
        TImageSliceGrid& g = NewGrid(picture, kCols, kRows);
        SubDoc(g, 2, 2, kSubCols, kSubRows);
        return g;
    }
};

TEST_F(GeneratePixels, BitmapSlicesHoldTheirRegions) {
    Options().GenHTML = true;
    auto pic = MakePicture(40, 30, CoordColor);
    MakeGrid(*pic).GenerateImages(Out, "P");
    std::vector<Expected> want = ExpectedSlices(Out + "/images", ".bmp");
    // The count shows that no extra file appears, such as a P_4 for the cell the sub-document
    // replaces; the decoding below looks only at the expected names.
    ASSERT_EQ(Entries(Out + "/images").size(), want.size());
    std::vector<std::string> files;
    for (const Expected& e : want)
        files.push_back(e.File);
    std::vector<Decoded> got = DecodeWithPillow(files, Scratch);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Format, "BMP") << want[i].File;
        EXPECT_EQ(SameAsRegion(got[i], *pic, want[i].Region), "") << want[i].File;
    }
}

// A picture in another pixel format is cut just the same.
TEST_F(GeneratePixels, PictureOfAnotherFormat) {
    auto device = MakePicture(40, 30, CoordColor);
    TBitmap pic;
    pic.Assign(*device);
    pic.SetPixelFormat(pf24bit);
    MakeGrid(pic).GenerateImages(Out, "P");
    std::vector<Expected> want = ExpectedSlices(Out, ".bmp");
    std::vector<std::string> files;
    for (const Expected& e : want)
        files.push_back(e.File);
    std::vector<Decoded> got = DecodeWithPillow(files, Scratch);
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        EXPECT_EQ(SameAsRegion(got[i], *device, want[i].Region), "") << want[i].File;
}

// GIF slices, plain and interlaced, decoded by giflib.
TEST_F(GeneratePixels, GIFSlicesHoldTheirRegions) {
    Options().SaveAsType = 2;
    // Every pixel has its own colour here, and the largest slice is 16 x 12 = 192 pixels, so each
    // slice fits the 256 colours of a GIF and must come back exact.
    auto pic = MakePicture(40, 30, CoordColor);
    TImageSliceGrid& g = MakeGrid(*pic);
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        Options().GIFUseProg = interlaced;
        g.GenerateImages(Out, "P");
        std::vector<Expected> want = ExpectedSlices(Out, ".gif");
        ASSERT_EQ(Entries(Out).size(), want.size());
        for (const Expected& e : want) {
            Decoded d = DecodeGIF(e.File);
            EXPECT_EQ(d.Interlaced, interlaced) << e.File;
            EXPECT_EQ(d.Transparent, -1) << e.File;
            EXPECT_EQ(SameAsRegion(d, *pic, e.Region), "") << e.File;
        }
        // Pillow reads the same file the same way.
        std::vector<Decoded> p = DecodeWithPillow({want[0].File}, Scratch);
        EXPECT_EQ(SameAsRegion(p.at(0), *pic, want[0].Region), "");
    }
}

TEST_F(GeneratePixels, GIFTransparencyOnlyForAColourTheSliceHolds) {
    Options().SaveAsType = 2;
    Options().GIFTrans = true;
    // Two cells of 4 x 4: the second one alone holds pure green, not at its first pixel.
    auto pic = MakePicture(8, 4, [](int x, int y) -> uint32_t {
        if (x == 6 && y == 2) return 0x00FF00;
        // The blue byte is 7 everywhere else, so no other pixel can equal pure green.
        return uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | 7;
    });
    TImageSliceGrid& g = NewGrid(*pic, {4, 4}, {4});
    Options().GIFTransColor = RGB(0, 255, 0);
    g.GenerateImages(Out, "P");
    Decoded first = DecodeGIF(Out + "/P_0.gif");
    Decoded second = DecodeGIF(Out + "/P_1.gif");
    EXPECT_EQ(first.Transparent, -1);
    // Green comes after other colours in the slice, so 0 is refused as well as -1 (none): an index
    // merely left at 0 would not pass.
    ASSERT_GE(second.Transparent, 1);
    ASSERT_LT(size_t(second.Transparent), second.Palette.size());
    EXPECT_EQ(second.Palette[size_t(second.Transparent)], 0x00FF00u);
    EXPECT_EQ(SameAsRegion(second, *pic, Bounds(4, 0, 4, 4)), "");
}

TEST_F(GeneratePixels, JPEGSlicesOfASmoothPicture) {
    Options().SaveAsType = 1;
    auto pic = MakePicture(64, 48, [](int x, int y) -> uint32_t {
        // 128 plus or minus 100 stays within 28 to 228, so no channel spills out of its byte into
        // the next; the slow waves keep JPEG's losses small enough for the 35 dB limit.
        auto v = [](double t) { return uint32_t(std::lround(128 + 100 * t)); };
        return v(std::sin(x / 9.0)) << 16 | v(std::cos(y / 7.0)) << 8 | v(std::sin((x + y) / 13.0));
    });
    // None of these sizes is a multiple of 8, so every slice ends in partly filled JPEG blocks at
    // its right and bottom edges.
    const std::vector<int> cols = {30, 34}, rows = {20, 28};
    TImageSliceGrid& g = NewGrid(*pic, cols, rows);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(Out + "/P_" + std::to_string(i) + ".jpg");

    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Options().JPGUseProg = progressive;
        g.GenerateImages(Out, "P");
        std::vector<Decoded> got = DecodeWithPillow(files, Scratch);
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            TRect r = Region(cols, rows, i % 2 + 1, i / 2 + 1);
            EXPECT_EQ(got[size_t(i)].Format, "JPEG");
            // The sizes are asserted first because PSNR walks the decoded image by the size of r.
            ASSERT_EQ(got[size_t(i)].Width, r.Width());
            ASSERT_EQ(got[size_t(i)].Height, r.Height());
            EXPECT_EQ(got[size_t(i)].Progressive, progressive);
            EXPECT_GT(PSNR(got[size_t(i)], *pic, r), 35.0) << i;
        }
    }

    // The quality is the low 8 bits of the setting: 256 + 90 writes what 90 writes, 20 does not.
    Options().JPGUseProg = false;
    // No quality is set here, so the comparison rests on the fixture's setting being 90. 256 + 90
    // = 346 is 0x15A, whose low byte 0x5A is 90 again. The bytes are kept because the next runs
    // overwrite the file.
    g.GenerateImages(Out, "P");
    const std::string at90 = ReadFile(files[0]);
    Options().JPGCompQty = 256 + 90;
    g.GenerateImages(Out, "P");
    EXPECT_EQ(ReadFile(files[0]), at90);
    Options().JPGCompQty = 20;
    g.GenerateImages(Out, "P");
    EXPECT_LT(ReadFile(files[0]).size(), at90.size());
}

// A picture in any pixel format gives the very files of its device version, in every slice format;
// where cells reach beyond the picture the slices are white.
TEST_F(GeneratePixels, EveryPictureFormatGivesTheFilesOfItsDeviceVersion) {
    // At most 64 colours, so that every slice can be a GIF.
    auto device =
        MakePicture(40, 30, [](int x, int y) { return uint32_t(x / 5 * 0x1F0000 + y / 4 * 0x2A00 + 0x40); });
    const std::vector<int> cols = {10, 16, 20}, rows = {12, 10, 12}; // 6 columns and 4 rows beyond it
    const TPixelFormat formats[] = {pf24bit, pf32bit, pf16bit, pf15bit, pf8bit, pf4bit, pf1bit};
    for (int type : {0, 1, 2}) {
        Options().SaveAsType = type;
        for (TPixelFormat format : formats) {
            SCOPED_TRACE("type " + std::to_string(type) + ", format " + std::to_string(int(format)));
            TBitmap pic;
            pic.Assign(*device);
            pic.SetPixelFormat(format);
            // The reference is made from pic after its conversion, not from device: the low-colour
            // formats lose colours, and both sides must start from the same reduced pixels.
            TBitmap reference;
            reference.Assign(pic);
            reference.SetPixelFormat(pfDevice);
            NewGrid(pic, cols, rows).GenerateImages(Out, "P");
            NewGrid(reference, cols, rows).GenerateImages(Out, "R");
            for (int i = 0; i < 9; ++i) {
                const std::string ext = type == 0 ? ".bmp" : type == 1 ? ".jpg" : ".gif";
                const std::string got = ReadFile(Out + "/P_" + std::to_string(i) + ext);
                // Two empty reads would compare equal and prove nothing.
                EXPECT_FALSE(got.empty()) << i;
                EXPECT_TRUE(got == ReadFile(Out + "/R_" + std::to_string(i) + ext))
                    << "slice " << i << " differs";
            }
        }
    }
    // The corner slice of the device picture: 20 x 12 from (26, 22), of which 14 x 8 lie in the picture.
    Options().SaveAsType = 0;
    NewGrid(*device, cols, rows).GenerateImages(Out, "D");
    Decoded corner = DecodeWithPillow({Out + "/D_8.bmp"}, Scratch).at(0);
    ASSERT_EQ(corner.Width, 20);
    ASSERT_EQ(corner.Height, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // The clamps keep the read inside the picture; what they fetch beyond its edge is
            // dropped, since want is white from x = 14 or y = 8 on. At x = 13, y = 7 the read is
            // column 39, row 29, the last pixel.
            const uint8_t* p = device->ScanLine(std::min(22 + y, 29)) + 4 * std::min(26 + x, 39);
            const uint32_t inside = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            const uint32_t want = x < 14 && y < 8 ? inside : 0xFFFFFFu;
            ASSERT_EQ(corner.At(x, y), want) << x << "," << y;
        }
}
