// The frame's palette for drawing.
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "gif/Palettes.h"

// A palette made here is cached in PaletteHandle and reused until replaced, whereas the image's
// palette is passed through uncached. The caller gets a borrowed pointer and must not delete it.
const TPalette* TGIFSubImage::GetPaletteHandle() {
    if (Bitmap && !Bitmap->Palette().IsEmpty()) return &Bitmap->Palette();
    if (PaletteHandle) return PaletteHandle.get();
    if (Image && Image->WantsDither()) {
        PaletteHandle = std::make_unique<TPalette>(CreateColorCubePalette());
        return PaletteHandle.get();
    }
    if (LocalColorMap->Count > 0) {
        PaletteHandle = LocalColorMap->MakePalette();
        return PaletteHandle.get();
    }
    return Image ? Image->GetPalette() : nullptr;
}
