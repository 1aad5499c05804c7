/*
 * Derives a palette from a picture by sorting its pixels into a tree, where one bit of red, green
 * and blue picks the branch at each level. When the leaves outnumber the capacity, the children of
 * a deepest inner node are folded into it. The average colours of the remaining leaves become the
 * palette entries. An inner node is owned by its parent but also linked into the list of its
 * level, so it must leave that list before it becomes a leaf.
 */
#include "gif/ColorReduction.h"
#include "gif/DIB.h"
#include "gif/GIFException.h"
#include "gif/Palettes.h"

#include <algorithm>

TColorQuantizer::TColorQuantizer(int capacity, int depth) : Capacity(capacity), Depth(depth) {
    // The colour table has 256 slots, and a channel has 8 bits, which also bounds the list heads
    // at levels 0 to 7.
    if (capacity < 1 || capacity > 256 || depth < 1 || depth > 8)
        RaiseGIFError("Invalid quantizer bit count");
}

TColorQuantizer::~TColorQuantizer() = default;

bool TColorQuantizer::ScanImage(TDIBReader& reader) {
    const int width = reader.Width(), height = reader.Height();
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = reader.RowAddress(y);
        for (int x = 0; x < width; ++x, p += 3) {
            InsertColor(p[2], p[1], p[0]);
            // One merge may not be enough: folding a node with a single child leaves the number of
            // leaves as it was.
            while (LeafCount > Capacity)
                MergeDeepest();
        }
    }
    return true;
}

void TColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue) {
    InsertColor(Root, red, green, blue, 0);
}

void TColorQuantizer::InsertColor(std::unique_ptr<TOctreeNode>& node, uint8_t red, uint8_t green,
                                  uint8_t blue, int level) {
    if (!node) {
        node = std::make_unique<TOctreeNode>();
        if (level == Depth) {
            node->Leaf = true;
            ++LeafCount;
        } else {
            // New inner nodes go to the front of their level's list, so the newest one is merged
            // first.
            node->NextReducible = ReducibleByLevel[size_t(level)];
            ReducibleByLevel[size_t(level)] = node.get();
        }
    }
    // A merged node also stops the descent here, so later colours of its branch join its average
    // instead of growing new children.
    if (node->Leaf) {
        ++node->Count;
        node->SumR += red;
        node->SumG += green;
        node->SumB += blue;
        return;
    }
    const int shift = 7 - level;
    const int mask = 0x80 >> level;
    // For (200, 100, 50) the top bits are 1, 0, 0, giving child 4; the next bits are 1, 1, 0,
    // giving child 6.
    const int child = ((red & mask) >> shift) * 4 + ((green & mask) >> shift) * 2 + ((blue & mask) >> shift);
    InsertColor(node->Children[size_t(child)], red, green, blue, level + 1);
}

void TColorQuantizer::MergeDeepest() {
    // At the deepest level with a list entry, all children are leaves, since an inner child would
    // be listed one level further down. Deleting them therefore leaves no dangling list pointer
    // and loses no deeper sums.
    int level = Depth - 1;
    while (level > 0 && !ReducibleByLevel[size_t(level)])
        --level;
    TOctreeNode* node = ReducibleByLevel[size_t(level)];
    if (!node) return;
    ReducibleByLevel[size_t(level)] = node->NextReducible;
    node->NextReducible = nullptr;
    int merged = 0;
    int64_t r = 0, g = 0, b = 0;
    for (auto& child : node->Children) {
        if (!child) continue;
        node->Count += child->Count;
        r += child->SumR;
        g += child->SumG;
        b += child->SumB;
        child.reset();
        ++merged;
    }
    node->Leaf = true;
    node->SumR = r;
    node->SumG = g;
    node->SumB = b;
    // The node itself becomes a leaf, so folding three children lowers the count by two.
    LeafCount -= merged - 1;
}

int TColorQuantizer::FillColorTable(std::array<std::array<uint8_t, 4>, 256>& table) const {
    int index = 0;
    if (Root) CollectLeaves(*Root, table, index);
    return index;
}

void TColorQuantizer::CollectLeaves(const TOctreeNode& node, std::array<std::array<uint8_t, 4>, 256>& table,
                                    int& index) const {
    if (node.Leaf) {
        if (index >= 256) return;
        auto& e = table[size_t(index++)];
        if (node.Count == 0) {
            e = {0, 0, 0, 0};
        } else {
            e = {uint8_t(node.SumB / node.Count), uint8_t(node.SumG / node.Count),
                 uint8_t(node.SumR / node.Count), 0};
        }
        return;
    }
    for (const auto& child : node.Children)
        if (child) CollectLeaves(*child, table, index);
}

TPalette QuantizedPalette(TDIBReader& reader, int colors, int depth, bool withSystemColors) {
    if (colors < 1 || colors > 256) RaiseGIFError("Invalid quantizer bit count");
    std::vector<TPaletteEntry> entries(static_cast<size_t>(withSystemColors ? 256 : colors));
    int first = 0;
    if (withSystemColors) {
        const TPalette& stock = StockDefaultPalette();
        for (int i = 0; i < 10; ++i) {
            entries[size_t(i)] = stock[i];
            entries[size_t(246 + i)] = stock[10 + i];
        }
        // The stock colours take 20 of the 256 entries, so the requested number is replaced and
        // the optimised ones fill entries 10 to 245.
        colors = 236;
        first = 10;
    }
    std::array<std::array<uint8_t, 4>, 256> table{};
    {
        TColorQuantizer quantizer(colors, depth);
        quantizer.ScanImage(reader);
        quantizer.FillColorTable(table);
    }
    // A picture with fewer leaves than colours leaves zeroed table rows, so the palette keeps its
    // full length and is padded with black.
    for (int i = 0; i < colors; ++i) {
        const auto& q = table[size_t(i)];
        entries[size_t(first + i)] = TPaletteEntry{q[2], q[1], q[0], 0};
    }
    return TPalette(std::move(entries));
}

TPalette QuantizedPaletteOfBitmap(const TBitmap& bitmap, int colors, int depth, bool withSystemColors) {
    // The reader converts the bitmap it is given, so it works on a copy and the caller's stays as
    // it was.
    TBitmap copy;
    copy.Assign(bitmap);
    TDIBReader reader(copy, pf24bit);
    return QuantizedPalette(reader, colors, depth, withSystemColors);
}
