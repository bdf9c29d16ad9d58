#include "engine/media/LocalMediaManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLNamedRequest.h"
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/media/VXLAlbumSummaryRequest.h"
#include "engine/media/VXLLocalMediaRequest.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaItemRecord.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "platform/media/Image.h"
#include "tests/core/platform/RecordingSinks.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/FileStoreFixture.h"
#include "tests/support/FolderMediaSource.h"
#include "tests/support/HeapGate.h"
#include "tests/support/JpegFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kReply = 77;
constexpr const char* kPhoneFolder = "My Pictures/";
constexpr const char* kCardFolder = "Storage Card/Pictures/";

// The manager, with a heap gate refusing from a given request on around the
// events gateWhen picks.
struct HeapGatedManager : CLocalMediaManager {
    void onEvent(CVXLEvent* event) override
    {
        if (!gateWhen || !gateWhen(event))
            return CLocalMediaManager::onEvent(event);
        HeapGate gate(refuseFrom);
        CLocalMediaManager::onEvent(event);
        refused = refused || gate.refused;
    }
    std::function<bool(const CVXLEvent*)> gateWhen;
    std::uint64_t refuseFrom = ~0ull;
    bool refused = false;
};

// A phone store (id 1, kind 1, the default) and a card store (id 2, kind 2)
// over folders of the device root, the engine's file store and the two
// managers, started as the Client starts them.
struct LocalMediaRig : FileStoreFixture, CLocalMediaManager::Owner, CVXLMediaStoreManager::Owner {
    FolderMediaSource source {
        {{1, "Phone", 1, true, "\\My Pictures"}, {2, "Card", 2, false, "\\Storage Card\\Pictures"}}};
    CVXLFileStoreManager files;
    CVXLMediaStoreManager stores;
    HeapGatedManager manager;
    TraceJob requester {"requester"};
    CVXLPlatformMediaSource* media;
    // Where requests go: the manager, or another over the same root.
    CVXLEventHandler* target = &manager;
    // Uploads waiting elsewhere: an import keeps the record's pending count.
    bool uploadsWaiting = false;

    // Over another media source when one is given.
    explicit LocalMediaRig(CVXLPlatformMediaSource* other = nullptr)
        : media(other ? other : &source)
    {
        root.makeFolder(kPhoneFolder);
        root.makeFolder(kCardFolder);
        files.setFileStore(&store);
        stores.setOwner(this);
        manager.setOwner(this);
        driver.attach(&files);
        driver.attach(&manager);
        driver.attach(&stores);
        driver.attach(&requester);
        driver.runUntilIdle();
    }

    CVXLPlatformMediaSource* mediaSource() override { return media; }
    CVXLMediaStoreManager* mediaStoreManager() override { return &stores; }
    CVXLEventHandler* fileStoreManager() override { return &files; }
    bool uploadsPending() override { return uploadsWaiting; }

    void picture(const std::string& name, const std::string& bytes = "picture bytes")
    {
        root.writeFile(std::string(kPhoneFolder) + name, bytes);
    }

    // The result of the answer, or -1 when none came.
    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(target, &request);
        driver.runUntilIdle(100000);
        return requester.results.size() > before ? requester.results.back() : -1;
    }

    // Imports the item at an index of the phone store; the item (or null)
    // goes to `item`.
    std::int32_t importAt(std::int32_t index, std::unique_ptr<CVXLMediaItem>* item, std::int32_t store = 1,
        std::uint32_t flags = CVXLLocalMediaRequest().flags())
    {
        CVXLLocalMediaRequest request(kEventMediaItemAt, kReply);
        request.location().setByNumber(true);
        request.location().setNumber(store);
        request.setFlags(flags);
        request.index = index;
        const std::int32_t result = send(request);
        item->reset(request.item);
        return result;
    }

    // Saves the item's record; `packedLocation` names where an item whose
    // location text is its uid was listed from.
    std::int32_t save(CVXLMediaItem& item, std::uint32_t packedLocation = 0)
    {
        CVXLLocalMediaRequest request(kEventMediaItemSave, kReply);
        request.item = &item;
        request.packedLocation = packedLocation;
        return send(request);
    }

    // Leaves the item as an upload's reply does: its uid is its location
    // text, its upload time set and its pending count lowered.
    static void uploaded(CVXLMediaItem& item, const char* uid)
    {
        item.setUid(uid);
        item.setLocation(uid);
        item.setUploadTime(1800000123);
        item.decCounter();
    }

    std::int32_t remove(const char* name, std::uint32_t packedLocation = 0x10003)
    {
        CVXLLocalMediaRequest request(kEventLocalDeleteItem, kReply);
        request.setName(name);
        request.packedLocation = packedLocation;
        return send(request);
    }
};

TEST(LocalMediaManager, RecordNamesCarryThePackedLocation)
{
    EXPECT_STREQ(
        CLocalMediaManager::recordName("IMG_0001.jpg", 0x10003, ".md").c_str(), "IMG_0001.jpg-10003.md");
    EXPECT_STREQ(CLocalMediaManager::recordName("clip.3gp", 0x20004, ".au").c_str(), "clip.3gp-20004.au");
    EXPECT_STREQ(CLocalMediaManager::recordName("x.jpg", 0xABCD0003, ".md").c_str(), "x.jpg-ABCD0003.md");
}

