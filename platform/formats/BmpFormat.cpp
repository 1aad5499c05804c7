// The BMP file image of TBitmap: a tolerant reader and a writer of 40-byte-header, bottom-up files.
#include "platform/formats/BmpFormat.h"
#include "platform/base/Exceptions.h"
#include "platform/base/LittleEndian.h"
#include "platform/formats/BmpHeader.h"
#include "platform/formats/BmpRows.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PixelPack.h"
#include "platform/graphics/PixelRows.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

using pixelrows::Decode;

namespace {

[[noreturn]] void Invalid() {
    BmpInvalid();
}

void ReadExact(TStream& s, void* buf, int64_t n) {
    if (n < 0 || s.Read(buf, n) != n) Invalid();
}

// Decodes RLE8 / RLE4 data row by row; rows are stored bottom-up. Each finished row of pixel
// indices, one byte each and 0 where the data skip pixels, goes to putRow with its number from the
// bottom; a run of blank rows goes to putRow once, then copyRow(from, first, count) repeats that
// row. The data are complete when they end with the end-of-bitmap mark, move past the last row,
// or run out on the last row (writers that leave out the final marks); then every row has been
// emitted. Returns false for data that stop before.
template <class PutRow, class CopyRow>
bool DecodeRle(const std::vector<uint8_t>& d, bool rle4, int64_t w, int64_t h, PutRow putRow,
               CopyRow copyRow) {
    std::vector<uint8_t> row(static_cast<size_t>(w), 0);
    int64_t x = 0, y = 0;
    // Ends the current row and goes count rows down; the rows passed over are blank.
    auto down = [&](int64_t count) {
        if (count <= 0 || y >= h) return;
        putRow(y++, row.data());
        std::fill(row.begin(), row.end(), uint8_t(0));
        const int64_t blank = std::min(count - 1, h - y);
        if (blank <= 0) return;
        putRow(y, row.data());
        if (blank > 1) copyRow(y, y + 1, blank - 1);
        y += blank;
    };
    auto put = [&](int i, uint8_t v) {
        if (x + i < w) row[size_t(x + i)] = rle4 ? uint8_t((i & 1) ? v & 0x0F : v >> 4) : v;
    };
    size_t p = 0;
    const size_t end = d.size();
    while (y < h) {
        if (p + 1 >= end) {
            if (y < h - 1) return false;
            down(1);
            break;
        }
        const uint8_t n = d[p], c = d[p + 1];
        p += 2;
        if (n > 0) {
            for (int i = 0; i < n && x + i < w; ++i)
                put(i, c);
            x += n;
        } else if (c == 0) {
            down(1);
            x = 0;
        } else if (c == 1) {
            down(h - y);
        } else if (c == 2) {
            if (p + 1 >= end) {
                p = end;
                continue;
            }
            x += d[p];
            down(d[p + 1]);
            p += 2;
        } else {
            const size_t bytes = std::min(rle4 ? (size_t(c) + 1) / 2 : size_t(c), end - p);
            for (int i = 0; i < c; ++i) {
                const size_t at = p + (rle4 ? size_t(i) / 2 : size_t(i));
                if (at >= p + bytes) break;
                put(i, d[at]);
            }
            x += c;
            p += bytes + (bytes & 1);
        }
    }
    return true;
}

} // namespace

void TBitmap::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TBitmap::LoadFromStream(TStream& stream) {
    try {
        LoadBmp(stream);
    } catch (const EReadError&) {
        Invalid();
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of system resources");
    }
}

