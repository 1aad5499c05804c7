// The grid control's scroll position, cell geometry and hit tests, header borders included.
#include "platform/ui/CustomGrid.h"

#include "platform/ui/CustomGridDetail.h"

#include <algorithm>
#include <limits>

using customgrid::Extent;
using customgrid::IndexOutOfRange;

// ---- Scrolling

void TCustomGrid::SetLeftCol(int col) {
    // Clamping comes before the comparison: with 5 columns and leftCol_ at 4, a request for 9
    // becomes 4 and fires nothing.
    col = std::clamp(col, FixedCols(), ColCount() - 1);
    if (col == leftCol_) return;
    leftCol_ = col;
    TopLeftChanged();
    InvalidateGrid();
}

void TCustomGrid::SetTopRow(int row) {
    row = std::clamp(row, FixedRows(), RowCount() - 1);
    if (row == topRow_) return;
    topRow_ = row;
    TopLeftChanged();
    InvalidateGrid();
}

void TCustomGrid::SetClientSize(int width, int height) {
    // Negative sizes become 0, which MakeCellVisible takes as no client size. Neither the view nor
    // a hook is called.
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

int TCustomGrid::VisibleCount(const std::vector<int>& sizes, int fixed, int first, int client) const {
    int64_t pos = 0;
    for (int i = 0; i < fixed; ++i)
        pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    int count = 0;
    for (int i = first; i < static_cast<int>(sizes.size()); ++i) {
        // The size is tested before its grid line is added, so the last row's line may be cut off.
        // With rows of 24 and a client height of 100, the header ends at 25 and the rows at 49, 74
        // and 99, which gives 3.
        pos += Extent(sizes[static_cast<size_t>(i)]);
        if (pos > client) break;
        ++count;
        pos += GridLineWidth();
    }
    return std::max(count, 1);
}

int TCustomGrid::VisibleRowCount() const {
    return VisibleCount(rowHeights_, FixedRows(), topRow_, clientHeight_);
}

void TCustomGrid::MakeCellVisible(int col, int row) {
    // Finds the new first index for one axis. With columns of 64 and a client width of 200, 135
    // pixels remain beside the header. To show column 4 from first 1, column 4 uses 64 and column
    // 3 brings it to 129; column 2 would need 194, so column 3 becomes the first. If the walk gets
    // back to first, the cell already fits and nothing scrolls.
    auto firstFor = [this](const std::vector<int>& sizes, int fixed, int first, int index, int client) {
        if (index < first) return index;
        int64_t avail = client;
        for (int i = 0; i < fixed; ++i)
            avail -= Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
        // Walk back from index while the cells still fit.
        int64_t used = Extent(sizes[static_cast<size_t>(index)]);
        int start = index;
        while (start > first &&
               used + GridLineWidth() + Extent(sizes[static_cast<size_t>(start - 1)]) <= avail) {
            --start;
            used += GridLineWidth() + Extent(sizes[static_cast<size_t>(start)]);
        }
        // A cell larger than the space becomes the first one, so that its beginning shows.
        return used > avail ? index : std::max(start, first);
    };
    // A fixed index is skipped, since header cells do not scroll; the other axis is still handled.
    if (clientWidth_ > 0 && col >= FixedCols() && col < ColCount())
        SetLeftCol(firstFor(colWidths_, FixedCols(), leftCol_, col, clientWidth_));
    if (clientHeight_ > 0 && row >= FixedRows() && row < RowCount())
        SetTopRow(firstFor(rowHeights_, FixedRows(), topRow_, row, clientHeight_));
}

// ---- Geometry

int64_t TCustomGrid::AxisLeft(const std::vector<int>& sizes, int fixed, int first, int index) const {
    int64_t pos = 0;
    // Sums the fixed entries before index. There is no range check here, so callers must pass a
    // valid index.
    int upto = std::min(index, fixed);
    for (int i = 0; i < upto; ++i)
        pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    if (index < fixed) return pos;
    if (index >= first) {
        for (int i = first; i < index; ++i)
            pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    } else {
        // An entry scrolled out lies before the fixed part's end by the sizes in between. With
        // widths of 64 and first 3, column 1 is at 65 - 130 = -65.
        for (int i = index; i < first; ++i)
            pos -= Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    }
    return pos;
}

int64_t TCustomGrid::ColumnLeft(int col) const {
    if (col < 0 || col >= ColCount()) IndexOutOfRange();
    return AxisLeft(colWidths_, FixedCols(), leftCol_, col);
}

int64_t TCustomGrid::RowTop(int row) const {
    if (row < 0 || row >= RowCount()) IndexOutOfRange();
    return AxisLeft(rowHeights_, FixedRows(), topRow_, row);
}

TRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
    // Has to be tested here because ColumnLeft and RowTop return a position for scrolled-out cells
    // too. Header cells pass, whatever the scroll position.
    if ((col >= FixedCols() && col < leftCol_) || (row >= FixedRows() && row < topRow_)) return {};
    int left = ClampToInt(ColumnLeft(col));
    int top = ClampToInt(RowTop(row));
    return Bounds(left, top, ColWidths(col), RowHeights(row));
}

