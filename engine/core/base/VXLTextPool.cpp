/*
 * Packs texts laid out as views one after another in heap blocks, chained newest first. keep
 * starts a new block only when the newest lacks room, leaving that block's unused tail behind;
 * clear frees the whole chain.
 */
#include "engine/core/base/VXLTextPool.h"

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/base/VXLString.h"

const std::uint8_t* CVXLTextPool::keep(const void* bytes, std::uint32_t length)
{
    const std::uint32_t size = CVXLString::textViewSize(length);
    if (!size)
        return nullptr;
    if (!blocks_ || size > blocks_->size - blocks_->used) {
        // Block sizes double from kFirstBlock: 256, 512 and so on up to 65536, then stay at 65536.
        // A larger text gets a block of its own size.
        std::uint32_t room = blocks_ ? blocks_->size : kFirstBlock / 2;
        room = room < kLargestBlock ? 2 * room : room;
        if (room < size)
            room = size;
        if (room > 0xFFFFFFFFu - sizeof(Block))
            return nullptr;
        auto* block = static_cast<Block*>(vxlAllocUnfilled(room + static_cast<std::uint32_t>(sizeof(Block))));
        if (!block)
            return nullptr;
        *block = {blocks_, 0, room};
        blocks_ = block;
    }
    std::uint8_t* at = blocks_->bytes() + blocks_->used;
    blocks_->used += size;
    CVXLString::layText(at, bytes, length);
    return at;
}

void CVXLTextPool::clear()
{
    while (blocks_) {
        Block* next = blocks_->next;
        vxlFree(blocks_);
        blocks_ = next;
    }
}

void CVXLTextPool::swap(CVXLTextPool& other)
{
    Block* const blocks = blocks_;
    blocks_ = other.blocks_;
    other.blocks_ = blocks;
}
