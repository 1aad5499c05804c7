#pragma once
// The grid control without its window: counts, column widths and row heights, the current cell, the
// option set, the scroll position and the mouse and keyboard behaviour of the header borders and the
// current cell. A widget (platform/CustomGridWidget.*) attaches itself as the grid's IGridView: it
// paints the visible cells through DrawCell, keeps its scroll bars in step with LeftCol/TopRow and
// the grid's extent, and forwards its mouse and key events to MouseDown/MouseMove/MouseUp/KeyDown.
// Everything here runs without a view; tests use it directly.
//
// Layout: column i covers ColWidths(i) pixels followed by a 1-pixel grid line; the fixed column 0
// never scrolls, the data columns start at LeftCol. Rows likewise with TopRow. Sizes of 0 and below
// are accepted; positions and extents are summed in 64 bits.
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

class TCanvas;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift state: a set of these flags.
enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6, // the second press of a double click
};
using TShiftState = unsigned;

// Key codes the grid reacts to (the widget maps its keys onto them).
enum TGridKey : int {
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
};

enum TGridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
};
using TGridOptions = unsigned;

enum TGridDrawFlag : unsigned {
    gdSelected = 1u << 0, // the current cell
    gdFocused = 1u << 1,  // the current cell while the grid has the focus
    gdFixed = 1u << 2,    // a header cell
};
using TGridDrawState = unsigned;

struct TGridCoord {
    int X = 0; // column
    int Y = 0; // row
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// What the grid asks of the widget showing it. A grid without a view only skips these calls.
class IGridView {
public:
    virtual ~IGridView() = default;
    // Repaint everything (scroll position, options or colour changed).
    virtual void InvalidateGrid() = 0;
    // Repaint one cell.
    virtual void InvalidateCell(int col, int row) = 0;
    // Counts or sizes changed: extent and scroll ranges are to be recomputed, then repaint.
    virtual void LayoutChanged() = 0;
    // Client point to screen point, for popup menus.
    virtual TPoint ClientToScreen(TPoint client) = 0;
    // The grid is being destroyed; the view must forget it.
    virtual void GridDestroyed() {}
};

// A popup menu the grid opens on the release of the right button while AutoPopup is true.
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    bool AutoPopup = true;
    virtual void Popup(int screenX, int screenY) = 0;
};

class TCustomGrid {
public:
    TCustomGrid();
    virtual ~TCustomGrid();
    TCustomGrid(const TCustomGrid&) = delete;
    TCustomGrid& operator=(const TCustomGrid&) = delete;

