#pragma once
// GIF89a extension blocks: graphic control, plain text, comment, application (the loop count among
// them), and blocks of unknown kind kept as raw sub-blocks.
#include "gif/GIFItem.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TGIFSubImage;
class TGIFExtension;

// A class of extension, as the registries hold it: a factory on a frame and the refinement step
// that reads ahead to choose a more specific class.
struct TGIFExtensionClass {
    const char* Name;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& frame);
    // Returns the class to use instead of self (self when it stays), or null when the block cannot
    // be read. May read the stream; the caller restores its position.
    const TGIFExtensionClass* (*RefineClass)(const TGIFExtensionClass* self, TStream& stream);
};
using TGIFExtensionClassRef = const TGIFExtensionClass*;

inline constexpr uint8_t bsExtensionIntroducer = 0x21;
inline constexpr uint8_t bsImageSeparator = 0x2C;
inline constexpr uint8_t bsTrailer = 0x3B;
inline constexpr uint8_t bsPlainTextExtension = 0x01;
inline constexpr uint8_t bsGraphicControlExtension = 0xF9;
inline constexpr uint8_t bsCommentExtension = 0xFE;
inline constexpr uint8_t bsApplicationExtension = 0xFF;

using TGIFAppIdent = std::array<uint8_t, 11>;
TGIFAppIdent MakeAppIdent(const char* text); // 11 characters

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage& frame);
    uint8_t RequiredVersion() const override { return 2; }
    virtual uint8_t GetLabel() const = 0;
    virtual TGIFExtensionClassRef ClassRef() const = 0;
    // The class for the block after an introducer, or null; the stream position is kept.
    static TGIFExtensionClassRef ClassForLabel(TStream& stream);
    // Reads the introducer and label; raises on a wrong introducer or a label of another class.
    uint8_t ReadHead(TStream& stream);
    void WriteHead(TStream& stream) const;

    TGIFSubImage* Frame; // not owned
};

class TGIFGraphicControlExtension final : public TGIFExtension {
public:
    // Becomes the frame's graphic control extension when it has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
    ~TGIFGraphicControlExtension() override;
    static const TGIFExtensionClass Class;
    uint8_t GetLabel() const override { return bsGraphicControlExtension; }
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    // Always written with block size 4 and terminator 0.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    bool GetTransparentColorFlag() const { return (PackedFields & 1) != 0; }
    void SetTransparentColorFlag(bool value);
    uint8_t GetTransparentColorIndex() const { return TransparentColorIndex; }
    // An index outside a non-empty colour table warns "Invalid color index" and stores 0.
    void SetTransparentColorIndex(uint8_t index);
    uint16_t GetDelay() const { return Delay; }
    void SetDelay(uint16_t value) { Delay = value; }
    uint8_t GetDisposal() const { return (PackedFields >> 2) & 7; }
    void SetDisposal(uint8_t value) { PackedFields = uint8_t((PackedFields & ~0x1C) | ((value & 7) << 2)); }

    uint8_t BlockSize = 4;
    uint8_t PackedFields = 0;
    uint16_t Delay = 0; // hundredths of a second
    uint8_t TransparentColorIndex = 0;
    uint8_t Terminator = 0;
};

class TGIFTextExtension final : public TGIFExtension {
public:
    explicit TGIFTextExtension(TGIFSubImage& frame);
    static const TGIFExtensionClass Class;
    uint8_t GetLabel() const override { return bsPlainTextExtension; }
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    // Always written with block size 12.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    std::vector<std::string> Text;
    uint8_t BlockSize = 12;
    uint16_t GridLeft = 0;
    uint16_t GridTop = 0;
    uint16_t GridWidth = 0;
    uint16_t GridHeight = 0;
    uint8_t CellWidth = 0;
    uint8_t CellHeight = 0;
    uint8_t TextFGColorIndex = 0;
    uint8_t TextBGColorIndex = 0;
};

class TGIFCommentExtension final : public TGIFExtension {
public:
    explicit TGIFCommentExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass Class;
    uint8_t GetLabel() const override { return bsCommentExtension; }
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    std::vector<std::string> Text;
};

// One data sub-block.
struct TGIFBlock {
    explicit TGIFBlock(uint8_t size) : Data(size) {}
    uint8_t Size() const { return static_cast<uint8_t>(Data.size()); }
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    std::vector<uint8_t> Data;
};

class TGIFApplicationExtension : public TGIFExtension {
public:
    explicit TGIFApplicationExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass Class;
    uint8_t GetLabel() const override { return bsApplicationExtension; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    virtual void SaveData(TStream& stream) = 0;
    virtual void LoadData(TStream& stream) = 0;

    TGIFAppIdent Ident{}; // 8-byte identifier, 3-byte authentication code
};

// An application extension of an identifier that is not registered, written back unchanged.
class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    static const TGIFExtensionClass Class;
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

    std::vector<TGIFBlock> Blocks;
};

// The animation loop count ("NETSCAPE2.0", "ANIMEXTS1.0"); 0 means without limit.
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
    static const TGIFExtensionClass Class;
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

    uint16_t Loops = 0;
};

// An extension block that no class reads (an unknown label, or an application block whose
// identifier block is longer than 11 bytes): the label and every sub-block, written back unchanged.
class TGIFUnknownExtension final : public TGIFExtension {
public:
    explicit TGIFUnknownExtension(TGIFSubImage& frame) : TGIFExtension(frame) {}
    static const TGIFExtensionClass Class;
    uint8_t GetLabel() const override { return Label; }
    TGIFExtensionClassRef ClassRef() const override { return &Class; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    uint8_t Label = 0;
    std::vector<TGIFBlock> Blocks;
};

// The two registries: extension classes by label, application classes by identifier. A later
// entry for the same key wins.
class TExtensionList {
public:
    TGIFExtensionClassRef FindClass(uint8_t label) const;
    void Add(uint8_t label, TGIFExtensionClassRef cls) { Entries.push_back({label, cls}); }
    struct Entry {
        uint8_t Label;
        TGIFExtensionClassRef Class;
    };
    std::vector<Entry> Entries;
};

class TAppExtensionList {
public:
    TGIFExtensionClassRef FindClass(const TGIFAppIdent& ident) const;
    void Add(const TGIFAppIdent& ident, TGIFExtensionClassRef cls) { Entries.push_back({ident, cls}); }
    struct Entry {
        TGIFAppIdent Ident;
        TGIFExtensionClassRef Class;
    };
    std::vector<Entry> Entries;
};

TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();
