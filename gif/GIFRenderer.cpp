// Rendering a frame into an 8-bit bitmap, plainly with its own colours or dithered onto the colour
// cube, together with its one-bit transparency mask.
#include "gif/GIFImage.h"
#include "gif/Palettes.h"
#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* sRendering = "Rendering...";

// Rounded to the nearest whole percent: row 32 of 48 gives (3200 + 24) / 48 = 67. A height of 0
// gives 0 instead of a division by zero.
int Percent(int row, int height) {
    return height > 0 ? int((int64_t(row) * 100 + height / 2) / height) : 0;
}

// Bits of the mask under construction: rows of ((width + 15) / 16) * 2 bytes, bit 1 = transparent,
// the most significant bit leftmost.
struct TMaskBits {
    int Width = 0;
    int RowSize = 0;
    std::vector<uint8_t> Bits;
    bool AnyTransparent = false;
    TMaskBits(int width, int height)
        : Width(width), RowSize(((width + 15) / 16) * 2), Bits(size_t(int64_t(RowSize) * height), 0) {}
    void Set(int x, int y) {
        // Example: in a mask 17 pixels wide RowSize is 4, and x = 10 sets bit 0x80 >> 2 = 0x20 in
        // byte 1 of its row.
        Bits[size_t(int64_t(y) * RowSize + x / 8)] |= uint8_t(0x80 >> (x & 7));
        AnyTransparent = true;
    }
    std::unique_ptr<TBitmap> ToBitmap(int height) const {
        auto mask = std::make_unique<TBitmap>(Width, height, pf1bit);
        mask->SetPalette(CreateBlackWhitePalette());
        const size_t used = size_t((Width + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(mask->ScanLine(y), Bits.data() + size_t(int64_t(y) * RowSize), used);
        return mask;
    }
};

// Set-up common to both renderers; null mask when none is built in this rendering.
std::unique_ptr<TBitmap> NewFrameBitmap(TGIFSubImage& frame, const TPalette& palette) {
    auto bitmap = std::make_unique<TBitmap>(frame.Width(), frame.Height(), pf8bit);
    bitmap->SetPalette(palette);
    return bitmap;
}

std::unique_ptr<TMaskBits> MaskToBuild(TGIFSubImage& frame) {
    // A mask can outlive its bitmap: when just the bitmap is released, Mask remains and is not
    // built again. TGIFSubImage::ReleaseMask sets MaskStale to ask for a new one.
    if (frame.MaskStale && frame.HasTransparency() && !frame.Mask)
        return std::make_unique<TMaskBits>(frame.Width(), frame.Height());
    return nullptr;
}

void FinishMask(TGIFSubImage& frame, const TMaskBits* mask) {
    if (mask && mask->AnyTransparent) frame.Mask = mask->ToBitmap(frame.Height());
    // Cleared even if no pixel was transparent, so that a null Mask then means an opaque frame and
    // later renderings skip the search.
    frame.MaskStale = false;
}

// An EAbort raised by the report unwinds the renderer before FinishMask, so MaskStale stays set;
// GetBitmap turns it into a null result.
void ReportRow(TGIFSubImage& frame, int row) {
    if (row % 32 == 0 && frame.Image)
        frame.Image->Progress(&frame, psRunning, uint8_t(Percent(row, frame.Height())), false, sRendering);
}

} // namespace

std::unique_ptr<TBitmap> TGIFSubImage::RenderPlain() {
    TGIFColorMap& map = EffectiveColorMap();
    std::unique_ptr<TPalette> own = map.MakePalette();
    const TPalette* palette = own ? own.get() : GetPaletteHandle();
    auto bitmap = NewFrameBitmap(*this, palette ? *palette : TPalette());
    if (IsEmpty()) return bitmap;
    std::unique_ptr<TMaskBits> mask = MaskToBuild(*this);
    const uint8_t transparent = mask ? TransparentColorIndex() : 0;
    const int w = Width(), h = Height();
    for (int y = 0; y < h; ++y) {
        ReportRow(*this, y);
        const uint8_t* source = PixelData.get() + int64_t(y) * w;
        std::memcpy(bitmap->ScanLine(y), source, size_t(w));
        if (mask)
            for (int x = 0; x < w; ++x)
                if (source[x] == transparent) mask->Set(x, y);
    }
    FinishMask(*this, mask.get());
    return bitmap;
}

// Floyd-Steinberg error diffusion in serpentine order: rows run alternately left to right and
// right to left, and the difference between the wanted colour and the chosen cube level is spread
// over neighbours not yet drawn.
std::unique_ptr<TBitmap> TGIFSubImage::RenderDithered() {
    auto bitmap = NewFrameBitmap(*this, CreateColorCubePalette());
    if (IsEmpty()) return bitmap;
    std::unique_ptr<TMaskBits> mask = MaskToBuild(*this);
    const uint8_t transparent = mask ? TransparentColorIndex() : 0;
    const TGIFColorMap& map = EffectiveColorMap();
    const int w = Width(), h = Height();
    // Current-row and next-row errors per channel; entry x + 1 belongs to pixel x.
    std::vector<int32_t> buffers[6];
    // The two extra entries take the errors that fall outside the row, at 0 and w + 1, so the
    // spreading below needs no border tests.
    for (auto& b : buffers)
        b.assign(size_t(w) + 2, 0);
    int32_t* current[3] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
    int32_t* next[3] = {buffers[3].data(), buffers[4].data(), buffers[5].data()};
    // The cube level nearest to value / 51, limited to 0..5 (51 is odd: no ties).
    auto level = [](int value) { return value < 0 ? 0 : std::min((value + 25) / 51, 5); };
    bool leftToRight = true;
    for (int y = 0; y < h; ++y) {
        ReportRow(*this, y);
        for (auto* n : next)
            std::fill(n, n + w + 2, 0);
        const uint8_t* source = PixelData.get() + int64_t(y) * w;
        uint8_t* target = bitmap->ScanLine(y);
        for (int i = 0; i < w; ++i) {
            const int x = leftToRight ? i : w - 1 - i;
            const uint8_t index = source[x];
            // An index without a table entry shows black.
            int rgb[3] = {0, 0, 0};
            if (index < map.Count) {
                const TGIFColor& c = map.Triplets[index];
                rgb[0] = c.Red;
                rgb[1] = c.Green;
                rgb[2] = c.Blue;
            }
            if (mask && index == transparent) {
                // The pixel is not shown, so the error stored for it is not used and none is
                // passed on; it still gets the index of the nearest cube colour.
                mask->Set(x, y);
                target[x] = uint8_t(36 * level(rgb[0]) + 6 * level(rgb[1]) + level(rgb[2]));
                continue;
            }
            int levels[3];
            for (int c = 0; c < 3; ++c) {
                const int value = rgb[c] + current[c][x + 1] / 1024;
                levels[c] = level(value);
                // Errors are kept in 1024ths. Example: value 100 picks level 2 (102), so error =
                // -2 * 1024 = -2048; the next pixel gets -896 and the row below gets -384, -640
                // and -128, together -2048 again.
                const int32_t error = (value - levels[c] * 51) * 1024;
                if (leftToRight) {
                    current[c][x + 2] += error * 7 / 16;
                    next[c][x] += error * 3 / 16;
                    next[c][x + 1] += error * 5 / 16;
                    next[c][x + 2] += error * 1 / 16;
                } else {
                    current[c][x] += error * 7 / 16;
                    next[c][x + 2] += error * 3 / 16;
                    next[c][x + 1] += error * 5 / 16;
                    next[c][x] += error * 1 / 16;
                }
            }
            // Index into the 6 x 6 x 6 cube, from 0 to 215; levels 5, 5, 5 give 180 + 30 + 5 =
            // 215.
            target[x] = uint8_t(36 * levels[0] + 6 * levels[1] + levels[2]);
        }
        for (int c = 0; c < 3; ++c)
            std::swap(current[c], next[c]);
        leftToRight = !leftToRight;
    }
    FinishMask(*this, mask.get());
    return bitmap;
}

// Renders on first use and keeps the bitmap. The result is null for an empty frame or a rendering
// ended by EAbort, so callers must test it. The frame owns the bitmap, and the pointer ends with
// ReleaseBitmap.
TBitmap* TGIFSubImage::GetBitmap() {
    if (Bitmap) return Bitmap.get();
    if (IsEmpty()) return nullptr;
    const bool redraw = Image && Image->PaletteModified;
    try {
        if (Image) Image->Progress(this, psStarting, 0, false, sRendering);
        Bitmap = (Image && Image->WantsDither()) ? RenderDithered() : RenderPlain();
    } catch (const EAbort&) {
        Bitmap.reset();
        try {
            if (Image) Image->Progress(this, psEnding, 0, redraw, sRendering);
        } catch (const EAbort&) {
        }
        return nullptr;
    } catch (...) {
        Bitmap.reset();
        if (Image) Image->Progress(this, psEnding, 0, redraw, sRendering);
        throw;
    }
    // The bitmap is complete by now, so an EAbort from this last report is swallowed and the
    // result kept.
    try {
        if (Image) Image->Progress(this, psEnding, 100, redraw, sRendering);
    } catch (const EAbort&) {
    }
    return Bitmap.get();
}
