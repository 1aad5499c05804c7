/*
 * Answers the screen size through a ScreenService that InstallScreen can replace, null bringing
 * the Qt one back. The cursor bypasses that service: SetScreenCursor records it and changes Qt's
 * override cursor itself.
 */
#include "platform/Screen.h"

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

ScreenService*& Installed() {
    static ScreenService* fake = nullptr;
    return fake;
}

TCursor& Current() {
    static TCursor cursor = TCursor::crDefault;
    return cursor;
}

} // namespace

ScreenService& Screen() {
    static QtScreen qt;
    return Installed() ? *Installed() : qt;
}

void InstallScreen(ScreenService* fake) {
    Installed() = fake;
}

void SetScreenCursor(TCursor cursor) {
    // Repeating a cursor stops here, so the hourglass is pushed only once.
    if (cursor == Current()) return;
    Current() = cursor;
    if (!qApp) return;
    if (cursor == TCursor::crHourGlass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // Qt stacks override cursors, so this pops until none is left, including those pushed
        // elsewhere.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

TCursor ScreenCursor() {
    return Current();
}