// Item 0 after item 0 starts the enumeration again; item 1 after item 0
// goes on with the next name; a failed step starts the next import over.
TEST(LocalMediaManager, ImportsByIndexContinuingOrRestartingTheEnumeration)
{
    LocalMediaRig rig;
    rig.picture("a.jpg", "aaaa");
    rig.picture("b.jpg", "bbbbbb");
    rig.root.writeFile(std::string(kPhoneFolder) + "c.3gp", "video");
    struct Step {
        std::int32_t index;
        std::int32_t result;
        const char* id;
        int firstCalls;
        int nextCalls;
    };
    const Step steps[] = {
        {0, 0, "a.jpg", 1, 0},
        {0, 0, "a.jpg", 2, 0},
        {1, 0, "b.jpg", 2, 1},
        {2, 0, "c.3gp", 2, 2},
        // No item 5: the media source's 23 is passed on.
        {5, 23, nullptr, 3, 5},
        {1, 0, "b.jpg", 4, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        std::unique_ptr<CVXLMediaItem> item;
        EXPECT_EQ(rig.importAt(s.index, &item), s.result);
        EXPECT_EQ(rig.source.firstNameCalls, s.firstCalls);
        EXPECT_EQ(rig.source.nextNameCalls, s.nextCalls);
        if (!s.id) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->id().c_str(), s.id);
        EXPECT_STREQ(item->location().c_str(), "10003");
        EXPECT_EQ(item->isImage(), std::string(s.id) != "c.3gp");
        EXPECT_TRUE(item->mediaRef().get() != nullptr);
        EXPECT_FALSE(item->isModified());
    }
}

// Two readers of different stores, or of one store with different listing
// options, take turns: the next index goes on only with the walk of the same
// store and options, or it would name the other walk's item.
TEST(LocalMediaManager, ImportsOfAnotherStoreOrOtherOptionsStartTheirOwnWalk)
{
    LocalMediaRig rig;
    rig.picture("a.jpg");
    rig.picture("b.jpg");
    rig.root.writeFile(std::string(kCardFolder) + "x.jpg", "x");
    rig.root.writeFile(std::string(kCardFolder) + "y.jpg", "y");
    struct Step {
        std::int32_t store;
        std::uint32_t flags;
        std::int32_t index;
        const char* id;
        const char* location;
    };
    const Step steps[] = {
        {1, 3, 0, "a.jpg", "10003"},
        {2, 3, 1, "y.jpg", "20004"},
        {1, 3, 0, "a.jpg", "10003"},
        {1, 1, 1, "b.jpg", "10003"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.store) + " " + std::to_string(s.flags) + " " + std::to_string(s.index));
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(s.index, &item, s.store, s.flags), 0);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->id().c_str(), s.id);
        EXPECT_STREQ(item->location().c_str(), s.location);
        EXPECT_EQ(rig.source.listingOptions(), s.flags);
    }
}

// Every new picture has no record: it is imported with the defaults.
TEST(LocalMediaManager, ANewPictureWithoutARecordImportsWithDefaults)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg", std::string(1234, 'p'));
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(0, &item), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->id().c_str(), "IMG_0001.jpg");
    EXPECT_EQ(item->size(), 1234);
    EXPECT_EQ(item->width(), -1);
    EXPECT_STREQ(item->uid().c_str(), "");
    EXPECT_EQ(item->pendingCount(), 0);
    EXPECT_FALSE(rig.hostFileExists("IMG_0001.jpg-10003.md"));
}

// The record is written under the item's record name; an independent reader
// of the documented layout reads it back, and the next import loads it.
TEST(LocalMediaManager, SavedRecordsAreReadBackByTheNextImport)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(0, &item), 0);
    item->setTitle("Beach");
    item->setUid("u-42");
    item->setOrientation(3);
    item->setCaptureTime(1700000000);
    item->setLatitude(-12345);
    item->setWidth(640);
    item->setHeight(480);
    item->setTrackedText("note");
    item->setThirdFlag(true);
    ASSERT_TRUE(item->isModified());
    ASSERT_EQ(rig.save(*item), 0);
    EXPECT_FALSE(item->isModified());

    const std::string dump
        = FileStoreFixture::runPython("'" TESSEL_SOURCE_DIR "/tests/peers/md_record_reader.py' '"
            + rig.hostFile("IMG_0001.jpg-10003.md") + "'");
    EXPECT_EQ(dump,
        "id=IMG_0001.jpg\nuid=u-42\ntitle=Beach\nlocation=10003\nname=IMG_0001.jpg\ntracked=note\ninfo=\n"
        "orientation=3\ncapture=1700000000\nupload=0\nlatitude=-12345\nlongitude=0\nwidth=640\nheight=480\n"
        "size=13\npending=0\nonline=0\nthird=1\nfourth=0\naux1=1\naux2=1\n");

    std::unique_ptr<CVXLMediaItem> again;
    ASSERT_EQ(rig.importAt(0, &again), 0);
    EXPECT_STREQ(again->title().c_str(), "Beach");
    EXPECT_STREQ(again->uid().c_str(), "u-42");
    EXPECT_EQ(again->orientation(), 3);
    EXPECT_EQ(again->captureTime(), 1700000000);
    EXPECT_EQ(again->latitude(), -12345);
    EXPECT_EQ(again->width(), 640);
    EXPECT_STREQ(again->trackedText().c_str(), "note");
    EXPECT_TRUE(again->thirdFlag());
}

// A record that cannot be written fails the save and leaves the item
// changed, so that a later save writes it; the file keeps what it held.
TEST(LocalMediaManager, ARecordNotWrittenLeavesTheItemToBeSavedAgain)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(0, &item), 0);
    // A folder in the record's place: the write cannot replace it.
    ASSERT_EQ(::mkdir(rig.hostFile("IMG_0001.jpg-10003.md").c_str(), 0700), 0);
    item->setTrackedText("note");
    ASSERT_TRUE(item->isModified());
    EXPECT_NE(rig.save(*item), 0);
    EXPECT_TRUE(item->isModified());
    CVXLLog::flush();
    EXPECT_NE(
        rig.root.readFile("log/engine.log").find("IMG_0001.jpg-10003.md not written"), std::string::npos);

    ASSERT_EQ(::rmdir(rig.hostFile("IMG_0001.jpg-10003.md").c_str()), 0);
    EXPECT_EQ(rig.save(*item), 0);
    EXPECT_FALSE(item->isModified());
    std::unique_ptr<CVXLMediaItem> again;
    ASSERT_EQ(rig.importAt(0, &again), 0);
    EXPECT_STREQ(again->trackedText().c_str(), "note");
}

