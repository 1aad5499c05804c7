#pragma once
// A look at the head of a BMP file image before the rest of it is there: whether it is a BMP at all,
// whether the picture it announces is within MaxDecodePixels (platform/DecodeLimit.h), and how many bytes the
// BMP reader can use of it at most. The file-size field is not used (writers may leave it 0).
#include <cstdint>

enum class TBmpHead {
    NeedMore, // the file and info headers are not complete yet
    NotBmp,   // no BMP signature, or a header the reader refuses
    TooLarge, // more pixels than the readers decode
    Ok,
};

// On Ok, usable is the most bytes the BMP reader reads of such an image: headers, bit-field masks,
// colour table, a small gap before the pixels, and the pixel data (for RLE, two bytes a pixel and
// the row ends).
TBmpHead InspectBmpHead(const uint8_t* data, int64_t size, int64_t& usable);

// The sizes of the info headers the BMP reader knows (core, info, the bit-field and V4/V5 forms).
bool KnownBmpInfoSize(uint32_t size);
