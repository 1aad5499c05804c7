// The grid control's mouse and key behaviour: border drags, moving the current cell, the popup.
#include "platform/ui/CustomGrid.h"

#include <algorithm>
#include <limits>

// ---- Input

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The double-click test comes before the button test and returns, so a double-click starts no
    // border drag and doesn't move the current cell from here.
    if (shift & ssDouble) {
        DblClick();
        return;
    }
    if (button != mbLeft) return;
    // Borders are tested before cells, so a press that counts as on a border starts a drag and
    // leaves the current cell where it was.
    TGridState s = SizingStateAt(x, y);
    if (s != gsNormal) {
        int line = 0;
        if (s == gsColSizing)
            FindSizingBorder(colWidths_, FixedCols(), leftCol_, x, sizingIndex_, line);
        else
            FindSizingBorder(rowHeights_, FixedRows(), topRow_, y, sizingIndex_, line);
        state_ = s;
        sizingPos_ = line;
        // The distance from the pointer to the border is kept so that the line doesn't jump at the
        // first move. A border at 100 pressed at 98 gives 2, and moving to 130 then puts the line
        // at 132.
        sizingOfs_ = line - (s == gsColSizing ? x : y);
        InvalidateGrid();
        return;
    }
    TGridCoord cell = MouseCoord(x, y);
    // A press on a fixed cell moves nothing, since the current cell stays among the data cells.
    if (cell.X >= FixedCols() && cell.Y >= FixedRows()) MoveCurrent(cell.X, cell.Y, true);
}

void TCustomGrid::MouseMove(TShiftState, int x, int y) {
    if (state_ == gsNormal) return;
    sizingPos_ = (state_ == gsColSizing ? x : y) + sizingOfs_;
    InvalidateGrid();
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && state_ != gsNormal) {
        // The release point is taken as a last move, and this must run before state_ is reset,
        // because MouseMove ignores calls in gsNormal.
        MouseMove(shift, x, y);
        TGridState s = state_;
        state_ = gsNormal;
        int index = sizingIndex_;
        sizingIndex_ = -1;
        int64_t start = s == gsColSizing ? ColumnLeft(index) : RowTop(index);
        int64_t size = sizingPos_ - start;
        // A size below 2 is dropped and the old one stays. With a start of 40, a line at 132 sets
        // 92, while a line at 41 gives 1 and changes nothing.
        if (size >= 2 && size <= std::numeric_limits<int>::max()) {
            if (s == gsColSizing)
                SetColWidths(index, static_cast<int>(size));
            else
                SetRowHeights(index, static_cast<int>(size));
        }
        InvalidateGrid();
    }
    if (button == mbRight && PopupMenu && PopupMenu->AutoPopup) {
        TPoint p{x, y};
        // With no view attached the popup gets the grid's own coordinates unchanged.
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
        // Other keys leave before the clamp, so they never reach MoveCurrent.
        return;
    }
    // Steps and pages may overshoot and are held to the data cells here. With 100 rows, a page of
    // 10 down from row 95 gives 105 and ends at 99.
    col = std::clamp(col, FixedCols(), ColCount() - 1);
    row = std::clamp(row, FixedRows(), RowCount() - 1);
    MoveCurrent(col, row, true);
}
