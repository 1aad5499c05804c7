#include "platform/BitmapBits.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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
    std::free(data_);
}

void TBitmapBits::swap(TBitmapBits& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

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
