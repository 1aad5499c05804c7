/*
 * Compresses and expands zlib data in memory, passing output through a 64 KiB stack buffer.
 * ZlibExpand is a loop over TZlibInflater::Expand, which keeps its place in the input between
 * calls.
 */
#include "platform/Zlib.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <zlib.h>

std::vector<uint8_t> ZlibCompress(const uint8_t* data, int64_t size) {
    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) throw EZlibError("error");
    std::vector<uint8_t> out;
    uint8_t buf[1 << 16];
    int64_t offset = 0;
    int ret;
    do {
        // zlib counts input in 32 bits, so large data goes in by pieces: 2.5 GiB takes three, and
        // only the last is sent with Z_FINISH. Empty input still runs once and yields a complete
        // stream.
        uInt chunk = static_cast<uInt>(std::min<int64_t>(size - offset, 1 << 30));
        zs.next_in = const_cast<Bytef*>(data + offset);
        zs.avail_in = chunk;
        offset += chunk;
        int flush = offset >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = buf;
            zs.avail_out = sizeof buf;
            ret = deflate(&zs, flush);
            if (ret == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                throw EZlibError("error");
            }
            out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (offset < size);
    deflateEnd(&zs);
    return out;
}

// make_unique zeroes the struct, which makes zlib use its default allocators.
TZlibInflater::TZlibInflater(const uint8_t* data, int64_t size)
    : zs_(std::make_unique<z_stream_s>()), data_(data), size_(std::max<int64_t>(size, 0)) {
    if (inflateInit(zs_.get()) != Z_OK) throw EZlibError("error");
}

TZlibInflater::~TZlibInflater() {
    inflateEnd(zs_.get());
}

bool TZlibInflater::Expand(std::vector<uint8_t>& out, int64_t room) {
    if (ended_) return false;
    z_stream& zs = *zs_;
    if (zs.avail_in == 0) {
        if (offset_ >= size_) { // input ended before the stream did
            ended_ = true;
            return false;
        }
        uInt chunk = static_cast<uInt>(std::min<int64_t>(size_ - offset_, 1 << 30));
        zs.next_in = const_cast<Bytef*>(data_ + offset_);
        zs.avail_in = chunk;
        offset_ += chunk;
    }
    uint8_t buf[1 << 16];
    zs.next_out = buf;
    zs.avail_out = static_cast<uInt>(std::clamp<int64_t>(room, 0, sizeof buf));
    const uInt given = zs.avail_out;
    // Z_BUF_ERROR only means that no progress was possible, as when room is 0, so it does not
    // raise.
    const int ret = inflate(&zs, Z_NO_FLUSH);
    if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
        throw EZlibError("error");
    out.insert(out.end(), buf, buf + (given - zs.avail_out));
    // This call still returns true for the bytes just added; the next one returns false.
    if (ret == Z_STREAM_END || (ret == Z_BUF_ERROR && zs.avail_in == 0 && offset_ >= size_)) ended_ = true;
    return true;
}

std::vector<uint8_t> ZlibExpand(const uint8_t* data, int64_t size, int64_t maxOutput) {
    std::vector<uint8_t> out;
    if (size <= 0) return out;
    TZlibInflater inflater(data, size);
    while (inflater.Expand(out, 1 << 16))
        if (static_cast<int64_t>(out.size()) > maxOutput) throw EZlibError("error");
    return out;
}
