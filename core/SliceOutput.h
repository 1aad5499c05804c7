#pragma once
// One slice: cut out of the picture by rows and written as a Windows bitmap, JPEG or GIF file.
#include "platform/Types.h"

#include <memory>
#include <string>

class TBitmap;
class TStream;

// How slices are written; taken from the settings at the start of a generation.
struct TSliceFormat {
    int SaveAsType = 0;  // 0 Windows bitmap, 1 JPEG, 2 GIF; other values write nothing
    int JPGQuality = 90; // the low 8 bits of JPGCompQty
    bool JPGProgressive = false;
    bool GIFInterlaced = false;
    bool GIFTrans = false;
    TColor GIFTransColor = clWhite;
};

// The picture in the display's format: picture itself when it is one, else a converted copy in holder.
const TBitmap& DevicePicture(const TBitmap& picture, std::unique_ptr<TBitmap>& holder);

// A device bitmap of region's size with the region's pixels of picture (a device or 32-bit bitmap),
// copied row by row; what lies outside the picture stays white.
std::unique_ptr<TBitmap> CutSlice(const TBitmap& picture, const TRect& region);

// The slice's file image in the format; false for a type that writes nothing.
bool EncodeSlice(TBitmap& slice, const TSliceFormat& format, TStream& out);

// Encodes and writes the file through a temporary file that replaces path only when complete.
void WriteSlice(TBitmap& slice, const TSliceFormat& format, const std::string& path);
