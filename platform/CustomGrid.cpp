/*
 * Holds the state of a scrollable grid apart from the view that shows it: sizes, current cell,
 * scroll position and a border being dragged. Key and mouse handlers turn input into a cell or a
 * border, change that state and ask the attached view to repaint. Fixed columns and rows come
 * first on each axis, and the scrolled part starts at leftCol_ and topRow_. Both axes share the
 * same position arithmetic, done in 64 bits. After a change of counts the indices are clamped
 * before the view is told, so it finds valid ones.
 */
#include "platform/CustomGrid.h"

#include "platform/Exceptions.h"
#include "platform/Graphics.h"

#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void IndexOutOfRange() {
    throw EInvalidGridOperation("Grid index out of range");
}

// Sizes below 0 take no room on the screen.
int64_t Extent(int size) {
    return std::max(size, 0);
}

} // namespace

TCustomGrid::TCustomGrid() : colWidths_(5, 64), rowHeights_(5, 24) {}

TCustomGrid::~TCustomGrid() {
    // Derived parts are already gone here, so a virtual call made by the view would reach this
    // class's own version.
    if (view_) view_->GridDestroyed();
}

// ---- Counts and sizes

void TCustomGrid::SetColCount(int count) {
    // One column beyond the fixed ones must remain, or the clamps below would get a lower bound
    // above the upper. With 1 fixed column, a request for 0 gives 2.
    count = std::max(count, FixedCols() + 1);
    if (count != ColCount()) ChangeSize(count, RowCount());
}

void TCustomGrid::SetRowCount(int count) {
    count = std::max(count, FixedRows() + 1);
    if (count != RowCount()) ChangeSize(ColCount(), count);
}

void TCustomGrid::ChangeSize(int newColCount, int newRowCount) {
    int oldColCount = ColCount();
    int oldRowCount = RowCount();
    // Existing columns keep their widths; added ones get the default.
    colWidths_.resize(static_cast<size_t>(newColCount), defaultColWidth_);
    rowHeights_.resize(static_cast<size_t>(newRowCount), defaultRowHeight_);
    // A drag on a removed column or row is dropped, because MouseUp would look up its position and
    // raise.
    if ((state_ == gsColSizing && sizingIndex_ >= newColCount) ||
        (state_ == gsRowSizing && sizingIndex_ >= newRowCount))
        state_ = gsNormal;
    ClampCurrent();
    ClampTopLeft();
    LayoutChanged();
    SizeChanged(oldColCount, oldRowCount);
}

// Moves the current cell without asking SelectCell or calling Click, unlike MoveCurrent.
void TCustomGrid::ClampCurrent() {
    current_.X = std::clamp(current_.X, FixedCols(), ColCount() - 1);
    current_.Y = std::clamp(current_.Y, FixedRows(), RowCount() - 1);
}

void TCustomGrid::ClampTopLeft() {
    leftCol_ = std::clamp(leftCol_, FixedCols(), ColCount() - 1);
    topRow_ = std::clamp(topRow_, FixedRows(), RowCount() - 1);
}

int TCustomGrid::ColWidths(int index) const {
    if (index < 0 || index >= ColCount()) IndexOutOfRange();
    return colWidths_[static_cast<size_t>(index)];
}

int TCustomGrid::RowHeights(int index) const {
    if (index < 0 || index >= RowCount()) IndexOutOfRange();
    return rowHeights_[static_cast<size_t>(index)];
}

void TCustomGrid::SetColWidths(int index, int width) {
    if (index < 0 || index >= ColCount()) IndexOutOfRange();
    int& w = colWidths_[static_cast<size_t>(index)];
    if (w == width) return;
    // The size is stored as given, even below 0; the layout sums count such a size as no room. The
    // hook runs before the view hears of it.
    w = width;
    ColWidthsChanged();
    LayoutChanged();
}

void TCustomGrid::SetRowHeights(int index, int height) {
    if (index < 0 || index >= RowCount()) IndexOutOfRange();
    int& h = rowHeights_[static_cast<size_t>(index)];
    if (h == height) return;
    h = height;
    RowHeightsChanged();
    LayoutChanged();
}

void TCustomGrid::SetDefaultColWidth(int width) {
    // Widths set one by one are overwritten too, and the hook runs even when nothing differs.
    defaultColWidth_ = width;
    std::fill(colWidths_.begin(), colWidths_.end(), width);
    ColWidthsChanged();
    LayoutChanged();
}

void TCustomGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = height;
    std::fill(rowHeights_.begin(), rowHeights_.end(), height);
    RowHeightsChanged();
    LayoutChanged();
}

// ---- Current cell, options, colour

void TCustomGrid::SetCol(int col) {
    FocusCell(col, current_.Y);
}

void TCustomGrid::SetRow(int row) {
    FocusCell(current_.X, row);
}

void TCustomGrid::FocusCell(int col, int row) {
    // Positions outside the grid or in the fixed part raise here, whereas KeyDown clamps them.
    if (col < FixedCols() || col >= ColCount() || row < FixedRows() || row >= RowCount()) IndexOutOfRange();
    MoveCurrent(col, row, true);
}

// The common path for keys, clicks and FocusCell. SelectCell can refuse the move before anything
// has changed, and Click runs last, when the new cell is already current and scrolled into view.
void TCustomGrid::MoveCurrent(int col, int row, bool scroll) {
    if (col == current_.X && row == current_.Y) return;
    if (!SelectCell(col, row)) return;
    // The old cell is invalidated while current_ still names it; otherwise its highlight would
    // stay on the screen.
    InvalidateCell(current_.X, current_.Y);
    current_ = {col, row};
    InvalidateCell(col, row);
    if (scroll) MakeCellVisible(col, row);
    Click();
}

void TCustomGrid::SetOptions(TGridOptions options) {
    if (options == options_) return;
    options_ = options;
    // Switching off the option that allowed a drag also ends the drag.
    if ((state_ == gsColSizing && !(options_ & goColSizing)) ||
        (state_ == gsRowSizing && !(options_ & goRowSizing)))
        state_ = gsNormal;
    InvalidateGrid();
}

void TCustomGrid::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    InvalidateGrid();
}

// ---- Scrolling

