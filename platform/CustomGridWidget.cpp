/*
 * Shows a TCustomGrid in a Qt scroll area and scrolls it by pixels, although the grid itself
 * counts its scroll position in whole columns and rows (LeftCol/TopRow). Layout changes reported
 * by the grid set flags; EnsureLayout later rebuilds cell positions, scroll bars and offset, and
 * has to run before positions are read. ApplyScroll brings the offset, the bars and LeftCol/TopRow
 * in line, while applying_ keeps the callbacks this causes from starting another round. Mouse
 * points pass through ToGrid on their way to the grid, and painting splits the viewport into
 * header and data blocks, each under its own clip.
 */
#include "platform/CustomGridWidget.h"

#include "platform/Graphics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

namespace {

// The grid accepts negative sizes; for positions they count as 0, so that starts along an axis
// never run backwards.
int64_t Extent(int size) {
    return std::max(size, 0);
}

// False for buttons the grid has no name for, such as back and forward; out is then left unset and
// callers must drop the event.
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

// Qt counts the button being pressed in a press event's buttons() but leaves out the one being
// released, so MouseUp gets a shift state without the flag of its own button.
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

// One run of cells to paint along an axis: indices first..last, screen position = Start - shift,
// painted inside [clipFrom, clipTo).
struct Span {
    // The defaults form an empty run (last before first), which is how Spans reports that a part
    // has nothing to paint.
    int first = 0;
    int last = -1;
    int64_t shift = 0;
    int64_t clipFrom = 0;
    int64_t clipTo = 0;
};

// The fixed cells and the scrolled data cells of an axis that fall inside [from, to) on the screen.
void Spans(const TGridAxis& axis, int fixed, int64_t scroll, int64_t from, int64_t to, Span out[2]) {
    // The header part ends where the first data cell starts unscrolled. That edge stays put on the
    // screen, so it divides the two runs at any scroll offset.
    const int64_t fixedEnd = axis.Start(fixed);
    Span& head = out[0];
    head.shift = 0;
    head.clipFrom = std::max<int64_t>(from, 0);
    head.clipTo = std::min(to, fixedEnd);
    if (head.clipFrom < head.clipTo) {
        head.first = axis.Find(head.clipFrom);
        int last = axis.Find(head.clipTo - 1);
        head.last = last < 0 ? fixed - 1 : std::min(last, fixed - 1);
        if (head.first < 0) head.last = -1;
    }
    // With 64-pixel columns (starts 0, 65, 130, ...), scroll 100 and the range 0 to 200, the data
    // part is clipped to 65..200. Screen 65 is position 165, in column 2, and screen 199 is
    // position 299, in column 4. Column 2 starts at screen 30, beneath the header, so painting
    // needs the clip.
    Span& body = out[1];
    body.shift = scroll;
    body.clipFrom = std::max(from, fixedEnd);
    body.clipTo = to;
    // A range that begins beyond the last cell leaves the run empty; only the background shows
    // there.
    if (body.clipFrom < body.clipTo && body.clipFrom + scroll < axis.End()) {
        body.first = std::max(axis.Find(body.clipFrom + scroll), fixed);
        int last = axis.Find(body.clipTo - 1 + scroll);
        // Find gives -1 past the end of the axis: the range reaches beyond the grid, so the run
        // stops at its last cell.
        body.last = last < 0 ? axis.Count() - 1 : last;
    }
}

} // namespace

// ---- TGridAxis

