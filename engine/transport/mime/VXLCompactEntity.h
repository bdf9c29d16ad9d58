#pragma once

#include "engine/transport/mime/VXLFewHeaders.h"
#include "engine/transport/mime/VXLMimeEntity.h"

// An entity that keeps its first few headers in itself (CVXLFewHeaders), so
// that a part with a content type, its parameters and an id or two is made
// and dropped without a header map of its own: the map is made only when
// they outgrow the room or a reader asks for them as a map.
class CVXLCompactEntity final : public CVXLMimeEntity {
public:
    CVXLCompactEntity()
        : CVXLMimeEntity(kPlain, &few_)
    {
    }
    CVXLCompactEntity(const CVXLCompactEntity&) = delete;
    CVXLCompactEntity& operator=(const CVXLCompactEntity&) = delete;
    ~CVXLCompactEntity() override;

    VXL_NEW_WITHOUT_ZERO_FILL(CVXLCompactEntity)

private:
    CVXLFewHeaders few_;
};
