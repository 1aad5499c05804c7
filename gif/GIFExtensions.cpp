/*
 * Turns GIF extension blocks into objects and back. ClassForLabel peeks at a block, starts with
 * the class registered for its label, lets RefineClass narrow the choice and restores the stream;
 * the Create function of the class found then builds the object on a frame. LoadFromStream reads
 * the same block again from its introducer, and SaveToStream writes it from the fields.
 * Application blocks share the head and identifier code and leave the rest to SaveData and
 * LoadData. Two registries, built on first use, decide which class answers to a label or an
 * identifier.
 */
#include "gif/GIFExtensions.h"

#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"
#include "platform/base/LittleEndian.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <cstring>

namespace {
template <class T> std::unique_ptr<TGIFExtension> CreateOn(TGIFSubImage& frame) {
    return std::make_unique<T>(frame);
}

TGIFExtensionClassRef KeepClass(TGIFExtensionClassRef self, TStream&) {
    return self;
}

// After the introducer and label: the block size, then the identifier block.
TGIFExtensionClassRef RefineApplication(TGIFExtensionClassRef self, TStream& stream) {
    uint8_t size;
    if (!ReadGIFByte(stream, size)) return nullptr;
    // A 10-byte identifier is not looked up, because the registry keys have 11 bytes; it goes
    // straight to the unknown application class.
    if (size == 10) {
        uint8_t ident[10];
        return stream.Read(ident, 10) == 10 ? &TGIFUnknownAppExtension::Class : nullptr;
    }
    if (size == 11) {
        TGIFAppIdent ident;
        if (stream.Read(ident.data(), 11) == 11) {
            TGIFExtensionClassRef found = AppExtensionRegistry().FindClass(ident);
            return found ? found : &TGIFUnknownAppExtension::Class;
        }
        return self;
    }
    // An identifier block longer than 11 bytes is kept as a block of unknown kind.
    if (size > 11) return &TGIFUnknownExtension::Class;
    return self;
}

// After the identifier: the loop sub-block 3, 1, count, count, 0; anything else is an ordinary
// application extension.
TGIFExtensionClassRef RefineLoop(TGIFExtensionClassRef self, TStream& stream) {
    uint8_t data[5];
    // The whole form must match, because LoadData of the loop class raises on anything else. With
    // 3, 1, 5, 0, 0 the class stays; with 3, 2, 5, 0, 0 the block falls back to raw sub-blocks.
    if (stream.Read(data, 5) == 5 && data[0] == 3 && data[1] == 1 && data[4] == 0) return self;
    return &TGIFUnknownAppExtension::Class;
}

// Stops at the zero terminator, or without an error where the stream ends in place of a size byte.
// Size 0 ends the loop, so no empty block enters the list.
void ReadBlocks(TStream& stream, std::vector<TGIFBlock>& blocks) {
    blocks.clear();
    uint8_t size;
    while (ReadGIFByte(stream, size) && size != 0) {
        TGIFBlock block(size);
        block.LoadFromStream(stream);
        blocks.push_back(std::move(block));
    }
}

void WriteBlocks(TStream& stream, const std::vector<TGIFBlock>& blocks) {
    // An empty block in the list would write a 0 size and end the chain early for a reader.
    for (const TGIFBlock& block : blocks)
        block.SaveToStream(stream);
    WriteGIFByte(stream, 0);
}
} // namespace

// The class records live as long as the program, so the registries can keep bare pointers to them
// and ClassForLabel can compare classes by address.
const TGIFExtensionClass TGIFGraphicControlExtension::Class{
    "TGIFGraphicControlExtension", &CreateOn<TGIFGraphicControlExtension>, &KeepClass};
const TGIFExtensionClass TGIFTextExtension::Class{"TGIFTextExtension", &CreateOn<TGIFTextExtension>,
                                                  &KeepClass};
const TGIFExtensionClass TGIFCommentExtension::Class{"TGIFCommentExtension", &CreateOn<TGIFCommentExtension>,
                                                     &KeepClass};
