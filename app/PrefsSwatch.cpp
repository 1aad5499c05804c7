/*
 * Paints a framed panel filled with one colour and emits a signal when it is double-clicked with
 * the left button.
 */
#include "app/PrefsSwatch.h"

#include "platform/graphics/Graphics.h"

#include <QMouseEvent>
#include <QPainter>

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void TColorSwatch::SetColor(TColor color) {
    color_ = color;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QFrame opens its own, as a widget allows one
        // active painter at a time.
        QPainter painter(this);
        painter.fillRect(contentsRect(), ToQColor(color_));
    }
    QFrame::paintEvent(event);
}

void TColorSwatch::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}
