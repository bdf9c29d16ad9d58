/*
 * Tests CVXLMediaItem's change tracking, its pending counter, its record save and load, its image
 * flag, its descriptor and updateFrom. Each test builds fresh items and checks results only
 * through public accessors, so no state is shared between tests. The record tests save an item
 * with CVXLMediaItemRecord::save and load the bytes into another item, and the heap test does this
 * under refusing allocations. A width of -1 marks a fresh, unloaded item throughout.
 */
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaItemRecord.h"
#include "engine/media/VXLMediaRef.h"
#include "tests/support/HeapGate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(VXLMediaItem, TrackedValuesMakeTheItemModifiedUntilCommitted)
{
    struct Case {
        const char* what;
        std::function<void(CVXLMediaItem&)> change;
        bool modified;
    };
    // Only location, name and tracked text make the item modified; title and size change a value
    // without marking it. After commit every case reads unmodified again.
    const Case cases[] = {
        {"location", [](CVXLMediaItem& i) { i.setLocation("\\My Documents"); }, true},
        {"name", [](CVXLMediaItem& i) { i.setName("IMG_0001.jpg"); }, true},
        {"tracked text", [](CVXLMediaItem& i) { i.setTrackedText("x"); }, true},
        {"title is not tracked", [](CVXLMediaItem& i) { i.setTitle("Beach"); }, false},
        {"size is not tracked", [](CVXLMediaItem& i) { i.setSize(12); }, false},
    };
    for (const Case& c : cases) {
        CVXLMediaItem item;
        EXPECT_EQ(item.elementType(), 8u);
        c.change(item);
        EXPECT_EQ(item.isModified(), c.modified) << c.what;
        item.commit();
        EXPECT_FALSE(item.isModified()) << c.what;
    }
}

// A decrement at zero leaves the count at zero, so two bumps and then one decrement give exactly
// 1.
TEST(VXLMediaItem, PendingCounterNeverGoesBelowZero)
{
    CVXLMediaItem item;
    item.decCounter();
    EXPECT_FALSE(item.hasPendingCount());
    item.bumpCounter();
    item.bumpCounter();
    item.decCounter();
    EXPECT_EQ(item.pendingCount(), 1);
    item.clearCounter();
    EXPECT_FALSE(item.hasPendingCount());
}

// A record's count may be anything up to the largest int; a bump past it
// must not wrap below 0, or the next save writes a record no load accepts.
TEST(VXLMediaItem, APendingCountAtItsLargestStaysThereAndItsRecordLoads)
{
    // The count is set to the largest int and goes through a save and load first, so the bump is
    // applied to a loaded item.
    CVXLMediaItem stored;
    stored.setId("IMG_0001.jpg");
    stored.setTitle("Beach");
    stored.setPendingCount(0x7FFFFFFF);
    CVXLMediaItem item;
    ASSERT_TRUE(CVXLMediaItemRecord::load(CVXLMediaItemRecord::save(stored), &item));
    item.bumpCounter();
    EXPECT_EQ(item.pendingCount(), 0x7FFFFFFF);
    CVXLMediaItem reloaded;
    EXPECT_TRUE(CVXLMediaItemRecord::load(CVXLMediaItemRecord::save(item), &reloaded));
    EXPECT_EQ(reloaded.title(), "Beach");
    EXPECT_EQ(reloaded.pendingCount(), 0x7FFFFFFF);
    // Decrementing from the ceiling still works: 0x7FFFFFFF becomes 0x7FFFFFFE.
    item.decCounter();
    EXPECT_EQ(item.pendingCount(), 0x7FFFFFFE);
}

// Copies the record's bytes into a string, so EXPECT_EQ compares the whole record, embedded zero
// bytes included, and prints both records on failure.
std::string recordText(const CVXLByteBuffer& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.length());
}

