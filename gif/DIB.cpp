/*
 * Converts bitmaps to and from a device-independent block: a 40-byte header, a colour table and
 * rows padded to 4 bytes. TDIBReader converts the bitmap in place and hands out its own rows.
 * TDIBWriter works on a copy: the first RowAddress runs BuildDIB, which sizes and fills the
 * buffers through ComputeDIBSizes and ExtractDIB, callers then change rows there, and Release or
 * the destructor writes everything back through StoreDIB. A non-empty PixelBlock marks that there
 * is something to write back, so each path that gives up the buffers empties it.
 */
#include "gif/DIB.h"

#include "gif/GIFException.h"
#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

// The colour table is addressed at byte 40 of the info block and the header is copied in and out
// with memcpy, so padding in the struct would shift both.
static_assert(sizeof(TBitmapInfoHeader) == 40, "BITMAPINFOHEADER layout");

namespace {

bool IsIndexed(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

// Bits per pixel of the formats a DIB is made in.
int BitCountOf(TPixelFormat format) {
    if (!IsIndexed(format) && format != pf24bit) throw GIFException("Unsupported PixelFormat");
    return TBitmap::BitsPerPixel(format);
}

// The bitmap's pixels in format: the bitmap itself when it already is, else a converted copy in temp.
const TBitmap& Converted(const TBitmap& bitmap, const TPalette* palette, TPixelFormat format, TBitmap& temp) {
    // No copy is made here and palette plays no part: the pixels keep the indices they already
    // have.
    if (bitmap.PixelFormat() == format) return bitmap;
    temp.Assign(bitmap);
    if (IsIndexed(format)) {
        // Indexed pixels are mapped from true colour onto the palette (or the default one).
        if (temp.PixelFormat() != pf24bit) temp.SetPixelFormat(pf24bit);
        // The palette must be in place before the final SetPixelFormat, which maps the pixels onto
        // it. It is first cut to what the format can index: 256 colours going to pf4bit keep their
        // first 16.
        TPalette target = palette && !palette->IsEmpty() ? *palette : DefaultPalette(BitCountOf(format));
        const int room = 1 << BitCountOf(format);
        if (target.Count() > room) target.Resize(room);
        temp.SetPalette(target);
    }
    temp.SetPixelFormat(format);
    return temp;
}

} // namespace

// Rounding up by masking works only when alignment is a power of two. A 24-bit row of 5 pixels has
// 120 bits, which become 128 for an alignment of 32, so 16 bytes; a 1-bit row of 10 pixels takes 4
// bytes.
int64_t ScanLineSize(int64_t width, int64_t bits, int64_t alignment) {
    return ((width * bits + alignment - 1) & ~(alignment - 1)) >> 3;
}

void FillDIBHeader(const TBitmap& bitmap, TBitmapInfoHeader& header, TPixelFormat format) {
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0) throw GIFException("Bitmap image is not valid");
    header = TBitmapInfoHeader{};
    header.biWidth = bitmap.Width();
    header.biHeight = bitmap.Height();
    header.biBitCount = uint16_t(BitCountOf(format));
    header.biPlanes = 1;
    if (header.biBitCount <= 8)
        header.biClrUsed = uint32_t(std::min(bitmap.Palette().Count(), 1 << header.biBitCount));
    // The height is widened before abs so that the product is formed in 64 bits; only the stored
    // field is narrowed to 32.
    header.biSizeImage =
        uint32_t(ScanLineSize(header.biWidth, header.biBitCount, 32) * std::abs(int64_t(header.biHeight)));
}

// The table is sized for all 2^bits entries and not for biClrUsed, so 8 bits give 40 + 1024 = 1064
// bytes and 1 bit gives 48. The image size is worked out again in 64 bits instead of being read
// from the 32-bit header field.
void ComputeDIBSizes(const TBitmap& bitmap, int64_t& infoSize, int64_t& imageSize, TPixelFormat format) {
    TBitmapInfoHeader header;
    FillDIBHeader(bitmap, header, format);
    if (header.biBitCount <= 8)
        infoSize = 40 + 4 * (int64_t(1) << header.biBitCount);
    else
        infoSize = 40 + ((header.biCompression & 3) != 0 ? 12 : 0);
    imageSize = ScanLineSize(header.biWidth, header.biBitCount, 32) * std::abs(int64_t(header.biHeight));
}