void TGridAxis::Build(const TCustomGrid& grid, bool columns) {
    const int n = columns ? grid.ColCount() : grid.RowCount();
    const int line = grid.GridLineWidth();
    // One entry more than there are cells: entry i is where cell i starts, and the last entry is
    // the full extent. The grid line is part of each step, so starts strictly increase even for
    // cells of size 0, and Find has a single answer.
    starts_.assign(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        starts_[size_t(i) + 1] =
            starts_[size_t(i)] + Extent(columns ? grid.ColWidths(i) : grid.RowHeights(i)) + line;
}

// Takes the cell before the first start greater than pos, so the line after a cell belongs to it:
// with starts 0, 65, 130, position 64 gives cell 0 and 65 gives cell 1. Positions outside the axis
// give -1.
int TGridAxis::Find(int64_t pos) const {
    if (pos < 0 || pos >= End()) return -1;
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<int>(it - starts_.begin()) - 1;
}

// ---- TCustomGridWidget

namespace {

// One axis of a block of cells being painted: its positions, the cells shown and the fixed count.
struct PaintedAxis {
    // Both references point at the widget's axis and at a span local to paintEvent, so this is for
    // use within one paint only.
    const TGridAxis& axis;
    const Span& span;
    int fixed;
    // Where cell i starts on the screen, and where the line after it lies.
    int64_t Start(int i) const { return axis.Start(i) - span.shift; }
    // The line is the last pixel before the next cell's start: with a 64-pixel column 0, column 1
    // starts at 65 and the line lies at 64.
    int64_t LineAfter(int i) const { return axis.Start(i + 1) - 1 - span.shift; }
};

// The lines after the cells along one axis (right of each column, or below each row), each as one
// stroke across the header part and one across the data part of the other axis: the pixels are
// those of a line per cell, which cells never paint over. line(at, from, to) gives the rectangle.
template <typename Line>
void DrawGridLines(QPainter& painter, const QColor& color, TGridOptions options, const PaintedAxis& along,
                   const PaintedAxis& across, TGridOptions fixedLine, TGridOptions dataLine, Line line) {
    const Span& a = across.span;
    // The run across is cut at the fixed count, because header cells and data cells follow
    // different options. Either part may be empty, and its stroke is then skipped.
    const int headerLast = std::min(a.last, across.fixed - 1);
    const int dataFirst = std::max(a.first, across.fixed);
    for (int i = along.span.first; i <= along.span.last; ++i) {
        const int at = ClampToInt(along.LineAfter(i));
        const bool fixedAlong = i < along.fixed;
        if (a.first <= headerLast && (options & fixedLine))
            painter.fillRect(
                line(at, ClampToInt(across.Start(a.first)), ClampToInt(across.LineAfter(headerLast))), color);
        // Beside data cells, the line after a header column or row still follows the fixed option;
        // only lines between data cells follow the data option.
        if (dataFirst <= a.last && (options & (fixedAlong ? fixedLine : dataLine)))
            painter.fillRect(
                line(at, ClampToInt(across.Start(dataFirst)), ClampToInt(across.LineAfter(a.last))), color);
    }
}

} // namespace

TCustomGridWidget::TCustomGridWidget(TCustomGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), grid_(&grid) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change when hovering over a border.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before painting, so paintEvent has to fill every dirty
    // pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bars count pixels, not columns or rows, so a step is 16 pixels.
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    grid.AttachView(this);
}

// Detaches only while the grid still points here; another view may have been attached since, and
// it must stay.
TCustomGridWidget::~TCustomGridWidget() {
    if (grid_ && grid_->View() == this) grid_->AttachView(nullptr);
}

// The header does not scroll, yet the whole extent counts: the data width and the room for it are
// both smaller by the header's width, which cancels out. An extent of 650 in a 300-pixel viewport
// gives 350.
int64_t TCustomGridWidget::MaxScrollX() {
    EnsureLayout();
    return std::max<int64_t>(0, cols_.End() - viewport()->width());
}

int64_t TCustomGridWidget::MaxScrollY() {
    EnsureLayout();
    return std::max<int64_t>(0, rows_.End() - viewport()->height());
}

void TCustomGridWidget::SetScrollPos(int64_t x, int64_t y) {
    // A pending layout or scroll check goes first; run afterwards, it could replace the position
    // set here.
    EnsureLayout();
    ApplyScroll(x, y);
}

// Pixels of LeftCol hidden beneath the header, which the grid knows nothing of. With 64-pixel
// columns and scroll 100, LeftCol is 2, starting at 130, and 65 + 100 - 130 = 35 pixels are
// hidden. It reads the built axis, so callers here run EnsureLayout first. A LeftCol already ahead
// of the offset gives 0.
int64_t TCustomGridWidget::SubX() const {
    if (!grid_) return 0;
    const int left = std::clamp(grid_->LeftCol(), grid_->FixedCols(), cols_.Count() - 1);
    return std::max<int64_t>(0, cols_.Start(grid_->FixedCols()) + scrollX_ - cols_.Start(left));
}

int64_t TCustomGridWidget::SubY() const {
    if (!grid_) return 0;
    const int top = std::clamp(grid_->TopRow(), grid_->FixedRows(), rows_.Count() - 1);
    return std::max<int64_t>(0, rows_.Start(grid_->FixedRows()) + scrollY_ - rows_.Start(top));
}

