/*
 * Reuses a fixed array of simple events round-robin for signals a handler posts to itself, falling
 * back to a marked heap event when every slot is busy.
 */
#include "engine/core/jobs/VXLEventRing.h"

#include "engine/core/jobs/VXLEventHandler.h"

// The cursor starts at the last slot so the first acquire takes slot 0; null slots leave no slots.
CVXLEventRing::CVXLEventRing(CVXLEventHandler* owner, CVXLSimpleEvent* slots, std::uint32_t count)
    : cursor_(count ? count - 1 : 0)
    , count_(slots ? count : 0)
    , slots_(slots)
    , owner_(owner)
{
}

CVXLEvent* CVXLEventRing::acquire()
{
    // With count 3 and cursor 2, slots 0, 1, 2 are tried in turn.
    for (std::uint32_t tried = 0; tried < count_; ++tried) {
        cursor_ = (cursor_ + 1) % count_;
        if (!slots_[cursor_].isBusy())
            return &slots_[cursor_];
    }
    auto* event = new CVXLSimpleEvent;
    if (event)
        event->setHeapAllocated(true);
    return event;
}

bool CVXLEventRing::postSignal(std::int32_t signal)
{
    if (!owner_)
        return false;
    CVXLEvent* event = acquire();
    if (!event)
        return false;
    // The signal serves as both request and reply code.
    event->setRequestCode(signal);
    event->setReplyCode(signal);
    owner_->post(owner_, event);
    return true;
}