bool ExtractDIB(const TBitmap& bitmap, const TPalette* palette, std::vector<uint8_t>& info,
                std::vector<uint8_t>& pixels, TPixelFormat format) {
    TBitmapInfoHeader header;
    FillDIBHeader(bitmap, header, format);
    int64_t infoSize = 0, imageSize = 0;
    ComputeDIBSizes(bitmap, infoSize, imageSize, format);
    // Zero filling matters: table entries past the palette stay black, and the fourth byte of each
    // entry, which the loop below skips, stays 0.
    info.assign(size_t(infoSize), 0);
    pixels.assign(size_t(imageSize), 0);

    // source may refer to temp, so temp has to live until the rows are copied.
    TBitmap temp;
    const TBitmap& source = Converted(bitmap, palette, format, temp);
    if (source.Width() != header.biWidth || source.Height() != header.biHeight) return false;
    if (header.biBitCount <= 8) {
        const TPalette& colors = source.Palette();
        const int count = std::min(colors.Count(), 1 << header.biBitCount);
        // Conversion can leave a palette of another size than the bitmap's own, so the count is
        // taken again from the converted pixels. The header goes into the block only after this.
        header.biClrUsed = uint32_t(count);
        uint8_t* table = info.data() + 40;
        for (int i = 0; i < count; ++i) {
            table[4 * i] = colors[i].peBlue;
            table[4 * i + 1] = colors[i].peGreen;
            table[4 * i + 2] = colors[i].peRed;
        }
    }
    std::memcpy(info.data(), &header, sizeof header);

    const int64_t stride = ScanLineSize(header.biWidth, header.biBitCount, 32);
    // The two strides may differ; the smaller one keeps the copy inside both rows.
    const size_t rowBytes = size_t(std::min<int64_t>(stride, source.Stride()));
    const int height = header.biHeight;
    // The height is positive, so rows are stored bottom-up: with 3 rows, the top row 0 lands in
    // slot 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(int64_t(height - 1 - y) * stride), source.ScanLine(y), rowBytes);
    return height > 0;
}

void EntriesToQuads(uint8_t* entries, int count) {
    for (int i = count - 1; i >= 0; --i) {
        uint8_t* e = entries + 4 * i;
        std::swap(e[0], e[2]);
        e[3] = 0;
    }
}

TPixelFormat PixelFormatOf(const TBitmap& bitmap) {
    return bitmap.PixelFormat();
}

void ApplyPixelFormat(TBitmap& bitmap, TPixelFormat format) {
    if (bitmap.PixelFormat() != format) bitmap.SetPixelFormat(format);
}

// The caller's bitmap itself changes format here, and it must outlive the reader, which keeps just
// a pointer to it.
TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    ApplyPixelFormat(bitmap, format);
}

