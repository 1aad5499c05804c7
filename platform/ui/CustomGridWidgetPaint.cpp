// Painting of the grid widget: the cells through the grid's DrawCell, the grid lines, the drag line.
#include "platform/ui/CustomGridWidget.h"

#include "platform/graphics/Graphics.h"
#include "platform/ui/CustomGridDetail.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

using customgrid::Extent;

namespace {

// One run of cells to paint along an axis: indices first..last, screen position = Start - shift,
// painted inside [clipFrom, clipTo).
struct Span {
    int first = 0;
    int last = -1;
    int64_t shift = 0;
    int64_t clipFrom = 0;
    int64_t clipTo = 0;
};

// The fixed cells and the scrolled data cells of an axis that fall inside [from, to) on the screen.
void Spans(const TGridAxis& axis, int fixed, int64_t scroll, int64_t from, int64_t to, Span out[2]) {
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
    Span& body = out[1];
    body.shift = scroll;
    body.clipFrom = std::max(from, fixedEnd);
    body.clipTo = to;
    if (body.clipFrom < body.clipTo && body.clipFrom + scroll < axis.End()) {
        body.first = std::max(axis.Find(body.clipFrom + scroll), fixed);
        int last = axis.Find(body.clipTo - 1 + scroll);
        body.last = last < 0 ? axis.Count() - 1 : last;
    }
}

// One axis of a block of cells being painted: its positions, the cells shown and the fixed count.
struct PaintedAxis {
    const TGridAxis& axis;
    const Span& span;
    int fixed;
    // Where cell i starts on the screen, and where the line after it lies.
    int64_t Start(int i) const { return axis.Start(i) - span.shift; }
    int64_t LineAfter(int i) const { return axis.Start(i + 1) - 1 - span.shift; }
};

// The lines after the cells along one axis (right of each column, or below each row), each as one
// stroke across the header part and one across the data part of the other axis: the pixels are
// those of a line per cell, which cells never paint over. line(at, from, to) gives the rectangle.
template <typename Line>
void DrawGridLines(QPainter& painter, const QColor& color, TGridOptions options, const PaintedAxis& along,
                   const PaintedAxis& across, TGridOptions fixedLine, TGridOptions dataLine, Line line) {
    const Span& a = across.span;
    const int headerLast = std::min(a.last, across.fixed - 1);
    const int dataFirst = std::max(a.first, across.fixed);
    for (int i = along.span.first; i <= along.span.last; ++i) {
        const int at = ClampToInt(along.LineAfter(i));
        const bool fixedAlong = i < along.fixed;
        if (a.first <= headerLast && (options & fixedLine))
            painter.fillRect(
                line(at, ClampToInt(across.Start(a.first)), ClampToInt(across.LineAfter(headerLast))), color);
        if (dataFirst <= a.last && (options & (fixedAlong ? fixedLine : dataLine)))
            painter.fillRect(
                line(at, ClampToInt(across.Start(dataFirst)), ClampToInt(across.LineAfter(a.last))), color);
    }
}

} // namespace

// ---- Painting

void TCustomGridWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    if (!grid_) {
        painter.fillRect(dirty, palette().window());
        return;
    }
    EnsureLayout();
    painter.fillRect(dirty, ToQColor(grid_->Color()));

    const int fc = grid_->FixedCols();
    const int fr = grid_->FixedRows();
    const int64_t vw = viewport()->width();
    const int64_t vh = viewport()->height();
    Span colSpans[2];
    Span rowSpans[2];
    Spans(cols_, fc, scrollX_, std::max<int64_t>(dirty.left(), 0), std::min<int64_t>(dirty.right() + 1, vw),
          colSpans);
    Spans(rows_, fr, scrollY_, std::max<int64_t>(dirty.top(), 0), std::min<int64_t>(dirty.bottom() + 1, vh),
          rowSpans);

    const bool focused = hasFocus();
    const QColor lineColor = ToQColor(clBlack);
    TCanvas canvas(painter);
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
    painter.setClipping(false);

    // The drag line of a border being sized, by inversion.
    if (grid_->State() != TCustomGrid::gsNormal) {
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
