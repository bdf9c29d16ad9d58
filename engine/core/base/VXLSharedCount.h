#pragma once

#include "engine/core/base/VXLValueBase.h"

#include <cstdint>

// Use counter of a copy-on-write handle. useCount() is the number of other
// handles sharing the counter, so 0 means this handle is alone; the owner of
// the shared data checks it before letting go. Handles are embedded in their
// owners and free nothing of themselves.
class CVXLSharedCount : public CVXLValueBase {
public:
    CVXLSharedCount() = default;
    CVXLSharedCount(const CVXLSharedCount& other);
    // Takes the other's counter before letting go of its own, so assigning a
    // handle to itself or to a sharer of the same counter keeps it alive.
    CVXLSharedCount& operator=(const CVXLSharedCount& other);
    // Takes the other's place among the sharers, making no counter; the
    // other is left alone, as a new handle.
    CVXLSharedCount(CVXLSharedCount&& other) noexcept;
    CVXLSharedCount& operator=(CVXLSharedCount&& other) noexcept;
    // A handle that was never shared, as most are, has nothing to let go:
    // that is told here, where every owner's destructor sees it.
    ~CVXLSharedCount() override
    {
        if (counter_)
            release();
    }

    std::uint32_t useCount() const { return counter_ ? countOf(counter_) : 0; }
    // Leaves the sharers and takes a fresh counter of 0; nothing when alone.
    void detach();

    bool sharesWith(const CVXLSharedCount& other) const { return counter_ && counter_ == other.counter_; }

private:
    struct Counter;

    void release();
    static std::uint32_t countOf(const Counter* counter);
    // The counter, made when a second handle first shares it.
    Counter* shared() const;

    // Null while the handle has never been shared (or when the heap refused
    // a counter); such a handle counts as alone.
    mutable Counter* counter_ = nullptr;
};
