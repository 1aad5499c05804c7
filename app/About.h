#pragma once
// The About box: logo, name and version, and links to the maker's site, the contact address and the
// credited page. A click on a link opens it through the URL opener and the box stays open; Enter
// (OK) closes it; Esc does nothing, since it has no cancel button.
#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* WebSiteAddress = "https://www.example.com/";
    static constexpr const char* EmailAddress = "gridloom@example.com";
    static constexpr const char* GifAddress = "https://www.example.com/gif";

    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    void lblWebSiteClick();
    void lblEmailClick();
    void lblGifClick();
    // Hands the address to the desktop; its result is not looked at.
    void OpenLink(const std::string& address);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

void ShowAboutBox(QWidget* parent);
