/*
 * Caps palettes at 256 entries, answers colours by index with black for an index out of range, and
 * builds a default palette for a bit depth.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>

TPalette::TPalette(std::vector<TPaletteEntry> entries) : entries_(std::move(entries)) {
    if (entries_.size() > 256) entries_.resize(256);
}

void TPalette::Resize(int count) {
    entries_.resize(static_cast<size_t>(std::clamp(count, 0, 256)));
}

TColor TPalette::Color(int i) const {
    if (i < 0 || i >= Count()) return clBlack;
    const TPaletteEntry& e = entries_[static_cast<size_t>(i)];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Gives 2 entries up to 1 bit, 16 up to 4 bits, and above that 16 + 216 + 24 = 256, exactly the
// cap.
TPalette DefaultPalette(int bitsPerPixel) {
    static const uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    std::vector<TPaletteEntry> e;
    auto add = [&e](int r, int g, int b) { e.push_back({uint8_t(r), uint8_t(g), uint8_t(b), 0}); };
    if (bitsPerPixel <= 1) {
        add(0, 0, 0);
        add(255, 255, 255);
        return TPalette(std::move(e));
    }
    for (auto& c : vga)
        add(c[0], c[1], c[2]);
    if (bitsPerPixel <= 4) return TPalette(std::move(e));
    // Blue varies fastest, so level (r, g, b) sits at index 16 + 36r + 6g + b; level 5 gives 5 *
    // 51 = 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                add(r * 51, g * 51, b * 51);
    // Greys from 10 to 240; black and white are in the table already.
    for (int i = 1; i <= 24; ++i)
        add(i * 10, i * 10, i * 10);
    return TPalette(std::move(e));
}
