#pragma once
// Colour lookups (palette index and chosen colour for one red, green, blue triple) and the pixel
// mappers that walk a picture row by row in alternating directions.
#include "platform/graphics/Graphics.h"

#include <array>
#include <cstdint>
#include <vector>

class TColorLookup {
public:
    explicit TColorLookup(const TPalette& palette);
    virtual ~TColorLookup() = default;
    TColorLookup(const TColorLookup&) = delete;
    TColorLookup& operator=(const TColorLookup&) = delete;
    // Index of the colour to use; the colour it stands for goes to r, g, b.
    virtual uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                               uint8_t& b) = 0;

    int32_t ColorCount = 0;
};

// Any palette of up to 256 entries, with an inverse map of 5 bits per channel caching the choice.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TPalette& palette);
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;

    static int Cell(uint8_t red, uint8_t green, uint8_t blue) {
        return (red >> 3) + (green >> 3) * 32 + (blue >> 3) * 1024;
    }

private:
    std::array<TPaletteEntry, 256> PaletteCopy{};
    std::vector<int16_t> InverseMap;
};

// The 6x6x6 colour cube of CreateColorCubePalette.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TPalette& palette);
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// 256 greys: index i is (i, i, i).
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(const TPalette& palette);
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// Index 0 black, index 1 white.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(const TPalette& palette);
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
};

// Nearest-colour mapping. Rows alternate: left to right, then right to left. The caller maps the
// pixels at Position while 0 <= Position < RowWidth, moving by Step after each call, and calls
// NextRow once after each row.
class TDitherEngine {
public:
    TDitherEngine(int32_t rowWidth, TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;
    virtual uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b);
    virtual void NextRow();

    int32_t Step = 1;
    int32_t Position = 0;
    TColorLookup* ColorLookup;
    int32_t RowWidth;
};

// Error diffusion with the Floyd-Steinberg weights 7, 3, 5, 1 (sixteenths).
class TFloydSteinbergEngine : public TDitherEngine {
public:
    TFloydSteinbergEngine(int32_t rowWidth, TColorLookup& lookup);
    uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) override;
    void NextRow() override;

private:
    // Per channel: RowWidth + 2 error sums; pixel x uses slot x + 1, slots 0 and RowWidth + 1 are guards.
    std::array<std::vector<int32_t>, 3> ErrorRows;
    std::array<int32_t, 3> Cursors{};
    std::array<int32_t, 3> Carry{};
    std::array<int32_t, 3> LastError{};
    std::array<int32_t, 3> PendingBelow{};
};
