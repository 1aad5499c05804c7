// The pieces of the BMP writer: row sizes and the file head.
#include "platform/formats/BmpFormat.h"

#include "platform/base/Exceptions.h"
#include "platform/base/LittleEndian.h"

#include <cstring>
#include <limits>

int64_t BmpStride(int width, int bpp) {
    // Rounds the bits up to whole 32-bit words: 3 pixels at 24 bpp are 72 bits, 3 words, 12 bytes.
    return (int64_t(width) * bpp + 31) / 32 * 4;
}

int64_t PutBmpHead(uint8_t* head, int width, int height, int bpp, int colors, int maskBytes) {
    const int64_t imageSize = BmpStride(width, bpp) * height;
    const int64_t offBits = BmpHeadSize + maskBytes + int64_t(colors) * 4;
    const int64_t total = offBits + imageSize;
    // The size field holds 32 bits; checking before the first write leaves head untouched on
    // failure.
    if (total > std::numeric_limits<uint32_t>::max()) throw EOutOfResources("Out of system resources");
    // Clears the fields not set below, such as the reserved words and the resolution.
    std::memset(head, 0, BmpHeadSize);
    head[0] = 'B';
    head[1] = 'M';
    PutLe32(head + 2, uint32_t(total));
    PutLe32(head + 10, uint32_t(offBits));
    uint8_t* ih = head + 14;
    PutLe32(ih, 40);
    PutLe32(ih + 4, uint32_t(width));
    // Positive means bottom-up; LoadBmp takes a negative height as top-down.
    PutLe32(ih + 8, uint32_t(height));
    PutLe16(ih + 12, 1);
    PutLe16(ih + 14, uint16_t(bpp));
    PutLe32(ih + 16, maskBytes ? 3 : 0);
    PutLe32(ih + 20, uint32_t(imageSize));
    PutLe32(ih + 32, uint32_t(colors));
    return total;
}
