/*
 * Builds the preferences form, copies the global settings into its controls and copies them back
 * when OK is clicked. Until then changes live in the controls alone, so rejecting the dialog needs
 * no undo. The constructor settles the size, connects the signals, installs the key filter and
 * then loads the settings, in that order. Small handlers keep dependent controls, option panels
 * and the compression label in step with what is chosen.
 */
#include "app/Prefs.h"

#include "app/PrefsSwatch.h"
#include "core/Options.h"
#include "platform/services/HelpService.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/Screen.h"
#include "ui_Prefs.h"

#include <QKeyEvent>
#include <QLayout>

#include <algorithm>

TfrmPreferences::TfrmPreferences(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPreferences>()) {
    ui->setupUi(this);
    // The designed size; larger only where the desktop's fonts would not fit in it.
    ensurePolished();
    for (QWidget* w : findChildren<QWidget*>())
        w->ensurePolished();
    // The three option panels share one place: keep it as high as the highest.
    ui->pnlBMP->setMinimumHeight(std::max(ui->pnlJPG->sizeHint().height(), ui->pnlGIF->sizeHint().height()));
    // The layouts measured their controls before the fonts were settled (nothing is shown yet, so
    // no font change reached them): measure again.
    for (QLayout* l : findChildren<QLayout*>())
        l->invalidate();
    // The designed size is a lower limit for each side separately: a need of 380 x 390 gives a
    // dialog of 380 x 393.
    const QSize need = layout()->totalMinimumSize();
    SetFixedDialogFrame(*this, QSize(std::max(357, need.width()), std::max(393, need.height())));
    // Centred on the screen; a dialog larger than the screen starts at 0, so that its top left
    // corner stays in view.
    move(std::max(0, (Screen().Width() - width()) / 2), std::max(0, (Screen().Height() - height()) / 2));

    connect(ui->btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnHelp, &QPushButton::clicked, this, Guarded([this] { btnHelpClick(); }));
    // The two boxes are cast to their common base because the list in a range for needs a single
    // element type.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(ui->chkGenHTML), static_cast<QAbstractButton*>(ui->chkShowHTML)})
        connect(b, &QAbstractButton::toggled, this, Guarded([this] { chkGenHTMLClick(); }));
    // A change of format toggles two buttons, one off and one on. The handler takes no argument
    // and reads all three states, so the last call leaves the right panel showing.
    for (QRadioButton* rb : {ui->rbBMP, ui->rbGIF, ui->rbJPG})
        connect(rb, &QRadioButton::toggled, this, Guarded([this] { rbSaveImagesAsClick(); }));
    connect(ui->tbCompression, &QSlider::valueChanged, this, Guarded([this] { tbCompressionChange(); }));
    connect(ui->btnBackColor, &QPushButton::clicked, this, Guarded([this] { btnBackColorClick(); }));
    connect(ui->pnlBackColor, &TColorSwatch::doubleClicked, this, Guarded([this] { btnBackColorClick(); }));
    connect(ui->btnMainColor, &QPushButton::clicked, this, Guarded([this] { btnMainColorClick(); }));
    connect(ui->pnlMainColor, &TColorSwatch::doubleClicked, this, Guarded([this] { btnMainColorClick(); }));
    connect(ui->btnGIFTransCol, &QPushButton::clicked, this, Guarded([this] { btnGIFTransColClick(); }));
    // The GIF swatch carries the same hint as the others, so it answers a double click too.
    connect(ui->pnlGIFTransCol, &TColorSwatch::doubleClicked, this,
            Guarded([this] { btnGIFTransColClick(); }));

    // Key preview: the dialog sees each key before the control that has the focus.
    installEventFilter(this);
    // findChildren searches all levels but finds only widgets that exist now; one created later
    // would not pass its keys through eventFilter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    RunGuarded([this] { FormCreate(); });
}

// Defined here, where ui_Prefs.h makes the form type complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
TfrmPreferences::~TfrmPreferences() = default;

void TfrmPreferences::FormCreate() {
    ui->pgMain->setCurrentWidget(ui->tsGeneral);
    LoadOptions();
    // Qt emits toggled only when a state changes. A loaded value equal to the designed one gives
    // no signal, so both handlers are run once by hand.
    chkGenHTMLClick();
    rbSaveImagesAsClick();
}

