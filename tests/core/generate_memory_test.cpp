// Memory that generation holds: this program counts the bytes of every live allocation made through
// operator new (bitmaps, buffers, strings), so a test can see the most that was alive at once.
#include "GenerateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

// Each block carries its size in front of it (16 bytes keep the alignment new must give).
constexpr size_t kHead = 16;

void* CountedNew(size_t size) {
    void* block = std::malloc(size + kHead);
    if (!block) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    const int64_t live = gLiveBytes.fetch_add(int64_t(size)) + int64_t(size);
    int64_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHead;
}

void CountedDelete(void* p) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHead;
    gLiveBytes.fetch_sub(int64_t(*reinterpret_cast<size_t*>(block)));
    std::free(block);
}

} // namespace

void* operator new(size_t size) {
    return CountedNew(size);
}
void* operator new[](size_t size) {
    return CountedNew(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p) noexcept {
    CountedDelete(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedDelete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedDelete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedDelete(p);
}

using namespace gentest;

// A 24-bit picture, as a loaded document holds it, cut into at least 2 x 2 slices: generating never
// holds a second copy of it (in any format) besides the slices in progress.
TEST_F(GenerateTest, NoSecondCopyOfA24BitPicture) {
    // Few colours, so that every slice can be a GIF.
    auto device =
        MakePicture(1200, 900, [](int x, int y) { return uint32_t((x / 50 + y / 30) % 9) * 0x1C1C1C; });
    TBitmap picture;
    picture.Assign(*device);
    device.reset();
    picture.SetPixelFormat(pf24bit);
    const int64_t pictureBytes = int64_t(picture.Stride()) * picture.Height();
    const struct {
        int type;
        std::vector<int> cols, rows;
    } cases[] = {
        {0, {600, 600}, {450, 450}},           {1, {600, 600}, {450, 450}},
        {0, {400, 400, 400}, {300, 300, 300}}, {1, {400, 400, 400}, {300, 300, 300}},
        {2, {400, 400, 400}, {300, 300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.cols.size()) + " columns");
        Options().SaveAsType = c.type;
        TImageSliceGrid& g = NewGrid(picture, c.cols, c.rows);
        ASSERT_EQ(g.Image->PixelFormat(), pf24bit);
        fs::remove_all(Out);
        fs::create_directory(Out);
        const int64_t before = gLiveBytes.load();
        gPeakBytes.store(before);
        g.GenerateImages(Out, "P");
        const int64_t growth = gPeakBytes.load() - before;
        EXPECT_EQ(Entries(Out).size(), c.cols.size() * c.rows.size());
        EXPECT_LT(growth, pictureBytes) << "peak " << growth << " bytes over a picture of " << pictureBytes;
    }
}
