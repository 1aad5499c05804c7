#pragma once
// The pixel memory of a bitmap: allocated without being filled, grown in place where it can (large
// blocks are remapped, not copied), copied only on request. Large blocks are mapped on huge-page
// boundaries and marked for huge pages, so that their first touch costs a fault per 2 MiB.
#include <cstddef>
#include <cstdint>
#include <thread>

class TBitmapBits {
public:
    TBitmapBits() = default;
    TBitmapBits(const TBitmapBits& other);
    TBitmapBits(TBitmapBits&& other) noexcept;
    TBitmapBits& operator=(const TBitmapBits& other);
    TBitmapBits& operator=(TBitmapBits&& other) noexcept;
    ~TBitmapBits();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void swap(TBitmapBits& other) noexcept;

    // Keeps the first bytes up to the smaller size; bytes beyond the old size are uninitialised.
    // Raises std::bad_alloc when the memory cannot be had (the content is then unchanged).
    void Resize(size_t size);

private:
    void Release() noexcept;
    // Moves the content into a fresh mapping of at least size bytes.
    void Remap(size_t size);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0; // bytes of the mapping of a large block; 0 for memory from malloc
};

// Makes the pages of a range of fresh memory resident on a helper thread, ahead of a writer that
// runs through them from its start (or from its end, backwards), so that the writer does not stop
// at each first touch of a page. Nothing in the range is read or written. The range must stay
// where it is until the object is gone.
class TPrefault {
public:
    TPrefault(uint8_t* begin, size_t size, bool backwards = false);
    ~TPrefault();
    TPrefault(const TPrefault&) = delete;
    TPrefault& operator=(const TPrefault&) = delete;

private:
    std::thread thread_;
};