void TfrmPreferences::LoadOptions() {
    const TTranchelOptions& o = *TranchelOptions;
    ui->edtFileSep->setText(QString::fromLocal8Bit(o.FileSep));
    // A value other than 0 or 1 checks neither button here, so the form's present choice stays.
    // SaveOptions then stores 1 if the second button is checked, else 0.
    if (o.FileNumType == 0) ui->rgNumberTypeItem0->setChecked(true);
    if (o.FileNumType == 1) ui->rgNumberTypeItem1->setChecked(true);
    ui->chkGenHTML->setChecked(o.GenHTML);
    ui->sedtIndent->setValue(o.Indent);
    ui->edtImageRoot->setText(QString::fromLocal8Bit(o.ImageRoot));
    ui->chkShowHTML->setChecked(o.ShowHTML);
    ui->pnlBackColor->SetColor(o.BackColor);
    ui->chkDispLinks->setChecked(o.DispLinks);
    ui->pnlMainColor->SetColor(o.MainColor);
    ui->chkMaxDocs->setChecked(o.MaxDocs);
    if (o.SaveAsType == 0) ui->rbBMP->setChecked(true);
    if (o.SaveAsType == 1) ui->rbJPG->setChecked(true);
    if (o.SaveAsType == 2) ui->rbGIF->setChecked(true);
    // A slider limits the value to its own range, and it is the limited value that OK stores.
    ui->tbCompression->setValue(o.JPGCompQty);
    ui->chkProgDisp->setChecked(o.JPGUseProg);
    ui->chkGIFUseProg->setChecked(o.GIFUseProg);
    ui->chkGIFTrans->setChecked(o.GIFTrans);
    ui->pnlGIFTransCol->SetColor(o.GIFTransColor);
    // Needed for the same reason as the calls in FormCreate: valueChanged is silent when the
    // slider already stood at this value.
    tbCompressionChange();
}

void TfrmPreferences::SaveOptions() {
    TTranchelOptions& o = *TranchelOptions;
    o.FileSep = ui->edtFileSep->text().toLocal8Bit().toStdString();
    o.FileNumType = ui->rgNumberTypeItem1->isChecked() ? 1 : 0;
    o.GenHTML = ui->chkGenHTML->isChecked();
    o.Indent = ui->sedtIndent->value();
    o.SetImageRoot(ui->edtImageRoot->text().toLocal8Bit().toStdString());
    o.ShowHTML = ui->chkShowHTML->isChecked();
    o.BackColor = ui->pnlBackColor->Color();
    o.DispLinks = ui->chkDispLinks->isChecked();
    o.MainColor = ui->pnlMainColor->Color();
    o.MaxDocs = ui->chkMaxDocs->isChecked();
    // The inverse of the three tests in LoadOptions: 0 is BMP, 1 is JPG and 2 is GIF. JPG is also
    // the result when no button is checked.
    o.SaveAsType = ui->rbBMP->isChecked() ? 0 : ui->rbGIF->isChecked() ? 2 : 1;
    o.JPGCompQty = ui->tbCompression->value();
    o.JPGUseProg = ui->chkProgDisp->isChecked();
    o.GIFUseProg = ui->chkGIFUseProg->isChecked();
    o.GIFTrans = ui->chkGIFTrans->isChecked();
    o.GIFTransColor = ui->pnlGIFTransCol->Color();
}

void TfrmPreferences::btnOKClick() {
    SaveOptions();
    accept();
}

// Disabling a control keeps its content, and SaveOptions reads it regardless, so these settings
// survive while chkGenHTML is off.
void TfrmPreferences::chkGenHTMLClick() {
    const bool on = ui->chkGenHTML->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->sedtIndent), static_cast<QWidget*>(ui->edtImageRoot),
                       static_cast<QWidget*>(ui->chkShowHTML), static_cast<QWidget*>(ui->chkDispLinks)})
        w->setEnabled(on);
}

void TfrmPreferences::rbSaveImagesAsClick() {
    ui->pnlBMP->setVisible(ui->rbBMP->isChecked());
    ui->pnlGIF->setVisible(ui->rbGIF->isChecked());
    ui->pnlJPG->setVisible(ui->rbJPG->isChecked());
}

void TfrmPreferences::tbCompressionChange() {
    ui->lblComp->setText(QString::number(ui->tbCompression->value()));
}

// Works on a copy of the swatch's colour; the swatch changes only when Execute returns true, and
// the setting itself only at OK.
void TfrmPreferences::ChooseColor(TColorSwatch* swatch) {
    TColor color = swatch->Color();
    if (ColorDialog().Execute(color)) swatch->SetColor(color);
}

void TfrmPreferences::btnBackColorClick() {
    ChooseColor(ui->pnlBackColor);
}
void TfrmPreferences::btnMainColorClick() {
    ChooseColor(ui->pnlMainColor);
}
void TfrmPreferences::btnGIFTransColClick() {
    ChooseColor(ui->pnlGIFTransCol);
}

void TfrmPreferences::btnHelpClick() {
    // The number comes from a property of the page widget; a page without it would give 0.
    Help().Context(ui->pgMain->currentWidget()->property("helpContext").toInt());
}

bool TfrmPreferences::FormKeyDown(int key) {
    if (key != Qt::Key_F1) return false;
    btnHelpClick();
    return true;
}

bool TfrmPreferences::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain keys are tried: Shift+F1, for one, goes on to the control.
        if (key->modifiers() == Qt::NoModifier) {
            bool used = false;
            RunGuarded([&] { used = FormKeyDown(key->key()); });
            // True ends the delivery. Otherwise a control that ignores the key would pass it to
            // the dialog, whose own filter would open the help again.
            if (used) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowPreferences(QWidget* parent) {
    TfrmPreferences dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}
