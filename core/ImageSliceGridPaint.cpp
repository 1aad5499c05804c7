// Cell painting, the active-grid mark and the enabling of the frame's eight grid commands.
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"

#include <QPainter>

#include <algorithm>
#include <atomic>

namespace {

constexpr TColor BevelLight = clSystemColor | 22; // cl3DLight

// The serial of the grid that sets the commands; 0 for none.
uint64_t activeSerial = 0;

// Rectangles that do not meet give edges in reverse order rather than a special value, so callers
// test IsEmpty before using the result.
TRect Intersect(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

// Inverts the part of square that lies inside cell.
void InvertInside(TCanvas& canvas, const TRect& square, const TRect& cell) {
    const TRect r = Intersect(square, cell);
    if (!r.IsEmpty()) canvas.InvertRect(r);
}

void Strip(TCanvas& canvas, TColor color, const TRect& r) {
    // Lets callers pass strips of no width or height, as FillAround does when the inner part
    // touches an edge.
    if (r.IsEmpty()) return;
    canvas.BrushColor = color;
    canvas.FillRect(r);
}

// Raised 1-pixel bevel inside r: light top and left, shadow bottom and right.
void RaisedBevel(TCanvas& canvas, const TRect& r) {
    // The light strips stop one pixel short, leaving the top right and bottom left corners to the
    // shadow strips.
    Strip(canvas, BevelLight, Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
    Strip(canvas, BevelLight, Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
    Strip(canvas, clBtnShadow, Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    Strip(canvas, clBtnShadow, Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
}

// The part of cell that a 1:1 copy of region shows: the region within the picture, placed in cell.
TRect CoveredPart(const TRect& cell, const TRect& region, const TBitmap& picture) {
    const TRect inside = Intersect(region, TRect{0, 0, picture.Width(), picture.Height()});
    // An empty rectangle at the cell's corner tells FillAround that nothing is covered.
    if (inside.IsEmpty()) return {cell.Left, cell.Top, cell.Left, cell.Top};
    // Offset from picture to canvas coordinates. For a region from 90 to 130 in a picture 100 wide
    // and a cell at 300, the offset is 210 and the covered part runs from 300 to 310.
    const int64_t dx = int64_t(cell.Left) - region.Left;
    const int64_t dy = int64_t(cell.Top) - region.Top;
    return Intersect(cell, TRect{ClampToInt(inside.Left + dx), ClampToInt(inside.Top + dy),
                                 ClampToInt(inside.Right + dx), ClampToInt(inside.Bottom + dy)});
}

// Fills r except its part inner (which lies inside r or is empty): up to four strips.
void FillAround(TCanvas& canvas, const TRect& r, const TRect& inner, TColor color) {
    if (r.IsEmpty()) return;
    if (inner.IsEmpty()) {
        Strip(canvas, color, r);
        return;
    }
    // The top and bottom strips take the full width and the side strips only the height between
    // them, so no pixel is filled twice.
    Strip(canvas, color, Rect(r.Left, r.Top, r.Right, inner.Top));
    Strip(canvas, color, Rect(r.Left, inner.Bottom, r.Right, r.Bottom));
    Strip(canvas, color, Rect(r.Left, inner.Top, inner.Left, inner.Bottom));
    Strip(canvas, color, Rect(inner.Right, inner.Top, r.Right, inner.Bottom));
}

// Copies region of the picture 1:1 to the cell rectangle. A device picture is drawn as it is; any
// other is converted for the part that is visible on a window only, so the cost follows the
// visible area rather than the picture.
void CopyRegion(TCanvas& canvas, const TRect& cell, const TBitmap& picture, const TRect& region) {
    // Stays null when the canvas draws on a bitmap, which sends that case to the direct copy
    // below.
    QPainter* painter = canvas.Bitmap() ? nullptr : canvas.Painter();
    if (picture.PixelFormat() == pfDevice || !painter || !painter->hasClipping()) {
        canvas.CopyRect(cell.Left, cell.Top, picture, region);
        return;
    }
    const QRect clip = painter->clipBoundingRect().toAlignedRect();
    // QRect's right and bottom are the last pixels inside, while TRect's edges lie one past them,
    // hence the + 1.
    const TRect shown = Intersect(cell, TRect{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1});
    if (shown.IsEmpty()) return;
    // How far the visible part starts inside the cell; the same distance is added to the region so
    // that the picture does not shift when the cell is partly clipped.
    const int dx = shown.Left - cell.Left;
    const int dy = shown.Top - cell.Top;
    TBitmap part(shown.Width(), shown.Height(), pfDevice);
    part.Canvas().CopyRect(0, 0, picture,
                           Bounds(region.Left + dx, region.Top + dy, shown.Width(), shown.Height()));
    canvas.CopyRect(shown.Left, shown.Top, part, Rect(0, 0, shown.Width(), shown.Height()));
}

} // namespace

uint64_t TImageSliceGrid::NewGridSerial() {
    static std::atomic<uint64_t> next{0};
    // The first serial is 1, which keeps 0 free for "no active grid". The atomic counter gives
    // distinct numbers even to grids created on different threads.
    return ++next;
}

void TImageSliceGrid::SetActiveGrid(TImageSliceGrid* grid) {
    // Remembering a serial instead of a pointer leaves nothing dangling when the grid is
    // destroyed. Passing null leaves the commands' enabled state as it is.
    activeSerial = grid ? grid->GridSerial_ : 0;
    if (grid) grid->UpdateGridActions();
}

bool TImageSliceGrid::IsActiveGrid() const {
    return activeSerial == GridSerial_;
}

void TImageSliceGrid::ColWidthsChanged() {
    TCustomGrid::ColWidthsChanged();
    // Only marks the sums; PaintPictureRect rebuilds them when next asked, so a run of size
    // changes costs one rebuild.
    paintSumsStale_ = true;
}

void TImageSliceGrid::RowHeightsChanged() {
    TCustomGrid::RowHeightsChanged();
    paintSumsStale_ = true;
}

// Gives the cell's picture region from stored running sums, where CellPictureRect adds up the
// sizes on each call; painting many cells would otherwise repeat those additions for each one.
TRect TImageSliceGrid::PaintPictureRect(int col, int row) const {
    if (col < 1 || col >= ColCount() || row < 1 || row >= RowCount()) return {};
    // The length checks also catch a change of the column or row count that did not set the stale
    // flag.
    if (paintSumsStale_ || paintLefts_.size() != size_t(ColCount()) ||
        paintTops_.size() != size_t(RowCount())) {
        paintLefts_.assign(size_t(ColCount()), 0);
        // Column 1 starts at 0, so the sums begin with column 2: widths 10, 20 and 30 give left
        // edges 0, 10 and 30.
        for (int i = 2; i < ColCount(); ++i)
            paintLefts_[size_t(i)] = paintLefts_[size_t(i) - 1] + ColWidths(i - 1);
        paintTops_.assign(size_t(RowCount()), 0);
        for (int i = 2; i < RowCount(); ++i)
            paintTops_[size_t(i)] = paintTops_[size_t(i) - 1] + RowHeights(i - 1);
        paintSumsStale_ = false;
    }
    const int left = ClampToInt(paintLefts_[size_t(col)]);
    const int top = ClampToInt(paintTops_[size_t(row)]);
    return {left, top, ClampToInt(int64_t(left) + ColWidths(col)),
            ClampToInt(int64_t(top) + RowHeights(row))};
}

void TImageSliceGrid::DrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
    if (state & gdFixed) {
        canvas.BrushColor = clBtnFace;
        canvas.FillRect(rect);
        // The corner cell at 0, 0 stays flat; the other header cells get the bevel.
        if (col + row > 0) RaisedBevel(canvas, rect);
        return;
    }
    // White where the picture does not cover the cell, the picture everywhere else.
    TRect covered{rect.Left, rect.Top, rect.Left, rect.Top};
    if (Image && !Image->Empty()) {
        const TRect region = PaintPictureRect(col, row);
        if (!region.IsEmpty()) {
            covered = CoveredPart(rect, region, *Image);
            if (!covered.IsEmpty()) CopyRegion(canvas, rect, *Image, region);
        }
    }
    // Fills just what the picture left open, which is the whole cell when there is no picture.
    FillAround(canvas, rect, covered, clWhite);
    TRect r = rect;
    if (state & gdSelected) {
        // The inset also moves the marks drawn below one pixel right and down in the selected
        // cell.
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        canvas.DrawFocusRect(r);
        // Painting the selected cell is also what keeps the commands in step with the selection,
        // and only the active grid may set them.
        if (IsActiveGrid()) UpdateGridActions();
    }
    // The marks need an entry in CellContents; a cell without one is still painted, just unmarked.
    if (row < 0 || col < 0 || size_t(row) >= CellContents.size() ||
        size_t(col) >= CellContents[size_t(row)].size())
        return;
    const TCellContents& cell = CellContents[size_t(row)][size_t(col)];
    const int64_t l = r.Left;
    const int64_t t = r.Top;
    // A 4-pixel square at the given distance from the corner: 2 covers pixels 2 to 5 and 6 covers
    // 6 to 9, so a sub-document's two squares meet diagonally.
    auto square = [l, t](int from) {
        return TRect{ClampToInt(l + from), ClampToInt(t + from), ClampToInt(l + from + 4),
                     ClampToInt(t + from + 4)};
    };
    const bool dispLinks = TranchelOptions ? TranchelOptions->DispLinks : true;
    // A displayed link takes precedence over the sub-document mark. With link display off, a cell
    // that has both shows the two squares.
    if (dispLinks && cell.HasHREF) {
        InvertInside(canvas, square(2), rect);
    } else if (cell.IsSubDoc) {
        InvertInside(canvas, square(2), rect);
        InvertInside(canvas, square(6), rect);
    }
}

void TImageSliceGrid::UpdateGridActions() {
    IGridCommands* commands = GridCommands();
    if (!commands) return;
    // Both at -1 means there is no current cell, and the commands keep their last state.
    if (Row() == -1 && Col() == -1) return;
    if (Row() < 0 || Col() < 0 || size_t(Row()) >= CellContents.size() ||
        size_t(Col()) >= CellContents[size_t(Row())].size())
        return;
    const TCellContents& cell = CellContents[size_t(Row())][size_t(Col())];
    // Any sub-document in the grid blocks the commands that would change its division, whichever
    // cell is current.
    const bool free = !HasSubDocs;
    commands->SetGridCommandEnabled(TGridCommand::SplitRow, free);
    commands->SetGridCommandEnabled(TGridCommand::SplitColumn, free);
    commands->SetGridCommandEnabled(TGridCommand::RemoveRow, free);
    commands->SetGridCommandEnabled(TGridCommand::RemoveColumn, free);
    // A sub-document needs a cell without link, text or sub-document of its own, and cannot be
    // created inside another sub-document's grid.
    commands->SetGridCommandEnabled(TGridCommand::CreateSub,
                                    !cell.IsSubDoc && !cell.HasHREF && !cell.HasImgText && !IsSubDocGrid);
    commands->SetGridCommandEnabled(TGridCommand::RemoveSub, cell.IsSubDoc && !IsSubDocGrid);
    commands->SetGridCommandEnabled(TGridCommand::EditDialog, free);
    // Depends on the current cell alone, so plain cells remain editable in a grid that has
    // sub-documents elsewhere.
    commands->SetGridCommandEnabled(TGridCommand::EditCell, !cell.IsSubDoc);
}
