#include "platform/formats/BmpRows.h"

#include "platform/base/Exceptions.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Parallel.h"
#include "platform/formats/BmpFormat.h"
#include "platform/graphics/BitmapBits.h"
#include "platform/graphics/PixelRows.h"
#include "platform/io/Streams.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <vector>

namespace {

// One channel of a bit-field pixel: its position and width, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    uint32_t Get(uint32_t px) const {
        if (bits == 0) return 0;
        uint32_t v = (px & mask) >> shift;
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        uint32_t max = (1u << bits) - 1;
        return v * 255 / max;
    }
};

// File rows are read in blocks of about this many bytes, converted from there.
constexpr int64_t kBlockBytes = int64_t(256) << 10;

class TRowReader {
public:
    TRowReader(const TBmpRows& rows, const TPalette& palette, TBitmap& bmp)
        : rows_(rows), palette_(palette), bmp_(bmp), r_(rows.Masks[0]), g_(rows.Masks[1]), b_(rows.Masks[2]),
          stride_(BmpStride(int(rows.Width), rows.Bpp)), rowBytes_((rows.Width * rows.Bpp + 7) / 8),
          convert_(!rows.Direct || rows.Kept != rows.Format) {}

    int64_t Stride() const { return stride_; }
    // The bytes of the rows from file row 0 to the end of the last (which may lack its padding).
    int64_t Bytes() const { return stride_ * (rows_.Height - 1) + rowBytes_; }

    // File rows first .. first + count - 1 into place; read(buffer, bytes, file offset) reads them in
    // order and returns false when it cannot.
    template <class Read> void Band(int64_t first, int64_t count, Read read) const {
        const int64_t end = first + count;
        auto size = [&](int64_t row, int64_t n) {
            return (n - 1) * stride_ + (row + n == rows_.Height ? rowBytes_ : stride_);
        };
        if (!convert_) {
            for (int64_t y = first; y < end; ++y)
                if (!read(Out(y), size(y, 1), rows_.Start + y * stride_)) BmpInvalid();
            return;
        }
        const int64_t blockRows = std::clamp<int64_t>(kBlockBytes / stride_, 1, count);
        std::vector<uint8_t> block(static_cast<size_t>(blockRows * stride_));
        for (int64_t y = first; y < end; y += blockRows) {
            const int64_t n = std::min(blockRows, end - y);
            if (!read(block.data(), size(y, n), rows_.Start + y * stride_)) BmpInvalid();
            for (int64_t j = 0; j < n; ++j)
                Convert(block.data() + j * stride_, Out(y + j));
        }
    }

private:
    uint8_t* Out(int64_t fileRow) const {
        return bmp_.ScanLine(int(rows_.TopDown ? fileRow : rows_.Height - 1 - fileRow));
    }

    void Convert(const uint8_t* src, uint8_t* dst) const {
        const int64_t width = rows_.Width;
        if (rows_.Direct) {
            pixelrows::Decode(src, rows_.Format, palette_, 0, int(width), reinterpret_cast<uint32_t*>(dst));
            return;
        }
        const int step = rows_.Bpp / 8;
        const int outStep = rows_.Kept == pf24bit ? 3 : 4;
        const uint8_t alpha = rows_.Kept == pfDevice ? 0xFF : 0;
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* q = src + x * step;
            uint32_t px = step == 2 ? Le16(q) : Le32(q);
            uint8_t* o = dst + x * outStep;
            o[0] = uint8_t(b_.Get(px));
            o[1] = uint8_t(g_.Get(px));
            o[2] = uint8_t(r_.Get(px));
            if (outStep == 4) o[3] = alpha;
        }
    }

    const TBmpRows& rows_;
    const TPalette& palette_;
    TBitmap& bmp_;
    const Channel r_, g_, b_;
    const int64_t stride_, rowBytes_;
    const bool convert_;
};

// Bands for the rows of a file of stride x height bytes, on threads threads at most.
int Bands(int64_t stride, int64_t height, int threads) {
    const int64_t most = std::clamp<int64_t>(threads, 1, height);
    return int(std::clamp<int64_t>(stride * height / std::max<int64_t>(BmpBandBytes, 1), 1, most));
}

} // namespace

[[noreturn]] void BmpInvalid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

void ReadBmpRows(TStream& stream, const TBmpRows& rows, const TPalette& palette, TBitmap& bmp) {
    if (rows.Width <= 0 || rows.Height <= 0) return;
    const TRowReader reader(rows, palette, bmp);
    const int64_t end = rows.Start + reader.Bytes();
    const int bands = Bands(reader.Stride(), rows.Height, DefaultThreads());
    if (bands == 1 || stream.ReadAt(nullptr, 0, rows.Start) < 0) {
        // In order from the stream's position, with the bitmap's pages made resident ahead.
        TPrefault ahead(bmp.ScanLine(0), size_t(bmp.Stride()) * size_t(rows.Height), !rows.TopDown);
        reader.Band(0, rows.Height,
                    [&](void* buffer, int64_t n, int64_t) { return stream.Read(buffer, n) == n; });
        return;
    }
    auto readAt = [&](void* buffer, int64_t n, int64_t offset) {
        return stream.ReadAt(buffer, n, offset) == n;
    };
    // Band k on a thread of its own (the first on this one); the failure reported is that of the
    // earliest band, as reading in order would meet it first.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
    auto run = [&](int64_t k) {
        const int64_t first = rows.Height * k / bands, last = rows.Height * (k + 1) / bands;
        try {
            reader.Band(first, last - first, readAt);
        } catch (...) {
            failures[size_t(k)] = std::current_exception();
        }
    };
    RunParallel(bands, run, bands);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    stream.SetPosition(end);
}
