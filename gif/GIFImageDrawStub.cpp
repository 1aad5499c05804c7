// Drawing members of TGIFImage until rendering and animation are built. No painter can exist yet
// (Draw refuses), so stopping painters only drops the cached bitmap.
#include "gif/GIFImage.h"

void TGIFImage::Draw(TCanvas&, const TRect&) {
    RaiseGIFError(sDrawingNotAvailable);
}

void TGIFImage::StopPainters() {
    CachedBitmap.reset();
}

void TGIFImage::ReleaseCachedBitmap() {
    CachedBitmap.reset();
}