uint8_t* TDIBReader::RowAddress(int row) {
    if (row < 0 || row >= Bitmap->Height()) throw EInvalidGraphicOperation("Scan line index out of range");
    return Bitmap->ScanLine(row);
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {}

TDIBWriter::~TDIBWriter() {
    try {
        Release();
    } catch (...) {
        // A destructor cannot report; Release() called beforehand does.
        ReleaseDIB();
    }
}

// The buffers are dropped only after StoreDIB succeeds. If it throws, they remain, and a later
// Release or the destructor tries again.
void TDIBWriter::Release() {
    if (!PixelBlock.empty()) StoreDIB();
    ReleaseDIB();
}

TBitmapInfoHeader TDIBWriter::Header() const {
    TBitmapInfoHeader header;
    std::memcpy(&header, InfoBlock.data(), sizeof header);
    return header;
}

void TDIBWriter::ReleaseDIB() {
    InfoBlock = {};
    PixelBlock = {};
    InfoBlockSize = PixelBlockSize = 0;
}

// Starts from empty buffers and either completes them or leaves them empty. The catch at the end
// ensures this: a half-filled PixelBlock would otherwise be taken for a finished one and stored
// into the bitmap.
void TDIBWriter::BuildDIB() {
    if (Bitmap->Empty()) throw GIFException("Bitmap image is not valid");
    ReleaseDIB();
    try {
        ComputeDIBSizes(*Bitmap, InfoBlockSize, PixelBlockSize, DIBFormat);
        const TPalette& palette = Bitmap->Palette();
        bool copied = false;
        try {
            copied =
                ExtractDIB(*Bitmap, palette.IsEmpty() ? nullptr : &palette, InfoBlock, PixelBlock, DIBFormat);
        } catch (const std::bad_alloc&) {
            throw EOutOfResources("Failed to allocate memory for GIF DIB");
        }
        if (!copied) throw GIFException("Failed to create DIB from Bitmap");
        TBitmapInfoHeader header = Header();
        // The bitmap's own palette is written over the table that ExtractDIB filled. Entries go in
        // as red, green, blue, flags, and EntriesToQuads then turns them round in place.
        if (header.biBitCount <= 8 && !palette.IsEmpty()) {
            // The colour table has room for 2^bits entries, whatever the used-colour count says.
            const int room = 1 << header.biBitCount;
            int tableSize = int(header.biClrUsed & 0xFFFF);
            // A used-colour count of 0 stands for a full table. Clamping to room keeps the writes
            // below inside the info block.
            if (tableSize == 0 || tableSize > room) tableSize = room;
            const int count = std::min(palette.Count(), tableSize);
            uint8_t* table = InfoBlock.data() + 40;
            for (int i = 0; i < count; ++i) {
                const TPaletteEntry& e = palette[i];
                const uint8_t entry[4] = {e.peRed, e.peGreen, e.peBlue, e.peFlags};
                std::memcpy(table + 4 * i, entry, 4);
            }
            EntriesToQuads(table, count);
            std::memset(table + 4 * count, 0, size_t(4 * (tableSize - count)));
            header.biClrUsed = uint32_t(tableSize);
            std::memcpy(InfoBlock.data(), &header, sizeof header);
        }
    } catch (...) {
        ReleaseDIB();
        throw;
    }
}

// The buffer is built on first use, so a writer that is never asked for a row costs no copy and
// stores nothing. The pointer is valid until the buffers are released.
uint8_t* TDIBWriter::RowAddress(int row) {
    if (PixelBlock.empty()) BuildDIB();
    if (PixelBlock.empty()) throw GIFException("Image has no DIB");
    const TBitmapInfoHeader header = Header();
    const int rows = std::abs(header.biHeight);
    // Rows are checked against the buffer as well: the bitmap may have changed since it was built.
    if (row < 0 || row >= Bitmap->Height() || row >= rows)
        throw EInvalidGraphicOperation("Scan line index out of range");
    // Rows count from the top but a positive height stores them bottom-up. For 3 rows of 16 bytes,
    // row 0 is stored as 2 and starts at byte 32.
    const int stored = header.biHeight > 0 ? rows - row - 1 : row;
    return PixelBlock.data() + size_t(int64_t(stored) * ScanLineSize(header.biWidth, header.biBitCount, 32));
}

// Builds a complete new bitmap from the buffers and assigns it last, so a failure while building
// leaves the target as it was. Size and format come from the header, not from the bitmap's present
// state.
void TDIBWriter::StoreDIB() {
    const TBitmapInfoHeader header = Header();
    const int width = header.biWidth;
    const int rows = std::abs(header.biHeight);
    TBitmap fresh(width, rows, DIBFormat);
    if (header.biBitCount <= 8) {
        int count = int(header.biClrUsed);
        if (count == 0 || count > (1 << header.biBitCount)) count = 1 << header.biBitCount;
        std::vector<TPaletteEntry> entries(static_cast<size_t>(count));
        const uint8_t* table = InfoBlock.data() + 40;
        // Table entries are blue, green, red, while TPaletteEntry begins with red, hence the
        // reversed offsets.
        for (int i = 0; i < count; ++i)
            entries[size_t(i)] = TPaletteEntry{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
        fresh.SetPalette(TPalette(std::move(entries)));
    }
    const int64_t stride = ScanLineSize(width, header.biBitCount, 32);
    const size_t rowBytes = size_t(std::min<int64_t>(stride, fresh.Stride()));
    for (int y = 0; y < rows; ++y) {
        const int stored = header.biHeight > 0 ? rows - y - 1 : y;
        std::memcpy(fresh.ScanLine(y), PixelBlock.data() + size_t(int64_t(stored) * stride), rowBytes);
    }
    Bitmap->Assign(fresh);
}
