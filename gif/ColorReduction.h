#pragma once
// Colour reduction: a bitmap deeper than 8 bits becomes an 8-bit bitmap with the palette of a
// reduction method, its pixels mapped by a dither kind. Also the octree quantiser.
#include "gif/GIFTypes.h"
#include "platform/graphics/Graphics.h"

#include <array>
#include <cstdint>
#include <memory>

class TDIBReader;

// A new 8-bit bitmap with the method's palette, or a 24-bit copy for rdNone. Bits (0..8) is the
// octree's bit count; the source is left unchanged.
std::unique_ptr<TBitmap> ReduceBitmapColors(const TBitmap& source, TReductionMethod method,
                                            TDitherKind dither, int32_t bits);

// An optimised palette of the reader's picture: colours entries, or 256 with the 20 stock colours
// around 236 optimised ones (entries 0..9 and 246..255).
TPalette QuantizedPalette(TDIBReader& reader, int colors, int depth, bool withSystemColors);
// The same over a bitmap, read through a 24-bit reader on a copy.
TPalette QuantizedPaletteOfBitmap(const TBitmap& bitmap, int colors, int depth, bool withSystemColors);

struct TOctreeNode {
    bool Leaf = false;
    // Pixels gathered and their channel sums; 64 bits, so large pictures cannot overflow.
    int64_t Count = 0;
    int64_t SumR = 0;
    int64_t SumG = 0;
    int64_t SumB = 0;
    TOctreeNode* NextReducible = nullptr;
    // Child index = red bit * 4 + green bit * 2 + blue bit.
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

class TColorQuantizer {
public:
    // At most capacity leaves (at least 1); leaves sit at level depth (1..8).
    TColorQuantizer(int capacity, int depth);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Every pixel of the reader's 24-bit rows, merging after each one so LeafTotal <= Capacity.
    bool ScanImage(TDIBReader& reader);
    void InsertColor(uint8_t red, uint8_t green, uint8_t blue);
    // Leaf colours in depth-first order as (blue, green, red, 0), from entry 0; returns how many.
    int FillColorTable(std::array<std::array<uint8_t, 4>, 256>& table) const;
    int LeafTotal() const { return LeafCount; }

private:
    void InsertColor(std::unique_ptr<TOctreeNode>& node, uint8_t red, uint8_t green, uint8_t blue, int level);
    void MergeDeepest();
    void CollectLeaves(const TOctreeNode& node, std::array<std::array<uint8_t, 4>, 256>& table,
                       int& index) const;

    std::unique_ptr<TOctreeNode> Root;
    int LeafCount = 0;
    std::array<TOctreeNode*, 8> ReducibleByLevel{};
    int Capacity;
    int Depth;
};
