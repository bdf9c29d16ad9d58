/*
 * Exercises CMediaCollection, a cache of media items held by list position under a
 * CMediaCollectionKey, mostly through table-driven cases. Entries come from insert or insertAhead,
 * are pinned with use and unpinned with release, and open changes what a release or close keeps.
 * The tests cover which entry eviction picks, what release and close keep by open state and
 * selection, a sparse position near the int32 limit, and key equality with its media masks.
 */
#include "engine/access/MediaCollection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each call allocates a new item whose id is built from n, so items from separate calls stay
// distinguishable; the pointer is passed straight to insert.
CVXLMediaItem* item(int n)
{
    auto* made = new CVXLMediaItem();
    made->setId(("item" + std::to_string(n)).c_str());
    return made;
}

// An open collection of `count` entries, each used once and released, so
// that position 0 is the least recently used.
void fill(CMediaCollection& collection, int count)
{
    for (int position = 0; position < count; ++position) {
        // Using and releasing in position order sets the recency order, so a later position is
        // always more recent than an earlier one.
        collection.use(collection.insert(position, item(position)));
        collection.release(position);
    }
}

// Inserting past 48 unselected entries: which one goes.
TEST(MediaCollection, EvictionTakesTheLeastRecentlyUsedFreeUnselectedEntry)
{
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::vector<int> inUse;
        std::vector<int> touched; // used and released again, in this order
        int evicted; // -1: none
    };
    // all holds positions 0 to 47. allButFive drops position 5, so the case that pins it leaves 5
    // as the only free entry.
    std::vector<int> all;
    for (int p = 0; p < 48; ++p)
        all.push_back(p);
    std::vector<int> allButFive = all;
    allButFive.erase(allButFive.begin() + 5);
    const Case cases[] = {
        {"oldest goes", {}, {}, {}, 0},
        {"a touched entry is recent", {}, {}, {0}, 1},
        {"selected entries stay", {0, 1}, {}, {}, 2},
        {"entries in use stay", {}, {0, 1, 2}, {}, 3},
        {"the only free one goes though recent", {}, allButFive, {5}, 5},
        {"none when every unselected entry is in use", {}, all, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaCollection collection(CMediaCollectionKey::onlineAlbum("C1", 3));
        collection.open();
        fill(collection, 48);
        for (int p : c.selected) {
            collection.at(p)->selected = true;
            // The replacement sits at 148 or 149, outside the 0 to 48 range checked below. Each
            // selected entry therefore still leaves 48 unselected ones, and the insert at 48 still
            // has to evict.
            collection.insert(48 + p + 100, item(500 + p)); // keeps the unselected count at 48
        }
        for (int p : c.inUse)
            collection.use(collection.at(p));
        for (int p : c.touched) {
            collection.use(collection.at(p));
            collection.release(p);
        }
        // With an eviction, one entry comes in and one goes out, so the count is unchanged; with
        // none, it rises by one.
        const std::uint32_t before = collection.cachedCount();
        collection.use(collection.insert(48, item(48)));
        ASSERT_NE(collection.at(48), nullptr);
        for (int p = 0; p < 48; ++p)
            EXPECT_EQ(collection.at(p) == nullptr, p == c.evicted) << "position " << p;
        EXPECT_EQ(collection.cachedCount(), c.evicted < 0 ? before + 1 : before);
        for (int p : c.selected)
            EXPECT_NE(collection.at(p), nullptr);
    }
}

