#pragma once
// Types and unit-wide defaults shared by the whole codec.
#include <cstdint>

// Encoder of the image data when saving.
enum TGIFCompression : uint8_t { cmLZW = 0, cmRunLength = 1 };

// How a bitmap deeper than 8 bits becomes a palette bitmap.
enum TReductionMethod : uint8_t {
    rdNone = 0,
    rdStock20 = 1,
    rdHalftone = 2,
    rdFourGrays = 3,
    rdBlackWhite = 4,
    rdGrayRamp = 5,
    rdColorCube = 6,
    rdOctree = 7,
    rdOctreeStock = 8
};

enum TDitherKind : uint8_t { dkNearest = 0, dkFloydSteinberg = 1 };

// Draw flags: a 16-bit set.
using TGIFDrawFlags = uint16_t;
inline constexpr TGIFDrawFlags dfThreaded = 0x0001;
inline constexpr TGIFDrawFlags dfTransparent = 0x0002;
inline constexpr TGIFDrawFlags dfAnimate = 0x0004;
inline constexpr TGIFDrawFlags dfRepeat = 0x0008;
inline constexpr TGIFDrawFlags dfRepeatForever = 0x0010;
inline constexpr TGIFDrawFlags dfCheckCanvas = 0x0020;
inline constexpr TGIFDrawFlags dfOnTarget = 0x0040;
inline constexpr TGIFDrawFlags dfClearOnRepeat = 0x0080;
inline constexpr TGIFDrawFlags dfTile = 0x0100;
inline constexpr TGIFDrawFlags dfDither = 0x0200;
inline constexpr TGIFDrawFlags dfDitherOnPalette = 0x0400;

// Thread priorities of the painters (the fourth of seven is normal).
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Version code of a GIF file: 0 none (cannot be written), 1 GIF87a, 2 GIF89a.
using TGIFVersionCode = uint8_t;
inline constexpr TGIFVersionCode gvUnknown = 0;
inline constexpr TGIFVersionCode gv87a = 1;
inline constexpr TGIFVersionCode gv89a = 2;

// Unit-wide defaults, copied into every new TGIFImage; written only at start-up.
extern TGIFDrawFlags GIFDefaultDrawFlags;          // 0x060F
extern TReductionMethod GIFDefaultReductionMethod; // rdColorCube
extern int32_t GIFDefaultQuantizerBits;            // 8
extern TDitherKind GIFDefaultDitherKind;           // dkNearest
extern TGIFCompression GIFDefaultCompression;      // cmLZW; the settings set cmRunLength at start-up
extern TThreadPriority GIFDefaultPainterPriority;  // tpNormal
extern int32_t GIFDefaultSpeedPercent;             // 100
extern int32_t GIFDelayTick;                       // 12 ms per delay unit when animating
extern int32_t GIFFallbackDelay;                   // 10
extern int32_t GIFShortestDelay;                   // 3
extern int32_t GIFLongestDelay;                    // 1000
extern int32_t GIFRenderThreadLimit;               // 4
extern int32_t GIFRenderWaitLimit;                 // 5000 ms
extern int32_t GIFRenderIdleTimeout;               // 60000 ms
// The display is never palette-based here.
extern bool GIFPaletteDisplay; // false

// Name of the clipboard format and of the file format.
inline constexpr const char* GIFClipboardFormatName = "GIF Image";
inline constexpr const char* GIFFileFormatDescription = "GIF Image";

// Limits for data read from outside: the logical screen and each frame hold at most MaxDecodePixels
// (platform/DecodeLimit.h), all frames together GIFTotalPixelsFactor times as many. No frame the
// codec holds has more than GIFMaxFramePixels.
inline constexpr int64_t GIFMaxFramePixels = int64_t(1) << 28;
inline constexpr int64_t GIFTotalPixelsFactor = 4;

// Bits per pixel for a number of colours: 0 for 0, else the smallest n (1..8) with 2^n >= count.
int BitsForColorCount(int count);
