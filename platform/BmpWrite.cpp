// The pieces of the BMP writer: row sizes, the file head, and 32-bit rows packed to 24 bits.
#include "platform/BmpFormat.h"

#include "platform/Exceptions.h"
#include "platform/LittleEndian.h"

#include <cstring>
#include <limits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Rounds rows up to whole 32-bit words, and builds the file head from that row size: 3 pixels at
// 24 bits are 72 bits, hence 3 words or 12 bytes.
int64_t BmpStride(int width, int bpp) {
    return (int64_t(width) * bpp + 31) / 32 * 4;
}

int64_t PutBmpHead(uint8_t* head, int width, int height, int bpp, int colors, int maskBytes) {
    const int64_t imageSize = BmpStride(width, bpp) * height;
    const int64_t offBits = BmpHeadSize + maskBytes + int64_t(colors) * 4;
    const int64_t total = offBits + imageSize;
    if (total > std::numeric_limits<uint32_t>::max()) throw EOutOfResources("Out of system resources");
    std::memset(head, 0, BmpHeadSize);
    head[0] = 'B';
    head[1] = 'M';
    PutLe32(head + 2, uint32_t(total));
    PutLe32(head + 10, uint32_t(offBits));
    uint8_t* ih = head + 14;
    PutLe32(ih, 40);
    PutLe32(ih + 4, uint32_t(width));
    PutLe32(ih + 8, uint32_t(height));
    PutLe16(ih + 12, 1);
    PutLe16(ih + 14, uint16_t(bpp));
    PutLe32(ih + 16, maskBytes ? 3 : 0);
    PutLe32(ih + 20, uint32_t(imageSize));
    PutLe32(ih + 32, uint32_t(colors));
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Four pixels a step with one byte shuffle; returns the pixels done. Each store writes 4 bytes
// beyond its 12, which the next step or the rest overwrites: at least 2 pixels are left for that.
__attribute__((target("ssse3"))) int PackBGRShuffled(uint8_t* dst, const uint8_t* bgrx, int count) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= count; x += 4, bgrx += 16, dst += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgrx)), order));
    return x;
}

bool HasShuffle() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}

} // namespace
#endif

void PackBGR(uint8_t* dst, const uint8_t* bgrx, int count) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasShuffle()) {
        x = PackBGRShuffled(dst, bgrx, count);
        dst += size_t(x) * 3;
        bgrx += size_t(x) * 4;
    }
#endif
    for (; x < count; ++x, bgrx += 4, dst += 3) {
        dst[0] = bgrx[0];
        dst[1] = bgrx[1];
        dst[2] = bgrx[2];
    }
}
