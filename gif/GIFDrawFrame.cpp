// Drawing one frame into a rectangle of a canvas: placed on the logical screen and stretched with
// it, or tiled at its own size, opaque or through its transparency mask.
#include "gif/GIFDrawSupport.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/base/Exceptions.h"
#include "platform/graphics/PixelRows.h"

#include <QImage>
#include <algorithm>
#include <vector>

namespace {

// Paints a frame by turning its place on the logical screen into a destination rectangle and
// choosing how the rendered pixels get there. Draw scales that place through ScaleRect, or passes
// the rectangle on unscaled for tiling; DrawInRect then fetches bitmap and mask and puts one
// picture, or one per tile cell. Masked or shrunk pictures go through SampledImage as an ARGB
// copy, the others are stretched directly.
int MulDiv(int64_t a, int64_t b, int64_t c) {
    const int64_t p = a * b;
    const int64_t half = (c < 0 ? -c : c) / 2;
    // Half the divisor, given the product's sign, makes the truncating division round to nearest,
    // halves away from zero: 5 * 3 / 10 becomes (15 + 5) / 10 = 2.
    return int((p >= 0) == (c > 0) ? (p + (c > 0 ? half : -half)) / c : (p - (c > 0 ? half : -half)) / c);
}

} // namespace

TGIFScreen DrawingScreen(const TGIFImage* image) {
    TGIFScreen screen;
    if (!image) return screen;
    screen.Width = image->Width();
    screen.Height = image->Height();
    if (screen.Width > 0 && screen.Height > 0) return screen;
    int right = 0, bottom = 0;
    for (int i = 0; i < image->Frames->Count(); ++i) {
        const TGIFSubImage* frame = image->Frames->GetSubImage(i);
        right = std::max(right, int(frame->Left()) + frame->Width());
        bottom = std::max(bottom, int(frame->Top()) + frame->Height());
    }
    if (screen.Width <= 0) screen.Width = right;
    if (screen.Height <= 0) screen.Height = bottom;
    return screen;
}

TGIFGraphicControlExtension* FrameControl(TGIFSubImage& frame) {
    TGIFGraphicControlExtension* control = frame.GraphicControlExtension;
    if (!control) return nullptr;
    // The pointer is only compared until the list is found to hold it, so one that has left the
    // list is not followed.
    for (int i = 0; i < frame.Extensions->Count(); ++i)
        if (frame.Extensions->GetExtension(i) == control) return control;
    return nullptr;
}

namespace {

bool Drawn(const TBitmap* mask, int x, int y) {
    // Pixels beyond the mask count as drawn. The leftmost pixel is the high bit: x = 10 tests 0x20
    // in byte 1.
    if (!mask || x >= mask->Width() || y >= mask->Height()) return true;
    return !(mask->ScanLine(y)[x >> 3] & (0x80 >> (x & 7)));
}

} // namespace

QImage SampledImage(const TBitmap& source, const TBitmap* mask, int width, int height) {
    const int w = std::min(source.Width(), width), h = std::min(source.Height(), height);
    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull()) throw EOutOfResources("Out of system resources");
    // Samples at pixel centres, which keeps indices inside the source: 10 columns shrunk to 4 read
    // 1, 3, 6 and 8.
    std::vector<int> columns(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[size_t(x)] = int(int64_t(2 * x + 1) * source.Width() / (2 * int64_t(w)));
    std::vector<uint32_t> row(static_cast<size_t>(source.Width()));
    for (int y = 0; y < h; ++y) {
        const int sy = int(int64_t(2 * y + 1) * source.Height() / (2 * int64_t(h)));
        pixelrows::Decode(source.ScanLine(sy), source.PixelFormat(), source.Palette(), 0, source.Width(),
                          row.data());
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int sx = columns[size_t(x)];
            out[x] = Drawn(mask, sx, sy) ? row[size_t(sx)] | 0xFF000000u : 0;
        }
    }
    return image;
}

bool StretchBltMasked(TCanvas& canvas, const TRect& dest, const TBitmap& source, const TBitmap& mask) {
    if (dest.IsEmpty() || source.Empty()) return true;
    canvas.DrawImage(dest, SampledImage(source, &mask, dest.Width(), dest.Height()));
    return true;
}

TRect TGIFSubImage::ScaleRect(const TRect& rect) const {
    const TGIFScreen screen = DrawingScreen(Image);
    if (screen.Width <= 0 || screen.Height <= 0) return rect;
    const int64_t rw = int64_t(rect.Right) - rect.Left, rh = int64_t(rect.Bottom) - rect.Top;
    TRect r;
    r.Left = rect.Left + MulDiv(Left(), rw, screen.Width);
    r.Top = rect.Top + MulDiv(Top(), rh, screen.Height);
    // The far edge is scaled itself, not added as a scaled width, so adjoining frames meet: on a
    // screen 3 wide drawn 10 wide, column 1 spans 3 to 7, where a rounded width would end at 6.
    r.Right = rect.Left + MulDiv(int64_t(Left()) + Width(), rw, screen.Width);
    r.Bottom = rect.Top + MulDiv(int64_t(Top()) + Height(), rh, screen.Height);
    return r;
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    DrawInRect(canvas, tile ? rect : ScaleRect(rect), transparent, tile);
}

void TGIFSubImage::DrawInRect(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    if (IsEmpty()) return;
    // MaskAvailable may release the bitmap and render again, so it must run before GetBitmap hands
    // out the pointer used below.
    const bool masked = transparent && HasTransparency() && MaskAvailable();
    TBitmap* bitmap = GetBitmap();
    if (!bitmap) return; // rendering failed or was cancelled: nothing is drawn
    const TBitmap* mask = masked ? Mask.get() : nullptr;
    const TRect whole = Rect(0, 0, bitmap->Width(), bitmap->Height());
    auto put = [&](const TRect& dest) {
        if (dest.IsEmpty()) return;
        if (mask)
            StretchBltMasked(canvas, dest, *bitmap, *mask);
        else if (dest.Width() < bitmap->Width() || dest.Height() < bitmap->Height())
            canvas.DrawImage(dest, SampledImage(*bitmap, nullptr, dest.Width(), dest.Height()));
        else
            canvas.StretchDraw(dest, *bitmap, whole);
    };
    if (!tile) {
        put(rect);
        return;
    }
    // Cells step by the screen size, and the frame's offset is added in each: a screen 100 wide
    // over 0 to 250 with Left 20 draws at 20, 120 and 220.
    ForTileCells(rect, DrawingScreen(Image), Left(), Top(),
                 [&](int x, int y) { put(Bounds(x + Left(), y + Top(), Width(), Height())); });
}
