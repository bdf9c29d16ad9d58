/*
 * Exercises CVXLPtrArray, a growable array of CVXLObject pointers. Each test builds arrays from
 * PtrItem objects it owns and compares slot contents through ids(). The fixture's items stay alive
 * for the whole test, so the array only ever holds borrowed addresses, except in the deleteAll
 * test, which hands it heap objects to delete. The case tables set down the sizing rules for
 * growth, shrinking, reserve and dropFirst as exact capacities. They also check removal by index
 * and by item, adopted caller storage, the upper bound on slots, and iteration.
 */
#include "engine/core/base/VXLPtrArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Test item whose id identifies it in slot dumps; ids() prints 0 for a null slot, so the fixture
// numbers its items from 1 to keep the two apart.
struct PtrItem : CVXLObject {
    explicit PtrItem(int id = 0)
        : id(id)
    {
    }
    int id;
};

// Ids of the items in slot order; 0 stands for a null slot.
std::vector<int> ids(const CVXLPtrArray& array)
{
    std::vector<int> out;
    // count() is unsigned while at() takes an int, hence the cast per index.
    for (std::uint32_t i = 0; i < array.count(); ++i) {
        const auto* item = static_cast<const PtrItem*>(array.at(static_cast<int>(i)));
        out.push_back(item ? item->id : 0);
    }
    return out;
}

// Fixture holding 64 items with ids 1 to 64, so items[i] has id i + 1.
class VXLPtrArrayItems : public ::testing::Test {
protected:
    VXLPtrArrayItems()
    {
        // The vector is filled once in the constructor and never resized, so addresses taken from
        // it stay valid for the whole test.
        for (int i = 0; i < 64; ++i)
            items.emplace_back(i + 1);
    }

    // Appends the first n items; insertAt with index -1 appends and returns 1 on success.
    void fill(CVXLPtrArray& array, int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(array.insertAt(&items[static_cast<std::size_t>(i)], -1), 1);
    }

    // Inclusive range, e.g. range(2, 4) gives {2, 3, 4}, matching the ids of items[1] to items[3].
    std::vector<int> range(int from, int to)
    {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }

    std::vector<PtrItem> items;
};

