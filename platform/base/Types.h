/*
 * Header-only value types for drawing code: colours are packed integers that RGB builds and the
 * Get functions split, while rectangles hold edges, made directly by Rect or from a size by
 * Bounds. Nothing here checks or normalises input, so an inverted rectangle stays inverted until
 * IsEmpty is asked.
 */
#pragma once
// Colours, points and rectangles as the program uses them.
#include <algorithm>
#include <cstdint>
#include <limits>

// 0x00BBGGRR; system colours are 0x80000000 + index and resolve only when drawn.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
// Top byte 0x1F, so IsSystemColor is false; its channels all read 255 like clWhite's, so compare
// with clNone before splitting.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;

// For a system colour the low byte is the index, not red: clBtnFace gives 15.
constexpr uint8_t GetRValue(TColor c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t GetGValue(TColor c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | TColor(g) << 8 | TColor(b) << 16;
}
constexpr bool IsSystemColor(TColor c) {
    return (static_cast<uint32_t>(c) & 0xFF000000u) == 0x80000000u;
}

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    // Right and Bottom are exclusive, so equal edges are empty; inverted ones are too, though
    // Width or Height is then negative.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A 64-bit coordinate brought into the int range.
inline int ClampToInt(int64_t v) {
    // Clamping precedes the cast: 3000000000 becomes 2147483647 instead of wrapping to a negative.
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

inline TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}
inline TRect Bounds(int left, int top, int width, int height) {
    // Both sums are plain int and must fit.
    return TRect{left, top, left + width, top + height};
}
