#include "engine/transport/mime/VXLEntityRef.h"

#include "engine/transport/mime/VXLMimeEntity.h"

#include <utility>

CVXLEntityRef::CVXLEntityRef(CVXLMimeEntity* entity)
    : entity_(entity)
{
}

CVXLEntityRef::CVXLEntityRef(const CVXLEntityRef& other)
    : CVXLObject()
    , entity_(other.entity_)
    , count_(other.count_)
{
    // Without a counter, which the heap may refuse, both references would
    // count as the last and each delete the entity: such a copy stays empty.
    if (entity_ && !count_.sharesWith(other.count_) && vxlIsHeapObject(entity_))
        entity_ = nullptr;
}

CVXLEntityRef& CVXLEntityRef::operator=(const CVXLEntityRef& other)
{
    if (this == &other || (entity_ == other.entity_ && count_.sharesWith(other.count_)))
        return *this;
    // Hold the other's entity first: releasing ours may delete an entity that
    // owns the other reference.
    CVXLEntityRef keep(other);
    release();
    entity_ = keep.entity_;
    count_ = keep.count_;
    return *this;
}

CVXLEntityRef::CVXLEntityRef(CVXLEntityRef&& other) noexcept
    : CVXLObject()
    , entity_(other.entity_)
    , count_(std::move(other.count_))
{
    other.entity_ = nullptr;
}

CVXLEntityRef& CVXLEntityRef::operator=(CVXLEntityRef&& other) noexcept
{
    if (this == &other)
        return *this;
    // Taken first, as for a copy: releasing ours may delete an entity that
    // owns the other reference.
    CVXLEntityRef keep(std::move(other));
    release();
    entity_ = keep.entity_;
    count_ = std::move(keep.count_);
    keep.entity_ = nullptr;
    return *this;
}

void CVXLEntityRef::reset()
{
    release();
    count_.detach();
}

void CVXLEntityRef::release()
{
    CVXLMimeEntity* entity = entity_;
    entity_ = nullptr;
    if (entity && count_.useCount() == 0 && vxlIsHeapObject(entity))
        delete entity;
}
