/*
 * Grows a raw byte buffer on demand and lets a stream append to it; Resize and Append both rest on
 * TryResize, the one place that allocates.
 */
#include "platform/io/ByteBuffer.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

TByteBuffer::~TByteBuffer() {
    ::operator delete(data_);
}

bool TByteBuffer::TryResize(size_t size) noexcept {
    if (size > capacity_) {
        // Grows by half again at least, so appending piece by piece stays linear.
        const size_t capacity = std::max(size, capacity_ + capacity_ / 2);
        // The old memory is released only after the new is had, so a failure leaves the content
        // intact. Going from a full 100 bytes to 101 allocates 150.
        auto* grown = static_cast<uint8_t*>(::operator new(capacity, std::nothrow));
        if (!grown) return false;
        // A fresh buffer has a null data_, which memcpy must not be given.
        if (size_ > 0) std::memcpy(grown, data_, size_);
        ::operator delete(data_);
        data_ = grown;
        capacity_ = capacity;
    }
    size_ = size;
    return true;
}

void TByteBuffer::Resize(size_t size) {
    if (!TryResize(size)) throw EOutOfResources("Out of system resources");
}

void TByteBuffer::Append(const void* bytes, size_t count) {
    if (count == 0) return;
    // Kept as an offset because Resize may move the memory; for the same reason bytes must not
    // point into this buffer.
    const size_t at = size_;
    Resize(size_ + count);
    std::memcpy(data_ + at, bytes, count);
}

int64_t TByteBufferStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    buffer_.Append(buffer, static_cast<size_t>(count));
    return count;
}

int64_t TByteBufferStream::Seek(int64_t, TSeekOrigin) {
    // Only appending is supported: every position is the end.
    return static_cast<int64_t>(buffer_.Size());
}
