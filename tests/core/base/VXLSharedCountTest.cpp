/*
 * Tests a handle type whose copies share one counter, where useCount reports how many other
 * handles share it, so a lone handle reads 0. The tests copy, destroy, detach, assign and move
 * handles, then check useCount and sharesWith on every handle that took part. Handles made on the
 * heap let a test end one handle's life at a chosen point.
 */
#include "engine/core/base/VXLSharedCount.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(VXLSharedCount, CountsTheOtherUsers)
{
    CVXLSharedCount first;
    EXPECT_EQ(first.useCount(), 0u);
    {
        CVXLSharedCount second(first);
        CVXLSharedCount third(second);
        // Three handles now share one counter, so each sees two others, seen from either end of
        // the chain of copies.
        EXPECT_EQ(first.useCount(), 2u);
        EXPECT_EQ(third.useCount(), 2u);
        EXPECT_TRUE(first.sharesWith(third));
    }
    // Leaving the scope destroys second and third, and first is alone again.
    EXPECT_EQ(first.useCount(), 0u);
}

TEST(VXLSharedCount, TheSurvivorOfTwoIsAloneAndDeletesTheCounter)
{
    // The sanitizer build reports a counter that nobody deletes, or one
    // deleted twice.
    auto original = std::make_unique<CVXLSharedCount>();
    CVXLSharedCount survivor(*original);
    EXPECT_EQ(survivor.useCount(), 1u);
    // With the original gone, the survivor is the counter's only handle and must free it once when
    // it goes at the end of the test.
    original.reset();
    EXPECT_EQ(survivor.useCount(), 0u);
}

TEST(VXLSharedCount, DetachLeavesTheOthersOneFewer)
{
    CVXLSharedCount a;
    CVXLSharedCount b(a);
    CVXLSharedCount c(a);
    EXPECT_EQ(c.useCount(), 2u);
    // Detaching takes c off the shared counter: c is alone at 0, and a and b now see only each
    // other, 1 each.
    c.detach();
    EXPECT_EQ(c.useCount(), 0u);
    EXPECT_FALSE(c.sharesWith(a));
    EXPECT_EQ(a.useCount(), 1u);
    EXPECT_EQ(b.useCount(), 1u);
    // A second detach finds c already alone and changes nothing.
    c.detach(); // alone: nothing
    EXPECT_EQ(c.useCount(), 0u);
}

TEST(VXLSharedCount, Assignment)
{
    struct Case {
        const char* what;
        int sharersOfTarget; // other handles on the target's counter before
        bool sameCounter; // the source shares the target's counter
        bool self;
        std::uint32_t targetAfter;
        std::uint32_t oldSharersAfter;
    };
    // Worked row "shared, to another counter": the target and its two sharers are three handles on
    // one counter; after taking the lone other's counter, target and other see 1 each, and the two
    // old sharers, left with each other, see 1 each too.
    const Case cases[] = {
        {"alone, to itself", 0, false, true, 0, 0},
        {"shared, to itself", 1, false, true, 1, 1},
        {"to a sharer of the same counter", 1, true, false, 1, 1},
        {"alone, to another counter", 0, false, false, 1, 0},
        {"shared, to another counter", 2, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLSharedCount target;
        std::vector<std::unique_ptr<CVXLSharedCount>> sharers;
        for (int i = 0; i < c.sharersOfTarget; ++i)
            sharers.push_back(std::make_unique<CVXLSharedCount>(target));
        CVXLSharedCount other;
        // The source is the target itself, one of its sharers, or a separate lone handle.
        const CVXLSharedCount& source = c.self ? target : c.sameCounter ? *sharers.front() : other;

        target = source;
        EXPECT_EQ(target.useCount(), c.targetAfter);
        EXPECT_TRUE(target.sharesWith(source));
        // Old sharers are checked only when the target moved to a different counter; otherwise
        // they still share with the target and are covered by targetAfter.
        if (!sharers.empty() && !c.self && !c.sameCounter) {
            EXPECT_EQ(sharers.front()->useCount(), c.oldSharersAfter);
        }
    }
}

// A move takes the source's place among its sharers: they count the same,
// the target leaves its own sharers one fewer, and the source is alone.
TEST(VXLSharedCount, MovesTakeTheSourcesPlace)
{
    struct Case {
        const char* what;
        int sharersOfSource; // other handles on the source's counter
        int sharersOfTarget; // the same for an assigned target; -1: constructed
        bool sameCounter; // the target shares the source's counter
    };
    // Worked row "assigned from a sharer of the same counter": source, its sharer and the target
    // are three handles on one counter; after the move the source leaves, so target and sharer see
    // 1 each.
    const Case cases[] = {
        {"constructed from one alone", 0, -1, false},
        {"constructed from a shared one", 2, -1, false},
        {"assigned from one alone over a shared one", 0, 1, false},
        {"assigned from a shared one over one alone", 1, 0, false},
        {"assigned from a sharer of the same counter", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<CVXLSharedCount>();
        std::vector<std::unique_ptr<CVXLSharedCount>> sharers;
        for (int i = 0; i < c.sharersOfSource; ++i)
            sharers.push_back(std::make_unique<CVXLSharedCount>(*source));
        std::unique_ptr<CVXLSharedCount> target;
        std::vector<std::unique_ptr<CVXLSharedCount>> targetSharers;
        if (c.sharersOfTarget < 0) {
            // A move construction joins the source's counter without any earlier counter of its
            // own to leave.
            target = std::make_unique<CVXLSharedCount>(std::move(*source));
        } else {
            // With sameCounter the target begins as a copy of the source's first sharer, so the
            // move happens between two handles already on one counter.
            target = c.sameCounter ? std::make_unique<CVXLSharedCount>(*sharers.front())
                                   : std::make_unique<CVXLSharedCount>();
            for (int i = 0; i < c.sharersOfTarget; ++i)
                targetSharers.push_back(std::make_unique<CVXLSharedCount>(*target));
            *target = std::move(*source);
        }
        EXPECT_EQ(source->useCount(), 0u);
        // The target stands where the source stood, so it sees exactly the source's former
        // sharers.
        EXPECT_EQ(target->useCount(), static_cast<std::uint32_t>(c.sharersOfSource));
        for (const auto& sharer : sharers) {
            EXPECT_TRUE(target->sharesWith(*sharer));
            EXPECT_FALSE(source->sharesWith(*sharer));
            EXPECT_EQ(sharer->useCount(), static_cast<std::uint32_t>(c.sharersOfSource));
        }
        // The target's old sharers lose it, so each now sees one fewer: with one old sharer, that
        // sharer is left alone at 0.
        for (const auto& sharer : targetSharers)
            EXPECT_EQ(sharer->useCount(), static_cast<std::uint32_t>(c.sharersOfTarget - 1));
        // Every counter is let go once, in any order.
        source.reset();
        sharers.clear();
        // With the source and its sharers gone, the target is the last handle on its counter.
        EXPECT_EQ(target->useCount(), 0u);
        target.reset();
        targetSharers.clear();
    }
}

} // namespace
