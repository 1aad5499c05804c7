/*
 * Gives GoogleTest cases small slice grids with predictable contents and one check of the grid's
 * whole state. A test usually takes a picture from PatternBitmap, divides it with Layout and marks
 * the cells with TagCells, then runs an operation and reads back sizes and tags. FakeHost takes
 * the place of the document window and records the calls a grid makes to it, answering
 * confirmations with a preset value. Invariants can be called after any step and describes the
 * first rule it finds broken.
 */
#pragma once
// Helpers for the slice grid tests: pattern pictures, a fake document window, layouts and the
// model's invariants.
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace slicegrid_test {

// The colour of pixel (x, y) in the pattern pictures (also made by tests/tools/make_documents.py).
inline TColor PatternColor(int x, int y) {
    // Each channel wraps at 256: pixel (40, 20) gives red 280 % 256 = 24, green 260 % 256 = 4 and
    // blue 180. Since 7 and 13 are odd, red repeats only every 256 columns and green every 256
    // rows, so a shifted slice shows up. Change the formula only together with the script.
    return RGB(static_cast<uint8_t>(x * 7 % 256), static_cast<uint8_t>(y * 13 % 256),
               static_cast<uint8_t>((x + y) * 3 % 256));
}

inline std::unique_ptr<TBitmap> PatternBitmap(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h, pfDevice);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(x, y, PatternColor(x, y));
    return b;
}

// The document window: records what the grids ask of it.
class FakeHost : public IDocumentHost {
public:
    struct Page {
        // Not owned. Compare these pointers, but do not follow them once the grid may have been
        // destroyed.
        TImageSliceGrid* Grid;
        std::string Caption;
    };
    std::vector<Page> Pages; // open tabs, in the order added
    std::vector<Page> Added; // every tab ever added
    std::vector<TImageSliceGrid*> Removed;
    std::vector<TImageSliceGrid*> Shown;
    std::vector<std::string> Questions;
    // Returned for every question until changed, so set it before the step that asks.
    TConfirmAnswer Answer = TConfirmAnswer::Yes;

    void AddSubDocPage(TImageSliceGrid& grid, const std::string& caption) override {
        Pages.push_back({&grid, caption});
        Added.push_back({&grid, caption});
    }
    void RemoveSubDocPage(TImageSliceGrid& grid) override {
        Removed.push_back(&grid);
        // Takes the tab out of Pages only; Added keeps its entry, so a test can still see that the
        // tab once existed.
        std::erase_if(Pages, [&](const Page& p) { return p.Grid == &grid; });
    }
    void ShowSubDocPage(TImageSliceGrid& grid) override { Shown.push_back(&grid); }
    TConfirmAnswer Confirm(const std::string& text) override {
        Questions.push_back(text);
        return Answer;
    }
};

// Includes the header column, so index i is grid column i and the first data width is at index 1.
inline std::vector<int> Widths(const TImageSliceGrid& g) {
    std::vector<int> v;
    for (int i = 0; i < g.ColCount(); ++i)
        v.push_back(g.ColWidths(i));
    return v;
}

inline std::vector<int> Heights(const TImageSliceGrid& g) {
    std::vector<int> v;
    for (int i = 0; i < g.RowCount(); ++i)
        v.push_back(g.RowHeights(i));
    return v;
}

// Gives a grid with a picture the data column widths and row heights (adding up to the picture).
inline void Layout(TImageSliceGrid& g, const std::vector<int>& widths, const std::vector<int>& heights) {
    // One more than the data sizes, for the header: widths {50, 60} make three columns. The counts
    // come first so that the columns and rows being sized exist.
    g.SetColCount(static_cast<int>(widths.size()) + 1);
    g.SetRowCount(static_cast<int>(heights.size()) + 1);
    for (size_t i = 0; i < widths.size(); ++i)
        g.SetColWidths(static_cast<int>(i) + 1, widths[i]);
    for (size_t i = 0; i < heights.size(); ++i)
        g.SetRowHeights(static_cast<int>(i) + 1, heights[i]);
    // Has to come last, because it brings the size caches, which Invariants compares with the live
    // sizes, up to date.
    g.StoreCellSizes();
}

