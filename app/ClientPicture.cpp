#include "app/ClientPicture.h"

#include "platform/Picture.h"

std::unique_ptr<TBitmap> LoadPictureBitmap(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    auto bitmap = std::make_unique<TBitmap>(picture.Width(), picture.Height());
    if (TGraphic* graphic = picture.Graphic()) bitmap->Canvas().Draw(0, 0, *graphic);
    return bitmap;
}
