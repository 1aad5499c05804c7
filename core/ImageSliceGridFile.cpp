// Loading and saving the grid through its document file. Loading is all or nothing: the document is
// read and checked, and every sub-document grid built, before anything of this grid changes.
#include "core/DocFile.h"
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"

#include "platform/base/Exceptions.h"
#include "platform/io/Streams.h"

#include <utility>

namespace {

const char* const CutLinesDoNotFit = "The document's cut lines do not fit its picture";

// Sizes and cells ready to be taken over by a grid.
struct TLayout {
    std::vector<int32_t> Heights;
    std::vector<int32_t> Widths;
    TCellTable Cells;
};

bool AnyNegative(const std::vector<int32_t>& sizes) {
    for (int32_t v : sizes)
        if (v < 0) return true;
    return false;
}

int64_t DataSum(const std::vector<int32_t>& sizes) {
    int64_t s = 0;
    for (size_t i = 1; i < sizes.size(); ++i)
        s += sizes[i];
    return s;
}

// Lets the last entry absorb what the data entries lack or exceed of total; false when it would go
// below 0.
bool Absorb(std::vector<int32_t>& sizes, int64_t total) {
    int64_t last = sizes.back() + total - DataSum(sizes);
    if (last < 0) return false;
    sizes.back() = static_cast<int32_t>(last);
    return true;
}

// A sub-document block made to fit a picture of width x height: the last column and row absorb a
// difference; when that is not enough the block becomes one slice, keeping the cells that still
// exist. Sub-documents do not nest: flags in the block are cleared.
TLayout RepairSubDocLayout(TLMDocument& doc, int width, int height) {
    TLayout out{doc.RowHeights, doc.ColWidths, std::move(doc.CellContents)};
    for (auto& line : out.Cells)
        for (TCellContents& cell : line) {
            cell.IsSubDoc = false;
            cell.SubDoc = nullptr;
        }
    bool fits = out.Heights.size() >= 2 && out.Widths.size() >= 2 && !AnyNegative(out.Heights) &&
                !AnyNegative(out.Widths);
    if (fits) fits = Absorb(out.Widths, width) && Absorb(out.Heights, height);
    if (fits) return out;

    auto header = [](const std::vector<int32_t>& sizes) {
        return !sizes.empty() && sizes[0] >= 0 ? sizes[0] : TImageSliceGrid::HeaderSize;
    };
    TLayout slice{{header(doc.RowHeights), height}, {header(doc.ColWidths), width}, {}};
    slice.Cells.assign(2, std::vector<TCellContents>(2));
    for (size_t r = 0; r < 2 && r < out.Cells.size(); ++r)
        for (size_t c = 0; c < 2 && c < out.Cells[r].size(); ++c)
            slice.Cells[r][c] = out.Cells[r][c];
    return slice;
}

} // namespace

void TImageSliceGrid::FillDocument(TLMDocument& doc) const {
    for (int i = 0; i < RowCount(); ++i)
        doc.SetRowHeight(i, RowHeightCache[static_cast<size_t>(i)]);
    for (int i = 0; i < ColCount(); ++i)
        doc.SetColWidth(i, ColWidthCache[static_cast<size_t>(i)]);
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            doc.SetCell(r, c, CellContents[static_cast<size_t>(r)][static_cast<size_t>(c)]);
}

void TImageSliceGrid::SaveToFile(const std::string& path) {
    TLMDocument doc(RowCount(), ColCount());
    doc.Image = Image.get();
    FillDocument(doc);
    // Writing the blocks clears the sub-document grids' flags; a failed save puts them back.
    std::vector<std::pair<TImageSliceGrid*, bool>> subs;
    for (const auto& line : CellContents)
        for (const TCellContents& cell : line)
            if (cell.IsSubDoc && cell.SubDoc) subs.emplace_back(cell.SubDoc, cell.SubDoc->Modified);
    try {
        doc.SaveToFile(path);
    } catch (...) {
        for (auto& [grid, modified] : subs)
            grid->Modified = modified;
        throw;
    }
    Modified = false;
}

void TImageSliceGrid::SaveToStream(TStream& stream) {
    TLMDocument doc(RowCount(), ColCount());
    if (!IsSubDocGrid) doc.Image = Image.get();
    FillDocument(doc);
    doc.SaveToStream(stream);
    Modified = false;
}

void TImageSliceGrid::LoadFromFile(const std::string& path) {
    TLMDocument doc(1, 1);
    doc.LoadFromFile(path);
    LoadMainDocument(doc);
}

