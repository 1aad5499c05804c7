#include "platform/formats/MetafileEmf.h"

#include "platform/base/Exceptions.h"
#include "platform/formats/MetafileRecords.h"

#include <cstdlib>

#if __has_include(<emf2svg.h>)
#include <emf2svg.h>
#define GRIDLOOM_HAVE_EMF2SVG 1
#endif

#ifdef GRIDLOOM_HAVE_EMF2SVG
// libemf2svg ends fontconfig (FcFini) after it has looked up a font for text, while Qt goes on using
// fontconfig in this process: the library's later calls would then run on freed caches. The program
// never ends fontconfig itself, so the call is made to do nothing here (the dynamic linker binds the
// library's reference to this definition).
extern "C" void FcFini(void) {}
#endif

namespace {

constexpr uint32_t EmrHeader = 1;
constexpr uint32_t EmfSignature = 0x464D4520u;
constexpr size_t MinHeaderSize = 88;
constexpr int64_t HundredthMmPerInch = 2540;

} // namespace

TMetafile::Converted TEmfMetafile::Convert(const std::vector<uint8_t>& data) const {
    if (data.size() < MinHeaderSize || Le32(data, 0) != EmrHeader) Invalid();
    const uint32_t headerSize = Le32(data, 4);
    if (headerSize < MinHeaderSize || headerSize > data.size() || Le32(data, 40) != EmfSignature) Invalid();
    const int64_t left = int32_t(Le32(data, 24));
    const int64_t top = int32_t(Le32(data, 28));
    const int64_t right = int32_t(Le32(data, 32));
    const int64_t bottom = int32_t(Le32(data, 36));
    const int64_t width = ToPixels(right - left, HundredthMmPerInch);
    const int64_t height = ToPixels(bottom - top, HundredthMmPerInch);
    CheckSize(width, height);
    std::vector<uint8_t> emf = FilterEmfRecords(data);

    Converted c;
    c.Width = int(width);
    c.Height = int(height);
#ifndef GRIDLOOM_HAVE_EMF2SVG
    throw EInvalidGraphic("Metafile support is not available");
#else
    char nameSpace[] = "";
    generatorOptions options{};
    options.nameSpace = nameSpace;
    options.verbose = false;
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = double(width);
    options.imgHeight = double(height);
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(reinterpret_cast<char*>(emf.data()), emf.size(), &out, &length, &options);
    QByteArray svg = out ? QByteArray(out, qsizetype(length)) : QByteArray();
    std::free(out);
    if (!ok || svg.isEmpty()) Invalid();
    c.Svg = std::move(svg);
    return c;
#endif
}
