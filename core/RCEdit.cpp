/*
 * Runs the row/column editor, changing nothing but its own controls. Selecting a list row copies
 * its size into the spin edit beside it; Set moves size between that row and the next, then
 * reports the change to EnableApply. EnableApply remembers the page of the change, and a caller
 * must take it from PageToApply before DisableApply forgets it.
 */
#include "core/RCEdit.h"

#include "core/DialogPlace.h"
#include "platform/ui/DialogFrame.h"
#include "ui_RCEdit.h"

#include <QHeaderView>

TRowColEditDlg::TRowColEditDlg(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TRowColEditDlg>()) {
    ui->setupUi(this);
    SetFixedDialogFrame(*this, QSize(409, 437));
    // These members only alias widgets that setupUi created under the dialog; Qt destroys them
    // with it.
    pcMain = ui->pcMain;
    tsRCEdit = ui->tsRCEdit;
    tsProcessor = ui->tsProcessor;
    grdRowHeights = ui->grdRowHeights;
    grdColWidths = ui->grdColWidths;
    sedtNewRowHeight = ui->sedtNewRowHeight;
    sedtNewColWidth = ui->sedtNewColWidth;
    btnRowSet = ui->btnRowSet;
    btnRowCancel = ui->btnRowCancel;
    btnColSet = ui->btnColSet;
    btnColCancel = ui->btnColCancel;
    rbCreateEven = ui->rbCreateEven;
    rbCreateSized = ui->rbCreateSized;
    sedtNumCols = ui->sedtNumCols;
    sedtNumRows = ui->sedtNumRows;
    sedtColWidth = ui->sedtColWidth;
    sedtRowHeight = ui->sedtRowHeight;
    lblNote = ui->lblNote;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    btnApply = ui->btnApply;
    for (QTableWidget* list : {grdRowHeights, grdColWidths}) {
        list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        list->verticalHeader()->setFixedWidth(25);
        list->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        list->setColumnWidth(0, 62);
    }
    CentreOnScreen(*this);

    // A click on the row that is already current raises no currentCellChanged, so cellClicked is
    // wired too and puts the listed size back over a typed one.
    connect(grdRowHeights, &QTableWidget::currentCellChanged, this, [this] { grdRowHeightsClick(); });
    connect(grdRowHeights, &QTableWidget::cellClicked, this, [this] { grdRowHeightsClick(); });
    connect(grdColWidths, &QTableWidget::currentCellChanged, this, [this] { grdColWidthsClick(); });
    connect(grdColWidths, &QTableWidget::cellClicked, this, [this] { grdColWidthsClick(); });
    connect(btnRowCancel, &QPushButton::clicked, this, [this] { grdRowHeightsClick(); });
    connect(btnColCancel, &QPushButton::clicked, this, [this] { grdColWidthsClick(); });
    connect(btnRowSet, &QPushButton::clicked, this, [this] { btnRowSetClick(); });
    connect(btnColSet, &QPushButton::clicked, this, [this] { btnColSetClick(); });
    // The two sedtNew edits are left out: a size typed there is no change until Set puts it in the
    // list.
    for (QSpinBox* edit : {sedtNumCols, sedtNumRows, sedtColWidth, sedtRowHeight})
        connect(edit, &QSpinBox::valueChanged, this, [this, edit] { EnableApply(edit); });
    connect(rbCreateEven, &QRadioButton::toggled, this, [this] { EnableProcessorControls(); });
    connect(rbCreateSized, &QRadioButton::toggled, this, [this] { EnableProcessorControls(); });
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { pcMainChange(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TRowColEditDlg::~TRowColEditDlg() = default;

void TRowColEditDlg::FormCreate() {
    // Stays on after construction: the grid ends it with SetLoading(false) once its fill is done.
    FLoading = true;
    pcMain->setCurrentWidget(tsRCEdit);
    EnableProcessorControls();
}

void TRowColEditDlg::EnableApply(QObject* sender) {
    if (FLoading) {
        btnApply->setDefault(false);
        btnOK->setDefault(true);
        return;
    }
    btnApply->setEnabled(true);
    btnOK->setDefault(false);
    btnApply->setDefault(true);
    // Any sender but the two Set buttons counts as tsProcessor, so a further control on tsRCEdit
    // must be named here.
    FPendingPage = (sender == btnRowSet || sender == btnColSet) ? tsRCEdit : tsProcessor;
}

void TRowColEditDlg::EnableProcessorControls() {
    const bool even = rbCreateEven->isChecked();
    const bool sized = rbCreateSized->isChecked();
    sedtNumCols->setEnabled(even);
    sedtNumRows->setEnabled(even);
    sedtColWidth->setEnabled(sized);
    sedtRowHeight->setEnabled(sized);
}

QWidget* TRowColEditDlg::PageToApply() const {
    return FPendingPage ? FPendingPage : pcMain->currentWidget();
}

void TRowColEditDlg::DisableApply() {
    btnApply->setEnabled(false);
    FPendingPage = nullptr;
}

int TRowColEditDlg::ListValue(const QTableWidget& list, int row) {
    const QTableWidgetItem* item = list.item(row, 0);
    return item ? item->text().toInt() : 0;
}

void TRowColEditDlg::SetListValue(QTableWidget& list, int row, int value) {
    QTableWidgetItem* item = list.item(row, 0);
    if (!item) {
        item = new QTableWidgetItem;
        // Without the editable flag a size cannot be typed into the cell, past the checks in
        // SetSize.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        list.setItem(row, 0, item);
    }
    item->setText(QString::number(value));
}

void TRowColEditDlg::ShowSelected(const QTableWidget& list, QSpinBox& edit) {
    const int row = list.currentRow();
    // With no current row the edit keeps its value. setValue clamps to the edit's range, so the
    // edit may show a limit while the list holds another size.
    if (row >= 0 && row < list.rowCount()) edit.setValue(ListValue(list, row));
}

void TRowColEditDlg::grdRowHeightsClick() {
    ShowSelected(*grdRowHeights, *sedtNewRowHeight);
}

void TRowColEditDlg::grdColWidthsClick() {
    ShowSelected(*grdColWidths, *sedtNewColWidth);
}

void TRowColEditDlg::SetSize(QTableWidget& list, QSpinBox& edit, QObject* sender) {
    const int k = list.currentRow();
    // The last row or column takes only what is left; it is never set directly.
    if (k >= 0 && k < list.rowCount() - 1) {
        const int64_t old = ListValue(list, k);
        const int64_t next = ListValue(list, k + 1);
        const int64_t wanted = edit.value();
        // The pair keeps its sum: with 100 and 60, wanting 130 leaves 30, while wanting 170 gives
        // -10 and is refused. 64 bits keep the sum of two large sizes from overflowing.
        const int64_t rest = old + next - wanted;
        if (rest >= 0 && rest <= INT32_MAX) {
            SetListValue(list, k, static_cast<int>(wanted));
            SetListValue(list, k + 1, static_cast<int>(rest));
            EnableApply(sender);
        }
    }
    // Also runs after a refusal, so the edit returns to the size still in the list.
    ShowSelected(list, edit);
}

void TRowColEditDlg::btnRowSetClick() {
    SetSize(*grdRowHeights, *sedtNewRowHeight, btnRowSet);
}

void TRowColEditDlg::btnColSetClick() {
    SetSize(*grdColWidths, *sedtNewColWidth, btnColSet);
}

// Changing tabs drops sizes typed but not Set.
void TRowColEditDlg::pcMainChange() {
    grdRowHeightsClick();
    grdColWidthsClick();
}
