/*
 * Opens files and addresses through one replaceable UrlOpener, the desktop's unless
 * InstallUrlOpener has set another.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    bool Open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

UrlOpener*& Installed() {
    static UrlOpener* fake = nullptr;
    return fake;
}

} // namespace

UrlOpener& Urls() {
    static DesktopUrlOpener desktop;
    return Installed() ? *Installed() : desktop;
}

void InstallUrlOpener(UrlOpener* fake) {
    Installed() = fake;
}

bool OpenLocalFile(const std::string& path) {
    return Urls().Open(QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
}

// Strict parsing turns a malformed address into an invalid QUrl, which the desktop opener refuses
// by returning false.
bool OpenAddress(const std::string& address) {
    return Urls().Open(QUrl(QString::fromLocal8Bit(address), QUrl::StrictMode));
}
