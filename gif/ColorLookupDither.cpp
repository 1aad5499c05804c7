/*
 * Feeds the pixels of a row through a colour lookup and turns round at the end of the row. The
 * error-diffusing engine first adds the error left by earlier pixels, then spreads its own. One
 * row of sums per channel serves two rows at once: slots ahead of the cursor hold error from the
 * row above, slots behind it hold error for the row below.
 */
#include "gif/ColorLookup.h"

#include <algorithm>

TDitherEngine::TDitherEngine(int32_t rowWidth, TColorLookup& lookup)
    : ColorLookup(&lookup), RowWidth(rowWidth) {}

uint8_t TDitherEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                uint8_t& b) {
    const uint8_t index = ColorLookup->MatchColor(red, green, blue, r, g, b);
    Position += Step;
    return index;
}

void TDitherEngine::NextRow() {
    Step = -Step;
    Position = Step == 1 ? 0 : RowWidth - 1;
}

TFloydSteinbergEngine::TFloydSteinbergEngine(int32_t rowWidth, TColorLookup& lookup)
    : TDitherEngine(rowWidth, lookup) {
    for (auto& row : ErrorRows)
        row.assign(size_t(std::max(rowWidth, 0)) + 2, 0);
}

uint8_t TFloydSteinbergEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g,
                                        uint8_t& b) {
    const uint8_t in[3] = {red, green, blue};
    uint8_t corrected[3];
    for (int c = 0; c < 3; ++c) {
        const int32_t t = ErrorRows[c][size_t(Cursors[c] + Step)] + Carry[c] + 8;
        corrected[c] = uint8_t(std::clamp(in[c] + t / 16, 0, 255));
    }
    // The base call moves Position but not Step, so the cursors below advance in the same
    // direction.
    const uint8_t index = TDitherEngine::MapPixel(corrected[0], corrected[1], corrected[2], r, g, b);
    const uint8_t chosen[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const int32_t e = int32_t(corrected[c]) - int32_t(chosen[c]);
        // This slot has already been read for the current row, so it can take the finished sum for
        // the row below: 1 part from the pixel before, 5 from the one underneath, 3 from this one.
        ErrorRows[c][size_t(Cursors[c])] = PendingBelow[c] + 3 * e;
        PendingBelow[c] = LastError[c] + 5 * e;
        LastError[c] = e;
        Carry[c] = 7 * e;
        Cursors[c] += Step;
    }
    return index;
}

void TFloydSteinbergEngine::NextRow() {
    for (int c = 0; c < 3; ++c) {
        // The last pixel's sum has had no following pixel to store it, so it is written here
        // before the direction changes.
        ErrorRows[c][size_t(Cursors[c])] = PendingBelow[c];
        Carry[c] = LastError[c] = PendingBelow[c] = 0;
    }
    TDitherEngine::NextRow();
    for (auto& cursor : Cursors)
        cursor = Step == 1 ? 0 : RowWidth + 1;
}
