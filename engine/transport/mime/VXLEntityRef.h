#pragma once

#include "engine/core/base/VXLObject.h"
#include "engine/core/base/VXLSharedCount.h"

class CVXLMimeEntity;

// Shared reference to a MIME entity: copies share the entity, and the last
// reference deletes it (when it lives on the engine heap). An empty reference
// holds null. A copy of one it would delete, made while the heap refuses the
// small share counter, is empty.
class CVXLEntityRef : public CVXLObject {
public:
    CVXLEntityRef() = default;
    // Takes ownership of a heap entity (or null).
    explicit CVXLEntityRef(CVXLMimeEntity* entity);
    CVXLEntityRef(const CVXLEntityRef& other);
    CVXLEntityRef& operator=(const CVXLEntityRef& other);
    // Takes the other's entity and its place among the sharers, so handing
    // a reference on makes no shared counter; the other is left empty.
    CVXLEntityRef(CVXLEntityRef&& other) noexcept;
    CVXLEntityRef& operator=(CVXLEntityRef&& other) noexcept;
    // An empty reference, as most entities' child is, has nothing to let go.
    ~CVXLEntityRef() override
    {
        if (entity_)
            release();
    }

    CVXLMimeEntity* get() const { return entity_; }
    CVXLMimeEntity* operator->() const { return entity_; }
    bool isEmpty() const { return entity_ == nullptr; }
    void reset();

private:
    void release();

    CVXLMimeEntity* entity_ = nullptr;
    CVXLSharedCount count_;
};