// The base class cannot read data; a block that stays with it fails in LoadFromStream.
const TGIFExtensionClass TGIFApplicationExtension::Class{
    "TGIFApplicationExtension", &CreateOn<TGIFUnknownAppExtension>, &RefineApplication};
const TGIFExtensionClass TGIFUnknownAppExtension::Class{"TGIFUnknownAppExtension",
                                                        &CreateOn<TGIFUnknownAppExtension>, &KeepClass};
const TGIFExtensionClass TGIFAppExtNSLoop::Class{"TGIFAppExtNSLoop", &CreateOn<TGIFAppExtNSLoop>,
                                                 &RefineLoop};
const TGIFExtensionClass TGIFUnknownExtension::Class{"TGIFUnknownExtension", &CreateOn<TGIFUnknownExtension>,
                                                     &KeepClass};

TGIFAppIdent MakeAppIdent(const char* text) {
    // Text shorter than 11 characters is padded with zero bytes, so identifiers can be compared as
    // whole arrays.
    TGIFAppIdent ident{};
    std::memcpy(ident.data(), text, std::min<size_t>(11, std::strlen(text)));
    return ident;
}

TExtensionList& ExtensionRegistry() {
    // Built on the first call and returned by reference, so that further classes can be added
    // later in the run.
    static TExtensionList registry = [] {
        TExtensionList list;
        list.Add(bsPlainTextExtension, &TGIFTextExtension::Class);
        list.Add(bsGraphicControlExtension, &TGIFGraphicControlExtension::Class);
        list.Add(bsCommentExtension, &TGIFCommentExtension::Class);
        list.Add(bsApplicationExtension, &TGIFApplicationExtension::Class);
        return list;
    }();
    return registry;
}

TAppExtensionList& AppExtensionRegistry() {
    static TAppExtensionList registry = [] {
        TAppExtensionList list;
        list.Add(MakeAppIdent("NETSCAPE2.0"), &TGIFAppExtNSLoop::Class);
        list.Add(MakeAppIdent("ANIMEXTS1.0"), &TGIFAppExtNSLoop::Class);
        return list;
    }();
    return registry;
}

TGIFExtensionClassRef TExtensionList::FindClass(uint8_t label) const {
    // Searching from the back finds the newest entry first; an older one for the same label stays
    // in the list, hidden.
    for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
        if (it->Label == label) return it->Class;
    return nullptr;
}

TGIFExtensionClassRef TAppExtensionList::FindClass(const TGIFAppIdent& ident) const {
    for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
        if (it->Ident == ident) return it->Class;
    return nullptr;
}

// --- TGIFExtension ---

TGIFExtension::TGIFExtension(TGIFSubImage& frame) : TGIFItem(frame.Image), Frame(&frame) {}

// Expects the stream at the label, one byte after the introducer, and returns it there; ReadHead
// needs it on the introducer again. For 0xFF, 11, NETSCAPE2.0, 3, 1, 5, 0, 0 the choice goes from
// TGIFApplicationExtension to TGIFAppExtNSLoop, which RefineLoop confirms. An unregistered label
// gives null.
TGIFExtensionClassRef TGIFExtension::ClassForLabel(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t label;
    if (!ReadGIFByte(stream, label)) return nullptr;
    TGIFExtensionClassRef cls = ExtensionRegistry().FindClass(label);
    // Each refinement step reads on from where the previous one left the stream.
    for (int steps = 0; cls && steps < 8; ++steps) {
        // A null result ends the loop through its condition, and the position is still restored.
        // The limit of 8 steps stops classes that refine to each other in a circle.
        TGIFExtensionClassRef next = cls->RefineClass(cls, stream);
        if (next == cls) break;
        cls = next;
    }
    stream.SetPosition(start);
    return cls;
}

