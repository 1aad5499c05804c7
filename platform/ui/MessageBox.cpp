/*
 * Turns a request for a message into a modal Qt box, and the button pressed into a TModalResult.
 * AskYesNoCancel and ShowErrorMessage go through MessageDlg, which asks MessageBoxes() for the
 * service on each call, so an installed fake takes effect for all three at once. The Qt box runs
 * its own event loop, and Show returns after the box has closed.
 */
#include "platform/ui/MessageBox.h"

#include "platform/base/Seam.h"
#include "platform/ui/Application.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

class QtMessageBoxes : public MessageBoxService {
public:
    TModalResult Show(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
        QMessageBox box(DialogParent());
        box.setWindowTitle(QString::fromLocal8Bit(ApplicationTitle()));
        box.setText(QString::fromLocal8Bit(text));
        switch (type) {
        case TMsgDlgType::mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMsgDlgType::mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMsgDlgType::mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case TMsgDlgType::mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        }
        QMessageBox::StandardButtons set;
        // NoButton means that the set names no escape button of its own. The value is needed again
        // after exec(), when no clicked button is reported.
        QMessageBox::StandardButton escape = QMessageBox::NoButton;
        switch (buttons) {
        case TMsgDlgButtons::mbOK:
            set = QMessageBox::Ok, escape = QMessageBox::Ok;
            break;
        case TMsgDlgButtons::mbYesNo:
            set = QMessageBox::Yes | QMessageBox::No;
            break;
        case TMsgDlgButtons::mbYesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, escape = QMessageBox::Cancel;
            break;
        case TMsgDlgButtons::mbOKCancel:
            set = QMessageBox::Ok | QMessageBox::Cancel, escape = QMessageBox::Cancel;
            break;
        }
        box.setStandardButtons(set);
        // The default button has to be one of the set: Ok for mbOK and mbOKCancel, Yes for the two
        // sets that contain Yes.
        box.setDefaultButton(buttons == TMsgDlgButtons::mbOKCancel || buttons == TMsgDlgButtons::mbOK
                                 ? QMessageBox::Ok
                                 : QMessageBox::Yes);
        if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Without a clicked button the result follows from the escape button: mrCancel for the two
        // sets with Cancel, mrOk for mbOK, mrNone for mbYesNo.
        if (!clicked)
            return escape == QMessageBox::Cancel ? mrCancel : escape == QMessageBox::Ok ? mrOk : mrNone;
        // Qt's button values are not the numbers of TModalResult, so each one is translated by
        // name; a cast would give wrong results.
        switch (box.standardButton(clicked)) {
        case QMessageBox::Ok:
            return mrOk;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        case QMessageBox::Cancel:
            return mrCancel;
        default:
            return mrNone;
        }
    }
};

} // namespace

MessageBoxService& MessageBoxes() {
    static QtMessageBoxes qt;
    return CurrentService<MessageBoxService>(qt);
}

void InstallMessageBoxes(MessageBoxService* fake) {
    InstalledService<MessageBoxService>() = fake;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return MessageBoxes().Show(text, type, buttons);
}

TModalResult AskYesNoCancel(const std::string& text) {
    return MessageDlg(text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNoCancel);
}

void ShowErrorMessage(const std::string& text) {
    MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}
