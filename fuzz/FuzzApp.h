#pragma once
// Pictures that hold text need fonts, which need a GUI application object.
#include <QGuiApplication>
#include <cstdlib>

inline void EnsureFuzzGuiApp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}
