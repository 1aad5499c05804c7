// The window-free grid control: counts and their hook, sizes, the current cell, geometry, border
// drags, popup and keys.
#include "platform/base/Exceptions.h"
#include "platform/ui/CustomGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every SizeChanged call and counts clicks. The new counts are read from the grid inside
// the hook rather than passed in, so a recorded call also shows that the grid had already changed
// when the hook ran.
struct Probe : TCustomGrid {
    struct Call {
        int oldCols, oldRows, cols, rows;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    int clicks = 0;
    // Cell (-1, -1) matches no selectable cell, so SelectCell accepts everything until a test sets
    // this.
    TGridCoord refused{-1, -1};
    void SizeChanged(int oldCols, int oldRows) override {
        calls.push_back({oldCols, oldRows, ColCount(), RowCount()});
    }
    bool SelectCell(int col, int row) override { return !(col == refused.X && row == refused.Y); }
    void Click() override { ++clicks; }
};

// Counts what the grid reports. ClientToScreen shifts by different amounts in x and y, so a popup
// position that skipped the conversion or swapped the axes would show.
struct View : IGridView {
    int layouts = 0, grids = 0;
    std::vector<TGridCoord> cells;
    void InvalidateGrid() override { ++grids; }
    void InvalidateCell(int col, int row) override { cells.push_back({col, row}); }
    void LayoutChanged() override { ++layouts; }
    TPoint ClientToScreen(TPoint p) override { return {p.X + 100, p.Y + 200}; }
};

struct Menu : IPopupMenu {
    std::vector<TPoint> shown;
    void Popup(int x, int y) override { shown.push_back({x, y}); }
};

// Header 17 and data columns 50, 60, 70; header 17 and data rows 20, 20.
void Shape(TCustomGrid& g) {
    // With the one-pixel line after each cell, columns start at 0, 18, 69 and 130 and end at 201;
    // rows start at 0, 18 and 39 and end at 60. The pixel positions in the tests below are worked
    // out from these.
    g.SetColCount(4);
    g.SetRowCount(3);
    const int widths[] = {17, 50, 60, 70};
    for (int i = 0; i < 4; ++i)
        g.SetColWidths(i, widths[i]);
    for (int i = 0; i < 3; ++i)
        g.SetRowHeights(i, i == 0 ? 17 : 20);
}

} // namespace

TEST(CustomGrid, CountChangesCallTheHookOnceAfterTheChange) {
    Probe g;
    EXPECT_TRUE(g.calls.empty()); // never from the constructor
    g.SetColCount(7);
    // Setting the same count again must not reach the hook: the list below has no {7, 5, 7, 5}.
    g.SetColCount(7);
    g.SetRowCount(1); // raised to one data row
    g.SetRowCount(9);
    EXPECT_EQ(g.calls, (std::vector<Probe::Call>{{5, 5, 7, 5}, {7, 5, 7, 2}, {7, 2, 7, 9}}));
    // Column 6 did not exist in the initial grid of 5, so this is the width a newly added column
    // gets.
    EXPECT_EQ(g.ColWidths(6), g.DefaultColWidth());
}

TEST(CustomGrid, SizesByIndex) {
    TCustomGrid g;
    // The grid starts with 5 columns and 5 rows, so 4 is the last valid index and 5 the first one
    // past the end.
    for (int bad : {-1, 5, 6}) {
        try {
            g.SetColWidths(bad, 3);
            ADD_FAILURE() << bad;
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), "Grid index out of range");
        }
        EXPECT_THROW(g.RowHeights(bad), EInvalidGridOperation);
    }
    // Only the index is checked, not the size: zero and negative sizes are stored and read back as
    // given.
    g.SetColWidths(4, 0);
    g.SetRowHeights(4, -3);
    EXPECT_EQ(g.ColWidths(4), 0);
    EXPECT_EQ(g.RowHeights(4), -3);
}