// Viewport point to grid point. The grid takes LeftCol to start right at the header's edge, so
// points in the data part move on by the hidden pixels: with 35 hidden, x = 65 becomes 100, which
// is 35 pixels into LeftCol. Points over the header stay as they are, separately for each axis.
TPoint TCustomGridWidget::ToGrid(const QPoint& p) {
    EnsureLayout();
    if (!grid_) return {p.x(), p.y()};
    int64_t x = p.x();
    int64_t y = p.y();
    if (x >= cols_.Start(grid_->FixedCols())) x += SubX();
    if (y >= rows_.Start(grid_->FixedRows())) y += SubY();
    return {ClampToInt(x), ClampToInt(y)};
}

// The reverse of ToGrid for data points, used for positions the grid hands out, such as the drag
// line and menu points.
QPoint TCustomGridWidget::FromGrid(TPoint p) {
    EnsureLayout();
    if (!grid_) return {p.X, p.Y};
    int64_t x = p.X;
    int64_t y = p.Y;
    if (x >= cols_.Start(grid_->FixedCols())) x -= SubX();
    if (y >= rows_.Start(grid_->FixedRows())) y -= SubY();
    return {ClampToInt(x), ClampToInt(y)};
}

bool TCustomGridWidget::CellViewportRect(int col, int row, int64_t& left, int64_t& top, int64_t& right,
                                         int64_t& bottom) {
    EnsureLayout();
    if (!grid_ || col < 0 || row < 0 || col >= cols_.Count() || row >= rows_.Count()) return false;
    // Only data cells move with the scroll offset. The result is not cut to the viewport, and
    // right and bottom are where the grid lines lie; a negative size puts them before left and
    // top.
    left = cols_.Start(col) - (col >= grid_->FixedCols() ? scrollX_ : 0);
    top = rows_.Start(row) - (row >= grid_->FixedRows() ? scrollY_ : 0);
    right = left + grid_->ColWidths(col);
    bottom = top + grid_->RowHeights(row);
    return true;
}

// ---- Layout and scrolling

void TCustomGridWidget::EnsureLayout() {
    if (!grid_) return;
    if (layoutDirty_) {
        // Cleared before the work, so that a change reported during the rebuild sets the flag
        // again instead of being lost.
        layoutDirty_ = false;
        cols_.Build(*grid_, true);
        rows_.Build(*grid_, false);
        grid_->SetClientSize(viewport()->width(), viewport()->height());
        UpdateScrollBars();
        // New sizes shift the cells under an unchanged pixel offset, so the offset has to be
        // compared with LeftCol/TopRow again.
        checkScroll_ = true;
    }
    if (checkScroll_) {
        checkScroll_ = false;
        const int fc = grid_->FixedCols();
        const int fr = grid_->FixedRows();
        int64_t x = scrollX_;
        int64_t y = scrollY_;
        // Follow a LeftCol/TopRow the grid chose itself.
        int atX = cols_.Find(cols_.Start(fc) + scrollX_);
        int atY = rows_.Find(rows_.Start(fr) + scrollY_);
        // While the cell at the offset is still the one the grid names, the offset stays and a
        // partly scrolled cell is kept. Otherwise it jumps to the start of the grid's choice: with
        // 64-pixel columns, LeftCol 5 gives 325 - 65 = 260.
        const int left = std::clamp(grid_->LeftCol(), fc, cols_.Count() - 1);
        const int top = std::clamp(grid_->TopRow(), fr, rows_.Count() - 1);
        if (atX != left) x = cols_.Start(left) - cols_.Start(fc);
        if (atY != top) y = rows_.Start(top) - rows_.Start(fr);
        ApplyScroll(x, y);
    }
}

void TCustomGridWidget::UpdateScrollBars() {
    if (!grid_) return;
    const bool was = applying_;
    // setRange may pull a bar's value into the new range, which calls scrollContentsBy; the flag
    // makes that call return at once. The former value is restored, not false, so that nested use
    // keeps the outer guard.
    applying_ = true;
    const int64_t fixedX = cols_.Start(grid_->FixedCols());
    const int64_t fixedY = rows_.Start(grid_->FixedRows());
    const int64_t maxX = std::max<int64_t>(0, cols_.End() - viewport()->width());
    const int64_t maxY = std::max<int64_t>(0, rows_.End() - viewport()->height());
    horizontalScrollBar()->setRange(0, ClampToInt(maxX));
    verticalScrollBar()->setRange(0, ClampToInt(maxY));
    // A page is the data area without the header, at least 1 when the header fills the viewport.
    horizontalScrollBar()->setPageStep(std::max(1, ClampToInt(viewport()->width() - fixedX)));
    verticalScrollBar()->setPageStep(std::max(1, ClampToInt(viewport()->height() - fixedY)));
    applying_ = was;
}

