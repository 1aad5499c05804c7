// TGIFSubImage::Decompress: LZW image data into the frame's pixels.
#include "gif/GIFStreamIO.h"
#include "gif/GIFSubImage.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int TableSize = 4096;
constexpr int StackSize = 8192;

class TLZWDecoder {
public:
    TLZWDecoder(TStream& stream, TGIFSubImage& frame) : Stream(stream), Frame(frame) {}

    // Returns false when no code size byte could be read.
    bool Start() {
        uint8_t size;
        if (!ReadGIFByte(Stream, size)) return false;
        MinCodeSize = size;
        if (MinCodeSize > 11) {
            // Codes of more than 12 bits cannot be decoded: the frame keeps its pre-fill.
            Unusable = true;
            return true;
        }
        ClearCode = 1 << MinCodeSize;
        EOICode = ClearCode + 1;
        CodeBits = MinCodeSize + 1;
        GrowAt = 2 * ClearCode;
        NextCode = ClearCode + 2;
        std::memset(Prefix, 0, sizeof Prefix);
        std::memset(Suffix, 0, sizeof Suffix);
        for (int i = 0; i < ClearCode; ++i)
            Suffix[i] = uint16_t(i);
        return true;
    }

    // The next pixel value, -1 when no more data can be had, -2 at the end code.
    int ReadPixelValue() {
        if (StackTop > 0) return Stack[--StackTop];
        return DecodeCode();
    }

    // Skips what is left of the image data through its block terminator.
    void Finish() {
        if (!DataEnded && !StreamEnded) SkipGIFSubBlocks(Stream);
    }

    bool Unusable = false;

private:
    int ReadCode(int width) {
        if (Starting) {
            Starting = false;
            return ClearCode;
        }
        while (BitCount < width) {
            if (BlockPos < BlockLen) {
                Bits |= uint32_t(Block[BlockPos++]) << BitCount;
                BitCount += 8;
                continue;
            }
            if (DataEnded || StreamEnded || !NextBlock()) break;
        }
        if (BitCount == 0) {
            if (DataEnded) Frame.Warning(GIFWarningLevel, sBitBufferUnderrun);
            return -1;
        }
        // A code cut off by the end of the data is completed with zero bits.
        const int code = int(Bits & ((1u << width) - 1));
        if (BitCount >= width) {
            Bits >>= width;
            BitCount -= width;
        } else {
            Bits = 0;
            BitCount = 0;
        }
        return code;
    }

    bool NextBlock() {
        uint8_t n;
        if (!ReadGIFByte(Stream, n)) {
            StreamEnded = true;
            return false;
        }
        if (n == 0) {
            DataEnded = true;
            return false;
        }
        const int64_t left = Stream.Size() - Stream.Position();
        if (left < n) {
            Frame.Warning(GIFWarningLevel, sPrematureEnd);
            n = uint8_t(std::max<int64_t>(left, 0));
            StreamEnded = true;
        }
        ReadGIFBuffer(Stream, Block, n);
        BlockLen = n;
        BlockPos = 0;
        return n > 0;
    }

    void Push(int value) {
        if (StackTop >= StackSize) RaiseGIFError(sCircularTable);
        Stack[StackTop++] = uint16_t(value);
    }

    int DecodeCode() {
        int code = ReadCode(CodeBits);
        if (code < 0) return code;
        if (code == ClearCode) {
            for (int i = ClearCode; i < NextCode && i < TableSize; ++i) {
                Prefix[i] = 0;
                Suffix[i] = 0;
            }
            CodeBits = MinCodeSize + 1;
            GrowAt = 2 * ClearCode;
            NextCode = ClearCode + 2;
            StackTop = 0;
            do {
                FirstPixel = ReadCode(CodeBits);
            } while (FirstPixel == ClearCode);
            PrevCode = FirstPixel;
            // An end code right after a clear code ends the frame.
            if (FirstPixel == EOICode) return -2;
            return FirstPixel;
        }
        if (code == EOICode) return -2;

        const int incoming = code;
        if (code >= NextCode) {
            Push(FirstPixel);
            code = PrevCode;
        }
        while (code >= ClearCode) {
            Push(Suffix[code]);
            if (Prefix[code] == code) RaiseGIFError(sCircularTable);
            code = Prefix[code];
        }
        FirstPixel = Suffix[code];
        Push(FirstPixel);
        if (NextCode < TableSize) {
            Prefix[NextCode] = uint16_t(PrevCode);
            Suffix[NextCode] = uint16_t(FirstPixel);
            ++NextCode;
            if (NextCode >= GrowAt && GrowAt < TableSize) {
                GrowAt *= 2;
                ++CodeBits;
            }
        }
        PrevCode = incoming;
        return Stack[--StackTop];
    }

