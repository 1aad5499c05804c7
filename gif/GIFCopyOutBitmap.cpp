// Copying frames and images out to bitmaps and to the clipboard. The rendered pictures come from
// the drawing side (GetBitmap, GetCachedBitmap).
#include "gif/GIFImage.h"
#include "platform/io/Streams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool TGIFSubImage::MaskAvailable() {
    if (MaskStale && HasTransparency()) {
        ReleaseBitmap();
        GetBitmap(); // rendering builds the mask as well
    }
    return Mask != nullptr;
}

void TGIFSubImage::AssignTo(TBitmap& destination) {
    if (TBitmap* rendered = GetBitmap()) destination.Assign(*rendered);
}

void TGIFImage::AssignTo(TBitmap& destination) {
    if (TBitmap* cached = GetCachedBitmap()) destination.Assign(*cached);
}

void TGIFImage::SaveToClipboardFormat() {
    if (GetEmpty()) return;
    auto data = std::make_unique<QMimeData>();
    if (TBitmap* cached = GetCachedBitmap()) data->setImageData(cached->AsQImage());
    TMemoryStream stream;
    SaveToStream(stream);
    data->setData(GIFClipboardFormatName,
                  QByteArray(reinterpret_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
    QGuiApplication::clipboard()->setMimeData(data.release());
}