void TBitmap::LoadBmp(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t avail = stream.Size() - start;
    uint8_t head[14 + 124] = {};
    if (avail < 14 + 12) Invalid();
    ReadExact(stream, head, 18);
    if (head[0] != 'B' || head[1] != 'M') Invalid();
    const uint32_t offBits = Le32(head + 10);
    const uint32_t hs = Le32(head + 14);
    if (!KnownBmpInfoSize(hs)) Invalid();
    ReadExact(stream, head + 18, hs - 4);
    const uint8_t* ih = head + 14;

    int64_t width, height;
    int bpp;
    uint32_t comp = 0, sizeImage = 0, clrUsed = 0;
    bool core = hs == 12;
    if (core) {
        width = Le16(ih + 4);
        height = Le16(ih + 6);
        bpp = Le16(ih + 10);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) Invalid();
    } else {
        width = int32_t(Le32(ih + 4));
        height = int32_t(Le32(ih + 8));
        bpp = Le16(ih + 14);
        comp = Le32(ih + 16);
        sizeImage = Le32(ih + 20);
        clrUsed = Le32(ih + 32);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
    }
    const bool topDown = height < 0;
    const int64_t absH = topDown ? -height : height;
    // A picture without pixels is only accepted as 0 x 0 (what an empty bitmap writes).
    if (width < 0 || (width == 0) != (absH == 0)) Invalid();
    if (!WithinDecodeLimit(width, absH)) throw EInvalidGraphic("Picture is too large");

    const bool bitfields = comp == 3 || comp == 6;
    const bool rle = comp == 1 || comp == 2;
    if (comp == 1 && bpp != 8) Invalid();
    if (comp == 2 && bpp != 4) Invalid();
    if (bitfields && bpp != 16 && bpp != 32) Invalid();
    if (comp > 3 && comp != 6) Invalid();
    if (rle && topDown) Invalid();
    if (hs == 64 && comp == 3) Invalid(); // the OS/2 meaning of 3 is Huffman coding

    int64_t pos = 14 + hs;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (bitfields) {
        if (hs >= 52) {
            for (int i = 0; i < (hs >= 56 ? 4 : 3); ++i)
                masks[i] = Le32(ih + 40 + 4 * i);
        } else {
            int n = comp == 6 ? 4 : 3;
            uint8_t m[16];
            ReadExact(stream, m, 4 * n);
            for (int i = 0; i < n; ++i)
                masks[i] = Le32(m + 4 * i);
            pos += 4 * n;
        }
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }

    TPalette palette;
    if (bpp <= 8) {
        const int entry = core ? 3 : 4;
        int64_t n = int64_t(1) << bpp;
        if (clrUsed != 0 && clrUsed < n) n = clrUsed;
        // Files that leave colours out without saying so: the pixel offset tells the table's size.
        if (offBits >= pos && (int64_t(offBits) - pos) / entry < n && offBits <= avail)
            n = std::max<int64_t>((int64_t(offBits) - pos) / entry, 1);
        std::vector<uint8_t> table(static_cast<size_t>(n * entry));
        ReadExact(stream, table.data(), n * entry);
        std::vector<TPaletteEntry> entries(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t* q = table.data() + i * entry;
            entries[size_t(i)] = TPaletteEntry{q[2], q[1], q[0], 0};
        }
        palette = TPalette(std::move(entries));
        pos += n * entry;
    }

    // Pixel data start: the file header's offset where it is plausible, else right after the tables.
    if (offBits >= pos && offBits < avail) pos = offBits;
    stream.SetPosition(start + pos);
    const int64_t left = avail - pos;

    TPixelFormat format;
    bool direct = true; // rows are stored exactly as the file holds them
    switch (bpp) {
    case 1:
        format = pf1bit;
        break;
    case 4:
        format = pf4bit;
        break;
    case 8:
        format = pf8bit;
        break;
    case 16:
        if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
            format = pf15bit;
        } else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
            format = pf16bit;
        } else {
            format = pf24bit;
            direct = false;
        }
        break;
    case 24:
        format = pf24bit;
        break;
    default:
        format = pf32bit;
        direct = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
        break;
    }

    const int64_t fileStride = BmpStride(int(width), bpp);
    const int64_t rowBytes = (width * bpp + 7) / 8;
    // Every row must be there (the last one may lack its padding) before anything is allocated.
    if (!rle && width > 0 && absH > 0 && left < fileStride * (absH - 1) + rowBytes) Invalid();

    // Rows are kept at the file's depth (the layout `format` names) or as device pixels.
    const TPixelFormat kept = LoadAsDevice ? pfDevice : format;
    TBitmap tmp;
    if (kept != pfDevice) tmp.palette_ = palette;
    tmp.Allocate(int(width), int(absH), kept, false); // every row is written below
    auto out = [&](int64_t fileRow) { return tmp.ScanLine(int(topDown ? fileRow : absH - 1 - fileRow)); };

    if (rle) {
        int64_t n = sizeImage > 0 && sizeImage <= left ? sizeImage : left;
        std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(n, 0)));
        ReadExact(stream, data.data(), int64_t(data.size()));
        const bool rle4 = comp == 2;
        auto putRow = [&](int64_t y, const uint8_t* indices) {
            uint8_t* row = out(y);
            if (kept == pfDevice) {
                Decode(indices, pf8bit, palette, 0, int(width), reinterpret_cast<uint32_t*>(row));
            } else if (!rle4) {
                std::memcpy(row, indices, size_t(width));
            } else {
                for (int64_t x = 0; x < width; x += 2)
                    row[x / 2] = uint8_t(indices[x] << 4 | (x + 1 < width ? indices[x + 1] & 0x0F : 0));
            }
        };
        const size_t keptRow = size_t(tmp.Stride());
        auto copyRow = [&](int64_t from, int64_t first, int64_t count) {
            const uint8_t* src = out(from);
            for (int64_t i = 0; i < count; ++i)
                std::memcpy(out(first + i), src, keptRow);
        };
        if (!DecodeRle(data, rle4, width, absH, putRow, copyRow)) Invalid();
    } else {
        TBmpRows rows;
        rows.Width = width;
        rows.Height = absH;
        rows.TopDown = topDown;
        rows.Bpp = bpp;
        rows.Format = format;
        rows.Kept = kept;
        rows.Direct = direct;
        std::copy(masks, masks + 3, rows.Masks);
        rows.Start = start + pos;
        ReadBmpRows(stream, rows, palette, tmp);
    }

    Swap(tmp);
}

