// The grid widget's layout and scrolling, its coordinates and the grid's calls to its view.
#include "platform/ui/CustomGridWidget.h"

#include "platform/graphics/Graphics.h"
#include "platform/ui/CustomGridDetail.h"

#include <QScrollBar>
#include <algorithm>

using customgrid::Extent;

// ---- TGridAxis

void TGridAxis::Build(const TCustomGrid& grid, bool columns) {
    const int n = columns ? grid.ColCount() : grid.RowCount();
    const int line = grid.GridLineWidth();
    // There is one entry more than there are cells, so the last one is the end of the axis and
    // Start(i + 1) works for the last cell. Sizes 20 and 30 with a line of 1 give 0, 21, 52.
    starts_.assign(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        starts_[size_t(i) + 1] =
            starts_[size_t(i)] + Extent(columns ? grid.ColWidths(i) : grid.RowHeights(i)) + line;
}

int TGridAxis::Find(int64_t pos) const {
    if (pos < 0 || pos >= End()) return -1;
    // upper_bound finds the first start beyond pos, and the cell before it holds pos. With starts
    // 0, 21, 52, position 21 finds index 2 and returns 1. Where cells of no extent share a start,
    // the last cell with that start wins.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<int>(it - starts_.begin()) - 1;
}

// ---- TCustomGridWidget

TCustomGridWidget::TCustomGridWidget(TCustomGrid& grid, QWidget* parent)
    : QAbstractScrollArea(parent), grid_(&grid) {
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves with no button down, which the cursor change over a border depends
    // on.
    viewport()->setMouseTracking(true);
    // Qt doesn't clear the background for an opaque widget, so paintEvent has to fill the whole
    // dirty area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    grid.AttachView(this);
}

TCustomGridWidget::~TCustomGridWidget() {
    // The grid may have another view by now, and that one must not be detached. After
    // GridDestroyed, grid_ is null and the grid isn't touched.
    if (grid_ && grid_->View() == this) grid_->AttachView(nullptr);
}

int64_t TCustomGridWidget::MaxScrollX() {
    EnsureLayout();
    return std::max<int64_t>(0, cols_.End() - viewport()->width());
}

int64_t TCustomGridWidget::MaxScrollY() {
    EnsureLayout();
    return std::max<int64_t>(0, rows_.End() - viewport()->height());
}

void TCustomGridWidget::SetScrollPos(int64_t x, int64_t y) {
    EnsureLayout();
    ApplyScroll(x, y);
}

// Pixels of the LeftCol column that are scrolled out. With columns starting at 0, 21, 42, 63, one
// fixed column and an offset of 30, the data begins at 21 + 30 = 51, so LeftCol is 2 and the
// result is 51 - 42 = 9.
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

TPoint TCustomGridWidget::ToGrid(const QPoint& p) {
    EnsureLayout();
    if (!grid_) return {p.x(), p.y()};
    int64_t x = p.x();
    int64_t y = p.y();
    // Fixed cells don't scroll, so only points from the first data column on are shifted. With a
    // fixed part of 21 and a sub-offset of 9, x = 25 becomes 34 while x = 10 stays 10.
    if (x >= cols_.Start(grid_->FixedCols())) x += SubX();
    if (y >= rows_.Start(grid_->FixedRows())) y += SubY();
    return {ClampToInt(x), ClampToInt(y)};
}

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
    // Only data cells move with the offset. The right and bottom edges computed below leave out
    // the grid line, and for a negative size they fall before the left and top.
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
        // The flag is cleared first, so a nested call made during the rebuild doesn't start it
        // again.
        layoutDirty_ = false;
        cols_.Build(*grid_, true);
        rows_.Build(*grid_, false);
        grid_->SetClientSize(viewport()->width(), viewport()->height());
        UpdateScrollBars();
        // New sizes can put another column under the same offset or shrink the range, so the
        // offsets are checked again after each rebuild.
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
        const int left = std::clamp(grid_->LeftCol(), fc, cols_.Count() - 1);
        const int top = std::clamp(grid_->TopRow(), fr, rows_.Count() - 1);
        if (atX != left) x = cols_.Start(left) - cols_.Start(fc);
        if (atY != top) y = rows_.Start(top) - rows_.Start(fr);
        ApplyScroll(x, y);
    }
}

