// The grid control: counts and sizes, the current cell, options, the base painting and the view.
#include "platform/ui/CustomGrid.h"

#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/CustomGridDetail.h"

#include <algorithm>

using customgrid::IndexOutOfRange;

void customgrid::IndexOutOfRange() {
    throw EInvalidGridOperation("Grid index out of range");
}

// Starts with five columns and five rows, one of each fixed. The sizes repeat defaultColWidth_ and
// defaultRowHeight_, so change them together.
TCustomGrid::TCustomGrid() : colWidths_(5, 64), rowHeights_(5, 24) {}

TCustomGrid::~TCustomGrid() {
    // The derived parts are already destroyed here, so virtual calls the view makes on the grid
    // now reach the base versions only.
    if (view_) view_->GridDestroyed();
}

// ---- Counts and sizes

void TCustomGrid::SetColCount(int count) {
    // With one fixed column a count of 0 becomes 2. The clamps rely on this: std::clamp needs a
    // lower bound that is not above the upper one.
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
    // The vector lengths are the counts, so this is where ColCount and RowCount change. Remaining
    // entries keep their sizes.
    colWidths_.resize(static_cast<size_t>(newColCount), defaultColWidth_);
    rowHeights_.resize(static_cast<size_t>(newRowCount), defaultRowHeight_);
    // Cancels a drag whose column or row has just been removed, as sizingIndex_ would point past
    // the end.
    if ((state_ == gsColSizing && sizingIndex_ >= newColCount) ||
        (state_ == gsRowSizing && sizingIndex_ >= newRowCount))
        state_ = gsNormal;
    // Going from 5 to 3 columns moves current column 4 to 2, without asking SelectCell or calling
    // Click. Both clamps run before the notifications, so the view and SizeChanged see valid
    // positions.
    ClampCurrent();
    ClampTopLeft();
    LayoutChanged();
    SizeChanged(oldColCount, oldRowCount);
}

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
    defaultColWidth_ = width;
    // Overwrites individually set widths too. Unlike SetColWidths, this notifies even when no
    // width changes.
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
    if (col < FixedCols() || col >= ColCount() || row < FixedRows() || row >= RowCount()) IndexOutOfRange();
    MoveCurrent(col, row, true);
}

void TCustomGrid::MoveCurrent(int col, int row, bool scroll) {
    if (col == current_.X && row == current_.Y) return;
    // A refusal returns before anything has changed. Staying on the same cell does not get this
    // far, so it calls neither SelectCell nor Click.
    if (!SelectCell(col, row)) return;
    // The old cell must be invalidated before current_ is overwritten, or its highlight would stay
    // on the screen.
    InvalidateCell(current_.X, current_.Y);
    current_ = {col, row};
    InvalidateCell(col, row);
    if (scroll) MakeCellVisible(col, row);
    // Comes last so that an override sees the new cell and the final scroll position.
    Click();
}

void TCustomGrid::SetOptions(TGridOptions options) {
    if (options == options_) return;
    options_ = options;
    // Taking away the option behind a running drag ends that drag without applying a size.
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

// ---- Painting

void TCustomGrid::DrawCell(TCanvas& canvas, int, int, const TRect& rect, TGridDrawState state) {
    canvas.BrushColor = (state & gdFixed) ? clBtnFace : color_;
    canvas.FillRect(rect);
}

TGridDrawState TCustomGrid::CellDrawState(int col, int row, bool focused) const {
    // Tested first, so a header cell gets gdFixed alone, even in the current row or column.
    if (col < FixedCols() || row < FixedRows()) return gdFixed;
    if (col == current_.X && row == current_.Y) return focused ? gdSelected | gdFocused : gdSelected;
    return 0;
}

// ---- View

void TCustomGrid::AttachView(IGridView* view) {
    // With nullptr the call below does nothing; a new view is told at once to compute its layout,
    // unless an update is running.
    view_ = view;
    LayoutChanged();
}

void TCustomGrid::InvalidateGrid() {
    // Requests made during an update are dropped, not queued; the layout call from the last
    // EndUpdate makes up for them.
    if (view_ && updateCount_ == 0) view_->InvalidateGrid();
}

void TCustomGrid::InvalidateCell(int col, int row) {
    if (view_ && updateCount_ == 0) view_->InvalidateCell(col, row);
}

void TCustomGrid::LayoutChanged() {
    if (view_ && updateCount_ == 0) view_->LayoutChanged();
}

void TCustomGrid::EndUpdate() {
    // Updates nest: after two BeginUpdate calls the first EndUpdate goes from 2 to 1 silently and
    // the second notifies. A surplus EndUpdate is ignored, so the count cannot turn negative.
    if (updateCount_ > 0 && --updateCount_ == 0) LayoutChanged();
}

// ---- Hooks

void TCustomGrid::SizeChanged(int, int) {}
bool TCustomGrid::SelectCell(int, int) {
    return true;
}
void TCustomGrid::Click() {}
void TCustomGrid::ColWidthsChanged() {}
void TCustomGrid::RowHeightsChanged() {}
void TCustomGrid::TopLeftChanged() {}
