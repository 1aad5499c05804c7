/*
 * Maps one colour to a palette index and also hands back the colour behind that index, which lets
 * a caller measure the error of the choice. The fast lookup searches its own copy of the palette
 * and remembers the answers in a coarse colour grid. The other three compute the index by
 * arithmetic and ignore the palette passed in, so they are right only for a palette of the
 * matching layout.
 */
#include "gif/ColorLookup.h"

#include <cstdlib>

TColorLookup::TColorLookup(const TPalette&) {}

TFastColorLookup::TFastColorLookup(const TPalette& palette) : TColorLookup(palette), InverseMap(32768, -1) {
    ColorCount = std::min(palette.Count(), 256);
    for (int i = 0; i < ColorCount; ++i)
        PaletteCopy[size_t(i)] = palette[i];
    // Palette colours claim their cells first, and the lowest index keeps a shared cell: reds 8
    // and 15 both fall in cell 1, so a query for the second finds the first.
    for (int i = 0; i < ColorCount; ++i) {
        const TPaletteEntry& e = PaletteCopy[size_t(i)];
        int16_t& cell = InverseMap[size_t(Cell(e.peRed, e.peGreen, e.peBlue))];
        if (cell == -1) cell = int16_t(i);
    }
}

uint8_t TFastColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                     uint8_t& b) {
    int16_t& cell = InverseMap[size_t(Cell(red, green, blue))];
    int index = cell;
    // The first colour to reach an unclaimed cell decides for all 512 colours in it, so results
    // can depend on the order of the queries.
    if (index == -1) {
        index = 0;
        // This start value is above the largest possible distance, 3 * 255 = 765, and the strict
        // comparison leaves ties with the lower index.
        int best = 196608;
        for (int i = 0; i < ColorCount; ++i) {
            const TPaletteEntry& e = PaletteCopy[size_t(i)];
            const int d = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        if (ColorCount > 0) cell = int16_t(index);
    }
    const TPaletteEntry& e = PaletteCopy[size_t(index & 0xFF)];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return uint8_t(index);
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPalette& palette) : TColorLookup(palette) {
    ColorCount = 216;
}

uint8_t TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                         uint8_t& b) {
    // Levels are 51 apart and begin 3 below their value: 47 gives level 0, 48 gives level 1, and
    // 255 gives 258 / 51 = 5.
    const int lr = (red + 3) / 51, lg = (green + 3) / 51, lb = (blue + 3) / 51;
    r = uint8_t(lr * 51);
    g = uint8_t(lg * 51);
    b = uint8_t(lb * 51);
    return uint8_t(lr * 36 + lg * 6 + lb);
}

TGrayScaleLookup::TGrayScaleLookup(const TPalette& palette) : TColorLookup(palette) {
    ColorCount = 256;
}

uint8_t TGrayScaleLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                     uint8_t& b) {
    // The weights add up to 256, so a grey input comes back unchanged and 255 cannot overflow.
    const auto grey = uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
    r = g = b = grey;
    return grey;
}

TMonochromeLookup::TMonochromeLookup(const TPalette& palette) : TColorLookup(palette) {
    ColorCount = 2;
}

uint8_t TMonochromeLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                      uint8_t& b) {
    // The limit is 127 * 256: grey 127 just reaches it and turns black, grey 128 turns white.
    const bool white = 77 * red + 150 * green + 29 * blue > 32512;
    r = g = b = white ? 255 : 0;
    return white ? 1 : 0;
}