void TCustomGridWidget::UpdateScrollBars() {
    if (!grid_) return;
    // Setting a range can change a bar's value and call scrollContentsBy at once, which applying_
    // makes it ignore. The old value is restored rather than false, so nested use keeps the guard.
    const bool was = applying_;
    applying_ = true;
    const int64_t fixedX = cols_.Start(grid_->FixedCols());
    const int64_t fixedY = rows_.Start(grid_->FixedRows());
    const int64_t maxX = std::max<int64_t>(0, cols_.End() - viewport()->width());
    const int64_t maxY = std::max<int64_t>(0, rows_.End() - viewport()->height());
    horizontalScrollBar()->setRange(0, ClampToInt(maxX));
    verticalScrollBar()->setRange(0, ClampToInt(maxY));
    // A page is the part of the viewport beside the fixed cells, and at least 1 when they fill it.
    horizontalScrollBar()->setPageStep(std::max(1, ClampToInt(viewport()->width() - fixedX)));
    verticalScrollBar()->setPageStep(std::max(1, ClampToInt(viewport()->height() - fixedY)));
    applying_ = was;
}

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
    // The guard covers both the bars and the grid setters: scrollContentsBy ignores the bar
    // changes, and InvalidateGrid doesn't ask for another scroll check.
    applying_ = true;
    horizontalScrollBar()->setValue(ClampToInt(x));
    verticalScrollBar()->setValue(ClampToInt(y));
    int left = cols_.Find(cols_.Start(fc) + x);
    int top = rows_.Find(rows_.Start(fr) + y);
    // Find returns -1 when the position reaches the end of the axis, for instance when the
    // viewport is no wider than the fixed columns and the offset is at its maximum. The last
    // column is used then.
    left = left < 0 ? cols_.Count() - 1 : std::max(left, fc);
    top = top < 0 ? rows_.Count() - 1 : std::max(top, fr);
    // The comparison must precede the setters, which would otherwise hide the change and skip the
    // repaint.
    const bool shifted = left != grid_->LeftCol() || top != grid_->TopRow();
    grid_->SetLeftCol(left);
    grid_->SetTopRow(top);
    applying_ = was;
    if (moved || shifted) viewport()->update();
}

void TCustomGridWidget::scrollContentsBy(int, int) {
    if (applying_ || !grid_) return;
    EnsureLayout();
    ApplyScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TCustomGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!grid_) return;
    grid_->SetClientSize(viewport()->width(), viewport()->height());
    // With a rebuild pending the axes are out of date; EnsureLayout sets the bars and offsets
    // later.
    if (layoutDirty_) return;
    UpdateScrollBars();
    // A larger viewport lowers the highest offset. With an axis of 1000 and a width going from 400
    // to 700, the limit drops from 600 to 300, and an offset of 500 is pulled back to 300.
    ApplyScroll(scrollX_, scrollY_);
}

// ---- IGridView

void TCustomGridWidget::InvalidateGrid() {
    if (!applying_) checkScroll_ = true;
    viewport()->update();
}

void TCustomGridWidget::InvalidateCell(int col, int row) {
    // Cell positions can't be relied on while a layout or scroll check is pending, so the whole
    // viewport is repainted.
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
    // A cell wholly outside the viewport gives a rectangle with its edges reversed, which isValid
    // rejects.
    if (area.isValid()) viewport()->update(area);
}

void TCustomGridWidget::LayoutChanged() {
    layoutDirty_ = true;
    checkScroll_ = true;
    viewport()->update();
    // The scroll bars follow before the next paint, once for a burst of changes.
    if (!layoutPosted_) {
        layoutPosted_ = true;
        // Passing this as the context object makes Qt drop the queued call if the widget is
        // destroyed first. If a paint has already done the layout, the call finds nothing left to
        // do.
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
    // From here on the null pointer makes the event handlers return early, and paintEvent fills
    // with the palette's window colour.
    grid_ = nullptr;
    viewport()->update();
}
