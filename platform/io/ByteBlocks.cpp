/*
 * Collects bytes in fixed-size blocks and reads them back as one sequence. A writer asks Room for
 * space, fills it and calls Commit, so stored bytes are not moved as the content grows. Blocks may
 * be partly filled anywhere in the row, so the reader finds its place by adding up block sizes
 * instead of dividing the offset.
 */
#include "platform/io/ByteBlocks.h"

#include "platform/base/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

uint8_t* TByteBlocks::Room(int64_t& room) {
    if (blocks_.empty() || blocks_.back().size == BlockSize) {
        Block block;
        block.data.reset(new (std::nothrow) uint8_t[size_t(BlockSize)]);
        if (!block.data) throw EOutOfResources("Out of system resources");
        blocks_.push_back(std::move(block));
    }
    Block& last = blocks_.back();
    room = BlockSize - last.size;
    return last.data.get() + last.size;
}

// Belongs after Room, with no more than the room it reported; zero or less changes nothing.
void TByteBlocks::Commit(int64_t count) {
    if (count <= 0) return;
    blocks_.back().size += count;
    size_ += count;
}

void TByteBlocks::Append(TByteBlocks&& other) {
    // Only the block pointers move, not the bytes. Blocks that Room made but nobody committed to
    // are dropped.
    for (Block& block : other.blocks_)
        if (block.size > 0) blocks_.push_back(std::move(block));
    size_ += other.size_;
    other.Clear();
}

void TByteBlocks::Truncate(int64_t size) {
    if (size >= size_) return;
    int64_t kept = 0;
    size_t n = 0;
    // Counts the blocks that fit whole. With three full blocks and a size of one and a half, the
    // first is kept, the second cut to half and the third freed.
    while (n < blocks_.size() && kept + blocks_[n].size <= size)
        kept += blocks_[n++].size;
    // The size is below the total here, so block n exists.
    if (kept < size) {
        blocks_[n].size = size - kept;
        ++n;
    }
    blocks_.resize(n);
    size_ = size;
}

void TByteBlocks::Clear() {
    blocks_.clear();
    size_ = 0;
}

std::vector<uint8_t> TByteBlocks::Join() const {
    std::vector<uint8_t> all;
    all.reserve(size_t(size_));
    for (const Block& block : blocks_)
        all.insert(all.end(), block.data.get(), block.data.get() + block.size);
    return all;
}

int64_t TByteBlocksReadStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    const auto& blocks = bytes_.Blocks();
    int64_t done = 0;
    while (done < count && block_ < blocks.size()) {
        const TByteBlocks::Block& block = blocks[block_];
        const int64_t at = pos_ - blockStart_;
        // Also steps over empty blocks. The position is not before blockStart_, as Seek starts
        // again from the first block when going back.
        if (at >= block.size) {
            blockStart_ += block.size;
            ++block_;
            continue;
        }
        const int64_t n = std::min(count - done, block.size - at);
        std::memcpy(out + done, block.data.get() + at, size_t(n));
        done += n;
        pos_ += n;
    }
    return done;
}

int64_t TByteBlocksReadStream::Write(const void*, int64_t) {
    return 0;
}

int64_t TByteBlocksReadStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent) target += pos_;
    if (origin == TSeekOrigin::soEnd) target += bytes_.Size();
    // A target before the start becomes 0; one past the end is kept, and reads there give 0 bytes.
    target = std::max<int64_t>(target, 0);
    // Find the block again from the start when going back.
    if (target < blockStart_) {
        block_ = 0;
        blockStart_ = 0;
    }
    pos_ = target;
    const auto& blocks = bytes_.Blocks();
    // A position on a block's end belongs to the next block, hence >= and not >.
    while (block_ < blocks.size() && pos_ - blockStart_ >= blocks[block_].size) {
        blockStart_ += blocks[block_].size;
        ++block_;
    }
    return pos_;
}
