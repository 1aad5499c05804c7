#pragma once
// Image-data encoders: the sub-block writer, the run-length encoder and the LZW encoder.
#include "platform/io/Streams.h"

#include <cstdint>
#include <memory>

// A write-only stream; reading, seeking and bare writing raise "Invalid stream operation".
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& stream) : Stream(stream) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

protected:
    TStream& Stream;
    uint8_t Buffer[256] = {};
    int BufferCount = 1;
};

// Packs bytes into data sub-blocks of 255 bytes.
class TGIFWriter final : public TGIFStream {
public:
    using TGIFStream::TGIFStream;
    int64_t Write(const void* buffer, int64_t count) override;
    void WriteByte(uint8_t value) {
        Buffer[BufferCount++] = value;
        if (BufferCount == 256) FlushBlock();
    }
    // Writes the bytes held as one sub-block.
    void FlushBlock();
    // Writes the last sub-block (call before the terminator; the destructor does not write).
    void Finish() { FlushBlock(); }
};

// The state both encoders share. The codes go out through inline, non-virtual calls.
class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;
    // Code size byte, data sub-blocks and block terminator.
    void Encode(TStream& stream, int bitsPerPixel, int width, int height, bool interlaced,
                const uint8_t* pixels, int colorCount);

protected:
    virtual void EncodePixels() = 0;
    void PackCode(int code) {
        BitBuffer |= uint32_t(code) << BitCount;
        BitCount += CodeBits;
        while (BitCount >= 8) {
            Writer->WriteByte(uint8_t(BitBuffer));
            BitBuffer >>= 8;
            BitCount -= 8;
        }
    }
    void FlushBits() {
        if (BitCount > 0) Writer->WriteByte(uint8_t(BitBuffer));
        BitBuffer = 0;
        BitCount = 0;
    }
    // Steps the pixel walk after a pixel has been read; false when every pixel has been read.
    bool NextPixel() {
        if (--Remaining > 0) return true;
        return NextRow();
    }
    bool NextRow();
    // The pixel at Cursor, which then advances; "Color not in color table" at or above ColorCount.
    uint8_t ReadPixel() {
        const uint8_t pixel = *Cursor++;
        if (pixel >= ColorCount) [[unlikely]]
            BadPixel();
        return pixel;
    }
    [[noreturn]] static void BadPixel();

    int ColorCount = 0;
    int CodeSize = 0;
    int Width = 0;
    int Height = 0;
    bool Interlaced = false;
    const uint8_t* Pixels = nullptr;
    TGIFWriter* Writer = nullptr;
    uint32_t BitBuffer = 0;
    int BitCount = 0;
    bool Cleared = false;
    int CodeBits = 0;
    int InitBits = 0;
    int MaxCode = 0;
    int ClearCode = 0;
    int EOICode = 0;
    int FirstCode = 0;
    const uint8_t* Cursor = nullptr;
    int64_t Remaining = 0;
    int Row = 0;
    int Pass = 0;
};

// Run-length data: runs of equal pixels as literals and as codes for runs the decoder's table holds.
class TRLEEncoder final : public TGIFEncoder {
protected:
    void EncodePixels() override;

private:
    void PutClear();
    void EmitCode(int code);
    static int64_t RunCost(int64_t count, int64_t limit);
    void HoldClear() { ResetMark = CodeLimit; }
    void ReleaseClear();
    void FlushGrowing(int64_t count);
    void FlushLiteralOrReset(int64_t count);
    void FlushReusing(int64_t count);
    void FlushRun(int64_t count);

    int CodeLimit = 0;
    int GrowInit = 0;
    int ResetInit = 0;
    int RunPixel = -1;
    int TableRun = 0;
    int TablePixel = 0;
    int CodeCount = 0;
    int ResetMark = 0;
    int GrowMark = 0;
};

// Open-addressing table of (prefix code, pixel) keys.
class THashTable {
public:
    static constexpr int Size = 8009;
    THashTable() { Reset(); }
    void Reset();
    // Stores the pair in the first free slot of the key's probe sequence; false when the
    // sequence has none.
    bool Add(uint32_t key, int code);
    // The code stored for the key, or -1.
    int Find(uint32_t key) const;
    static int Step(int slot) { return slot == 0 ? Size - 1 : (2 * slot) % Size; }

private:
    static constexpr uint32_t FreeEntry = 0xFFFFFFFFu;
    uint32_t Entries[Size];
};

// Ordinary LZW data by string matching.
class TLZWEncoder final : public TGIFEncoder {
protected:
    void EncodePixels() override;

private:
    void PutCode(int code);
    void PutClear();

    int Prefix = 0;
    int NextCode = 0;
    std::unique_ptr<THashTable> HashTable;
};
