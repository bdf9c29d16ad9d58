/*
 * Out-of-line destructor for the entity that keeps its first headers inside itself.
 */
#include "engine/transport/mime/VXLCompactEntity.h"

CVXLCompactEntity::~CVXLCompactEntity() = default;