void TBitmap::SaveToStream(TStream& stream) {
    TPixelFormat format = format_;
    int bpp = format == pfDevice ? 24 : BitsPerPixel(format);
    const bool indexed = bpp <= 8;
    TPalette palette = palette_;
    if (indexed) {
        if (palette.IsEmpty()) palette = DefaultPalette(bpp);
        if (palette.Count() > (1 << bpp)) palette.Resize(1 << bpp);
    }
    const int colors = indexed ? palette.Count() : 0;
    const int maskBytes = format == pf16bit ? 12 : 0;
    const int width = height_ > 0 ? width_ : 0, height = width_ > 0 ? height_ : 0;
    const int64_t outStride = BmpStride(width, bpp);
    const int64_t rowBytes = (int64_t(width) * bpp + 7) / 8;

    std::vector<uint8_t> head(size_t(BmpHeadSize + maskBytes + colors * 4));
    PutBmpHead(head.data(), width, height, bpp, colors, maskBytes);
    uint8_t* q = head.data() + BmpHeadSize;
    if (maskBytes) {
        PutLe32(q, 0xF800);
        PutLe32(q + 4, 0x07E0);
        PutLe32(q + 8, 0x001F);
        q += 12;
    }
    for (int i = 0; i < colors; ++i, q += 4) {
        q[0] = palette[i].peBlue;
        q[1] = palette[i].peGreen;
        q[2] = palette[i].peRed;
        q[3] = 0;
    }
    stream.WriteBuffer(head.data(), int64_t(head.size()));
    if (outStride == 0 || height == 0) return;

    // Rows go out bottom-up in pieces of about 1 MiB, converted in one reused buffer.
    const int perChunk = int(std::clamp<int64_t>((int64_t(1) << 20) / outStride, 1, height));
    std::vector<uint8_t> chunk(size_t(outStride * perChunk));
    for (int y = height - 1; y >= 0;) {
        int n = 0;
        for (; n < perChunk && y >= 0; ++n, --y) {
            uint8_t* dst = chunk.data() + outStride * n;
            if (format == pfDevice)
                PackBGR(dst, ScanLine(y), width);
            else
                std::memcpy(dst, ScanLine(y), size_t(rowBytes));
            std::memset(dst + rowBytes, 0, size_t(outStride - rowBytes));
        }
        stream.WriteBuffer(chunk.data(), outStride * n);
    }
}
