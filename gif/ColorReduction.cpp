/*
 * Turns a bitmap into palette indices, or into a plain 24-bit copy when no reduction is wanted.
 * The method first yields a palette and then the lookup that fits it, and the dither kind picks
 * the mapper that drives the lookup. Pixels run from a 24-bit reader through the mapper into a
 * writer's buffer, which reaches the result only when the writer is released.
 */
#include "gif/ColorReduction.h"

#include "gif/ColorLookup.h"
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "gif/Palettes.h"

namespace {

TPalette MethodPalette(TReductionMethod method, TDIBReader& reader, int32_t bits) {
    switch (method) {
    case rdStock20:
        return StockDefaultPalette();
    case rdHalftone:
        return ScreenHalftonePalette();
    case rdFourGrays:
        return CreateFourGrayPalette();
    case rdBlackWhite:
        return CreateBlackWhitePalette();
    case rdGrayRamp:
        return CreateGrayRampPalette();
    case rdColorCube:
        return CreateColorCubePalette();
    case rdOctree:
        // The shift gives the number of colours: 0 bits make 1, 3 bits make 8, 8 bits make 256.
        // The caller has already checked that range.
        return QuantizedPalette(reader, 1 << bits, 8, false);
    case rdOctreeStock:
        return QuantizedPalette(reader, 256, 8, true);
    case rdNone:
        break;
    }
    RaiseGIFError(sUnsupportedObject);
}

// The three computing lookups go only with the palettes whose index order they assume; the
// remaining methods need a real search.
std::unique_ptr<TColorLookup> MethodLookup(TReductionMethod method, const TPalette& palette) {
    switch (method) {
    case rdBlackWhite:
        return std::make_unique<TMonochromeLookup>(palette);
    case rdGrayRamp:
        return std::make_unique<TGrayScaleLookup>(palette);
    case rdColorCube:
        return std::make_unique<TNetscapeColorLookup>(palette);
    default:
        return std::make_unique<TFastColorLookup>(palette);
    }
}

} // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(const TBitmap& source, TReductionMethod method,
                                            TDitherKind dither, int32_t bits) {
    auto result = std::make_unique<TBitmap>();
    if (method == rdNone) {
        result->Assign(source);
        ApplyPixelFormat(*result, pf24bit);
        return result;
    }
    if (method > rdOctreeStock) RaiseGIFError(sUnsupportedObject);
    // A palette has room for 256 entries.
    if (method == rdOctree && (bits < 0 || bits > 8)) RaiseGIFError("Invalid quantizer bit count");

    result->SetPixelFormat(pf8bit);
    result->SetSize(source.Width(), source.Height());
    result->SetPalette(TPalette());

    // The reader converts a copy, so the caller's bitmap keeps its format.
    TBitmap work;
    work.Assign(source);
    TDIBReader reader(work, pf24bit);

    // The octree methods read the whole picture here, so the reader's rows are passed over twice,
    // once for the palette and once for the mapping.
    const TPalette palette = MethodPalette(method, reader, bits);
    result->SetPalette(palette);
    const std::unique_ptr<TColorLookup> lookup = MethodLookup(method, palette);
    // A palette without colours maps nothing: fail rather than return a blank picture.
    if (lookup->ColorCount == 0) RaiseGIFError(sColorTableEmpty);

    std::unique_ptr<TDitherEngine> mapper;
    if (dither == dkFloydSteinberg)
        mapper = std::make_unique<TFloydSteinbergEngine>(source.Width(), *lookup);
    else
        mapper = std::make_unique<TDitherEngine>(source.Width(), *lookup);

    // The writer builds its buffer from the bitmap at the first RowAddress call, so size and
    // palette must be set before the loop.
    TDIBWriter writer(*result, pf8bit);
    const int height = source.Height();
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = reader.RowAddress(y);
        uint8_t* dst = writer.RowAddress(y);
        // The mapper decides which column comes next, because every second row runs from right to
        // left. Source and target use the same x, so the picture is not mirrored.
        while (mapper->Position >= 0 && mapper->Position < mapper->RowWidth) {
            const int x = mapper->Position;
            const uint8_t* p = src + 3 * x;
            uint8_t r, g, b;
            dst[x] = mapper->MapPixel(p[2], p[1], p[0], r, g, b);
        }
        mapper->NextRow();
    }
    // Released by hand so that a failure to store the pixels reaches the caller; the destructor
    // would swallow it.
    writer.Release();
    return result;
}
