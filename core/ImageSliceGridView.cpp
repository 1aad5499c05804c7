// The two editors as the slice grid runs them: the cell editor and the row/column editor.
#include "core/CellEdit.h"
#include "core/GridHost.h"
#include "core/ImageSliceGrid.h"
#include "core/RCEdit.h"

#include "platform/ui/CommandGuard.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The window the grid is shown in, as the owner of its dialogs (none without a view).
QWidget* DialogOwner(const TCustomGrid& grid) {
    return dynamic_cast<QWidget*>(grid.View());
}

void FillList(QTableWidget& list, int count, const std::function<int(int)>& size) {
    list.setRowCount(count);
    for (int i = 0; i < count; ++i) {
        auto* number = new QTableWidgetItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        list.setVerticalHeaderItem(i, number);
        TRowColEditDlg::SetListValue(list, i, size(i + 1));
    }
    if (count > 0 && (list.currentRow() < 0 || list.currentRow() >= count)) list.setCurrentCell(0, 0);
}

} // namespace

void TImageSliceGrid::EditCell() {
    const int row = Row();
    const int col = Col();
    if (row < 1 || col < 1 || size_t(row) >= CellContents.size() ||
        size_t(col) >= CellContents[size_t(row)].size())
        return;
    const TCellContents cell = CellContents[size_t(row)][size_t(col)];
    if (cell.IsSubDoc) {
        if (IDocumentHost* host = Host(); host && cell.SubDoc) host->ShowSubDocPage(*cell.SubDoc);
        return;
    }
    TCellEditDlg dialog(DialogOwner(*this), cell);
    if (dialog.exec() != QDialog::Accepted) return;
    // The table may not have changed while the dialog was open, but check rather than trust it.
    if (size_t(row) >= CellContents.size() || size_t(col) >= CellContents[size_t(row)].size()) return;
    TCellContents& target = CellContents[size_t(row)][size_t(col)];
    const TCellContents& edited = dialog.Cell();
    target.HREF = edited.HREF;
    target.HasHREF = edited.HasHREF;
    target.ImgText = edited.ImgText;
    target.HasImgText = edited.HasImgText;
    Modified = true;
    InvalidateCell(col, row);
}

void TImageSliceGrid::EditWithDialog() {
    // The editor is for a grid without sub-documents, also when a stale command asks for it.
    if (HasSubDocs) return;
    auto dialog = std::make_unique<TRowColEditDlg>(DialogOwner(*this));
    RowColDialog = dialog.get();
    // A refused Apply (a division beyond the cell limit) is reported here, from the button as after OK.
    const QMetaObject::Connection apply =
        QObject::connect(dialog->btnApply, &QPushButton::clicked, Guarded([this] { ApplyRowColDialog(); }));
    // Unwires Apply and forgets the dialog however the run ends.
    struct Cleanup {
        TImageSliceGrid& grid;
        const QMetaObject::Connection& apply;
        ~Cleanup() {
            QObject::disconnect(apply);
            grid.RowColDialog = nullptr;
        }
    } cleanup{*this, apply};
    FillRowColDialog();
    if (dialog->exec() == QDialog::Accepted && dialog->btnApply->isEnabled())
        RunGuarded([this] { ApplyRowColDialog(); });
}

void TImageSliceGrid::FillRowColDialog() {
    auto* dialog = qobject_cast<TRowColEditDlg*>(RowColDialog.data());
    if (!dialog) return;
    dialog->SetLoading(true);
    FillList(*dialog->grdColWidths, ColCount() - 1, [this](int i) { return ColWidths(i); });
    FillList(*dialog->grdRowHeights, RowCount() - 1, [this](int i) { return RowHeights(i); });
    // The spin edits hold the values within their ranges.
    dialog->sedtNewColWidth->setValue(ColWidths(1));
    dialog->sedtNewRowHeight->setValue(RowHeights(1));
    dialog->SetLoading(false);
    dialog->DisableApply();
    dialog->btnApply->setDefault(false);
    dialog->btnOK->setDefault(true);
}

void TImageSliceGrid::ApplyRowColDialog() {
    auto* dialog = qobject_cast<TRowColEditDlg*>(RowColDialog.data());
    if (!dialog || HasSubDocs) return;
    QWidget* page = dialog->PageToApply();
    dialog->DisableApply();
    if (page == dialog->tsRCEdit) {
        const int cols = std::min(ColCount() - 1, dialog->grdColWidths->rowCount());
        for (int i = 1; i <= cols; ++i)
            SetColWidths(i, TRowColEditDlg::ListValue(*dialog->grdColWidths, i - 1));
        const int rows = std::min(RowCount() - 1, dialog->grdRowHeights->rowCount());
        for (int i = 1; i <= rows; ++i)
            SetRowHeights(i, TRowColEditDlg::ListValue(*dialog->grdRowHeights, i - 1));
        StoreCellSizes();
        ReconcileCellSizes();
        Modified = true;
    } else if (page == dialog->tsProcessor) {
        if (dialog->rbCreateEven->isChecked())
            ArrangeCells(dialog->sedtNumCols->value(), dialog->sedtNumRows->value(), amEvenSpacing);
        else if (dialog->rbCreateSized->isChecked())
            ArrangeCells(dialog->sedtColWidth->value(), dialog->sedtRowHeight->value(), amSpecificSize);
        FillRowColDialog();
    }
}
