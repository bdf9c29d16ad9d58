/*
 * Packs a store id and a location kind into one 32-bit word and takes them apart again: the id
 * goes in the high half and the kind in the low half. The id is read back only for kinds 3 and 4,
 * kind 5 gives store 1 and any other kind gives 0.
 */
#include "engine/media/VXLMediaLocation.h"

std::uint32_t vxlPackLocation(std::uint16_t storeId, int storeKind)
{
    const std::uint32_t high = static_cast<std::uint32_t>(storeId) << 16;
    // Example: store 7 of kind 2 packs to (7 << 16) + 4 = 0x70004, whose kind is 4 and store id 7.
    switch (storeKind) {
    case kStoreKindUnknown:
        return 0;
    case 1:
        return high + kLocationKindStoreKind1;
    case 2:
        return high + kLocationKindStoreKind2;
    default:
        // The low half stays 0 here, so vxlLocationStoreId reads this back as store 0.
        return high;
    }
}

std::uint32_t vxlLocationKind(std::uint32_t packed)
{
    return packed & 0xFFFFu;
}

std::uint16_t vxlLocationStoreId(std::uint32_t packed)
{
    switch (vxlLocationKind(packed)) {
    case kLocationKindStoreKind1:
    case kLocationKindStoreKind2:
        return static_cast<std::uint16_t>(packed >> 16);
    case kLocationKindFirstStore:
        return 1;
    default:
        return 0;
    }
}

bool vxlLocationIsLocal(std::uint32_t packed)
{
    const std::uint32_t kind = vxlLocationKind(packed);
    return kind == kLocationKindStoreKind1 || kind == kLocationKindStoreKind2;
}

std::uint32_t vxlLocationKindForFlag(std::uint32_t value)
{
    if (value == 1)
        return kLocationKindFirstStore;
    if (value == 0)
        return kLocationKindNoStore;
    return 0;
}

// A packed value of any kind but 3, 4 or 5 gives number 0.
CVXLMediaLocation::CVXLMediaLocation(std::uint32_t packed)
    : byNumber_(true)
    , number_(vxlLocationStoreId(packed))
{
}