TEST_F(VXLPtrArrayItems, StorageGrowsAndShrinksByItsRules)
{
    // One sizing scenario: run acts on a fresh array, then capacity and content are checked
    // exactly.
    struct Case {
        const char* what;
        std::function<void(CVXLPtrArray&)> run;
        std::uint32_t capacity;
        std::vector<int> content;
    };
    const Case cases[] = {
        {"new array", [](CVXLPtrArray&) {}, 10, {}},
        {"ten insertions fit", [&](CVXLPtrArray& a) { fill(a, 10); }, 10, range(1, 10)},
        {"the 11th insertion grows by 10", [&](CVXLPtrArray& a) { fill(a, 11); }, 20, range(1, 11)},
        {"the 21st grows again", [&](CVXLPtrArray& a) { fill(a, 21); }, 30, range(1, 21)},
        {"capacity 40, count 20: a removal shrinks to count + 5",
            [&](CVXLPtrArray& a) {
                // Capacity 40 holding 20 has 20 spare slots; after the removal the expected
                // capacity is 25 (20 + 5), not 24.
                a.reserve(40);
                fill(a, 20);
                a.removeAt(4);
            },
            25,
            [&] {
                auto v = range(1, 20);
                v.erase(v.begin() + 4);
                return v;
            }()},
        {"capacity 31, count 20: 11 spare slots shrink",
            [&](CVXLPtrArray& a) {
                // Thresholds from these three cases: 20 filled with capacity 31 shrinks to 25 on a
                // removal, while capacity 30 stays at 30.
                a.reserve(31);
                fill(a, 20);
                a.removeAt(19);
            },
            25, range(1, 19)},
        {"capacity 30, count 20: 10 spare slots stay",
            [&](CVXLPtrArray& a) {
                a.reserve(30);
                fill(a, 20);
                a.removeAt(0);
            },
            30, range(2, 20)},
        {"setAt 7 on an empty array", [&](CVXLPtrArray& a) { a.setAt(&items[7], 7); }, 8,
            {0, 0, 0, 0, 0, 0, 0, 8}},
        {"setAt inside the count keeps the storage",
            [&](CVXLPtrArray& a) {
                fill(a, 3);
                a.setAt(&items[9], 1);
            },
            10, {1, 10, 3}},
        {"reserve below the capacity shrinks it",
            [&](CVXLPtrArray& a) {
                fill(a, 3);
                a.reserve(5);
            },
            5, {1, 2, 3}},
        {"reserve at or below the count does nothing",
            [&](CVXLPtrArray& a) {
                fill(a, 3);
                a.reserve(3);
            },
            10, {1, 2, 3}},
        {"dropFirst moves the rest to the front and fits the storage",
            [&](CVXLPtrArray& a) {
                // Dropping 5 of 12 leaves 7 items, and the expected capacity of 7 shows the
                // storage is cut to exactly the remaining count.
                fill(a, 12);
                EXPECT_TRUE(a.dropFirst(5));
            },
            7, range(6, 12)},
        {"dropFirst 0 only fits the storage",
            [&](CVXLPtrArray& a) {
                fill(a, 4);
                EXPECT_TRUE(a.dropFirst(0));
            },
            4, range(1, 4)},
        {"dropFirst of the count leaves no spare slot",
            [&](CVXLPtrArray& a) {
                // Dropping every item leaves capacity 0, the same as after clear().
                fill(a, 4);
                EXPECT_TRUE(a.dropFirst(4));
            },
            0, {}},
        {"dropFirst above the count is refused",
            [&](CVXLPtrArray& a) {
                // Asking for more than the count fails and leaves both items and the default
                // capacity of 10 untouched.
                fill(a, 4);
                EXPECT_FALSE(a.dropFirst(5));
            },
            10, range(1, 4)},
        {"clear frees the storage",
            [&](CVXLPtrArray& a) {
                fill(a, 4);
                a.clear();
            },
            0, {}},
        {"insertion after clear grows from nothing",
            [&](CVXLPtrArray& a) {
                a.clear();
                fill(a, 1);
            },
            10, {1}},
        {"reserveMore within the spare slots keeps the storage",
            [&](CVXLPtrArray& a) {
                fill(a, 4);
                EXPECT_TRUE(a.reserveMore(6));
            },
            10, range(1, 4)},
        {"reserveMore past a full storage grows by half the count",
            [&](CVXLPtrArray& a) {
                // Count 20 fills capacity 20 exactly, so one more slot grows by 20 / 2 to 30.
                fill(a, 20);
                EXPECT_TRUE(a.reserveMore(1));
            },
            30, range(1, 20)},
        {"reserveMore of more than half the count grows to fit them",
            [&](CVXLPtrArray& a) {
                // Count 12 in capacity 20 has 8 spare; 15 exceeds both that and half the count
                // (6), so capacity becomes 12 + 15 = 27.
                fill(a, 12);
                EXPECT_TRUE(a.reserveMore(15));
            },
            27, range(1, 12)},
        {"reserveMore on no storage makes exactly the slots asked",
            [&](CVXLPtrArray& a) {
                // After clear() the storage is 0, so reserveMore gives exactly 3 and the following
                // three appends need no growth.
                a.clear();
                EXPECT_TRUE(a.reserveMore(3));
                fill(a, 3);
            },
            3, range(1, 3)},
    };
    // Each case gets a fresh array, so no case depends on storage left by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLPtrArray array;
        c.run(array);
        EXPECT_EQ(array.capacity(), c.capacity);
        EXPECT_EQ(ids(array), c.content);
    }
}

