#pragma once
// Colour tables: up to 256 RGB entries in the order pixel indices refer to them.
#include "gif/GIFException.h"
#include "platform/base/Types.h"

#include <memory>
#include <vector>

class TStream;
class TPalette;
class TGIFHeader;
class TGIFSubImage;

struct TGIFColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

class TGIFColorMap : public TGIFObject {
public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default; // owners call Changed when they let a table go
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    // Frees the entries; Count and Capacity 0, Sorted false. No change signal.
    void Clear();
    // The colour value's three low bytes: red, green, blue; the high byte is ignored.
    static TGIFColor ColorToTriplet(TColor color);
    static TColor TripletToColor(uint8_t red, uint8_t green, uint8_t blue);
    // Grows the allocation to 16, or n rounded up to a multiple of 32, at most 256.
    void EnsureCapacity(int n);
    // BitsForColorCount of Count: 0 for an empty table.
    int BitsPerPixel() const;
    // Index of an equal entry or -1: sorted tables search from the first entry, others from the last.
    int FindColor(TColor color) const;
    // Index of the colour, adding it when absent; a 257th colour raises "Color table overflow".
    int AddUnique(TColor color);
    // Colour of an entry; an index outside warns "Invalid color index" and yields entry 0
    // ("Color table is empty" when there is none).
    TColor Colors(int index);
    // The GIF form: Count entries, then black ones up to 2^BitsPerPixel; nothing when empty.
    void WriteTable(TStream& stream) const;
    // Reads exactly n entries ("Premature end of data"); Count is set only when all came.
    void ReadTable(TStream& stream, int n);
    // Copy of another table (capacity, count, sorted flag, entries); signals the change.
    void Assign(const TGIFColorMap& source);
    // Reorders the table by the frame's use of each colour, renumbering its pixels.
    bool SortByUsage(TGIFSubImage& frame, bool dropUnused);

    // Palette side (defined with the palettes): the first entries of a palette, at most 256;
    // signals the change unless the palette is empty.
    void ImportPalette(const TPalette& palette);
    // A palette of the Count entries with PC_NOCOLLAPSE; null for an empty table.
    std::unique_ptr<TPalette> MakePalette() const;

    virtual void Warning(uint8_t level, const std::string& message) = 0;
    virtual bool Optimize() = 0;
    // Tells the owner that the colours changed, so it drops what it derived from them.
    virtual void Changed() = 0;

    int Count = 0;
    int Capacity = 0;
    bool Sorted = false;
    // Capacity entries; those from Count on are not in use.
    std::vector<TGIFColor> Triplets;
};

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* owner) : OwnerHeader(owner) {}
    void Warning(uint8_t level, const std::string& message) override;
    bool Optimize() override;
    void Changed() override;
    TGIFHeader* OwnerHeader; // not owned
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* owner) : OwnerFrame(owner) {}
    void Warning(uint8_t level, const std::string& message) override;
    bool Optimize() override;
    void Changed() override;
    TGIFSubImage* OwnerFrame; // not owned
};
