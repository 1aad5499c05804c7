// Reading a GIF image from the system clipboard.
#include "gif/GIFImage.h"
#include "platform/io/Streams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

void TGIFImage::LoadFromClipboardFormat() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(GIFClipboardFormatName)) {
        const QByteArray bytes = data->data(GIFClipboardFormatName);
        TBytesReadStream stream(bytes.constData(), bytes.size());
        LoadFromStream(stream);
        return;
    }
    // No GIF data: the clipboard's picture as a bitmap (an empty image when it has none).
    TBitmap bitmap;
    if (data && data->hasImage()) bitmap.AssignQImage(qvariant_cast<QImage>(data->imageData()));
    Assign(bitmap);
}
