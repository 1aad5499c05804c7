// The head of the BMP writer, shared with the slice writer.
#include "platform/formats/BmpFormat.h"

#include <gtest/gtest.h>

#include <vector>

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
