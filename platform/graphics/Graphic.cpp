/*
 * Builds file loading, file saving and conversion to a device bitmap on each graphic's own stream
 * and Draw methods.
 */
#include "platform/graphics/Graphics.h"
#include "platform/io/SafeFile.h"
#include "platform/io/Streams.h"

void TGraphic::LoadFromFile(const std::string& path) {
    TMemoryStream data;
    data.LoadFromFile(path);
    LoadFromStream(data);
}

void TGraphic::SaveToFile(const std::string& path) {
    WriteFileSafely(path, [this](TStream& out) { SaveToStream(out); });
}

std::unique_ptr<TBitmap> TGraphic::TakeDeviceBitmap() {
    auto bitmap = std::make_unique<TBitmap>(Width(), Height());
    bitmap->Canvas().Draw(0, 0, *this);
    // Ends any painter Draw left open on the bitmap.
    bitmap->Canvas().EndPaint();
    return bitmap;
}
