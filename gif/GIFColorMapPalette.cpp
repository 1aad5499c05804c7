// Colour tables to and from palettes.
#include "gif/GIFColorMap.h"
#include "gif/Palettes.h"
#include "platform/graphics/Graphics.h"

#include <algorithm>

// Copies colours between a table and a palette entry by entry in index order, so an index refers
// to the same colour on both sides.
void TGIFColorMap::ImportPalette(const TPalette& palette) {
    Clear();
    const int n = std::min(palette.Count(), 256);
    // Returning after Clear means an empty palette still wipes the old entries, though Changed is
    // not called.
    if (n == 0) return;
    EnsureCapacity(n);
    for (int i = 0; i < n; ++i)
        Triplets[size_t(i)] = TGIFColor{palette[i].peRed, palette[i].peGreen, palette[i].peBlue};
    Count = n;
    Changed();
}

std::unique_ptr<TPalette> TGIFColorMap::MakePalette() const {
    if (Count == 0) return nullptr;
    std::vector<TPaletteEntry> entries;
    entries.reserve(size_t(Count));
    for (int i = 0; i < Count; ++i) {
        const TGIFColor& c = Triplets[size_t(i)];
        entries.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, PC_NOCOLLAPSE});
    }
    return std::make_unique<TPalette>(std::move(entries));
}