TEST_F(VXLPtrArrayItems, InsertAndRemoveAtBothEndsAndInTheMiddle)
{
    struct Case {
        int index;
        std::vector<int> after;
    };
    // Indexes 0 to 3 place item 9 before the given slot; the last two rows show that -1 and any
    // index past the count append.
    const Case inserts[] = {
        {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}}, {3, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}},
        {8, {1, 2, 3, 9}}, // -1 and count + 5 append
    };
    for (const Case& c : inserts) {
        SCOPED_TRACE(c.index);
        CVXLPtrArray array;
        fill(array, 3);
        EXPECT_EQ(array.insertAt(&items[8], c.index), 1);
        EXPECT_EQ(ids(array), c.after);
    }

    struct Removal {
        int index;
        int result;
        std::vector<int> after;
    };
    // Indexes at or past the count, and negative ones, return 0 and change nothing.
    const Removal removals[] = {
        {0, 1, {2, 3}},
        {1, 1, {1, 3}},
        {2, 1, {1, 2}},
        {3, 0, {1, 2, 3}},
        {-1, 0, {1, 2, 3}},
    };
    for (const Removal& c : removals) {
        SCOPED_TRACE(c.index);
        CVXLPtrArray array;
        fill(array, 3);
        EXPECT_EQ(array.removeAt(c.index), c.result);
        EXPECT_EQ(ids(array), c.after);
        // The freed slot reads null again, not the moved item.
        EXPECT_EQ(array.at(static_cast<int>(array.count())), nullptr);
    }
}

TEST_F(VXLPtrArrayItems, LookupsAndRemovalByItem)
{
    CVXLPtrArray array;
    // An empty array reports -1 from lastNonNull.
    EXPECT_EQ(array.lastNonNull(), -1);
    array.setAt(&items[0], 1);
    array.setAt(&items[1], 2);
    array.setAt(&items[0], 3);
    // Setting null at index 5 still extends the count to 6, so lastNonNull has to skip the
    // trailing null slots to reach 3.
    array.setAt(nullptr, 5);
    EXPECT_EQ(ids(array), (std::vector<int> {0, 1, 2, 1, 0, 0}));
    EXPECT_EQ(array.lastNonNull(), 3);
    EXPECT_EQ(array.indexOf(&items[0]), 1);
    EXPECT_EQ(array.indexOf(&items[5]), -1);
    EXPECT_EQ(array.at(-1), nullptr);
    EXPECT_EQ(array.at(6), nullptr);
    EXPECT_FALSE(array.setAt(&items[0], -1));

    EXPECT_EQ(array.remove(&items[0]), 1); // the first of two
    EXPECT_EQ(ids(array), (std::vector<int> {0, 2, 1, 0, 0}));
    EXPECT_EQ(array.remove(&items[5]), 0);
}

TEST(VXLPtrArray, RemoveGoesThroughTheOverridableRemoveAt)
{
    // Overrides removeAt to log each index it receives, so the test can see that remove(item)
    // reaches it through the virtual call.
    struct Recording : CVXLPtrArray {
        int removeAt(int index) override
        {
            removed.push_back(index);
            return CVXLPtrArray::removeAt(index);
        }
        std::vector<int> removed;
    };
    PtrItem a(1), b(2);
    Recording array;
    array.insertAt(&a, -1);
    array.insertAt(&b, -1);
    // b sits at index 1, so remove(&b) should call removeAt exactly once, with 1.
    EXPECT_EQ(array.remove(&b), 1);
    EXPECT_EQ(array.removed, std::vector<int> {1});
}