int TCustomGrid::AxisCoord(const std::vector<int>& sizes, int fixed, int first, int pos) const {
    // Without this a negative position would be below the first edge and count as entry 0.
    if (pos < 0) return -1;
    int64_t edge = 0;
    int n = static_cast<int>(sizes.size());
    for (int i = 0; i < fixed && i < n; ++i) {
        // The edge includes the grid line: with a width of 64, positions 0 to 64 give column 0 and
        // 65 gives the first scrolled column. An entry of size 0 or less still owns its one line
        // pixel.
        edge += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
        if (pos < edge) return i;
    }
    // Goes straight from the fixed entries to first, as those scrolled out take no room in the
    // client area.
    for (int i = first; i < n; ++i) {
        edge += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
        if (pos < edge) return i;
    }
    return -1;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    int col = AxisCoord(colWidths_, FixedCols(), leftCol_, x);
    int row = AxisCoord(rowHeights_, FixedRows(), topRow_, y);
    // A miss on one axis makes both -1, so callers do not get a half-valid cell.
    if (col < 0 || row < 0) return {-1, -1};
    return {col, row};
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

int64_t TCustomGrid::GridWidth() const {
    int64_t w = 0;
    // Independent of the scroll position. Widths of 64, 0 and -5 give 65 + 1 + 1 = 67.
    for (int v : colWidths_)
        w += Extent(v) + GridLineWidth();
    return w;
}

int64_t TCustomGrid::GridHeight() const {
    int64_t h = 0;
    for (int v : rowHeights_)
        h += Extent(v) + GridLineWidth();
    return h;
}

int64_t TCustomGrid::FixedWidth() const {
    return AxisLeft(colWidths_, FixedCols(), leftCol_, FixedCols());
}

int64_t TCustomGrid::FixedHeight() const {
    return AxisLeft(rowHeights_, FixedRows(), topRow_, FixedRows());
}

// ---- Border sizing

bool TCustomGrid::FindSizingBorder(const std::vector<int>& sizes, int fixed, int first, int pos, int& index,
                                   int& line) const {
    const int range = 7;
    const int back = (range - GridLineWidth()) / 2;
    int64_t edge = AxisLeft(sizes, fixed, first, fixed);
    int n = static_cast<int>(sizes.size());
    for (int i = first; i < n; ++i) {
        edge += Extent(sizes[static_cast<size_t>(i)]);
        // Keeps the cast to int below in range. Edges do not shrink along the axis, so stopping
        // here skips no smaller one.
        if (edge > std::numeric_limits<int>::max()) break;
        // back is (7 - 1) / 2 = 3, so an edge of 129 matches positions 126 to 133. Where ranges
        // overlap the lower index wins: a next column of width 2 has its edge at 132 and would
        // match from 129, yet position 130 goes to the earlier one.
        if (pos >= edge - back && pos <= edge - back + range) {
            index = i;
            line = static_cast<int>(edge);
            return true;
        }
        edge += GridLineWidth();
    }
    return false;
}

TCustomGrid::TGridState TCustomGrid::SizingStateAt(int x, int y) const {
    int index = 0;
    int line = 0;
    // Columns are asked first, so gsColSizing wins where both tests would succeed.
    if ((options_ & goColSizing) && y >= 0 && y < FixedHeight() &&
        FindSizingBorder(colWidths_, FixedCols(), leftCol_, x, index, line))
        return gsColSizing;
    if ((options_ & goRowSizing) && x >= 0 && x < FixedWidth() &&
        FindSizingBorder(rowHeights_, FixedRows(), topRow_, y, index, line))
        return gsRowSizing;
    return gsNormal;
}