uint8_t TGIFExtension::ReadHead(TStream& stream) {
    uint8_t head[2];
    ReadGIFBuffer(stream, head, 2);
    if (head[0] != bsExtensionIntroducer) RaiseGIFError(sBadExtensionIntroducer);
    // GetLabel is virtual, so a block handed to the wrong class raises here, before its fields are
    // touched.
    if (head[1] != GetLabel()) RaiseGIFError(sExtensionLabelMismatch);
    return head[1];
}

void TGIFExtension::WriteHead(TStream& stream) const {
    const uint8_t head[2] = {bsExtensionIntroducer, GetLabel()};
    WriteGIFBuffer(stream, head, 2);
}

// --- Graphic control ---

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame) {
    if (!frame.GraphicControlExtension) frame.GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    // A second control block on the same frame was never hooked in, so its destruction must leave
    // the first one's pointer alone.
    if (Frame && Frame->GraphicControlExtension == this) Frame->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    WriteHead(stream);
    // The stored BlockSize and Terminator are ignored, as they may hold what an odd file had.
    // PutLe16 puts the low byte first: Delay 300 becomes 0x2C, 0x01.
    uint8_t body[6] = {4, PackedFields, 0, 0, TransparentColorIndex, 0};
    PutLe16(body + 2, Delay);
    WriteGIFBuffer(stream, body, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    ReadHead(stream);
    const int64_t start = stream.Position();
    // Prefilled so that after a short read the size, flags and index not reached keep their
    // present values, while missing delay bytes count as 0.
    uint8_t body[6] = {BlockSize, PackedFields, 0, 0, TransparentColorIndex, Terminator};
    const int64_t got = stream.Read(body, 6);
    if (got >= 6 && body[5] != 0) {
        // No terminator where the six-byte form has it: the body is a sub-block of its own size,
        // the fields are its first bytes, and the sub-blocks up to the terminator are skipped.
        stream.SetPosition(start + 1);
        // 255 bytes hold the largest size one byte can state, and the zero fill supplies what a
        // short sub-block lacks: with size 3 the transparent index becomes 0.
        uint8_t data[255] = {};
        ReadGIFBuffer(stream, data, body[0]);
        BlockSize = body[0];
        PackedFields = data[0];
        Delay = Le16(data + 1);
        TransparentColorIndex = data[3];
        Terminator = 0;
        // A block size of 0 is itself the terminator.
        if (body[0] != 0) SkipGIFSubBlocks(stream);
        return;
    }
    BlockSize = body[0];
    PackedFields = body[1];
    Delay = Le16(body + 2);
    TransparentColorIndex = body[4];
    Terminator = body[5];
    if (got < 6) {
        Warning(GIFWarningLevel, sPrematureEnd);
        // A cut-short block marks no transparency.
        PackedFields &= uint8_t(~1);
    }
}

void TGIFGraphicControlExtension::SetTransparentColorFlag(bool value) {
    if (value)
        PackedFields |= 1;
    else
        PackedFields &= uint8_t(~1);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(uint8_t index) {
    // With 16 colours, index 5 is stored, while index 20 gives a warning and 0. With no colours or
    // no frame there is nothing to check against, so the index is stored as given.
    const int count = Frame ? Frame->EffectiveColorMap().Count : 0;
    if (index < count) {
        TransparentColorIndex = index;
    } else if (count > 0) {
        Warning(GIFWarningLevel, sBadColorIndex);
        TransparentColorIndex = 0;
    } else {
        TransparentColorIndex = index;
    }
}

// --- Plain text ---

TGIFTextExtension::TGIFTextExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}

void TGIFTextExtension::SaveToStream(TStream& stream) {
    WriteHead(stream);
    uint8_t header[13] = {12};
    PutLe16(header + 1, GridLeft);
    PutLe16(header + 3, GridTop);
    PutLe16(header + 5, GridWidth);
    PutLe16(header + 7, GridHeight);
    header[9] = CellWidth;
    header[10] = CellHeight;
    header[11] = TextFGColorIndex;
    header[12] = TextBGColorIndex;
    WriteGIFBuffer(stream, header, 13);
    WriteGIFText(stream, Text);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    ReadHead(stream);
    BlockSize = ReadGIFByteStrict(stream);
    // The header is one sub-block of (normally) 12 bytes.
    uint8_t header[255] = {};
    ReadGIFBuffer(stream, header, BlockSize);
    // Offsets are one lower than in SaveToStream, where the size byte comes first. Header bytes
    // past the twelfth are dropped, and missing ones count as 0.
    GridLeft = Le16(header);
    GridTop = Le16(header + 2);
    GridWidth = Le16(header + 4);
    GridHeight = Le16(header + 6);
    CellWidth = header[8];
    CellHeight = header[9];
    TextFGColorIndex = header[10];
    TextBGColorIndex = header[11];
    ReadGIFText(stream, Text);
}

// --- Comment ---

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    WriteHead(stream);
    WriteGIFText(stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    ReadHead(stream);
    ReadGIFText(stream, Text);
}

// --- Application ---

void TGIFBlock::SaveToStream(TStream& stream) const {
    // Size narrows to one byte, so Data must not grow past 255 bytes after construction.
    WriteGIFByte(stream, Size());
    WriteGIFBuffer(stream, Data.data(), int64_t(Data.size()));
}

void TGIFBlock::LoadFromStream(TStream& stream) {
    ReadGIFBuffer(stream, Data.data(), int64_t(Data.size()));
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    WriteHead(stream);
    uint8_t block[12] = {11};
    std::memcpy(block + 1, Ident.data(), 11);
    WriteGIFBuffer(stream, block, 12);
    SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    ReadHead(stream);
    const uint8_t size = ReadGIFByteStrict(stream);
    // A 10-byte identifier gets a zero as its eleventh byte. From a longer block the first 11
    // bytes are kept and the rest skipped (2 bytes for size 13), so that LoadData starts on a
    // sub-block size.
    if (size == 10) {
        Ident.fill(0);
        ReadGIFBuffer(stream, Ident.data(), 10);
    } else if (size < 10) {
        RaiseGIFError(sBadAppExtensionSize);
    } else {
        ReadGIFBuffer(stream, Ident.data(), 11);
        if (size > 11) stream.Seek(size - 11, TSeekOrigin::soCurrent);
    }
    LoadData(stream);
}

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
    WriteBlocks(stream, Blocks);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
    ReadBlocks(stream, Blocks);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame) {
    // A default for objects made in code; LoadFromStream replaces it with the identifier read, so
    // ANIMEXTS1.0 survives a save.
    Ident = MakeAppIdent("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
    // The 3 counts the 1 and the two bytes of Loops; the last 0 is the terminator. Loops 300 gives
    // 3, 1, 0x2C, 0x01, 0.
    uint8_t data[5] = {3, 1, 0, 0, 0};
    PutLe16(data + 2, Loops);
    WriteGIFBuffer(stream, data, 5);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
    uint8_t b;
    if (!ReadGIFByte(stream, b) || b != 3) RaiseGIFError(sBadGIFData);
    if (!ReadGIFByte(stream, b) || b != 1) RaiseGIFError(sBadGIFData);
    uint8_t count[2];
    ReadGIFBuffer(stream, count, 2);
    Loops = Le16(count);
    if (!ReadGIFByte(stream, b) || b != 0) RaiseGIFError(sBadGIFData);
}

// --- Unknown kind ---

void TGIFUnknownExtension::SaveToStream(TStream& stream) {
    WriteHead(stream);
    WriteBlocks(stream, Blocks);
}

void TGIFUnknownExtension::LoadFromStream(TStream& stream) {
    // ReadHead cannot serve here: it compares with GetLabel, which returns the very Label that is
    // only now being read.
    uint8_t head[2];
    ReadGIFBuffer(stream, head, 2);
    if (head[0] != bsExtensionIntroducer) RaiseGIFError(sBadExtensionIntroducer);
    Label = head[1];
    ReadBlocks(stream, Blocks);
}
