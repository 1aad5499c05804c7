#pragma once
// The window of a TCustomGrid: paints the visible cells through the grid's DrawCell, scrolls by
// pixels, and forwards mouse and key input to the grid in the grid's own client coordinates.
//
// Scrolling: the widget keeps a pixel offset into the data columns (rows). The grid's LeftCol
// (TopRow) is the column (row) under that offset; the part of it scrolled out is the widget's
// "sub-offset", added to the points handed to the grid, so the grid's hit tests and border drags
// see its cells where the screen shows them. When the grid moves LeftCol/TopRow itself (keyboard,
// making a cell visible), the widget scrolls to the start of that column (row).
#include "platform/ui/CustomGrid.h"

#include <QAbstractScrollArea>
#include <cstdint>
#include <vector>

// Positions along one axis: Start(i) is where cell i begins when nothing is scrolled; each cell
// takes its size (0 for sizes below 0) and one grid line.
class TGridAxis {
public:
    void Build(const TCustomGrid& grid, bool columns);
    int Count() const { return static_cast<int>(starts_.size()) - 1; }
    int64_t Start(int index) const { return starts_[static_cast<size_t>(index)]; }
    int64_t End() const { return starts_.back(); }
    // The cell whose span [Start(i), Start(i+1)) holds pos; -1 before 0 or from End() on.
    int Find(int64_t pos) const;

private:
    std::vector<int64_t> starts_{0};
};

class TCustomGridWidget : public QAbstractScrollArea, public IGridView {
    Q_OBJECT
public:
    explicit TCustomGridWidget(TCustomGrid& grid, QWidget* parent = nullptr);
    ~TCustomGridWidget() override;

    TCustomGrid* Grid() const { return grid_; }
    // Pixel offsets into the data columns and rows.
    int64_t ScrollX() const { return scrollX_; }
    int64_t ScrollY() const { return scrollY_; }
    void SetScrollPos(int64_t x, int64_t y);
    // Widest offsets the current layout allows.
    int64_t MaxScrollX();
    int64_t MaxScrollY();
    // A viewport point in the grid's client coordinates, and back.
    TPoint ToGrid(const QPoint& viewportPoint);
    QPoint FromGrid(TPoint gridPoint);
    // The whole rectangle of a cell in viewport coordinates (64 bits: it may lie far outside).
    bool CellViewportRect(int col, int row, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom);

    // IGridView
    void InvalidateGrid() override;
    void InvalidateCell(int col, int row) override;
    void LayoutChanged() override;
    TPoint ClientToScreen(TPoint client) override;
    void GridDestroyed() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Rebuilds the axes after a layout change, sets the scroll ranges, and follows a LeftCol/TopRow
    // the grid changed itself.
    void EnsureLayout();
    void UpdateScrollBars();
    // Sets the offsets (held within range), the scroll bars and the grid's LeftCol/TopRow.
    void ApplyScroll(int64_t x, int64_t y);
    void Press(QMouseEvent* event, TShiftState extra);
    // After the current cell moved by input: a cell that fits but is partly scrolled out at the
    // left (top) is scrolled to its start.
    void RevealCurrent(TGridCoord before);
    void UpdateCursor(const QPoint& viewportPoint);
    int64_t SubX() const;
    int64_t SubY() const;

    TCustomGrid* grid_;
    TGridAxis cols_;
    TGridAxis rows_;
    bool layoutDirty_ = true;
    bool checkScroll_ = true;
    bool applying_ = false;
    bool layoutPosted_ = false;
    int64_t scrollX_ = 0;
    int64_t scrollY_ = 0;
};
