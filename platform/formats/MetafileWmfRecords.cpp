#include "platform/formats/Metafile.h"
#include "platform/formats/MetafileRecords.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t PlaceableSize = 22;
constexpr size_t MetaHeaderSize = 18;

enum class Kind { Fixed, Poly, PolyPoly, TextOut, ExtTextOut, Font, Dib, DibBrush };

struct Rule {
    uint16_t function;
    Kind kind;
    uint16_t words; // parameters at least (Fixed), or before the DIB (Dib)
};

// The records passed to the player; everything else is dropped.
constexpr Rule Rules[] = {
    {0x001E, Kind::Fixed, 0},      // SaveDC
    {0x0127, Kind::Fixed, 1},      // RestoreDC
    {0x0102, Kind::Fixed, 1},      // SetBkMode
    {0x0103, Kind::Fixed, 1},      // SetMapMode
    {0x0104, Kind::Fixed, 1},      // SetROP2
    {0x0106, Kind::Fixed, 1},      // SetPolyFillMode
    {0x0107, Kind::Fixed, 1},      // SetStretchBltMode
    {0x012E, Kind::Fixed, 1},      // SetTextAlign
    {0x0108, Kind::Fixed, 1},      // SetTextCharExtra
    {0x0201, Kind::Fixed, 2},      // SetBkColor
    {0x0209, Kind::Fixed, 2},      // SetTextColor
    {0x020A, Kind::Fixed, 2},      // SetTextJustification
    {0x020B, Kind::Fixed, 2},      // SetWindowOrg
    {0x020C, Kind::Fixed, 2},      // SetWindowExt
    {0x020D, Kind::Fixed, 2},      // SetViewportOrg
    {0x020E, Kind::Fixed, 2},      // SetViewportExt
    {0x020F, Kind::Fixed, 2},      // OffsetWindowOrg
    {0x0211, Kind::Fixed, 2},      // OffsetViewportOrg
    {0x0410, Kind::Fixed, 4},      // ScaleWindowExt
    {0x0412, Kind::Fixed, 4},      // ScaleViewportExt
    {0x0214, Kind::Fixed, 2},      // MoveTo
    {0x0213, Kind::Fixed, 2},      // LineTo
    {0x041B, Kind::Fixed, 4},      // Rectangle
    {0x0418, Kind::Fixed, 4},      // Ellipse
    {0x061C, Kind::Fixed, 6},      // RoundRect
    {0x0817, Kind::Fixed, 8},      // Arc
    {0x081A, Kind::Fixed, 8},      // Pie
    {0x0830, Kind::Fixed, 8},      // Chord
    {0x061D, Kind::Fixed, 6},      // PatBlt
    {0x041F, Kind::Fixed, 4},      // SetPixel
    {0x0415, Kind::Fixed, 4},      // ExcludeClipRect
    {0x0416, Kind::Fixed, 4},      // IntersectClipRect
    {0x0220, Kind::Fixed, 2},      // OffsetClipRgn
    {0x012D, Kind::Fixed, 1},      // SelectObject
    {0x01F0, Kind::Fixed, 1},      // DeleteObject
    {0x02FA, Kind::Fixed, 5},      // CreatePenIndirect
    {0x02FC, Kind::Fixed, 4},      // CreateBrushIndirect
    {0x02FB, Kind::Font, 9},       // CreateFontIndirect
    {0x0324, Kind::Poly, 1},       // Polygon
    {0x0325, Kind::Poly, 1},       // Polyline
    {0x0538, Kind::PolyPoly, 1},   // PolyPolygon
    {0x0521, Kind::TextOut, 1},    // TextOut
    {0x0A32, Kind::ExtTextOut, 4}, // ExtTextOut
    {0x0F43, Kind::Dib, 11},       // StretchDIB
    {0x0B41, Kind::Dib, 10},       // DIBStretchBlt
    {0x0940, Kind::Dib, 8},        // DIBBitBlt
    {0x0142, Kind::DibBrush, 2},   // DIBCreatePatternBrush
};

bool CreatesObject(uint16_t function) {
    switch (function) {
    case 0x00F7: // palette
    case 0x01F9: // pattern brush
    case 0x02FA: // pen
    case 0x02FB: // font
    case 0x02FC: // brush
    case 0x0142: // DIB pattern brush
    case 0x06FF: // region
        return true;
    default:
        return false;
    }
}

bool UsesObject(uint16_t function) {
    return function == 0x012D || function == 0x01F0;
}

const Rule* RuleFor(uint16_t function) {
    for (const Rule& r : Rules)
        if (r.function == function) return &r;
    return nullptr;
}

struct Record {
    const uint8_t* params;
    size_t words; // parameter words
    uint16_t function;
    int16_t Param(size_t i) const { return int16_t(params[i * 2] | params[i * 2 + 1] << 8); }
};

