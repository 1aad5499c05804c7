// Sub-documents: a data cell of a main grid turned into a grid of its own over the cell's picture
// region, on a further tab of the document window; and the owner of a window's grids.
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "core/Options.h"

namespace {

// The colour a new sub-document grid takes: the settings' grid colour.
TColor SubDocBackColor() {
    return TranchelOptions ? TranchelOptions->BackColor : clWhite;
}

} // namespace

IDocumentHost* TImageSliceGrid::Host() const {
    return owner_ ? owner_->Host() : nullptr;
}

std::string TImageSliceGrid::SubDocCaption(int row, int col) {
    return "Sub Doc R" + std::to_string(row) + " C" + std::to_string(col);
}

void TImageSliceGrid::CreateSubDoc() {
    if (IsSubDocGrid || !Image) return;
    const TCellContents& cell = CellContents[static_cast<size_t>(Row())][static_cast<size_t>(Col())];
    if (cell.IsSubDoc || cell.HasHREF || cell.HasImgText) return;
    AddSubDocument(Row(), Col(), nullptr);
}

void TImageSliceGrid::AddSubDocument(int row, int col, TStream* stream) {
    if (IsSubDocGrid || !Image) return;
    if (row < 1 || row >= RowCount() || col < 1 || col >= ColCount()) return;
    if (CellContents[static_cast<size_t>(row)][static_cast<size_t>(col)].IsSubDoc) return;
    std::unique_ptr<TBitmap> cut = CutCellPicture(col, row);
    AttachSubDoc(row, col, BuildSubDocGrid(row, col, std::move(cut), stream));
    if (!stream) Modified = true;
}

std::unique_ptr<TImageSliceGrid>
TImageSliceGrid::BuildSubDocGrid(int row, int col, std::unique_ptr<TBitmap> picture, TStream* stream) {
    auto sub = std::make_unique<TImageSliceGrid>(owner_);
    sub->ParentGrid = this;
    sub->ParentCol = col;
    sub->ParentRow = row;
    sub->SetImage(std::move(picture));
    sub->IsSubDocGrid = true;
    if (stream) sub->LoadFromStream(*stream);
    sub->SetColor(SubDocBackColor());
    return sub;
}

void TImageSliceGrid::AttachSubDoc(int row, int col, std::unique_ptr<TImageSliceGrid> sub) {
    TImageSliceGrid& grid = *sub;
    if (owner_)
        owner_->Adopt(std::move(sub));
    else
        ownedSubDocs_.push_back(std::move(sub));
    TCellContents& cell = CellContents[static_cast<size_t>(row)][static_cast<size_t>(col)];
    cell.SubDoc = &grid;
    cell.IsSubDoc = true;
    HasSubDocs = true;
    ApplySizingOptions();
    InvalidateCell(col, row);
    if (IDocumentHost* host = Host()) host->AddSubDocPage(grid, SubDocCaption(row, col));
}

void TImageSliceGrid::RemoveSubDoc() {
    if (IsSubDocGrid) return;
    TCellContents& cell = CellContents[static_cast<size_t>(Row())][static_cast<size_t>(Col())];
    if (!cell.IsSubDoc) return;
    // Without a document window there is nobody to ask, so nothing is removed.
    IDocumentHost* host = Host();
    if (!host || host->Confirm(RemoveSubDocQuestion) != TConfirmAnswer::Yes) return;
    if (cell.SubDoc) host->RemoveSubDocPage(*cell.SubDoc);
    cell.IsSubDoc = false;
    cell.SubDoc = nullptr;
    HasSubDocs = AnyDataSubDoc();
    ApplySizingOptions();
    InvalidateCell(Col(), Row());
    Modified = true;
}

// ---- TGridOwner

TGridOwner::~TGridOwner() {
    while (!grids_.empty())
        grids_.pop_back();
}

TImageSliceGrid& TGridOwner::CreateGrid() {
    return Adopt(std::make_unique<TImageSliceGrid>(this));
}

TImageSliceGrid& TGridOwner::Adopt(std::unique_ptr<TImageSliceGrid> grid) {
    grids_.push_back(std::move(grid));
    return *grids_.back();
}
