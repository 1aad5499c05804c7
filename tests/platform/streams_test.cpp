#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

TEST(MemoryStream, CopyFromZeroCopiesNothing) {
    TMemoryStream src, dst;
    src.WriteInt32(7);
    src.SetPosition(0);
    EXPECT_EQ(dst.CopyFrom(src, 0), 0);
    EXPECT_EQ(dst.Size(), 0);
    EXPECT_EQ(src.Position(), 0);
}

TEST(MemoryStream, ShortReadRaisesStreamReadError) {
    TMemoryStream s;
    s.WriteByte(1);
    s.SetPosition(0);
    uint8_t b[2];
    try {
        s.ReadBuffer(b, 2);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}
