// The pixel memory keeps its first bytes through every change of size: within the small blocks of
// malloc, into and out of the large mapped blocks, and between large blocks (moved or given back).
#include "platform/graphics/BitmapBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t MiB = size_t(1) << 20;

uint8_t Pattern(size_t i) {
    return uint8_t(i * 131 + (i >> 12));
}

void Fill(TBitmapBits& bits, size_t from) {
    for (size_t i = from; i < bits.size(); ++i)
        bits.data()[i] = Pattern(i);
}

// The first bytes up to size hold the pattern; returns the first that does not.
size_t FirstWrong(const TBitmapBits& bits, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bits.data()[i] != Pattern(i)) return i;
    return size;
}

} // namespace

TEST(BitmapBits, ResizeKeepsTheFirstBytes) {
    // Each step from the size before: small, large, larger than its mapping, within it, smaller.
    const std::vector<size_t> sizes = {1000,     3 * MiB,  8 * MiB, 9 * MiB + 5, 40 * MiB + 1,
                                       41 * MiB, 20 * MiB, 8 * MiB, 8 * MiB - 1, 64 * MiB,
                                       5,        0,        12 * MiB};
    TBitmapBits bits;
    size_t filled = 0;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        bits.Resize(size);
        ASSERT_EQ(bits.size(), size);
        const size_t kept = std::min(filled, size);
        ASSERT_EQ(FirstWrong(bits, kept), kept);
        Fill(bits, kept);
        filled = size;
        if (size > 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bits.data()) % 16, 0u);
        }
    }
}

TEST(BitmapBits, CopiesAndMovesOfLargeBlocks) {
    TBitmapBits bits;
    bits.Resize(10 * MiB + 3);
    Fill(bits, 0);
    TBitmapBits copy(bits);
    ASSERT_EQ(copy.size(), bits.size());
    EXPECT_NE(copy.data(), bits.data());
    EXPECT_EQ(FirstWrong(copy, copy.size()), copy.size());

    TBitmapBits small;
    small.Resize(100);
    small = copy; // large over small
    EXPECT_EQ(FirstWrong(small, small.size()), small.size());
    copy.Resize(50);
    small = copy; // small over large
    EXPECT_EQ(small.size(), 50u);
    EXPECT_EQ(FirstWrong(small, 50), 50u);

    TBitmapBits moved(std::move(bits));
    EXPECT_TRUE(bits.empty());
    EXPECT_EQ(FirstWrong(moved, moved.size()), moved.size());
}
