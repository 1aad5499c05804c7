// Mouse, key and focus events of the grid widget, handed to the grid in its own coordinates.
#include "platform/ui/CustomGridWidget.h"

#include "platform/ui/CustomGridDetail.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

using customgrid::Extent;

namespace {

// Returns false for other buttons and leaves out unset, so callers must not use it then.
bool MapButton(Qt::MouseButton button, TMouseButton& out) {
    switch (button) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

} // namespace

// ---- Input

void TCustomGridWidget::Press(QMouseEvent* event, TShiftState extra) {
    TMouseButton button;
    if (!grid_ || !MapButton(event->button(), button)) return;
    setFocus(Qt::MouseFocusReason);
    // Layout and scroll must be settled before the position is translated and before the current
    // cell is noted for comparison.
    EnsureLayout();
    const TGridCoord before{grid_->Col(), grid_->Row()};
    const TPoint p = ToGrid(event->position().toPoint());
    // The grid's handlers can run user code that deletes the widget or the grid. The QPointer
    // turns null in the first case and GridDestroyed clears grid_ in the second, so self has to be
    // tested before the member is read.
    QPointer<TCustomGridWidget> self(this);
    grid_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | extra, p.X, p.Y);
    if (self && grid_) RevealCurrent(before);
}

void TCustomGridWidget::mousePressEvent(QMouseEvent* event) {
    Press(event, 0);
}

void TCustomGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the left button double-clicks; the second press of another button is a plain press.
    Press(event, event->button() == Qt::LeftButton ? TShiftState(ssDouble) : TShiftState(0));
}

void TCustomGridWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!grid_) return;
    const TPoint p = ToGrid(event->position().toPoint());
    grid_->MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.X, p.Y);
    UpdateCursor(event->position().toPoint());
}

void TCustomGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    if (!grid_ || !MapButton(event->button(), button)) return;
    const TPoint p = ToGrid(event->position().toPoint());
    QPointer<TCustomGridWidget> self(this);
    grid_->MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.X, p.Y);
    // The release may have ended a drag or resized a column, so the cursor is worked out again for
    // the same point.
    if (self && grid_) UpdateCursor(event->position().toPoint());
}

void TCustomGridWidget::keyPressEvent(QKeyEvent* event) {
    if (!grid_) return;
    int key = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        key = VK_LEFT;
        break;
    case Qt::Key_Right:
        key = VK_RIGHT;
        break;
    case Qt::Key_Up:
        key = VK_UP;
        break;
    case Qt::Key_Down:
        key = VK_DOWN;
        break;
    case Qt::Key_PageUp:
        key = VK_PRIOR;
        break;
    case Qt::Key_PageDown:
        key = VK_NEXT;
        break;
    case Qt::Key_Home:
        key = VK_HOME;
        break;
    case Qt::Key_End:
        key = VK_END;
        break;
    default:
        // Keys the grid has no use for go to the base class, which can handle them or let them
        // pass to the parent.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    EnsureLayout();
    const TGridCoord before{grid_->Col(), grid_->Row()};
    QPointer<TCustomGridWidget> self(this);
    // Key events carry no mouse buttons, so only the modifiers are passed; KeyDown needs ssCtrl
    // for Home and End.
    grid_->KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton));
    if (self && grid_) RevealCurrent(before);
}

void TCustomGridWidget::RevealCurrent(TGridCoord before) {
    // If MoveCurrent changed LeftCol or TopRow, this first brings the offsets into line, so SubX
    // and SubY below measure the new position.
    EnsureLayout();
    if (!grid_) return;
    const int col = grid_->Col();
    const int row = grid_->Row();
    int64_t x = scrollX_;
    int64_t y = scrollY_;
    const int64_t fixedX = cols_.Start(grid_->FixedCols());
    const int64_t fixedY = rows_.Start(grid_->FixedRows());
    // The column is moved only if it is newly current, is the partly hidden first one, and fits
    // beside the fixed columns. With a fixed part of 21, a column starting at 42 and an offset of
    // 30, 9 pixels are hidden; the new offset 42 - 21 = 21 shows it from its start.
    if (col != before.X && col == grid_->LeftCol() && SubX() > 0 &&
        Extent(grid_->ColWidths(col)) <= viewport()->width() - fixedX)
        x = cols_.Start(col) - fixedX;
    // Rows are judged separately, so a move along a row doesn't shift the view vertically.
    if (row != before.Y && row == grid_->TopRow() && SubY() > 0 &&
        Extent(grid_->RowHeights(row)) <= viewport()->height() - fixedY)
        y = rows_.Start(row) - fixedY;
    // When neither test applied, this passes the present offsets back and normally causes no
    // repaint.
    ApplyScroll(x, y);
}

void TCustomGridWidget::UpdateCursor(const QPoint& viewportPoint) {
    if (!grid_) return;
    TCustomGrid::TGridState s = grid_->State();
    // During a drag the state alone decides, so the split cursor stays even when the pointer runs
    // off the border. Otherwise the border under the pointer is looked up in grid coordinates.
    if (s == TCustomGrid::gsNormal) {
        const TPoint p = ToGrid(viewportPoint);
        s = grid_->SizingStateAt(p.X, p.Y);
    }
    switch (s) {
    case TCustomGrid::gsColSizing:
        viewport()->setCursor(Qt::SplitHCursor);
        break;
    case TCustomGrid::gsRowSizing:
        viewport()->setCursor(Qt::SplitVCursor);
        break;
    default:
        viewport()->unsetCursor();
        break;
    }
}

void TCustomGridWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // paintEvent hands the focus state to CellDrawState, so cells may look different once focus
    // changes and are painted again.
    viewport()->update();
}

void TCustomGridWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
