#pragma once
// One slice: the pixels of a region of the picture, read by rows in the layout its encoder takes, and
// its file image as a Windows bitmap, JPEG or GIF.
#include "platform/graphics/Graphics.h"
#include "platform/io/ByteBuffer.h"

#include <cstdint>

// How slices are written; taken from the settings at the start of a generation.
struct TSliceFormat {
    int SaveAsType = 0;  // 0 Windows bitmap, 1 JPEG, 2 GIF; other values write nothing
    int JPGQuality = 90; // the low 8 bits of JPGCompQty
    bool JPGProgressive = false;
    bool GIFInterlaced = false;
    bool GIFTrans = false;
    TColor GIFTransColor = clWhite;
};

// A type that writes a file.
bool WritesSliceFiles(const TSliceFormat& format);

// About the most memory that encoding a slice of region's size takes (rows, the encoder's copies,
// the file image), to bound the slices in progress at one time.
int64_t SliceMemoryEstimate(const TRect& region, const TSliceFormat& format);

// The memory a slice is encoded in, kept for the next slice: the file image, and the slice bitmap that
// the GIF encoder takes (a slice of the same size reuses it as it is).
struct TSliceBuffers {
    TByteBuffer Bytes;
    TBitmap Slice;
};

// The file image of the region of picture (null: no picture) in buffers.Bytes; what lies outside the
// picture is white. False for a type that writes nothing. Reads picture only, so slices of one
// picture can be encoded on several threads at once.
bool EncodeSlice(const TBitmap* picture, const TRect& region, const TSliceFormat& format,
                 TSliceBuffers& buffers);
