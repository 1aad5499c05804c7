/*
 * Reads an icon through Qt, keeping its largest image for drawing and the file's own bytes for
 * saving. Both members are replaced after the last check, so a rejected stream leaves the earlier
 * icon in place.
 */
#include "platform/Icon.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

void TIcon::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0 || size > (int64_t(1) << 30)) throw EInvalidGraphic("Icon image is not valid");
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    stream.ReadBuffer(data.data(), size);

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setDecideFormatFromContent(false);
    QImage best;
    // Real icons hold a handful of images; the directory's 16-bit count is not trusted further.
    int count = std::min(reader.imageCount(), 256);
    if (count <= 0) throw EInvalidGraphic("Icon image is not valid");
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QSize s = reader.size();
        // The size is checked before read() decodes the pixels; one oversized image rejects the
        // whole icon.
        if (s.isValid() && int64_t(s.width()) * s.height() > TBitmap::MaxPixels)
            throw EInvalidGraphic("Picture is too large");
        QImage img = reader.read();
        if (img.isNull()) continue;
        // More pixels win, then greater depth: 48x48 at 8 bits beats 32x32 at 32 bits. A null best
        // counts as 0 pixels, so the first decoded image is taken.
        if (int64_t(img.width()) * img.height() > int64_t(best.width()) * best.height() ||
            (img.size() == best.size() && img.depth() > best.depth()))
            best = img;
    }
    if (best.isNull()) throw EInvalidGraphic("Icon image is not valid");
    image_ = best.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    data_ = std::move(data);
}

void TIcon::SaveToStream(TStream& stream) {
    stream.WriteBuffer(data_.constData(), data_.size());
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.DrawImage(rect, image_);
}