// A record whose texts the heap refused is not damaged: the load says so,
// and never takes it with a text left empty, which the next save would
// write over the user's.
TEST(VXLMediaItem, ARecordTheHeapRefusesIsToldApartFromDamage)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    CVXLMediaItem stored;
    stored.setId("IMG_0001.jpg");
    stored.setUid("u-42");
    stored.setTitle("Beach");
    stored.setName("IMG_0001.jpg");
    stored.setTrackedText("note");
    stored.setInfoText("info");
    stored.setWidth(640);
    const CVXLByteBuffer record = CVXLMediaItemRecord::save(stored);
    // Each pass refuses allocation requests from number `from` onward, one request later than the
    // pass before. The loop ends on the first pass in which no request was refused, which is a
    // load that had all its memory.
    for (std::uint64_t from = 0;; ++from) {
        SCOPED_TRACE("refused from request " + std::to_string(from));
        CVXLMediaItem item;
        bool noMemory = false;
        const auto [loaded, refused]
            = testRefusingFrom(from, [&] { return CVXLMediaItemRecord::load(record, &item, &noMemory); });
        // A load that succeeds must reproduce the record byte for byte, so no text came back
        // empty. A refused load must set noMemory and leave width at its fresh value of -1.
        if (loaded) {
            EXPECT_FALSE(noMemory);
            EXPECT_EQ(recordText(CVXLMediaItemRecord::save(item)), recordText(record)) << "a text lost";
        } else {
            EXPECT_TRUE(noMemory);
            EXPECT_EQ(item.width(), -1) << "the item untouched";
        }
        if (!refused)
            break;
    }
}

TEST(VXLMediaItem, ImageFlagFollowsTheType)
{
    struct Case {
        const char* mimeType;
        bool image;
    };
    // The bare word "image" without a subtype gives false, and a null type is accepted and also
    // gives false.
    const Case cases[] = {{"image/jpeg", true}, {"video/3gpp", false}, {"image", false}, {nullptr, false}};
    for (const Case& c : cases) {
        CVXLMediaItem item;
        item.setIsImage(c.mimeType);
        EXPECT_EQ(item.isImage(), c.image) << (c.mimeType ? c.mimeType : "null");
    }
}

TEST(VXLMediaItem, DescriptorReadsTheReferencesUserValue)
{
    CVXLMediaItem item;
    item.setId("IMG_0001.jpg");
    item.setUid("u-42");
    // With no media reference set, the descriptor's value is 0.
    EXPECT_EQ(item.descriptor().value, 0) << "no media reference";
    CVXLMediaRefHandle handle;
    handle.setValue(2);
    item.setMediaRef(handle);
    const CVXLMediaDescriptor descriptor = item.descriptor();
    EXPECT_EQ(descriptor.value, 2);
    EXPECT_EQ(descriptor.uid, "u-42");
    EXPECT_EQ(descriptor.id, "IMG_0001.jpg");
    // The count of 2 means that both the handle and the item hold the reference.
    EXPECT_EQ(handle.get()->referenceCount(), 2);
}

TEST(VXLMediaItem, UpdateTakesTheValuesOfTheSameIdentityOnly)
{
    CVXLMediaItem known;
    known.setId("a");
    known.setTitle("old");
    CVXLMediaItem incoming;
    incoming.setId("a");
    incoming.setTitle("new");
    incoming.setOrientation(2);
    incoming.setCaptureTime(1700000000);
    incoming.setUploadTime(1700000100);
    incoming.setLatitude(-33);
    incoming.setLongitude(151);
    incoming.setWidth(640);
    incoming.setHeight(480);
    CVXLMediaItem stranger;
    stranger.setId("b");
    stranger.setTitle("other");

    // An item with a different id is rejected with false, and the title stays unchanged.
    EXPECT_FALSE(known.updateFrom(stranger));
    EXPECT_EQ(known.title(), "old");
    EXPECT_TRUE(known.updateFrom(incoming));
    EXPECT_EQ(known.title(), "new");
    EXPECT_EQ(known.orientation(), 2);
    EXPECT_EQ(known.captureTime(), 1700000000);
    EXPECT_EQ(known.uploadTime(), 1700000100);
    EXPECT_EQ(known.latitude(), -33);
    EXPECT_EQ(known.longitude(), 151);
    EXPECT_EQ(known.width(), 640);
    EXPECT_EQ(known.height(), 480);
    // A fresh item reports -1 for width and height, which is also what the refused load above
    // leaves behind.
    CVXLMediaItem fresh;
    EXPECT_EQ(fresh.width(), -1);
    EXPECT_EQ(fresh.height(), -1);
}