TEST(CustomGrid, CurrentCellStaysADataCellInsideTheGrid) {
    View v; // outlives the grid, which tells it when it goes
    Probe g;
    g.AttachView(&v);
    g.FocusCell(4, 4);
    EXPECT_EQ(g.clicks, 1);
    // A move repaints two cells, the one left and the one entered; (1, 1) is where a new grid
    // starts.
    EXPECT_EQ(v.cells, (std::vector<TGridCoord>{{1, 1}, {4, 4}}));
    g.SetColCount(3);
    g.SetRowCount(2);
    // Shrinking pulls the current cell from (4, 4) back to the last column and row left, 2 and 1.
    // This is not a click, as the count at the end is still 1.
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Row(), 1);
    // In the grid of 3 columns and 2 rows these are, in turn, the header column, one past the last
    // column, the header row and one past the last row.
    for (TGridCoord bad : {TGridCoord{0, 1}, TGridCoord{3, 1}, TGridCoord{1, 0}, TGridCoord{1, 2}})
        EXPECT_THROW(g.FocusCell(bad.X, bad.Y), EInvalidGridOperation);
    g.SetRowCount(4);
    // The current column is still 2, so SetRow(3) asks for exactly this cell. A refusal by
    // SelectCell is silent: no exception, no move and no click, unlike a cell outside the data
    // range.
    g.refused = {2, 3};
    g.SetRow(3);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.clicks, 1);
}

TEST(CustomGrid, CellGeometryFollowsSizesAndScrolling) {
    TCustomGrid g;
    Shape(g);
    // The line after a cell belongs to that cell: x = 17 is still the header and x = 68 still
    // column 1, whose own pixels are 18 to 67. The last line, x = 200, is inside the grid, while
    // 201 and y = 60 are outside and give (-1, -1).
    struct Hit {
        int x, y;
        TGridCoord cell;
    } hits[] = {{0, 0, {0, 0}},      {17, 17, {0, 0}},   {18, 0, {1, 0}},
                {68, 37, {1, 1}},    {69, 40, {2, 2}},   {200, 56, {3, 2}},
                {201, 20, {-1, -1}}, {20, 60, {-1, -1}}, {-1, 5, {-1, -1}}};
    for (const Hit& h : hits)
        EXPECT_EQ(g.MouseCoord(h.x, h.y), h.cell) << h.x << "," << h.y;
    // The rectangle leaves out the line that MouseCoord counts as part of the cell.
    EXPECT_EQ(g.CellRect(2, 1), Bounds(69, 18, 60, 20));
    EXPECT_EQ(g.GridWidth(), 17 + 50 + 60 + 70 + 4);
    g.SetClientSize(100, 40);
    // Column 2 now follows the fixed header directly, at x = 18, and column 1 is scrolled out of
    // sight.
    g.SetLeftCol(2);
    EXPECT_TRUE(g.CellRect(1, 1).IsEmpty());
    EXPECT_EQ(g.CellRect(2, 1), Bounds(18, 18, 60, 20));
    EXPECT_EQ(g.CellRect(0, 1), Bounds(0, 18, 17, 20));
    EXPECT_EQ(g.MouseCoord(18, 20), (TGridCoord{2, 1}));
    // A column scrolled away still has a position, left of the first visible one by its width of
    // 50 and its line: -33.
    EXPECT_EQ(g.ColumnLeft(1), 18 - 51);
}

TEST(CustomGrid, HeaderBorderDragSetsTheSizeOnRelease) {
    struct Case {
        TGridOptions options;
        bool columns;
        int pressAt, releaseAt;
        int expected;
    } cases[] = {
        {goColSizing, true, 129, 149, 80}, // right edge of column 2 (69 + 60), 20 further
        {goColSizing, true, 126, 100, 34}, // pressed 3 before the line: the line follows at 103
        {goColSizing, true, 129, 70, 60},  // would be 1 pixel: not applied
        {goColSizing, true, 129, 71, 2},   {0, true, 129, 149, 60}, // no sizing option
        {goRowSizing, false, 38, 50, 32},                           // bottom edge of row 1 (18 + 20)
        {goColSizing, false, 38, 50, 20},                           // rows need their own option
    };
    for (const Case& tc : cases) {
        // A fresh grid for each case, so that a size set by one drag does not shift the borders of
        // the next.
        TCustomGrid g;
        Shape(g);
        g.SetOptions(goFixedVertLine | tc.options);
        // The other coordinate stays at 5, inside the header, where the borders can be dragged.
        const int x = tc.columns ? tc.pressAt : 5, y = tc.columns ? 5 : tc.pressAt;
        g.MouseDown(mbLeft, ssLeft, x, y);
        g.MouseMove(ssLeft, tc.columns ? tc.releaseAt : 5, tc.columns ? 5 : tc.releaseAt);
        g.MouseUp(mbLeft, 0, tc.columns ? tc.releaseAt : 5, tc.columns ? 5 : tc.releaseAt);
        EXPECT_EQ(tc.columns ? g.ColWidths(2) : g.RowHeights(1), tc.expected)
            << tc.pressAt << " -> " << tc.releaseAt;
        EXPECT_EQ(g.State(), TCustomGrid::gsNormal);
        EXPECT_EQ(g.Col(), 1); // a press in the header never moves the current cell
    }
}

