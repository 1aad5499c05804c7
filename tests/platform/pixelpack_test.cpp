// Rows of B,G,R pixels packed from and widened to 4 bytes a pixel, as the BMP writer, the reader of
// 24-bit files and the slice rows take them.
#include "platform/graphics/PixelPack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bytes that differ from pixel to pixel and channel to channel.
std::vector<uint8_t> Row(size_t bytes) {
    std::vector<uint8_t> row(bytes);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = uint8_t(i * 37 + 11);
    return row;
}

} // namespace

// Every row length, so that each way through the packing (four pixels a step, the rest one by one)
// ends at every offset: the B,G,R bytes of each pixel in order, and nothing written past the row.
TEST(PixelPack, PackBGRWritesExactlyTheRow) {
    for (int count = 0; count <= 40; ++count) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> src = Row(size_t(count) * 4);
        std::vector<uint8_t> dst(size_t(count) * 3 + 16, 0xA5);
        PackBGR(dst.data(), src.data(), count);
        for (int x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(dst[size_t(x) * 3 + size_t(c)], src[size_t(x) * 4 + size_t(c)]) << x << "/" << c;
        for (size_t i = size_t(count) * 3; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0xA5) << "written past the row at " << i;
    }
}

// Every row length, so that each way through (four pixels a step, the rest one by one) ends at every
// offset: each pixel's B,G,R with 0xFF above, nothing written past the row, and nothing read past it
// (the source is exactly the row, for the address sanitizer).
TEST(PixelPack, ExpandBGRWritesExactlyTheRow) {
    for (int count = 0; count <= 40; ++count) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> src = Row(size_t(count) * 3);
        std::vector<uint32_t> dst(size_t(count) + 4, 0xA5A5A5A5u);
        ExpandBGR(dst.data(), src.data(), count);
        for (int x = 0; x < count; ++x) {
            const uint8_t* p = src.data() + size_t(x) * 3;
            ASSERT_EQ(dst[size_t(x)], 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << x;
        }
        for (size_t i = size_t(count); i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0xA5A5A5A5u) << "written past the row at " << i;
    }
}
