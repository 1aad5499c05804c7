#include "core/SliceOutput.h"

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/formats/BmpFormat.h"
#include "platform/formats/JPEGImage.h"
#include "platform/graphics/PixelPack.h"
#include "platform/graphics/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Rows of a region of the picture with 3 (B,G,R) or 4 (B,G,R,X) bytes per pixel, white where the
// region leaves the picture. Rows already in that layout are handed out where they lie.
class TSliceRows {
public:
    TSliceRows(const TBitmap* picture, const TRect& region, int bytesPerPixel)
        : picture_(picture), region_(region), bpp_(bytesPerPixel) {
        const int w = picture ? picture->Width() : 0, h = picture ? picture->Height() : 0;
        x0_ = std::clamp(region.Left, 0, w);
        x1_ = std::clamp(region.Right, x0_, w);
        y0_ = std::clamp(region.Top, 0, h);
        y1_ = std::clamp(region.Bottom, y0_, h);
        const bool inside =
            x0_ == region.Left && x1_ == region.Right && y0_ == region.Top && y1_ == region.Bottom;
        const TPixelFormat f = picture ? picture->PixelFormat() : pfDevice;
        direct_ = inside && (bpp_ == 3 ? f == pf24bit : f == pfDevice || f == pf32bit);
    }

    // Row y of the region (0 the top): in the picture itself, or converted into into (width x
    // bytes per pixel bytes), or into a buffer of this reader when into is null.
    const uint8_t* Row(int y, uint8_t* into = nullptr) {
        const int sy = region_.Top + y;
        if (direct_) return picture_->ScanLine(sy) + size_t(region_.Left) * size_t(bpp_);
        if (!into) {
            scratch_.resize(size_t(region_.Width()) * size_t(bpp_));
            into = scratch_.data();
        }
        if (sy < y0_ || sy >= y1_ || x0_ >= x1_) {
            std::memset(into, 0xFF, size_t(region_.Width()) * size_t(bpp_));
            return into;
        }
        std::memset(into, 0xFF, size_t(x0_ - region_.Left) * size_t(bpp_));
        std::memset(into + size_t(x1_ - region_.Left) * size_t(bpp_), 0xFF,
                    size_t(region_.Right - x1_) * size_t(bpp_));
        Convert(picture_->ScanLine(sy), into + size_t(x0_ - region_.Left) * size_t(bpp_));
        return into;
    }

private:
    // Pixels x0_..x1_ of a picture row into dst.
    void Convert(const uint8_t* src, uint8_t* dst) {
        const int n = x1_ - x0_;
        const TPixelFormat f = picture_->PixelFormat();
        if (f == pf24bit && bpp_ == 3) {
            std::memcpy(dst, src + size_t(x0_) * 3, size_t(n) * 3);
        } else if ((f == pfDevice || f == pf32bit) && bpp_ == 4) {
            std::memcpy(dst, src + size_t(x0_) * 4, size_t(n) * 4);
        } else if ((f == pfDevice || f == pf32bit) && bpp_ == 3) {
            PackBGR(dst, src + size_t(x0_) * 4, n);
        } else {
            // Any other format through 0xFFRRGGBB pixels, whose bytes are B,G,R,X.
            argb_.resize(size_t(n));
            pixelrows::Decode(src, f, picture_->Palette(), x0_, n, argb_.data());
            if (bpp_ == 4)
                std::memcpy(dst, argb_.data(), size_t(n) * 4);
            else
                PackBGR(dst, reinterpret_cast<const uint8_t*>(argb_.data()), n);
        }
    }

    const TBitmap* picture_;
    TRect region_;
    int bpp_;
    int x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0; // the part of the region inside the picture
    bool direct_ = false;
    std::vector<uint8_t> scratch_;
    std::vector<uint32_t> argb_;
};

