#pragma once
// zlib-format compression of whole buffers.
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

// zlib format at level 9 (the stream begins 0x78 0xDA).
std::vector<uint8_t> ZlibCompress(const uint8_t* data, int64_t size);

// Inflates one zlib stream from the start of data up to its end; bytes after the end are ignored.
// When the input ends before the stream does, what was expanded so far is returned. A data or
// checksum error raises EZlibError "error"; output beyond maxOutput raises EZlibError too.
std::vector<uint8_t> ZlibExpand(const uint8_t* data, int64_t size, int64_t maxOutput);

// Inflates one zlib stream from the start of data, piece by piece, for readers that decide as the
// output grows where to stop. A data or checksum error raises EZlibError "error".
class TZlibInflater {
public:
    TZlibInflater(const uint8_t* data, int64_t size);
    ~TZlibInflater();
    TZlibInflater(const TZlibInflater&) = delete;
    TZlibInflater& operator=(const TZlibInflater&) = delete;
    // Appends up to room (at most 64 KiB) more bytes to out, possibly none; false, appending
    // nothing, once the stream or the input has ended.
    bool Expand(std::vector<uint8_t>& out, int64_t room);

private:
    std::unique_ptr<z_stream_s> zs_;
    const uint8_t* data_;
    int64_t size_;
    int64_t offset_ = 0;
    bool ended_ = false;
};