TEST(CustomGrid, MouseMovesCurrentCellOpensPopupAndDoubleClicks) {
    View v;
    Menu menu;
    Probe g;
    Shape(g);
    g.AttachView(&v);
    g.PopupMenu = &menu;
    int doubles = 0;
    g.OnDblClick = [&] { ++doubles; };

    // x = 150 is in column 3 (130 to 200) and y = 45 in row 2 (39 to 59).
    g.MouseDown(mbLeft, ssLeft, 150, 45);
    EXPECT_EQ((TGridCoord{g.Col(), g.Row()}), (TGridCoord{3, 2}));
    g.MouseDown(mbRight, ssRight, 100, 30); // the plain control does not move it on the right button
    EXPECT_EQ(g.Col(), 3);
    g.MouseUp(mbRight, 0, 100, 30);
    // The menu opens on release, at the mouse position in screen coordinates: 100 + 100 and 30 +
    // 200.
    EXPECT_EQ(menu.shown, (std::vector<TPoint>{{200, 230}}));
    menu.AutoPopup = false;
    g.MouseUp(mbRight, 0, 100, 30);
    EXPECT_EQ(menu.shown.size(), 1u);

    // The point lies in cell (1, 1), yet the current column stays 3: a double click calls the
    // handler without moving the cell.
    g.MouseDown(mbLeft, ssLeft | ssDouble, 30, 30);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(g.Col(), 3);
}

TEST(CustomGrid, KeysMoveAmongDataCellsAndScrollIntoView) {
    TCustomGrid g;
    g.SetColCount(11);
    g.SetRowCount(3);
    g.SetDefaultColWidth(20);
    g.SetDefaultRowHeight(20);
    // Cells repeat every 21 pixels, so three data columns fit whole, the third ending at 83; a
    // fourth would end at 104. Reaching column 10 therefore needs scrolling.
    g.SetClientSize(100, 100);
    // The steps run on one grid, each starting from the cell the previous one left. Moves past the
    // first or last data cell stay put, and the page keys stop at the last and first data rows.
    struct Step {
        int key;
        TShiftState shift;
        TGridCoord cell;
    } steps[] = {{VK_LEFT, 0, {1, 1}}, {VK_UP, 0, {1, 1}},        {VK_RIGHT, 0, {2, 1}},
                 {VK_DOWN, 0, {2, 2}}, {VK_DOWN, 0, {2, 2}},      {VK_END, 0, {10, 2}},
                 {VK_HOME, 0, {1, 2}}, {VK_END, ssCtrl, {10, 2}}, {VK_HOME, ssCtrl, {1, 1}},
                 {VK_NEXT, 0, {1, 2}}, {VK_PRIOR, 0, {1, 1}}};
    for (const Step& s : steps) {
        g.KeyDown(s.key, s.shift);
        EXPECT_EQ((TGridCoord{g.Col(), g.Row()}), s.cell) << s.key;
        const TRect r = g.CellRect(g.Col(), g.Row());
        // 21 is where the fixed header and its line end, so the cell is neither under the header
        // nor cut off at the right.
        EXPECT_GE(r.Left, 21);
        EXPECT_LE(r.Right, 100);
    }
}

TEST(CustomGrid, UpdatesTellTheViewOnceAtTheEnd) {
    View v;
    TCustomGrid g;
    g.AttachView(&v);
    // Counting starts here, whatever attaching the view reported.
    v.layouts = v.grids = 0;
    {
        TGridUpdate outer(g);
        {
            TGridUpdate inner(g);
            g.SetColCount(50);
            for (int i = 0; i < 50; ++i)
                g.SetColWidths(i, i);
            g.FocusCell(3, 3);
        }
        g.SetRowCount(9);
        // The inner update has ended by now, but the outer one still holds everything back, cell
        // repaints included.
        EXPECT_EQ(v.layouts + v.grids + int(v.cells.size()), 0);
    }
    EXPECT_EQ(v.layouts, 1);
    // Outside an update a change is reported at once.
    g.SetColWidths(4, 99);
    EXPECT_EQ(v.layouts, 2);
}
