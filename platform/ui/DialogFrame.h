#pragma once
// The frame of the program's own modal dialogs: a title bar without buttons and a size that cannot
// change. A window manager that offers minimising anyway gets the dialog (and its owner) back at once,
// so a modal dialog never leaves the program hidden behind it.
class QDialog;
class QSize;

void SetFixedDialogFrame(QDialog& dialog, const QSize& size);
