// Expansion of a zlib stream in ranges that start at full-flush points, on several threads.
#include "platform/base/Parallel.h"
#include "platform/io/ByteBlocks.h"
#include "platform/io/Zlib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace {

// Ranges shorter than this are not worth a thread of their own.
constexpr int64_t MinRange = int64_t(256) << 10;
// How far past the limit the stream may end for its checksum to be checked here.
constexpr int64_t CheckedTail = int64_t(64) << 10;
// Output allowed beyond the limit before the attempt is given up.
constexpr int64_t Slack = int64_t(64) << 20;

enum class TEnd { Boundary, MidBlock, StreamEnd, Failed };

struct TRange {
    TRange() = default;
    TRange(const TRange&) = delete;
    TRange& operator=(const TRange&) = delete;
    int64_t begin = 0, end = 0; // compressed offsets
    z_stream zs{};
    bool open = false;
    TByteBlocks out;
    TEnd state = TEnd::Failed;
    int64_t streamEnd = 0; // offset just past the last block
    uLong adler = 1;       // of out
    ~TRange() {
        if (open) inflateEnd(&zs);
    }
    void Close() {
        if (open) inflateEnd(&zs);
        open = false;
    }
};

class TSplitExpander {
public:
    TSplitExpander(const uint8_t* data, int64_t size, int64_t limit)
        : data_(data), size_(size), limit_(limit), allowance_(limit >= 0 ? limit + Slack : INT64_MAX) {}

    bool Run(TByteBlocks& result) {
        if (size_ < 2 + 4 || !HeaderOk()) return false;
        Split();
        if (ranges_.size() < 2) return false;
        RunParallel(int64_t(ranges_.size()), [this](int64_t i) { Decode(*ranges_[size_t(i)]); });
        return !given_up_ && Chain(result);
    }

private:
    // Deflate with the 32 KiB window that a raw inflater assumes, and no preset dictionary.
    bool HeaderOk() const {
        const unsigned cmf = data_[0], flg = data_[1];
        return cmf == 0x78 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
    }

    // Range starts: just after an empty stored block's 00 00 FF FF, the first in each of a few
    // regions of the data, found in parallel.
    void Split() {
        static const uint8_t mark[4] = {0x00, 0x00, 0xFF, 0xFF};
        const int64_t regions = std::clamp<int64_t>(size_ / MinRange, 1, 4 * int64_t(DefaultThreads()));
        const int64_t each = size_ / regions;
        std::vector<int64_t> found(size_t(regions), -1);
        RunParallel(regions, [&](int64_t i) {
            const int64_t from = std::max<int64_t>(i * each, 2);
            const int64_t to = i == regions - 1 ? size_ : (i + 1) * each + 3;
            const void* hit = memmem(data_ + from, size_t(to - from), mark, sizeof mark);
            if (hit) found[size_t(i)] = static_cast<const uint8_t*>(hit) - data_ + 4;
        });
        int64_t start = 2;
        for (int64_t at : found) {
            if (at <= start || at >= size_) continue;
            Add(start, at);
            start = at;
        }
        Add(start, size_);
    }

    void Add(int64_t begin, int64_t end) {
        ranges_.push_back(std::make_unique<TRange>());
        ranges_.back()->begin = begin;
        ranges_.back()->end = end;
    }

    // Inflates r from its start with an empty window, over its own input only.
    void Decode(TRange& r) {
        if (given_up_) return;
        if (inflateInit2(&r.zs, -MAX_WBITS) != Z_OK) {
            r.state = TEnd::Failed;
            return;
        }
        r.open = true;
        r.zs.next_in = const_cast<Bytef*>(data_ + r.begin);
        r.zs.avail_in = uInt(r.end - r.begin);
        Continue(r);
        if (r.state != TEnd::MidBlock) r.Close();
        r.adler = Adler(r.out);
    }

