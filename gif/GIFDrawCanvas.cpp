// What drawing needs to know of a canvas that may not be a bitmap: its pixels, for the buffers that
// start from what the target shows, and its surface, for dfCheckCanvas.
#include "gif/GIFDrawSupport.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// The pixels under rect of a painter's target: its image, pixmap, or a widget's backing store.
QImage PainterPixels(QPainter& painter, const TRect& rect) {
    if (!painter.isActive()) return QImage();
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    if (!device) return QImage();
    const QRect area =
        painter.deviceTransform().mapRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
    switch (device->devType()) {
    case QInternal::Image:
        return static_cast<QImage*>(device)->copy(area);
    case QInternal::Pixmap:
        return static_cast<QPixmap*>(device)->copy(area).toImage();
    default:
        return QImage(); // a surface that cannot be read back
    }
}

} // namespace

bool CopyCanvasPixels(TBitmap& into, TCanvas& canvas, const TRect& rect) {
    const TRect whole = Rect(0, 0, into.Width(), into.Height());
    if (whole.IsEmpty() || rect.IsEmpty()) return false;
    if (const TBitmap* shown = canvas.Bitmap()) {
        into.Canvas().StretchDraw(whole, *shown, rect);
        return true;
    }
    QPainter* painter = canvas.Painter();
    const QImage pixels = painter ? PainterPixels(*painter, rect) : QImage();
    if (pixels.isNull()) return false;
    into.Canvas().DrawImage(whole, pixels.convertToFormat(QImage::Format_RGB32));
    return true;
}

TCanvasSurface CanvasSurface(TCanvas& canvas) {
    TCanvasSurface surface;
    if (canvas.Bitmap()) return surface;
    QPainter* painter = canvas.Painter();
    if (!painter || !painter->isActive() || !painter->device()) return surface;
    surface.Device = painter->device();
    if (surface.Device->devType() == QInternal::Widget)
        surface.Widget = static_cast<QWidget*>(surface.Device);
    return surface;
}

bool StillOnWindow(TCanvas& canvas, const TCanvasSurface& surface) {
    if (!surface.Widget || canvas.Bitmap()) return false;
    QPainter* painter = canvas.Painter();
    return painter && painter->isActive() && painter->device() == surface.Device;
}
