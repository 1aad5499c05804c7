#pragma once
// The slice grid: a picture under a table of cut lines. Column 0 and row 0 are 17-pixel header cells;
// every other cell is one slice, and the data column widths (row heights) add up to the picture's
// width (height). Each cell carries a TCellContents record; a data cell of a main grid can be a
// sub-document, a grid of its own over the cell's picture region, shown on a further tab.
//
// The model's fields are public, under their design names, for the painting, editor and generation
// code and for tests. Read them freely; change sizes, counts and sub-documents only through the
// operations below, which keep the invariants:
//   1. with a picture, the widths of columns 1.. add up to Image->Width(), the heights of rows 1..
//      to Image->Height();
//   2. RowHeightCache / ColWidthCache equal RowHeights / ColWidths (RowCount / ColCount entries);
//   3. CellContents has RowCount rows of ColCount cells, indexed [row][col];
//   4. HasSubDocs is true exactly when a data cell has IsSubDoc, and then SubDoc is its grid; the
//      sizing options are on exactly while HasSubDocs is false.
//
// Ownership: every grid of a document window belongs to the window's TGridOwner (declared below).
// A sub-document grid is adopted by its parent's owner when it is built and stays there after the
// sub-document is removed, until the owner goes. Cells refer to their sub-document grid without
// owning it.
//
// Files: ImageSliceGridModel.cpp (this part's model), ImageSliceGridFile.cpp (loading and saving),
// ImageSliceGridSubDoc.cpp (sub-documents and TGridOwner), ImageSliceGridView.cpp (painting, mouse,
// editors), ImageSliceGridGenerate*.cpp (slice images and the HTML page).
#include "platform/graphics/Graphics.h"
#include "platform/ui/CustomGrid.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDocumentHost;
class TGridOwner;
class TImageSliceGrid;
class TLMDocument;
class TStream;

// One cell, copied by value as a whole.
struct TCellContents {
    std::string HREF;
    bool HasHREF = false;
    std::string ImgText;
    bool HasImgText = false;
    TImageSliceGrid* SubDoc = nullptr; // not owned; never stored in a file
    bool IsSubDoc = false;
};

// Empties the cell; a grid SubDoc referred to is neither freed nor detached.
void ClearCellContents(TCellContents& cell);

// [row][column], header row and column included.
using TCellTable = std::vector<std::vector<TCellContents>>;

// Modes of ArrangeCells.
enum TArrangeMode { amEvenSpacing = 0, amSpecificSize = 1 };

class TImageSliceGrid : public TCustomGrid {
public:
    static constexpr int HeaderSize = 17;
    // Most cells a grid may have, header row and column included; the document reader takes no more.
    // Commands whose result would have more raise "The grid would have more than 4194304 cells".
    static constexpr int64_t MaxCells = int64_t(1) << 22;
    static constexpr TGridOptions LineOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
    static constexpr TGridOptions SizingOptions = LineOptions | goRowSizing | goColSizing;
    // The text of the remove-subdocument confirmation.
    static const char* const RemoveSubDocQuestion;

    // A 2 x 2 grid without picture, Modified. The owner is the document window's grid owner; without
    // one (tests) there is no document window, and the grid keeps its sub-document grids itself.
    explicit TImageSliceGrid(TGridOwner* owner);
    ~TImageSliceGrid() override;

    // ---- Fields
    std::vector<int32_t> RowHeightCache;
    std::vector<int32_t> ColWidthCache;
    TCellTable CellContents;
    std::unique_ptr<TBitmap> Image;
    bool HasSubDocs = false;
    bool IsSubDocGrid = false;
    bool Modified = true;
    // The open row/column editor (a TRowColEditDlg) while EditWithDialog runs; deleted with the grid.
    QPointer<QObject> RowColDialog;
    // Cell of the last mouse press; -1, -1 for a press outside every cell.
    TGridCoord MouseCell{0, 0};
    TImageSliceGrid* ParentGrid = nullptr;
    int ParentCol = 0;
    int ParentRow = 0;

    TGridOwner* Owner() const { return owner_; }
    // The document window, through the owner; null without one.
    IDocumentHost* Host() const;

