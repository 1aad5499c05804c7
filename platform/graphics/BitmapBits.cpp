#include "platform/graphics/BitmapBits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

TBitmapBits::TBitmapBits(const TBitmapBits& other) {
    Resize(other.size_);
    if (size_ > 0) std::memcpy(data_, other.data_, size_);
}

TBitmapBits::TBitmapBits(TBitmapBits&& other) noexcept {
    swap(other);
}

TBitmapBits& TBitmapBits::operator=(const TBitmapBits& other) {
    if (&other != this) {
        TBitmapBits copy(other);
        swap(copy);
    }
    return *this;
}

TBitmapBits& TBitmapBits::operator=(TBitmapBits&& other) noexcept {
    TBitmapBits gone(std::move(other));
    swap(gone);
    return *this;
}

TBitmapBits::~TBitmapBits() {
    Release();
}

void TBitmapBits::swap(TBitmapBits& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// From this size on a block is a mapping of its own.
constexpr size_t kLargeBlock = size_t(8) << 20;

size_t RoundToHugePages(size_t size) {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

void MarkHuge(uint8_t* block, size_t size) {
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE); // only a hint: without it the pages are small
#else
    (void)block;
    (void)size;
#endif
}

// A fresh mapping of size bytes (a multiple of kHugePage) that starts on a huge-page boundary.
uint8_t* MapAligned(size_t size) {
    void* got = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(got);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(got, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + size), start + kHugePage - aligned);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
    MarkHuge(block, size);
    return block;
}

} // namespace

void TBitmapBits::Release() noexcept {
    if (mapped_ > 0)
        munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

void TBitmapBits::Remap(size_t size) {
    const size_t capacity = RoundToHugePages(size);
    if (mapped_ > 0) {
        // The pages are moved, not copied, and the old and new block are never there together: in
        // place where the addresses after it are free, else elsewhere (not always on a huge-page
        // boundary then).
        void* grown = mremap(data_, mapped_, capacity, 0);
        if (grown == MAP_FAILED) grown = mremap(data_, mapped_, capacity, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<uint8_t*>(grown);
        size_ = size;
        mapped_ = capacity;
        MarkHuge(data_, mapped_);
        return;
    }
    uint8_t* fresh = MapAligned(capacity);
    if (size_ > 0) std::memcpy(fresh, data_, std::min(size_, size));
    Release();
    data_ = fresh;
    size_ = size;
    mapped_ = capacity;
}

void TBitmapBits::Resize(size_t size) {
    if (size == size_) return;
    if (size == 0) {
        Release();
        return;
    }
    if (size >= kLargeBlock) {
        if (size > mapped_) {
            Remap(size);
            return;
        }
        // Smaller, or within the mapping: whole huge pages past the end are given back.
        const size_t keep = RoundToHugePages(size);
        if (keep < mapped_) munmap(data_ + keep, mapped_ - keep);
        mapped_ = keep;
        size_ = size;
        return;
    }
    if (mapped_ > 0) {
        auto* small = static_cast<uint8_t*>(std::malloc(size));
        if (!small) throw std::bad_alloc();
        std::memcpy(small, data_, std::min(size_, size));
        Release();
        data_ = small;
        size_ = size;
        return;
    }
    void* grown = std::realloc(data_, size);
    if (!grown) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(grown);
    size_ = size;
}

TPrefault::TPrefault(uint8_t* begin, size_t size, bool backwards) {
#ifdef MADV_POPULATE_WRITE
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + size) & ~(page - 1);
    constexpr uintptr_t small = uintptr_t(1) << 20;
    if (end <= first || end - first < small) return;
    try {
        thread_ = std::thread([first, end, backwards] {
            // In steps, so that the writer, starting at the same place, soon finds its pages ready.
            constexpr uintptr_t step = uintptr_t(1) << 20;
            for (uintptr_t done = 0; done < end - first; done += step) {
                const uintptr_t n = std::min(step, end - first - done);
                const uintptr_t at = backwards ? end - done - n : first + done;
                if (madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0) return;
            }
        });
    } catch (const std::exception&) {
        // No thread (or no memory for one): the writer touches the pages itself.
    }
#else
    (void)begin;
    (void)size;
    (void)backwards;
#endif
}

TPrefault::~TPrefault() {
    if (thread_.joinable()) thread_.join();
}
