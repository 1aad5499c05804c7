#pragma once
// The codec's small stream routines. Every write is checked: a short write raises the platform's
// "Stream write error".
#include <cstdint>
#include <string>
#include <vector>

class TStream;

// Reads exactly count bytes, or raises GIFException "Premature end of data".
void ReadGIFBuffer(TStream& stream, void* buffer, int64_t count);
// Writes exactly count bytes, or raises EWriteError "Stream write error".
void WriteGIFBuffer(TStream& stream, const void* buffer, int64_t count);
void WriteGIFByte(TStream& stream, uint8_t value);
// Reads one byte; false when the stream has none left (value is then 0).
bool ReadGIFByte(TStream& stream, uint8_t& value);
// Reads one byte or raises "Premature end of data".
uint8_t ReadGIFByteStrict(TStream& stream);
// Lines as data sub-blocks (at most 255 bytes each, an empty line writes nothing) and a terminator.
void WriteGIFText(TStream& stream, const std::vector<std::string>& lines);
// Each sub-block becomes one line, cut at its first zero byte.
void ReadGIFText(TStream& stream, std::vector<std::string>& lines);
// Skips data sub-blocks up to and including the block terminator, or to the end of the stream.
void SkipGIFSubBlocks(TStream& stream);
