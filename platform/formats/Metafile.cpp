/*
 * Turns a metafile into a drawable picture by having the subclass's Convert produce SVG once, at
 * load time, and rendering that SVG on every draw. LoadFromStream works on locals and assigns the
 * members only after the link scan and the renderer have accepted the SVG, so a refused file
 * leaves the previous picture as it was. Saving writes back the bytes that were read, not the SVG.
 */
#include "platform/formats/Metafile.h"

#include "platform/base/Exceptions.h"
#include "platform/formats/MetafileEmf.h"
#include "platform/formats/MetafileWmf.h"
#include "platform/formats/Picture.h"
#include "platform/io/Streams.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

namespace {

// The converted picture refers to nothing outside itself: every link is a data address or a
// reference into the same document (a picture may otherwise make the renderer read local files).
bool SelfContained(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    // The writers do not always declare the prefixes they use.
    xml.setNamespaceProcessing(false);
    // A parse error also makes atEnd() true, so the loop ends there and the hasError() test below
    // refuses the document.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            const QStringView name = a.qualifiedName();
            // With namespace processing off, the prefix is part of the name, so "xlink:href" is
            // matched by its ending, whatever the prefix.
            if (name != QLatin1String("href") && !name.endsWith(QLatin1String(":href"))) continue;
            const QStringView value = a.value().trimmed();
            if (!value.startsWith(QLatin1String("data:")) && !value.startsWith(QLatin1Char('#')))
                return false;
        }
    }
    return !xml.hasError();
}

} // namespace

void TMetafile::Invalid() {
    throw EInvalidGraphic("Metafile is not valid");
}

void TMetafile::CheckSize(int64_t width, int64_t height) {
    if (width < 1 || height < 1) Invalid();
    // Each side is bounded by itself before the two are multiplied.
    if (width > TBitmap::MaxPixels || height > TBitmap::MaxPixels || width * height > TBitmap::MaxPixels)
        throw EInvalidGraphic("Metafile is too large");
}

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    if (left <= 0) Invalid();
    if (left > MaxFileSize) throw EInvalidGraphic("Metafile is too large");
    std::vector<uint8_t> data(static_cast<size_t>(left));
    stream.ReadBuffer(data.data(), left);
    Converted c = Convert(data);
    if (!SelfContained(c.Svg)) Invalid();
    QSvgRenderer check(c.Svg);
    if (!check.isValid()) Invalid();
    data_ = std::move(data);
    svg_ = std::move(c.Svg);
    width_ = c.Width;
    height_ = c.Height;
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (svg_.isEmpty() || rect.IsEmpty()) return;
    QPainter* painter = canvas.Painter();
    if (!painter) return;
    QSvgRenderer renderer(svg_);
    // The picture fills rect exactly, even when its proportions differ.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(painter, QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

void RegisterMetafileFormats() {
    RegisterFileFormat("emf", "Enhanced Metafiles", [] { return std::make_unique<TEmfMetafile>(); });
    RegisterFileFormat("wmf", "Metafiles", [] { return std::make_unique<TWmfMetafile>(); });
}
