#include "platform/ui/DialogFrame.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace {

// Shows a minimised window again in the state it had before (maximised stays maximised).
void Unminimise(QWidget* window) {
    if (!window || !window->isMinimized()) return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
}

class TUnminimise : public QObject {
public:
    explicit TUnminimise(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && event->type() == QEvent::WindowStateChange && dialog_.isMinimized())
            // After the window system has finished with the state change.
            QTimer::singleShot(0, this, [this] {
                if (QWidget* owner = dialog_.parentWidget()) Unminimise(owner->window());
                Unminimise(&dialog_);
                dialog_.raise();
                dialog_.activateWindow();
            });
        return false;
    }

private:
    QDialog& dialog_;
};

} // namespace

void SetFixedDialogFrame(QDialog& dialog, const QSize& size) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(size);
    dialog.installEventFilter(new TUnminimise(dialog));
}