    // ---- Model
    // Takes a copy of bitmap and becomes one slice covering it.
    void SetImage(const TBitmap& bitmap);
    // The same, taking the bitmap itself over (not null).
    void SetImage(std::unique_ptr<TBitmap> bitmap);
    void StoreCellSizes();
    // Judges a user resize against the caches, restores the geometry, refreshes the caches.
    void ReconcileCellSizes();
    // The four do nothing while the grid has sub-documents (the commands may be stale). A split
    // beyond MaxCells is refused.
    void SplitColumn();
    void SplitRow();
    void RemoveColumn();
    void RemoveRow();
    // New division of the whole picture; every cell emptied. Nothing while the grid has
    // sub-documents, without a picture, or with values below 1; a division beyond MaxCells is
    // refused, leaving the grid as it was.
    void ArrangeCells(int colValue, int rowValue, int mode);

    // The part of Image a data cell stands for, from the sizes alone (scrolling plays no part).
    TRect CellPictureRect(int col, int row) const;
    // A new bitmap with the pixels of that region (blank where the region leaves the picture).
    std::unique_ptr<TBitmap> CutCellPicture(int col, int row) const;
    // A new bitmap of the region's size (in image's format and palette) with the pixels of that
    // region of image; blank where the region leaves the picture, or without image.
    static std::unique_ptr<TBitmap> CutPicture(const TBitmap* image, const TRect& region);
    // Some data cell is a sub-document.
    bool AnyDataSubDoc() const;

    // ---- Sub-documents (nest one level only)
    // Makes the current cell a sub-document when it may be one: a data cell of a main grid with a
    // picture, not a sub-document yet, with neither link nor alternative text on.
    void CreateSubDoc();
    // After a Yes to the confirmation, removes the current cell's sub-document and its tab; the
    // sub-document's grid stays with the owner. Without a document window to ask, nothing happens.
    void RemoveSubDoc();
    // Builds the sub-document of the data cell (row, col), reading its block from stream when given
    // (Modified unchanged then; set without a stream). The cell is flagged only once its grid is
    // complete: a failure leaves the cell and this grid as they were.
    void AddSubDocument(int row, int col, TStream* stream);
    // The tab caption, "Sub Doc R" + row + " C" + col.
    static std::string SubDocCaption(int row, int col);

    // ---- Loading and saving
    // Writes the document file through a temporary file that replaces path only on success; clears
    // Modified (here and in the sub-document grids) only then.
    void SaveToFile(const std::string& path);
    // Writes the grid as a nested document (no picture for a sub-document grid); clears Modified.
    void SaveToStream(TStream& stream);
    // All or nothing: a failure leaves the grid as it was.
    void LoadFromFile(const std::string& path);
    // A sub-document grid reads a nested block into its sizes and cells and keeps its picture,
    // repairing sizes that do not fit it; any other grid reads a whole main document with its
    // sub-documents, as LoadFromFile does.
    void LoadFromStream(TStream& stream);

    // ---- Painting, mouse, editors (ImageSliceGridView.cpp)
    // Header cells: button face with a raised 1-pixel bevel (the corner flat). Data cells: white,
    // then the cell's picture region 1:1, the focus frame on the current cell, and the link or
    // sub-document mark by inversion, kept inside the cell.
    void DrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) override;
    // Base handling, then MouseCell and, for the right button, the popup arming (a right-pressed
    // data cell becomes current).
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    // Base handling (applies a dragged border), then ReconcileCellSizes after a left release.
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // By MouseCell: the row/column editor on the corner (without sub-documents), the cell editor on
    // a data cell.
    void DblClick() override;
    // Sets the frame's eight grid commands from the current cell.
    void UpdateGridActions();
    // Shows the current cell's sub-document tab, or edits the cell in the cell editor.
    void EditCell();
    // Runs the row/column editor; OK applies a change not yet applied.
    void EditWithDialog();
    void FillRowColDialog();
    // Applies the page of the open editor that holds the pending change (the page showing when
    // none is pending).
    void ApplyRowColDialog();

    // Only the active grid sets the commands when it paints its current cell: the grid on the shown
    // tab of the active document window. The frame sets it when the active window changes (null
    // when there is none), a document window when its shown tab changes while it is the active
    // window (user, AddSubDocPage, RemoveSubDocPage, ShowSubDocPage). The new active grid then sets
    // the commands.
    static void SetActiveGrid(TImageSliceGrid* grid);
    bool IsActiveGrid() const;

