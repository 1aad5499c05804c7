/*
 * Builds palettes from arithmetic and from one constant colour table. Each function fills a vector
 * of entries and moves it into a new TPalette, so callers own what they get; the stock palette
 * alone is built once and handed out by reference. The halftone palette is put together from the
 * stock colours, the cube and computed greys, and its entry order is what pixel indices refer to.
 */
#include "gif/Palettes.h"

namespace {

// Each row is red, green, blue. The order counts: ScreenHalftonePalette puts rows 0 to 9 at its
// start and rows 10 to 19 at its end.
constexpr uint8_t kStock[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

TPaletteEntry Entry(uint8_t r, uint8_t g, uint8_t b, uint8_t flags = 0) {
    TPaletteEntry e;
    e.peRed = r;
    e.peGreen = g;
    e.peBlue = b;
    e.peFlags = flags;
    return e;
}

TPalette Greys(std::initializer_list<uint8_t> levels) {
    std::vector<TPaletteEntry> entries;
    for (uint8_t v : levels)
        entries.push_back(Entry(v, v, v, PC_NOCOLLAPSE));
    return TPalette(std::move(entries));
}

} // namespace

TPalette CreateColorCubePalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(Entry(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)));
    return TPalette(std::move(entries));
}

TPalette CreateGrayRampPalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(256);
    for (int i = 0; i < 256; ++i)
        entries.push_back(Entry(uint8_t(i), uint8_t(i), uint8_t(i), PC_NOCOLLAPSE));
    return TPalette(std::move(entries));
}

TPalette CreateFourGrayPalette() {
    return Greys({0, 128, 192, 255});
}

TPalette CreateBlackWhitePalette() {
    return Greys({0, 255});
}

const TPalette& StockDefaultPalette() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const TPalette stock = [] {
        std::vector<TPaletteEntry> entries;
        for (const auto& c : kStock)
            entries.push_back(Entry(c[0], c[1], c[2]));
        return TPalette(std::move(entries));
    }();
    return stock;
}

TPalette ScreenHalftonePalette() {
    const TPalette& stock = StockDefaultPalette();
    std::vector<TPaletteEntry> entries;
    entries.reserve(256);
    for (int i = 0; i < 10; ++i)
        entries.push_back(stock[i]);
    const TPalette cube = CreateColorCubePalette();
    entries.insert(entries.end(), cube.Entries().begin(), cube.Entries().end());
    // Greys between the cube's levels: i * 255 / 21 never meets a multiple of 51.
    for (int i = 1; i <= 20; ++i) {
        // Adding 10, about half of 21, rounds to the nearest level: i = 1 gives 265 / 21 = 12 and
        // i = 20 gives 5110 / 21 = 243.
        const auto v = uint8_t((i * 255 + 10) / 21);
        entries.push_back(Entry(v, v, v));
    }
    for (int i = 10; i < 20; ++i)
        entries.push_back(stock[i]);
    return TPalette(std::move(entries));
}
