// The slice grid's model: creation, the picture, the size caches and their reconciliation, splits,
// removes, re-division and the cells' picture regions.
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Copies width pixels starting at pixel srcX of src to the start of dst, at bpp bits per pixel.
void CopyPixels(uint8_t* dst, const uint8_t* src, int srcX, int dstX, int width, int bpp) {
    // dstX is above 0 when the wanted region starts left of the picture; CutPicture passes the
    // distance.
    if (bpp % 8 == 0) {
        int bytes = bpp / 8;
        std::memcpy(dst + static_cast<size_t>(dstX) * bytes, src + static_cast<size_t>(srcX) * bytes,
                    static_cast<size_t>(width) * bytes);
        return;
    }
    // 1 and 4 bits: the leftmost pixel in the high bits.
    int perByte = 8 / bpp;
    uint8_t mask = static_cast<uint8_t>((1 << bpp) - 1);
    for (int i = 0; i < width; ++i) {
        int sx = srcX + i;
        int dx = dstX + i;
        // Distance of the pixel from the low end of its byte: at 1 bit per pixel, sx 10 is
        // position 2 of byte 1, so the shift is 7 - 2 = 5. Source and destination shifts can
        // differ, which is why these formats go pixel by pixel.
        int sShift = (perByte - 1 - sx % perByte) * bpp;
        int dShift = (perByte - 1 - dx % perByte) * bpp;
        uint8_t v = static_cast<uint8_t>((src[sx / perByte] >> sShift) & mask);
        uint8_t& d = dst[dx / perByte];
        // Clears this pixel's bits before setting them, so the neighbours already packed into the
        // same byte survive.
        d = static_cast<uint8_t>((d & ~(mask << dShift)) | (v << dShift));
    }
}

} // namespace

const char* const TImageSliceGrid::RemoveSubDocQuestion =
    "Are you sure youwant to remove this subdocument?\n\nThis operation is permanent";

// Drops the pointer to a sub-document grid without deleting the grid, which belongs to whoever
// AttachSubDoc handed it to.
void ClearCellContents(TCellContents& cell) {
    cell = TCellContents{};
}

// The smallest grid is a header plus one data row and column, and SetImage relies on cell [1][1]
// existing. The size caches start at 0 and take real sizes once a picture is set.
TImageSliceGrid::TImageSliceGrid(TGridOwner* owner) : owner_(owner) {
    SetRowCount(2);
    SetColCount(2);
    DefaultDrawing = false;
    RowHeightCache.assign(2, 0);
    ColWidthCache.assign(2, 0);
    CellContents.assign(2, std::vector<TCellContents>(2));
    SetRowHeights(0, HeaderSize);
    SetColWidths(0, HeaderSize);
    SetOptions(SizingOptions);
    if (IGridCommands* commands = GridCommands()) PopupMenu = commands->GridPopupMenu();
}

TImageSliceGrid::~TImageSliceGrid() {
    PopupMenu = nullptr;
    delete RowColDialog.data();
}

void TImageSliceGrid::SetImage(const TBitmap& bitmap) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    SetImage(std::move(copy));
}

// Takes ownership and returns to a single slice covering the picture; bitmap must not be null,
// because its size is read at once. Storing the sizes at the end matters: otherwise the next
// ReconcileCellSizes would take them for a user resize and set Modified.
void TImageSliceGrid::SetImage(std::unique_ptr<TBitmap> bitmap) {
    TGridUpdate update(*this);
    Image = std::move(bitmap);
    CellContents[1][1].HREF.clear();
    CellContents[1][1].HasHREF = false;
    if (RowCount() != 2) SetRowCount(2);
    if (ColCount() != 2) SetColCount(2);
    SetRowHeights(1, Image->Height());
    SetColWidths(1, Image->Width());
    StoreCellSizes();
}

