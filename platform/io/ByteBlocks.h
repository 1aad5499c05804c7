#pragma once
// Bytes held in a row of separately allocated blocks, filled in place without being zero-filled,
// and a read-only stream over them.
#include "platform/io/Streams.h"

#include <cstdint>
#include <memory>
#include <vector>

class TByteBlocks {
public:
    static constexpr int64_t BlockSize = int64_t(1) << 20;

    int64_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Free room at the end, in the last block or a new one; room is set to its size (> 0). The
    // bytes become part of the content with Commit. EOutOfResources when no memory can be had.
    uint8_t* Room(int64_t& room);
    void Commit(int64_t count);
    // Moves other's blocks to the end; other is left empty.
    void Append(TByteBlocks&& other);
    // Keeps the first size bytes.
    void Truncate(int64_t size);
    void Clear();
    std::vector<uint8_t> Join() const;

    struct Block {
        std::unique_ptr<uint8_t[]> data;
        int64_t size = 0; // of BlockSize
    };
    const std::vector<Block>& Blocks() const { return blocks_; }

private:
    std::vector<Block> blocks_;
    int64_t size_ = 0;
};

class TByteBlocksReadStream : public TStream {
public:
    explicit TByteBlocksReadStream(const TByteBlocks& bytes) : bytes_(bytes) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return bytes_.Size(); }

private:
    const TByteBlocks& bytes_;
    int64_t pos_ = 0;
    size_t block_ = 0;       // the block that holds pos_ (or the next one)
    int64_t blockStart_ = 0; // offset of that block's first byte
};
