#include "platform/graphics/PixelPack.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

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

// Four pixels a step; each load reads 4 bytes beyond its 12, so at least 2 pixels are left after
// the last step.
__attribute__((target("ssse3"))) int ExpandBGRShuffled(uint32_t* dst, const uint8_t* bgr, int count) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= count; x += 4, bgr += 12, dst += 4) {
        const __m128i px = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr)), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(px, alpha));
    }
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

void ExpandBGR(uint32_t* dst, const uint8_t* bgr, int count) {
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HasShuffle()) {
        x = ExpandBGRShuffled(dst, bgr, count);
        dst += x;
        bgr += size_t(x) * 3;
    }
#endif
    for (; x < count; ++x, bgr += 3)
        *dst++ = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}