// Makes the current sizes the baseline against which ReconcileCellSizes detects a resize.
void TImageSliceGrid::StoreCellSizes() {
    RowHeightCache.resize(static_cast<size_t>(RowCount()));
    ColWidthCache.resize(static_cast<size_t>(ColCount()));
    for (int i = 0; i < RowCount(); ++i)
        RowHeightCache[static_cast<size_t>(i)] = RowHeights(i);
    for (int i = 0; i < ColCount(); ++i)
        ColWidthCache[static_cast<size_t>(i)] = ColWidths(i);
}

// Restores the rule that the data columns add up to the picture's width and the data rows to its
// height. Does nothing without a picture.
void TImageSliceGrid::ReconcileCellSizes() {
    if (!Image) return;
    // One user resize per axis: the neighbour after the first changed size takes the difference,
    // or the change is undone when the neighbour would be left with nothing.
    auto judge = [this](int count, std::vector<int32_t>& cache, auto get, auto set) {
        // The last entry has no neighbour and is not compared; a change to it is corrected by the
        // sums below.
        for (int i = 0; i + 1 < count; ++i) {
            int now = (this->*get)(i);
            if (now == cache[static_cast<size_t>(i)]) continue;
            Modified = true;
            // With cached widths 100 and 50, dragging the first to 120 leaves d = 30 for the
            // neighbour; dragging it to 160 gives -10, so it goes back to 100. While there are
            // sub-documents every such change is undone, as their pictures were cut to the cells'
            // old regions.
            int64_t d = int64_t(cache[static_cast<size_t>(i)]) + cache[static_cast<size_t>(i) + 1] - now;
            if (d > 0 && d <= std::numeric_limits<int>::max() && !HasSubDocs)
                (this->*set)(i + 1, static_cast<int>(d));
            else
                (this->*set)(i, cache[static_cast<size_t>(i)]);
            break;
        }
    };
    judge(RowCount(), RowHeightCache, &TCustomGrid::RowHeights, &TCustomGrid::SetRowHeights);
    judge(ColCount(), ColWidthCache, &TCustomGrid::ColWidths, &TCustomGrid::SetColWidths);

    // The header is left out of the sum because it covers no part of the picture. The last column
    // takes whatever is missing or in excess.
    int64_t s = 0;
    for (int i = 1; i < ColCount(); ++i)
        s += ColWidths(i);
    if (s != Image->Width())
        SetColWidths(ColCount() - 1, ClampToInt(ColWidths(ColCount() - 1) + Image->Width() - s));
    s = 0;
    for (int i = 1; i < RowCount(); ++i)
        s += RowHeights(i);
    if (s != Image->Height())
        SetRowHeights(RowCount() - 1, ClampToInt(RowHeights(RowCount() - 1) + Image->Height() - s));
    StoreCellSizes();
}

// Brings caches and cells to the new counts, then does the actual work of a split. Growth by
// several lines still opens one gap here, so ArrangeCells and TakeLayout set all sizes and cells
// themselves afterwards.
void TImageSliceGrid::SizeChanged(int oldColCount, int oldRowCount) {
    TGridUpdate update(*this);
    const int cols = ColCount();
    const int rows = RowCount();
    RowHeightCache.resize(static_cast<size_t>(rows), 0);
    ColWidthCache.resize(static_cast<size_t>(cols), 0);
    CellContents.resize(static_cast<size_t>(rows));
    for (auto& line : CellContents)
        line.resize(static_cast<size_t>(cols));

    if (cols > oldColCount) {
        // One new column right of the current one, which keeps the left, smaller half.
        const int c = Col();
        // Runs from the far end so that no column is overwritten before it has been moved.
        for (int k = cols - 1; k >= c + 2; --k) {
            SetColWidths(k, ColWidths(k - 1));
            for (auto& line : CellContents)
                line[static_cast<size_t>(k)] = line[static_cast<size_t>(k) - 1];
        }
        // The new column still holds a copy or leftover of another cell; clearing it leaves link
        // and text with the left half.
        for (auto& line : CellContents)
            ClearCellContents(line[static_cast<size_t>(c) + 1]);
        const int w = ColWidths(c);
        // An odd width loses nothing: 5 becomes 2 and 3.
        SetColWidths(c, w / 2);
        SetColWidths(c + 1, w - w / 2);
    }
    if (rows > oldRowCount) {
        const int r = Row();
        for (int k = rows - 1; k >= r + 2; --k) {
            SetRowHeights(k, RowHeights(k - 1));
            CellContents[static_cast<size_t>(k)] = CellContents[static_cast<size_t>(k) - 1];
        }
        for (auto& cell : CellContents[static_cast<size_t>(r) + 1])
            ClearCellContents(cell);
        const int h = RowHeights(r);
        SetRowHeights(r, h / 2);
        SetRowHeights(r + 1, h - h / 2);
    }
    // Cells dropped by a shrink may have been sub-documents.
    if (HasSubDocs && !AnyDataSubDoc()) {
        HasSubDocs = false;
        ApplySizingOptions();
    }
    // Storing first means the reconciliation sees no user resize, so it merely lets the last row
    // and column make up the picture's size, for instance after a shrink.
    StoreCellSizes();
    ReconcileCellSizes();
}

