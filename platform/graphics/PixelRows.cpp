/*
 * Converts runs of pixels between packed rows and opaque 32-bit colours, which serve as the common
 * form between any two formats. Decode looks indexed pixels up in the palette and widens 5- and
 * 6-bit channels; Encode drops the low bits again or asks a NearestIndex for the closest entry.
 * That object keeps its answers between calls, so it pays to use one for many rows. Positions and
 * counts are in pixels, and the caller keeps them within the row.
 */
#include "platform/graphics/PixelRows.h"

#include "platform/graphics/PixelPack.h"

#include <cstring>

namespace pixelrows {

namespace {

// Exact at both ends, and c >> 3 (c >> 2) gives v back.
inline uint32_t Expand5(uint32_t v) {
    // For example 16 becomes 4080 / 31 = 131, and 131 >> 3 is 16 again.
    return v * 255 / 31;
}
inline uint32_t Expand6(uint32_t v) {
    return v * 255 / 63;
}

inline uint32_t PaletteArgb(const TPalette& palette, int index) {
    // A palette may be shorter than the pixel format allows; indexes past its end show as opaque
    // black.
    if (index >= palette.Count()) return 0xFF000000u;
    const TPaletteEntry& e = palette[index];
    return 0xFF000000u | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
}

} // namespace

// Only a reference is kept, so the palette must outlive this object, and it must not change
// meanwhile, since cached answers are not looked up again.
NearestIndex::NearestIndex(const TPalette& palette) : palette_(palette) {}

uint8_t NearestIndex::operator()(uint32_t argb) {
    // The top byte plays no part in the match; setting it lets equal colours share one cache
    // entry.
    argb |= 0xFF000000u;
    auto it = cache_.find(argb);
    if (it != cache_.end()) return it->second;
    int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
    int best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken. An empty palette leaves index 0.
    int bestDist = 1 << 30;
    // The result must fit in a uint8_t.
    int count = palette_.Count() > 256 ? 256 : palette_.Count();
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = palette_[i];
        int dr = r - e.peRed, dg = g - e.peGreen, db = b - e.peBlue;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    // Bounds the memory for images with very many colours: past 1048576 entries the cache starts
    // afresh, which costs time but changes no answer.
    if (cache_.size() > (1u << 20)) cache_.clear();
    cache_.emplace(argb, uint8_t(best));
    return uint8_t(best);
}

void Decode(const uint8_t* row, TPixelFormat format, const TPalette& palette, int x, int count,
            uint32_t* out) {
    switch (format) {
    case pf1bit:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 7 - 2
            // = 5.
            out[i] = PaletteArgb(palette, (row[px >> 3] >> (7 - (px & 7))) & 1);
        }
        break;
    case pf4bit:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            uint8_t b = row[px >> 1];
            // The even pixel of a pair is in the high four bits.
            out[i] = PaletteArgb(palette, (px & 1) ? (b & 0x0F) : (b >> 4));
        }
        break;
    case pf8bit: {
        // Filling the table takes 256 lookups, more than a short run needs in all.
        if (count < 64) {
            for (int i = 0; i < count; ++i)
                out[i] = PaletteArgb(palette, row[x + i]);
            break;
        }
        uint32_t lut[256];
        // All 256 slots are filled, also those beyond the palette, so the loop below needs no
        // range check.
        for (int i = 0; i < 256; ++i)
            lut[i] = PaletteArgb(palette, i);
        const uint8_t* p = row + x;
        for (int i = 0; i < count; ++i)
            out[i] = lut[p[i]];
        break;
    }
    case pf15bit:
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = row + 2 * (x + i);
            // Put together from single bytes, low byte first, so neither the row's alignment nor
            // the machine's byte order matters.
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            out[i] = 0xFF000000u | Expand5(v >> 10 & 31) << 16 | Expand5(v >> 5 & 31) << 8 | Expand5(v & 31);
        }
        break;
    case pf16bit:
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = row + 2 * (x + i);
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            out[i] = 0xFF000000u | Expand5(v >> 11 & 31) << 16 | Expand6(v >> 5 & 63) << 8 | Expand5(v & 31);
        }
        break;
    case pf24bit:
        ExpandBGR(out, row + 3 * x, count);
        break;
    case pf32bit: {
        // The fourth byte of a pixel is ignored here, and Encode writes it as 0.
        const uint8_t* p = row + 4 * x;
        for (int i = 0; i < count; ++i, p += 4)
            out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        break;
    }
    default: // device: the memory already is 0x??RRGGBB
        std::memcpy(out, row + 4 * x, size_t(count) * 4);
        for (int i = 0; i < count; ++i)
            out[i] |= 0xFF000000u;
        break;
    }
}

// Only the 1, 4 and 8 bit formats use nearest; for the others it may be null.
void Encode(uint8_t* row, TPixelFormat format, NearestIndex* nearest, int x, int count, const uint32_t* in) {
    switch (format) {
    case pf1bit:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            uint8_t bit = uint8_t(0x80 >> (px & 7));
            // Just the index's low bit is stored, which tells two palette entries apart. The other
            // seven bits of the byte stay, so a run may begin or end inside a byte.
            if ((*nearest)(in[i]) & 1)
                row[px >> 3] |= bit;
            else
                row[px >> 3] &= uint8_t(~bit);
        }
        break;
    case pf4bit:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            uint8_t v = (*nearest)(in[i]) & 0x0F;
            uint8_t& b = row[px >> 1];
            // Replaces one half of the byte and keeps the neighbouring pixel in the other.
            b = (px & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
        }
        break;
    case pf8bit:
        for (int i = 0; i < count; ++i)
            row[x + i] = (*nearest)(in[i]);
        break;
    case pf15bit:
        for (int i = 0; i < count; ++i) {
            uint32_t c = in[i];
            // Takes the top five bits of each channel: red is at bits 16 to 23, so its top five
            // start at bit 19.
            uint32_t v = (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31);
            row[2 * (x + i)] = uint8_t(v);
            row[2 * (x + i) + 1] = uint8_t(v >> 8);
        }
        break;
    case pf16bit:
        for (int i = 0; i < count; ++i) {
            uint32_t c = in[i];
            // Green keeps six bits here, hence the shift by 10 instead of 11.
            uint32_t v = (c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31);
            row[2 * (x + i)] = uint8_t(v);
            row[2 * (x + i) + 1] = uint8_t(v >> 8);
        }
        break;
    case pf24bit: {
        uint8_t* p = row + 3 * x;
        for (int i = 0; i < count; ++i, p += 3) {
            uint32_t c = in[i];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
        break;
    }
    case pf32bit: {
        uint8_t* p = row + 4 * x;
        for (int i = 0; i < count; ++i, p += 4) {
            uint32_t c = in[i];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 0;
        }
        break;
    }
    default: {
        uint8_t* p = row + 4 * x;
        std::memcpy(p, in, size_t(count) * 4);
        for (int i = 0; i < count; ++i)
            p[4 * i + 3] = 0xFF;
        break;
    }
    }
}

} // namespace pixelrows
