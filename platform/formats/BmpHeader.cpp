/*
 * Judges a BMP from its first bytes, so a caller can gather data step by step: NeedMore until the
 * headers are complete, then a refusal or Ok with a byte bound. Checks run in the order the fields
 * arrive, and usable is written only on Ok.
 */
#include "platform/formats/BmpHeader.h"

#include "platform/base/LittleEndian.h"
#include "platform/formats/BmpFormat.h"
#include "platform/formats/DecodeLimit.h"

#include <algorithm>

namespace {

// Pixel data may start a little after the tables; no more than this is allowed for.
constexpr int64_t MaxGap = 1 << 16;

} // namespace

bool KnownBmpInfoSize(uint32_t size) {
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

TBmpHead InspectBmpHead(const uint8_t* data, int64_t size, int64_t& usable) {
    if (size < 2) return TBmpHead::NeedMore;
    if (data[0] != 'B' || data[1] != 'M') return TBmpHead::NotBmp;
    // The 14-byte file header plus the info header's own 4-byte size field, needed before the full
    // header length is known.
    if (size < 18) return TBmpHead::NeedMore;
    const uint32_t infoSize = Le32(data + 14);
    if (!KnownBmpInfoSize(infoSize)) return TBmpHead::NotBmp;
    if (size < 14 + int64_t(infoSize)) return TBmpHead::NeedMore;

    const uint8_t* info = data + 14;
    const bool core = infoSize == 12;
    const int64_t width = core ? Le16(info + 4) : int32_t(Le32(info + 4));
    const int64_t height = core ? Le16(info + 6) : int32_t(Le32(info + 8));
    const int bpp = Le16(info + (core ? 10 : 14));
    const uint32_t compression = core ? 0 : Le32(info + 16);
    const uint32_t colorsUsed = core ? 0 : Le32(info + 32);
    const bool bppKnown =
        bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || (!core && (bpp == 16 || bpp == 32));
    if (!bppKnown || width < 0) return TBmpHead::NotBmp;
    // Widened to 64 bits above, so negating a height of -2147483648 cannot overflow.
    const int64_t rows = height < 0 ? -height : height;
    if (!WithinDecodeLimit(width, rows)) return TBmpHead::TooLarge;

    int64_t end = 14 + infoSize;
    // Masks follow a 40-byte header separately; from 52 bytes on they lie inside it.
    if ((compression == 3 || compression == 6) && infoSize < 52) end += compression == 6 ? 16 : 12;
    if (bpp <= 8) {
        int64_t colors = int64_t(1) << bpp;
        if (colorsUsed != 0 && colorsUsed < colors) colors = colorsUsed;
        end += colors * (core ? 3 : 4);
    }
    const int64_t pixelsAt = Le32(data + 10);
    // With end at 54, an offset of 70 gives 70, but 1000000 gives 54 + 65536 = 65590.
    if (pixelsAt > end) end += std::min(pixelsAt - end, MaxGap);
    const bool rle = compression == 1 || compression == 2;
    // 10 x 2 pixels take 40 + 4 + 2 = 46 bytes as RLE, 64 as 24-bit rows.
    usable = end + (rle ? 2 * width * rows + 2 * rows + 2 : BmpStride(int(width), bpp) * rows);
    return TBmpHead::Ok;
}
