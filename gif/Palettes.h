#pragma once
// The fixed palettes of the codec: colour cube, grey ramps, black and white, and our own constant
// tables for the system's stock (20 static colours) and halftone palettes.
#include "platform/graphics/Graphics.h"

// PC_NOCOLLAPSE: the entry is not merged with other palette entries.
constexpr uint8_t PC_NOCOLLAPSE = 4;

// 216 entries: entry r * 36 + g * 6 + b is (r * 51, g * 51, b * 51), flags 0.
TPalette CreateColorCubePalette();
// 256 greys (i, i, i), flags PC_NOCOLLAPSE.
TPalette CreateGrayRampPalette();
// Greys 0, 128, 192, 255, flags PC_NOCOLLAPSE.
TPalette CreateFourGrayPalette();
// Black, white, flags PC_NOCOLLAPSE.
TPalette CreateBlackWhitePalette();
// 256 entries: stock colours 0..9, the colour cube, 20 further greys, stock colours 10..19.
TPalette ScreenHalftonePalette();
// The 20 static system colours of the default palette.
const TPalette& StockDefaultPalette();
