#pragma once
// Helpers shared by frame drawing, the image's drawing and the painters.
#include "platform/Graphics.h"

class TGIFImage;
class TGIFSubImage;
class TGIFGraphicControlExtension;

// The logical screen that drawing maps onto Rect: the image's own screen, or, where its width or
// height is 0, the union of the frames' bounds in that direction.
struct TGIFScreen {
    int Width = 0;
    int Height = 0;
};
TGIFScreen DrawingScreen(const TGIFImage* image);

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
