/*
 * Rebuilds an enhanced metafile from the records the converter is meant to see. FilterEmfRecords
 * copies the header, walks the record chain once, looks each type up in Rules and lets Fits
 * compare the record's counts and offsets with its size. A record that is unknown or does not fit
 * is dropped, whereas a broken chain refuses the whole file. Text and face names are altered in
 * the output copy, so the input stays unchanged. At the end a new end record is appended and the
 * header's totals are rewritten to match.
 */
#include "platform/formats/Metafile.h"
#include "platform/formats/MetafileRecords.h"

#include <algorithm>

namespace {

constexpr uint32_t EmrHeader = 1;
constexpr uint32_t EmrEof = 14;
constexpr size_t MinHeaderSize = 88;
// High bit of an object index: it names a built-in object instead of an entry of the file's handle
// table.
constexpr uint32_t StockObject = 0x80000000u;

// The layout of a record's variable part, which selects the checks in Fits. Fixed needs nothing
// beyond the minimum size.
enum class Kind {
    Fixed,
    Poly32,
    Poly16,
    PolyPoly32,
    PolyPoly16,
    TextA,
    TextW,
    StretchDib,
    Blt,
    Font,
    Object
};

struct Rule {
    uint32_t type;
    Kind kind;
    uint32_t size; // bytes at least, record header included
};

// The records passed to the converter; everything else is dropped.
constexpr Rule Rules[] = {
    {9, Kind::Fixed, 16},       // SetWindowExtEx
    {10, Kind::Fixed, 16},      // SetWindowOrgEx
    {11, Kind::Fixed, 16},      // SetViewportExtEx
    {12, Kind::Fixed, 16},      // SetViewportOrgEx
    {13, Kind::Fixed, 16},      // SetBrushOrgEx
    {17, Kind::Fixed, 12},      // SetMapMode
    {18, Kind::Fixed, 12},      // SetBkMode
    {19, Kind::Fixed, 12},      // SetPolyFillMode
    {20, Kind::Fixed, 12},      // SetROP2
    {21, Kind::Fixed, 12},      // SetStretchBltMode
    {22, Kind::Fixed, 12},      // SetTextAlign
    {24, Kind::Fixed, 12},      // SetTextColor
    {25, Kind::Fixed, 12},      // SetBkColor
    {27, Kind::Fixed, 16},      // MoveToEx
    {29, Kind::Fixed, 24},      // ExcludeClipRect
    {30, Kind::Fixed, 24},      // IntersectClipRect
    {31, Kind::Fixed, 24},      // ScaleViewportExtEx
    {32, Kind::Fixed, 24},      // ScaleWindowExtEx
    {33, Kind::Fixed, 8},       // SaveDC
    {34, Kind::Fixed, 12},      // RestoreDC
    {35, Kind::Fixed, 32},      // SetWorldTransform
    {36, Kind::Fixed, 36},      // ModifyWorldTransform
    {37, Kind::Object, 12},     // SelectObject
    {38, Kind::Object, 28},     // CreatePen
    {39, Kind::Object, 24},     // CreateBrushIndirect
    {40, Kind::Object, 12},     // DeleteObject
    {41, Kind::Fixed, 28},      // AngleArc
    {42, Kind::Fixed, 24},      // Ellipse
    {43, Kind::Fixed, 24},      // Rectangle
    {44, Kind::Fixed, 32},      // RoundRect
    {45, Kind::Fixed, 40},      // Arc
    {46, Kind::Fixed, 40},      // Chord
    {47, Kind::Fixed, 40},      // Pie
    {54, Kind::Fixed, 16},      // LineTo
    {55, Kind::Fixed, 40},      // ArcTo
    {58, Kind::Fixed, 12},      // SetMiterLimit
    {59, Kind::Fixed, 8},       // BeginPath
    {60, Kind::Fixed, 8},       // EndPath
    {61, Kind::Fixed, 8},       // CloseFigure
    {62, Kind::Fixed, 24},      // FillPath
    {63, Kind::Fixed, 24},      // StrokeAndFillPath
    {64, Kind::Fixed, 24},      // StrokePath
    {67, Kind::Fixed, 12},      // SelectClipPath
    {2, Kind::Poly32, 28},      // PolyBezier
    {3, Kind::Poly32, 28},      // Polygon
    {4, Kind::Poly32, 28},      // Polyline
    {5, Kind::Poly32, 28},      // PolyBezierTo
    {6, Kind::Poly32, 28},      // PolylineTo
    {85, Kind::Poly16, 28},     // PolyBezier16
    {86, Kind::Poly16, 28},     // Polygon16
    {87, Kind::Poly16, 28},     // Polyline16
    {88, Kind::Poly16, 28},     // PolyBezierTo16
    {89, Kind::Poly16, 28},     // PolylineTo16
    {7, Kind::PolyPoly32, 32},  // PolyPolyline
    {8, Kind::PolyPoly32, 32},  // PolyPolygon
    {90, Kind::PolyPoly16, 32}, // PolyPolyline16
    {91, Kind::PolyPoly16, 32}, // PolyPolygon16
    {82, Kind::Font, 104},      // ExtCreateFontIndirectW
    {83, Kind::TextA, 76},      // ExtTextOutA
    {84, Kind::TextW, 76},      // ExtTextOutW
    {81, Kind::StretchDib, 80}, // StretchDIBits
    {76, Kind::Blt, 100},       // BitBlt
    {77, Kind::Blt, 108},       // StretchBlt
};

const Rule* RuleFor(uint32_t type) {
    for (const Rule& r : Rules)
        if (r.type == type) return &r;
    return nullptr;
}

// A view of one record, valid while the referenced data live. Offsets count from the record's
// start, and U32 does not compare them with size: Fits first requires the rule's minimum size,
// which covers the fixed fields it reads.
struct Record {
    const std::vector<uint8_t>& data;
    size_t at;
    uint32_t type;
    uint32_t size;
    uint32_t U32(size_t offset) const { return Le32(data, at + offset); }
    // offset + bytes lies inside the record (and past its fixed part).
    bool Holds(uint64_t offset, uint64_t bytes, uint64_t fixed) const {
        // Testing offset <= size first keeps the unsigned subtraction from wrapping. With size 48,
        // fixed 28 and offset 28, up to 20 bytes fit.
        return offset >= fixed && offset <= size && bytes <= size - offset;
    }
};

bool Fits(const Rule& rule, const Record& r, uint32_t handles) {
    if (r.size < rule.size) return false;
    switch (rule.kind) {
    case Kind::Fixed:
        return true;
    case Kind::Object: {
        const uint32_t index = r.U32(8);
        if (r.type == 37 && (index & StockObject)) return true;
        // Entry 0 of the handle table is reserved for the metafile itself, so usable indexes run
        // from 1 to handles - 1; with handles at 1 none passes.
        return index > 0 && index < handles;
    }
    case Kind::Poly32:
    case Kind::Poly16: {
        const uint64_t count = r.U32(24);
        // The count is widened to 64 bits, so the product cannot wrap. Five 16-bit points take 20
        // bytes, which needs a record of at least 48.
        return r.Holds(28, count * (rule.kind == Kind::Poly32 ? 8 : 4), 28);
    }
    case Kind::PolyPoly32:
    case Kind::PolyPoly16: {
        const uint64_t polys = r.U32(24), points = r.U32(28);
        // The list of counts must be known to fit before the loop reads it; this also bounds the
        // number of iterations.
        if (!r.Holds(32, polys * 4, 32)) return false;
        uint64_t sum = 0;
        for (uint64_t i = 0; i < polys; ++i)
            sum += r.U32(32 + size_t(i) * 4);
        // Whoever walks the points polygon by polygon uses the single counts, so their sum has to
        // equal the total whose bytes are checked next. Two polygons of 3 and 4 points have counts
        // ending at 40, and 7 points of 4 bytes then end at 68.
        if (sum != points) return false;
        return r.Holds(32 + polys * 4, points * (rule.kind == Kind::PolyPoly32 ? 8 : 4), 32 + polys * 4);
    }
    case Kind::TextA:
    case Kind::TextW: {
        const uint64_t chars = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
        if (chars > 0xFFFF) return false;
        if (!r.Holds(offString, chars * (rule.kind == Kind::TextW ? 2 : 1), 76)) return false;
        // Option 0x2000 doubles the spacing data per character: 10 characters need 80 bytes
        // instead of 40. An offset of 0 means there is no spacing array, and the record passes
        // without one.
        const uint64_t dxBytes = chars * ((options & 0x2000) ? 8 : 4);
        return offDx == 0 || r.Holds(offDx, dxBytes, 76);
    }
    case Kind::Font:
        return r.U32(8) > 0 && r.U32(8) < handles;
    case Kind::StretchDib: {
        const uint64_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
        if (r.U32(64) != 0) return false; // colours by index into a palette: not supported
        // The order matters: SafeDib reads the info header through a raw pointer, so both ranges
        // must have been found inside the record first.
        return r.Holds(offBmi, cbBmi, 80) && r.Holds(offBits, cbBits, 80) &&
               SafeDib(r.data.data() + r.at + offBmi, size_t(cbBmi), size_t(cbBits));
    }
    case Kind::Blt: {
        const uint64_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92), cbBits = r.U32(96);
        if (cbBmi == 0 && cbBits == 0) return true; // a pattern fill without source bitmap
        if (r.U32(80) != 0) return false;
        // The fixed part differs between the two types sharing this kind, 100 and 108 bytes, hence
        // rule.size instead of a constant.
        return r.Holds(offBmi, cbBmi, rule.size) && r.Holds(offBits, cbBits, rule.size) &&
               SafeDib(r.data.data() + r.at + offBmi, size_t(cbBmi), size_t(cbBits));
    }
    }
    return false;
}

