#pragma once
// The cell editor: link and alternative text of one data cell, each with an on/off box.
#include "core/ImageSliceGrid.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace Ui {
class TCellEditDlg;
}

class TCellEditDlg : public QDialog {
    Q_OBJECT
public:
    // Keeps its own copy of cell; a sub-document cell is refused with an Exception.
    TCellEditDlg(QWidget* owner, const TCellContents& cell);
    ~TCellEditDlg() override;

    // The edited cell: changed by OK only.
    const TCellContents& Cell() const { return FCell; }

    void LoadControls();
    void FormCreate();
    void chkHREFClick();
    void chkImgTextClick();
    void btnOKClick();

    QCheckBox* chkHREF = nullptr;
    QLineEdit* edtHREF = nullptr;
    QCheckBox* chkImgText = nullptr;
    QLineEdit* edtImgText = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    std::unique_ptr<Ui::TCellEditDlg> ui;
    TCellContents FCell;
};