// What a release to zero does, open or not, selected or not; and what a
// close leaves.
TEST(MediaCollection, ReleaseAndCloseKeepSelectedEntries)
{
    struct Case {
        const char* name;
        bool open;
        bool selected;
        bool keptAfterRelease;
        std::uint16_t usesAfterRelease;
        bool keptAfterClose;
    };
    // Only an open collection keeps an entry whose use count reaches zero. A selected entry there
    // still reports a use count of 1 after the release; without open, both entries are dropped at
    // once.
    const Case cases[] = {
        {"open, unselected", true, false, true, 0, false},
        {"open, selected", true, true, true, 1, true},
        {"not open, unselected", false, false, false, 0, false},
        {"not open, selected", false, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaCollection collection(CMediaCollectionKey::localLocation(1, 3));
        if (c.open)
            collection.open();
        CMediaCollectionEntry* entry = collection.insert(0, item(0));
        entry->selected = c.selected;
        collection.use(entry);
        collection.release(0);
        ASSERT_EQ(collection.at(0) != nullptr, c.keptAfterRelease);
        // Only kept entries go on to close, since at(0) would be null otherwise.
        if (!c.keptAfterRelease)
            continue;
        EXPECT_EQ(collection.at(0)->useCount, c.usesAfterRelease);
        collection.close();
        EXPECT_EQ(collection.at(0) != nullptr, c.keptAfterClose);
    }
}

TEST(MediaCollection, AnEntryInUseOutlivesTheCloseUntilItsRelease)
{
    CMediaCollection collection(CMediaCollectionKey::onlineAlbum("C1", 3));
    collection.open();
    collection.use(collection.insert(0, item(0)));
    // The entry is still pinned by its use, so close does not drop it; the release that follows
    // removes it and empties the cache.
    collection.close();
    ASSERT_NE(collection.at(0), nullptr);
    collection.release(0);
    EXPECT_EQ(collection.at(0), nullptr);
    EXPECT_EQ(collection.cachedCount(), 0u);
}

// Positions run up to a list's count, which the server gives: an entry far
// down holds no room for the positions before it, and one listed ahead goes
// past it.
TEST(MediaCollection, AnEntryFarDownTheListIsHeldAlone)
{
    // kFar + 1 is the largest int32 value, so only one position remains past this entry.
    constexpr std::int32_t kFar = 0x7FFFFFFE;
    CMediaCollection collection(CMediaCollectionKey::onlineAlbum("C7", 3));
    collection.open();
    CMediaCollectionEntry* far = collection.insert(kFar, item(1));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(collection.insert(5, item(2)), nullptr);
    // size is the highest position plus one, while cachedCount counts only the entries held, here
    // 2.
    EXPECT_EQ(collection.size(), kFar + 1);
    EXPECT_EQ(collection.at(kFar), far);
    EXPECT_EQ(collection.at(kFar - 1), nullptr);
    EXPECT_EQ(collection.cachedCount(), 2u);
    EXPECT_EQ(collection.find(far->item), kFar);
    far->selected = true;
    EXPECT_EQ(collection.selectedPositions(), std::vector<std::int32_t> {kFar});
    // Past the end there is room for one more; after it, none.
    CMediaCollectionEntry* ahead = collection.insertAhead(item(3));
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(collection.find(ahead->item), kFar + 1);
    EXPECT_EQ(collection.size(), 0x7FFFFFFF);
    EXPECT_EQ(collection.insertAhead(item(4)), nullptr);
    collection.close();
    // Nothing is pinned, so close drops every entry and size falls back to 0.
    EXPECT_EQ(collection.cachedCount(), 0u);
    EXPECT_EQ(collection.size(), 0);
}

TEST(MediaCollection, KeysAreEqualOnlyWithTheSameKindMaskAndIdentity)
{
    using K = CMediaCollectionKey;
    // Keys match only when kind, mask and every identity argument agree. The last row shows the
    // same string under two kinds is still unequal.
    const struct {
        K a;
        K b;
        bool equal;
    } cases[] = {
        {K::onlineAlbum("C1", 3), K::onlineAlbum("C1", 3), true},
        {K::onlineAlbum("C1", 3), K::onlineAlbum("C1", 7), false},
        {K::onlineAlbum("C1", 3), K::onlineAlbum("C2", 3), false},
        {K::localLocation(1, 3), K::localLocation(1, 3), true},
        {K::localLocation(1, 3), K::localLocation(2, 3), false},
        {K::messageMedia("i1", 0, 0, 2), K::messageMedia("i1", 0, 0, 2), true},
        {K::messageMedia("i1", 0, 0, 2), K::messageMedia("i1", 0, 1, 2), false},
        {K::messageMedia("i1", 0, 0, 0), K::messageMedia("i1", 0, 0, 1), false},
        {K::messageMedia("i1", 0, 0, 2), K::messageMedia("i1", 4, 0, 2), false},
        {K::messageMedia("C1", 0, 0, 0), K::onlineAlbum("C1", 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal);
    // messageMedia's last argument maps to a mask as shown: 0 gives 1, 1 gives 2 and 2 gives 7.
    EXPECT_EQ(K::messageMedia("i1", 0, 0, 0).mediaMask(), 1);
    EXPECT_EQ(K::messageMedia("i1", 0, 0, 1).mediaMask(), 2);
    EXPECT_EQ(K::messageMedia("i1", 0, 0, 2).mediaMask(), 7);
}

} // namespace
