/*
 * Sends files and addresses through one replaceable opener, so an installed fake sees both kinds
 * of call.
 */
#include "platform/services/UrlOpener.h"
#include "platform/base/Seam.h"

#include <QDesktopServices>

namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    bool Open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

} // namespace

UrlOpener& Urls() {
    static DesktopUrlOpener desktop;
    return CurrentService<UrlOpener>(desktop);
}

void InstallUrlOpener(UrlOpener* fake) {
    InstalledService<UrlOpener>() = fake;
}

bool OpenLocalFile(const std::string& path) {
    return Urls().Open(QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
}

bool OpenAddress(const std::string& address) {
    // Strict parsing turns a malformed address into an invalid QUrl, which the desktop opener
    // refuses with false.
    return Urls().Open(QUrl(QString::fromLocal8Bit(address), QUrl::StrictMode));
}
