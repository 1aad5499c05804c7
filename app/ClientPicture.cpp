#include "app/ClientPicture.h"

#include "gif/GIFImage.h"
#include "platform/Picture.h"

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    auto bitmap = std::make_unique<TBitmap>(picture.Width(), picture.Height());
    if (TGraphic* graphic = picture.Graphic()) {
        // Drawn once: an animated GIF gives its first frame, without a painter thread that would go on
        // drawing into the bitmap.
        if (auto* gif = dynamic_cast<TGIFImage*>(graphic)) gif->DrawFlags &= ~(dfThreaded | dfAnimate);
        bitmap->Canvas().Draw(0, 0, *graphic);
    }
    return bitmap;
}