// Bottom-up 24-bit rows after the head, straight from the picture's rows where they have that layout.
void EncodeBMP(TSliceRows& rows, int width, int height, TByteBuffer& out) {
    const int64_t stride = BmpStride(width, 24);
    const size_t rowBytes = size_t(width) * 3;
    out.Resize(size_t(BmpHeadSize + stride * height));
    PutBmpHead(out.Data(), width, height, 24, 0, 0);
    for (int i = 0; i < height; ++i) {
        uint8_t* dst = out.Data() + BmpHeadSize + stride * i;
        const uint8_t* src = rows.Row(height - 1 - i, dst);
        if (src != dst) std::memcpy(dst, src, rowBytes);
        std::memset(dst + rowBytes, 0, size_t(stride) - rowBytes);
    }
}

void EncodeGIF(TSliceRows& rows, int width, int height, const TSliceFormat& format, TSliceBuffers& buffers) {
    // Every pixel is written below: a bitmap of another size is replaced, not resized.
    TBitmap& slice = buffers.Slice;
    if (slice.PixelFormat() != pfDevice || slice.Width() != width || slice.Height() != height) {
        TBitmap fresh(0, 0, pfDevice);
        fresh.SetSizeUninitialised(width, height);
        slice.Swap(fresh);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = slice.ScanLine(y);
        const uint8_t* src = rows.Row(y, dst);
        if (src != dst) std::memcpy(dst, src, size_t(width) * 4);
    }
    TGIFImage gif;
    gif.Compression = cmRunLength;
    gif.Assign(slice);
    TGIFSubImage* frame = gif.Frames->Count() > 0 ? gif.Frames->GetSubImage(0) : nullptr;
    if (frame && format.GIFInterlaced) frame->SetInterlaced(true);
    if (frame && format.GIFTrans && frame->LocalColorMap) {
        // A colour the slice does not hold makes no colour transparent.
        int index = frame->LocalColorMap->FindColor(format.GIFTransColor);
        if (index >= 0) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(*frame);
            control->SetTransparentColorFlag(true);
            control->SetTransparentColorIndex(static_cast<uint8_t>(index));
            frame->Extensions->Add(std::move(control));
        }
    }
    buffers.Bytes.Clear();
    TByteBufferStream stream(buffers.Bytes);
    gif.SaveToStream(stream);
}

} // namespace

bool WritesSliceFiles(const TSliceFormat& format) {
    return format.SaveAsType >= 0 && format.SaveAsType <= 2;
}

int64_t SliceMemoryEstimate(const TRect& region, const TSliceFormat& format) {
    const int64_t pixels = int64_t(std::max(region.Width(), 0)) * std::max(region.Height(), 0);
    switch (format.SaveAsType) {
    case 0:
        return BmpHeadSize + BmpStride(region.Width(), 24) * std::max(region.Height(), 0);
    case 1:
        return pixels * 3; // the data, and a progressive encoder's coefficients
    case 2:
        return pixels * 11; // the slice, the frame's copy, its indices and the coded data
    default:
        return 0;
    }
}

bool EncodeSlice(const TBitmap* picture, const TRect& region, const TSliceFormat& format,
                 TSliceBuffers& buffers) {
    TByteBuffer& out = buffers.Bytes;
    const int width = std::max(region.Width(), 0), height = std::max(region.Height(), 0);
    switch (format.SaveAsType) {
    case 0: {
        TSliceRows rows(picture, region, 3);
        EncodeBMP(rows, width, height, out);
        return true;
    }
    case 1: {
        // 24-bit pictures are read in their own layout, all others as B,G,R,X.
        const bool bgr = picture && picture->PixelFormat() == pf24bit;
        TSliceRows rows(picture, region, bgr ? 3 : 4);
        EncodeJPEG(
            width, height, bgr ? TJPEGRows::BGR : TJPEGRows::BGRX, format.JPGQuality, format.JPGProgressive,
            [&](int y) { return rows.Row(y); }, out);
        return true;
    }
    case 2: {
        TSliceRows rows(picture, region, 4);
        EncodeGIF(rows, width, height, format, buffers);
        return true;
    }
    default:
        return false;
    }
}
