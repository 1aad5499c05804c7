#pragma once
// A growing byte buffer whose memory is neither zero-filled nor given back between uses, and a
// write-only stream that appends to one.
#include "platform/io/Streams.h"

#include <cstddef>
#include <cstdint>

class TByteBuffer {
public:
    TByteBuffer() = default;
    ~TByteBuffer();
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    // Empties the buffer; its memory stays for the next use.
    void Clear() { size_ = 0; }
    // Size becomes size; bytes beyond the old size are not initialised. EOutOfResources when the
    // memory cannot be had.
    void Resize(size_t size);
    // As Resize, without raising: false when the memory cannot be had (the buffer is unchanged).
    // For callers that must not unwind, such as library callbacks.
    bool TryResize(size_t size) noexcept;
    void Append(const void* bytes, size_t count);

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Writes append to the buffer; reading gives nothing and the position is the buffer's size.
class TByteBufferStream : public TStream {
public:
    explicit TByteBufferStream(TByteBuffer& buffer) : buffer_(buffer) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(buffer_.Size()); }

private:
    TByteBuffer& buffer_;
};