bool Fits(const Rule& rule, const Record& r) {
    const size_t n = r.words;
    switch (rule.kind) {
    case Kind::Fixed:
        return n >= rule.words;
    case Kind::Poly: {
        if (n < 1 || r.Param(0) < 0) return false;
        return 1 + 2 * size_t(r.Param(0)) <= n;
    }
    case Kind::PolyPoly: {
        if (n < 1 || r.Param(0) < 1 || 1 + size_t(r.Param(0)) > n) return false;
        size_t points = 0;
        for (size_t i = 0; i < size_t(r.Param(0)); ++i) {
            if (r.Param(1 + i) < 0) return false;
            points += size_t(r.Param(1 + i));
        }
        return 1 + size_t(r.Param(0)) + 2 * points <= n;
    }
    case Kind::TextOut:
        return n >= 1 && r.Param(0) >= 0 && 1 + (size_t(r.Param(0)) + 1) / 2 + 2 <= n;
    case Kind::ExtTextOut: {
        if (n < 4 || r.Param(2) < 0) return false;
        const size_t rect = (uint16_t(r.Param(3)) & 0x0006) ? 4 : 0;
        const size_t chars = size_t(r.Param(2));
        if (4 + rect + (chars + 1) / 2 > n) return false;
        // The spacing array, when present, must hold one entry per character.
        const size_t rest = n - (4 + rect + (chars + 1) / 2);
        return rest == 0 || rest >= chars;
    }
    case Kind::Font:
        return n >= rule.words;
    case Kind::Dib:
        if (r.function == 0x0940 && n == 9) return true;  // without bitmap
        if (r.function == 0x0B41 && n == 11) return true; // without bitmap
        return n > rule.words && SafePackedDib(r.params + rule.words * 2, (n - rule.words) * 2);
    case Kind::DibBrush:
        // Only a packed DIB (not the old device bitmap of style BS_PATTERN).
        return n > 2 && r.Param(0) != 3 && SafePackedDib(r.params + 4, (n - 2) * 2);
    }
    return false;
}

void Append(std::vector<uint8_t>& out, uint32_t words, uint16_t function, const uint8_t* params,
            size_t bytes) {
    const size_t at = out.size();
    out.resize(at + 6);
    PutLe32(out, at, words);
    PutLe16(out, at + 4, function);
    out.insert(out.end(), params, params + bytes);
}

// Text bytes the SVG writer copies into its markup unescaped: markup characters become look-alikes,
// control characters spaces (the SVG is read as ISO-8859-1, see MetafileWmf.cpp).
void SafeText(uint8_t* text, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t& c = text[i];
        if (c == '<')
            c = 0xAB;
        else if (c == '>')
            c = 0xBB;
        else if (c == '&')
            c = '+';
        else if (c == '"')
            c = '\'';
        else if (c < 0x20 || c == 0x7F)
            c = ' ';
    }
}

// An empty brush standing in for an object the player is not given.
void AppendNullBrush(std::vector<uint8_t>& out) {
    const uint8_t params[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    Append(out, 7, 0x02FC, params, 8);
}

// A font record with its face name cut to 31 bytes and padded with zeros to 32.
void AppendFont(std::vector<uint8_t>& out, const Record& r) {
    uint8_t params[18 + 32] = {};
    std::copy(r.params, r.params + 18, params);
    const size_t nameBytes = std::min<size_t>((r.words - 9) * 2, 31);
    std::copy(r.params + 18, r.params + 18 + nameBytes, params + 18);
    for (size_t i = 18; i < 18 + nameBytes; ++i) {
        uint8_t& c = params[i];
        if (c == 0) break;
        if (!std::isalnum(c) && c != ' ' && c != '-' && c != '_') c = ' ';
    }
    Append(out, 3 + 25, 0x02FB, params, sizeof params);
}

} // namespace

std::vector<uint8_t> FilterWmfRecords(const std::vector<uint8_t>& data) {
    constexpr size_t h = PlaceableSize;
    if (data.size() < h + MetaHeaderSize) TMetafile::Invalid();
    const uint16_t type = Le16(data, h);
    if ((type != 1 && type != 2) || Le16(data, h + 2) != 9) TMetafile::Invalid();

    // The chain of records up to the end record (or the end of the data).
    std::vector<Record> records;
    size_t pos = h + MetaHeaderSize;
    uint32_t objects = 0;
    while (pos + 6 <= data.size()) {
        const uint32_t words = Le32(data, pos);
        const uint16_t function = Le16(data, pos + 4);
        if (words < 3 || words > (data.size() - pos) / 2) TMetafile::Invalid();
        if (function == 0) break;
        records.push_back({data.data() + pos + 6, size_t(words) - 3, function});
        if (CreatesObject(function)) ++objects;
        pos += size_t(words) * 2;
    }

    std::vector<uint8_t> out(data.begin(), data.begin() + long(h + MetaHeaderSize));
    for (const Record& r : records) {
        const Rule* rule = RuleFor(r.function);
        const bool keep = rule && Fits(*rule, r) &&
                          (!UsesObject(r.function) || (r.Param(0) >= 0 && uint32_t(r.Param(0)) < objects));
        if (!keep) {
            if (CreatesObject(r.function)) AppendNullBrush(out);
            continue;
        }
        if (rule->kind == Kind::Font)
            AppendFont(out, r);
        else {
            const size_t at = out.size() + 6;
            Append(out, uint32_t(r.words + 3), r.function, r.params, r.words * 2);
            if (rule->kind == Kind::TextOut) SafeText(out.data() + at + 2, size_t(r.Param(0)));
            if (rule->kind == Kind::ExtTextOut) {
                const size_t rect = (uint16_t(r.Param(3)) & 0x0006) ? 4 : 0;
                SafeText(out.data() + at + (4 + rect) * 2, size_t(r.Param(2)));
            }
        }
    }
    const uint8_t none[1] = {0};
    Append(out, 3, 0x0000, none, 0);

    uint32_t maxRecord = 3;
    for (size_t p = h + MetaHeaderSize; p + 6 <= out.size(); p += size_t(Le32(out, p)) * 2)
        maxRecord = std::max(maxRecord, Le32(out, p));
    if ((out.size() - h) / 2 > UINT32_MAX) TMetafile::Invalid();
    PutLe32(out, h + 6, uint32_t((out.size() - h) / 2));
    PutLe16(out, h + 10, uint16_t(std::clamp<uint32_t>(objects, 1, 0xFFFF)));
    PutLe32(out, h + 12, maxRecord);
    PutLe16(out, h + 16, 0);
    return out;
}