// An uploaded item's location text is its uid, yet its record goes under the
// packed location the save names: a fresh manager over the same root (the
// next run) imports it with its uid, upload time and lowered pending count.
// An item whose location is its uid saved without a packed location is not
// saved under a name no import reads.
TEST(LocalMediaManager, AnUploadedItemsRecordIsReadByTheNextImport)
{
    LocalMediaRig rig;
    rig.uploadsWaiting = true;
    rig.picture("IMG_0001.jpg");
    rig.root.writeFile(std::string(kCardFolder) + "IMG_0002.jpg", "card picture");
    struct Case {
        std::int32_t store;
        const char* id;
        const char* uid;
        std::uint32_t packed;
        const char* record;
    } cases[] = {
        {1, "IMG_0001.jpg", "U77", 0x10003, "IMG_0001.jpg-10003.md"},
        {2, "IMG_0002.jpg", "U78", 0x20004, "IMG_0002.jpg-20004.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(0, &item, c.store), 0);
        ASSERT_STREQ(item->id().c_str(), c.id);
        item->setPendingCount(2);
        ASSERT_EQ(rig.save(*item), 0);
        LocalMediaRig::uploaded(*item, c.uid);
        ASSERT_EQ(rig.save(*item, c.packed), 0);
        EXPECT_TRUE(rig.hostFileExists(c.record));
        EXPECT_FALSE(
            rig.hostFileExists(std::string(c.id) + "-" + c.uid + CVXLMediaItemRecord::kRecordSuffix));
    }

    CLocalMediaManager fresh;
    fresh.setOwner(&rig);
    rig.driver.attach(&fresh);
    rig.driver.runUntilIdle();
    rig.target = &fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("next run: ") + c.id);
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(0, &item, c.store), 0);
        ASSERT_STREQ(item->id().c_str(), c.id);
        EXPECT_STREQ(item->uid().c_str(), c.uid);
        EXPECT_EQ(item->uploadTime(), 1800000123);
        EXPECT_EQ(item->pendingCount(), 1);
    }

    CVXLMediaItem stranger;
    stranger.setId("IMG_0003.jpg");
    stranger.setUid("U79");
    stranger.setLocation("U79");
    EXPECT_NE(rig.save(stranger), 0);
    EXPECT_FALSE(rig.hostFileExists("IMG_0003.jpg-U79.md"));
    fresh.stop();
    rig.driver.runUntilIdle();
}

// The phone and the card each hold a picture of the same name. One is
// uploaded while the other is imported (the user browses the other store
// during the upload): the uploaded one's record, named by the save's packed
// location, gets its uid; the other's record is untouched, and both import
// again as saved.
TEST(LocalMediaManager, AnUploadedItemsSaveKeepsToItsOwnStoreWhenTheOtherHoldsItsName)
{
    struct Case {
        const char* name;
        std::int32_t uploadedStore;
        std::uint32_t uploadedPacked;
        std::int32_t otherStore;
        const char* otherRecord;
    } cases[] = {
        {"phone uploaded", 1, 0x10003, 2, "IMG_0001.jpg-20004.md"},
        {"card uploaded", 2, 0x20004, 1, "IMG_0001.jpg-10003.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalMediaRig rig;
        rig.uploadsWaiting = true;
        rig.picture("IMG_0001.jpg");
        rig.root.writeFile(std::string(kCardFolder) + "IMG_0001.jpg", "card picture");
        std::unique_ptr<CVXLMediaItem> uploading;
        ASSERT_EQ(rig.importAt(0, &uploading, c.uploadedStore), 0);
        uploading->setPendingCount(2);
        ASSERT_EQ(rig.save(*uploading), 0);
        std::unique_ptr<CVXLMediaItem> other;
        ASSERT_EQ(rig.importAt(0, &other, c.otherStore), 0);
        ASSERT_STREQ(other->id().c_str(), "IMG_0001.jpg");
        other->setPendingCount(2);
        ASSERT_EQ(rig.save(*other), 0);
        const std::string otherBytes = rig.readHostFile(c.otherRecord);
        ASSERT_FALSE(otherBytes.empty());
        // The other store's picture was imported last, after the upload began.
        ASSERT_EQ(rig.importAt(0, &other, c.otherStore), 0);

        LocalMediaRig::uploaded(*uploading, "U77");
        ASSERT_EQ(rig.save(*uploading, c.uploadedPacked), 0);
        EXPECT_EQ(rig.readHostFile(c.otherRecord), otherBytes);

        std::unique_ptr<CVXLMediaItem> again;
        ASSERT_EQ(rig.importAt(0, &again, c.uploadedStore), 0);
        EXPECT_STREQ(again->uid().c_str(), "U77");
        EXPECT_EQ(again->uploadTime(), 1800000123);
        EXPECT_EQ(again->pendingCount(), 1);
        ASSERT_EQ(rig.importAt(0, &again, c.otherStore), 0);
        EXPECT_STREQ(again->uid().c_str(), "");
        EXPECT_EQ(again->uploadTime(), 0);
        EXPECT_EQ(again->pendingCount(), 2);
    }
}

// An item named with its store (as the upload managers name it) is imported
// from that store; a card item's record carries the card's location.
TEST(LocalMediaManager, ImportsByLocationAndNameFromEitherStore)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    rig.root.writeFile(std::string(kCardFolder) + "IMG_0002.jpg", "card picture");
    struct Case {
        const char* name;
        std::uint32_t location;
        std::int32_t result;
        const char* record;
    };
    for (const Case& c : {Case {"IMG_0001.jpg", 0x10003, 0, "IMG_0001.jpg-10003.md"},
             Case {"IMG_0002.jpg", 0x20004, 0, "IMG_0002.jpg-20004.md"},
             Case {"IMG_0002.jpg", 0x10003, 8, nullptr}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.location));
        CVXLLocalMediaRequest request(kEventLocalImportByName, kReply);
        request.setName(c.name);
        request.packedLocation = c.location;
        EXPECT_EQ(rig.send(request), c.result);
        std::unique_ptr<CVXLMediaItem> item(request.item);
        if (!c.record) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        item->setTitle("saved");
        ASSERT_EQ(rig.save(*item), 0);
        EXPECT_TRUE(rig.hostFileExists(c.record));
    }
}

