// Making a frame: a copy of another frame, or the pixels and colour table of a bitmap.
#include "gif/ColorReduction.h"
#include "gif/DIB.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A GIF descriptor holds 16-bit sizes.
constexpr int MaxGIFSize = 65535;

// Reports progress on the owning image, when there is one.
void Report(TGIFSubImage& frame, TProgressStage stage, int percent, bool redraw = false) {
    if (frame.Image) frame.Image->Progress(&frame, stage, uint8_t(percent), redraw, sProgressConverting);
}

// Progress before rows 0, 32, 64, ...: y * 100 / height to the nearest integer.
void RowProgress(TGIFSubImage& frame, int y) {
    if (y % 32 == 0)
        Report(frame, psRunning, int((int64_t(y) * 200 + frame.Height()) / (2 * int64_t(frame.Height()))));
}

void Import8BitRows(TGIFSubImage& frame, TDIBReader& reader) {
    const int width = frame.Width();
    uint8_t* out = frame.PixelData.get();
    for (int y = 0; y < frame.Height(); ++y, out += width) {
        RowProgress(frame, y);
        std::memcpy(out, reader.RowAddress(y), size_t(width));
    }
}

// 4-bit and 1-bit rows: indices packed from the high bits of each byte down.
template <int Bits> void ImportPackedRows(TGIFSubImage& frame, TDIBReader& reader) {
    constexpr int PerByte = 8 / Bits;
    constexpr uint8_t Mask = (1 << Bits) - 1;
    const int width = frame.Width();
    uint8_t* out = frame.PixelData.get();
    for (int y = 0; y < frame.Height(); ++y, out += width) {
        RowProgress(frame, y);
        const uint8_t* row = reader.RowAddress(y);
        for (int x = 0; x < width; ++x)
            out[x] = (row[x / PerByte] >> (8 - Bits * (x % PerByte + 1))) & Mask;
    }
}

// Colour to index of the colours added so far: open addressing over 24-bit colours. The local
// table receives every colour through AddUnique, in the order of first occurrence, so indices and
// table are those of a lookup per pixel.
class TColorIndexCache {
public:
    explicit TColorIndexCache(TGIFColorMap& map) : Map(map) { Keys.fill(Empty); }

    int IndexOf(uint32_t rgb) {
        if (rgb == LastColor) return LastIndex;
        uint32_t slot = Hash(rgb);
        while (Keys[slot] != Empty) {
            if (Keys[slot] == rgb) return Remember(rgb, Indices[slot]);
            slot = (slot + 1) & (Size - 1);
        }
        const int index = Map.AddUnique(TColor(rgb)); // a 257th colour raises here
        Keys[slot] = rgb;
        Indices[slot] = uint8_t(index);
        return Remember(rgb, index);
    }

private:
    static constexpr uint32_t Size = 1024;         // at most 256 colours: never more than a quarter full
    static constexpr uint32_t Empty = 0xFFFFFFFFu; // no 24-bit colour
    static uint32_t Hash(uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
    int Remember(uint32_t rgb, int index) {
        LastColor = rgb;
        LastIndex = index;
        return index;
    }

    TGIFColorMap& Map;
    std::array<uint32_t, Size> Keys;
    std::array<uint8_t, Size> Indices{};
    uint32_t LastColor = Empty;
    int LastIndex = 0;
};

// Device (B, G, R, X) and 24-bit (B, G, R) rows, read straight from the bitmap.
void ImportPixelColors(TGIFSubImage& frame, const TBitmap& bitmap) {
    const int width = frame.Width();
    const int step = bitmap.PixelFormat() == pf24bit ? 3 : 4;
    TColorIndexCache cache(*frame.LocalColorMap);
    uint8_t* out = frame.PixelData.get();
    for (int y = 0; y < frame.Height(); ++y, out += width) {
        RowProgress(frame, y);
        const uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, p += step)
            out[x] = uint8_t(cache.IndexOf(uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16));
    }
}

// Any other format: pixel by pixel through the bitmap's colour access.
void ImportPixelsByColor(TGIFSubImage& frame, const TBitmap& bitmap) {
    const int width = frame.Width();
    TColorIndexCache cache(*frame.LocalColorMap);
    uint8_t* out = frame.PixelData.get();
    for (int y = 0; y < frame.Height(); ++y, out += width) {
        RowProgress(frame, y);
        for (int x = 0; x < width; ++x)
            out[x] = uint8_t(cache.IndexOf(uint32_t(bitmap.GetPixel(x, y)) & 0xFFFFFF));
    }
}

} // namespace

void TGIFSubImage::Assign(const TGIFSubImage& source) {
    if (&source == this) return;
    Clear();
    if (source.IsEmpty()) return;
    Separator = source.Separator;
    FLeft = source.FLeft;
    FTop = source.FTop;
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    PackedFields = source.PackedFields;
    AllocatePixels();
    if (PixelData && source.PixelData)
        std::memcpy(PixelData.get(), source.PixelData.get(),
                    size_t(std::min(PixelDataSize, source.PixelDataSize)));
    LocalColorMap->Assign(*source.LocalColorMap);
    if (source.Extensions->Count() > 0) {
        // Each extension is rebuilt from its GIF form, so a graphic control extension becomes ours.
        TMemoryStream stream;
        source.Extensions->SaveToStream(stream);
        stream.SetPosition(0);
        Extensions->LoadFromStream(stream, this);
    }
    if (source.Bitmap) {
        NewBitmap();
        Bitmap->Assign(*source.Bitmap);
    }
}

void TGIFSubImage::Assign(const TBitmap& source) {
    Clear();
    if (source.Empty()) return;
    // The descriptor holds 16-bit sizes: larger bitmaps cannot become a frame.
    if (source.Width() > MaxGIFSize || source.Height() > MaxGIFSize) RaiseGIFError(sImageTooLarge);
    TPixelFormat format = PixelFormatOf(source);
    if (format == pfDevice || format == pf1bit || format == pf4bit || format == pf8bit) {
        NewBitmap();
        Bitmap->Assign(source);
    } else {
        const TReductionMethod method = Image ? Image->ReductionMethod : GIFDefaultReductionMethod;
        const TDitherKind dither = Image ? Image->DitherKind : GIFDefaultDitherKind;
        const int32_t bits = Image ? Image->QuantizerBits : GIFDefaultQuantizerBits;
        Bitmap = ReduceBitmapColors(source, method, dither, bits);
        format = PixelFormatOf(*Bitmap);
    }
    FWidth = uint16_t(Bitmap->Width());
    FHeight = uint16_t(Bitmap->Height());
    AllocatePixels();
    Report(*this, psStarting, 0);
    try {
        if (format == pf1bit || format == pf4bit || format == pf8bit) {
            TDIBReader reader(*Bitmap, format);
            LocalColorMap->ImportPalette(Bitmap->Palette());
            if (format == pf8bit)
                Import8BitRows(*this, reader);
            else if (format == pf4bit)
                ImportPackedRows<4>(*this, reader);
            else
                ImportPackedRows<1>(*this, reader);
        } else if (format == pfDevice || format == pf24bit) {
            ImportPixelColors(*this, *Bitmap);
        } else {
            ImportPixelsByColor(*this, *Bitmap);
        }
    } catch (...) {
        Report(*this, psEnding, 0, Image && Image->PaletteModified);
        throw;
    }
    Report(*this, psEnding, 100, Image && Image->PaletteModified);
}
