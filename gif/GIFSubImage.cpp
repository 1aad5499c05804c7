/*
 * Holds one frame: its extensions, optional colour table, 8-bit pixel indices, and the bitmap and
 * mask made from them. Loading clears the frame, reads the extensions up to the image separator,
 * then the descriptor, the table and the compressed pixels; saving writes them in the same order.
 * Bitmap and Mask are caches that can be released separately, and a changed palette drops an
 * existing bitmap and tells the image.
 */
#include "gif/GIFSubImage.h"

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"
#include "platform/base/LittleEndian.h"
#include "platform/formats/DecodeLimit.h"
#include "platform/graphics/Graphics.h"
#include "platform/io/Streams.h"

#include <cstring>
#include <new>

TGIFSubImage::TGIFSubImage(TGIFImage* image)
    : TGIFItem(image), LocalColorMap(std::make_unique<TGIFLocalColorMap>(this)),
      Extensions(std::make_unique<TGIFExtensionList>(image)) {}

TGIFSubImage::~TGIFSubImage() {
    Clear();
    Extensions.reset();
    LocalColorMap->OwnerFrame = nullptr;
}

void TGIFSubImage::Clear() {
    Extensions->Clear();
    GraphicControlExtension = nullptr;
    LocalColorMap->Clear();
    PixelData.reset();
    PixelDataSize = 0;
    FWidth = 0;
    FHeight = 0;
    ReleaseBitmap();
    ReleaseMask();
}

void TGIFSubImage::SetInterlaced(bool value) {
    if (value)
        PackedFields |= 0x40;
    else
        PackedFields &= uint8_t(~0x40);
}

int TGIFSubImage::BitsPerPixel() const {
    return LocalColorMap->BitsPerPixel();
}

void TGIFSubImage::BuildPackedFields() {
    const TGIFColorMap& t = *LocalColorMap;
    // 0x58 keeps bits 6, 4 and 3; the table flag, sort flag and size are set anew. Example: an
    // interlaced frame with no reserved bits, an unsorted table and a ColorResolution() of 7 gives
    // 0x40 | 0x80 | 7 = 0xC7.
    uint8_t packed = PackedFields & 0x58; // interlace and reserved bits stay
    if (t.Count > 0) {
        packed |= 0x80;
        if (t.Sorted) packed |= 0x20;
        packed |= uint8_t(ColorResolution() & 7);
    }
    PackedFields = packed;
}

uint8_t TGIFSubImage::RequiredVersion() const {
    return (LocalColorMap->Sorted || Extensions->Count() > 0) ? gv89a : gv87a;
}

void TGIFSubImage::AllocatePixels() {
    PixelData.reset();
    PixelDataSize = 0;
    // Multiplied in 64 bits: 65535 x 65535 is 4294836225, too large for a 32-bit int. A size of 0
    // leaves the frame without pixels, which IsEmpty reports.
    const int64_t size = int64_t(FWidth) * FHeight;
    if (size == 0) return;
    if (size > GIFMaxFramePixels) RaiseGIFError(sImageTooLarge);
    // Zero-filled: memory the decoder never reaches is not touched.
    PixelData.reset(static_cast<uint8_t*>(std::calloc(size_t(size), 1)));
    if (!PixelData) throw std::bad_alloc();
    PixelDataSize = size;
}

bool TGIFSubImage::IsEmpty() const {
    return !PixelData || PixelDataSize == 0 || FWidth == 0 || FHeight == 0;
}

TGIFColorMap& TGIFSubImage::EffectiveColorMap() {
    if (LocalColorMap->Count > 0) return *LocalColorMap;
    if (Image && Image->GlobalColorMap().Count > 0) return Image->GlobalColorMap();
    // With no table anywhere the empty local one is returned, so callers get a valid reference but
    // must allow for a Count of 0.
    return *LocalColorMap;
}

bool TGIFSubImage::HasTransparency() const {
    return GraphicControlExtension && GraphicControlExtension->GetTransparentColorFlag();
}

