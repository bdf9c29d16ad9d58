/*
 * Tests the packing of a location number, whose low 16 bits hold a kind and whose high 16 bits
 * hold a store id, together with the defaults of CVXLMediaLocation and CVXLLocalMediaRequest.
 * Kinds 3 and 4 are local and carry their store id, kind 5 always decodes to store 1, and the
 * other kinds decode to store 0.
 */
#include "engine/media/VXLMediaLocation.h"
#include "engine/media/VXLLocalMediaRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(VXLMediaLocation, PackingAndDecodingStoreIds)
{
    struct Case {
        const char* name;
        std::uint32_t packed;
        std::uint32_t kind;
        std::uint16_t store;
        bool local;
    };
    // For example, 0x00070003 decodes to kind 3 with store 7 and is local. 0x12340005 decodes to
    // kind 5, store 1, and is not local.
    const Case cases[] = {
        {"kind 3 carries its store", 0x00070003u, 3, 7, true},
        {"kind 4 carries its store", 0xFFFF0004u, 4, 0xFFFF, true},
        {"kind 5 is store 1 whatever the high half", 0x12340005u, 5, 1, false},
        {"kind 7 carries none", 0x00090007u, 7, 0, false},
        {"kind 0 carries none", 0x00090000u, 0, 0, false},
        {"kind 1 is online", 0x00070001u, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vxlLocationKind(c.packed), c.kind);
        EXPECT_EQ(vxlLocationStoreId(c.packed), c.store);
        EXPECT_EQ(vxlLocationIsLocal(c.packed), c.local);
        CVXLMediaLocation location(c.packed);
        EXPECT_TRUE(location.byNumber());
        EXPECT_EQ(location.number(), c.store);
    }

    // Store kind 1 packs as kind 3 and store kind 2 as kind 4. Any other kind gives kind 0 but
    // keeps the store in the high half, while kStoreKindUnknown gives 0 overall.
    EXPECT_EQ(vxlPackLocation(7, 1), 0x00070003u);
    EXPECT_EQ(vxlPackLocation(7, 2), 0x00070004u);
    EXPECT_EQ(vxlPackLocation(7, 9), 0x00070000u);
    EXPECT_EQ(vxlPackLocation(7, kStoreKindUnknown), 0u);
    EXPECT_EQ(vxlLocationStoreId(vxlPackLocation(0xABCD, 2)), 0xABCD);

    // Flag 1 maps to kind 5, flag 0 to kind 6, and any other flag to kind 0.
    EXPECT_EQ(vxlLocationKindForFlag(1), 5u);
    EXPECT_EQ(vxlLocationKindForFlag(0), 6u);
    EXPECT_EQ(vxlLocationKindForFlag(2), 0u);
}

TEST(VXLMediaLocation, DefaultsAndTheLocalMediaRequest)
{
    CVXLMediaLocation location;
    EXPECT_FALSE(location.byNumber());
    EXPECT_FALSE(location.secondFlag());
    EXPECT_STREQ(location.name().c_str(), "");
    EXPECT_EQ(location.number(), 0);

    CVXLLocalMediaRequest request;
    EXPECT_EQ(request.requestCode(), 0x8000019);
    EXPECT_EQ(request.replyCode(), 0x800002a);
    EXPECT_TRUE(request.replyWanted());
    EXPECT_EQ(request.flags(), 3u);
    EXPECT_EQ(request.object(), nullptr);
}

} // namespace
