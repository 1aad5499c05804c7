/*
 * Moves bytes, buffers and length-prefixed sub-blocks between memory and a stream; the sub-block
 * routines build on the byte and buffer ones, which differ in whether a short read is an error or
 * just the end of the data.
 */
#include "gif/GIFStreamIO.h"

#include "gif/GIFException.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <cstring>

void ReadGIFBuffer(TStream& stream, void* buffer, int64_t count) {
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaiseGIFError(sPrematureEnd);
}

void WriteGIFBuffer(TStream& stream, const void* buffer, int64_t count) {
    if (count > 0) stream.WriteBuffer(buffer, count);
}

void WriteGIFByte(TStream& stream, uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

bool ReadGIFByte(TStream& stream, uint8_t& value) {
    value = 0;
    return stream.Read(&value, 1) == 1;
}

uint8_t ReadGIFByteStrict(TStream& stream) {
    uint8_t value;
    if (!ReadGIFByte(stream, value)) RaiseGIFError(sPrematureEnd);
    return value;
}

void WriteGIFText(TStream& stream, const std::vector<std::string>& lines) {
    uint8_t block[256];
    for (const std::string& line : lines) {
        size_t pos = 0;
        while (pos < line.size()) {
            // The size byte holds at most 255, so a 300-byte line becomes blocks of 255 and 45
            // bytes, which ReadGIFText returns as two lines.
            const size_t n = std::min<size_t>(255, line.size() - pos);
            block[0] = static_cast<uint8_t>(n);
            std::memcpy(block + 1, line.data() + pos, n);
            WriteGIFBuffer(stream, block, static_cast<int64_t>(n + 1));
            pos += n;
        }
    }
    WriteGIFByte(stream, 0);
}

void ReadGIFText(TStream& stream, std::vector<std::string>& lines) {
    lines.clear();
    uint8_t size;
    char block[256];
    // A stream that ends between blocks ends the list quietly; one that ends inside a block
    // raises.
    while (ReadGIFByte(stream, size) && size != 0) {
        ReadGIFBuffer(stream, block, size);
        lines.emplace_back(block, strnlen(block, size));
    }
}

void SkipGIFSubBlocks(TStream& stream) {
    uint8_t size;
    while (ReadGIFByte(stream, size) && size != 0) {
        const int64_t left = stream.Size() - stream.Position();
        // With no more than size bytes left, no terminator can follow: the stream is put at its
        // end and not beyond it.
        if (left <= size) {
            stream.Seek(0, TSeekOrigin::soEnd);
            return;
        }
        stream.Seek(size, TSeekOrigin::soCurrent);
    }
}
