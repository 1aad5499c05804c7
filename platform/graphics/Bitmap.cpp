/*
 * Holds a bitmap's pixels in one block of rows, each padded to a multiple of four bytes, and
 * converts them between pixel formats. Allocate is the common way to a new block; resizing, format
 * changes and Qt images go through it and then fill in the pixels. Encode and Decode translate
 * between stored rows and 32-bit pixels, with the palette for the indexed formats. Painting on the
 * canvas is ended before the block is replaced or resized, and pointers from ScanLine and images
 * that look straight into the block are no longer valid after that.
 */
#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PixelRows.h"

#include <algorithm>
#include <cstring>

using namespace pixelrows;

namespace {

bool IsIndexed(TPixelFormat f) {
    return f == pf1bit || f == pf4bit || f == pf8bit;
}

// A bitmap never stores pfCustom through the constructor or SetPixelFormat; both turn it into
// pfDevice first.
TPixelFormat Normal(TPixelFormat f) {
    return f == pfCustom ? pfDevice : f;
}

// Fills row with count copies of one pixel.
void FillRow(uint8_t* row, TPixelFormat format, NearestIndex* nearest, int x, int count, uint32_t argb) {
    // A fixed chunk on the stack serves any width; a row of 600 pixels is written as 256, 256 and
    // 88.
    uint32_t chunk[256];
    std::fill(chunk, chunk + 256, argb);
    for (int done = 0; done < count;) {
        int n = std::min(256, count - done);
        Encode(row, format, nearest, x + done, n, chunk);
        done += n;
    }
}

// Zeroes the bytes of every row beyond its last whole pixel byte (row padding and the unused
// bits of a last, partly used byte), so that files written from the rows are the same each time.
void ClearPadding(uint8_t* bits, int64_t stride, int from, int to, int width, int bpp) {
    // Must run before the pixels are written, because it also clears a partly used last byte. Ten
    // pixels at 1 bit give used = 1, so bytes 1 to 3 of a 4-byte row are zeroed, and byte 1 is
    // where pixels 8 and 9 go.
    const int64_t used = int64_t(width) * bpp / 8;
    if (used >= stride) return;
    for (int y = from; y < to; ++y)
        std::memset(bits + stride * y + used, 0, size_t(stride - used));
}

} // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    Allocate(width, height, Normal(format));
}

TBitmap::~TBitmap() = default;

int TBitmap::BitsPerPixel(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

// New pixels are white (indexed formats: the palette entry nearest to white), or left
// uninitialised for a caller that writes every one of them.
void TBitmap::Allocate(int width, int height, TPixelFormat format, bool fillWhite) {
    if (canvas_) canvas_->EndPaint();
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Multiplied in 64 bits, since the product of two large int sizes would overflow before the
    // comparison.
    if (int64_t(width) * height > MaxPixels) throw EOutOfResources("Out of system resources");
    // A palette that is already set is kept; only an indexed bitmap without one gets the default.
    if (IsIndexed(format) && palette_.IsEmpty()) palette_ = DefaultPalette(BitsPerPixel(format));
    // Rounds the row up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
    // = 8 units, so 32 bytes.
    int64_t stride = (int64_t(width) * BitsPerPixel(format) + 31) / 32 * 4;
    TBitmapBits bits;
    bits.Resize(static_cast<size_t>(stride * height));
    if (width > 0 && height > 0) {
        // For a white fill only the first row needs clearing, because it is copied whole, padding
        // included, to the others. Otherwise every row is cleared here.
        ClearPadding(bits.data(), stride, 0, fillWhite ? 1 : height, width, BitsPerPixel(format));
        if (fillWhite) {
            NearestIndex nearest(palette_);
            FillRow(bits.data(), format, &nearest, 0, width, 0xFFFFFFFFu);
            for (int y = 1; y < height; ++y)
                std::memcpy(bits.data() + stride * y, bits.data(), static_cast<size_t>(stride));
        }
    }
    // The members change together once the new block is ready, so size, format and stride match
    // the pixels.
    bits_.swap(bits);
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = static_cast<int>(stride);
}

// Puts the pixels that old (at its size and stride) shares with the new size into this bitmap.
void TBitmap::CopyOverlap(const TBitmapBits& old, int oldW, int oldH, int oldStride) {
    int w = std::min(oldW, width_), h = std::min(oldH, height_);
    if (w <= 0 || h <= 0) return;
    int bpp = BitsPerPixel();
    size_t whole = size_t(int64_t(w) * bpp / 8);
    // Only formats below 8 bits can have a tail. Ten pixels at 1 bit give whole = 1 and tail = 2.
    int tail = int(int64_t(w) * bpp % 8 / bpp); // pixels of a partly used last byte
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = old.data() + int64_t(oldStride) * y;
        uint8_t* dst = ScanLine(y);
        std::memcpy(dst, src, whole);
        if (tail > 0) {
            // The leftmost pixel sits in the highest bits, so a tail of 2 at 1 bit gives the mask
            // 0xC0. The other bits keep what Allocate put there, so new pixels stay as filled and
            // no cut-off old pixels get into the padding.
            auto mask = uint8_t(0xFF << (8 - tail * bpp));
            dst[whole] = uint8_t((src[whole] & mask) | (dst[whole] & ~mask));
        }
    }
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    Reallocate(width, height, true);
}