// Sets the offset, held to the valid range, then derives bars and LeftCol/TopRow from it. The axes
// must be built.
void TCustomGridWidget::ApplyScroll(int64_t x, int64_t y) {
    if (!grid_) return;
    const int fc = grid_->FixedCols();
    const int fr = grid_->FixedRows();
    x = std::clamp<int64_t>(x, 0, std::max<int64_t>(0, cols_.End() - viewport()->width()));
    y = std::clamp<int64_t>(y, 0, std::max<int64_t>(0, rows_.End() - viewport()->height()));
    const bool moved = x != scrollX_ || y != scrollY_;
    scrollX_ = x;
    scrollY_ = y;
    const bool was = applying_;
    // Stays set across the bar updates and SetLeftCol/SetTopRow: scrollContentsBy ignores the
    // echo, and InvalidateGrid asks for no new scroll check.
    applying_ = true;
    horizontalScrollBar()->setValue(ClampToInt(x));
    verticalScrollBar()->setValue(ClampToInt(y));
    int left = cols_.Find(cols_.Start(fc) + x);
    int top = rows_.Find(rows_.Start(fr) + y);
    // Find fails here when the header is as wide as the viewport or wider, since the largest
    // offset then puts the header's edge at or past the end; the last column stands in.
    left = left < 0 ? cols_.Count() - 1 : std::max(left, fc);
    top = top < 0 ? rows_.Count() - 1 : std::max(top, fr);
    const bool shifted = left != grid_->LeftCol() || top != grid_->TopRow();
    grid_->SetLeftCol(left);
    grid_->SetTopRow(top);
    applying_ = was;
    if (moved || shifted) viewport()->update();
}

void TCustomGridWidget::scrollContentsBy(int, int) {
    // Goes on only for scrolling that came from the bars. The deltas are unused, as the bars'
    // values are the new position.
    if (applying_ || !grid_) return;
    EnsureLayout();
    ApplyScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TCustomGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!grid_) return;
    grid_->SetClientSize(viewport()->width(), viewport()->height());
    // With a layout pending, the bars and offset wait for EnsureLayout, since the axes are out of
    // date.
    if (layoutDirty_) return;
    UpdateScrollBars();
    // A larger viewport lowers the largest offset: an extent of 650 at offset 350 in 300 pixels
    // falls back to 150 when the width grows to 500.
    ApplyScroll(scrollX_, scrollY_);
}

// ---- IGridView

void TCustomGridWidget::InvalidateGrid() {
    // The grid may have changed LeftCol/TopRow itself, so the next EnsureLayout compares them with
    // the offset. Calls caused by ApplyScroll need no such check.
    if (!applying_) checkScroll_ = true;
    viewport()->update();
}

void TCustomGridWidget::InvalidateCell(int col, int row) {
    // Positions are out of date until EnsureLayout has run, so a single cell cannot be located and
    // everything is repainted.
    if (layoutDirty_ || checkScroll_) {
        viewport()->update();
        return;
    }
    int64_t l, t, r, b;
    if (!CellViewportRect(col, row, l, t, r, b)) return;
    // The cell with its grid lines, held to the viewport.
    const QRect area(QPoint(ClampToInt(std::max<int64_t>(l, 0)), ClampToInt(std::max<int64_t>(t, 0))),
                     QPoint(ClampToInt(std::min<int64_t>(std::max(r, l), viewport()->width())),
                            ClampToInt(std::min<int64_t>(std::max(b, t), viewport()->height()))));
    // Corner points of a QRect are inclusive, so right and bottom take in the grid line. A cell
    // scrolled out to the left ends below 0 while its left edge is held at 0, which makes the
    // rectangle invalid.
    if (area.isValid()) viewport()->update(area);
}