// Marks every cell with its own position, so moves of cells can be followed.
inline void TagCells(TImageSliceGrid& g) {
    // Header cells are tagged as well. The row comes first, so row 2, column 1 holds "2,1".
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c)
            g.CellContents[size_t(r)][size_t(c)].ImgText = std::to_string(r) + "," + std::to_string(c);
}

inline std::string Tag(const TImageSliceGrid& g, int row, int col) {
    return g.CellContents[size_t(row)][size_t(col)].ImgText;
}

// The geometry, cache and table invariants, and the option set that goes with HasSubDocs.
inline ::testing::AssertionResult Invariants(const TImageSliceGrid& g) {
    // Without a picture there is no total to compare with. With one, the data columns and rows
    // must cover it exactly, headers not counted; the 64-bit sums cannot overflow on large sizes.
    if (g.Image) {
        int64_t w = 0, h = 0;
        for (int i = 1; i < g.ColCount(); ++i)
            w += g.ColWidths(i);
        for (int i = 1; i < g.RowCount(); ++i)
            h += g.RowHeights(i);
        if (w != g.Image->Width() || h != g.Image->Height())
            return ::testing::AssertionFailure() << "sizes add up to " << w << "x" << h << ", picture "
                                                 << g.Image->Width() << "x" << g.Image->Height();
    }
    // The lengths are checked before the loops below index the caches, so a short cache is
    // reported instead of being read past its end.
    if (g.ColWidthCache.size() != size_t(g.ColCount()) || g.RowHeightCache.size() != size_t(g.RowCount()))
        return ::testing::AssertionFailure() << "cache lengths";
    for (int i = 0; i < g.ColCount(); ++i)
        if (g.ColWidthCache[size_t(i)] != g.ColWidths(i))
            return ::testing::AssertionFailure() << "col cache " << i;
    for (int i = 0; i < g.RowCount(); ++i)
        if (g.RowHeightCache[size_t(i)] != g.RowHeights(i))
            return ::testing::AssertionFailure() << "row cache " << i;
    if (g.CellContents.size() != size_t(g.RowCount())) return ::testing::AssertionFailure() << "table rows";
    bool any = false;
    for (size_t r = 0; r < g.CellContents.size(); ++r) {
        if (g.CellContents[r].size() != size_t(g.ColCount()))
            return ::testing::AssertionFailure() << "table row " << r;
        for (size_t c = 0; c < g.CellContents[r].size(); ++c) {
            const TCellContents& cell = g.CellContents[r][c];
            // The flag and the pointer must agree in both directions.
            if (cell.IsSubDoc != (cell.SubDoc != nullptr))
                return ::testing::AssertionFailure() << "cell " << r << "," << c << " flag without grid";
            if (cell.IsSubDoc && (r == 0 || c == 0))
                return ::testing::AssertionFailure() << "header sub-document";
            any = any || cell.IsSubDoc;
        }
    }
    // HasSubDocs is compared with a fresh count over all cells, so it must be updated whenever a
    // sub-document is added or removed.
    if (g.HasSubDocs != any) return ::testing::AssertionFailure() << "HasSubDocs";
    // The grid may offer sizing only while it has no sub-documents; the option set has to change
    // together with HasSubDocs.
    if (g.Options() != (any ? TImageSliceGrid::LineOptions : TImageSliceGrid::SizingOptions))
        return ::testing::AssertionFailure() << "options";
    // The current cell has to be a data cell, never in a header, so the grid needs at least one
    // data column and one data row to pass.
    if (g.Col() < 1 || g.Col() >= g.ColCount() || g.Row() < 1 || g.Row() >= g.RowCount())
        return ::testing::AssertionFailure() << "current cell";
    return ::testing::AssertionSuccess();
}

} // namespace slicegrid_test
