#include "app/ClientPicture.h"

#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    TGraphic* graphic = picture.Graphic();
    // Drawn once: an animated GIF gives its first frame, without a painter thread that would go on
    // drawing into the bitmap.
    if (auto* gif = dynamic_cast<TGIFImage*>(graphic)) gif->DrawFlags &= ~(dfThreaded | dfAnimate);
    std::unique_ptr<TBitmap> bitmap = graphic ? graphic->TakeDeviceBitmap() : std::make_unique<TBitmap>();
    if (bitmap->Width() < 1 || bitmap->Height() < 1) throw EInvalidGraphic("The picture is empty");
    return bitmap;
}