protected:
    // Mark the painting sums of the picture regions stale.
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;

private:
    static uint64_t NewGridSerial();
    // The picture region of a data cell from sums kept for painting (rebuilt after a size change),
    // equal to CellPictureRect.
    TRect PaintPictureRect(int col, int row) const;
    // Identifies this grid for the active mark (never reused, so a freed grid cannot match).
    const uint64_t GridSerial_ = NewGridSerial();
    mutable std::vector<int64_t> paintLefts_;
    mutable std::vector<int64_t> paintTops_;
    mutable bool paintSumsStale_ = true;

public:
    // ---- end of painting, mouse, editors

    // ---- Generation (ImageSliceGridGenerate.cpp)
    // Writes one image file per data cell that is not a sub-document, as the settings say (read at
    // the call): into folder or, with HTML generation, its image subfolder, together with the page
    // folder/prefix.html. Sub-document cells are written at their parent cell's place in the walk.
    // The first failure ends the generation; files written before it stay, every file is complete.
    void GenerateImages(const std::string& folder, const std::string& prefix);
    // The page's nested table for a sub-document grid.
    static std::string BuildSubDocHTML(const TImageSliceGrid& subDoc, const std::string& prefix);

    // ---- end of generation

protected:
    void SizeChanged(int oldColCount, int oldRowCount) override;

private:
    friend class TGridOwner;
    // The option set that goes with HasSubDocs.
    void ApplySizingOptions();
    // Raises the cell-limit message when rows x cols is beyond MaxCells.
    static void CheckCellCount(int64_t rows, int64_t cols);
    void SplitCurrent(bool columns);
    void RemoveCurrent(bool columns);
    // Fills a TLMDocument with this grid's sizes and cells.
    void FillDocument(TLMDocument& doc) const;
    // Sizes and cells, header row and column included, as loading takes them over.
    struct TLayoutData {
        std::vector<int32_t> Heights;
        std::vector<int32_t> Widths;
        TCellTable Cells;
    };
    // Takes the layout over as it is (cells without sub-documents).
    void TakeLayout(TLayoutData&& layout);
    void LoadMainDocument(TLMDocument& doc);
    void LoadSubDocBlock(TLMDocument& doc);
    std::unique_ptr<TImageSliceGrid> BuildSubDocGrid(int row, int col, std::unique_ptr<TBitmap> picture,
                                                     TStream* stream);
    void AttachSubDoc(int row, int col, std::unique_ptr<TImageSliceGrid> sub);

    TGridOwner* owner_ = nullptr;
    // Sub-document grids of a grid without owner (tests).
    std::vector<std::unique_ptr<TImageSliceGrid>> ownedSubDocs_;
};

// Owns the grids of one document window: the main grid and every sub-document grid ever built for
// it. The window holds one and frees it when it goes; the grids go newest first, so the sub-document
// grids before the main grid.
class TGridOwner {
public:
    explicit TGridOwner(IDocumentHost* host = nullptr) : host_(host) {}
    ~TGridOwner();
    TGridOwner(const TGridOwner&) = delete;
    TGridOwner& operator=(const TGridOwner&) = delete;

    IDocumentHost* Host() const { return host_; }
    void SetHost(IDocumentHost* host) { host_ = host; }

    // A new grid owned here.
    TImageSliceGrid& CreateGrid();
    TImageSliceGrid& Adopt(std::unique_ptr<TImageSliceGrid> grid);
    int GridCount() const { return static_cast<int>(grids_.size()); }
    TImageSliceGrid& Grid(int index) const { return *grids_.at(static_cast<size_t>(index)); }

private:
    IDocumentHost* host_;
    std::vector<std::unique_ptr<TImageSliceGrid>> grids_;
};
