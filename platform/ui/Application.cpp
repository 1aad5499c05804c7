/*
 * Keeps the title and the main window in function-local statics, so each is constructed on first
 * use.
 */
#include "platform/ui/Application.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
std::string& Title() {
    static std::string title;
    return title;
}
// QPointer becomes null when the window is destroyed, so DialogParent then returns null and not a
// dangling pointer.
QPointer<QWidget>& MainWindow() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

std::string ApplicationTitle() {
    // An empty title counts as not set, so setting "" brings back Qt's display name.
    if (!Title().empty()) return Title();
    return QGuiApplication::applicationDisplayName().toLocal8Bit().toStdString();
}

void SetApplicationTitle(const std::string& title) {
    Title() = title;
}

void SetUpApplication(const std::string& title, const std::string& name, const std::string& desktopFile) {
    SetApplicationTitle(title);
    QGuiApplication::setApplicationName(QString::fromStdString(name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopFile));
}

QWidget* DialogParent() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    return MainWindow().data();
}

void SetMainWindow(QWidget* window) {
    MainWindow() = window;
}
