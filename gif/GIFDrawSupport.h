#pragma once
// Helpers shared by frame drawing, the image's drawing and the painters.
#include "platform/base/Exceptions.h"
#include "platform/graphics/Graphics.h"

#include <QPointer>

class QPaintDevice;

class TGIFImage;
class TGIFSubImage;
class TGIFGraphicControlExtension;

// Raised out of an operation on an image (Clear, a load, a change of size or palette) when a
// handler that ran while it waited for the image's painters has freed the image: nothing touches
// the image afterwards. Silent, as every EAbort.
class EGIFImageFreed : public EAbort {};

// The logical screen that drawing maps onto Rect: the image's own screen, or, where its width or
// height is 0, the union of the frames' bounds in that direction.
struct TGIFScreen {
    int Width = 0;
    int Height = 0;
};
TGIFScreen DrawingScreen(const TGIFImage* image);

// The source as an image of at most width x height pixels (both positive), sampled at the nearest
// pixel where it is larger, with the pixels that mask (when given) makes transparent cleared: a
// picture drawn smaller than its size is never converted whole.
QImage SampledImage(const TBitmap& source, const TBitmap* mask, int width, int height);

// Copies source stretched onto dest of canvas through mask, a one-bit bitmap of the source's size:
// where a mask bit is 1 the destination stays, where it is 0 the source pixel is drawn.
bool StretchBltMasked(TCanvas& canvas, const TRect& dest, const TBitmap& source, const TBitmap& mask);

// Visits the tile cells of a screen of size screen laid over rect from its top-left corner, column
// by column: visit(cellLeft, cellTop) for each cell whose frame position (cell corner + offset)
// lies left of rect.Right and above rect.Bottom. Nothing when the screen has no area.
template <class F>
void ForTileCells(const TRect& rect, TGIFScreen screen, int offsetX, int offsetY, F&& visit) {
    if (screen.Width <= 0 || screen.Height <= 0) return;
    for (int64_t x = rect.Left; x + offsetX < rect.Right; x += screen.Width)
        for (int64_t y = rect.Top; y + offsetY < rect.Bottom; y += screen.Height)
            visit(int(x), int(y));
}

// The frame's graphic control extension when it is still in its extension list, else null.
TGIFGraphicControlExtension* FrameControl(TGIFSubImage& frame);

// Copies rect of canvas onto the whole of into, stretched: from the canvas's bitmap, or from the
// image, pixmap or window that its painter paints on. False when those pixels cannot be read.
bool CopyCanvasPixels(TBitmap& into, TCanvas& canvas, const TRect& rect);

// The surface of a canvas as dfCheckCanvas sees it: a window (a widget's painter), or a memory
// surface (a bitmap, or a painter on an image or pixmap).
struct TCanvasSurface {
    // Set for a window; null for a memory surface, and once the window is gone.
    QPaintDevice* Device = nullptr; // not owned; compared only
    QPointer<QObject> Widget;
};
TCanvasSurface CanvasSurface(TCanvas& canvas);
// True while canvas still paints, through an active painter, on the window of surface.
bool StillOnWindow(TCanvas& canvas, const TCanvasSurface& surface);
