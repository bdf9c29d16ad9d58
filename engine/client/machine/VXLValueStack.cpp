/*
 * A growable stack of variants kept in raw memory from vxlAlloc. Each slot is built with placement
 * new and destroyed by hand, so only the first count_ slots hold live values. Capacity never
 * passes kMaxCapacity, and a push that cannot grow fails. Values are read from the top by negative
 * offset (at, peek) or from the bottom by index (item).
 */
#include "engine/client/machine/VXLValueStack.h"

#include <new>

CVXLValueStack::CVXLValueStack(std::uint32_t initialCapacity)
{
    // A request above the cap is clamped. A failed allocation leaves capacity 0, and the first
    // push then tries to grow.
    if (initialCapacity > kMaxCapacity)
        initialCapacity = kMaxCapacity;
    if (initialCapacity > 0) {
        items_ = static_cast<CVXLVariant*>(vxlAlloc(initialCapacity * sizeof(CVXLVariant)));
        if (items_)
            capacity_ = initialCapacity;
    }
}

CVXLValueStack::~CVXLValueStack()
{
    clear();
    vxlFree(items_);
}

bool CVXLValueStack::grow()
{
    // Small capacities jump to 16, others double: 0→16, 5→16, 8→16, 16→32, 20→40. At the cap the
    // check below refuses growth.
    std::uint32_t capacity = capacity_ < 8 ? 16 : capacity_ * 2;
    if (capacity > kMaxCapacity)
        capacity = kMaxCapacity;
    if (capacity <= capacity_)
        return false;
    auto* items = static_cast<CVXLVariant*>(vxlAlloc(capacity * sizeof(CVXLVariant)));
    if (!items)
        return false;
    // Each live value is copied into the new block and then destroyed in the old one, since the
    // slots are objects, not plain bytes.
    for (std::uint32_t i = 0; i < count_; ++i) {
        new (&items[i]) CVXLVariant(items_[i]);
        items_[i].~CVXLVariant();
    }
    vxlFree(items_);
    items_ = items;
    capacity_ = capacity;
    return true;
}

bool CVXLValueStack::push(const CVXLVariant& value)
{
    if (count_ == capacity_) {
        // The value may be one of ours, which the growth moves.
        const CVXLVariant copy(value);
        if (!grow())
            return false;
        new (&items_[count_]) CVXLVariant(copy);
    } else {
        new (&items_[count_]) CVXLVariant(value);
    }
    ++count_;
    return true;
}

bool CVXLValueStack::pop(CVXLVariant& out)
{
    if (count_ == 0)
        return false;
    --count_;
    // The value is copied out before its slot is destroyed.
    out = items_[count_];
    items_[count_].~CVXLVariant();
    return true;
}

bool CVXLValueStack::drop(std::uint32_t n)
{
    // All or nothing: asking for more than count_ drops none.
    if (n > count_)
        return false;
    while (n-- > 0) {
        --count_;
        items_[count_].~CVXLVariant();
    }
    return true;
}

CVXLVariant* CVXLValueStack::peek()
{
    return at(-1);
}

CVXLVariant* CVXLValueStack::at(int offset)
{
    // -1 is the top and -count_ the bottom. With count_ 3, at(-3) is items_[0] and at(-4) is null,
    // as are 0 and positive offsets.
    if (offset >= 0 || static_cast<std::uint32_t>(-static_cast<std::int64_t>(offset)) > count_)
        return nullptr;
    return &items_[static_cast<std::int64_t>(count_) + offset];
}

const CVXLVariant* CVXLValueStack::at(int offset) const
{
    return const_cast<CVXLValueStack*>(this)->at(offset);
}

CVXLVariant* CVXLValueStack::item(std::uint32_t index)
{
    return index < count_ ? &items_[index] : nullptr;
}

const CVXLVariant* CVXLValueStack::item(std::uint32_t index) const
{
    return index < count_ ? &items_[index] : nullptr;
}

void CVXLValueStack::clear()
{
    drop(count_);
}
