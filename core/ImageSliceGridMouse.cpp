// Mouse handling of the slice grid: the pressed cell, popup arming, reconciling after a release and
// the editors on a double click.
#include "core/ImageSliceGrid.h"

void TImageSliceGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomGrid::MouseDown(button, shift, x, y);
    int col = -1;
    int row = -1;
    MouseToCell(x, y, col, row);
    MouseCell = {col, row};
    if (button != mbRight) return;
    if (col >= 1 && row >= 1) {
        if (PopupMenu) PopupMenu->AutoPopup = true;
        SetRow(row);
        SetCol(col);
    } else if (PopupMenu) {
        PopupMenu->AutoPopup = col == 0 && row == 0 && !HasSubDocs;
    }
}

void TImageSliceGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomGrid::MouseUp(button, shift, x, y);
    if (button == mbLeft) ReconcileCellSizes();
}

void TImageSliceGrid::DblClick() {
    TCustomGrid::DblClick();
    const TGridCoord cell = MouseCell;
    if (cell.X == 0 && cell.Y == 0) {
        if (!HasSubDocs) EditWithDialog();
    } else if (cell.X >= 1 && cell.Y >= 1) {
        EditCell();
    }
}