    TStream& Stream;
    TGIFSubImage& Frame;
    int MinCodeSize = 0;
    int CodeBits = 0;
    int ClearCode = 0;
    int EOICode = 0;
    int NextCode = 0;
    int GrowAt = 0;
    int FirstPixel = 0;
    int PrevCode = 0;
    bool Starting = true;
    bool DataEnded = false;
    bool StreamEnded = false;
    uint8_t Block[256] = {};
    int BlockLen = 0;
    int BlockPos = 0;
    uint32_t Bits = 0;
    int BitCount = 0;
    int StackTop = 0;
    uint16_t Prefix[TableSize];
    uint16_t Suffix[TableSize];
    uint16_t Stack[StackSize];
};

// The rows of a frame in the order its image data gives them: top to bottom, or the four passes of
// interlaced data (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
class TRowWalk {
public:
    TRowWalk(int height, bool interlaced) : Height(height), Interlaced(interlaced) {}
    bool Done() const { return Row >= Height; }
    int Current() const { return Row; }
    void Next() {
        if (!Interlaced) {
            ++Row;
            return;
        }
        if (++Rows >= Height) {
            Row = Height;
            return;
        }
        Row += Step;
        while (Row >= Height) {
            if (Pass > 0) Step /= 2;
            ++Pass;
            Row = Step / 2;
        }
    }

private:
    int Height;
    bool Interlaced;
    int Row = 0;
    int Rows = 0; // rows walked so far
    int Pass = 0;
    int Step = 8;
};

// Gives every pixel the data did not reach the pre-fill, from the point where decoding stopped, also
// when it stopped with an exception. A pre-fill of 0 is already there: the pixels start zero-filled.
class TPreFill {
public:
    TPreFill(uint8_t* pixels, int width, TRowWalk& walk, uint8_t fill)
        : Pixels(pixels), Width(width), Walk(walk), Fill(fill) {}
    TPreFill(const TPreFill&) = delete;
    TPreFill& operator=(const TPreFill&) = delete;
    ~TPreFill() {
        if (!Pixels || Fill == 0) return;
        for (; !Walk.Done(); Walk.Next(), Column = 0)
            std::memset(Pixels + int64_t(Walk.Current()) * Width + Column, Fill, size_t(Width - Column));
    }
    int Column = 0; // the first pixel of the current row that the data did not reach

private:
    uint8_t* Pixels;
    int Width;
    TRowWalk& Walk;
    uint8_t Fill;
};

} // namespace

void TGIFSubImage::Decompress(TStream& stream) {
    AllocatePixels();
    uint8_t* pixels = PixelData.get();
    const int width = FWidth;
    TRowWalk walk(pixels ? FHeight : 0, Interlaced());
    TPreFill preFill(pixels, width, walk, HasTransparency() ? TransparentColorIndex() : 0);

    auto decoder = std::make_unique<TLZWDecoder>(stream, *this);
    if (!decoder->Start()) return;
    if (decoder->Unusable) {
        SkipGIFSubBlocks(stream);
        return;
    }
    int value = 0;
    while (!walk.Done()) {
        uint8_t* out = pixels + int64_t(walk.Current()) * width;
        int& x = preFill.Column;
        for (; x < width; ++x) {
            value = decoder->ReadPixelValue();
            if (value < 0) break;
            out[x] = uint8_t(value);
        }
        if (value < 0) break; // the rest keeps the pre-fill
        walk.Next();
        x = 0;
    }
    if (value == -1) return;
    // Every pixel read (or the end code met): what follows up to the terminator is skipped.
    if (value >= 0) {
        try {
            decoder->ReadPixelValue();
        } catch (const GIFException&) {
            // Undecodable extra data after a complete frame is skipped like any extra data.
        }
    }
    decoder->Finish();
}