TEST(VXLPtrArray, DeleteAllDeletesEachItemOnceAndEmpties)
{
    struct Counted : CVXLObject {
        explicit Counted(int* dtors)
            : dtors(dtors)
        {
        }
        ~Counted() override { ++*dtors; }
        int* dtors;
    };
    int dtors = 0;
    CVXLPtrArray array;
    for (int i = 0; i < 3; ++i)
        array.insertAt(new Counted(&dtors), -1);
    // Adds null slots 3 to 5 so deleteAll meets nulls among the owned items; three destructor
    // calls means only the three Counted objects are deleted.
    array.setAt(nullptr, 5);
    array.deleteAll();
    EXPECT_EQ(dtors, 3);
    EXPECT_EQ(array.count(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
}

// Adopted items are read where they lie, a removal takes one out there, and
// whatever needs other storage moves them into a block of the array's own,
// leaving the caller's as it was; neither frees the caller's storage.
TEST_F(VXLPtrArrayItems, AdoptedItemsAreReadWhereTheyLieUntilTheStorageMoves)
{
    struct Case {
        const char* what;
        std::function<void(CVXLPtrArray&)> run;
        std::vector<int> content;
        bool moved;
    };
    // moved says whether the case makes the array copy the items into its own storage; false means
    // the array still reads the caller's block.
    const Case cases[] = {
        {"as adopted", [](CVXLPtrArray&) {}, {1, 2, 3}, false},
        {"a removal", [](CVXLPtrArray& a) { a.removeAt(0); }, {2, 3}, false},
        {"an insertion", [&](CVXLPtrArray& a) { a.insertAt(&items[8], 1); }, {1, 9, 2, 3}, true},
        {"room made", [](CVXLPtrArray& a) { a.reserveMore(1); }, {1, 2, 3}, true},
        {"a slot set past the end", [&](CVXLPtrArray& a) { a.setAt(&items[4], 3); }, {1, 2, 3, 5}, true},
        {"the first two dropped", [](CVXLPtrArray& a) { a.dropFirst(2); }, {3}, true},
        {"cleared", [](CVXLPtrArray& a) { a.clear(); }, {}, true},
    };
    for (const Case& c : cases) {
        // A zero word in front, where a block of the heap's has its guard.
        CVXLObject* storage[] = {nullptr, &items[0], &items[1], &items[2]};
        CVXLPtrArray array;
        // Adopts the three pointers after the guard word, so the array starts reading at
        // storage[1].
        array.adopt(storage + 1, 3);
        c.run(array);
        EXPECT_EQ(ids(array), c.content) << c.what;
        if (c.moved) {
            EXPECT_EQ(std::vector<CVXLObject*>(storage, storage + 4),
                (std::vector<CVXLObject*> {nullptr, &items[0], &items[1], &items[2]}))
                << c.what;
        } else {
            // Overwriting the caller's slot must show up through the array, which proves the array
            // still reads that block in place.
            storage[1] = &items[6];
            EXPECT_EQ(ids(array).front(), 7) << c.what;
        }
    }
}

TEST(VXLPtrArray, GrowthPastTheLargestStorageIsRefused)
{
    PtrItem a;
    CVXLPtrArray array;
    // Index 0x7FFFFFFF would need more slots than allowed; like the two reserve calls below, it is
    // refused with no partial growth.
    EXPECT_FALSE(array.setAt(&a, 0x7FFFFFFF));
    EXPECT_FALSE(array.reserve(CVXLPtrArray::kMaxSlots + 1));
    EXPECT_FALSE(array.reserveMore(CVXLPtrArray::kMaxSlots + 1));
    EXPECT_EQ(array.count(), 0u);
    // 10 is the default capacity of a new array, unchanged by the three refused calls.
    EXPECT_EQ(array.capacity(), 10u);
}

TEST_F(VXLPtrArrayItems, IteratorWalksBothWaysAndEndsOnEitherSide)
{
    CVXLPtrArray array;
    fill(array, 3);

    std::vector<int> forward;
    for (CVXLPtrArrayIterator it = array.begin(); it != array.end(); it.advance())
        forward.push_back(static_cast<PtrItem*>(it.deref())->id);
    EXPECT_EQ(forward, (std::vector<int> {1, 2, 3}));

    std::vector<int> backward;
    CVXLPtrArrayIterator it = array.begin();
    // last() moves to the final item and retreat() steps back, reaching the atEnd state after
    // index 0 rather than wrapping.
    for (it.last(); !it.atEnd(); it.retreat())
        backward.push_back(static_cast<PtrItem*>(it.current())->id);
    EXPECT_EQ(backward, (std::vector<int> {3, 2, 1}));
    EXPECT_EQ(it.current(), nullptr); // stepped back from index 0

    it.first();
    EXPECT_TRUE(it.equals(array.begin()));
    CVXLPtrArrayIterator past = array.end();
    EXPECT_TRUE(past.atEnd());
    EXPECT_EQ(past.current(), nullptr);

    CVXLPtrArray other;
    fill(other, 3);
    // Iterators compare the array they walk as well as their index, so begin() of two arrays
    // differs.
    EXPECT_TRUE(array.begin() != other.begin()); // same index, other array

    CVXLPtrArray empty;
    CVXLPtrArrayIterator e = empty.begin();
    // On an empty array both first() and last() land at the end, and deref yields null instead of
    // reading a slot.
    e.first();
    EXPECT_TRUE(e.atEnd());
    e.last();
    EXPECT_TRUE(e.atEnd());
    EXPECT_EQ(e.deref(), nullptr);
}

} // namespace