// UTF-16 text goes into CDATA sections: "]]>" would end one.
void SafeText16(uint8_t* text, size_t chars) {
    // Starting at the third character allows looking back two, and texts shorter than three are
    // skipped. The replacement keeps the length, so offsets and spacing stay valid: "a]]>b"
    // becomes "a]]?b".
    for (size_t i = 2; i < chars; ++i)
        if (text[i * 2] == '>' && text[i * 2 + 1] == 0 && text[i * 2 - 2] == ']' && text[i * 2 - 1] == 0 &&
            text[i * 2 - 4] == ']' && text[i * 2 - 3] == 0)
            text[i * 2] = '?';
}
void SafeText8(uint8_t* text, size_t chars) {
    for (size_t i = 2; i < chars; ++i)
        if (text[i] == '>' && text[i - 1] == ']' && text[i - 2] == ']') text[i] = '?';
}
// A font's face name goes into an attribute: only letters, digits, spaces, '-' and '_' stay.
void SafeFaceName(uint8_t* name, size_t chars) {
    for (size_t i = 0; i < chars; ++i) {
        const uint16_t c = uint16_t(name[i * 2] | name[i * 2 + 1] << 8);
        if (c == 0) break;
        // Units from 0x80 up pass as well, which keeps face names in other scripts; only the byte
        // order mark 0xFEFF among them is blanked below.
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == ' ' || c == '-' || c == '_' || c >= 0x80;
        if (!plain || c == 0xFEFF) {
            name[i * 2] = ' ';
            name[i * 2 + 1] = 0;
        }
    }
}

} // namespace