    // ---- Counts. Setting one calls SizeChanged(old counts) once, after the new count is in force.
    // Counts below FixedCols + 1 (FixedRows + 1) are raised to it: there is always a data cell.
    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return 1; }
    int FixedRows() const { return 1; }

    // ---- Sizes by index; an index outside the count raises EInvalidGridOperation
    // "Grid index out of range". Any value is accepted, 0 and negative ones included.
    int ColWidths(int index) const;
    int RowHeights(int index) const;
    void SetColWidths(int index, int width);
    void SetRowHeights(int index, int height);
    // Sizes new columns and rows get; setting one resets every column (row) to it.
    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return 1; }

    // ---- Current cell: always a data cell. Setting it outside the data cells raises
    // "Grid index out of range"; SelectCell may refuse the move. A move calls Click.
    int Col() const { return current_.X; }
    int Row() const { return current_.Y; }
    void SetCol(int col);
    void SetRow(int row);
    void FocusCell(int col, int row);

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Off: every cell is painted by DrawCell alone. On: the view fills cells with Color first.
    bool DefaultDrawing = true;
    // Opened on the release of the right button while its AutoPopup is true; not owned.
    IPopupMenu* PopupMenu = nullptr;
    // Fired by the base DblClick.
    std::function<void()> OnDblClick;

    // ---- Scroll position and client size (set by the view; 0 x 0 without one).
    int LeftCol() const { return leftCol_; }
    int TopRow() const { return topRow_; }
    void SetLeftCol(int col);
    void SetTopRow(int row);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int width, int height);
    // Data rows wholly visible from TopRow; at least 1.
    int VisibleRowCount() const;
    // Scrolls the least needed so that the cell is visible (only with a client size).
    void MakeCellVisible(int col, int row);

    // ---- Geometry in client coordinates at the current scroll position.
    // Left edge of a column: fixed columns from 0, data columns from LeftCol on; a data column
    // left of LeftCol lies before the visible area (negative position).
    int64_t ColumnLeft(int col) const;
    int64_t RowTop(int row) const;
    // The whole cell (its size is ColWidths x RowHeights, also when only partly visible); an empty
    // rectangle for a data cell scrolled out to the left or top.
    TRect CellRect(int col, int row) const;
    // Cell under a client point (the grid line after a cell belongs to it); -1, -1 outside every
    // cell.
    TGridCoord MouseCoord(int x, int y) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    // Width of all columns with their lines (height of all rows) unscrolled, and of the fixed part.
    int64_t GridWidth() const;
    int64_t GridHeight() const;
    int64_t FixedWidth() const;
    int64_t FixedHeight() const;

    // ---- Border sizing. A left press within 3 pixels before to 4 pixels after the right edge of a
    // visible data column, inside the header row, starts a column drag (with goColSizing; rows
    // likewise inside the header column with goRowSizing). MouseMove moves the drag line; the
    // release sets the column's new size when it is at least 2.
    enum TGridState { gsNormal, gsColSizing, gsRowSizing };
    TGridState State() const { return state_; }
    // The border under a point, as a press there would find it (for the view's cursor shape).
    TGridState SizingStateAt(int x, int y) const;
    // While sizing: the client position of the drag line and the column (row) being sized.
    int SizingPos() const { return sizingPos_; }
    int SizingIndex() const { return sizingIndex_; }

    // ---- Input, forwarded by the view. Overrides run the base first, as the grid control does.
    // Base MouseDown: a press with ssDouble calls DblClick and nothing else; a left press starts a
    // border drag or makes a pressed data cell current.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // Base MouseUp: ends a border drag (applying the size); on the right button opens PopupMenu when
    // its AutoPopup is true.
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick();
    // Arrow keys, Home, End, Page Up and Page Down move the current cell among the data cells.
    virtual void KeyDown(int key, TShiftState shift);

    // ---- Painting: the view calls DrawCell for every cell it paints, with the cell's whole
    // rectangle and its state. The base fills the cell with Color (header cells clBtnFace).
    virtual void DrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    // The state DrawCell gets for a cell (gdFocused when the view has the focus).
    TGridDrawState CellDrawState(int col, int row, bool focused) const;

    // ---- The view. The grid does not own it; a view that goes before its grid detaches itself with
    // AttachView(nullptr).
    void AttachView(IGridView* view);
    IGridView* View() const { return view_; }

    void InvalidateGrid();
    void InvalidateCell(int col, int row);
    // Between BeginUpdate and the matching EndUpdate the view hears nothing; the last EndUpdate
    // tells it of a layout change once.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

protected:
    // After every change of ColCount or RowCount, with the previous counts.
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    // May the current cell move there?
    virtual bool SelectCell(int col, int row);
    // After the current cell moved.
    virtual void Click();
    // After a column width (row height) changed.
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    // After LeftCol or TopRow changed.
    virtual void TopLeftChanged();

private:
    void ChangeSize(int newColCount, int newRowCount);
    void ClampCurrent();
    void ClampTopLeft();
    void MoveCurrent(int col, int row, bool scroll);
    void LayoutChanged();
    int64_t AxisLeft(const std::vector<int>& sizes, int fixed, int first, int index) const;
    int AxisCoord(const std::vector<int>& sizes, int fixed, int first, int pos) const;
    int VisibleCount(const std::vector<int>& sizes, int fixed, int first, int client) const;
    bool FindSizingBorder(const std::vector<int>& sizes, int fixed, int first, int pos, int& index,
                          int& line) const;

    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    TGridCoord current_{1, 1};
    TGridOptions options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TColor color_ = clWindow;
    int leftCol_ = 1;
    int topRow_ = 1;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TGridState state_ = gsNormal;
    int sizingIndex_ = -1;
    int sizingPos_ = 0;
    int sizingOfs_ = 0;
    IGridView* view_ = nullptr;
    int updateCount_ = 0;
};

// BeginUpdate for the lifetime of the object.
class TGridUpdate {
public:
    explicit TGridUpdate(TCustomGrid& grid) : grid_(grid) { grid_.BeginUpdate(); }
    ~TGridUpdate() { grid_.EndUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
    TCustomGrid& grid_;
};
