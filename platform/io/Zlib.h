#pragma once
// zlib-format compression of whole buffers.
#include <cstdint>
#include <memory>
#include <vector>

class TByteBlocks;
struct z_stream_s;

// zlib format at level 9 (the stream begins 0x78 0xDA). The data are compressed in independent
// pieces of ZlibPieceSize bytes on several threads; each piece but the last ends with a full flush,
// so that a reader can expand the pieces apart (ZlibExpandParallel). Any zlib reader reads it.
constexpr int64_t ZlibPieceSize = int64_t(1) << 20;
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
    // As Expand, into out's free room (up to room bytes, no 64 KiB bound).
    bool Expand(TByteBlocks& out, int64_t room);
    // Expands the rest of the stream through a small buffer without keeping it, so that its
    // checksum is checked when it ends. Returns how many bytes that was, or -1 as soon as it is more
    // than most (the rest is then left unread).
    int64_t Discard(int64_t most);

private:
    // Writes up to room bytes at to; produced is how many. False once ended, producing nothing.
    bool ExpandInto(uint8_t* to, int64_t room, int64_t& produced);

    std::unique_ptr<z_stream_s> zs_;
    const uint8_t* data_;
    int64_t size_;
    int64_t offset_ = 0;
    bool ended_ = false;
};

// Expands a whole zlib stream on several threads, where full-flush points (the empty stored blocks
// that end ZlibCompress's pieces) cut it into ranges that decode apart. On success out holds the
// first limit bytes of the expansion (all of it when limit is negative), exactly what inflating in
// order gives, and the stream has ended, within 64 KiB past the limit, with a matching checksum.
// Otherwise — no such points, a range that does not decode on its own, damaged or cut data, a wrong
// checksum, a stream that goes on past the limit, output far beyond it — out is left empty and
// false is returned: the stream is then to be inflated in order.
bool ZlibExpandParallel(const uint8_t* data, int64_t size, int64_t limit, TByteBlocks& out);