void TCustomGrid::SetLeftCol(int col) {
    // Out of range values are clamped, not refused. The early return below spares the hook and a
    // repaint when the position stays the same.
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
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

// Counts the cells from first that fit completely after the fixed ones; the line behind the last
// one need not fit. With client 100, a fixed row of 24, rows of 24 and lines of 1, the rows end at
// 49, 74 and 99, so the count is 3.
int TCustomGrid::VisibleCount(const std::vector<int>& sizes, int fixed, int first, int client) const {
    int64_t pos = 0;
    for (int i = 0; i < fixed; ++i)
        pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    int count = 0;
    for (int i = first; i < static_cast<int>(sizes.size()); ++i) {
        pos += Extent(sizes[static_cast<size_t>(i)]);
        if (pos > client) break;
        ++count;
        pos += GridLineWidth();
    }
    // At least 1, so that paging still moves when not even one row fits.
    return std::max(count, 1);
}

int TCustomGrid::VisibleRowCount() const {
    return VisibleCount(rowHeights_, FixedRows(), topRow_, clientHeight_);
}

void TCustomGrid::MakeCellVisible(int col, int row) {
    // Finds the first index to scroll to so that index fits completely, moving as little as
    // possible. With client 100, a fixed row of 24 and lines of 1, avail is 75. For row 6 and
    // first 1, rows 6, 5 and 4 take 74 and a fourth would need 99, so the answer is 4.
    auto firstFor = [this](const std::vector<int>& sizes, int fixed, int first, int index, int client) {
        // A cell before the scrolled part becomes its first one.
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
        // A cell larger than the room is shown from its own start. One that was already visible
        // lets the walk reach first, so nothing scrolls.
        return used > avail ? index : std::max(start, first);
    };
    // With no client size set yet there is nothing to fit into, so the position stays.
    if (clientWidth_ > 0 && col >= FixedCols() && col < ColCount())
        SetLeftCol(firstFor(colWidths_, FixedCols(), leftCol_, col, clientWidth_));
    if (clientHeight_ > 0 && row >= FixedRows() && row < RowCount())
        SetTopRow(firstFor(rowHeights_, FixedRows(), topRow_, row, clientHeight_));
}

// ---- Geometry

int64_t TCustomGrid::AxisLeft(const std::vector<int>& sizes, int fixed, int first, int index) const {
    int64_t pos = 0;
    int upto = std::min(index, fixed);
    for (int i = 0; i < upto; ++i)
        pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    if (index < fixed) return pos;
    if (index >= first) {
        for (int i = first; i < index; ++i)
            pos += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
    } else {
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
    // Cells scrolled behind the fixed part have no place on the screen and give an empty
    // rectangle.
    if ((col >= FixedCols() && col < leftCol_) || (row >= FixedRows() && row < topRow_)) return {};
    int left = ClampToInt(ColumnLeft(col));
    int top = ClampToInt(RowTop(row));
    return Bounds(left, top, ColWidths(col), RowHeights(row));
}

// The reverse of AxisLeft for what is on the screen: the index under pos, or -1 before or beyond
// the cells. A grid line counts with the cell in front of it, so with width 64 and a line of 1,
// positions 0 to 64 belong to the first cell.
int TCustomGrid::AxisCoord(const std::vector<int>& sizes, int fixed, int first, int pos) const {
    if (pos < 0) return -1;
    int64_t edge = 0;
    int n = static_cast<int>(sizes.size());
    for (int i = 0; i < fixed && i < n; ++i) {
        edge += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
        if (pos < edge) return i;
    }
    for (int i = first; i < n; ++i) {
        edge += Extent(sizes[static_cast<size_t>(i)]) + GridLineWidth();
        if (pos < edge) return i;
    }
    return -1;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    int col = AxisCoord(colWidths_, FixedCols(), leftCol_, x);
    int row = AxisCoord(rowHeights_, FixedRows(), topRow_, y);
    // A miss on one axis makes the whole coordinate a miss, so callers do not get half a cell.
    if (col < 0 || row < 0) return {-1, -1};
    return {col, row};
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

int64_t TCustomGrid::GridWidth() const {
    // Covers the scrolled away columns too, so the result does not depend on leftCol_.
    int64_t w = 0;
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
    // Centres the catch range on the line: with a line of 1, back is 3, and positions from 3
    // before the edge to 4 after it count as a hit.
    const int back = (range - GridLineWidth()) / 2;
    int64_t edge = AxisLeft(sizes, fixed, first, fixed);
    int n = static_cast<int>(sizes.size());
    for (int i = first; i < n; ++i) {
        edge += Extent(sizes[static_cast<size_t>(i)]);
        // line is an int, so an edge that does not fit in one cannot be returned.
        if (edge > std::numeric_limits<int>::max()) break;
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
    if ((options_ & goColSizing) && y >= 0 && y < FixedHeight() &&
        FindSizingBorder(colWidths_, FixedCols(), leftCol_, x, index, line))
        return gsColSizing;
    if ((options_ & goRowSizing) && x >= 0 && x < FixedWidth() &&
        FindSizingBorder(rowHeights_, FixedRows(), topRow_, y, index, line))
        return gsRowSizing;
    return gsNormal;
}

// ---- Input

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A double click goes to its handler alone and neither starts a drag nor moves the current
    // cell.
    if (shift & ssDouble) {
        DblClick();
        return;
    }
    if (button != mbLeft) return;
    TGridState s = SizingStateAt(x, y);
    if (s != gsNormal) {
        int line = 0;
        // SizingStateAt tells the kind of border but not which one, so the search is repeated to
        // fill sizingIndex_.
        if (s == gsColSizing)
            FindSizingBorder(colWidths_, FixedCols(), leftCol_, x, sizingIndex_, line);
        else
            FindSizingBorder(rowHeights_, FixedRows(), topRow_, y, sizingIndex_, line);
        state_ = s;
        sizingPos_ = line;
        // Remembers how far the pointer was from the line, so the border does not jump when the
        // drag starts. Pressing at 127 for a line at 129 gives 2, and moving to 140 then puts the
        // line at 142.
        sizingOfs_ = line - (s == gsColSizing ? x : y);
        InvalidateGrid();
        return;
    }
    TGridCoord cell = MouseCoord(x, y);
    // Fixed cells and the -1 of a miss both fail this test.
    if (cell.X >= FixedCols() && cell.Y >= FixedRows()) MoveCurrent(cell.X, cell.Y, true);
}

void TCustomGrid::MouseMove(TShiftState, int x, int y) {
    if (state_ == gsNormal) return;
    // A drag moves just the marked position; the size itself changes at release.
    sizingPos_ = (state_ == gsColSizing ? x : y) + sizingOfs_;
    InvalidateGrid();
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && state_ != gsNormal) {
        // Takes in the final pointer position, and must come before state_ is reset because
        // MouseMove ignores the normal state.
        MouseMove(shift, x, y);
        TGridState s = state_;
        // The drag is over before the size is set, so hooks and views called from the setters do
        // not find one in progress.
        state_ = gsNormal;
        int index = sizingIndex_;
        sizingIndex_ = -1;
        int64_t start = s == gsColSizing ? ColumnLeft(index) : RowTop(index);
        // With the line dragged to 142 and a column starting at 65, the new width is 77. Results
        // below 2 are dropped and the old size stays.
        int64_t size = sizingPos_ - start;
        if (size >= 2 && size <= std::numeric_limits<int>::max()) {
            if (s == gsColSizing)
                SetColWidths(index, static_cast<int>(size));
            else
                SetRowHeights(index, static_cast<int>(size));
        }
        // Repaints even when the size was refused, since the drag mark has to go.
        InvalidateGrid();
    }
    if (button == mbRight && PopupMenu && PopupMenu->AutoPopup) {
        TPoint p{x, y};
        // The menu wants screen coordinates, which the view can supply; without one the grid's own
        // are passed.
        if (view_) p = view_->ClientToScreen(p);
        PopupMenu->Popup(p.X, p.Y);
    }
}

void TCustomGrid::DblClick() {
    if (OnDblClick) OnDblClick();
}

void TCustomGrid::KeyDown(int key, TShiftState shift) {
    int col = current_.X;
    int row = current_.Y;
    switch (key) {
    case VK_LEFT:
        --col;
        break;
    case VK_RIGHT:
        ++col;
        break;
    case VK_UP:
        --row;
        break;
    case VK_DOWN:
        ++row;
        break;
    case VK_PRIOR:
        // A page is the number of rows that fit completely, counted from the present top row.
        row -= VisibleRowCount();
        break;
    case VK_NEXT:
        row += VisibleRowCount();
        break;
    case VK_HOME:
        col = FixedCols();
        if (shift & ssCtrl) row = FixedRows();
        break;
    case VK_END:
        col = ColCount() - 1;
        if (shift & ssCtrl) row = RowCount() - 1;
        break;
    default:
        // Other keys change nothing.
        return;
    }
    // Steps past an edge stop at it: from row 2, a page of 5 gives -3 and ends at the first row
    // after the fixed ones. If that is the current cell, MoveCurrent does nothing.
    col = std::clamp(col, FixedCols(), ColCount() - 1);
    row = std::clamp(row, FixedRows(), RowCount() - 1);
    MoveCurrent(col, row, true);
}

// ---- Painting

void TCustomGrid::DrawCell(TCanvas& canvas, int, int, const TRect& rect, TGridDrawState state) {
    // Fills in the background alone, without text or a mark for the selected cell.
    canvas.BrushColor = (state & gdFixed) ? clBtnFace : color_;
    canvas.FillRect(rect);
}

TGridDrawState TCustomGrid::CellDrawState(int col, int row, bool focused) const {
    // The fixed test comes first, so such a cell gets no selection flags.
    if (col < FixedCols() || row < FixedRows()) return gdFixed;
    if (col == current_.X && row == current_.Y) return focused ? gdSelected | gdFocused : gdSelected;
    return 0;
}

// ---- View

void TCustomGrid::AttachView(IGridView* view) {
    // Passing null detaches the view, since the notifications test view_ first.
    view_ = view;
    LayoutChanged();
}

void TCustomGrid::InvalidateGrid() {
    // Requests made during an update are dropped, not queued; the LayoutChanged in EndUpdate
    // stands in for them.
    if (view_ && updateCount_ == 0) view_->InvalidateGrid();
}

void TCustomGrid::InvalidateCell(int col, int row) {
    if (view_ && updateCount_ == 0) view_->InvalidateCell(col, row);
}

void TCustomGrid::LayoutChanged() {
    if (view_ && updateCount_ == 0) view_->LayoutChanged();
}

void TCustomGrid::EndUpdate() {
    // With nested updates the outermost call notifies the view, and a surplus call does not take
    // the counter below 0.
    if (updateCount_ > 0 && --updateCount_ == 0) LayoutChanged();
}

// ---- Hooks

void TCustomGrid::SizeChanged(int, int) {}
// The default accepts each move that MoveCurrent proposes; returning false would keep the current
// cell.
bool TCustomGrid::SelectCell(int, int) {
    return true;
}
void TCustomGrid::Click() {}
void TCustomGrid::ColWidthsChanged() {}
void TCustomGrid::RowHeightsChanged() {}
void TCustomGrid::TopLeftChanged() {}
