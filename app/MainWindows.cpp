// The Window menu: its list of document windows and the four ways of arranging them.
#include "app/Client.h"
#include "app/FileNames.h"
#include "app/main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

std::vector<QMdiSubWindow*> Windows(QMdiArea* area, bool minimised) {
    std::vector<QMdiSubWindow*> result;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && w->isMinimized() == minimised) result.push_back(w);
    return result;
}

// Splits length into count parts differing by at most one pixel.
int Part(int length, int count, int index) {
    return length * (index + 1) / count - length * index / count;
}
int Offset(int length, int count, int index) {
    return length * index / count;
}

// The shown windows that are not minimised, side by side: one above the other (horizontally) or
// from left to right.
void Tile(QMdiArea* area, bool horizontally) {
    std::vector<QMdiSubWindow*> windows = Windows(area, false);
    if (windows.empty()) return;
    const QSize size = area->viewport()->size();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[size_t(i)];
        if (w->isMaximized()) w->showNormal();
        if (horizontally)
            w->setGeometry(0, Offset(size.height(), n, i), size.width(), Part(size.height(), n, i));
        else
            w->setGeometry(Offset(size.width(), n, i), 0, Part(size.width(), n, i), size.height());
    }
}

} // namespace

void TMainForm::UpdateWindowMenu() {
    for (QAction* item : windowListItems_) {
        mnuWindow->removeAction(item);
        delete item;
    }
    windowListItems_.clear();
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    windowListItems_.push_back(mnuWindow->addSeparator());
    int number = 0;
    for (QMdiSubWindow* w : windows) {
        ++number;
        const QString text = number < 10
                                 ? QString("&%1 %2").arg(number).arg(LiteralMenuText(w->windowTitle()))
                                 : QString("%1 %2").arg(number).arg(LiteralMenuText(w->windowTitle()));
        QAction* item = mnuWindow->addAction(text);
        item->setCheckable(true);
        item->setChecked(w == mdiArea->currentSubWindow());
        connect(item, &QAction::triggered, this, [this, w] {
            if (mdiArea->subWindowList().contains(w)) {
                if (w->isMinimized()) w->showNormal();
                mdiArea->setActiveSubWindow(w);
            }
        });
        windowListItems_.push_back(item);
    }
}

void TMainForm::TileHorizontally() {
    Tile(mdiArea, true);
}

void TMainForm::TileVertically() {
    Tile(mdiArea, false);
}

void TMainForm::Cascade() {
    mdiArea->cascadeSubWindows();
}

void TMainForm::ArrangeAll() {
    // Minimised windows in rows along the bottom of the area, left to right.
    const QSize area = mdiArea->viewport()->size();
    int x = 0;
    int bottom = area.height();
    for (QMdiSubWindow* w : Windows(mdiArea, true)) {
        const QSize size = w->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            bottom -= size.height();
        }
        w->move(x, bottom - size.height());
        x += size.width();
    }
}

void TMainForm::MinimizeAll() {
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        w->showMinimized();
    ArrangeAll();
}
