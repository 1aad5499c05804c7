/*
 * Builds a modal dialog from its designer form, fits it to the desktop's fonts, then fixes its
 * size and centres it. The click handlers read the same address constants that fill the labels, so
 * the text shown and the target opened stay together, and they all reach the URL opener through
 * OpenLink. ShowAboutBox keeps the dialog on the stack and returns only once it is closed.
 */
#include "app/About.h"

#include "app/AboutLinkLabel.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/FitTexts.h"
#include "platform/ui/Screen.h"
#include "ui_About.h"

#include <QKeyEvent>

#include <algorithm>

namespace {
void SetPixelSize(QWidget* w, int pixels) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    w->setFont(f);
}
} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
    // Registers the resource data before the pixmap below is looked up by its ":/" path; resources
    // linked in from a static library are not registered without this call.
    Q_INIT_RESOURCE(About);
    ui->setupUi(this);
    ui->ProgramIcon->setPixmap(QPixmap(":/gridloom/resources/about_logo.png"));
    SetPixelSize(ui->ProductName, 19);
    for (QWidget* heading : {ui->Label2, ui->Label3, ui->Label4})
        SetPixelSize(heading, 16);
    ui->lblEmail->setText(EmailAddress);
    ui->lblWebSite->setText(WebSiteAddress);
    ui->lblGif->setText(GifAddress);

    // The designed 461 x 209, larger only where the desktop's fonts need more room.
    resize(461, 209);
    // Widgets get their final style and font when polished, normally at first show. Polishing them
    // now lets FitTextsToFonts measure the real fonts.
    ensurePolished();
    for (QWidget* w : findChildren<QWidget*>())
        w->ensurePolished();
    FitTextsToFonts(*this);
    SetFixedDialogFrame(*this, size());
    // Centred with the size left after fitting: 461 x 209 on a 1920 x 1080 screen goes to (729,
    // 435). A box larger than the screen starts at 0, so its top left corner stays visible.
    move(std::max(0, (Screen().Width() - width()) / 2), std::max(0, (Screen().Height() - height()) / 2));

    connect(ui->lblWebSite, &TLinkLabel::clicked, this, Guarded([this] { lblWebSiteClick(); }));
    connect(ui->lblEmail, &TLinkLabel::clicked, this, Guarded([this] { lblEmailClick(); }));
    connect(ui->lblGif, &TLinkLabel::clicked, this, Guarded([this] { lblGifClick(); }));
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::lblWebSiteClick() {
    OpenLink(WebSiteAddress);
}
void TAboutBox::lblEmailClick() {
    OpenLink(std::string("mailto:") + EmailAddress);
}
void TAboutBox::lblGifClick() {
    OpenLink(GifAddress);
}

void TAboutBox::OpenLink(const std::string& address) {
    OpenAddress(address);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject the dialog on Esc, so the plain key is taken before the base class sees
    // it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept(); // no cancel button: Esc does nothing
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowAboutBox(QWidget* parent) {
    TAboutBox box(parent);
    box.exec();
}
