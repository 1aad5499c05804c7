#pragma once
// zlib-format compression of whole buffers.
#include <cstdint>
#include <vector>

// zlib format at level 9 (the stream begins 0x78 0xDA).
std::vector<uint8_t> ZlibCompress(const uint8_t* data, int64_t size);

// Inflates one zlib stream from the start of data up to its end; bytes after the end are ignored.
// When the input ends before the stream does, what was expanded so far is returned. A data or
// checksum error raises EZlibError "error"; output beyond maxOutput raises EZlibError too.
std::vector<uint8_t> ZlibExpand(const uint8_t* data, int64_t size, int64_t maxOutput);
