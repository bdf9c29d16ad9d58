/*
 * Stores object pointers in one vxlAlloc block, with count_ slots in use out of capacity_. Resizes
 * go through reallocate, which copies the used slots into a fresh zero-filled block and can leave
 * one out, so growth, shrinking and shrinking removal share one path. insertAt grows by
 * kGrowSlots, reserveMore grows by at least half the count, and removeAt shrinks once more than
 * kSpareSlotsBeforeShrink slots are spare. freeStorage resets all three fields, leaving clear,
 * deleteAll and a fully emptied dropFirst with an empty array of no storage.
 */
#include "engine/core/base/VXLPtrArray.h"

#include <algorithm>
#include <utility>

CVXLPtrArray::CVXLPtrArray()
{
    // When the heap refuses, the array starts with no storage, and the first insertAt tries to
    // grow it.
    reallocate(kInitialSlots);
}

CVXLPtrArray::~CVXLPtrArray()
{
    freeStorage();
}

void CVXLPtrArray::freeStorage()
{
    vxlFree(items_);
    items_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

bool CVXLPtrArray::reallocate(std::uint32_t slots, std::uint32_t skip)
{
    if (slots > kMaxSlots)
        return false;
    // A skip inside the used slots drops one item. For example, count 8 and skip 3 keep 7. kNoSkip
    // is above kMaxSlots, so it keeps them all.
    const std::uint32_t kept = skip < count_ ? count_ - 1 : count_;
    if (slots < kept)
        return false;
    CVXLObject** items = nullptr;
    if (slots > 0) {
        // The product cannot overflow, because slots is at most kMaxSlots.
        items = static_cast<CVXLObject**>(vxlAlloc(slots * static_cast<std::uint32_t>(sizeof(CVXLObject*))));
        if (!items)
            return false;
    }
    // vxlAlloc zero-fills, so every slot above the copied ones is null.
    std::uint32_t to = 0;
    for (std::uint32_t from = 0; from < count_; ++from) {
        if (from != skip)
            items[to++] = items_[from];
    }
    // The old block is freed only after the copy, so a refusal above leaves the array untouched.
    vxlFree(items_);
    items_ = items;
    capacity_ = slots;
    count_ = kept;
    return true;
}

CVXLObject* CVXLPtrArray::at(int index) const
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_)
        return nullptr;
    return items_[index];
}

int CVXLPtrArray::indexOf(const CVXLObject* item) const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (items_[i] == item)
            return static_cast<int>(i);
    }
    return -1;
}

int CVXLPtrArray::lastNonNull() const
{
    for (std::uint32_t i = count_; i > 0; --i) {
        if (items_[i - 1])
            return static_cast<int>(i - 1);
    }
    return -1;
}

int CVXLPtrArray::insertAt(CVXLObject* item, int index)
{
    if (count_ >= kMaxSlots)
        return 0;
    if (capacity_ < count_ + 1) {
        // Growth is clamped at kMaxSlots. For example, capacity 10 with count 10 grows to 20.
        const std::uint32_t grown = capacity_ > kMaxSlots - kGrowSlots ? kMaxSlots : capacity_ + kGrowSlots;
        if (!reallocate(grown))
            return 0;
    }
    std::uint32_t at = count_;
    // An index from 0 to count inserts there. For example, index 12 with count 5 appends at slot
    // 5.
    if (index >= 0 && static_cast<std::uint32_t>(index) <= count_)
        at = static_cast<std::uint32_t>(index);
    if (at < count_)
        vxlMemMove(items_ + at + 1, items_ + at, (count_ - at) * sizeof(CVXLObject*));
    items_[at] = item;
    ++count_;
    return 1;
}

bool CVXLPtrArray::setAt(CVXLObject* item, int index)
{
    if (index < 0)
        return false;
    const auto at = static_cast<std::uint32_t>(index);
    if (at >= count_) {
        if (at >= kMaxSlots || !reallocate(at + 1))
            return false;
        // Slots between the old count and index hold null from the zero fill. For example, count 3
        // and index 7 give 8 slots with 3 to 6 null.
        count_ = at + 1;
    }
    items_[at] = item;
    return true;
}

int CVXLPtrArray::removeAt(int index)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= count_)
        return 0;
    const auto at = static_cast<std::uint32_t>(index);
    // Shrinking is an economy: when the heap refuses, remove in place.
    if (capacity_ > count_ + kSpareSlotsBeforeShrink && reallocate(count_ + kSpareSlotsAfterShrink, at))
        return 1;
    vxlMemMove(items_ + at, items_ + at + 1, (count_ - at - 1) * sizeof(CVXLObject*));
    --count_;
    // This keeps every slot above the count null.
    items_[count_] = nullptr;
    return 1;
}

int CVXLPtrArray::remove(const CVXLObject* item)
{
    const int index = indexOf(item);
    // Only the first occurrence goes.
    return index < 0 ? 0 : removeAt(index);
}

void CVXLPtrArray::clear()
{
    freeStorage();
}

void CVXLPtrArray::deleteAll()
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        CVXLObject* item = items_[i];
        items_[i] = nullptr;
        delete item;
    }
    freeStorage();
}

bool CVXLPtrArray::reserve(std::uint32_t n)
{
    if (count_ >= n)
        return true;
    return reallocate(n);
}

bool CVXLPtrArray::reserveMore(std::uint32_t more)
{
    // The bound is tested by subtraction so that count_ + more cannot overflow.
    if (more > kMaxSlots - count_)
        return false;
    if (count_ + more <= capacity_)
        return true;
    // The sum is 64-bit. For example, count 100 and more 3 at capacity 100 give 100 + max(3, 50) =
    // 150 slots.
    const std::uint64_t grown = std::uint64_t {count_} + std::max(more, count_ / 2);
    return reallocate(static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, kMaxSlots)));
}

void CVXLPtrArray::swap(CVXLPtrArray& other)
{
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    std::swap(items_, other.items_);
}

void CVXLPtrArray::adopt(CVXLObject** items, std::uint32_t n)
{
    freeStorage();
    items_ = items;
    capacity_ = n;
    count_ = n;
}

bool CVXLPtrArray::dropFirst(std::uint32_t n)
{
    if (n > count_)
        return false;
    if (n == count_) {
        freeStorage();
        return true;
    }
    const std::uint32_t remaining = count_ - n;
    // The survivors move to an exactly sized block. For example, count 10 and n 3 leave 7 items in
    // 7 slots.
    auto* items
        = static_cast<CVXLObject**>(vxlAlloc(remaining * static_cast<std::uint32_t>(sizeof(CVXLObject*))));
    if (items) {
        vxlMemCopy(items, items_ + n, remaining * sizeof(CVXLObject*));
        vxlFree(items_);
        items_ = items;
        capacity_ = remaining;
    } else {
        // Keep the old storage; the items still move to the front.
        vxlMemMove(items_, items_ + n, remaining * sizeof(CVXLObject*));
        // The vacated top slots are cleared, so slots above the count stay null.
        vxlMemSet(items_ + remaining, 0, n * sizeof(CVXLObject*));
    }
    count_ = remaining;
    return true;
}

CVXLPtrArrayIterator CVXLPtrArray::begin() const
{
    return CVXLPtrArrayIterator(this, 0);
}

CVXLPtrArrayIterator CVXLPtrArray::end() const
{
    return CVXLPtrArrayIterator(this, count_);
}