// A damaged record is logged and the item starts from the defaults; the
// import does not fail.
TEST(LocalMediaManager, ADamagedRecordGivesTheDefaults)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    rig.writeHostFile("IMG_0001.jpg-10003.md", std::string("\x01\xff\xff\xff\x7f", 5));
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(0, &item), 0);
    EXPECT_STREQ(item->id().c_str(), "IMG_0001.jpg");
    EXPECT_EQ(item->width(), -1);
    CVXLLog::flush();
    EXPECT_NE(rig.root.readFile("log/engine.log").find("IMG_0001.jpg-10003.md"), std::string::npos);
}

// A damaged record is kept aside as "<record>.bad" before a save replaces it
// with the defaults and the change. When no copy can be made the save fails
// and leaves the record as it was, until an import manages the copy.
TEST(LocalMediaManager, ADamagedRecordIsKeptAsideBeforeASaveReplacesIt)
{
    const std::string damaged("\x01\xff\xff\xff\x7f", 5);
    const std::string record = "IMG_0001.jpg-10003.md";
    const std::string copy = record + ".bad";
    struct Case {
        const char* what;
        bool copyBlocked; // a folder holds the copy's place
    } cases[] = {{"copy kept", false}, {"copy blocked", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMediaRig rig;
        rig.picture("IMG_0001.jpg");
        rig.writeHostFile(record, damaged);
        if (c.copyBlocked) {
            ASSERT_EQ(::mkdir(rig.hostFile(copy).c_str(), 0700), 0);
            ASSERT_EQ(::mkdir(rig.hostFile(copy + "/x").c_str(), 0700), 0);
        }
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(0, &item), 0);
        item->setTrackedText("note");
        const std::int32_t saved = rig.save(*item);
        CVXLLog::flush();
        const std::string log = rig.root.readFile("log/engine.log");
        if (!c.copyBlocked) {
            EXPECT_EQ(saved, 0);
            EXPECT_NE(rig.readHostFile(record), damaged);
            EXPECT_EQ(rig.readHostFile(copy), damaged);
            EXPECT_NE(log.find("kept as " + copy), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(saved, 0);
        EXPECT_TRUE(item->isModified());
        EXPECT_EQ(rig.readHostFile(record), damaged);
        EXPECT_NE(log.find("saves held"), std::string::npos) << log;
        // Each refused save is said once per held record, not once per save.
        EXPECT_NE(rig.save(*item), 0);
        CVXLLog::flush();
        const std::string refusals = rig.root.readFile("log/engine.log");
        const std::string refused = "save of " + record + " refused";
        const std::size_t first = refusals.find(refused);
        EXPECT_NE(first, std::string::npos) << refusals;
        EXPECT_EQ(refusals.find(refused, first + 1), std::string::npos) << refusals;

        ASSERT_EQ(::rmdir(rig.hostFile(copy + "/x").c_str()), 0);
        ASSERT_EQ(::rmdir(rig.hostFile(copy).c_str()), 0);
        ASSERT_EQ(rig.importAt(0, &item), 0);
        item->setTrackedText("note");
        EXPECT_EQ(rig.save(*item), 0);
        EXPECT_EQ(rig.readHostFile(copy), damaged);
        std::unique_ptr<CVXLMediaItem> again;
        ASSERT_EQ(rig.importAt(0, &again), 0);
        EXPECT_STREQ(again->trackedText().c_str(), "note");
    }
}

// An import whose reading of a damaged record the heap refuses anywhere
// fails, or gives an item whose save keeps the damaged bytes: set aside
// first, or not written over while the record is held. They are never lost.
TEST(LocalMediaManager, ADamagedRecordTheHeapRefusesAnywhereIsNeverSavedOver)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    const std::string damaged("\x01\xff\xff\xff\x7f", 5);
    const std::string record = "IMG_0001.jpg-10003.md";
    const std::string copy = record + ".bad";
    for (bool copyBlocked : {false, true}) {
        for (std::uint64_t refused = 0;; ++refused) {
            SCOPED_TRACE(testing::Message()
                << (copyBlocked ? "copy blocked" : "copy made") << ", refused from " << refused);
            LocalMediaRig rig;
            rig.picture("IMG_0001.jpg");
            rig.writeHostFile(record, damaged);
            if (copyBlocked) {
                ASSERT_EQ(::mkdir(rig.hostFile(copy).c_str(), 0700), 0);
                ASSERT_EQ(::mkdir(rig.hostFile(copy + "/x").c_str(), 0700), 0);
            }
            rig.manager.gateWhen = [](const CVXLEvent* event) {
                return event->kind() == kEventReply && event->requestCode() == kFileRequestRead;
            };
            rig.manager.refuseFrom = refused;
            std::unique_ptr<CVXLMediaItem> item;
            const std::int32_t imported = rig.importAt(0, &item);
            rig.manager.gateWhen = nullptr;
            if (imported == 0) {
                ASSERT_TRUE(item);
                item->setTrackedText("note");
                rig.save(*item);
            }
            // Blocked, the copy's place holds a folder.
            EXPECT_TRUE(
                rig.readHostFile(record) == damaged || (!copyBlocked && rig.readHostFile(copy) == damaged))
                << "imported " << imported;
            // A record saved under a name cut short would never be read again.
            EXPECT_FALSE(rig.hostFileExists("IMG_0001.jpg-.md"));
            if (!rig.manager.refused) {
                EXPECT_EQ(imported, 0);
                break;
            }
        }
    }
}

TEST(LocalMediaManager, DeletesAnswerWithTheMediaSourcesStatus)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    rig.writeHostFile("IMG_0001.jpg-10003.md", "record");
    rig.writeHostFile("IMG_0001.jpg-10003.au", "audio");
    rig.picture("keep.jpg");
    rig.writeHostFile("keep.jpg-10003.md", "record");
    rig.source.refusedDeletes.insert("keep.jpg");
    const std::string phone(kPhoneFolder);

    EXPECT_EQ(rig.remove("IMG_0001.jpg"), 0);
    EXPECT_FALSE(rig.root.exists(phone + "IMG_0001.jpg"));
    EXPECT_FALSE(rig.hostFileExists("IMG_0001.jpg-10003.md"));
    EXPECT_FALSE(rig.hostFileExists("IMG_0001.jpg-10003.au"));

    // A refused delete is reported, and the item keeps its record.
    EXPECT_EQ(rig.remove("keep.jpg"), 1);
    EXPECT_TRUE(rig.root.exists(phone + "keep.jpg"));
    EXPECT_TRUE(rig.hostFileExists("keep.jpg-10003.md"));

    // No record files: still answered.
    rig.picture("bare.jpg");
    EXPECT_EQ(rig.remove("bare.jpg"), 0);
}