// Has to follow a change of HasSubDocs, since the grid's options do not update by themselves.
void TImageSliceGrid::ApplySizingOptions() {
    SetOptions(HasSubDocs ? LineOptions : SizingOptions);
}

bool TImageSliceGrid::AnyDataSubDoc() const {
    for (size_t r = 1; r < CellContents.size(); ++r)
        for (size_t c = 1; c < CellContents[r].size(); ++c)
            if (CellContents[r][c].IsSubDoc) return true;
    return false;
}

void TImageSliceGrid::SplitColumn() {
    SplitCurrent(true);
}
void TImageSliceGrid::SplitRow() {
    SplitCurrent(false);
}
void TImageSliceGrid::RemoveColumn() {
    RemoveCurrent(true);
}
void TImageSliceGrid::RemoveRow() {
    RemoveCurrent(false);
}

// Both counts include the header. The product is taken in 64 bits, and exactly MaxCells is still
// allowed.
void TImageSliceGrid::CheckCellCount(int64_t rows, int64_t cols) {
    if (rows * cols > MaxCells)
        throw Exception(Format("The grid would have more than %s cells", std::to_string(MaxCells)));
}

// Raises one count by 1 after the limit check, so a refused split changes nothing; SizeChanged
// does the halving.
void TImageSliceGrid::SplitCurrent(bool columns) {
    if (HasSubDocs) return;
    CheckCellCount(RowCount() + int64_t(!columns), ColCount() + int64_t(columns));
    Modified = true;
    if (columns)
        SetColCount(ColCount() + 1);
    else
        SetRowCount(RowCount() + 1);
}

void TImageSliceGrid::RemoveCurrent(bool columns) {
    TGridUpdate update(*this);
    if (HasSubDocs) return;
    const int n = columns ? ColCount() : RowCount();
    if (n <= 2) return;
    auto get = [&](int i) { return columns ? ColWidths(i) : RowHeights(i); };
    auto set = [&](int i, int64_t v) {
        if (columns)
            SetColWidths(i, ClampToInt(v));
        else
            SetRowHeights(i, ClampToInt(v));
    };
    const int c = columns ? Col() : Row();
    // The removed line's size goes to the line before it, or for the first data line to the one
    // after. Widths 100, 50, 30 become 150, 30 whether column 1 or 2 is removed.
    const int into = c == 1 ? 1 : c - 1;
    set(into, int64_t(get(into)) + get(c == 1 ? 2 : c));
    for (int k = c == 1 ? 2 : c; k <= n - 2; ++k)
        set(k, get(k + 1));
    if (columns) {
        // Cells shift from c even when c is 1, unlike the sizes, so the removed column's contents
        // vanish and the neighbour keeps its own.
        for (auto& line : CellContents)
            for (int k = c; k <= n - 2; ++k)
                line[static_cast<size_t>(k)] = line[static_cast<size_t>(k) + 1];
    } else {
        for (int k = c; k <= n - 2; ++k)
            CellContents[static_cast<size_t>(k)] = CellContents[static_cast<size_t>(k) + 1];
    }
    Modified = true;
    // The count drops last, once the final line has been copied down and is a duplicate.
    if (columns)
        SetColCount(n - 1);
    else
        SetRowCount(n - 1);
}

