#include "platform/formats/Icon.h"

#include "platform/base/Exceptions.h"
#include "platform/base/LittleEndian.h"
#include "platform/io/Streams.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

uint32_t Le32At(const QByteArray& d, qsizetype at) {
    return Le32(reinterpret_cast<const uint8_t*>(d.constData()) + at);
}

// Keeps the directory entries whose image lies inside the data, in their order, and sets the
// directory's count to them. Qt's reader seeks to every entry's image and warns on stderr for each
// one outside the data, so a damaged directory would flood it.
void KeepEntriesInside(QByteArray& data) {
    constexpr qsizetype head = 6, entry = 16;
    if (data.size() < head) return;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype count = std::min<qsizetype>(Le16(p + 4), (data.size() - head) / entry);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = head + i * entry;
        const int64_t size = Le32At(data, at + 8), offset = Le32At(data, at + 12);
        if (size <= 0 || offset < head || offset + size > data.size()) continue;
        if (kept != i) std::copy_n(data.constData() + at, entry, data.data() + head + kept * entry);
        ++kept;
    }
    data[4] = char(kept & 0xFF);
    data[5] = char(kept >> 8);
}

// Whether entry i of a directory that KeepEntriesInside has checked holds a PNG image.
bool HoldsPng(const QByteArray& data, int i) {
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    const qsizetype offset = Le32At(data, 6 + 16 * qsizetype(i) + 12);
    return offset + 8 <= data.size() && std::equal(signature, signature + 8, data.constData() + offset);
}

// While one lives, the messages Qt's image readers write on this thread (about the damage they
// find) are dropped: the reader's caller reports the one failure. Messages of other threads go on
// to the handler that was there.
class TQuietReading {
public:
    TQuietReading() {
        // Installed once, for the program's life: nested or concurrent readings only count.
        static const QtMessageHandler installed = (previous_ = qInstallMessageHandler(Filter));
        (void)installed;
        ++quiet_;
    }
    ~TQuietReading() { --quiet_; }
    TQuietReading(const TQuietReading&) = delete;
    TQuietReading& operator=(const TQuietReading&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (quiet_ > 0) return;
        if (QtMessageHandler previous = previous_) {
            previous(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    }
    static inline thread_local int quiet_ = 0;
    static inline std::atomic<QtMessageHandler> previous_ = nullptr;
};

} // namespace

void TIcon::LoadFromStream(TStream& stream) {
    int64_t size = stream.Size() - stream.Position();
    if (size <= 0 || size > (int64_t(1) << 30)) throw EInvalidGraphic("Icon image is not valid");
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    stream.ReadBuffer(data.data(), size);
    QByteArray checked = data;
    KeepEntriesInside(checked);

    TQuietReading quiet;
    QBuffer buffer(&checked);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setDecideFormatFromContent(false);
    QImage best;
    // Real icons hold a handful of images; the directory's 16-bit count is not trusted further.
    int count = std::min(reader.imageCount(), 256);
    if (count <= 0) throw EInvalidGraphic("Icon image is not valid");
    // The PNG library reports damage on stderr itself, past Qt's messages: after one damaged PNG
    // image the icon's other PNG images are passed over.
    bool damagedPng = false;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const bool png = HoldsPng(checked, i);
        if (png && damagedPng) continue;
        QSize s = reader.size();
        if (s.isValid() && int64_t(s.width()) * s.height() > TBitmap::MaxPixels)
            throw EInvalidGraphic("Picture is too large");
        QImage img = reader.read();
        if (img.isNull()) {
            damagedPng = damagedPng || png;
            continue;
        }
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
