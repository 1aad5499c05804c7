/*
 * Turns an EMF file into SVG together with its size in pixels. Convert checks the header, works
 * out the size from the frame rectangle, lets CheckedRecords build a corrected copy and hands that
 * copy to emf2svg, so the caller's bytes stay unchanged. Bad input ends in Invalid; a build
 * without the converter raises EInvalidGraphic, but only after the same checks.
 */
#include "platform/MetafileEmf.h"

#include "platform/Exceptions.h"

#include <cstdlib>

#if __has_include(<emf2svg.h>)
#include <emf2svg.h>
#define GRIDLOOM_HAVE_EMF2SVG 1
#endif

namespace {

constexpr uint32_t EmrHeader = 1;
constexpr uint32_t EmrEof = 14;
constexpr uint32_t EmfSignature = 0x464D4520u;
constexpr size_t MinHeaderSize = 88;
constexpr int64_t HundredthMmPerInch = 2540;

uint32_t DWord(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}
void PutDWord(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Rounds halves up when a is not negative: 5 * 1 / 2 gives (5 + 1) / 2 = 3.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    return (a * b + c / 2) / c;
}

// The records checked one by one (size at least 8, a multiple of 4, inside the data), cut after the end
// record or given one, and the header's byte and record counts set to what is there.
std::vector<uint8_t> CheckedRecords(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> emf(data);
    size_t pos = 0;
    uint32_t records = 0;
    bool ended = false;
    while (pos + 8 <= emf.size()) {
        const uint32_t type = DWord(emf, pos);
        const uint32_t size = DWord(emf, pos + 4);
        // The lower limit also keeps the loop moving, since a size of 0 would leave pos where it
        // is.
        if (size < 8 || size % 4 != 0 || size > emf.size() - pos) TMetafile::Invalid();
        if (pos > 0 && type == EmrHeader) TMetafile::Invalid();
        pos += size;
        ++records;
        if (type == EmrEof) {
            ended = true;
            break;
        }
    }
    // Drops whatever follows the end record, or a tail too short to hold a type and a size.
    emf.resize(pos);
    if (!ended) {
        // The second and last words both hold this record's size in bytes. An 88-byte header plus
        // a 12-byte record with no end becomes 120 bytes and 3 records.
        const uint32_t eof[5] = {EmrEof, 20, 0, 16, 20};
        for (uint32_t v : eof) {
            emf.resize(emf.size() + 4);
            PutDWord(emf, emf.size() - 4, v);
        }
        ++records;
    }
    if (emf.size() > UINT32_MAX) TMetafile::Invalid();
    // These offsets exist because Convert lets only headers of at least MinHeaderSize through.
    PutDWord(emf, 48, uint32_t(emf.size()));
    PutDWord(emf, 52, records);
    return emf;
}

} // namespace

TMetafile::Converted TEmfMetafile::Convert(const std::vector<uint8_t>& data) const {
    if (data.size() < MinHeaderSize || DWord(data, 0) != EmrHeader) Invalid();
    const uint32_t headerSize = DWord(data, 4);
    if (headerSize < MinHeaderSize || headerSize > data.size() || DWord(data, 40) != EmfSignature) Invalid();
    // Edges are signed, and taking the differences in 64 bits keeps them from overflowing.
    const int64_t left = int32_t(DWord(data, 24));
    const int64_t top = int32_t(DWord(data, 28));
    const int64_t right = int32_t(DWord(data, 32));
    const int64_t bottom = int32_t(DWord(data, 36));
    const int64_t width = MulDiv(right - left, PixelsPerInch, HundredthMmPerInch);
    const int64_t height = MulDiv(bottom - top, PixelsPerInch, HundredthMmPerInch);
    CheckSize(width, height);
    std::vector<uint8_t> emf = CheckedRecords(data);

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
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = double(width);
    options.imgHeight = double(height);
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(reinterpret_cast<char*>(emf.data()), emf.size(), &out, &length, &options);
    // Copied before the buffer is freed; success is tested after that, so a failed conversion does
    // not leak it.
    QByteArray svg = out ? QByteArray(out, qsizetype(length)) : QByteArray();
    std::free(out);
    if (!ok || svg.isEmpty()) Invalid();
    c.Svg = std::move(svg);
    return c;
#endif
}
