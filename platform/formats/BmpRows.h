#pragma once
// The uncompressed pixel rows of a BMP file, read into a bitmap: in bands of rows on several threads
// where the stream reads at offsets and the picture is large, else in order on the calling thread.
#include "platform/graphics/Graphics.h"

#include <cstdint>

// Where the rows are and how they are kept.
struct TBmpRows {
    int64_t Width = 0, Height = 0; // Height: rows in the file
    bool TopDown = false;
    int Bpp = 0;
    TPixelFormat Format = pf24bit; // the layout of the file's rows
    TPixelFormat Kept = pf24bit;   // the layout of the bitmap's rows
    bool Direct = true;            // rows in Format without bit fields to scale
    uint32_t Masks[3] = {0, 0, 0};
    int64_t Start = 0; // stream offset of the first file row
};

// Reads every row into bmp, allocated at Width x Height in Kept (palette: of the file, for Decode).
// A row that cannot be read raises EInvalidGraphic "Bitmap image is not valid". The stream ends at
// the last row's end.
void ReadBmpRows(TStream& stream, const TBmpRows& rows, const TPalette& palette, TBitmap& bmp);

// Raises EInvalidGraphic "Bitmap image is not valid".
[[noreturn]] void BmpInvalid();

// Bytes of file rows that make a band of their own, at least (tests lower it to cut small files).
inline int64_t BmpBandBytes = int64_t(4) << 20;