// A listing answers every name of its store in one answer, typed when asked
// (an unknown type keeps the source's 2), whichever store was selected and
// wherever the one shared listing stood; an empty store is an empty list.
// Item information that names a packed location looks in that store.
TEST(LocalMediaManager, AListingAnswersAWholeStoreAtOnce)
{
    struct Case {
        std::int32_t store;
        bool withTypes;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {1, true, {"a.jpg image/jpeg", "b.3gp video/3gpp", "c.amr audio/amr", "d.txt 2"}},
        {1, false, {"a.jpg 0", "b.3gp 0", "c.amr 0", "d.txt 0"}},
        {2, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "store " << c.store << (c.withTypes ? " typed" : ""));
        LocalMediaRig rig;
        for (const char* name : {"a.jpg", "b.3gp", "c.amr", "d.txt"})
            rig.picture(name);
        // Another job's listing stands at the end of the phone store.
        CVXLLocalMediaRequest other(kEventLocalMediaRequest, kReply);
        other.location().setByNumber(true);
        other.location().setNumber(1);
        ASSERT_EQ(rig.send(other), 0);
        other.setRequestCode(kEventLocalNextItemName);
        while (rig.send(other) == 0) { }
        CLocalMediaManager::Listing listing(kReply);
        listing.location().setByNumber(true);
        listing.location().setNumber(c.store);
        listing.withTypes = c.withTypes;
        EXPECT_EQ(rig.send(listing), 0);
        std::vector<std::string> got;
        for (const CLocalMediaManager::Listing::Entry& entry : listing.entries)
            got.push_back(std::string(entry.name.c_str()) + " "
                + (entry.mimeType.length() ? entry.mimeType.c_str() : std::to_string(entry.typeResult)));
        EXPECT_EQ(got, c.entries);
    }

    LocalMediaRig rig;
    rig.root.writeFile(std::string(kCardFolder) + "z.jpg", "card picture");
    CVXLLocalMediaRequest info(kEventLocalItemInfo, kReply);
    info.setName("z.jpg");
    info.packedLocation = 0x20004;
    EXPECT_EQ(rig.send(info), 0);
    EXPECT_STREQ(info.mimeType.c_str(), "image/jpeg");
}

// Two source jobs are lent; a third lend waits until one comes back.
TEST(LocalMediaManager, AThirdLendWaitsForAJobToComeBack)
{
    LocalMediaRig rig;
    rig.picture("IMG_0001.jpg");
    {
        CVXLLocalMediaRequest select(kEventLocalMediaRequest, kReply);
        ASSERT_EQ(rig.send(select), 0);
    }
    CVXLNamedRequest lends[3] = {{kEventFileStoreOpenForReading, kReply},
        {kEventFileStoreOpenForReading, kReply}, {kEventFileStoreOpenForReading, kReply}};
    for (CVXLNamedRequest& lend : lends)
        lend.fileName = "IMG_0001.jpg";
    EXPECT_EQ(rig.send(lends[0]), 0);
    EXPECT_EQ(rig.send(lends[1]), 0);
    ASSERT_NE(lends[0].job, nullptr);
    ASSERT_NE(lends[1].job, nullptr);
    EXPECT_NE(lends[0].job, lends[1].job);
    EXPECT_EQ(rig.manager.freeJobs(), 0);
    EXPECT_EQ(rig.send(lends[2]), -1);
    EXPECT_TRUE(lends[2].isBusy());
    EXPECT_EQ(rig.source.openStreams, 2);
    // The waiting lend lets other requests through.
    CVXLLocalMediaRequest count(kEventMediaCount, kReply);
    EXPECT_EQ(rig.send(count), 0);
    EXPECT_EQ(count.value, 2u);
    EXPECT_TRUE(lends[2].isBusy());

    CVXLXferJobBase* first = lends[0].job;
    lends[0].job->stop();
    rig.driver.runUntilIdle(100000);
    EXPECT_FALSE(lends[2].isBusy());
    EXPECT_EQ(rig.requester.events.back(), &lends[2]);
    EXPECT_EQ(rig.requester.results.back(), 0);
    EXPECT_EQ(lends[2].job, first);
    EXPECT_EQ(rig.source.openStreams, 2);
    lends[1].job->stop();
    lends[2].job->stop();
    rig.driver.runUntilIdle(100000);
    EXPECT_EQ(rig.manager.freeJobs(), 2);
    EXPECT_EQ(rig.source.openStreams, 0);

    // A stop answers a lend still waiting, and the lent jobs give their
    // streams back.
    for (CVXLNamedRequest& lend : lends)
        rig.requester.post(&rig.manager, &lend);
    rig.driver.runUntilIdle(100000);
    ASSERT_TRUE(lends[2].isBusy());
    rig.manager.stop();
    rig.driver.runUntilIdle(100000);
    EXPECT_FALSE(lends[2].isBusy());
    ASSERT_FALSE(rig.requester.events.empty());
    EXPECT_EQ(rig.requester.events.back(), &lends[2]);
    EXPECT_EQ(rig.requester.results.back(), kResultCancelled);
    EXPECT_EQ(rig.source.openStreams, 0);
}

