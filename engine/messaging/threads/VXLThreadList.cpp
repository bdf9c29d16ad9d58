/*
 * Stores a message's threads as a short pointer array that can move into a heap block once reserve
 * grows it. items() gives the current storage and inBlock() tells whether the destructor and
 * reserve must free it.
 */
#include "engine/messaging/threads/VXLThreadList.h"

#include "engine/core/base/VXLObject.h"

CVXLThreadList::~CVXLThreadList()
{
    if (inBlock())
        vxlFree(block_);
}

bool CVXLThreadList::contains(const CVXLThreadEntry* thread) const
{
    CVXLThreadEntry* const* items = this->items();
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (items[i] == thread)
            return true;
    }
    return false;
}

bool CVXLThreadList::reserve(std::uint32_t n)
{
    if (n <= capacity_)
        return true;
    // Stops n times the pointer size from wrapping the 32-bit size passed to vxlAlloc.
    if (n > 0xFFFFFFFFu / sizeof(CVXLThreadEntry*))
        return false;
    auto* block
        = static_cast<CVXLThreadEntry**>(vxlAlloc(n * static_cast<std::uint32_t>(sizeof(CVXLThreadEntry*))));
    if (!block)
        return false;
    // The old items are copied before their storage is freed.
    CVXLThreadEntry* const* items = this->items();
    for (std::uint32_t i = 0; i < count_; ++i)
        block[i] = items[i];
    if (inBlock())
        vxlFree(block_);
    block_ = block;
    capacity_ = n;
    return true;
}

bool CVXLThreadList::append(CVXLThreadEntry* thread)
{
    if (count_ == capacity_ && !reserve(capacity_ * 2))
        return false;
    items()[count_++] = thread;
    return true;
}

bool CVXLThreadList::remove(const CVXLThreadEntry* thread)
{
    CVXLThreadEntry** items = this->items();
    for (std::uint32_t i = 0; i < count_; ++i) {
        // Only the first match is removed, and the later items shift down to keep their order.
        if (items[i] == thread) {
            for (std::uint32_t j = i + 1; j < count_; ++j)
                items[j - 1] = items[j];
            items[--count_] = nullptr;
            return true;
        }
    }
    return false;
}
