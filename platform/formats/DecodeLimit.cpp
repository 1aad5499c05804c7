#include "platform/formats/DecodeLimit.h"

#include "platform/graphics/Graphics.h"

int64_t MaxDecodePixels = TBitmap::MaxPixels;

bool WithinDecodeLimit(int64_t width, int64_t height) {
    // Each side first, so that the product cannot overflow.
    return width <= MaxDecodePixels && height <= MaxDecodePixels && width * height <= MaxDecodePixels;
}