void TCustomGridWidget::LayoutChanged() {
    layoutDirty_ = true;
    checkScroll_ = true;
    viewport()->update();
    // The scroll bars follow before the next paint, once for a burst of changes.
    if (!layoutPosted_) {
        layoutPosted_ = true;
        // Queued, so it runs after the current burst of changes; a paint or mouse event in between
        // may do the layout earlier, leaving nothing to do here. With this as context, Qt drops
        // the call if the widget is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                layoutPosted_ = false;
                EnsureLayout();
            },
            Qt::QueuedConnection);
    }
}

void TCustomGridWidget::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    EnsureLayout();
}

TPoint TCustomGridWidget::ClientToScreen(TPoint client) {
    const QPoint p = viewport()->mapToGlobal(FromGrid(client));
    return {p.x(), p.y()};
}

void TCustomGridWidget::GridDestroyed() {
    // From here on the handlers find no grid and return, and painting fills the plain window
    // colour.
    grid_ = nullptr;
    viewport()->update();
}

// ---- Painting

void TCustomGridWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    if (!grid_) {
        painter.fillRect(dirty, palette().window());
        return;
    }
    EnsureLayout();
    // Covers what no cell paints: the area beyond the last cell, and the line pixels whose options
    // are off.
    painter.fillRect(dirty, ToQColor(grid_->Color()));

    const int fc = grid_->FixedCols();
    const int fr = grid_->FixedRows();
    const int64_t vw = viewport()->width();
    const int64_t vh = viewport()->height();
    Span colSpans[2];
    Span rowSpans[2];
    // QRect's right and bottom are inclusive, hence the + 1 for the half-open range Spans expects.
    Spans(cols_, fc, scrollX_, std::max<int64_t>(dirty.left(), 0), std::min<int64_t>(dirty.right() + 1, vw),
          colSpans);
    Spans(rows_, fr, scrollY_, std::max<int64_t>(dirty.top(), 0), std::min<int64_t>(dirty.bottom() + 1, vh),
          rowSpans);

    const bool focused = hasFocus();
    const QColor lineColor = ToQColor(clBlack);
    TCanvas canvas(painter);
    // Up to four blocks: corner, header row, header column and data. The clip of each keeps partly
    // scrolled data cells from painting over the headers.
    for (const Span& rs : rowSpans) {
        for (const Span& cs : colSpans) {
            if (cs.first < 0 || rs.first < 0 || cs.first > cs.last || rs.first > rs.last) continue;
            const QRect region(QPoint(ClampToInt(cs.clipFrom), ClampToInt(rs.clipFrom)),
                               QPoint(ClampToInt(cs.clipTo - 1), ClampToInt(rs.clipTo - 1)));
            painter.setClipRect(region);
            for (int r = rs.first; r <= rs.last; ++r) {
                const int64_t top = rows_.Start(r) - rs.shift;
                const int height = grid_->RowHeights(r);
                for (int c = cs.first; c <= cs.last; ++c) {
                    // A cell wholly inside the region is painted under the region's clip; a cell
                    // cut by its edge under a clip of its own visible part.
                    const int64_t left = cols_.Start(c) - cs.shift;
                    const int width = grid_->ColWidths(c);
                    const TRect rect{ClampToInt(left), ClampToInt(top), ClampToInt(left + width),
                                     ClampToInt(top + height)};
                    const bool fixed = c < fc || r < fr;
                    // The rectangle handed to DrawCell keeps the grid's raw sizes, whereas this
                    // one counts negative sizes as 0. A cell of size 0 comes out empty and is
                    // never drawn.
                    const QRect cell(
                        QPoint(rect.Left, rect.Top),
                        QPoint(ClampToInt(left + Extent(width)) - 1, ClampToInt(top + Extent(height)) - 1));
                    const QRect visible = cell.intersected(region);
                    const bool cut = visible != cell;
                    if (!visible.isEmpty()) {
                        if (cut) painter.setClipRect(visible);
                        const TGridDrawState state = grid_->CellDrawState(c, r, focused);
                        if (grid_->DefaultDrawing) {
                            canvas.BrushColor = fixed ? clBtnFace : grid_->Color();
                            canvas.FillRect(rect);
                        }
                        grid_->DrawCell(canvas, c, r, rect, state);
                        if (!grid_) return; // the grid went away while painting
                        if (cut) painter.setClipRect(region);
                    }
                }
            }
            const PaintedAxis across{cols_, cs, fc}, down{rows_, rs, fr};
            const TGridOptions options = grid_->Options();
            DrawGridLines(
                painter, lineColor, options, across, down, goFixedVertLine, goVertLine,
                [](int x, int top, int bottom) { return QRect(QPoint(x, top), QPoint(x, bottom)); });
            DrawGridLines(
                painter, lineColor, options, down, across, goFixedHorzLine, goHorzLine,
                [](int y, int left, int right) { return QRect(QPoint(left, y), QPoint(right, y)); });
        }
    }
    // The drag line runs across all blocks, so the clip of the last one has to go.
    painter.setClipping(false);

    // The drag line of a border being sized, by inversion.
    if (grid_->State() != TCustomGrid::gsNormal) {
        // Exclusive-or with white flips every colour bit, so the line shows on light and dark
        // cells alike.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        if (grid_->State() == TCustomGrid::gsColSizing) {
            const int x = FromGrid({grid_->SizingPos(), 0}).x();
            painter.fillRect(QRect(x, 0, 1, ClampToInt(vh)), Qt::white);
        } else {
            const int y = FromGrid({0, grid_->SizingPos()}).y();
            painter.fillRect(QRect(0, y, ClampToInt(vw), 1), Qt::white);
        }
    }
}

