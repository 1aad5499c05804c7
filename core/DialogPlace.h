#pragma once
// Placement of the program's own dialogs.
class QWidget;

// Places a dialog in the middle of the screen it is on.
void CentreOnScreen(QWidget& dialog);
