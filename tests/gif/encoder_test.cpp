// The run-length and LZW encoders: exact bytes, code widths, clears, sub-blocks, interlace order.
#include "gif/GIFEncoder.h"
#include "gif/support/GIFTestSupport.h"

#include <gtest/gtest.h>

using namespace giftest;

namespace {

// A code with the width it was read at. Equality covers both, so the right code at the wrong width
// still fails a comparison.
struct TracedCode {
    int Code;
    int Width;
    friend bool operator==(const TracedCode&, const TracedCode&) = default;
};

// Reads the codes of image data with the widths a GIF decoder uses, independently of our decoder.
std::vector<TracedCode> TraceCodes(const Bytes& data, int* maxTableCode = nullptr) {
    const int minSize = data.at(0);
    Bytes packed;
    size_t pos = 1;
    // Joins the sub-blocks without their length bytes, because a code may straddle two blocks. A
    // zero length ends the data: 02 02 44 01 00 leaves 44 01.
    while (pos < data.size() && data[pos] != 0) {
        packed.insert(packed.end(), data.begin() + pos + 1, data.begin() + pos + 1 + data[pos]);
        pos += 1 + data[pos];
    }
    const int clear = 1 << minSize;
    int width = minSize + 1;
    // The two numbers after the pixel values are the clear and end codes, so table entries start
    // at clear + 2.
    int next = clear + 2;
    bool afterClear = true;
    size_t bit = 0;
    std::vector<TracedCode> codes;
    if (maxTableCode) *maxTableCode = 0;
    // Codes are packed lowest bit first. With minimum size 2, 44 01 reads at 3 bits as 4 (clear),
    // 0 (the pixel) and 5 (end). Too few bits left for a whole code also ends the loop.
    while (bit + width <= packed.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((packed[bit / 8] >> (bit % 8)) & 1) << i;
        codes.push_back({code, width});
        // The clear itself is read at the width in force before it; only the code after it is back
        // at minSize + 1.
        if (code == clear) {
            width = minSize + 1;
            next = clear + 2;
            afterClear = true;
            continue;
        }
        if (code == clear + 1) break;
        // The first code after a clear has no predecessor to extend, so it makes no table entry.
        // Each later pixel code makes one, numbered next.
        if (!afterClear) {
            if (maxTableCode) *maxTableCode = std::max(*maxTableCode, next);
            ++next;
        }
        afterClear = false;
        // The width grows once next no longer fits. With eight colours next starts at 10 and
        // reaches 16 after the seventh pixel code, so the eighth is read at 5 bits. Twelve bits is
        // the ceiling until a clear.
        if (next >= (1 << width) && width < 12) ++width;
    }
    return codes;
}

Bytes Filled(int count, uint8_t value) {
    return Bytes(size_t(count), value);
}

Bytes Alternating(int count) {
    Bytes pixels(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pixels[size_t(i)] = uint8_t(i % 2);
    return pixels;
}

struct ByteCase {
    // Becomes part of the gtest test name, so it must be unique and hold no spaces or punctuation.
    const char* Name;
    TGIFCompression Compression;
    int Width;
    int Height;
    int Colors;
    Bytes Pixels;
    // Minimum code size, sub-block length, packed codes and the closing zero, in hex.
    const char* Expected;
};

class EncoderBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(EncoderBytes, WritesExactBytes) {
    const ByteCase& c = GetParam();
    EXPECT_EQ(ToHex(EncodeFrame(c.Compression, c.Width, c.Height, c.Colors, c.Pixels)), c.Expected);
}

// Empty frames hold only the end code, without a clear. The ten-pixel bytes read as 4, 0, 6, 7 at
// 3 bits, then 8 and 5 at 4 bits: runs of 1, 2, 3 and 4 pixels between clear and end.
INSTANTIATE_TEST_SUITE_P(
    Examples, EncoderBytes,
    ::testing::Values(
        ByteCase{"EmptyRle", cmRunLength, 0, 0, 2, {}, "02 01 05 00"},
        ByteCase{"EmptyLzw", cmLZW, 3, 0, 2, {}, "02 01 05 00"},
        ByteCase{"OnePixelRle", cmRunLength, 1, 1, 2, {0}, "02 02 44 01 00"},
        ByteCase{"OnePixelLzw", cmLZW, 1, 1, 2, {0}, "02 02 44 01 00"},
        ByteCase{"TenPixelsRle", cmRunLength, 10, 1, 2, Filled(10, 0), "02 03 84 8F 05 00"},
        ByteCase{"TenPixelsLzw", cmLZW, 10, 1, 2, Filled(10, 0), "02 03 84 8F 05 00"},
        ByteCase{"TwelveOfEightColours", cmRunLength, 12, 1, 8, Filled(12, 1), "03 04 18 BA AC 09 00"},
        ByteCase{"FourOf256Colours", cmRunLength, 4, 1, 256, Filled(4, 7), "08 06 00 0F 08 3C 10 10 00"},
        ByteCase{"NineAlternating", cmRunLength, 9, 1, 8, Alternating(9), "03 07 08 01 01 01 01 A0 04 00"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RunLengthEncoder, AlternatingEightColoursGrowsTwiceThenClears) {
    const auto codes = TraceCodes(EncodeFrame(cmRunLength, 40, 1, 8, Alternating(40)));
    ASSERT_GE(codes.size(), 12u);
    EXPECT_EQ(codes[0], (TracedCode{8, 4}));
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(codes[size_t(i)].Width, 4) << i;
    EXPECT_EQ(codes[8].Width, 5);
    EXPECT_EQ(codes[9].Width, 5);
    // The clear comes after nine pixel codes and is still written at the grown width; the code
    // after it is back at 4 bits.
    EXPECT_EQ(codes[10], (TracedCode{8, 5}));
    EXPECT_EQ(codes[11].Width, 4);
}

TEST(RunLengthEncoder, AlternatingSixteenColoursClearsEvery14CodesAt5Bits) {
    const auto codes = TraceCodes(EncodeFrame(cmRunLength, 100, 1, 16, Alternating(100)));
    // Negative until the first clear, which has no group before it to measure. The last group,
    // ended by code 17, may be shorter and is not checked.
    int sinceClear = -1;
    for (const TracedCode& c : codes) {
        EXPECT_EQ(c.Width, 5);
        if (c.Code == 16) {
            if (sinceClear >= 0) {
                // Entries start at 18, and the first of 14 codes adds none, so next ends at 31 and
                // still fits 5 bits. A fifteenth code would make it 32 and widen the codes.
                EXPECT_EQ(sinceClear, 14);
            }
            sinceClear = 0;
        } else if (c.Code != 17) {
            ++sinceClear;
        }
    }
}

TEST(RunLengthEncoder, PackedDataOf255And256BytesSplitsIntoSubBlocks) {
    // 256 colours, single pixels: every code has 9 bits; 224 pixels give 226 codes, 255 bytes.
    const Bytes exact = EncodeFrame(cmRunLength, 224, 1, 256, Alternating(224));
    // 226 codes of 9 bits are 2034 bits, which round up to 255 bytes. One more pixel makes 2043
    // bits and 256 bytes, so a second block with its own length byte follows at index 257.
    ASSERT_EQ(exact.size(), 1u + 1 + 255 + 1);
    EXPECT_EQ(exact[1], 255);
    EXPECT_EQ(exact.back(), 0);
    const Bytes more = EncodeFrame(cmRunLength, 225, 1, 256, Alternating(225));
    ASSERT_EQ(more.size(), 1u + 1 + 255 + 2 + 1);
    EXPECT_EQ(more[1], 255);
    EXPECT_EQ(more[257], 1);
    EXPECT_EQ(more.back(), 0);
}

TEST(RunLengthEncoder, LongSingleColourRunPassesSeveralTableFills) {
    // Runs growing by one pixel per code cover about 8.4 million pixels per table, so 25 million
    // reach into a third. The opening clear counts among the three.
    const int w = 5000, h = 5000; // three tables of runs up to 4089 pixels
    const Bytes data = EncodeFrame(cmRunLength, w, h, 2, Filled(w * h, 1));
    int clears = 0;
    int maxCode = 0;
    for (const TracedCode& c : TraceCodes(data, &maxCode))
        clears += c.Code == 4;
    EXPECT_GE(clears, 3);
    EXPECT_LE(maxCode, 4094);
    EXPECT_EQ(DecodeFrame(data, w, h), Filled(w * h, 1));
}

TEST(LZWEncoder, ClearFollowsCode4094AtTwelveBits) {
    const int w = 200, h = 200;
    const Bytes pixels = PatternPixels(w, h, 256, 0);
    int maxCode = 0;
    const auto codes = TraceCodes(EncodeFrame(cmLZW, w, h, 256, pixels), &maxCode);
    EXPECT_EQ(maxCode, 4094);
    bool sawTableClear = false;
    // Starts at 1 to pass over the opening clear, and stops early enough that a code follows. A
    // preceding 12-bit code picks out the clears of a grown table.
    for (size_t i = 1; i + 1 < codes.size(); ++i)
        if (codes[i].Code == 256 && codes[i - 1].Width == 12) {
            EXPECT_EQ(codes[i].Width, 12);
            EXPECT_EQ(codes[i + 1].Width, 9);
            sawTableClear = true;
        }
    EXPECT_TRUE(sawTableClear);
}

TEST(Encoders, InterlacedRowsAreWrittenInPassOrder) {
    // Decoding interlaced data as if it were not interlaced shows the order of the rows.
    const std::vector<std::vector<int>> orders = {
        {0}, {0, 1}, {0, 2, 1}, {0, 2, 1, 3}, {0, 4, 2, 1, 3}, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}};
    for (TGIFCompression compression : {cmRunLength, cmLZW})
        for (const auto& order : orders) {
            // Each row is filled with its own number, so the first pixel of a stored row tells
            // which row was written there. Height 11 gives 0, 8, then 4, then 2, 6, 10, then the
            // odd rows.
            const int h = int(order.size());
            Bytes pixels;
            for (int r = 0; r < h; ++r)
                pixels.insert(pixels.end(), 3, uint8_t(r));
            const Bytes stored = DecodeFrame(EncodeFrame(compression, 3, h, 16, pixels, true), 3, h, false);
            ASSERT_EQ(stored.size(), size_t(3 * h));
            for (int i = 0; i < h; ++i)
                EXPECT_EQ(stored[size_t(3 * i)], order[size_t(i)]) << "height " << h << " row " << i;
        }
}

TEST(Encoders, PixelOutsideTheTableIsRefused) {
    for (TGIFCompression compression : {cmRunLength, cmLZW}) {
        // Five colours need 3 bits, so 5, 6 and 7 would fit the code size yet have no table entry.
        // Index 4, the last valid one, must pass.
        EXPECT_EQ(EncodeFrame(compression, 3, 1, 5, {0, 4, 1}).at(0), 3);
        for (uint8_t bad : {5, 6, 7}) {
            try {
                EncodeFrame(compression, 3, 1, 5, {0, bad, 1});
                ADD_FAILURE() << "pixel " << int(bad) << " accepted";
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Color not in color table");
            }
        }
    }
}

TEST(Encoders, FrameWithoutLocalTableUsesImageBitsPerPixel) {
    TGIFImage image;
    // Distinct reds keep AddUnique from merging entries, giving 16 colours and thus a minimum code
    // size of 4.
    for (int i = 0; i < 16; ++i)
        image.GlobalColorMap().AddUnique(RGB(uint8_t(i), 0, 0));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetWidth(4);
    frame->SetHeight(1);
    frame->AllocatePixels();
    const uint8_t values[4] = {15, 0, 9, 15};
    std::copy(values, values + 4, frame->PixelData.get());
    TMemoryStream stream;
    frame->Compress(stream);
    EXPECT_EQ(stream.Bytes().at(0), 4);
    EXPECT_EQ(DecodeFrame(stream.Bytes(), 4, 1), Bytes(values, values + 4));
}

TEST(HashTable, FullProbeCycleEndsTheWalk) {
    // Keys whose home slot lies on the cycle through slot 1 fill that cycle (4004 slots).
    THashTable table;
    std::vector<bool> onCycle(THashTable::Size);
    int slot = 1;
    // Follows the probe steps from slot 1 until they return there, marking the slots that such a
    // walk can visit.
    do {
        onCycle[size_t(slot)] = true;
        slot = THashTable::Step(slot);
    } while (slot != 1);
    EXPECT_EQ(THashTable::Step(0), 8008);
    int added = 0;
    uint32_t key = 0;
    uint32_t firstKey = 0;
    for (; added < 4004; ++key) {
        // Keys starting off the cycle are skipped, as they would not fill it. The expression is
        // the key's home slot.
        if (!onCycle[(key ^ (key >> 4)) % THashTable::Size]) continue;
        if (added == 0) firstKey = key;
        ASSERT_TRUE(table.Add(key, added & 0xFFF));
        ++added;
    }
    // The key was advanced after the last insertion, so this search finds one not yet stored. With
    // its cycle full, Add must report failure and Find must give -1 instead of circling forever.
    for (;; ++key)
        if (onCycle[(key ^ (key >> 4)) % THashTable::Size]) break;
    EXPECT_FALSE(table.Add(key, 1));
    EXPECT_EQ(table.Find(key), -1);
    // The first key was stored with value 0, and the refused insertion must not have disturbed it.
    EXPECT_EQ(table.Find(firstKey), 0);
}

} // namespace