// ---- Input

void TCustomGridWidget::Press(QMouseEvent* event, TShiftState extra) {
    TMouseButton button;
    if (!grid_ || !MapButton(event->button(), button)) return;
    setFocus(Qt::MouseFocusReason);
    EnsureLayout();
    // Kept so that RevealCurrent can tell whether the press moved the current cell.
    const TGridCoord before{grid_->Col(), grid_->Row()};
    const TPoint p = ToGrid(event->position().toPoint());
    // MouseDown runs handlers that may destroy this widget or the grid. The pointer turns null
    // with the widget, and it must be tested first, because grid_ is a member of that widget.
    QPointer<TCustomGridWidget> self(this);
    grid_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | extra, p.X, p.Y);
    if (self && grid_) RevealCurrent(before);
}

void TCustomGridWidget::mousePressEvent(QMouseEvent* event) {
    Press(event, 0);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so it has to
// go through Press as well.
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
    // The release may have ended a border drag, so the cursor is chosen afresh from what lies
    // under the pointer.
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
        // Only unmapped keys reach the base class; it would scroll the view on arrow and page
        // keys, on top of the grid's own move.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    EnsureLayout();
    const TGridCoord before{grid_->Col(), grid_->Row()};
    QPointer<TCustomGridWidget> self(this);
    grid_->KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton));
    if (self && grid_) RevealCurrent(before);
}

// The grid takes LeftCol and TopRow for fully visible, though part of them may lie beneath the
// header. When a move lands on such a cell, the offset goes back to its start: with 64-pixel
// columns, offset 100 and column 2, x becomes 130 - 65 = 65. An axis that did not move keeps its
// offset, as does a cell too large for the data area.
void TCustomGridWidget::RevealCurrent(TGridCoord before) {
    EnsureLayout();
    if (!grid_) return;
    const int col = grid_->Col();
    const int row = grid_->Row();
    int64_t x = scrollX_;
    int64_t y = scrollY_;
    const int64_t fixedX = cols_.Start(grid_->FixedCols());
    const int64_t fixedY = rows_.Start(grid_->FixedRows());
    if (col != before.X && col == grid_->LeftCol() && SubX() > 0 &&
        Extent(grid_->ColWidths(col)) <= viewport()->width() - fixedX)
        x = cols_.Start(col) - fixedX;
    if (row != before.Y && row == grid_->TopRow() && SubY() > 0 &&
        Extent(grid_->RowHeights(row)) <= viewport()->height() - fixedY)
        y = rows_.Start(row) - fixedY;
    ApplyScroll(x, y);
}

void TCustomGridWidget::UpdateCursor(const QPoint& viewportPoint) {
    if (!grid_) return;
    TCustomGrid::TGridState s = grid_->State();
    // During a drag the grid's state decides, so the cursor keeps its shape when the pointer
    // strays from the border; otherwise the border under the pointer is looked up.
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
    // The current cell is drawn with gdFocused only while the widget has the focus, so gaining it
    // needs a repaint, as does losing it.
    viewport()->update();
}

void TCustomGridWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