uint8_t TGIFSubImage::TransparentColorIndex() const {
    return GraphicControlExtension ? GraphicControlExtension->GetTransparentColorIndex() : 0;
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    Extensions->SaveToStream(stream);
    if (IsEmpty()) return;
    BuildPackedFields();
    uint8_t descriptor[10];
    descriptor[0] = bsImageSeparator;
    PutLe16(descriptor + 1, FLeft);
    PutLe16(descriptor + 3, FTop);
    PutLe16(descriptor + 5, FWidth);
    PutLe16(descriptor + 7, FHeight);
    descriptor[9] = PackedFields;
    WriteGIFBuffer(stream, descriptor, 10);
    LocalColorMap->WriteTable(stream);
    Compress(stream);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    Clear();
    Extensions->LoadFromStream(stream, this);
    uint8_t next;
    if (stream.Read(&next, 1) != 1) return;
    // The byte is just peeked at, since the descriptor read below starts with the separator. At
    // the end of the stream, at a trailer or at 0 the frame keeps its extensions and stays empty.
    stream.Seek(-1, TSeekOrigin::soCurrent);
    if (next == bsTrailer || next == 0) return;

    uint8_t descriptor[10];
    ReadGIFBuffer(stream, descriptor, 10);
    Separator = descriptor[0];
    FLeft = Le16(descriptor + 1);
    FTop = Le16(descriptor + 3);
    FWidth = Le16(descriptor + 5);
    FHeight = Le16(descriptor + 7);
    PackedFields = descriptor[9];
    // One zero is enough to replace both sizes: 0 x 40 on a 320 x 200 screen becomes 320 x 200.
    if (FWidth == 0 || FHeight == 0) {
        FWidth = uint16_t(Image ? Image->Width() : 0);
        FHeight = uint16_t(Image ? Image->Height() : 0);
        Warning(GIFWarningLevel, sScreenSizeExceeded);
    }
    if (!WithinDecodeLimit(FWidth, FHeight)) RaiseGIFError(sImageTooLarge);
    const int64_t pixels = int64_t(FWidth) * FHeight;
    if (Image && pixels + Image->Frames->PixelTotal() > GIFTotalPixelsFactor * MaxDecodePixels)
        RaiseGIFError(sImageTooLarge);
    // The low three bits give the table size: 0 means 2 entries, 7 means 2 << 7 = 256.
    if (PackedFields & 0x80) LocalColorMap->ReadTable(stream, 2 << (PackedFields & 7));
    Decompress(stream);
}

void TGIFSubImage::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGIFSubImage::ReleaseBitmap() {
    Bitmap.reset();
}

void TGIFSubImage::NewBitmap() {
    ReleaseBitmap();
    // GetBitmap returns this bitmap as it is and does not render the pixels until ReleaseBitmap
    // has run.
    Bitmap = std::make_unique<TBitmap>();
}

void TGIFSubImage::ReleaseMask() {
    Mask.reset();
    MaskStale = true;
}

void TGIFSubImage::SetPaletteHandle(std::unique_ptr<TPalette> palette) {
    if (!palette && !PaletteHandle) return;
    PaletteHandle.reset();
    // An equal palette keeps the bitmap and reports no change. With no bitmap made yet, the
    // palette is just stored.
    const bool release = Bitmap && (!palette || !(Bitmap->Palette() == *palette));
    if (release) ReleaseBitmap();
    PaletteHandle = std::move(palette);
    if (release && Image) {
        Image->PaletteModified = true;
        Image->Changed(this);
    }
}

// --- Extension list ---

TGIFExtension* TGIFExtensionList::GetExtension(int index) const {
    return static_cast<TGIFExtension*>(Items(index));
}

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFObject* parent) {
    TGIFSubImage* frame = dynamic_cast<TGIFSubImage*>(parent);
    if (!frame) throw EConvertError("Invalid class typecast");
    uint8_t b;
    if (!ReadGIFByte(stream, b)) return;
    while (b != bsImageSeparator && b != bsTrailer) {
        if (b != bsExtensionIntroducer) {
            Warning(GIFWarningLevel, sBadExtensionIntroducer);
            break;
        }
        const int64_t labelPos = stream.Position();
        uint8_t label;
        if (!ReadGIFByte(stream, label)) RaiseGIFError(sUnknownExtension);
        stream.SetPosition(labelPos);
        TGIFExtensionClassRef cls = TGIFExtension::ClassForLabel(stream);
        if (!cls) {
            if (ExtensionRegistry().FindClass(label)) RaiseGIFError(sUnknownExtension);
            // A label no class reads is kept as a block of unknown kind.
            Warning(GIFWarningLevel, sUnknownExtension);
            cls = &TGIFUnknownExtension::Class;
        }
        stream.Seek(-1, TSeekOrigin::soCurrent);
        std::unique_ptr<TGIFExtension> extension = cls->Create(*frame);
        extension->LoadFromStream(stream);
        // Added after its load, so an extension whose data raises is freed and does not enter the
        // list.
        Add(std::move(extension));
        if (!ReadGIFByte(stream, b)) return;
    }
    // Leaves the byte that ended the loop unread, so that TGIFSubImage::LoadFromStream finds the
    // separator or trailer.
    stream.Seek(-1, TSeekOrigin::soCurrent);
}
