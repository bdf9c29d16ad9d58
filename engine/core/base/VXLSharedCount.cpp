/*
 * Counter is a heap count created by shared() only when a handle is first copied, so lone handles
 * allocate nothing. Each copy increments it, and the count stays the number of other handles.
 * release decrements it, or deletes it when this handle was the last.
 */
#include "engine/core/base/VXLSharedCount.h"

#include "engine/core/base/VXLObject.h"

struct CVXLSharedCount::Counter : CVXLObject {
    VXL_NEW_WITHOUT_ZERO_FILL(Counter)

    std::uint32_t count = 0;
};

CVXLSharedCount::Counter* CVXLSharedCount::shared() const
{
    if (!counter_)
        counter_ = new Counter;
    return counter_;
}

CVXLSharedCount::CVXLSharedCount(const CVXLSharedCount& other)
    : CVXLValueBase(other)
    , counter_(other.shared())
{
    if (counter_)
        ++counter_->count;
}

CVXLSharedCount& CVXLSharedCount::operator=(const CVXLSharedCount& other)
{
    Counter* counter = other.shared();
    if (counter)
        ++counter->count;
    release();
    counter_ = counter;
    return *this;
}

CVXLSharedCount::CVXLSharedCount(CVXLSharedCount&& other) noexcept
    : CVXLValueBase(other)
    , counter_(other.counter_)
{
    other.counter_ = nullptr;
}

CVXLSharedCount& CVXLSharedCount::operator=(CVXLSharedCount&& other) noexcept
{
    if (this != &other) {
        release();
        counter_ = other.counter_;
        other.counter_ = nullptr;
    }
    return *this;
}

void CVXLSharedCount::release()
{
    if (!counter_)
        return;
    // For example, A copied into B sets the count to 1. B's release then takes it to 0, and A's
    // release deletes the counter.
    if (counter_->count > 0)
        --counter_->count;
    else
        delete counter_;
    counter_ = nullptr;
}

std::uint32_t CVXLSharedCount::countOf(const Counter* counter)
{
    return counter->count;
}

void CVXLSharedCount::detach()
{
    if (!counter_ || counter_->count == 0)
        return;
    --counter_->count;
    counter_ = nullptr;
}
