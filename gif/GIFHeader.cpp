/*
 * Reads and writes what opens a GIF, the signature, screen descriptor and global colour table, and
 * the trailer byte that closes it. Loading takes them in file order and checks the screen size
 * before any table is read. Saving asks the image for the version, then rebuilds PackedFields from
 * the colour tables, so the flags match what is written.
 */
#include "gif/GIFHeader.h"

#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"
#include "platform/base/LittleEndian.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <cctype>
#include <cstring>

TGIFHeader::TGIFHeader(TGIFImage* image)
    : TGIFItem(image), GlobalColorMap(std::make_unique<TGIFGlobalColorMap>(this)) {}

TGIFHeader::~TGIFHeader() {
    // The table is destroyed only after this body has run, so its pointer back to the header is
    // dropped first.
    GlobalColorMap->Clear();
    GlobalColorMap->OwnerHeader = nullptr;
}

uint8_t TGIFHeader::RequiredVersion() const {
    return (GlobalColorMap->Sorted || AspectRatio != 0) ? gv89a : gv87a;
}

int TGIFHeader::BitsPerPixel() const {
    return GlobalColorMap->BitsPerPixel();
}

TColor TGIFHeader::BackgroundColor() {
    return GlobalColorMap->Colors(BackgroundColorIndex);
}

void TGIFHeader::Assign(const TGIFHeader& source) {
    if (&source == this) return;
    GlobalColorMap->Assign(*source.GlobalColorMap);
    ScreenWidth = source.ScreenWidth;
    ScreenHeight = source.ScreenHeight;
    PackedFields = source.PackedFields;
    BackgroundColorIndex = source.BackgroundColorIndex;
    AspectRatio = source.AspectRatio;
}

void TGIFHeader::BuildPackedFields() {
    const TGIFColorMap& g = *GlobalColorMap;
    // Bit 0x80 marks a global table, 0x70 holds the colour resolution, 0x08 the sorted flag and
    // 0x07 the table size. An unsorted table of 8 bits per pixel with resolution 7 gives 0x80 +
    // 0x70 + 7 = 0xF7.
    uint8_t packed = 0;
    if (g.Count > 0) {
        packed |= 0x80;
        if (g.Sorted) packed |= 0x08;
    }
    const int resolution = Image ? Image->ColorResolution() : ColorResolution();
    packed |= uint8_t((resolution << 4) & 0x70);
    if (g.Count > 0) {
        packed |= uint8_t((g.BitsPerPixel() - 1) & 7);
    } else {
        const int bits = Image ? Image->BitsPerPixel() : 0;
        packed |= uint8_t((bits - 1) & 7);
    }
    PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream& stream) {
    const TGIFVersionCode version = Image ? Image->RequiredVersion() : gvUnknown;
    // An image without frames has no version, so it raises here, before a byte is written.
    if (version == gvUnknown) RaiseGIFError(sUnsupportedVersion);
    const char* signature = version == gv87a ? "GIF87a" : "GIF89a";
    BuildPackedFields();
    uint8_t descriptor[7];
    PutLe16(descriptor, ScreenWidth);
    PutLe16(descriptor + 2, ScreenHeight);
    descriptor[4] = PackedFields;
    descriptor[5] = BackgroundColorIndex;
    descriptor[6] = AspectRatio;
    WriteGIFBuffer(stream, signature, 6);
    WriteGIFBuffer(stream, descriptor, 7);
    if (PackedFields & 0x80) GlobalColorMap->WriteTable(stream);
}

namespace {
bool IsGIFSignature(const uint8_t* bytes) {
    char text[4] = {};
    std::memcpy(text, bytes, 3);
    // Case is ignored and the three version characters are not looked at.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::strcmp(text, "GIF") == 0;
}
} // namespace

void TGIFHeader::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t signature[6];
    ReadGIFBuffer(stream, signature, 6);
    if (!IsGIFSignature(signature)) {
        // The signature may also start four bytes further on; the descriptor is then read from
        // right behind it.
        stream.SetPosition(start + 4);
        ReadGIFBuffer(stream, signature, 6);
        if (!IsGIFSignature(signature)) RaiseGIFError(sBadSignature);
    }
    uint8_t descriptor[7];
    ReadGIFBuffer(stream, descriptor, 7);
    ScreenWidth = Le16(descriptor);
    ScreenHeight = Le16(descriptor + 2);
    PackedFields = descriptor[4];
    BackgroundColorIndex = descriptor[5];
    AspectRatio = descriptor[6];
    if (!WithinDecodeLimit(ScreenWidth, ScreenHeight)) RaiseGIFError(sImageTooLarge);
    // The size bits 0 to 7 stand for 2 to 256 entries. Without the flag, a table left from earlier
    // use is cleared.
    if (PackedFields & 0x80)
        GlobalColorMap->ReadTable(stream, 2 << (PackedFields & 7));
    else
        GlobalColorMap->Clear();
}

void TGIFTrailer::SaveToStream(TStream& stream) {
    WriteGIFByte(stream, 0x3B);
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    uint8_t b;
    // After an unknown block type the frame list leaves that byte unread, so it causes this second
    // warning too.
    if (ReadGIFByte(stream, b) && b != 0x3B) Warning(GIFWarningLevel, sBadTrailer);
}