    // Goes on inflating r until its input is used up, its stream ends or it fails.
    void Continue(TRange& r) {
        z_stream& zs = r.zs;
        for (;;) {
            if (given_up_) {
                r.state = TEnd::Failed;
                return;
            }
            int64_t room = 0;
            uint8_t* to = nullptr;
            try {
                to = r.out.Room(room);
            } catch (...) {
                given_up_ = true;
                r.state = TEnd::Failed;
                return;
            }
            zs.next_out = to;
            zs.avail_out = uInt(room);
            const int ret = inflate(&zs, Z_NO_FLUSH);
            const int64_t produced = room - zs.avail_out;
            r.out.Commit(produced);
            if (spent_.fetch_add(produced) + produced > allowance_) given_up_ = true;
            if (ret == Z_STREAM_END) {
                r.state = TEnd::StreamEnd;
                r.streamEnd = zs.next_in - data_;
                return;
            }
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                r.state = TEnd::Failed;
                return;
            }
            if (zs.avail_in > 0) continue;
            // Between blocks on a whole byte, outside the last block: where a full flush leaves the
            // stream. (Asked again there, inflate would no longer say so.)
            if (zs.data_type == 128) {
                r.state = TEnd::Boundary;
                return;
            }
            if (zs.avail_out > 0) {
                r.state = TEnd::MidBlock;
                return;
            }
        }
    }

    static uLong Adler(const TByteBlocks& bytes) {
        uLong adler = 1;
        for (const TByteBlocks::Block& b : bytes.Blocks())
            adler = adler32_z(adler, b.data.get(), size_t(b.size));
        return adler;
    }

    // Joins the ranges in order. A range that stopped inside a block began its neighbour at a
    // false mark: it goes on over the neighbour's input, whose own result is dropped.
    bool Chain(TByteBlocks& result) {
        TByteBlocks all;
        uLong adler = 1;
        for (size_t k = 0; k < ranges_.size();) {
            TRange& r = *ranges_[k];
            size_t next = k + 1;
            while (r.state == TEnd::MidBlock && next < ranges_.size()) {
                TRange& dropped = *ranges_[next++];
                dropped.Close();
                dropped.out.Clear();
                r.zs.next_in = const_cast<Bytef*>(data_ + dropped.begin);
                r.zs.avail_in = uInt(dropped.end - dropped.begin);
                Continue(r);
                if (given_up_) return false;
            }
            if (next > k + 1) r.adler = Adler(r.out);
            r.Close();
            if (r.state != TEnd::Boundary && r.state != TEnd::StreamEnd) return false;
            adler = adler32_combine(adler, r.adler, z_off_t(r.out.Size()));
            all.Append(std::move(r.out));
            // Past the limit only the end of the stream is looked for, to check the sum.
            const bool past = limit_ >= 0 && all.Size() >= limit_;
            if (past && (r.state != TEnd::StreamEnd || all.Size() - limit_ > CheckedTail)) return false;
            if (r.state == TEnd::StreamEnd) {
                const int64_t e = r.streamEnd;
                if (e + 4 > size_) return false;
                const uLong stored = uLong(data_[e]) << 24 | uLong(data_[e + 1]) << 16 |
                                     uLong(data_[e + 2]) << 8 | uLong(data_[e + 3]);
                if (stored != adler) return false;
                if (past) all.Truncate(limit_);
                result = std::move(all);
                return true;
            }
            k = next;
        }
        return false; // the input ended before the stream did
    }

    const uint8_t* data_;
    int64_t size_;
    int64_t limit_;
    int64_t allowance_;
    std::vector<std::unique_ptr<TRange>> ranges_;
    std::atomic<int64_t> spent_{0};
    std::atomic<bool> given_up_{false};
};

} // namespace

bool ZlibExpandParallel(const uint8_t* data, int64_t size, int64_t limit, TByteBlocks& out) {
    out.Clear();
    if (!data || size <= 0) return false;
    TSplitExpander expander(data, size, limit);
    if (expander.Run(out)) return true;
    out.Clear();
    return false;
}
