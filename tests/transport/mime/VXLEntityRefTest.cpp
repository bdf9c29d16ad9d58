#include "engine/transport/mime/VXLEntityRef.h"

#include "engine/core/base/VXLObjectWatch.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "tests/support/ExhaustedHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A reference moved on carries its entity and leaves the source empty; the
// entity goes with its last reference, however it was handed on (the
// sanitizer build reports an entity kept or deleted twice).
TEST(VXLEntityRef, MovedReferencesKeepTheirEntity)
{
    auto* entity = new CVXLMimeEntity();
    CVXLEntityRef first(entity);
    CVXLEntityRef second(first);
    CVXLEntityRef moved(std::move(second));
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(moved.get(), entity);
    first.reset();
    moved->setContentType("text/plain");

    // Onto a reference alone with another entity, which goes.
    CVXLEntityRef other(new CVXLMimeEntity());
    other = std::move(moved);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(other.get(), entity);

    // Onto a sharer of the same entity: one reference is left.
    CVXLEntityRef sharer(other);
    sharer = std::move(other);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(sharer.get(), entity);
    CVXLEntityRef& self = sharer;
    sharer = std::move(self);
    EXPECT_EQ(sharer.get(), entity);

    // Moved into a fresh reference and then copied: the copy outlives it.
    CVXLEntityRef copy;
    {
        CVXLEntityRef last(std::move(sharer));
        copy = last;
    }
    EXPECT_EQ(copy->contentType(), "text/plain");
    CVXLEntityRef empty;
    copy = std::move(empty);
    EXPECT_TRUE(copy.isEmpty());
}

#if !defined(TESSEL_ASAN)
// A copy made while the heap refuses the share counter must not count as
// alone: letting go of it would delete the entity the original still holds.
TEST(VXLEntityRefDeathTest, ACopyWithoutAShareCounterLeavesTheEntityToTheOriginal)
{
    for (const bool assigned : {false, true}) {
        SCOPED_TRACE(assigned ? "assigned" : "copy-constructed");
        EXPECT_EXIT(
            {
                auto* entity = new CVXLMimeEntity();
                CVXLEntityRef original(entity);
                CVXLObjectWatch watch;
                watch.add(entity);
                testCopyWithTheHeapExhausted(original, assigned);
                std::_Exit(watch.contains(entity) && original.get() == entity ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif

} // namespace