std::vector<uint8_t> FilterEmfRecords(const std::vector<uint8_t>& data) {
    if (data.size() < MinHeaderSize || Le32(data, 0) != EmrHeader) TMetafile::Invalid();
    const uint32_t headerSize = Le32(data, 4);
    if (headerSize < MinHeaderSize || headerSize % 4 != 0 || headerSize > data.size()) TMetafile::Invalid();
    // A handle count of 0 is raised to 1, the reserved entry, and written back to the output
    // header below.
    const uint32_t handles = std::max<uint32_t>(Le16(data, 56), 1);

    // The header without its description and pixel format, which nothing here needs.
    std::vector<uint8_t> out(data.begin(), data.begin() + long(headerSize));
    PutLe32(out, 60, 0);
    PutLe32(out, 64, 0);
    PutLe32(out, 68, 0); // no palette in the end record
    // The pixel format fields exist only in headers of 100 bytes or more; in a shorter one these
    // offsets would lie beyond the header.
    if (headerSize >= 100) {
        PutLe32(out, 88, 0);
        PutLe32(out, 92, 0);
        PutLe32(out, 96, 0);
    }
    PutLe16(out, 56, uint16_t(handles));

    // The header counts as a record too.
    uint32_t records = 1;
    size_t pos = headerSize;
    // Type and size take 8 bytes; a shorter remainder ends the walk without an error.
    while (pos + 8 <= data.size()) {
        const uint32_t type = Le32(data, pos);
        const uint32_t size = Le32(data, pos + 4);
        // A size of at least 8 guarantees progress, and since pos never exceeds data.size(), the
        // subtraction cannot wrap.
        if (size < 8 || size % 4 != 0 || size > data.size() - pos) TMetafile::Invalid();
        if (type == EmrHeader) TMetafile::Invalid();
        // The file's own end record is not copied, and a file lacking one is accepted, because a
        // new one is appended in either case.
        if (type == EmrEof) break;
        const Rule* rule = RuleFor(type);
        if (rule && Fits(*rule, Record{data, pos, type, size}, handles)) {
            const size_t at = out.size();
            out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + size));
            // Taken after the insert, which may move the buffer. The offsets read from the copy
            // below are the ones Fits has checked.
            uint8_t* record = out.data() + at;
            if (rule->kind == Kind::TextW) SafeText16(record + Le32(out, at + 48), Le32(out, at + 44));
            if (rule->kind == Kind::TextA) SafeText8(record + Le32(out, at + 48), Le32(out, at + 44));
            // The font description starts at 12 and its face name 28 bytes further on; 32 units of
            // 2 bytes end at 104, the minimum size in the rule.
            if (rule->kind == Kind::Font) SafeFaceName(record + 12 + 28, 32);
            ++records;
        }
        pos += size;
    }
    // Five 32-bit words make 20 bytes, a size stated both in the second word and in the last.
    const uint32_t eof[5] = {EmrEof, 20, 0, 16, 20};
    for (uint32_t v : eof) {
        out.resize(out.size() + 4);
        PutLe32(out, out.size() - 4, v);
    }
    ++records;
    // The header stores the total size in 32 bits.
    if (out.size() > UINT32_MAX) TMetafile::Invalid();
    // Size and record count are known only now that records have been dropped and the end record
    // added.
    PutLe32(out, 48, uint32_t(out.size()));
    PutLe32(out, 52, records);
    return out;
}
