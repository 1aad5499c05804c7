/*
 * Edits the link and image text of one grid cell on a private copy. The constructor builds the
 * controls, refuses a sub-document, connects the signals, then fills the controls from the copy
 * and matches each edit to its box. Toggling a box only enables or greys its edit. OK writes the
 * controls back into the copy before the dialog closes; Cancel leaves the copy as it was, and the
 * caller reads the result through Cell().
 */
#include "core/CellEdit.h"

#include "core/DialogPlace.h"
#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/DialogFrame.h"
#include "ui_CellEdit.h"

#include <limits>

namespace {

// An edit that follows its box: enabled on the window colour, or disabled on the button face.
void FollowBox(const QCheckBox& box, QLineEdit& edit) {
    const bool on = box.isChecked();
    edit.setEnabled(on);
    QPalette pal = edit.palette();
    pal.setColor(QPalette::All, QPalette::Base, ToQColor(on ? clWindow : clBtnFace));
    edit.setPalette(pal);
}

} // namespace

TCellEditDlg::TCellEditDlg(QWidget* owner, const TCellContents& cell)
    : QDialog(owner), ui(std::make_unique<Ui::TCellEditDlg>()), FCell(cell) {
    ui->setupUi(this);
    SetFixedDialogFrame(*this, QSize(413, 109));
    chkHREF = ui->chkHREF;
    edtHREF = ui->edtHREF;
    chkImgText = ui->chkImgText;
    edtImgText = ui->edtImgText;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    // QLineEdit stops at 32767 characters by default; a longer stored text would be cut on loading
    // and the cut text written back by OK.
    edtHREF->setMaxLength(std::numeric_limits<int>::max());
    edtImgText->setMaxLength(std::numeric_limits<int>::max());
    CentreOnScreen(*this);

    // Thrown from the constructor, so the caller gets no dialog object; the parts already built
    // are destroyed.
    if (FCell.IsSubDoc) throw Exception("This is a sub document and cannot be edited with this dialog");

    connect(chkHREF, &QCheckBox::toggled, this, [this] { chkHREFClick(); });
    connect(chkImgText, &QCheckBox::toggled, this, [this] { chkImgTextClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Must run before accept(), so that Cell() is up to date when the dialog reports success.
        btnOKClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    LoadControls();
    // toggled fires only on a change, so a box that is loaded unchecked and already was so sends
    // nothing; this call sets both edits in any case.
    FormCreate();
}

TCellEditDlg::~TCellEditDlg() = default;

void TCellEditDlg::LoadControls() {
    chkHREF->setChecked(FCell.HasHREF);
    edtHREF->setText(QString::fromLocal8Bit(FCell.HREF));
    chkImgText->setChecked(FCell.HasImgText);
    edtImgText->setText(QString::fromLocal8Bit(FCell.ImgText));
}

void TCellEditDlg::FormCreate() {
    chkHREFClick();
    chkImgTextClick();
}

void TCellEditDlg::chkHREFClick() {
    FollowBox(*chkHREF, *edtHREF);
}

void TCellEditDlg::chkImgTextClick() {
    FollowBox(*chkImgText, *edtImgText);
}

void TCellEditDlg::btnOKClick() {
    FCell.HasHREF = chkHREF->isChecked();
    // The text is kept even when its box is off, so switching the box on later brings it back.
    FCell.HREF = edtHREF->text().toLocal8Bit().toStdString();
    FCell.HasImgText = chkImgText->isChecked();
    FCell.ImgText = edtImgText->text().toLocal8Bit().toStdString();
}