void TBitmap::Reallocate(int width, int height, bool fillWhite) {
    TBitmapBits old;
    // The old block is moved out instead of copied, and its measures are noted before Allocate
    // overwrites them.
    old.swap(bits_);
    int oldW = width_, oldH = height_, oldStride = stride_;
    Allocate(width, height, format_, fillWhite);
    CopyOverlap(old, oldW, oldH, oldStride);
}

void TBitmap::SetSizeUninitialised(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    // A new width changes the stride and so the place of every row, which needs a new block.
    if (width != width_ || width == 0) {
        Reallocate(width, height, false);
        return;
    }
    // Same rows, more or fewer of them: the memory is resized where it is.
    if (int64_t(width) * height > MaxPixels) throw EOutOfResources("Out of system resources");
    if (canvas_) canvas_->EndPaint();
    bits_.Resize(static_cast<size_t>(int64_t(stride_) * height));
    // Only the added rows have their padding cleared; their pixels are left for the caller to
    // write.
    if (height > height_) ClearPadding(bits_.data(), stride_, height_, height, width_, BitsPerPixel());
    height_ = height;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    format = Normal(format);
    if (format == format_) return;
    // The old pixels must be decoded with the palette they were stored with, and palette_ may be
    // replaced just below.
    TPalette oldPalette = palette_;
    TPixelFormat oldFormat = format_;
    // A palette too large for the new format is replaced: 256 entries do not fit the 16 of pf4bit.
    // A smaller one is kept, so going from 1 to 8 bits leaves its two colours as they are.
    if (IsIndexed(format) && (palette_.IsEmpty() || palette_.Count() > (1 << BitsPerPixel(format))))
        palette_ = DefaultPalette(BitsPerPixel(format));
    TBitmapBits old;
    old.swap(bits_);
    int oldStride = stride_;
    Allocate(width_, height_, format, false); // every pixel is written below
    if (bits_.empty()) return;
    // This and the next two cases copy the colour bytes directly, without the detour through
    // Decode and Encode. The device format needs 0xFF in its fourth byte.
    if (oldFormat == pf24bit && format == pfDevice) {
        for (int y = 0; y < height_; ++y) {
            const uint8_t* src = old.data() + int64_t(oldStride) * y;
            uint8_t* dst = ScanLine(y);
            for (int x = 0; x < width_; ++x, src += 3, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 0xFF;
            }
        }
        return;
    }
    if (oldFormat == pfDevice && format == pf24bit) {
        for (int y = 0; y < height_; ++y) {
            const uint8_t* src = old.data() + int64_t(oldStride) * y;
            uint8_t* dst = ScanLine(y);
            for (int x = 0; x < width_; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
        return;
    }
    if ((oldFormat == pfDevice && format == pf32bit) || (oldFormat == pf32bit && format == pfDevice)) {
        // The two formats differ only in the fourth byte, which is 0xFF in device pixels and 0 in
        // pf32bit.
        uint8_t alpha = format == pfDevice ? 0xFF : 0;
        for (int y = 0; y < height_; ++y) {
            uint8_t* dst = ScanLine(y);
            std::memcpy(dst, old.data() + int64_t(oldStride) * y, size_t(width_) * 4);
            for (int x = 0; x < width_; ++x)
                dst[4 * x + 3] = alpha;
        }
        return;
    }
    // All other pairs go row by row through 32-bit pixels; for an indexed target each colour
    // becomes a palette entry chosen by NearestIndex.
    NearestIndex nearest(palette_);
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    for (int y = 0; y < height_; ++y) {
        Decode(old.data() + int64_t(oldStride) * y, oldFormat, oldPalette, 0, width_, row.data());
        Encode(ScanLine(y), format, &nearest, 0, width_, row.data());
    }
}

uint8_t* TBitmap::ScanLine(int y) {
    // An empty bitmap has no valid row, so even ScanLine(0) throws there.
    if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return bits_.data() + int64_t(stride_) * y;
}

const uint8_t* TBitmap::ScanLine(int y) const {
    if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
    return bits_.data() + int64_t(stride_) * y;
}

void TBitmap::SetPalette(const TPalette& palette) {
    // The stored pixels are not converted: in an indexed bitmap the same indices now stand for the
    // new colours.
    palette_ = palette;
}

TColor TBitmap::GetPixel(int x, int y) const {
    // Outside the bitmap reading gives -1 and SetPixel does nothing, whereas ScanLine throws for a
    // bad row.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    uint32_t argb;
    Decode(ScanLine(y), format_, palette_, x, 1, &argb);
    return ToColor(argb);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t argb = IsSystemColor(color) ? ToQColor(color).rgb() : FromColor(color);
    NearestIndex nearest(palette_);
    Encode(ScanLine(y), format_, &nearest, x, 1, &argb);
}

void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    // The canvas is bound to its own bitmap object, so it is not taken from source; only its
    // painting is ended.
    if (canvas_) canvas_->EndPaint();
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    stride_ = source.stride_;
    bits_ = source.bits_;
    palette_ = source.palette_;
    Transparent = source.Transparent;
}

void TBitmap::Swap(TBitmap& other) {
    if (&other == this) return;
    // Both blocks change owner, so painting ends on both sides. Each canvas stays with its bitmap.
    if (canvas_) canvas_->EndPaint();
    if (other.canvas_) other.canvas_->EndPaint();
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(format_, other.format_);
    std::swap(stride_, other.stride_);
    bits_.swap(other.bits_);
    std::swap(palette_, other.palette_);
}

TCanvas& TBitmap::Canvas() {
    // Created on first use, so bitmaps that are never painted on carry no canvas.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

QImage TBitmap::AsQImage() const {
    if (width_ == 0 || height_ == 0) return QImage();
    // Device pixels already have Qt's RGB32 layout, so the image looks into this bitmap's memory
    // without a copy and must not outlive or outlast a change of that block. Other formats are
    // decoded into an image with its own memory.
    if (format_ == pfDevice) return QImage(bits_.data(), width_, height_, stride_, QImage::Format_RGB32);
    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y)
        Decode(ScanLine(y), format_, palette_, 0, width_, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

QImage TBitmap::ImageView() {
    if (format_ != pfDevice || width_ == 0 || height_ == 0) return QImage();
    // A writable view: drawing into it changes the bitmap directly. Other formats get a null
    // image, since their rows do not match RGB32.
    return QImage(bits_.data(), width_, height_, stride_, QImage::Format_RGB32);
}

void TBitmap::AssignQImage(const QImage& image) {
    QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    palette_ = TPalette();
    Allocate(rgb.width(), rgb.height(), pfDevice);
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = ScanLine(y);
        // Copied row by row, because Qt's rows may have another length than stride_. The fourth
        // byte is then set to 0xFF, as device pixels require.
        std::memcpy(dst, rgb.constScanLine(y), size_t(width_) * 4);
        for (int x = 0; x < width_; ++x)
            dst[4 * x + 3] = 0xFF;
    }
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.StretchDraw(rect, *this, Rect(0, 0, width_, height_));
}

// Every format is opaque when drawn, so converting the pixels gives what drawing them on white does.
std::unique_ptr<TBitmap> TBitmap::TakeDeviceBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    // The swap hands over the pixels without copying and leaves this bitmap with the empty
    // contents of a new one. If the format is already pfDevice, SetPixelFormat returns at once.
    bitmap->Swap(*this);
    bitmap->SetPixelFormat(pfDevice);
    return bitmap;
}
