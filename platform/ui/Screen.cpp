/*
 * Reports the primary screen's size and keeps one cursor setting for the whole program. The
 * setting is mapped onto Qt's stack of override cursors: SetScreenCursor compares with the stored
 * value first, so asking for the hourglass twice adds no second entry.
 */
#include "platform/ui/Screen.h"
#include "platform/base/Seam.h"

#include <QApplication>
#include <QScreen>

namespace {

class QtScreen : public ScreenService {
public:
    int Width() override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().width() : 1024;
    }
    int Height() override {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().height() : 768;
    }
};

TCursor& Current() {
    static TCursor cursor = TCursor::crDefault;
    return cursor;
}

} // namespace

ScreenService& Screen() {
    static QtScreen qt;
    return CurrentService<ScreenService>(qt);
}

void InstallScreen(ScreenService* fake) {
    InstalledService<ScreenService>() = fake;
}

void SetScreenCursor(TCursor cursor) {
    if (cursor == Current()) return;
    Current() = cursor;
    if (!qApp) return;
    if (cursor == TCursor::crHourGlass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Restoring takes one entry off the stack, so the loop runs until none is left, whoever
        // pushed them.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

TCursor ScreenCursor() {
    return Current();
}
