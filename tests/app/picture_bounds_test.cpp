// Source pictures opened in a document window, each in a child process under a CPU limit and
// a memory bound (an address-space limit where it applies, and the growth of the peak resident size):
// small files that announce huge pictures, damaged and short data, pictures with a side of 0, and large
// valid pictures, which must open within one device copy of their pixels + 128 MiB.
#include "app/Client.h"
#include "app/main.h"
#include "app/support/AppFakes.h"
#include "core/ImageSliceGrid.h"
#include "gif/GIFImage.h"
#include "platform/formats/Metafile.h"
#include "support/ChildRun.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t MiB = uint64_t(1) << 20;

void Put16(Bytes& d, uint16_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& d, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
}

void WriteBytes(const std::string& path, const Bytes& d) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// File and info headers of a bottom-up BMP with a grey palette of `colors` entries.
Bytes BmpHeader(int width, int height, int bpp, uint32_t compression, int colors, uint32_t dataSize) {
    Bytes d{'B', 'M'};
    const uint32_t offBits = 14 + 40 + 4 * uint32_t(colors);
    Put32(d, offBits + dataSize);
    Put32(d, 0);
    Put32(d, offBits);
    Put32(d, 40);
    Put32(d, uint32_t(width));
    Put32(d, uint32_t(height));
    Put16(d, 1);
    Put16(d, uint16_t(bpp));
    Put32(d, compression);
    Put32(d, dataSize);
    Put32(d, 2835);
    Put32(d, 2835);
    Put32(d, uint32_t(colors));
    Put32(d, 0);
    for (int i = 0; i < colors; ++i) {
        const auto v = uint8_t(i * 255 / std::max(colors - 1, 1));
        d.insert(d.end(), {v, v, v, 0});
    }
    return d;
}

Bytes WithData(Bytes head, const Bytes& data) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

// A GIF of one 1 x 1 frame at (0, 0) (when it has one) under a logical screen of the given size.
Bytes Gif(int screenW, int screenH, bool frame) {
    Bytes d{'G', 'I', 'F', '8', '9', 'a'};
    Put16(d, uint16_t(screenW));
    Put16(d, uint16_t(screenH));
    d.insert(d.end(), {0x80, 0, 0, 255, 0, 0, 0, 0, 255});
    if (frame) {
        d.push_back(0x2C);
        Put16(d, 0);
        Put16(d, 0);
        Put16(d, 1);
        Put16(d, 1);
        // No local table; codes of 3 bits: clear, index 0, end.
        d.insert(d.end(), {0, 2, 2, 0x44, 0x01, 0});
    }
    d.push_back(0x3B);
    return d;
}

// Encodes a smooth picture with libjpeg, its rows made as they are written.
Bytes Jpeg(int width, int height) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = uint8_t(x / 8);
            row[size_t(x) * 3 + 1] = uint8_t(y / 8);
            row[size_t(x) * 3 + 2] = uint8_t((x + y) / 16);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes d(out, out + size);
    std::free(out);
    return d;
}

// Sets the frame header's size of a baseline JPEG.
Bytes WithFrameSize(Bytes d, int width, int height) {
    for (size_t p = 2; p + 9 < d.size() && d[p] == 0xFF; p += 2 + (size_t(d[p + 2]) << 8 | d[p + 3])) {
        if (d[p + 1] != 0xC0) continue;
        d[p + 5] = uint8_t(height >> 8), d[p + 6] = uint8_t(height);
        d[p + 7] = uint8_t(width >> 8), d[p + 8] = uint8_t(width);
        return d;
    }
    ADD_FAILURE() << "no frame header";
    return d;
}

std::string JpegError(int code) {
    return "JPEG error #" + std::to_string(code);
}

Bytes FixtureBytes(const char* name) {
    std::ifstream f(std::string(GRIDLOOM_FIXTURES) + "/app/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The small WMF fixture with its placeable bounding box set to 16384 x 16384 pixels.
Bytes HugeWmf() {
    Bytes d = FixtureBytes("shapes.wmf");
    if (d.size() < 22) return d;
    const uint16_t box[5] = {0, 0, 16384, 16384, 96}; // left, top, right, bottom, units per inch
    for (int i = 0; i < 5; ++i)
        d[6 + 2 * size_t(i)] = uint8_t(box[i]), d[7 + 2 * size_t(i)] = uint8_t(box[i] >> 8);
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= uint16_t(d[i * 2] | d[i * 2 + 1] << 8);
    d[20] = uint8_t(sum), d[21] = uint8_t(sum >> 8);
    return d;
}

// Writes a 24-bit BMP row by row, without holding the file in memory.
void WriteLargeBmp(const std::string& path, int width, int height) {
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    const Bytes head = BmpHeader(width, height, 24, 0, 0, stride * uint32_t(height));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    std::vector<char> row(stride, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x) * 3] = char(x + y), row[size_t(x) * 3 + 1] = char(y),
                            row[size_t(x) * 3 + 2] = char(x);
        f.write(row.data(), std::streamsize(stride));
    }
}

struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
    std::string expected; // the message, or the size of the opened picture
    int64_t pixels;       // of the opened picture (0: refused)
};

class PictureBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterGIFFormat();
        RegisterMetafileFormats();
    }
    AppEnvironment env;
    TMainForm frame;
};

} // namespace

TEST_F(PictureBounds, OpenWithinOneDeviceCopyOrRefuseCheaply) {
    auto bytes = [](Bytes d) { return [d](const std::string& path) { WriteBytes(path, d); }; };
    const int64_t huge = int64_t(16384) * 16384;
    // 124 bytes: one run on the bottom row, then the end of the bitmap.
    const Bytes rle4 = WithData(BmpHeader(16384, 16384, 4, 2, 16, 6), {4, 0x12, 0, 0, 0, 1});
    // The data stop on the second of 64 rows, without the end-of-bitmap mark.
    const Bytes rle8Short = WithData(BmpHeader(64, 64, 8, 1, 256, 6), {64, 5, 0, 0, 8, 3});
    const Bytes shortBmp = WithData(BmpHeader(2000, 2000, 24, 0, 0, 6000 * 2000), Bytes(1000, 0x55));
    const Bytes smallJpeg = Jpeg(64, 48);
    Bytes cutJpeg = Jpeg(256, 256);
    cutJpeg.resize(cutJpeg.size() / 2);
    cutJpeg.insert(cutJpeg.end(), {0xFF, 0xD9});
    const Case cases[] = {
        {"RLE4 BMP announcing 16384 x 16384", "rle4.bmp", bytes(rle4), "16384x16384", huge},
        {"35-byte GIF announcing 16384 x 16384", "screen.gif", bytes(Gif(16384, 16384, true)), "16384x16384",
         huge},
        {"214-byte WMF announcing 16384 x 16384", "huge.wmf", bytes(HugeWmf()), "16384x16384", huge},
        {"JPEG cut short and ended with FF D9", "cut.jpg", bytes(cutJpeg), JpegError(JWRN_HIT_MARKER), 0},
        {"small JPEG announcing 16384 x 16384", "tiny.jpg", bytes(WithFrameSize(smallJpeg, 16384, 16384)),
         JpegError(JWRN_HIT_MARKER), 0},
        {"24-bit BMP whose rows stop early", "short.bmp", bytes(shortBmp), "Bitmap image is not valid", 0},
        {"RLE8 BMP whose data stop early", "rle8.bmp", bytes(rle8Short), "Bitmap image is not valid", 0},
        {"GIF with a logical screen of 11361 x 0", "flat.gif", bytes(Gif(11361, 0, false)),
         "The picture is empty", 0},
        {"BMP of 0 x 0", "empty.bmp", bytes(BmpHeader(0, 0, 24, 0, 0, 0)), "The picture is empty", 0},
        {"6000 x 4000 24-bit BMP", "large.bmp", [](const std::string& p) { WriteLargeBmp(p, 6000, 4000); },
         "6000x4000", 6000 * 4000},
        {"6000 x 4000 JPEG", "large.jpg", bytes(Jpeg(6000, 4000)), "6000x4000", 6000 * 4000},
    };
    for (const Case& c : cases) {
        const std::string path = env.Path(c.file);
        c.write(path);
        const uint64_t budget = uint64_t(c.pixels) * 4 + 128 * MiB;
        // Under the sanitizers the resident size also holds the shadow of what is touched (an eighth)
        // and the allocator's quarantine of freed blocks (256 MiB by default).
        const uint64_t resident = ChildAddressLimitApplies() ? budget : budget + budget / 8 + 256 * MiB;
        const ChildResult r = RunInChild(
            [this, &path] {
                const TBitmap& picture = *frame.CreateChild(path).MainGrid().Image;
                return std::to_string(picture.Width()) + "x" + std::to_string(picture.Height());
            },
            ChildLimits{(StatusKiB("VmSize") << 10) + budget, 10});
        EXPECT_TRUE(r.exited) << c.name << ": signal " << r.signal;
        EXPECT_EQ(r.text, c.expected) << c.name;
        EXPECT_LE(r.PeakGrowthKiB() * 1024, resident) << c.name;
        std::remove(path.c_str());
    }
}