void TImageSliceGrid::LoadFromStream(TStream& stream) {
    TLMDocument doc(1, 1);
    // A sub-document keeps the picture cut from its cell: one in its block is passed over unread.
    doc.LoadFromStream(stream, !IsSubDocGrid);
    if (IsSubDocGrid)
        LoadSubDocBlock(doc);
    else
        LoadMainDocument(doc);
}

void TImageSliceGrid::TakeLayout(TLayoutData&& layout) {
    TGridUpdate update(*this);
    const int rows = static_cast<int>(layout.Heights.size());
    const int cols = static_cast<int>(layout.Widths.size());
    HasSubDocs = false;
    for (auto& line : CellContents)
        for (TCellContents& cell : line)
            ClearCellContents(cell);
    SetRowCount(rows);
    SetColCount(cols);
    for (int i = 0; i < rows; ++i)
        SetRowHeights(i, layout.Heights[static_cast<size_t>(i)]);
    for (int i = 0; i < cols; ++i)
        SetColWidths(i, layout.Widths[static_cast<size_t>(i)]);
    RowHeightCache = std::move(layout.Heights);
    ColWidthCache = std::move(layout.Widths);
    CellContents = std::move(layout.Cells);
    ApplySizingOptions();
}

void TImageSliceGrid::LoadSubDocBlock(TLMDocument& doc) {
    const int width = Image ? Image->Width() : 0;
    const int height = Image ? Image->Height() : 0;
    TLayout fitted = RepairSubDocLayout(doc, width, height);
    TakeLayout({std::move(fitted.Heights), std::move(fitted.Widths), std::move(fitted.Cells)});
    Modified = false;
}

void TImageSliceGrid::LoadMainDocument(TLMDocument& doc) {
    if (!doc.Image) throw Exception("The document has no picture");
    const int rows = doc.GetRowCount();
    const int cols = doc.GetColCount();
    if (rows < 2 || cols < 2) throw Exception("The document has no slices");
    if (AnyNegative(doc.RowHeights) || AnyNegative(doc.ColWidths) ||
        DataSum(doc.ColWidths) != doc.Image->Width() || DataSum(doc.RowHeights) != doc.Image->Height())
        throw Exception(CutLinesDoNotFit);
    std::unique_ptr<TBitmap> picture = doc.TakeImage();

    // Build every sub-document first, from the new picture and sizes.
    struct TStaged {
        int Row;
        int Col;
        std::unique_ptr<TImageSliceGrid> Grid;
    };
    std::vector<TStaged> staged;
    TCellTable cells = std::move(doc.CellContents);
    int64_t top = 0;
    for (int r = 0; r < rows; ++r) {
        int64_t left = 0;
        for (int c = 0; c < cols; ++c) {
            TCellContents& cell = cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int32_t w = doc.ColWidths[static_cast<size_t>(c)];
            const int32_t h = doc.RowHeights[static_cast<size_t>(r)];
            if (cell.IsSubDoc) {
                cell.IsSubDoc = false;
                if (!doc.SubDocData || doc.SubDocData->Remaining() < 4)
                    throw Exception("Invalid File Format");
                const int32_t size = doc.SubDocData->ReadInt32();
                if (size <= 0) throw Exception("Invalid File Format");
                if (size > doc.SubDocData->Remaining()) throw EReadError("Stream read error");
                TBytesReadStream block(doc.SubDocData->Memory() + doc.SubDocData->Position(), size);
                doc.SubDocData->Seek(size, TSeekOrigin::soCurrent);
                // Header cells are never sub-documents: their block is passed over.
                if (r >= 1 && c >= 1) {
                    TRect region = Bounds(static_cast<int>(left), static_cast<int>(top), w, h);
                    std::unique_ptr<TBitmap> cut = CutPicture(picture.get(), region);
                    staged.push_back({r, c, BuildSubDocGrid(r, c, std::move(cut), &block)});
                }
            }
            if (c >= 1) left += w;
        }
        if (r >= 1) top += doc.RowHeights[static_cast<size_t>(r)];
    }

    // Nothing can fail from here on but the document window's tabs.
    if (IDocumentHost* host = Host())
        for (const auto& line : CellContents)
            for (const TCellContents& cell : line)
                if (cell.IsSubDoc && cell.SubDoc) host->RemoveSubDocPage(*cell.SubDoc);
    Image = std::move(picture);
    TakeLayout({std::move(doc.RowHeights), std::move(doc.ColWidths), std::move(cells)});
    for (TStaged& s : staged)
        AttachSubDoc(s.Row, s.Col, std::move(s.Grid));
    Modified = false;
}
