#pragma once
// The signature, logical screen descriptor and global colour table; and the trailer.
#include "gif/GIFColorMap.h"
#include "gif/GIFItem.h"

class TGIFHeader final : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    ~TGIFHeader() override;

    // 2 when the global table is sorted or the aspect ratio is not 0, else 1.
    uint8_t RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    // Copies the global table and the seven descriptor bytes.
    void Assign(const TGIFHeader& source);

    // Recomputes PackedFields from the colour tables of the header and the frames.
    void BuildPackedFields();
    int BitsPerPixel() const;
    int ColorResolution() const { return BitsPerPixel() - 1; }
    // Colour of entry BackgroundColorIndex of the global table.
    TColor BackgroundColor();

    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
    std::unique_ptr<TGIFGlobalColorMap> GlobalColorMap;
};

class TGIFTrailer final : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    // Writes 0x3B.
    void SaveToStream(TStream& stream) override;
    // A byte other than 0x3B warns "Invalid Image trailer"; no byte at all is fine.
    void LoadFromStream(TStream& stream) override;
};
