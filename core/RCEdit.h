#pragma once
// The row/column editor: sizes by number on "Edit Values", a new division on "Processor".
// The dialog edits only its own lists; the grid fills it and applies it.
#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
namespace Ui {
class TRowColEditDlg;
}

class TRowColEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TRowColEditDlg(QWidget* owner);
    ~TRowColEditDlg() override;

    void FormCreate();
    // A change on a page: sender is the Set button or the Processor spin edit that changed.
    void EnableApply(QObject* sender);
    void EnableProcessorControls();
    void grdRowHeightsClick();
    void grdColWidthsClick();
    void btnRowSetClick();
    void btnColSetClick();
    void pcMainChange();

    // True while the grid fills the dialog, so the fill is not taken for a change.
    bool Loading() const { return FLoading; }
    void SetLoading(bool loading) { FLoading = loading; }
    // The page that holds the change not yet applied (the page of the latest change), or the
    // page showing when nothing is pending.
    QWidget* PageToApply() const;
    // Apply off, nothing pending (the default button is left alone).
    void DisableApply();

    // Size in row 'row' of a list (0 when the text is not a number).
    static int ListValue(const QTableWidget& list, int row);
    static void SetListValue(QTableWidget& list, int row, int value);

    QTabWidget* pcMain = nullptr;
    QWidget* tsRCEdit = nullptr;
    QWidget* tsProcessor = nullptr;
    QTableWidget* grdRowHeights = nullptr;
    QTableWidget* grdColWidths = nullptr;
    QSpinBox* sedtNewRowHeight = nullptr;
    QSpinBox* sedtNewColWidth = nullptr;
    QPushButton* btnRowSet = nullptr;
    QPushButton* btnRowCancel = nullptr;
    QPushButton* btnColSet = nullptr;
    QPushButton* btnColCancel = nullptr;
    QRadioButton* rbCreateEven = nullptr;
    QRadioButton* rbCreateSized = nullptr;
    QSpinBox* sedtNumCols = nullptr;
    QSpinBox* sedtNumRows = nullptr;
    QSpinBox* sedtColWidth = nullptr;
    QSpinBox* sedtRowHeight = nullptr;
    QLabel* lblNote = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

private:
    void SetSize(QTableWidget& list, QSpinBox& edit, QObject* sender);
    static void ShowSelected(const QTableWidget& list, QSpinBox& edit);

    std::unique_ptr<Ui::TRowColEditDlg> ui;
    bool FLoading = false;
    QWidget* FPendingPage = nullptr;
};