// Album counts: the built-in's summary (code 119) and 0x8000018 answer with
// the images and videos of the store's album; album by index answers 68 for
// the last store and 23 past it.
TEST(LocalMediaManager, AlbumRequestsAnswerTheCounts)
{
    LocalMediaRig rig;
    rig.picture("a.jpg");
    rig.picture("b.png");
    rig.root.writeFile(std::string(kPhoneFolder) + "c.3gp", "v");
    rig.root.writeFile(std::string(kPhoneFolder) + "d.amr", "s");
    rig.root.writeFile(std::string(kCardFolder) + "e.jpg", "i");

    CVXLAlbumSummaryRequest summary(0x10003);
    EXPECT_EQ(rig.send(summary), 0);
    EXPECT_EQ(summary.itemCount(), 3u);
    EXPECT_EQ(summary.summary(), &summary.album());
    EXPECT_STREQ(summary.album().name().c_str(), "Phone");
    EXPECT_EQ(summary.album().location(), 0x10003u);

    struct Case {
        const char* what;
        std::int32_t store;
        std::uint32_t images;
        std::uint32_t videos;
    };
    for (const Case& c : {Case {"phone", 1, 2, 1}, Case {"card", 2, 1, 0}}) {
        SCOPED_TRACE(c.what);
        CVXLLocalMediaRequest counts(kEventLocalAlbumBySelector, kEventLocalAlbumCountsDone);
        counts.location().setByNumber(true);
        counts.location().setNumber(c.store);
        EXPECT_EQ(rig.send(counts), 0);
        EXPECT_EQ(counts.imageCount, c.images);
        EXPECT_EQ(counts.videoCount, c.videos);
    }

    struct IndexCase {
        std::int32_t index;
        std::int32_t result;
        const char* name;
        std::uint32_t location;
    };
    for (const IndexCase& c :
        {IndexCase {0, 0, "Phone", 0x10003}, IndexCase {1, 68, "Card", 0x20004}, IndexCase {2, 23, "", 0}}) {
        SCOPED_TRACE(c.index);
        CVXLLocalMediaRequest album(kEventMediaAlbumAt, kReply);
        album.index = c.index;
        EXPECT_EQ(rig.send(album), c.result);
        EXPECT_STREQ(album.album.name().c_str(), c.name);
        EXPECT_EQ(album.album.location(), c.location);
    }
}

// Store requests and the codes the manager does not serve: all answered.
TEST(LocalMediaManager, EveryRequestIsAnswered)
{
    LocalMediaRig rig;
    CVXLLocalMediaRequest count(kEventMediaCount, kReply);
    EXPECT_EQ(rig.send(count), 0);
    EXPECT_EQ(count.value, 2u);
    CVXLLocalMediaRequest store(kEventLocalFirstStore, kReply);
    EXPECT_EQ(rig.send(store), 0);
    EXPECT_EQ(store.location().number(), 1);
    store.setRequestCode(kEventLocalNextStore);
    EXPECT_EQ(rig.send(store), 0);
    EXPECT_STREQ(store.location().name().c_str(), "Card");
    EXPECT_EQ(rig.send(store), 1000);

    for (std::int32_t code :
        {std::int32_t(kEventStoreTransferFileOpen), std::int32_t(kEventMediaItemAt + 0x100), 0x8000020}) {
        SCOPED_TRACE(code);
        CVXLLocalMediaRequest other(code, kReply);
        EXPECT_EQ(rig.send(other), 1000);
    }
    // A request of the wrong class under a served code.
    CVXLEvent bare(kEventMediaItemAt, kReply);
    EXPECT_EQ(rig.send(bare), 1000);
    // Item information of a missing item passes the source's status on.
    CVXLLocalMediaRequest info(kEventLocalItemInfo, kReply);
    info.setName("missing.jpg");
    EXPECT_EQ(rig.send(info), 8);
}

