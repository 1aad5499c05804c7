/*
 * Holds the codec's shared default settings as plain globals, next to a helper that turns a colour
 * count into a bit depth and one that throws a message as a GIFException.
 */
#include "gif/GIFTypes.h"
#include "gif/GIFException.h"

TGIFDrawFlags GIFDefaultDrawFlags =
    dfThreaded | dfTransparent | dfAnimate | dfRepeat | dfDither | dfDitherOnPalette;
TReductionMethod GIFDefaultReductionMethod = rdColorCube;
int32_t GIFDefaultQuantizerBits = 8;
TDitherKind GIFDefaultDitherKind = dkNearest;
TGIFCompression GIFDefaultCompression = cmLZW;
TThreadPriority GIFDefaultPainterPriority = tpNormal;
int32_t GIFDefaultSpeedPercent = 100;
int32_t GIFDelayTick = 12;
int32_t GIFFallbackDelay = 10;
int32_t GIFShortestDelay = 3;
int32_t GIFLongestDelay = 1000;
int32_t GIFRenderThreadLimit = 4;
int32_t GIFRenderWaitLimit = 5000;
int32_t GIFRenderIdleTimeout = 60000;
bool GIFPaletteDisplay = false;

static_assert((dfThreaded | dfTransparent | dfAnimate | dfRepeat | dfDither | dfDitherOnPalette) == 0x060F);

int BitsForColorCount(int count) {
    if (count <= 0) return 0;
    // Starts at 1, so a single colour still takes one bit. A count of 5 stops at 3, as 4 < 5 <= 8,
    // and counts above 256 stay at 8.
    int bits = 1;
    while (bits < 8 && (1 << bits) < count)
        ++bits;
    return bits;
}

void RaiseGIFError(const std::string& message) {
    throw GIFException(message);
}
