// Expansion in parallel ranges: the same bytes as inflating in order, or a refusal that sends the
// caller back to inflating in order; never other bytes.
#include "platform/base/Exceptions.h"
#include "platform/io/ByteBlocks.h"
#include "platform/io/Zlib.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/mman.h>
#include <zlib.h>

namespace {

constexpr int64_t MiB = int64_t(1) << 20;

// Grain: deflate finds almost nothing to shorten, so the stream is about as long as the data.
std::vector<uint8_t> Noise(int64_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> d(static_cast<size_t>(n));
    for (uint8_t& b : d)
        b = uint8_t(rng());
    return d;
}

std::vector<uint8_t> Bytes(const TByteBlocks& blocks) {
    return blocks.Join();
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& v, int64_t n) {
    return std::vector<uint8_t>(v.begin(), v.begin() + std::min<int64_t>(n, int64_t(v.size())));
}

// One deflate stream with sync flushes (no reset) every `each` bytes: later pieces may point back
// into earlier ones.
std::vector<uint8_t> SyncFlushed(const std::vector<uint8_t>& src, int64_t each) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    std::vector<uint8_t> out(src.size() + src.size() / 8 + 4096);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    for (int64_t at = 0; at < int64_t(src.size()); at += each) {
        const int64_t n = std::min<int64_t>(each, int64_t(src.size()) - at);
        zs.next_in = const_cast<Bytef*>(src.data() + at);
        zs.avail_in = uInt(n);
        const bool last = at + n == int64_t(src.size());
        EXPECT_EQ(deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
    }
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(ZlibParallel, GivesExactlyWhatInflatingInOrderGives) {
    const std::vector<uint8_t> src = Noise(3 * MiB + 12345, 1);
    const std::vector<uint8_t> z = ZlibCompress(src.data(), int64_t(src.size()));
    // Grain with the flush mark in it every 4 KiB: stored blocks hold it where no flush is.
    std::vector<uint8_t> marked = Noise(3 * MiB, 2);
    for (size_t at = 1000; at + 4 < marked.size(); at += 4096) {
        marked[at] = marked[at + 1] = 0x00;
        marked[at + 2] = marked[at + 3] = 0xFF;
    }
    const std::vector<uint8_t> zMarked = ZlibCompress(marked.data(), int64_t(marked.size()));
    std::vector<uint8_t> zJunk = z;
    zJunk.insert(zJunk.end(), {0x00, 0x00, 0xFF, 0xFF, 0x78});
    const int64_t all = int64_t(src.size());
    struct Case {
        const char* what;
        const std::vector<uint8_t>& stream;
        const std::vector<uint8_t>& plain;
        int64_t limit;
    } cases[] = {
        {"whole stream", z, src, -1},
        {"limit shortly before the end", z, src, all - 1000},
        {"limit at the end", z, src, all},
        {"limit beyond the end", z, src, all + 100},
        {"flush marks inside stored data", zMarked, marked, -1},
        {"bytes after the stream", zJunk, src, -1},
    };
    for (const Case& tc : cases) {
        TByteBlocks out;
        ASSERT_TRUE(ZlibExpandParallel(tc.stream.data(), int64_t(tc.stream.size()), tc.limit, out))
            << tc.what;
        const int64_t expected = tc.limit < 0 ? int64_t(tc.plain.size()) : tc.limit;
        EXPECT_EQ(Bytes(out), Prefix(tc.plain, expected)) << tc.what;
    }
}

TEST(ZlibParallel, RefusesWhatItCannotExpandSoAndGivesNothing) {
    const std::vector<uint8_t> src = Noise(3 * MiB + 12345, 3);
    const std::vector<uint8_t> z = ZlibCompress(src.data(), int64_t(src.size()));
    std::vector<uint8_t> cut(z.begin(), z.begin() + int64_t(z.size()) * 2 / 3);
    std::vector<uint8_t> changed = z;
    changed[z.size() * 3 / 4] ^= 0x10; // inside a later piece's stored data: only the checksum tells
    std::vector<uint8_t> badSum = z;
    badSum.back() ^= 0x55;
    std::vector<uint8_t> smallWindow = z; // a 16 KiB window: not the raw inflater's
    smallWindow[0] = 0x68;
    smallWindow[1] = uint8_t(0xC0 + (31 - (0x68 * 256 + 0xC0) % 31) % 31);
    // Back-references that reach across the flush points: a window that repeats a little earlier.
    std::vector<uint8_t> repeating = Noise(3 * MiB, 4);
    for (size_t at = 600000; at + 20000 < repeating.size(); at += 600000)
        std::copy(repeating.begin() + int64_t(at) - 20000, repeating.begin() + int64_t(at),
                  repeating.begin() + int64_t(at));
    const std::vector<uint8_t> crossing = SyncFlushed(repeating, 600000 + 10000);
    uLongf plainSize = compressBound(uLong(src.size()));
    std::vector<uint8_t> plain(plainSize);
    ASSERT_EQ(compress2(plain.data(), &plainSize, src.data(), uLong(src.size()), 9), Z_OK);
    plain.resize(plainSize);
    struct Case {
        const char* what;
        const std::vector<uint8_t>& stream;
        int64_t limit = -1;
    } cases[] = {
        {"goes on far past the limit", z, MiB + 7},
        {"cut short", cut},
        {"a byte changed", changed},
        {"checksum", badSum},
        {"other window size", smallWindow},
        {"references across flushes", crossing},
        {"no flush points", plain},
    };
    for (const Case& tc : cases) {
        TByteBlocks out;
        EXPECT_FALSE(ZlibExpandParallel(tc.stream.data(), int64_t(tc.stream.size()), tc.limit, out))
            << tc.what;
        EXPECT_TRUE(out.Empty()) << tc.what;
    }
    // In order, the streams that are whole still read.
    EXPECT_EQ(ZlibExpand(crossing.data(), int64_t(crossing.size()), INT64_MAX), repeating);
    EXPECT_EQ(ZlibExpand(plain.data(), int64_t(plain.size()), INT64_MAX), src);
    EXPECT_THROW(ZlibExpand(changed.data(), int64_t(changed.size()), INT64_MAX), EZlibError);
}

TEST(ZlibParallel, GivesUpOnOutputFarBeyondTheLimit) {
    // 1 GiB of zeros (pages never touched) in 1024 pieces: about 1 MB of stream.
    const size_t size = size_t(1) << 30;
    void* zeros = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    const std::vector<uint8_t> z = ZlibCompress(static_cast<const uint8_t*>(zeros), int64_t(size));
    munmap(zeros, size);
    TByteBlocks out;
    EXPECT_FALSE(ZlibExpandParallel(z.data(), int64_t(z.size()), MiB, out));
    EXPECT_TRUE(out.Empty());
}
