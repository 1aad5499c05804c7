#include "platform/ui/FitTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

std::vector<QWidget*> Children(QWidget& parent) {
    std::vector<QWidget*> children;
    for (QObject* o : parent.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) children.push_back(w);
    return children;
}

// Moves by the growth every sibling that lies wholly right of the old place of `grown` (so columns
// stay aligned), and every one wholly below it in the columns it covers.
void MakeRoom(const std::vector<QWidget*>& siblings, const QWidget* grown, const QRect& old, QSize growth) {
    for (QWidget* w : siblings) {
        if (w == grown) continue;
        const QRect r = w->geometry();
        QPoint shift;
        if (growth.width() > 0 && r.left() > old.right()) shift.rx() = growth.width();
        if (growth.height() > 0 && r.top() > old.bottom() && r.left() <= old.right() &&
            r.right() >= old.left())
            shift.ry() = growth.height();
        if (!shift.isNull()) w->move(r.topLeft() + shift);
    }
}

// The size a control needs: its text for labels and buttons, its children for containers (which are
// fitted first).
QSize Needed(QWidget& w) {
    if (auto* label = qobject_cast<QLabel*>(&w)) {
        // Glyphs that reach past their advance (italic and serif ends) need their whole outline.
        const int ink = label->fontMetrics().boundingRect(label->text()).width();
        const int frame = label->width() - label->contentsRect().width();
        const QSize hint = label->sizeHint();
        return QSize(std::max(hint.width(), ink + frame), hint.height());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
        // The text and the button's margins (not the style's least width for a dialog button).
        QStyle* style = button->style();
        const int margins = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                                 style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        const int text = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&'));
        const QSize hint = button->sizeHint();
        return QSize(std::min(hint.width(), text + margins), hint.height());
    }
    if (Children(w).empty()) return w.size();
    FitTextsToFonts(w);
    return w.size();
}

} // namespace

void FitTextsToFonts(QWidget& form) {
    std::vector<QWidget*> children = Children(form);
    if (children.empty()) return;
    QRect before;
    for (QWidget* w : children)
        before |= w->geometry();
    const int rightMargin = form.width() - before.right() - 1,
              bottomMargin = form.height() - before.bottom() - 1;

    std::sort(children.begin(), children.end(),
              [](QWidget* a, QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    for (QWidget* w : children) {
        const QRect old = w->geometry();
        const QSize need = Needed(*w).expandedTo(old.size());
        if (need != old.size()) w->resize(need);
        MakeRoom(children, w, old, need - old.size());
    }

    QRect after;
    for (QWidget* w : children)
        after |= w->geometry();
    const QSize size(std::max(form.width(), after.right() + 1 + std::max(rightMargin, 0)),
                     std::max(form.height(), after.bottom() + 1 + std::max(bottomMargin, 0)));
    if (size != form.size()) form.resize(size);
}
