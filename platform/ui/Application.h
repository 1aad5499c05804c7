#pragma once
// The application's title (message box captions) and the window that owns modal dialogs.
#include <string>

class QWidget;

// The title set at start-up; until then Qt's application display name.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);
// Start-up: the title above, and the program's name and desktop file name for the desktop.
// Window titles stay each window's own: nothing is appended to them.
void SetUpApplication(const std::string& title, const std::string& name, const std::string& desktopFile);

// The parent of dialogs and message boxes: the active window, else the main window set here.
QWidget* DialogParent();
void SetMainWindow(QWidget* window);
