/*
 * Holds raw bitmap memory from the C heap and has the kernel map its pages ahead of a writer. Copy
 * and move assignment swap with a temporary, whose destructor releases the old block. The prefault
 * thread works on bare addresses, so its object must be gone before that memory is resized or
 * freed.
 */
#include "platform/BitmapBits.h"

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
    // The old block is freed with gone at the end; moving an object onto itself gets its own block
    // back.
    TBitmapBits gone(std::move(other));
    swap(gone);
    return *this;
}

TBitmapBits::~TBitmapBits() {
    std::free(data_);
}

void TBitmapBits::swap(TBitmapBits& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

// Contents survive up to the smaller size and added bytes are uninitialised. When realloc fails,
// the old block and size stay valid.
void TBitmapBits::Resize(size_t size) {
    if (size == size_) return;
    if (size == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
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
    // Only whole pages inside the range count: with 4096-byte pages, begin 0x1001 and 2 MiB give
    // first 0x2000 and end 0x201000.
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
