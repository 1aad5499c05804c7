#pragma once
// Small bitmaps built in the tests: pixels set straight into the rows of a chosen format.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fixtures {

// A 24-bit bitmap whose pixel (x, y) is colour(x, y) (a TColor, 0x00BBGGRR).
inline std::unique_ptr<TBitmap> Bitmap24(int width, int height,
                                         const std::function<TColor(int, int)>& colour) {
    auto bmp = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const TColor c = colour(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    return bmp;
}

// A device bitmap (B, G, R, X rows) whose pixel (x, y) is colour(x, y).
inline std::unique_ptr<TBitmap> DeviceBitmap(int width, int height,
                                             const std::function<TColor(int, int)>& colour) {
    auto bmp = std::make_unique<TBitmap>(width, height, pfDevice);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const TColor c = colour(x, y);
            row[4 * x] = GetBValue(c);
            row[4 * x + 1] = GetGValue(c);
            row[4 * x + 2] = GetRValue(c);
            row[4 * x + 3] = 0xFF;
        }
    }
    return bmp;
}

// The colour of a 24-bit pixel.
inline TColor Pixel24(const TBitmap& bmp, int x, int y) {
    const uint8_t* p = bmp.ScanLine(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// A fixed pseudo-random sequence (no dependence on the library's generator).
struct Lcg {
    uint32_t state;
    explicit Lcg(uint32_t seed) : state(seed) {}
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

} // namespace fixtures
