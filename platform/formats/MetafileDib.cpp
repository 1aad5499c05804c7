/*
 * Checks that a bitmap's header, colour table and rows fit into the bytes that hold them. Both
 * entry points share one layout calculation and differ in where the rows lie: in a block of their
 * own, or right behind the colour table.
 */
#include "platform/formats/MetafileRecords.h"

namespace {

// The end of the colour table and the bytes of the rows, from an info header of infoSize bytes.
bool DibLayout(const uint8_t* info, size_t infoSize, uint64_t& tableEnd, uint64_t& rowBytes) {
    if (infoSize < 40) return false;
    const uint32_t headerSize = Le32(info + 0);
    const int64_t width = int32_t(Le32(info + 4));
    int64_t height = int32_t(Le32(info + 8));
    const uint16_t planes = Le16(info + 12), bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16), used = Le32(info + 32);
    if (headerSize < 40 || headerSize > infoSize || planes != 1 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // A negative height marks rows stored top-down; in 64 bits even the lowest int32 value can be
    // negated.
    if (height < 0) height = -height;
    if (width < 1 || height < 1 || width > 32768 || height > 32768 || width * height > (int64_t(1) << 24))
        return false;
    const uint64_t maxColors = bits <= 8 ? uint64_t(1) << bits : 0;
    // A count of 0 stands for the full table: 256 entries at 8 bits, none at 24.
    const uint64_t colors = used ? used : maxColors;
    if (colors > 256 || (bits <= 8 && colors > maxColors)) return false;
    tableEnd = headerSize + colors * 4;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32.
    rowBytes = (uint64_t(width) * bits + 31) / 32 * 4 * uint64_t(height);
    return true;
}

} // namespace

bool SafeDib(const uint8_t* info, size_t infoSize, size_t bitsSize) {
    uint64_t tableEnd = 0, rowBytes = 0;
    return DibLayout(info, infoSize, tableEnd, rowBytes) && tableEnd <= infoSize && rowBytes <= bitsSize;
}

bool SafePackedDib(const uint8_t* dib, size_t size) {
    uint64_t tableEnd = 0, rowBytes = 0;
    return DibLayout(dib, size, tableEnd, rowBytes) && tableEnd + rowBytes <= size;
}
