/*
 * Checks ZlibCompress and ZlibExpand against each other and against zlib's own functions, so a
 * fault shared by both sides of the round trip would still show. Sample supplies repeatable input
 * and ExpandError turns a raised EZlibError into text that can be compared. The cases cover sizes
 * around the piece boundary, trailing bytes, a stream cut short, damaged bytes and the output cap.
 */
#include "platform/base/Exceptions.h"
#include "platform/io/Zlib.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace {

std::vector<uint8_t> Sample(size_t n, bool compressible) {
    std::mt19937 rng(7);
    std::vector<uint8_t> d(n);
    // Compressible data are runs of 64 equal bytes with values 0 to 6, repeating every 448 bytes;
    // byte 450 gives (450 / 64) % 7 = 0.
    for (size_t i = 0; i < n; ++i)
        d[i] = compressible ? uint8_t((i / 64) % 7) : uint8_t(rng());
    return d;
}

// Another exception type is not caught here and fails the calling test.
std::string ExpandError(const std::vector<uint8_t>& data, int64_t cap) {
    try {
        ZlibExpand(data.data(), int64_t(data.size()), cap);
    } catch (const EZlibError& e) {
        return e.what();
    }
    return "(expanded)";
}

} // namespace

TEST(Zlib, RoundTripAtLevel9ReadableByZlib) {
    // Sizes on both sides of the pieces the data are compressed in.
    const size_t piece = size_t(ZlibPieceSize);
    for (size_t n : {size_t(0), size_t(1), size_t(100000), piece - 1, piece, piece + 1, 3 * piece + 5}) {
        for (bool compressible : {true, false}) {
            std::vector<uint8_t> src = Sample(n, compressible);
            std::vector<uint8_t> z = ZlibCompress(src.data(), int64_t(src.size()));
            ASSERT_GE(z.size(), 2u);
            EXPECT_EQ(z[0], 0x78);
            EXPECT_EQ(z[1], 0xDA);
            // zlib itself reads it back.
            std::vector<uint8_t> back(n + 1);
            // Goes in as the room in the buffer and comes back as the length written; the spare
            // byte lets output one byte too long show up in the comparison.
            uLongf len = uLongf(back.size());
            ASSERT_EQ(uncompress(back.data(), &len, z.data(), uLong(z.size())), Z_OK);
            back.resize(len);
            EXPECT_EQ(back, src);
            EXPECT_EQ(ZlibExpand(z.data(), int64_t(z.size()), int64_t(n)), src);
        }
    }
}

TEST(Zlib, BytesAfterTheStreamAreIgnored) {
    std::vector<uint8_t> src = Sample(5000, true);
    uLongf len = compressBound(uLong(src.size()));
    std::vector<uint8_t> z(len);
    ASSERT_EQ(compress2(z.data(), &len, src.data(), uLong(src.size()), 6), Z_OK);
    z.resize(len);
    for (uint8_t b : {0x00, 0x78, 0xFF})
        z.push_back(b);
    EXPECT_EQ(ZlibExpand(z.data(), int64_t(z.size()), 1 << 20), src);
}

TEST(Zlib, TruncatedStreamGivesWhatWasExpanded) {
    std::vector<uint8_t> src = Sample(200000, false);
    std::vector<uint8_t> z = ZlibCompress(src.data(), int64_t(src.size()));
    // A missing end is no error, unlike damage: the bytes expanded so far come back, and must be a
    // true prefix of the source.
    std::vector<uint8_t> part = ZlibExpand(z.data(), int64_t(z.size() / 2), 1 << 20);
    ASSERT_GT(part.size(), 0u);
    ASSERT_LT(part.size(), src.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), src.begin()));
}

TEST(Zlib, DamagedDataAndTheCapRaiseError) {
    std::vector<uint8_t> src = Sample(10000, true);
    std::vector<uint8_t> z = ZlibCompress(src.data(), int64_t(src.size()));
    std::vector<uint8_t> badHeader = z;
    badHeader[0] = 0x12;
    EXPECT_EQ(ExpandError(badHeader, 1 << 20), "error");
    std::vector<uint8_t> badSum = z;
    badSum.back() ^= 0x55; // the Adler-32 checksum
    EXPECT_EQ(ExpandError(badSum, 1 << 20), "error");
    std::vector<uint8_t> badBlock = z;
    // The first byte after the two-byte header; its bits 1 and 2 hold the type, here 3.
    badBlock[2] = 0xFF; // reserved block type
    EXPECT_EQ(ExpandError(badBlock, 1 << 20), "error");
    // The cap is inclusive: 10000 bytes fail at 9999 and pass at 10000.
    EXPECT_EQ(ExpandError(z, 9999), "error");
    EXPECT_EQ(ExpandError(z, 10000), "(expanded)");
    // A small bomb: 100 MB of zeros in a 100 kB stream stops at the cap.
    std::vector<uint8_t> zeros(100 << 20);
    std::vector<uint8_t> bomb = ZlibCompress(zeros.data(), int64_t(zeros.size()));
    EXPECT_EQ(ExpandError(bomb, 1 << 20), "error");
}
