// The document reader: any bytes load as a main document or as a sub-document block, or are refused
// with an Exception. A grid that loads keeps the model's invariants, and saving and reading it again
// gives the same sizes and cells.
#include "core/DocFile.h"
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "platform/base/Exceptions.h"
#include "platform/io/Streams.h"

#include <cstdlib>

namespace {

// Counts the open sub-document pages. Adding and removing must balance, so a refused load has to
// bring pages back to 0.
struct Host : IDocumentHost {
    int pages = 0;
    void AddSubDocPage(TImageSliceGrid&, const std::string&) override { ++pages; }
    void RemoveSubDocPage(TImageSliceGrid&) override { --pages; }
    void ShowSubDocPage(TImageSliceGrid&) override {}
    TConfirmAnswer Confirm(const std::string&) override { return TConfirmAnswer::Yes; }
};

// Uses abort rather than assert, so the checks also hold in builds with NDEBUG and libFuzzer sees
// a crash.
void Check(bool ok) {
    if (!ok) std::abort();
}

// Row 0 and column 0 lie outside the picture: sizes are summed from 1, and no sub-document may sit
// there. Sub-document grids are checked by recursion.
void CheckGrid(const TImageSliceGrid& g) {
    // 64-bit sums, so that many large sizes cannot wrap round to the picture's size.
    int64_t w = 0, h = 0;
    for (int i = 1; i < g.ColCount(); ++i)
        w += g.ColWidths(i);
    for (int i = 1; i < g.RowCount(); ++i)
        h += g.RowHeights(i);
    Check(g.Image && w == g.Image->Width() && h == g.Image->Height());
    Check(g.CellContents.size() == size_t(g.RowCount()));
    Check(g.ColWidthCache.size() == size_t(g.ColCount()) && g.RowHeightCache.size() == size_t(g.RowCount()));
    bool any = false;
    for (size_t r = 0; r < g.CellContents.size(); ++r) {
        Check(g.CellContents[r].size() == size_t(g.ColCount()));
        for (size_t c = 0; c < g.CellContents[r].size(); ++c) {
            const TCellContents& cell = g.CellContents[r][c];
            Check(cell.IsSubDoc == (cell.SubDoc != nullptr));
            Check(!cell.IsSubDoc || (r > 0 && c > 0 && !g.IsSubDocGrid));
            if (cell.SubDoc) CheckGrid(*cell.SubDoc);
            any = any || cell.IsSubDoc;
        }
    }
    // The flag must agree with the cells both ways: set with no sub-document fails just as unset
    // with one.
    Check(g.HasSubDocs == any);
}

bool SameLayout(const TImageSliceGrid& a, const TImageSliceGrid& b) {
    // Comes first because equal lengths here are what allow b to be indexed with a's rows and
    // columns below.
    if (a.ColWidthCache != b.ColWidthCache || a.RowHeightCache != b.RowHeightCache) return false;
    for (size_t r = 0; r < a.CellContents.size(); ++r)
        for (size_t c = 0; c < a.CellContents[r].size(); ++c) {
            const TCellContents& x = a.CellContents[r][c];
            const TCellContents& y = b.CellContents[r][c];
            if (x.HREF != y.HREF || x.ImgText != y.ImgText || x.HasHREF != y.HasHREF ||
                x.HasImgText != y.HasImgText || x.IsSubDoc != y.IsSubDoc)
                return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a main document.
    {
        // Declared before owner, so it is destroyed after the grids that may still call it.
        Host host;
        TGridOwner owner(&host);
        TImageSliceGrid& g = owner.CreateGrid();
        bool loaded = false;
        try {
            TBytesReadStream in(data, int64_t(size));
            g.LoadFromStream(in);
            loaded = true;
        } catch (const Exception&) {
            // A refused load must undo everything: no picture, no pages, and only the grid created
            // above.
            Check(!g.Image && host.pages == 0 && owner.GridCount() == 1);
        }
        // A 1024 x 1024 picture is the largest square checked; bigger ones only have to load.
        if (loaded && int64_t(g.Image->Width()) * g.Image->Height() <= (1 << 20)) {
            CheckGrid(g);
            TMemoryStream saved;
            g.SaveToStream(saved);
            saved.SetPosition(0);
            TImageSliceGrid& again = owner.CreateGrid();
            // Outside the try: what was just saved must load, so an exception here ends the run as
            // a failure.
            again.LoadFromStream(saved);
            Check(SameLayout(g, again));
        }
    }
    // As the block of a sub-document over a 30 x 20 cell.
    {
        TImageSliceGrid parent(nullptr);
        TBitmap picture(30, 20);
        parent.SetImage(picture);
        TBytesReadStream in(data, int64_t(size));
        try {
            parent.AddSubDocument(1, 1, &in);
            CheckGrid(parent);
        } catch (const Exception&) {
            // A refused block must leave the parent's cell plain.
            Check(!parent.HasSubDocs && !parent.CellContents[1][1].IsSubDoc);
        }
    }
    return 0;
}
