// 24-bit rows widened to 4 bytes a pixel, as the reader of 24-bit files and the slice rows take them.
#include "platform/PixelPack.h"

#include <gtest/gtest.h>

#include <vector>

// Every row length, so that each way through (four pixels a step, the rest one by one) ends at every
// offset: each pixel's B,G,R with 0xFF above, nothing written past the row, and nothing read past it
// (the source is exactly the row, for the address sanitizer).
TEST(PixelPack, ExpandBGRWritesExactlyTheRow) {
    for (int count = 0; count <= 40; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> src(size_t(count) * 3);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 37 + 11);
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
