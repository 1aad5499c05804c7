#pragma once
// Row access to bitmaps in a fixed device-independent layout (1, 4, 8 or 24 bits per pixel, rows
// padded to 4 bytes): a reader over the bitmap's own rows and a writer with a buffer of its own.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <vector>

struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    // Positive: rows stored bottom-up; negative: top-down.
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// Bytes per scan line: width * bits raised to a multiple of alignment bits.
int64_t ScanLineSize(int64_t width, int64_t bits, int64_t alignment);
// Header of the bitmap in format (1, 4, 8 or 24 bits; others raise "Unsupported PixelFormat"). The
// used-colour count is the bitmap's palette size, at most 2^bits (0 when it has none).
void FillDIBHeader(const TBitmap& bitmap, TBitmapInfoHeader& header, TPixelFormat format);
// Info block (header and colour table) and pixel sizes of the bitmap's DIB in format.
void ComputeDIBSizes(const TBitmap& bitmap, int64_t& infoSize, int64_t& imageSize, TPixelFormat format);
// Fills the info block (header, colour table) and the pixels (rows as the header orders them) with
// the bitmap's pixels in format, mapped onto palette when one is given. True when any row was copied.
bool ExtractDIB(const TBitmap& bitmap, const TPalette* palette, std::vector<uint8_t>& info,
                std::vector<uint8_t>& pixels, TPixelFormat format);
// Palette entries (red, green, blue, flags) to colour-table entries (blue, green, red, 0), in place.
void EntriesToQuads(uint8_t* entries, int count);
TPixelFormat PixelFormatOf(const TBitmap& bitmap);
void ApplyPixelFormat(TBitmap& bitmap, TPixelFormat format);

class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : Bitmap(&bitmap), DIBFormat(format) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    // Address of the first byte of row (0 = top).
    virtual uint8_t* RowAddress(int row) = 0;
    int Width() const { return Bitmap->Width(); }
    int Height() const { return Bitmap->Height(); }

protected:
    TBitmap* Bitmap;
    TPixelFormat DIBFormat;
};

// Converts the bitmap to the format; rows are the bitmap's own memory while its format stays.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    uint8_t* RowAddress(int row) override;
};

// Holds a copy of the bitmap's pixels in the format (1, 4, 8 or 24 bits), taken on the first
// RowAddress. When the writer is destroyed, the bitmap takes the buffer's size, format, colour table
// and pixels; a writer that handed out no row leaves the bitmap alone.
class TDIBWriter : public TDIB {
public:
    TDIBWriter(TBitmap& bitmap, TPixelFormat format);
    ~TDIBWriter() override;
    uint8_t* RowAddress(int row) override;
    // Loads the bitmap from the buffer now; the writer holds no buffer afterwards.
    void Release();

private:
    void BuildDIB();
    void ReleaseDIB();
    void StoreDIB();
    TBitmapInfoHeader Header() const;

    std::vector<uint8_t> InfoBlock;
    std::vector<uint8_t> PixelBlock;
    int64_t InfoBlockSize = 0;
    int64_t PixelBlockSize = 0;
};