// A request that goes with its requester while the manager serves it, or
// while it waits for a pooled job, is not touched again, and the next
// request is served whole.
TEST(LocalMediaManager, ARequestGoneWithItsRequesterIsNotTouchedAgain)
{
    LocalMediaRig rig;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        rig.picture(name);
    auto* gone = new CLocalMediaManager::Listing(kReply);
    gone->location().setByNumber(true);
    gone->location().setNumber(1);
    gone->withTypes = true;
    rig.requester.post(&rig.manager, gone);
    for (int i = 0; i < 20 && !rig.manager.isInProgress(gone); ++i)
        rig.driver.step();
    ASSERT_TRUE(rig.manager.isInProgress(gone));
    delete gone;
    CLocalMediaManager::Listing next(kReply);
    next.location().setByNumber(true);
    next.location().setNumber(1);
    EXPECT_EQ(rig.send(next), 0);
    EXPECT_EQ(next.entries.size(), 3u);
    EXPECT_EQ(rig.requester.resultsOf(kReply), std::vector<std::int32_t> {0});

    CVXLNamedRequest lends[2]
        = {{kEventFileStoreOpenForReading, kReply}, {kEventFileStoreOpenForReading, kReply}};
    for (CVXLNamedRequest& lend : lends) {
        lend.fileName = "a.jpg";
        ASSERT_EQ(rig.send(lend), 0);
    }
    auto* waiting = new CVXLNamedRequest(kEventFileStoreOpenForReading, kReply);
    waiting->fileName = "a.jpg";
    EXPECT_EQ(rig.send(*waiting), -1);
    delete waiting;
    rig.driver.runUntilIdle(100000);
    for (CVXLNamedRequest& lend : lends)
        lend.job->stop();
    rig.driver.runUntilIdle(100000);
    EXPECT_EQ(rig.requester.resultsOf(kReply).size(), 3u);
    EXPECT_EQ(rig.manager.freeJobs(), 2);
    EXPECT_EQ(rig.source.openStreams, 0);
}

} // namespace