// Depending on mode, the two values are numbers of slices or slice sizes in pixels.
void TImageSliceGrid::ArrangeCells(int colValue, int rowValue, int mode) {
    if (!Image || HasSubDocs || colValue < 1 || rowValue < 1) return;
    if (mode != amEvenSpacing && mode != amSpecificSize) return;
    const int width = Image->Width();
    const int height = Image->Height();
    int rows = 0, cols = 0, h = 0, w = 0;
    if (mode == amEvenSpacing) {
        rows = rowValue;
        cols = colValue;
        h = height / rows;
        w = width / cols;
    } else {
        h = rowValue;
        w = colValue;
        // A remainder gets a slice of its own: height 100 at 30 gives 4 rows, the last 10 high.
        rows = height / h + (height % h > 0 ? 1 : 0);
        cols = width / w + (width % w > 0 ? 1 : 0);
    }
    CheckCellCount(int64_t(rows) + 1, int64_t(cols) + 1);
    TGridUpdate update(*this);
    SetRowCount(rows + 1);
    SetColCount(cols + 1);
    for (int i = 1; i <= RowCount() - 2; ++i) {
        // Cache and grid are set together so that ReconcileCellSizes does not mistake the new size
        // for a drag.
        RowHeightCache[static_cast<size_t>(i)] = h;
        SetRowHeights(i, h);
    }
    for (int i = 1; i <= ColCount() - 2; ++i) {
        ColWidthCache[static_cast<size_t>(i)] = w;
        SetColWidths(i, w);
    }
    for (auto& line : CellContents)
        for (auto& cell : line)
            ClearCellContents(cell);
    // Gives the last row and column the rest: width 100 in 3 columns becomes 33, 33, 34.
    ReconcileCellSizes();
    Modified = true;
}

// Widths 100, 50, 30 put column 3 at left 150. Header or out-of-range cells give a default
// rectangle.
TRect TImageSliceGrid::CellPictureRect(int col, int row) const {
    if (col < 1 || col >= ColCount() || row < 1 || row >= RowCount()) return {};
    int64_t left = 0;
    int64_t top = 0;
    for (int i = 1; i < col; ++i)
        left += ColWidths(i);
    for (int i = 1; i < row; ++i)
        top += RowHeights(i);
    return Bounds(ClampToInt(left), ClampToInt(top), ColWidths(col), RowHeights(row));
}

std::unique_ptr<TBitmap> TImageSliceGrid::CutCellPicture(int col, int row) const {
    return CutPicture(Image.get(), CellPictureRect(col, row));
}

// The result has the region's full size even where that reaches outside the picture. It works on a
// passed image because LoadMainDocument cuts from a picture the grid has not taken over yet.
std::unique_ptr<TBitmap> TImageSliceGrid::CutPicture(const TBitmap* image, const TRect& region) {
    const TPixelFormat format = image ? image->PixelFormat() : pfDevice;
    auto cut = std::make_unique<TBitmap>(std::max(region.Width(), 0), std::max(region.Height(), 0), format);
    if (!image) return cut;
    // Pixels are copied as raw values, so palette indexes need the same palette to keep their
    // colours.
    if (!image->Palette().IsEmpty()) cut->SetPalette(image->Palette());
    // The part of the region inside the picture.
    const int x0 = std::max(region.Left, 0);
    const int y0 = std::max(region.Top, 0);
    const int x1 = std::min(region.Right, image->Width());
    const int y1 = std::min(region.Bottom, image->Height());
    if (x1 <= x0 || y1 <= y0) return cut;
    const int bpp = image->BitsPerPixel();
    // For a region from -5 to 20 over a picture 12 wide, 12 pixels are copied from source 0 to
    // destination 5.
    for (int y = y0; y < y1; ++y)
        CopyPixels(cut->ScanLine(y - region.Top), image->ScanLine(y), x0, x0 - region.Left, x1 - x0, bpp);
    return cut;
}
