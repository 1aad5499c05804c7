/*
 * Loads a picture file and returns it as a bitmap that the caller owns, or throws.
 */
#include "app/ClientPicture.h"

#include "gif/GIFImage.h"
#include "platform/base/Exceptions.h"
#include "platform/formats/Picture.h"

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    TGraphic* graphic = picture.Graphic();
    // Has to come before the bitmap is taken, since that draws the graphic. A null graphic passes
    // through and ends as an empty bitmap, refused below.
    DrawStill(graphic);
    std::unique_ptr<TBitmap> bitmap = graphic ? graphic->TakeDeviceBitmap() : std::make_unique<TBitmap>();
    if (bitmap->Empty()) throw EInvalidGraphic("The picture is empty");
    return bitmap;
}

void DrawStill(TGraphic* graphic) {
    if (auto* gif = dynamic_cast<TGIFImage*>(graphic)) gif->DrawFlags &= ~(dfThreaded | dfAnimate);
}