namespace {

// The Local Media Manager over the device's own media source: real pictures
// in the phone's and the card's folders are imported, their records saved
// (one in a sub-folder too), and their bytes read back decode as pictures.
TEST(LocalMediaManager, ImportsTheDevicesOwnPictures)
{
    TESSEL_REQUIRE_TOOL(testToolConvert());
    CVXLPlatformMediaSource device;
    LocalMediaRig rig(&device);
    const std::string jpeg = testJpeg(64, 48, 3, 90, [](unsigned y, unsigned char* row) {
        for (unsigned x = 0; x < 64 * 3; ++x)
            row[x] = static_cast<unsigned char>(x * 3 + y);
    });
    ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/beach.jpg", jpeg));
    ASSERT_TRUE(rig.root.makeFolder("My Documents/My Pictures/Trip"));
    ASSERT_TRUE(rig.root.makeFolder("Storage Card/DCIM/100MEDIA"));
    for (const char* made :
        {"My Documents/My Pictures/Trip/map.png", "Storage Card/DCIM/100MEDIA/anim.gif"}) {
        const TestCommandResult run
            = testRunCommand("convert -size 30x20 gradient:red-blue '" + rig.root.hostPath(made) + "' 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
    }
    EXPECT_EQ(rig.stores.getStoreCount(), 2u);

    struct Case {
        std::int32_t store;
        std::int32_t index;
        const char* id;
        const char* file;
        const char* location;
        const char* record;
    } cases[] = {
        {1, 0, "\\My Documents\\My Pictures\\Trip\\map.png", "My Documents/My Pictures/Trip/map.png", "10003",
            "My Documents/My Pictures/Trip/map.png-10003.md"},
        {1, 1, "\\My Documents\\My Pictures\\beach.jpg", "My Documents/My Pictures/beach.jpg", "10003",
            "My Documents/My Pictures/beach.jpg-10003.md"},
        {2, 0, "\\Storage Card\\DCIM\\100MEDIA\\anim.gif", "Storage Card/DCIM/100MEDIA/anim.gif", "20004",
            "Storage Card/DCIM/100MEDIA/anim.gif-20004.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(c.index, &item, c.store), 0);
        ASSERT_NE(item, nullptr);
        const std::string bytes = rig.root.readFile(c.file);
        EXPECT_STREQ(item->id().c_str(), c.id);
        EXPECT_STREQ(item->location().c_str(), c.location);
        EXPECT_EQ(item->size(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_TRUE(item->isImage());
        item->setTitle("seen");
        ASSERT_EQ(rig.save(*item), 0);
        EXPECT_TRUE(rig.hostFileExists(c.record));

        // The item's bytes as the source streams them make a thumbnail.
        CVXLPlatformFileStream* stream = device.openStream();
        ASSERT_NE(stream, nullptr);
        RecordingCallback opened;
        stream->open(item->id().c_str(), 0, &opened);
        RecordingData data;
        stream->read(&data, static_cast<std::uint32_t>(bytes.size()) + 10);
        device.closeStream(stream);
        EXPECT_EQ(opened.values, std::vector<std::uint32_t> {0});
        ASSERT_EQ(data.bytes(), bytes);
        auto image = tessel::media::Image::fromBuffer(
            reinterpret_cast<const std::uint8_t*>(data.bytes().data()), data.bytes().size());
        ASSERT_NE(image, nullptr);
        const auto thumbnail = image->thumbnail(16, 12);
        ASSERT_TRUE(thumbnail.has_value());
        EXPECT_EQ(thumbnail->width(), 16);
    }

    // A listed picture removed before its import is an error, not an item.
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(0, &item), 0);
    ASSERT_EQ(::unlink(rig.root.hostPath("My Documents/My Pictures/beach.jpg").c_str()), 0);
    EXPECT_EQ(rig.importAt(1, &item), static_cast<std::int32_t>(kPlatformNoSuchItem));
    EXPECT_EQ(item, nullptr);
}

} // namespace

namespace {

// A picture directly in the phone's folder is named by its phone path, as
// the composer's media list wants it, however it is asked for; the record
// it had under its file name is still read until one is saved under the
// path. A picture in a sub-folder never had such a name.
TEST(LocalMediaManager, APictureInThePhonesFolderIsNamedByPathAndKeepsItsFormerRecord)
{
    CVXLPlatformMediaSource device;
    LocalMediaRig rig(&device);
    ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/beach.jpg", "beach bytes"));
    ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/Trip/day2.png", "day bytes"));
    auto recordOf = [](const CVXLMediaItem& item) {
        const CVXLByteBuffer bytes = CVXLMediaItemRecord::save(item);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.length());
    };
    CVXLMediaItem kept;
    kept.setId("beach.jpg");
    kept.setUid("u-7");
    kept.setTitle("Kept");
    rig.writeHostFile("beach.jpg-10003.md", recordOf(kept));
    kept.setId("day2.png");
    rig.writeHostFile("day2.png-10003.md", recordOf(kept));

    auto byName = [&](const char* name, std::unique_ptr<CVXLMediaItem>* item) {
        CVXLLocalMediaRequest request(kEventLocalImportByName, kReply);
        request.setName(name);
        request.packedLocation = 0x10003;
        const std::int32_t result = rig.send(request);
        item->reset(request.item);
        return result;
    };
    struct Case {
        const char* asked;
        std::int32_t index;
        const char* id;
        const char* uid;
    } cases[] = {
        {"at index 1", 1, "\\My Documents\\My Pictures\\beach.jpg", "u-7"},
        {"beach.jpg", -1, "\\My Documents\\My Pictures\\beach.jpg", "u-7"},
        {"\\My Documents\\My Pictures\\beach.jpg", -1, "\\My Documents\\My Pictures\\beach.jpg", "u-7"},
        {"at index 0", 0, "\\My Documents\\My Pictures\\Trip\\day2.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(c.index >= 0 ? rig.importAt(c.index, &item) : byName(c.asked, &item), 0);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->id().c_str(), c.id);
        EXPECT_STREQ(item->uid().c_str(), c.uid);
    }
    CVXLLog::flush();
    EXPECT_NE(rig.root.readFile("log/engine.log").find("beach.jpg-10003.md\", kept under its former name"),
        std::string::npos);

    // Saved under its path, the item's own record is read from then on.
    std::unique_ptr<CVXLMediaItem> item;
    ASSERT_EQ(rig.importAt(1, &item), 0);
    item->setTitle("Now");
    ASSERT_EQ(rig.save(*item), 0);
    EXPECT_TRUE(rig.hostFileExists("My Documents/My Pictures/beach.jpg-10003.md"));
    ASSERT_EQ(byName("beach.jpg", &item), 0);
    EXPECT_STREQ(item->title().c_str(), "Now");
    EXPECT_STREQ(item->uid().c_str(), "u-7");
}

// A deleted picture takes the record kept under its former name with it,
// whether or not one was saved under its path since: a new picture of the
// same name starts from the defaults. Another picture's former record stays.
TEST(LocalMediaManager, ADeletedPictureTakesItsFormerRecordWithIt)
{
    for (const bool savedFirst : {false, true}) {
        SCOPED_TRACE(savedFirst ? "saved under its path first" : "not saved since");
        CVXLPlatformMediaSource device;
        LocalMediaRig rig(&device);
        ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/beach.jpg", "beach bytes"));
        ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/sea.jpg", "sea bytes"));
        CVXLMediaItem kept;
        kept.setUid("u-7");
        kept.setTitle("Kept");
        kept.setCaptureTime(1700000000);
        for (const char* name : {"beach.jpg", "sea.jpg"}) {
            kept.setId(name);
            const CVXLByteBuffer bytes = CVXLMediaItemRecord::save(kept);
            rig.writeHostFile(std::string(name) + "-10003.md",
                std::string(reinterpret_cast<const char*>(bytes.data()), bytes.length()));
        }

        std::unique_ptr<CVXLMediaItem> item;
        ASSERT_EQ(rig.importAt(0, &item), 0);
        ASSERT_STREQ(item->id().c_str(), "\\My Documents\\My Pictures\\beach.jpg");
        ASSERT_STREQ(item->uid().c_str(), "u-7");
        if (savedFirst) {
            item->setTitle("Now");
            ASSERT_EQ(rig.save(*item), 0);
            ASSERT_TRUE(rig.hostFileExists("My Documents/My Pictures/beach.jpg-10003.md"));
        }
        EXPECT_EQ(rig.remove(item->id().c_str()), 0);
        EXPECT_FALSE(rig.root.exists("My Documents/My Pictures/beach.jpg"));
        EXPECT_FALSE(rig.hostFileExists("My Documents/My Pictures/beach.jpg-10003.md"));
        EXPECT_FALSE(rig.hostFileExists("beach.jpg-10003.md"));
        EXPECT_TRUE(rig.hostFileExists("sea.jpg-10003.md"));

        ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/beach.jpg", "new beach"));
        ASSERT_EQ(rig.importAt(0, &item), 0);
        EXPECT_STREQ(item->id().c_str(), "\\My Documents\\My Pictures\\beach.jpg");
        EXPECT_STREQ(item->uid().c_str(), "");
        EXPECT_STREQ(item->title().c_str(), "");
        EXPECT_EQ(item->captureTime(), 0);
        EXPECT_EQ(item->size(), 9);
        ASSERT_EQ(rig.importAt(1, &item), 0);
        EXPECT_STREQ(item->uid().c_str(), "u-7");

        // No record under either name: the delete still succeeds.
        ASSERT_TRUE(rig.root.writeFile("My Documents/My Pictures/cove.jpg", "cove bytes"));
        EXPECT_EQ(rig.remove("\\My Documents\\My Pictures\\cove.jpg"), 0);
        EXPECT_FALSE(rig.root.exists("My Documents/My Pictures/cove.jpg"));
    }
}

} // namespace
