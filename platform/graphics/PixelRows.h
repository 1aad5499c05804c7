#pragma once
// Row conversions between the bitmap pixel formats and 0xFFRRGGBB (QImage::Format_RGB32) pixels.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <unordered_map>

namespace pixelrows {

constexpr uint32_t FromColor(TColor c) {
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}
constexpr TColor ToColor(uint32_t argb) {
    return RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

// Finds the nearest palette entry of a colour (squared RGB distance, first entry on a tie), cached.
class NearestIndex {
public:
    explicit NearestIndex(const TPalette& palette);
    uint8_t operator()(uint32_t argb);

private:
    const TPalette& palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

// Decodes count pixels of a row in format, starting at pixel x, into out.
void Decode(const uint8_t* row, TPixelFormat format, const TPalette& palette, int x, int count,
            uint32_t* out);
// Encodes count pixels into a row in format, starting at pixel x; indexed formats use nearest.
void Encode(uint8_t* row, TPixelFormat format, NearestIndex* nearest, int x, int count, const uint32_t* in);

} // namespace pixelrows
