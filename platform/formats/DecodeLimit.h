#pragma once
// The largest picture the readers of outside data (BMP, JPEG, GIF) decode. The program keeps
// TBitmap::MaxPixels; a fuzz target lowers it once, before it reads anything, so that each input stays
// quick. A picture above it is refused as any too large picture is, before its pixels are allocated.
#include <cstdint>

extern int64_t MaxDecodePixels;

// Whether a picture of width x height pixels (neither negative) is within MaxDecodePixels.
bool WithinDecodeLimit(int64_t width, int64_t height);
