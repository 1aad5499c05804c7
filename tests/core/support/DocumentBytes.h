#pragma once
// Pieces of document files built byte by byte in tests.
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"

#include <cstdint>
#include <vector>

// A little-endian 32-bit integer, as the document file stores them.
inline void Int(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// The bitmap as a BMP file image.
inline std::vector<uint8_t> BmpBytes(TBitmap& bitmap) {
    TMemoryStream s;
    bitmap.SaveToStream(s);
    return s.Bytes();
}
