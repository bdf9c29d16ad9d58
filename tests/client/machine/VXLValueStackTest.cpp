#include "engine/client/machine/VXLValueStack.h"

#include <gtest/gtest.h>

#include <string>

// A value pushed from the stack's own top when the stack must grow: the
// growth moves the elements, so the copy must be taken before it.
TEST(VXLValueStack, AValueOfItsOwnPushedAcrossAGrowthIsCopiedWhole)
{
    for (std::uint32_t capacity : {1u, 8u, 16u}) {
        SCOPED_TRACE(capacity);
        CVXLValueStack stack(capacity);
        for (std::uint32_t i = 0; i < capacity; ++i)
            ASSERT_TRUE(stack.push(CVXLVariant("a text long enough to live on the heap")));
        ASSERT_TRUE(stack.push(*stack.item(0)));
        ASSERT_EQ(stack.count(), capacity + 1);
        EXPECT_EQ(std::string(stack.peek()->toString().c_str()), "a text long enough to live on the heap");
    }
}
