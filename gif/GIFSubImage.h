#pragma once
// One frame: image descriptor, local colour table, extensions, pixels (one byte per pixel, rows top
// to bottom with nothing between them) and the caches that rendering builds from it.
#include "gif/GIFColorMap.h"
#include "gif/GIFItem.h"
#include "platform/base/Types.h"

#include <cstdlib>
#include <memory>
#include <string>

class TBitmap;
class TCanvas;
class TPalette;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFSubImage;

// The extension blocks in front of a frame's image.
class TGIFExtensionList final : public TGIFList {
public:
    using TGIFList::TGIFList;
    // Reads extension blocks up to the byte that ends them, which it leaves in the stream.
    void LoadFromStream(TStream& stream, TGIFObject* parent) override;
    TGIFExtension* GetExtension(int index) const;
};

struct TGIFFreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using TGIFPixelBuffer = std::unique_ptr<uint8_t[], TGIFFreeDeleter>;

class TGIFSubImage final : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;

    // --- GIF data (GIFSubImage.cpp, LZWDecoder.cpp, GIFWriter.cpp) ---
    // Frees extensions, local table and pixels; Width and Height 0; drops bitmap and mask.
    void Clear();
    uint16_t Left() const { return FLeft; }
    uint16_t Top() const { return FTop; }
    uint16_t Width() const { return FWidth; }
    uint16_t Height() const { return FHeight; }
    // Setting a size changes the field only; the pixels are reallocated by AllocatePixels.
    void SetLeft(uint16_t value) { FLeft = value; }
    void SetTop(uint16_t value) { FTop = value; }
    void SetWidth(uint16_t value) { FWidth = value; }
    void SetHeight(uint16_t value) { FHeight = value; }
    bool Interlaced() const { return (PackedFields & 0x40) != 0; }
    void SetInterlaced(bool value);
    int BitsPerPixel() const;
    int ColorResolution() const { return BitsPerPixel() - 1; }
    void BuildPackedFields();
    // 2 when the local table is sorted or the frame has an extension, else 1.
    uint8_t RequiredVersion() const override;
    // Width x Height bytes, zero-filled; "Image is too large" above 2^28 pixels.
    void AllocatePixels();
    bool IsEmpty() const;
    // The local table when it has entries, else the global one when it has, else the local one.
    TGIFColorMap& EffectiveColorMap();
    // The frame's graphic control extension marks a transparent colour.
    bool HasTransparency() const;
    // Transparent index of the frame's graphic control extension (0 without one).
    uint8_t TransparentColorIndex() const;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void LoadFromFile(const std::string& fileName);
    // Reads the image data (code size, sub-blocks, terminator) into the pixels.
    void Decompress(TStream& stream);
    // Writes the image data with the encoder the image's Compression chooses.
    void Compress(TStream& stream);

    // --- Caches (GIFSubImage.cpp) ---
    void ReleaseBitmap();
    void NewBitmap();
    void ReleaseMask();
    // Replaces the cached palette; drops the bitmap when its palette differs.
    void SetPaletteHandle(std::unique_ptr<TPalette> palette);

    // --- Palette and bitmap side (defined with the bitmap import) ---
    // The frame's palette: the bitmap's, the cached one, the colour cube when dithering, one made
    // from the local table, or the image's. Null when there is none.
    const TPalette* GetPaletteHandle();
    // Copy of another frame (descriptor, pixels, local table, extensions, bitmap).
    void Assign(const TGIFSubImage& source);
    // A frame made from a bitmap; "Color table overflow" beyond 256 colours.
    void Assign(const TBitmap& source);

    // --- Drawing side (defined with rendering) ---
    TBitmap* GetBitmap();
    bool HasBitmap() const { return Bitmap != nullptr; }
    std::unique_ptr<TBitmap> RenderDithered();
    std::unique_ptr<TBitmap> RenderPlain();
    bool MaskAvailable();
    void AssignTo(TBitmap& destination);
    void Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    void DrawInRect(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    TRect ScaleRect(const TRect& rect) const;

    std::unique_ptr<TBitmap> Bitmap; // rendered bitmap
    std::unique_ptr<TBitmap> Mask;   // one-bit transparency mask
    bool MaskStale = true;
    std::unique_ptr<TPalette> PaletteHandle; // cached palette
    TGIFPixelBuffer PixelData;               // Width x Height indices, or null
    int64_t PixelDataSize = 0;
    std::unique_ptr<TGIFLocalColorMap> LocalColorMap;
    // Image descriptor; always written with the separator 0x2C.
    uint8_t Separator = 0x2C;
    uint16_t FLeft = 0;
    uint16_t FTop = 0;
    uint16_t FWidth = 0;
    uint16_t FHeight = 0;
    uint8_t PackedFields = 0;
    std::unique_ptr<TGIFExtensionList> Extensions;
    // The first graphic control extension created on the frame while it had none; not owned.
    TGIFGraphicControlExtension* GraphicControlExtension = nullptr;
};
