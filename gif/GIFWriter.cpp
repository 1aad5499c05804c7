// The sub-block writer, the encoders' common driver and TGIFSubImage::Compress.
#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/GIFStreamIO.h"

#include <cstring>

// Raises instead of returning 0, which a caller could take for the end of the data.
int64_t TGIFStream::Read(void*, int64_t) {
    throw Exception(sInvalidStreamOperation);
}

int64_t TGIFStream::Write(const void*, int64_t) {
    throw Exception(sInvalidStreamOperation);
}

int64_t TGIFStream::Seek(int64_t, TSeekOrigin) {
    throw Exception(sInvalidStreamOperation);
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    for (int64_t i = 0; i < count; ++i)
        WriteByte(bytes[i]);
    return count;
}

// Buffer[0] is reserved for the length and BufferCount includes it, so 1 means no data. Writing
// then would emit a length of 0, which readers take as the terminator. A count of 11 sends length
// 10 and 11 bytes in all.
void TGIFWriter::FlushBlock() {
    if (BufferCount <= 1) return;
    Buffer[0] = uint8_t(BufferCount - 1);
    Stream.WriteBuffer(Buffer, BufferCount);
    BufferCount = 1;
}

void TGIFEncoder::Encode(TStream& stream, int bitsPerPixel, int width, int height, bool interlaced,
                         const uint8_t* pixels, int colorCount) {
    ColorCount = colorCount;
    Width = width;
    Height = height;
    Interlaced = interlaced;
    Pixels = pixels;
    // Code size is at least 2, even for one-bit images. For 8 bits, codes start at 9 bits with
    // MaxCode 511, ClearCode 256, EOICode 257 and FirstCode 258.
    CodeSize = bitsPerPixel <= 1 ? 2 : bitsPerPixel;
    InitBits = CodeSize + 1;
    WriteGIFByte(stream, uint8_t(CodeSize));
    CodeBits = InitBits;
    MaxCode = (1 << InitBits) - 1;
    ClearCode = 1 << CodeSize;
    EOICode = ClearCode + 1;
    FirstCode = ClearCode + 2;
    BitBuffer = 0;
    BitCount = 0;
    Cleared = false;
    // Rows lie back to back, so a plain frame is one run of pixels, while an interlaced one is
    // counted row by row and NextRow refills the count.
    Remaining = interlaced ? int64_t(width) : int64_t(width) * height;
    Row = 0;
    Pass = 0;
    Cursor = pixels;

    TGIFWriter writer(stream);
    Writer = &writer;
    try {
        // Without pixels the end code is still written, so the image data stays well formed.
        if (pixels && width > 0 && height > 0) EncodePixels();
        PackCode(EOICode);
        FlushBits();
    } catch (...) {
        // Writer points at a local object and must not outlive it, on this path or the normal one.
        Writer = nullptr;
        throw;
    }
    writer.Finish();
    Writer = nullptr;
    WriteGIFByte(stream, 0);
}

// Moves to the next interlaced row, passing over passes that have no row in a low image. A height
// of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, then false.
bool TGIFEncoder::NextRow() {
    if (!Interlaced) return false;
    static constexpr int Step[4] = {8, 8, 4, 2};
    static constexpr int Start[4] = {0, 4, 2, 1};
    Remaining = Width;
    Row += Step[Pass];
    while (Row >= Height && Pass < 3) {
        ++Pass;
        Row = Start[Pass];
    }
    if (Row >= Height) return false;
    Cursor = Pixels + int64_t(Row) * Width;
    return true;
}

void TGIFEncoder::BadPixel() {
    RaiseGIFError(sColorNotInTable);
}

void TGIFSubImage::Compress(TStream& stream) {
    int bits;
    int colorCount;
    if (LocalColorMap->Count > 0) {
        bits = LocalColorMap->BitsPerPixel();
        colorCount = LocalColorMap->Count;
    } else {
        // Without a local table the depth comes from the image, and the colour count is the full
        // power of two for it, such as 16 for 4 bits.
        bits = Image ? Image->BitsPerPixel() : 0;
        colorCount = 1 << bits;
    }
    // A size set after the pixels were allocated must not make the encoder read past them.
    if (PixelData && PixelDataSize < int64_t(FWidth) * FHeight) RaiseGIFError(sBadGIFData);
    const bool runLength = Image && Image->Compression == cmRunLength;
    std::unique_ptr<TGIFEncoder> encoder;
    if (runLength)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    encoder->Encode(stream, bits, FWidth, FHeight, Interlaced(), PixelData.get(), colorCount);
}
