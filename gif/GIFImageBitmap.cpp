// The image's palette, and images made from bitmaps and other graphics.
#include "gif/DIB.h"
#include "gif/GIFImage.h"
#include "gif/Palettes.h"
#include "platform/formats/Icon.h"
#include "platform/formats/Metafile.h"

namespace {

// Clears a flag when the scope ends, also on failure.
struct TFlagGuard {
    bool& Flag;
    explicit TFlagGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;
};

// Our canvas paints on device bitmaps: the graphic is drawn there, then the bitmap goes to format.
void DrawInFormat(TBitmap& bitmap, TGraphic& graphic, TPixelFormat format) {
    bitmap.SetPixelFormat(pfDevice);
    bitmap.SetSize(graphic.Width(), graphic.Height());
    if (!bitmap.Empty()) {
        bitmap.Canvas().Draw(0, 0, graphic);
        bitmap.Canvas().EndPaint();
    }
    ApplyPixelFormat(bitmap, format);
}

// A true-colour bitmap showing the graphic, as a bitmap assigned from it would be.
void DrawGraphicOnBitmap(TBitmap& bitmap, TGraphic& graphic) {
    if (auto* source = dynamic_cast<TBitmap*>(&graphic)) {
        bitmap.Assign(*source);
        return;
    }
    DrawInFormat(bitmap, graphic, pf24bit);
}

} // namespace

const TPalette* TGIFImage::GetPalette() {
    if (InGetPalette) RaiseGIFError(sNoColorTable);
    TFlagGuard guard(InGetPalette);
    if (CachedBitmap && !CachedBitmap->Palette().IsEmpty()) return &CachedBitmap->Palette();
    if (PaletteHandle) return PaletteHandle.get();
    if (WantsDither()) {
        PaletteHandle = std::make_unique<TPalette>(CreateColorCubePalette());
        return PaletteHandle.get();
    }
    if (GlobalColorMap().Count > 0) {
        PaletteHandle = GlobalColorMap().MakePalette();
        return PaletteHandle.get();
    }
    if (Frames->Count() == 0) return nullptr;
    return Frames->GetSubImage(0)->GetPaletteHandle();
}

int TGIFImage::Add(const TBitmap& bitmap) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(bitmap);
    return Add(std::move(frame));
}

void TGIFImage::Assign(const TBitmap& bitmap) {
    Clear();
    Add(bitmap);
}

void TGIFImage::Assign(TGraphic& graphic) {
    if (auto* gif = dynamic_cast<TGIFImage*>(&graphic)) {
        Assign(static_cast<const TGIFImage*>(gif));
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) {
        Assign(*bitmap);
        return;
    }
    Clear();
    TBitmap bitmap;
    // Icons and metafiles are painted on an 8-bit bitmap first; other graphics are taken in true
    // colour first. When the first way fails, the other is tried.
    const bool paintFirst = dynamic_cast<TIcon*>(&graphic) || dynamic_cast<TMetafile*>(&graphic);
    try {
        if (paintFirst)
            PaintGraphicOnBitmap(bitmap, graphic);
        else
            DrawGraphicOnBitmap(bitmap, graphic);
    } catch (const Exception&) {
        if (paintFirst)
            DrawGraphicOnBitmap(bitmap, graphic);
        else
            PaintGraphicOnBitmap(bitmap, graphic);
    }
    Add(bitmap);
}

void PaintGraphicOnBitmap(TBitmap& bitmap, TGraphic& graphic) {
    DrawInFormat(bitmap, graphic, pf8bit);
}
