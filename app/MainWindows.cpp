// The Window menu: its list of document windows and the four ways of arranging them.
#include "app/Client.h"
#include "app/FileNames.h"
#include "app/main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <algorithm>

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

// Packs the minimised windows in rows along the bottom of the area, left to right; returns the top
// of their strip (the area's height when none is minimised).
int PackMinimised(QMdiArea* area) {
    const QSize size = area->viewport()->size();
    int x = 0;
    int bottom = size.height();
    int top = size.height();
    for (QMdiSubWindow* w : Windows(area, true)) {
        const QSize icon = w->size();
        if (x > 0 && x + icon.width() > size.width()) {
            x = 0;
            bottom -= icon.height();
        }
        w->move(x, bottom - icon.height());
        top = std::min(top, w->y());
        x += icon.width();
    }
    return std::max(top, 0);
}

// The shown windows that are not minimised, side by side above the minimised ones: one above the
// other (horizontally) or from left to right. A minimised active window gives way to the last
// active one among them.
void Tile(QMdiArea* area, bool horizontally) {
    std::vector<QMdiSubWindow*> windows = Windows(area, false);
    if (windows.empty()) return;
    const QSize size(area->viewport()->width(), PackMinimised(area));
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[size_t(i)];
        if (w->isMaximized()) w->showNormal();
        if (horizontally)
            w->setGeometry(0, Offset(size.height(), n, i), size.width(), Part(size.height(), n, i));
        else
            w->setGeometry(Offset(size.width(), n, i), 0, Part(size.width(), n, i), size.height());
    }
    QMdiSubWindow* active = area->currentSubWindow();
    if (active && !active->isMinimized()) return;
    const QList<QMdiSubWindow*> history = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if ((*it)->isVisible() && !(*it)->isMinimized()) {
            area->setActiveSubWindow(*it);
            return;
        }
}

// The shown windows that are not minimised, each one title height right of and below the one before,
// all of one size: as large as the area above the minimised ones allows after the last offset. The
// active window comes last, in front; the others keep their creation order.
void Cascade(QMdiArea* area) {
    std::vector<QMdiSubWindow*> windows = Windows(area, false);
    if (windows.empty()) return;
    QMdiSubWindow* active = area->currentSubWindow();
    const auto at = std::find(windows.begin(), windows.end(), active);
    if (at != windows.end()) std::rotate(at, at + 1, windows.end());
    for (QMdiSubWindow* w : windows)
        if (w->isMaximized()) w->showNormal();
    const QSize size(area->viewport()->width(), PackMinimised(area));
    const int n = int(windows.size());
    const int step = windows.front()->contentsMargins().top();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[size_t(i)];
        const QSize least = w->minimumSizeHint();
        const QSize room(std::max(size.width() - (n - 1) * step, least.width()),
                         std::max(size.height() - (n - 1) * step, least.height()));
        w->setGeometry(i * step, i * step, room.width(), room.height());
        w->raise();
    }
    area->setActiveSubWindow(windows.back());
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
        // Only the active document's entry carries a check; the others show no box.
        const bool active = w == mdiArea->currentSubWindow();
        item->setCheckable(active);
        item->setChecked(active);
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
    ::Cascade(mdiArea);
}

void TMainForm::ArrangeAll() {
    PackMinimised(mdiArea);
}

void TMainForm::MinimizeAll() {
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        w->showMinimized();
    ArrangeAll();
}
