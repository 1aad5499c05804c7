// The pieces of the BMP writer shared with the slice writer.
#include "platform/BmpFormat.h"

#include <gtest/gtest.h>

#include <vector>

// Every row length, so that each way through the packing (four pixels a step, the rest one by one)
// ends at every offset: the B,G,R bytes of each pixel in order, and nothing written past the row.
TEST(BmpWrite, PackBGRWritesExactlyTheRow) {
    for (int count = 0; count <= 40; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> src(size_t(count) * 4);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> dst(size_t(count) * 3 + 16, 0xA5);
        PackBGR(dst.data(), src.data(), count);
        for (int x = 0; x < count; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(dst[size_t(x) * 3 + size_t(c)], src[size_t(x) * 4 + size_t(c)]) << x << "/" << c;
        for (size_t i = size_t(count) * 3; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0xA5) << "written past the row at " << i;
    }
}

TEST(BmpWrite, HeadOfA24BitFile) {
    uint8_t head[BmpHeadSize];
    // 5 pixels of 3 bytes make rows of 16 bytes with the padding.
    EXPECT_EQ(BmpStride(5, 24), 16);
    EXPECT_EQ(PutBmpHead(head, 5, 3, 24, 0, 0), BmpHeadSize + 48);
    // File size, pixel offset, header size, width, height, planes, bits, BI_RGB, image size; the rest 0.
    const uint8_t want[BmpHeadSize] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0,  54, 0, 0, 0, 40, 0,  0, 0, 5,
                                       0,   0,   0,   3, 0, 0, 0, 1, 0, 24, 0,  0, 0, 0, 0,  48, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(head, head + BmpHeadSize), std::vector<uint8_t>(want, want + BmpHeadSize));
}
