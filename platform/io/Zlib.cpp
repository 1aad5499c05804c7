/*
 * Compresses buffers into zlib format on several threads and inflates zlib streams step by step.
 * ZlibCompress has DeflatePiece pack each piece as bare deflate data, then joins the results in
 * order between one header and one combined checksum. On the way back, ExpandInto makes the
 * inflate calls, and both Expand methods, Discard and ZlibExpand build on it until it returns
 * false. An inflater reads from the caller's memory without copying it, so that memory must
 * outlive it.
 */
#include "platform/io/Zlib.h"

#include "platform/base/Exceptions.h"
#include "platform/base/Parallel.h"
#include "platform/io/ByteBlocks.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

// Raw deflate data of one piece at level 9: a full flush after it, or the stream's last block.
std::vector<uint8_t> DeflatePiece(const uint8_t* data, int64_t size, bool last) {
    z_stream zs{};
    // Negative window bits ask for raw deflate data; a header and checksum around each piece would
    // break the joined stream.
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZlibError("error");
    std::vector<uint8_t> out(size_t(deflateBound(&zs, uLong(size)) + 16));
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    size_t used = 0;
    int ret;
    // The last piece is done when deflate reports the end of the stream. Another is done once
    // deflate leaves output room unused; a full buffer means that more may be waiting, so it is
    // doubled and the call repeated.
    do {
        if (used == out.size()) out.resize(out.size() * 2);
        zs.next_out = out.data() + used;
        zs.avail_out = uInt(out.size() - used);
        // A full flush ends on a whole byte and forgets the earlier data, so pieces can be joined
        // as bytes and no later piece refers back to this one.
        ret = deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH);
        used = out.size() - zs.avail_out;
        if (ret == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            throw EZlibError("error");
        }
    } while (last ? ret != Z_STREAM_END : zs.avail_out == 0);
    deflateEnd(&zs);
    out.resize(used);
    return out;
}

} // namespace

std::vector<uint8_t> ZlibCompress(const uint8_t* data, int64_t size) {
    size = std::max<int64_t>(size, 0);
    // Rounded up, and at least 1 so that empty input still gives a complete stream: 2.5 MiB makes
    // 3 pieces, 0 bytes make 1.
    const int64_t pieces = std::max<int64_t>((size + ZlibPieceSize - 1) / ZlibPieceSize, 1);
    std::vector<std::vector<uint8_t>> packed(static_cast<size_t>(pieces));
    std::vector<uLong> sums(static_cast<size_t>(pieces));
    RunParallel(pieces, [&](int64_t i) {
        const int64_t at = i * ZlibPieceSize;
        const int64_t n = std::min(ZlibPieceSize, size - at);
        // Each call writes only the slots of its own index, so the threads need no lock.
        packed[size_t(i)] = DeflatePiece(data + at, n, i == pieces - 1);
        sums[size_t(i)] = adler32_z(1, data + at, size_t(n));
    });
    // The zlib header of level 9 with a 32 KiB window, the pieces, the Adler-32 of all.
    size_t total = 2 + 4;
    for (const std::vector<uint8_t>& piece : packed)
        total += piece.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    out.push_back(0x78);
    out.push_back(0xDA);
    uLong adler = 1;
    for (int64_t i = 0; i < pieces; ++i) {
        out.insert(out.end(), packed[size_t(i)].begin(), packed[size_t(i)].end());
        // Swapping with an empty vector frees the piece at once, so that packed pieces and output
        // are not both held in full to the end.
        std::vector<uint8_t>().swap(packed[size_t(i)]);
        const int64_t n = std::min(ZlibPieceSize, size - i * ZlibPieceSize);
        // Combining needs the uncompressed length of the piece being added, so n must be computed
        // as it was when the piece was packed.
        adler = adler32_combine(adler, sums[size_t(i)], z_off_t(n));
    }
    // The checksum is stored with its highest byte first.
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(adler >> shift));
    return out;
}

TZlibInflater::TZlibInflater(const uint8_t* data, int64_t size)
    : zs_(std::make_unique<z_stream_s>()), data_(data), size_(std::max<int64_t>(size, 0)) {
    // make_unique has zeroed the state, which selects zlib's default allocators and leaves
    // avail_in at 0, so the first ExpandInto loads input.
    if (inflateInit(zs_.get()) != Z_OK) throw EZlibError("error");
}

TZlibInflater::~TZlibInflater() {
    inflateEnd(zs_.get());
}

bool TZlibInflater::ExpandInto(uint8_t* to, int64_t room, int64_t& produced) {
    produced = 0;
    if (ended_) return false;
    z_stream& zs = *zs_;
    if (zs.avail_in == 0) {
        if (offset_ >= size_) { // input ended before the stream did
            ended_ = true;
            return false;
        }
        // zlib counts input in 32 bits, so at most 1 GiB is handed over at a time; 2.5 GiB take
        // three loads.
        uInt chunk = static_cast<uInt>(std::min<int64_t>(size_ - offset_, 1 << 30));
        zs.next_in = const_cast<Bytef*>(data_ + offset_);
        zs.avail_in = chunk;
        offset_ += chunk;
    }
    zs.next_out = to;
    zs.avail_out = static_cast<uInt>(std::clamp<int64_t>(room, 0, 1 << 30));
    const uInt given = zs.avail_out;
    const int ret = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR is left out: it only says that no progress was possible in this call.
    if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
        throw EZlibError("error");
    produced = given - zs.avail_out;
    // The call that reaches the end still returns true, because it may have produced bytes; the
    // next one returns false. Input that runs out early ends the same way, without an error.
    if (ret == Z_STREAM_END || (ret == Z_BUF_ERROR && zs.avail_in == 0 && offset_ >= size_)) ended_ = true;
    return true;
}

bool TZlibInflater::Expand(std::vector<uint8_t>& out, int64_t room) {
    uint8_t buf[1 << 16];
    int64_t produced = 0;
    if (!ExpandInto(buf, std::min<int64_t>(room, sizeof buf), produced)) return false;
    out.insert(out.end(), buf, buf + produced);
    return true;
}

bool TZlibInflater::Expand(TByteBlocks& out, int64_t room) {
    int64_t free = 0;
    // Inflates straight into the block's free space, and Commit then counts only what was
    // produced.
    uint8_t* to = out.Room(free);
    int64_t produced = 0;
    if (!ExpandInto(to, std::min(room, free), produced)) return false;
    out.Commit(produced);
    return true;
}

int64_t TZlibInflater::Discard(int64_t most) {
    uint8_t buf[1 << 16];
    int64_t total = 0;
    int64_t produced = 0;
    while (ExpandInto(buf, sizeof buf, produced)) {
        total += produced;
        // Checked after each chunk: with most at 100000, a first chunk of 65536 passes and a
        // second brings the total to 131072, giving -1.
        if (total > most) return -1;
    }
    return total;
}

std::vector<uint8_t> ZlibExpand(const uint8_t* data, int64_t size, int64_t maxOutput) {
    std::vector<uint8_t> out;
    if (size <= 0) return out;
    TZlibInflater inflater(data, size);
    // The limit is tested after each append, so out may pass it by up to 64 KiB before the
    // exception; exactly maxOutput bytes are accepted.
    while (inflater.Expand(out, 1 << 16))
        if (static_cast<int64_t>(out.size()) > maxOutput) throw EZlibError("error");
    return out;
}
