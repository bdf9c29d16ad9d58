#include "engine/access/MediaAccessManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/media/LocalMediaManager.h"
#include "engine/media/OnlineMediaManager.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/messaging/inbound/InboundTestSupport.h"
#include "tests/service/VraxJobRig.h"
#include "tests/support/FolderMediaSource.h"
#include "tests/support/JpegFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kReply = 61;
constexpr const char* kPhoneFolder = "My Pictures/";

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The Media Access Manager over the real local, online and media store
// managers: a phone store (id 1) over a folder of the device root, or the
// media source given, the service protocol job and, once served, the test
// server.
struct AccessRig : VraxJobRig,
                   CMediaAccessManager::Owner,
                   CLocalMediaManager::Owner,
                   CVXLMediaStoreManager::Owner,
                   COnlineMediaManager::Owner {
    FolderMediaSource source {{{1, "Phone", 1, true, "\\My Pictures"}}};
    CVXLPlatformMediaSource* media;
    CVXLMediaStoreManager stores;
    CLocalMediaManager local;
    COnlineMediaManager online;
    CVXLPersStore settingsStore;
    CVXLEventHandler* inbound = nullptr;
    std::vector<std::int32_t> uiCodes;
    CMediaAccessManager manager;

    explicit AccessRig(CVXLPlatformMediaSource* other = nullptr)
        : media(other ? other : &source)
    {
        root.makeFolder(kPhoneFolder);
        stores.setOwner(this);
        local.setOwner(this);
        online.setOwner(this);
        manager.setOwner(this);
        driver.attach(&local);
        driver.attach(&stores);
        driver.attach(&online);
        driver.runUntilIdle();
        registered();
    }
    ~AccessRig()
    {
        if (manager.isActive()) {
            manager.stop();
            driver.runUntilIdle();
        }
    }
    void start()
    {
        driver.attach(&manager);
        driver.runUntilIdle();
    }

    CVXLEventHandler* onlineMediaManager() override { return &online; }
    CVXLEventHandler* localMediaManager() override { return &local; }
    CVXLEventHandler* inboundMessageManager() override { return inbound; }
    CVXLMediaStoreManager* mediaStoreManager() override { return &stores; }
    CVXLPersStore* settings() override { return &settingsStore; }
    void pushUIRequestCode(std::int32_t code) override { uiCodes.push_back(code); }
    CVXLPlatformMediaSource* mediaSource() override { return media; }
    CVXLEventHandler* fileStoreManager() override { return &files; }
    CVXLEventHandler* vraxJob() override { return &job; }
    bool configItem(std::int32_t item, CVXLString* text) override
    {
        if (item != kCfgMediaBrowserWindowSize)
            return false;
        *text = "10";
        return true;
    }

    std::int32_t send(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        const bool answered = pump([&] { return requester.results.size() > before; });
        return answered ? requester.results.back() : kNoAnswer;
    }
    std::int32_t openAlbum(const char* id)
    {
        CMediaOpenAlbumRequest open(kReply);
        open.setFileName(id);
        return send(open);
    }
    std::int32_t openPhone()
    {
        CMediaLocationRequest open(kReply);
        open.setStoreIndex(1);
        return send(open);
    }
    std::int32_t close()
    {
        CMediaAccessBasicRequest close(kMediaClose, kReply);
        return send(close);
    }
    std::int32_t releaseAll()
    {
        CMediaElementRequest release(kMediaRelease, kReply);
        return send(release);
    }
    // A window of the open list; the names (or uids) of the items it got.
    std::int32_t fetch(std::int32_t start, std::uint32_t count, std::vector<std::string>* names = nullptr)
    {
        std::vector<CVXLMediaItem*> items;
        const std::int32_t result = fetchItems(start, count, &items);
        if (names) {
            names->clear();
            for (const CVXLMediaItem* item : items)
                names->push_back(item->uid().length() ? item->uid().c_str() : item->name().c_str());
        }
        return result;
    }
    // A window of the open list, or what a lookup by id gives: the items
    // the manager answered with, a use of each held.
    std::int32_t fetchItems(std::int32_t start, std::uint32_t count, std::vector<CVXLMediaItem*>* items)
    {
        CMediaAccessQuery query(kReply);
        query.bind(0, count);
        query.setPayload(start);
        const std::int32_t result = send(query);
        *items = query.getResultList();
        return result;
    }
    std::int32_t lookupItems(const std::string& id, std::vector<CVXLMediaItem*>* items)
    {
        CMediaAccessQuery query(kReply);
        CVXLMediaDescriptor descriptor;
        descriptor.id = id.c_str();
        query.setDescriptor(descriptor);
        const std::int32_t result = send(query);
        *items = query.getResultList();
        return result;
    }
    CVXLMediaItem* cached(std::int32_t position) const
    {
        const CMediaCollection* list = manager.currentCollection();
        const CMediaCollectionEntry* entry = list ? list->at(position) : nullptr;
        return entry ? entry->item : nullptr;
    }
    // The pictures the rig writes: p000.jpg, p001.jpg, ...
    static std::string pictureName(int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.jpg", n);
        return name;
    }
    void pictures(int count)
    {
        for (int n = 0; n < count; ++n)
            root.writeFile(std::string(kPhoneFolder) + pictureName(n), "picture bytes");
    }
    bool picture(const std::string& name) const
    {
        return exists(root.hostPath(std::string(kPhoneFolder) + name));
    }
    // How many of the first `count` pictures are still there.
    int picturesLeft(int count) const
    {
        int left = 0;
        for (int n = 0; n < count; ++n)
            left += picture(pictureName(n)) ? 1 : 0;
        return left;
    }
    std::string progress() const
    {
        CVXLString value;
        settingsStore.get(kPersProgressCurrent, &value);
        return value.c_str();
    }
};

// A re-opened album is served from the cache: the server sees the first
// album's page once, and the second album's once.
TEST(MediaAccessManager, AReopenedAlbumIsServedFromTheCache)
{
    AccessRig rig;
    rig.start();
    ASSERT_TRUE(rig.serve("items,items"));
    std::vector<std::string> names;
    ASSERT_EQ(rig.openAlbum("C7"), 0);
    ASSERT_EQ(rig.fetch(0, 3, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string> {"U1", "U2", "U3"}));
    ASSERT_EQ(rig.close(), 0);
    ASSERT_EQ(rig.openAlbum("C8"), 0);
    ASSERT_EQ(rig.fetch(0, 3, &names), 0);
    EXPECT_EQ(rig.log().size(), 2u);
    rig.releaseAll();
    rig.close();

    ASSERT_EQ(rig.openAlbum("C7"), 0);
    ASSERT_EQ(rig.fetch(0, 3, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string> {"U1", "U2", "U3"}));
    EXPECT_EQ(rig.log().size(), 2u) << "a second request for C7 reached the server";
    EXPECT_EQ(rig.manager.collectionCount(), 2u);
}

// Selection holds across lists: an item selected in one album shows as
// selected where it is listed again, and the toggle reaches every list.
TEST(MediaAccessManager, SelectionHoldsAcrossCollections)
{
    AccessRig rig;
    rig.start();
    ASSERT_TRUE(rig.serve("items,items"));
    ASSERT_EQ(rig.openAlbum("C7"), 0);
    ASSERT_EQ(rig.fetch(0, 3), 0);
    CVXLMediaItem* u2 = rig.cached(1);
    ASSERT_NE(u2, nullptr);
    rig.manager.toggleSelection(*u2);
    EXPECT_EQ(rig.manager.countSelected(), 1u);
    rig.close();

    ASSERT_EQ(rig.openAlbum("C8"), 0);
    ASSERT_EQ(rig.fetch(0, 3), 0);
    ASSERT_NE(rig.cached(1), nullptr);
    EXPECT_TRUE(rig.manager.currentCollection()->at(1)->selected) << "U2 came in selected";
    EXPECT_EQ(rig.manager.countSelected(), 1u);
    EXPECT_FALSE(rig.manager.isSelected(*rig.cached(0)));
    // Both lists hold U2: the selection list names it once.
    EXPECT_EQ(rig.manager.getSelectionList()->size(), 1u);
    rig.manager.toggleSelection(*rig.cached(1));
    EXPECT_FALSE(rig.manager.isSelected(*rig.cached(1)));
    EXPECT_TRUE(rig.manager.selectedMedia().empty());
}

// The whole-selection flag makes every item count as selected; the
// selected items of a list with it are all its cached items.
TEST(MediaAccessManager, TheWholeSelectionFlag)
{
    AccessRig rig;
    rig.start();
    ASSERT_TRUE(rig.serve("items"));
    ASSERT_EQ(rig.openAlbum("C7"), 0);
    ASSERT_EQ(rig.fetch(0, 3), 0);
    EXPECT_FALSE(rig.manager.isSelected(*rig.cached(2)));
    rig.manager.setSelectionFlag(true);
    EXPECT_TRUE(rig.manager.selectionFlag());
    EXPECT_TRUE(rig.manager.isSelected(*rig.cached(2)));
    CMediaSelection* list = rig.manager.getSelectedItems();
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(rig.manager.currentCollection()->at(0)->useCount, 2);
    list->release();
    EXPECT_EQ(rig.manager.currentCollection()->at(0)->useCount, 1);
    rig.manager.resetSelectionFlag();
    EXPECT_FALSE(rig.manager.isSelected(*rig.cached(2)));
    rig.manager.setSelectionFlag(true);
    rig.manager.clearAllSelections();
    EXPECT_FALSE(rig.manager.selectionFlag());
}

// Closing drops what is not in use; a selected entry keeps one use while
// its list is open and so survives the close.
TEST(MediaAccessManager, ClosingKeepsSelectedEntries)
{
    AccessRig rig;
    rig.pictures(3);
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    ASSERT_EQ(rig.fetch(0, 3), 0);
    rig.manager.toggleSelection(*rig.cached(1));
    ASSERT_EQ(rig.releaseAll(), 0);
    EXPECT_EQ(rig.manager.currentCollection()->at(1)->useCount, 1);
    CMediaCollection* list = rig.manager.currentCollection();
    ASSERT_EQ(rig.close(), 0);
    EXPECT_EQ(list->at(0), nullptr);
    ASSERT_NE(list->at(1), nullptr);
    EXPECT_EQ(list->at(2), nullptr);
    EXPECT_EQ(list->cachedCount(), 1u);
    // Reopened: the selected item is there at once, the others are asked for.
    const int before = rig.source.firstNameCalls + rig.source.nextNameCalls;
    ASSERT_EQ(rig.openPhone(), 0);
    std::vector<std::string> names;
    EXPECT_EQ(rig.fetch(1, 1, &names), 0);
    EXPECT_EQ(names, std::vector<std::string> {"p001.jpg"});
    EXPECT_EQ(rig.source.firstNameCalls + rig.source.nextNameCalls, before);
}

// 49 items of a location in use: nothing to evict, the cache grows. Once
// released, the 50th evicts the least recently used unselected one.
TEST(MediaAccessManager, EvictionAtFortyEight)
{
    struct Case {
        const char* name;
        bool releaseFirst;
        int selected; // -1: none
        int evicted; // -1: none
        std::uint32_t cachedAfter;
    };
    const Case cases[] = {
        {"all in use: none evicted", false, -1, -1, 50},
        {"released: the oldest goes", true, -1, 0, 49},
        {"a selected oldest stays, the next goes", true, 0, 1, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessRig rig;
        rig.pictures(50);
        rig.start();
        ASSERT_EQ(rig.openPhone(), 0);
        ASSERT_EQ(rig.fetch(0, 49), 0);
        EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), 49u);
        if (c.selected >= 0)
            rig.manager.toggleSelection(*rig.cached(c.selected));
        if (c.releaseFirst)
            rig.releaseAll();
        std::vector<std::string> names;
        ASSERT_EQ(rig.fetch(49, 1, &names), 0);
        EXPECT_EQ(names, std::vector<std::string> {"p049.jpg"});
        for (int p = 0; p < 49; ++p)
            EXPECT_EQ(rig.cached(p) == nullptr, p == c.evicted) << p;
        EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), c.cachedAfter);
    }
}

// Deleting local media walks a real folder: the selection, or the whole
// location; each delete counts; a refused delete ends the walk with its
// result and is not counted; an item the source says it removed but still
// lists ends the walk over the location with 1000 and is logged; the caches
// are emptied after.
TEST(MediaAccessManager, LocalDeleteWalksTheFolder)
{
    struct Case {
        const char* name;
        bool whole;
        std::vector<int> selected;
        std::string refused;
        std::string kept;
        std::int32_t result;
        std::vector<bool> left; // p000..p004 after
        const char* progress;
    };
    const Case cases[] = {
        {"selection", false, {1, 3}, "", "", 0, {true, false, true, false, true}, "2"},
        {"whole location", true, {}, "", "", 0, {false, false, false, false, false}, "5"},
        {"refused in the selection", false, {0, 2, 4}, "p002.jpg", "",
            static_cast<std::int32_t>(kPlatformDeleteFailed), {false, true, true, true, true}, "1"},
        {"refused in the location", true, {}, "p003.jpg", "",
            static_cast<std::int32_t>(kPlatformDeleteFailed), {false, false, false, true, true}, "3"},
        {"still listed after its delete", true, {}, "", "p002.jpg", kResultFailed,
            {false, false, true, true, true}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessRig rig;
        rig.pictures(5);
        if (!c.refused.empty())
            rig.source.refusedDeletes.insert(c.refused);
        if (!c.kept.empty())
            rig.source.keptDeletes.insert(c.kept);
        rig.start();
        ASSERT_EQ(rig.openPhone(), 0);
        ASSERT_EQ(rig.fetch(0, 5), 0);
        for (int p : c.selected)
            rig.manager.toggleSelection(*rig.cached(p));
        CMediaElementRequest remove(kMediaDeleteLocalItems, kReply);
        remove.setRefresh(c.whole);
        EXPECT_EQ(rig.send(remove), c.result);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(rig.picture(AccessRig::pictureName(p)), c.left[p]) << AccessRig::pictureName(p);
        EXPECT_EQ(rig.progress(), c.progress);
        EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), 0u);
        EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
        if (!c.kept.empty()) {
            CVXLLog::flush();
            EXPECT_NE(rig.root.readFile("log/engine.log").find("\"" + c.kept + "\" is still there"),
                std::string::npos);
        }
    }
}

// A move, an online delete or a local delete that succeeds empties the
// current list and leaves it counted as not open, so the items fetched into
// it again go with their last use; a copy, or a refused move, keeps it. The
// screen's own list of the selection, which the request works on, and the
// manager's list of every selection are emptied with it.
TEST(MediaAccessManager, AChangeThatTakesItemsAwayEmptiesTheListAndItsOpens)
{
    struct Case {
        const char* name;
        std::int32_t code;
        const char* reply; // the server's, for an online album; "" a phone list
        std::int32_t result;
        std::uint32_t cached;
        std::uint32_t opens;
    };
    const Case cases[] = {
        {"copy", kMediaCopyItems, "done", 0, 3, 1},
        {"move", kMediaMoveItems, "done", 0, 0, 0},
        {"online delete", kMediaDeleteOnlineItems, "done", 0, 0, 0},
        {"refused move", kMediaMoveItems, "error-info280", kResultNetworkNotice, 3, 1},
        {"local delete", kMediaDeleteLocalItems, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessRig rig;
        rig.pictures(3);
        rig.start();
        const bool online = *c.reply != 0;
        if (online) {
            ASSERT_TRUE(rig.serve(std::string("items,") + c.reply));
            ASSERT_EQ(rig.openAlbum("C7"), 0);
        } else {
            ASSERT_EQ(rig.openPhone(), 0);
        }
        ASSERT_EQ(rig.fetch(0, 3), 0);
        rig.manager.toggleSelection(*rig.cached(1));
        CMediaSelection* mine = rig.manager.getSelectedItems();
        const CMediaSelection* every = rig.manager.getSelectionList();
        CMediaAlbumOperationRequest copyOrMove(kReply);
        copyOrMove.destination = "C8";
        copyOrMove.setFlag(c.code == kMediaMoveItems ? 1 : 0);
        CMediaElementRequest remove(c.code, kReply);
        const bool transfer = c.code == kMediaCopyItems || c.code == kMediaMoveItems;
        CMediaAccessRequest& request = transfer ? static_cast<CMediaAccessRequest&>(copyOrMove) : remove;
        request.setSelection(mine);
        EXPECT_EQ(rig.send(request), c.result);
        const CMediaCollection* list = rig.manager.currentCollection();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->cachedCount(), c.cached);
        EXPECT_EQ(list->openCount(), c.opens);
        const std::size_t left = c.cached != 0 ? 1 : 0;
        EXPECT_EQ(mine->size(), left);
        EXPECT_EQ(every->size(), left);
        for (mine->reset(); !mine->done(); mine->next())
            EXPECT_STREQ(mine->current().identity.c_str(), online ? "U2" : "p001.jpg");
        mine->release();
        if (left != 0) {
            EXPECT_EQ(list->at(1)->useCount, 1);
        }
        if (c.opens != 0 || online)
            continue;
        // Fetched again: the list holds the items while they are used.
        std::vector<std::string> names;
        ASSERT_EQ(rig.fetch(0, 2, &names), 0);
        EXPECT_EQ(names, (std::vector<std::string> {"p000.jpg", "p002.jpg"}));
        EXPECT_EQ(list->cachedCount(), 2u);
        ASSERT_EQ(rig.releaseAll(), 0);
        EXPECT_EQ(list->cachedCount(), 0u) << "entries of a list not open outlived their last use";
        EXPECT_EQ(rig.close(), 0);
    }
}

// Requests without an operation, and fetches with nothing to ask, are
// answered with 1000 instead of being kept for ever.
TEST(MediaAccessManager, RequestsThatUsedToHangAreAnswered)
{
    AccessRig rig;
    ASSERT_TRUE(rig.serve("albums3"));
    rig.start();
    for (std::int32_t code : {18, 28, 40, 0x7FFF}) {
        CMediaElementRequest odd(code, kReply);
        EXPECT_EQ(rig.send(odd), kResultFailed) << code;
    }
    EXPECT_EQ(rig.fetch(0, 3), kResultFailed) << "no list open";
    CMediaAccessQuery lookup(kReply);
    CVXLMediaDescriptor descriptor;
    descriptor.id = "p000.jpg";
    lookup.setDescriptor(descriptor);
    EXPECT_EQ(rig.send(lookup), kResultFailed) << "a lookup with no list open";

    // The album list current (kind 3): no member job gets a fetch.
    CMediaElementRequest albums(kMediaAlbumList, kReply);
    ASSERT_EQ(rig.send(albums), kResultSucceeded);
    EXPECT_EQ(rig.manager.kind(), CMediaAccessManager::kAlbumList);
    EXPECT_EQ(rig.fetch(0, 2), kResultFailed);
}

// updateItem: every cached item with the identity takes the new values, and
// the screens are told once.
TEST(MediaAccessManager, UpdateItemReachesEveryCachedCopy)
{
    AccessRig rig;
    rig.pictures(2);
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    ASSERT_EQ(rig.fetch(0, 2), 0);
    CVXLMediaItem changed;
    changed.setId(rig.cached(1)->id());
    changed.setUid("U99");
    changed.setTitle("uploaded");
    rig.manager.updateItem(changed);
    EXPECT_STREQ(rig.cached(1)->uid().c_str(), "U99");
    EXPECT_EQ(rig.cached(0)->uid().length(), 0u);
    EXPECT_EQ(rig.uiCodes, std::vector<std::int32_t> {kUIRequestMediaChanged});
    EXPECT_EQ(rig.manager.currentCollection()->at(1)->useCount, 1) << "the walk's own use went back";

    CVXLMediaItem stranger;
    stranger.setId("elsewhere.jpg");
    rig.manager.updateItem(stranger);
    EXPECT_EQ(rig.uiCodes.size(), 1u);
}

// updateItem: a phone picture and a card picture of the same file name are
// two pictures. One changed (a pending count saved, or uploaded: its location
// text is then its uid and its packed location is given) reaches only its
// own store's cached entry; the other keeps its values. The list that holds
// each still names its store, uploaded or not.
TEST(MediaAccessManager, UpdateItemKeepsToTheStoreOfTheItem)
{
    struct Row {
        const char* what;
        std::uint16_t store; // 1 the phone, 2 the card
        bool uploaded;
        std::uint32_t packedLocation;
    };
    const Row rows[] = {
        {"the phone's pending count", 1, false, 0},
        {"the card's pending count", 2, false, 0},
        {"the phone's upload", 1, true, 0x10003},
        {"the card's upload", 2, true, 0x20004},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FolderMediaSource source {{{1, "Phone", 1, true, "\\My Pictures"}, {2, "Card", 2, false, "\\Card"}}};
        AccessRig rig(&source);
        for (const char* file : {"My Pictures/IMG_0001.jpg", "Card/IMG_0001.jpg"})
            ASSERT_TRUE(rig.root.writeFile(file, "picture bytes"));
        rig.start();
        // Each list's picture fetched, its use held as a screen holds it.
        CVXLMediaItem* cached[3] = {};
        for (const std::uint16_t store : {1, 2}) {
            CMediaLocationRequest open(kReply);
            open.setStoreIndex(store);
            ASSERT_EQ(rig.send(open), 0);
            std::vector<CVXLMediaItem*> items;
            ASSERT_EQ(rig.fetchItems(0, 1, &items), 0);
            ASSERT_EQ(items.size(), 1u);
            cached[store] = items.front();
            ASSERT_STREQ(cached[store]->id().c_str(), "IMG_0001.jpg");
            ASSERT_EQ(rig.close(), 0);
        }
        const char* locations[3] = {nullptr, "10003", "20004"};
        ASSERT_STREQ(cached[1]->location().c_str(), locations[1]);
        ASSERT_STREQ(cached[2]->location().c_str(), locations[2]);

        CVXLMediaItem changed = *cached[row.store];
        changed.setPendingCount(3);
        if (row.uploaded) {
            changed.setUid("U77");
            changed.setLocation("U77");
        }
        rig.manager.updateItem(changed, row.packedLocation);
        const std::uint16_t other = row.store == 1 ? 2 : 1;
        EXPECT_EQ(cached[row.store]->pendingCount(), 3);
        EXPECT_STREQ(cached[row.store]->uid().c_str(), row.uploaded ? "U77" : "");
        EXPECT_EQ(cached[other]->pendingCount(), 0);
        EXPECT_STREQ(cached[other]->uid().c_str(), "");
        EXPECT_STREQ(cached[other]->location().c_str(), locations[other]);
        EXPECT_EQ(rig.manager.listedLocation(*cached[1]), 0x10003u);
        EXPECT_EQ(rig.manager.listedLocation(*cached[2]), 0x20004u);
        EXPECT_EQ(rig.manager.listedLocation(changed), 0u) << "an item no list holds";
        for (CVXLMediaItem* item : {cached[1], cached[2]})
            rig.manager.releaseItem(item);
    }
}

// Only a location text as the local media manager writes it names a store.
// An uploaded picture is located by its uid, which may be all hex digits; read
// as a packed location, its delete, upload or send would go to another store.
TEST(MediaAccessManager, OnlyALocationTextTheLocalManagerWroteIsAPackedLocation)
{
    struct Row {
        const char* what;
        CVXLString location;
        const char* uid;
        bool online;
        std::uint32_t packed;
    };
    const Row rows[] = {
        {"a phone picture", CLocalMediaManager::locationText(0x10003), "", false, 0x10003},
        {"a card picture, uploaded before", CLocalMediaManager::locationText(0x20004), "U77", false, 0x20004},
        {"the widest location", CLocalMediaManager::locationText(0xFFFFFFFFu), "", false, 0xFFFFFFFFu},
        {"uploaded, an all-hex uid", CVXLString("20004"), "20004", false, 0},
        {"uploaded, an all-hex lower-case uid", CVXLString("2a0f"), "2a0f", false, 0},
        {"a lower-case hex text", CVXLString("2000a"), "", false, 0},
        {"a hex prefix", CVXLString("0x10003"), "", false, 0},
        {"a leading zero", CVXLString("010003"), "", false, 0},
        {"a sign", CVXLString("-1"), "", false, 0},
        {"no location", CVXLString(), "", false, 0},
        {"too long", CVXLString("100000003"), "", false, 0},
        {"an online item", CVXLString("10003"), "10003", true, 0},
        {"a message part's web location", CVXLString("http://example.com/1"), "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CVXLMediaItem item;
        item.setId("IMG_0001.jpg");
        item.setUid(row.uid);
        item.setLocation(row.location);
        item.setOnline(row.online);
        EXPECT_EQ(CMediaSelection::packedLocationOf(item), row.packed);
        CMediaSelection list(nullptr, nullptr, false);
        list.items().push_back(&item);
        EXPECT_EQ(list.current().location, row.packed);
    }
}

// A phone picture is one entry however it is looked up: by its phone path or
// by its bare file name, once or again, or added as a file. A picture of the
// same file name in a folder below is another picture and keeps its own.
TEST(MediaAccessManager, APictureLookedUpByPathOrBareNameIsOneEntry)
{
    constexpr const char* kFolder = "\\My Documents\\My Pictures\\";
    CVXLPlatformMediaSource device;
    AccessRig rig(&device);
    for (const char* name : {"a.jpg", "b.jpg", "Trip/a.jpg"})
        ASSERT_TRUE(rig.root.writeFile(std::string("My Documents/My Pictures/") + name, "picture bytes"));
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    std::vector<std::string> names;
    ASSERT_EQ(rig.fetch(0, 2, &names), 0);
    ASSERT_EQ(names,
        (std::vector<std::string> {std::string(kFolder) + "Trip\\a.jpg", std::string(kFolder) + "a.jpg"}));

    // A lookup by the id alone; one as the favourite screen asks, with the
    // favourite's location as the value; a file added.
    enum How { kLookup, kFavourite, kAdd };
    struct Row {
        const char* what;
        How how;
        std::string name;
        std::string got;
        std::int32_t position;
        std::uint32_t entries;
    };
    const std::string a = std::string(kFolder) + "a.jpg";
    const std::string b = std::string(kFolder) + "b.jpg";
    const std::uint32_t location = rig.stores.locationById(1);
    const Row rows[] = {
        {"a.jpg by its bare name: the listed entry", kLookup, "a.jpg", a, 1, 2},
        {"a.jpg by its bare name again", kLookup, "a.jpg", a, 1, 2},
        {"a.jpg by its phone path", kLookup, a, a, 1, 2},
        {"b.jpg, not listed yet, by its bare name: imported once", kLookup, "b.jpg", b, 2, 3},
        {"b.jpg by its bare name again", kLookup, "b.jpg", b, 2, 3},
        {"b.jpg by its phone path", kLookup, b, b, 2, 3},
        {"a.jpg as a favourite by its bare name", kFavourite, "a.jpg", a, 1, 3},
        {"b.jpg as a favourite by its phone path", kFavourite, b, b, 2, 3},
        {"a.jpg added as a file by its bare name: the entry there is selected", kAdd, "a.jpg", a, 1, 3},
        {"b.jpg added as a file by its phone path", kAdd, b, b, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CVXLMediaItem* item = nullptr;
        if (row.how == kAdd) {
            CMediaItemEvent add(kReply);
            add.location = location;
            add.name = row.name.c_str();
            ASSERT_EQ(rig.send(add), 0);
            item = rig.cached(row.position);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(rig.manager.isSelected(*item));
        } else {
            CMediaAccessQuery query(kReply);
            CVXLMediaDescriptor descriptor;
            const std::int32_t value = row.how == kFavourite ? static_cast<std::int32_t>(location) : 0;
            descriptor.set(value, CVXLString(), row.name.c_str());
            query.setDescriptor(descriptor);
            ASSERT_EQ(rig.send(query), 0);
            ASSERT_EQ(query.getResultList().size(), 1u);
            item = query.getResultList().front();
            EXPECT_EQ(item, rig.cached(row.position));
        }
        EXPECT_STREQ(item->id().c_str(), row.got.c_str());
        EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), row.entries);
    }

    ASSERT_EQ(rig.fetch(0, 3, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string> {std::string(kFolder) + "Trip\\a.jpg", a, b}));
}

// a.jpg to d.jpg in the phone's picture folder, the manager started and the
// folder open.
void openFourPictures(AccessRig& rig)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        ASSERT_TRUE(rig.root.writeFile(std::string("My Documents/My Pictures/") + name, "picture bytes"));
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
}

// A picture of the phone's folder by its letter: c.jpg is "c".
std::string letter(const CVXLMediaItem* item)
{
    constexpr const char* kFolder = "\\My Documents\\My Pictures\\";
    std::string name = item->name().c_str();
    if (name.rfind(kFolder, 0) == 0)
        name.erase(0, std::strlen(kFolder));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        name.erase(name.size() - 4);
    return name;
}

std::string letters(const std::vector<CVXLMediaItem*>& items)
{
    std::string out;
    for (const CVXLMediaItem* item : items)
        out += (out.empty() ? "" : " ") + letter(item);
    return out;
}

// A picture looked up or added before the listing reaches it is listed once,
// at its own place in the folder's order: the listing takes the entry the
// lookup gave (the holder's item stays the listed one) and the pictures it
// passed on the way keep theirs.
TEST(MediaAccessManager, APictureLookedUpAheadIsListedOnceAtItsPlace)
{
    constexpr const char* kFolder = "\\My Documents\\My Pictures\\";
    enum Op { kFetch, kLookup, kLookupByPath, kAdd };
    struct Step {
        Op op;
        const char* name; // a lookup's or an add's picture
        std::int32_t start;
        std::uint32_t count;
        const char* got; // the pictures answered, by letter
    };
    const auto fetch = [](std::int32_t start, std::uint32_t count, const char* got) {
        return Step {kFetch, "", start, count, got};
    };
    const auto lookup = [](const char* name) { return Step {kLookup, name, 0, 0, name}; };
    const auto byPath = [](const char* name) { return Step {kLookupByPath, name, 0, 0, name}; };
    const auto add = [](const char* name) { return Step {kAdd, name, 0, 0, name}; };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"one ahead of the listed run", {fetch(0, 2, "a b"), lookup("d"), fetch(0, 4, "a b c d")}},
        {"two ahead, looked up out of order",
            {fetch(0, 1, "a"), lookup("d"), lookup("c"), fetch(0, 4, "a b c d")}},
        {"the last, before anything is listed", {lookup("d"), fetch(0, 4, "a b c d")}},
        {"the last by its phone path, then fetches that reach it and pass it",
            {fetch(0, 1, "a"), byPath("d"), fetch(1, 2, "b c"), fetch(3, 1, "d")}},
        {"a fetch that stops short of it leaves it waiting",
            {fetch(0, 1, "a"), lookup("c"), fetch(1, 1, "b"), lookup("c"), fetch(2, 2, "c d")}},
        {"one already listed stays where it is", {fetch(0, 2, "a b"), lookup("b"), fetch(0, 4, "a b c d")}},
        {"added as a file ahead: listed once and still selected",
            {fetch(0, 1, "a"), add("c"), lookup("d"), fetch(0, 4, "a b c d")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CVXLPlatformMediaSource device;
        AccessRig rig(&device);
        openFourPictures(rig);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // The items the lookups and adds handed out, by letter.
        std::map<std::string, const CVXLMediaItem*> held;
        for (const Step& step : row.steps) {
            std::vector<CVXLMediaItem*> got;
            if (step.op == kAdd) {
                CMediaItemEvent request(kReply);
                request.location = rig.stores.locationById(1);
                const std::string name = std::string(step.name) + ".jpg";
                request.name = name.c_str();
                ASSERT_EQ(rig.send(request), 0);
                const CMediaCollection* list = rig.manager.currentCollection();
                for (std::int32_t p = 0; p < list->size(); ++p)
                    if (list->at(p) && letter(list->at(p)->item) == step.name)
                        got.push_back(list->at(p)->item);
            } else if (step.op == kFetch) {
                ASSERT_EQ(rig.fetchItems(step.start, step.count, &got), 0);
            } else {
                const std::string name
                    = (step.op == kLookupByPath ? std::string(kFolder) : std::string()) + step.name + ".jpg";
                ASSERT_EQ(rig.lookupItems(name, &got), 0);
            }
            EXPECT_EQ(letters(got), step.got);
            if (step.op != kFetch && got.size() == 1) {
                const auto [at, fresh] = held.emplace(step.name, got.front());
                EXPECT_EQ(at->second, got.front()) << step.name << " looked up again is another item";
            }
        }

        CMediaAccessQuery all(kReply);
        all.bind(0, 4);
        all.setPayload(0);
        ASSERT_EQ(rig.send(all), 0);
        EXPECT_EQ(letters(all.getResultList()), "a b c d");
        for (const auto& [name, item] : held) {
            const auto listed = std::find(all.getResultList().begin(), all.getResultList().end(), item);
            EXPECT_NE(listed, all.getResultList().end())
                << name << ": the item handed out is not the listed one";
        }
        const CMediaCollection* list = rig.manager.currentCollection();
        EXPECT_EQ(list->cachedCount(), 4u);
        EXPECT_EQ(list->size(), 4);
        for (const Step& step : row.steps) {
            if (step.op == kAdd) {
                EXPECT_TRUE(rig.manager.isSelected(*held[step.name])) << step.name;
            }
        }
    }
}

// A looked-up picture given back by its item after fetches moved its entry
// (to its place in the list, or further past the end for another picture's
// slot): that entry loses the use, every other keeps its uses and its item.
TEST(MediaAccessManager, ALookedUpPictureGivenBackByItsItemReleasesItsOwnEntry)
{
    struct Fetch {
        std::int32_t start;
        std::uint32_t count;
    };
    struct Row {
        const char* what;
        std::vector<Fetch> before; // fetches held before the lookup
        std::vector<Fetch> after; // fetches held after it
        const char* looked;
        bool moves; // the entry is elsewhere at the release than at the lookup
    };
    const Row rows[] = {
        {"listed already", {{0, 4}}, {}, "c", false},
        {"moved from past the end to its place", {{0, 2}}, {{2, 2}}, "d", true},
        {"moved further past the end for another's slot", {{0, 1}}, {{1, 1}}, "d", true},
        {"still waiting past the end", {{0, 1}}, {}, "c", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CVXLPlatformMediaSource device;
        AccessRig rig(&device);
        openFourPictures(rig);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const auto fetch = [&rig](const Fetch& f) {
            std::vector<CVXLMediaItem*> items;
            ASSERT_EQ(rig.fetchItems(f.start, f.count, &items), 0);
            ASSERT_EQ(items.size(), f.count);
        };
        for (const Fetch& f : row.before)
            fetch(f);
        std::vector<CVXLMediaItem*> lookup;
        ASSERT_EQ(rig.lookupItems(std::string(row.looked) + ".jpg", &lookup), 0);
        ASSERT_EQ(lookup.size(), 1u);
        const CVXLMediaItem* looked = lookup.front();
        const CMediaCollection* list = rig.manager.currentCollection();
        const std::int32_t was = list->find(looked);
        for (const Fetch& f : row.after)
            fetch(f);
        const std::int32_t at = list->find(looked);
        ASSERT_GE(at, 0);
        EXPECT_EQ(at != was, row.moves) << was << " then " << at;
        std::vector<std::pair<const CVXLMediaItem*, std::uint16_t>> held;
        for (std::int32_t p = 0; p < list->size(); ++p)
            held.emplace_back(
                list->at(p) ? list->at(p)->item : nullptr, list->at(p) ? list->at(p)->useCount : 0);

        rig.manager.releaseItem(looked);
        ASSERT_EQ(list->size(), static_cast<std::int32_t>(held.size()));
        for (std::int32_t p = 0; p < list->size(); ++p) {
            const auto [item, uses] = held[static_cast<std::size_t>(p)];
            ASSERT_EQ(list->at(p) ? list->at(p)->item : nullptr, item) << p;
            EXPECT_EQ(list->at(p) ? list->at(p)->useCount : 0, p == at ? uses - 1 : uses) << p;
        }
    }
}

// The folder changes between fetches (a file added or removed before listed
// pictures), so a fetch lists a picture already held at another position:
// its one entry moves there with its item, selection and uses, and the
// position it left is asked of the folder again. Given back by their items,
// every use goes back to the entry that took it.
TEST(MediaAccessManager, APictureListedAgainElsewhereKeepsItsOneEntry)
{
    enum Op { kFetch, kFileAdded, kFileRemoved, kLookup, kSelect };
    struct Step {
        Op op;
        const char* name; // the picture's letter, for all but a fetch
        std::int32_t start;
        std::uint32_t count;
        const char* got; // a fetch's pictures, by letter
    };
    const auto fetch = [](std::int32_t start, std::uint32_t count, const char* got) {
        return Step {kFetch, "", start, count, got};
    };
    const auto step = [](Op op, const char* name) { return Step {op, name, 0, 0, ""}; };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        const char* holds; // "position:letter/uses", * when selected
    };
    const Row rows[] = {
        {"a file added before listed ones",
            {fetch(0, 2, "a b"), step(kSelect, "b"), step(kFileAdded, "a0"), fetch(3, 1, "c"),
                fetch(2, 1, "b"), fetch(0, 4, "a a0 b c")},
            "0:a/2 1:a0/1 2:b/3* 3:c/2"},
        {"a file removed before listed ones",
            {fetch(2, 2, "c d"), step(kFileRemoved, "a"), fetch(0, 2, "b c"), fetch(0, 3, "b c d")},
            "0:b/2 1:c/3 2:d/2"},
        {"looked up where it was, then listed at its new place",
            {fetch(0, 3, "a b c"), step(kFileAdded, "a0"), step(kLookup, "c"), fetch(3, 2, "c d")},
            "0:a/1 1:b/1 3:c/3 4:d/1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CVXLPlatformMediaSource device;
        AccessRig rig(&device);
        openFourPictures(rig);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        std::map<std::string, const CVXLMediaItem*> held;
        std::vector<const CVXLMediaItem*> handedOut;
        for (const Step& s : row.steps) {
            const std::string file = std::string("My Documents/My Pictures/") + s.name + ".jpg";
            std::vector<CVXLMediaItem*> got;
            switch (s.op) {
            case kFileAdded:
                ASSERT_TRUE(rig.root.writeFile(file, "picture bytes"));
                continue;
            case kFileRemoved:
                ASSERT_EQ(::unlink(rig.root.hostPath(file).c_str()), 0);
                continue;
            case kSelect:
                rig.manager.toggleSelection(*held.at(s.name));
                continue;
            case kFetch:
                EXPECT_EQ(rig.fetchItems(s.start, s.count, &got), 0);
                EXPECT_EQ(letters(got), s.got);
                break;
            case kLookup:
                ASSERT_EQ(rig.lookupItems(std::string(s.name) + ".jpg", &got), 0);
                ASSERT_EQ(letters(got), s.name);
                break;
            }
            for (const CVXLMediaItem* item : got) {
                const auto [at, fresh] = held.emplace(letter(item), item);
                EXPECT_EQ(at->second, item) << at->first << " handed out again is another item";
                handedOut.push_back(item);
            }
        }

        const CMediaCollection* list = rig.manager.currentCollection();
        std::string holds;
        for (std::int32_t p = 0; p < list->size(); ++p) {
            if (const CMediaCollectionEntry* entry = list->at(p))
                holds += (holds.empty() ? "" : " ") + std::to_string(p) + ":" + letter(entry->item) + "/"
                    + std::to_string(entry->useCount) + (entry->selected ? "*" : "");
        }
        EXPECT_EQ(holds, row.holds);
        for (const CVXLMediaItem* item : handedOut)
            rig.manager.releaseItem(item);
        for (std::int32_t p = 0; p < list->size(); ++p) {
            if (const CMediaCollectionEntry* entry = list->at(p)) {
                EXPECT_EQ(entry->useCount, entry->selected ? 1 : 0) << letter(entry->item);
            }
        }
    }
}

// A picture asked for by its bare file name is found in the folder of the
// list that is open: the card's while the card's pictures are listed, the
// phone's while the phone's are, never the other's, whether it is looked up
// or added as a file. Both folders hold a same.jpg of their own.
TEST(MediaAccessManager, ABareNameIsFoundInTheOpenListsFolder)
{
    constexpr const char* kCard = "\\Storage Card\\DCIM\\";
    constexpr const char* kPhone = "\\My Documents\\My Pictures\\";
    struct Row {
        std::uint16_t store; // 1 the phone, 2 the card
        bool add;
        const char* name;
        std::string got; // the item's id, "" for none
        std::int32_t result;
    };
    const auto found = [](const char* folder, const char* name) { return std::string(folder) + name; };
    const Row rows[] = {
        {2, false, "same.jpg", found(kCard, "same.jpg"), 0},
        {2, false, "card.jpg", found(kCard, "card.jpg"), 0},
        {2, false, "phone.jpg", "", static_cast<std::int32_t>(kPlatformNoSuchItem)},
        {2, true, "same.jpg", found(kCard, "same.jpg"), 0},
        {2, false, "\\Storage Card\\DCIM\\same.jpg", found(kCard, "same.jpg"), 0},
        {1, false, "same.jpg", found(kPhone, "same.jpg"), 0},
        {1, false, "card.jpg", "", static_cast<std::int32_t>(kPlatformNoSuchItem)},
        {1, true, "same.jpg", found(kPhone, "same.jpg"), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.store == 2 ? "card, " : "phone, ") + (row.add ? "added " : "looked up ")
            + row.name);
        CVXLPlatformMediaSource device;
        AccessRig rig(&device);
        for (const char* file : {"Storage Card/DCIM/same.jpg", "Storage Card/DCIM/card.jpg",
                 "My Documents/My Pictures/same.jpg", "My Documents/My Pictures/phone.jpg"})
            ASSERT_TRUE(rig.root.writeFile(file, file));
        rig.start();
        CMediaLocationRequest open(kReply);
        open.setStoreIndex(row.store);
        ASSERT_EQ(rig.send(open), 0);
        const CVXLMediaItem* item = nullptr;
        if (row.add) {
            CMediaItemEvent add(kReply);
            add.location = rig.stores.locationById(row.store);
            add.name = row.name;
            EXPECT_EQ(rig.send(add), row.result);
            item = rig.cached(0);
        } else {
            std::vector<CVXLMediaItem*> got;
            EXPECT_EQ(rig.lookupItems(row.name, &got), row.result);
            if (got.size() == 1)
                item = got.front();
        }
        EXPECT_EQ(item ? item->id().c_str() : "", row.got);
        if (item) {
            EXPECT_STREQ(item->location().c_str(), row.store == 2 ? "20004" : "10003");
        }
    }
}

// A picture selected in one list of its folder and then reached in another
// (the folder opened with another media mask) is selected there too, so
// that one toggle selects it nowhere, whether the second list fetched it or
// looked it up.
TEST(MediaAccessManager, APictureSelectedInOneListIsSelectedInTheNextThatReachesIt)
{
    for (const bool lookedUp : {false, true}) {
        SCOPED_TRACE(lookedUp ? "looked up" : "fetched");
        CVXLPlatformMediaSource device;
        AccessRig rig(&device);
        openFourPictures(rig);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        std::vector<CVXLMediaItem*> items;
        ASSERT_EQ(rig.fetchItems(0, 4, &items), 0);
        ASSERT_EQ(letters(items), "a b c d");
        rig.manager.toggleSelection(*items[2]);
        ASSERT_EQ(rig.releaseAll(), 0);
        ASSERT_EQ(rig.close(), 0);

        CMediaLocationRequest pictures(kReply);
        pictures.setStoreIndex(1);
        pictures.setMediaMask(1);
        ASSERT_EQ(rig.send(pictures), 0);
        std::vector<CVXLMediaItem*> got;
        if (lookedUp)
            ASSERT_EQ(rig.lookupItems("c.jpg", &got), 0);
        else
            ASSERT_EQ(rig.fetchItems(2, 1, &got), 0);
        ASSERT_EQ(letters(got), "c");
        ASSERT_EQ(rig.manager.collectionCount(), 2u);
        EXPECT_EQ(rig.manager.countSelected(), 1u) << "the second list holds the picture unselected";

        rig.manager.toggleSelection(*got[0]);
        EXPECT_FALSE(rig.manager.isSelected(*got[0]));
        EXPECT_EQ(letters(rig.manager.selectedMedia()), "");
        rig.manager.toggleSelection(*got[0]);
        EXPECT_TRUE(rig.manager.isSelected(*got[0]));
        EXPECT_EQ(letters(rig.manager.selectedMedia()), "c");
    }
}

// ---------------------------------------------------------------- every request, in one session

// The manager over the test server and the device's own media source, with
// JPEG pictures a.jpg to d.jpg in the phone's picture folder. Each row is one
// step of a user's session: it reads what the server saw and what the
// manager holds after it.
struct SessionRig : AccessRig {
    explicit SessionRig(CVXLPlatformMediaSource* device)
        : AccessRig(device)
    {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            const std::string jpeg = testJpeg(32, 24, 3, 85, [name](unsigned y, unsigned char* row) {
                for (unsigned x = 0; x < 32 * 3; ++x)
                    row[x] = static_cast<unsigned char>(x * name[0] + y);
            });
            EXPECT_TRUE(root.writeFile(std::string("My Documents/My Pictures/") + name, jpeg));
        }
        start();
    }

    // Each request the server took since the last call: its log line and the
    // document it kept.
    std::vector<std::string> newRequests()
    {
        const std::vector<std::string> lines = log();
        std::vector<std::string> out;
        for (; seen < lines.size(); ++seen) {
            std::ifstream in(logPath + "." + std::to_string(seen + 1) + ".xml");
            out.push_back(lines[seen] + "\n"
                + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        return out;
    }

    // "kind=K albums={position:uses} list={position:uses[*selected]} opens=N".
    std::string holds() const
    {
        std::string out = "kind=" + std::to_string(manager.kind()) + " albums={";
        const char* gap = "";
        for (std::size_t p = 0; p < 16; ++p) {
            std::uint16_t uses = 0;
            if (manager.cachedAlbum(p, &uses)) {
                out += gap + std::to_string(p) + ":" + std::to_string(uses);
                gap = " ";
            }
        }
        out += "}";
        const CMediaCollection* list = manager.currentCollection();
        if (!list)
            return out;
        out += " list={";
        gap = "";
        for (std::int32_t p = 0; p < list->size(); ++p) {
            if (const CMediaCollectionEntry* entry = list->at(p)) {
                out += gap + std::to_string(p) + ":" + std::to_string(entry->useCount)
                    + (entry->selected ? "*" : "");
                gap = " ";
            }
        }
        return out + "} opens=" + std::to_string(list->openCount());
    }

    // An album of the table as the server named it, for a rename.
    CVXLAlbum renamed {"Album 3"};
    std::size_t seen = 0;
};

std::string namesOf(const std::vector<CVXLMediaItem*>& items)
{
    std::string out;
    for (const CVXLMediaItem* item : items)
        out += (out.empty() ? "" : " ")
            + std::string(item->uid().length() ? item->uid().c_str() : item->name().c_str());
    return out;
}

TEST(MediaAccessManager, EveryRequestAgainstTheServerAndTheDevicesPictures)
{
    using Step = std::function<std::int32_t(SessionRig&, std::string * got)>;
    struct Row {
        const char* what;
        const char* replies; // the server's, in order ("" none)
        Step step;
        std::int32_t answer;
        std::string got;
        // Per request the server took: what its log line and document hold.
        std::vector<std::vector<std::string>> saw;
        std::string holds;
    };
    const auto albumAt = [](std::int32_t position) {
        return [position](SessionRig& rig, std::string* got) {
            CMediaElementRequest get(kMediaAlbumAt, kReply);
            get.setData(position);
            const std::int32_t result = rig.send(get);
            if (get.payloadAlbum())
                *got = get.payloadAlbum()->name().c_str();
            return result;
        };
    };
    const auto plain = [](std::int32_t code) {
        return [code](SessionRig& rig, std::string*) {
            CMediaElementRequest request(code, kReply);
            return rig.send(request);
        };
    };
    const auto albumText = [](std::int32_t code, const char* text) {
        return [code, text](SessionRig& rig, std::string* got) {
            CMediaAlbumTextRequest request(code, kReply);
            request.text = text;
            const std::int32_t result = rig.send(request);
            *got = request.answer.c_str();
            return result;
        };
    };
    const auto fetch = [](std::int32_t start, std::uint32_t count) {
        return [start, count](SessionRig& rig, std::string* got) {
            CMediaAccessQuery query(kReply);
            query.bind(0, count);
            query.setPayload(start);
            const std::int32_t result = rig.send(query);
            *got = namesOf(query.getResultList());
            return result;
        };
    };
    const auto lookup = [](const char* name) {
        return [name](SessionRig& rig, std::string* got) {
            CMediaAccessQuery query(kReply);
            // A phone item is known by its phone path.
            CVXLMediaDescriptor descriptor;
            descriptor.id = name;
            query.setDescriptor(descriptor);
            const std::int32_t result = rig.send(query);
            *got = namesOf(query.getResultList());
            return result;
        };
    };
    // Selects the items at the positions, then asks for a copy (flag 0), a
    // move (1) or a delete (-1) of the selection, or with `whole` of the album.
    const auto change = [](std::vector<int> select, int flag, bool whole) {
        return [select, flag, whole](SessionRig& rig, std::string*) {
            for (int p : select)
                rig.manager.toggleSelection(*rig.cached(p));
            CMediaAlbumOperationRequest copyOrMove(kReply);
            copyOrMove.destination = "C8";
            copyOrMove.setFlag(flag);
            CMediaElementRequest remove(kMediaDeleteOnlineItems, kReply);
            CMediaAccessRequest& request = flag < 0 ? static_cast<CMediaAccessRequest&>(remove) : copyOrMove;
            request.setRefresh(whole);
            return rig.send(request);
        };
    };
    const auto save = [](int position, const char* title) {
        return [position, title](SessionRig& rig, std::string* got) {
            CVXLMediaItem* item = rig.cached(position);
            item->setTitle(title);
            CMediaElementRequest request(kMediaSaveItem, kReply);
            request.setPayloadItem(item);
            const std::int32_t result = rig.send(request);
            // Named by its phone path, the record lies in the file store's
            // folders of that path.
            std::string record = std::string(item->name().c_str()) + "-10003.md";
            if (record[0] == '\\')
                record.erase(0, 1);
            std::replace(record.begin(), record.end(), '\\', '/');
            *got = rig.hostFileExists(record) ? record : "no record";
            return result;
        };
    };
    const auto direct = [](std::function<void(CMediaAccessManager&)> call) {
        return [call](SessionRig& rig, std::string*) {
            call(rig.manager);
            return 0;
        };
    };

    const Row rows[] = {
        {"get album 0: a page of the album list from the server", "albums-last", albumAt(0), 0, "Album 0",
            {{"request=list-req", "window=0,10"}}, "kind=0 albums={0:1}"},
        {"a second get of album 0 is served from the table", "", albumAt(0), 0, "Album 0", {},
            "kind=0 albums={0:2}"},
        {"album 3 comes from the Online Media Manager's page", "", albumAt(3), 0, "Album 3", {},
            "kind=0 albums={0:2 3:1}"},
        {"release albums: one use each, album 3 at zero goes", "", plain(kMediaReleaseAlbums), 0, "", {},
            "kind=0 albums={0:1}"},
        {"create an album: its title to the server, its new id back, the table emptied", "album-created",
            albumText(kMediaCreateAlbum, "Trip"), 0, "C9",
            {{"request=container-update", "<attr name=\"TITLE\">Trip</attr>"}}, "kind=0 albums={}"},
        {"rename album C3", "done",
            [](SessionRig& rig, std::string* got) {
                rig.renamed.setIdentifier("C3");
                rig.renamed.commit();
                rig.renamed.setName("Work", false);
                CMediaElementRequest rename(kMediaRenameAlbum, kReply);
                rename.setPayloadAlbum(&rig.renamed);
                const std::int32_t result = rig.send(rename);
                *got = std::string(rig.renamed.name().c_str())
                    + (rig.renamed.isModified() ? " edited" : " committed");
                return result;
            },
            0, "Work committed",
            {{"request=container-update", "id=\"C3\"", "<attr name=\"TITLE\">Work</attr>"}},
            "kind=0 albums={}"},
        {"delete album C3", "done", albumText(kMediaDeleteAlbum, "C3"), 0, "",
            {{"request=delete-req", "id=\"C3\""}}, "kind=0 albums={}"},
        {"get album 0 after the changes asks the server again", "albums-last", albumAt(0), 0, "Album 0",
            {{"request=list-req"}}, "kind=0 albums={0:1}"},
        {"a refused album delete keeps the table", "error-info280", albumText(kMediaDeleteAlbum, "C4"),
            kResultNetworkNotice, "", {{"request=delete-req", "id=\"C4\""}}, "kind=0 albums={0:1}"},
        {"open album C7", "", [](SessionRig& rig, std::string*) { return rig.openAlbum("C7"); }, 0, "", {},
            "kind=1 albums={0:1} list={} opens=1"},
        {"fetch its first three items", "items", fetch(0, 3), 0, "U1 U2 U3",
            {{"request=list-req", "id=\"C7\""}}, "kind=1 albums={0:1} list={0:1 1:1 2:1} opens=1"},
        {"save an online item: its record goes to the server", "done", save(0, "Sunset"), 0, "no record",
            {{"request=media-xfer", "U1", "Sunset"}}, "kind=1 albums={0:1} list={0:1 1:1 2:1} opens=1"},
        {"copy the selection to C8: the list kept, the albums dropped", "done", change({0, 1}, 0, false), 0,
            "", {{"request=copy-req", "id=\"C8\"", "id=\"U1\"", "id=\"U2\""}},
            "kind=1 albums={} list={0:1* 1:1* 2:1} opens=1"},
        {"a refused delete of the selection keeps the list", "error-info280", change({}, -1, false),
            kResultNetworkNotice, "", {{"request=delete-req", "id=\"U1\"", "id=\"U2\""}},
            "kind=1 albums={} list={0:1* 1:1* 2:1} opens=1"},
        {"move the whole album to C8: the list emptied and no longer open", "done", change({0, 1}, 1, true),
            0, "", {{"request=move-req", "id=\"C8\"", "id=\"C7\" type=\"container\""}},
            "kind=1 albums={} list={} opens=0"},
        {"fetched again, from the server", "items", fetch(0, 3), 0, "U1 U2 U3", {{"request=list-req"}},
            "kind=1 albums={} list={0:1 1:1 2:1} opens=0"},
        {"delete the selection: the list emptied", "done", change({2}, -1, false), 0, "",
            {{"request=delete-req", "id=\"U3\""}}, "kind=1 albums={} list={} opens=0"},
        {"close the album", "", plain(kMediaClose), 0, "", {}, "kind=0 albums={}"},
        {"open the phone's pictures", "", [](SessionRig& rig, std::string*) { return rig.openPhone(); }, 0,
            "", {}, "kind=2 albums={} list={} opens=1"},
        {"fetch two of them", "", fetch(0, 2), 0,
            "\\My Documents\\My Pictures\\a.jpg \\My Documents\\My Pictures\\b.jpg", {},
            "kind=2 albums={} list={0:1 1:1} opens=1"},
        {"save a local item: its record is written, the server sees nothing", "", save(0, "Beach"), 0,
            "My Documents/My Pictures/a.jpg-10003.md", {}, "kind=2 albums={} list={0:1 1:1} opens=1"},
        {"look up b.jpg: found in the list", "", lookup("\\My Documents\\My Pictures\\b.jpg"), 0,
            "\\My Documents\\My Pictures\\b.jpg", {}, "kind=2 albums={} list={0:1 1:2} opens=1"},
        {"look up d.jpg: imported by the Local Media Manager, kept at the end", "",
            lookup("\\My Documents\\My Pictures\\d.jpg"), 0, "\\My Documents\\My Pictures\\d.jpg", {},
            "kind=2 albums={} list={0:1 1:2 2:1} opens=1"},
        {"add c.jpg by its file name: at the end, named by its path and selected", "",
            [](SessionRig& rig, std::string* got) {
                CMediaItemEvent add(kReply);
                add.location = 0x10003;
                add.name = "c.jpg";
                const std::int32_t result = rig.send(add);
                CVXLMediaItem* item = rig.cached(3);
                *got = item
                    ? std::string(item->name().c_str()) + (rig.manager.isSelected(*item) ? " selected" : "")
                    : "none";
                return result;
            },
            0, "\\My Documents\\My Pictures\\c.jpg selected", {},
            "kind=2 albums={} list={0:1 1:2 2:1 3:0*} opens=1"},
        {"releaseElement(1)", "", direct([](CMediaAccessManager& m) { m.releaseElement(1); }), 0, "", {},
            "kind=2 albums={} list={0:1 1:1 2:1 3:0*} opens=1"},
        {"releaseAll: a selected item keeps one use", "",
            direct([](CMediaAccessManager& m) { m.releaseAll(); }), 0, "", {},
            "kind=2 albums={} list={0:0 1:0 2:0 3:1*} opens=1"},
        {"clearElements", "", direct([](CMediaAccessManager& m) { m.clearElements(); }), 0, "", {},
            "kind=2 albums={} list={} opens=0"},
        {"close the phone's pictures", "", plain(kMediaClose), 0, "", {}, "kind=0 albums={}"},
        {"open album C9", "", [](SessionRig& rig, std::string*) { return rig.openAlbum("C9"); }, 0, "", {},
            "kind=1 albums={} list={} opens=1"},
        {"cancel a fetch the server holds: answered 24 at once", "items-stall",
            [](SessionRig& rig, std::string* got) {
                CMediaAccessQuery query(kReply);
                query.bind(0, 3);
                const std::size_t before = rig.requester.results.size();
                rig.requester.post(&rig.manager, &query);
                rig.pump([&] { return rig.log().size() > rig.seen; }, 5000);
                rig.requester.cancelEventsWith(&rig.manager);
                if (!rig.pump([&] { return rig.requester.results.size() > before; }, 2000))
                    return VraxJobRig::kNoAnswer;
                *got = namesOf(query.getResultList());
                return rig.requester.results.back();
            },
            kResultCancelled, "", {{"request=list-req", "id=\"C9\""}}, "kind=1 albums={} list={} opens=1"},
    };

    std::string script;
    for (const Row& row : rows)
        if (*row.replies)
            script += (script.empty() ? "" : ",") + std::string(row.replies);
    CVXLPlatformMediaSource device;
    SessionRig rig(&device);
    ASSERT_TRUE(rig.serve(script));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string got;
        EXPECT_EQ(row.step(rig, &got), row.answer);
        EXPECT_EQ(got, row.got);
        const std::vector<std::string> requests = rig.newRequests();
        ASSERT_EQ(requests.size(), row.saw.size());
        for (std::size_t n = 0; n < requests.size(); ++n)
            for (const std::string& part : row.saw[n])
                EXPECT_NE(requests[n].find(part), std::string::npos) << part << " not in\n" << requests[n];
        EXPECT_EQ(rig.holds(), row.holds);
        EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
    }
}

// ---------------------------------------------------------------- message media

// The manager with the real inbound manager over a stored message of six
// parts: a plain picture, a DRM picture, a save-locked video, a text, a
// picture whose lock says false, a DRM and save-locked video.
struct MessageRig : AccessRig {
    InboundRig messaging;
    static constexpr const char* kId = "i1700000001_0";

    MessageRig()
    {
        messaging.attach(driver, "http://127.0.0.1:9/mms", "", "user");
        inbound = &messaging.manager;
        CVXLString folder;
        platformHostPath(messaging.messageStore.folder(), &folder);
        const std::vector<std::string> segments = {
            segment({{"X-QV-From-Address", "5550001"}}, "summary"),
            segment({{"Content-Type", "application/vnd.wap.multipart.related"}}),
            segment({{"X-QV-Total-Media-Parts", "5"}}),
            segment({{"Subject", "parts"}}),
            segment({{"Content-Type", "image/jpeg"}, {"Content-Location", "p0"}}, "jpeg bytes"),
            segment({{"Content-Type", "image/gif"}, {"Content-Location", "p1"},
                        {"x-qv-drm-content-type", "image/gif"}},
                "gif bytes"),
            segment({{"Content-Type", "video/3gpp"}, {"Content-Location", "p2"}, {"X-QV-Save-Lock", "TRUE"}},
                "3gp bytes"),
            segment({{"Content-Type", "text/plain"}, {"Content-Location", "t3"}}, "hello"),
            segment({{"Content-Type", "image/png"}, {"Content-Location", "p4"}, {"x-qv-save-lock", "false"}},
                "png bytes"),
            segment({{"Content-Type", "video/mp4"}, {"Content-Location", "p5"},
                        {"X-QV-DRM-Content-Type", "video/mp4"}, {"X-QV-Save-Lock", "true"}},
                "mp4 bytes"),
        };
        std::string json = "[";
        for (std::size_t i = 0; i < segments.size(); ++i)
            json += (i ? ", " : "") + segments[i];
        writeHost(root.hostPath("seed.json"), json + "]");
        int status = -1;
        const std::string out = msgstore(
            {"message-write", root.hostPath("seed.json"), std::string(folder.c_str()) + "/" + kId}, &status);
        EXPECT_EQ(status, 0) << out;
        start();
    }
    // The manager stops while the inbound manager it may post to is there.
    ~MessageRig()
    {
        if (manager.isActive()) {
            manager.stop();
            driver.runUntilIdle();
        }
    }

    std::int32_t openMessage(std::int32_t mediaFilter, std::int32_t lockFilter,
        std::int32_t* pictures = nullptr, std::int32_t* videos = nullptr)
    {
        CMediaAccessBasicRequest open(kMediaOpenMessage, kReply);
        open.setMessage(kId, 6);
        open.setOwner(mediaFilter);
        open.setPayload(lockFilter);
        const std::int32_t result = send(open);
        if (pictures)
            *pictures = open.pictureCount();
        if (videos)
            *videos = open.getStoreIndex();
        return result;
    }
};

// The lock filter leaves parts out by their own headers (names compared
// without case); the media filter picks pictures, videos or both.
TEST(MediaAccessManager, MessageMediaFilters)
{
    struct Case {
        std::int32_t media;
        std::int32_t lock;
        std::int32_t pictures;
        std::int32_t videos;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {2, 0, 3, 2, {"p0", "p1", "p2", "p4", "p5"}},
        {2, 1, 3, 0, {"p0", "p1", "p4"}},
        {2, 2, 2, 1, {"p0", "p2", "p4"}},
        {2, 3, 2, 0, {"p0", "p4"}},
        {0, 0, 3, 2, {"p0", "p1", "p4"}},
        {1, 0, 3, 2, {"p2", "p5"}},
        {1, 2, 2, 1, {"p2"}},
    };
    MessageRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "media " << c.media << " lock " << c.lock);
        std::int32_t pictures = -1;
        std::int32_t videos = -1;
        ASSERT_EQ(rig.openMessage(c.media, c.lock, &pictures, &videos), 0);
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(videos, c.videos);
        std::vector<std::string> names;
        // The last media part answers 68.
        EXPECT_EQ(rig.fetch(0, 10, &names), kResultLastPage);
        EXPECT_EQ(names, c.names);
        rig.releaseAll();
        ASSERT_EQ(rig.close(), 0);
    }
}

// A window that starts at 2 lands at positions 2 onward; the entries before
// it stay as they were.
TEST(MediaAccessManager, AMessageWindowLandsAtItsPositions)
{
    MessageRig rig;
    ASSERT_EQ(rig.openMessage(2, 0), 0);
    std::vector<std::string> names;
    ASSERT_EQ(rig.fetch(2, 2, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string> {"p2", "p4"}));
    EXPECT_EQ(rig.cached(0), nullptr);
    ASSERT_NE(rig.cached(2), nullptr);
    EXPECT_STREQ(rig.cached(2)->name().c_str(), "p2");
    EXPECT_STREQ(rig.cached(3)->name().c_str(), "p4");
    ASSERT_EQ(rig.fetch(0, 2, &names), 0);
    EXPECT_EQ(names, (std::vector<std::string> {"p0", "p1"}));
    EXPECT_STREQ(rig.cached(2)->name().c_str(), "p2");
    // Position 5 is past the media parts.
    EXPECT_EQ(rig.fetch(5, 1), kResultFailed);
}

// A window that reaches the last media part answers 68 whether its parts are
// read or were cached by an earlier window.
TEST(MediaAccessManager, AMessageWindowToTheLastPartIsTheLastPageAlsoFromTheCache)
{
    struct Case {
        std::int32_t start;
        std::uint32_t count;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, 10, {"p0", "p1", "p2", "p4", "p5"}},
        {3, 10, {"p4", "p5"}},
        {4, 1, {"p5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        MessageRig rig;
        ASSERT_EQ(rig.openMessage(2, 0), 0);
        std::vector<std::string> names;
        EXPECT_EQ(rig.fetch(c.start, c.count, &names), kResultLastPage);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(rig.fetch(c.start, c.count, &names), kResultLastPage) << "served from the cache";
        EXPECT_EQ(names, c.names);
        rig.releaseAll();
    }
}

// A part count from a summary or a server can claim far more parts than the
// message has; the open holds what the message has and lists its media.
TEST(MediaAccessManager, AClaimedPartCountPastTheMessageOpensItsOwnParts)
{
    MessageRig rig;
    for (const std::uint32_t claimed : {7u, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "claimed " << claimed);
        CMediaAccessBasicRequest open(kMediaOpenMessage, kReply);
        open.setMessage(MessageRig::kId, claimed);
        open.setOwner(2);
        ASSERT_EQ(rig.send(open), 0);
        EXPECT_EQ(open.pictureCount(), 3);
        EXPECT_EQ(open.getStoreIndex(), 2);
        std::vector<std::string> names;
        EXPECT_EQ(rig.fetch(0, 10, &names), kResultLastPage);
        EXPECT_EQ(names, (std::vector<std::string> {"p0", "p1", "p2", "p4", "p5"}));
        rig.releaseAll();
        ASSERT_EQ(rig.close(), 0);
    }
}

TEST(MediaAccessManager, OpeningAMessageThatIsNotStoredFails)
{
    MessageRig rig;
    CMediaAccessBasicRequest open(kMediaOpenMessage, kReply);
    open.setMessage("i1700000009_0", 3);
    EXPECT_EQ(rig.send(open), kResultFailed);
}

} // namespace

namespace {

// A cancel during the walk over the location ends it after the item under
// way: every file gone is counted, and the rest stay.
TEST(MediaAccessManager, ACancelStopsTheLocalDeleteAfterTheCurrentItem)
{
    AccessRig rig;
    rig.pictures(6);
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    ASSERT_EQ(rig.fetch(0, 6), 0);
    CMediaElementRequest remove(kMediaDeleteLocalItems, kReply);
    remove.setRefresh(true);
    rig.requester.post(&rig.manager, &remove);
    for (int steps = 0; steps < 2000 && rig.progress() != "1"; ++steps)
        rig.driver.step();
    ASSERT_EQ(rig.progress(), "1");
    rig.requester.cancelEventsWith(&rig.manager);
    rig.driver.runUntilIdle(100000);
    const int left = rig.picturesLeft(6);
    EXPECT_GE(left, 4) << "the walk went on after the cancel";
    EXPECT_EQ(rig.progress(), std::to_string(6 - left));
    EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
    EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), 0u) << "items of deleted files still cached";
    // The manager takes the next request, and lists what is left.
    std::vector<std::string> names;
    EXPECT_EQ(rig.fetch(0, 1, &names), 0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(rig.picture(names[0]));
}

// A requester that goes away with its delete, without cancelling it: the walk
// stops as for a cancel, nothing is answered, and the next request is served.
TEST(MediaAccessManager, ARequesterDestroyedMidDeleteLeavesTheManagerFree)
{
    struct DeleteRequester : TraceJob {
        DeleteRequester()
            : TraceJob("gone")
        {
            remove.setRefresh(true);
        }
        CMediaElementRequest remove {kMediaDeleteLocalItems, kReply};
    };
    AccessRig rig;
    rig.pictures(6);
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    ASSERT_EQ(rig.fetch(0, 6), 0);
    auto gone = std::make_unique<DeleteRequester>();
    rig.driver.attach(gone.get());
    rig.driver.runUntilIdle();
    gone->post(&rig.manager, &gone->remove);
    for (int steps = 0; steps < 2000 && rig.progress() != "1"; ++steps)
        rig.driver.step();
    ASSERT_EQ(rig.progress(), "1");
    ASSERT_TRUE(rig.manager.isInProgress(&gone->remove));
    gone.reset();
    rig.driver.runUntilIdle(100000);
    const int left = rig.picturesLeft(6);
    EXPECT_GE(left, 4) << "the walk went on after the requester went";
    EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
    std::vector<std::string> names;
    EXPECT_EQ(rig.fetch(0, 1, &names), 0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(rig.picture(names[0]));
}

} // namespace

namespace {

// The manager over stand-ins for the Online and Local Media Managers and the
// inbound message manager, whose handlers a test sets. The requester keeps
// each answer's text, which finishing the answer clears.
struct StandInAccessRig : CMediaAccessManager::Owner {
    JobTreeDriver driver;
    TraceJob requester {"requester"};
    TraceJob online {"online media manager"};
    TraceJob local {"local media manager"};
    TraceJob inbound {"inbound message manager"};
    CMediaAccessManager manager;
    std::vector<std::string> texts;

    StandInAccessRig()
    {
        requester.handler = [this](TraceJob& self, CVXLEvent* event) {
            if (event->kind() == kEventReply)
                texts.push_back(event->resultText().c_str());
            self.finishEvent(event);
        };
        manager.setOwner(this);
        driver.attach(&online);
        driver.attach(&local);
        driver.attach(&inbound);
        driver.attach(&requester);
        driver.attach(&manager);
        driver.runUntilIdle();
    }
    ~StandInAccessRig()
    {
        manager.stop();
        driver.runUntilIdle();
    }

    CVXLEventHandler* onlineMediaManager() override { return &online; }
    CVXLEventHandler* localMediaManager() override { return &local; }
    CVXLEventHandler* inboundMessageManager() override { return &inbound; }
    CVXLMediaStoreManager* mediaStoreManager() override { return nullptr; }
    CVXLPersStore* settings() override { return nullptr; }
    void pushUIRequestCode(std::int32_t) override { }

    // Both media managers answer an ask for the item at a position with
    // answer(event, index, &item).
    using ItemAnswer = std::function<void(CVXLEvent*, std::int32_t, CVXLMediaItem**)>;
    void answerItemsAt(const ItemAnswer& answer)
    {
        online.handler = [answer](TraceJob& self, CVXLEvent* event) {
            auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(event);
            if (request && request->requestCode() == kEventMediaItemAt)
                answer(event, request->index, &request->item);
            self.finishEvent(event);
        };
        local.handler = [answer](TraceJob& self, CVXLEvent* event) {
            auto* request = dynamic_cast<CVXLLocalMediaRequest*>(event);
            if (request && request->requestCode() == kEventMediaItemAt)
                answer(event, request->index, &request->item);
            self.finishEvent(event);
        };
    }

    // Posts a request; false while it is not answered.
    bool post(CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(&manager, &request);
        driver.runUntilIdle();
        return requester.results.size() > before;
    }
    std::int32_t send(CVXLEvent& request) { return post(request) ? requester.results.back() : -1; }
    // Opens the online album C7, else the phone location.
    std::int32_t openSource(bool online)
    {
        if (online) {
            CMediaOpenAlbumRequest open(kReply);
            open.setFileName("C7");
            return send(open);
        }
        CMediaLocationRequest open(kReply);
        open.setStoreIndex(1);
        return send(open);
    }
};

// Album positions run up to the list's count, which the server gives: an
// album far down the list is cached on its own, and the table holds no room
// for the positions before it.
TEST(MediaAccessManager, AnAlbumFarDownTheListIsCachedAloneAndServedAgain)
{
    StandInAccessRig rig;
    for (const std::int32_t position : {0x7FFFFFFF, 1000000000, 3}) {
        SCOPED_TRACE(position);
        CMediaElementRequest get(kMediaAlbumAt, kReply);
        get.setData(position);
        ASSERT_EQ(rig.send(get), 0);
        EXPECT_NE(get.payloadAlbum(), nullptr);
        std::uint16_t uses = 0;
        EXPECT_EQ(rig.manager.cachedAlbum(static_cast<std::size_t>(position), &uses), get.payloadAlbum());
        EXPECT_EQ(uses, 1);
        const std::size_t asked = rig.online.codes.size();
        CMediaElementRequest again(kMediaAlbumAt, kReply);
        again.setData(position);
        ASSERT_EQ(rig.send(again), 0);
        EXPECT_EQ(again.payloadAlbum(), get.payloadAlbum());
        EXPECT_EQ(rig.online.codes.size(), asked) << "a cached album was asked for again";
    }
    EXPECT_EQ(rig.manager.albumCount(), 3u);
    EXPECT_EQ(rig.manager.cachedAlbum(4), nullptr);
    CMediaElementRequest release(kMediaReleaseAlbums, kReply);
    ASSERT_EQ(rig.send(release), 0);
    ASSERT_EQ(rig.send(release), 0);
    EXPECT_EQ(rig.manager.albumCount(), 0u);
}

// An album's uses are counted in 16 bits: asked for more often than that,
// it keeps the most the count holds, as a list's entry does, and a release
// never frees it under its holders.
TEST(MediaAccessManager, AnAlbumAskedForPastItsUseCountStaysCached)
{
    StandInAccessRig rig;
    const CVXLAlbum* album = nullptr;
    for (std::uint32_t asked = 0; asked < 0x10000; ++asked) {
        CMediaElementRequest get(kMediaAlbumAt, kReply);
        get.setData(3);
        ASSERT_EQ(rig.send(get), 0);
        album = get.payloadAlbum();
    }
    std::uint16_t uses = 0;
    ASSERT_EQ(rig.manager.cachedAlbum(3, &uses), album);
    EXPECT_EQ(uses, 0xFFFF);
    CMediaElementRequest release(kMediaReleaseAlbums, kReply);
    ASSERT_EQ(rig.send(release), 0);
    EXPECT_EQ(rig.manager.cachedAlbum(3, &uses), album) << "released under its holders";
    EXPECT_EQ(uses, 0xFFFE);
}

// Positions end at 2^31-1, which the server's count reaches: a window that
// takes the item there ends with it, fetched or from the cache, and never
// asks for a position past it.
TEST(MediaAccessManager, AWindowEndsAtTheLastPositionAListHolds)
{
    struct Case {
        const char* what;
        bool online;
        std::int32_t start;
        std::size_t items;
        std::int32_t answer;
    };
    const Case cases[] = {
        {"an online album, the last position alone", true, 0x7FFFFFFF, 1, kResultSucceeded},
        {"an online album, reaching the last position", true, 0x7FFFFFFE, 2, kResultSucceeded},
        {"a phone location, the last position alone", false, 0x7FFFFFFF, 1, kResultLastPage},
        {"a phone location, reaching the last position", false, 0x7FFFFFFE, 2, kResultLastPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInAccessRig rig;
        std::vector<std::int32_t> asked;
        // A source has no item at a negative index.
        const auto answer = [&asked](CVXLEvent* event, std::int32_t index, CVXLMediaItem** item) {
            asked.push_back(index);
            if (index < 0)
                return event->setResult(kResultFailed);
            *item = new CVXLMediaItem();
            const std::string id = "I" + std::to_string(index);
            (*item)->setId(id.c_str());
            (*item)->setName(id.c_str());
            event->setResult(kResultSucceeded);
        };
        rig.answerItemsAt(answer);
        ASSERT_EQ(rig.openSource(c.online), 0);
        std::vector<std::int32_t> expected;
        for (std::int32_t at = c.start;; ++at) {
            expected.push_back(at);
            if (at == 0x7FFFFFFF)
                break;
        }
        for (const char* round : {"fetched", "from the cache"}) {
            SCOPED_TRACE(round);
            CMediaAccessQuery query(kReply);
            query.bind(0, 3);
            query.setPayload(c.start);
            EXPECT_EQ(rig.send(query), c.answer);
            ASSERT_EQ(query.getResultList().size(), c.items);
            EXPECT_STREQ(query.getResultList().back()->name().c_str(), "I2147483647");
            EXPECT_EQ(asked, expected);
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
        }
        rig.manager.releaseAll();
    }
}

// A window whose source answers an item with a failure gets that result and
// its text; an item marked last ends the window there (a phone or card
// location answers 68 then, an online album 0).
TEST(MediaAccessManager, AFetchAnswersWithTheSourcesResultAndText)
{
    struct Case {
        const char* what;
        bool online;
        std::int32_t at; // the item answered with `result`, the others with 0 and an item
        std::int32_t result;
        const char* text;
        bool withItem;
        std::int32_t answer;
        const char* answerText;
        std::size_t items;
        std::vector<std::int32_t> asked;
    };
    const Case cases[] = {
        {"connect failed at the first online item", true, 0, kResultConnectFailed, "No connection", false,
            kResultConnectFailed, "No connection", 0, {0}},
        {"the server's notice at the second online item", true, 1, kResultNetworkNotice, "Album not shared",
            false, kResultNetworkNotice, "Album not shared", 1, {0, 1}},
        {"no stream for the first phone item", false, 0, kResultNoStream, "", false, kResultNoStream, "", 0,
            {0}},
        {"an empty album", true, 0, kResultAlbumEmpty, "", false, kResultAlbumEmpty, "", 0, {0}},
        {"succeeded with no item", false, 1, kResultSucceeded, "", false, kResultFailed, "", 1, {0, 1}},
        {"the second phone item is the last", false, 1, kResultLastPage, "", true, kResultLastPage, "", 2,
            {0, 1}},
        {"the second online item is the last", true, 1, kResultLastPage, "", true, kResultSucceeded, "", 2,
            {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInAccessRig rig;
        std::vector<std::int32_t> asked;
        const auto answer = [&c, &asked](CVXLEvent* event, std::int32_t index, CVXLMediaItem** item) {
            asked.push_back(index);
            const bool failing = index == c.at;
            if (!failing || c.withItem) {
                *item = new CVXLMediaItem();
                const std::string id = "I" + std::to_string(index);
                (*item)->setId(id.c_str());
                (*item)->setName(id.c_str());
            }
            if (failing)
                event->setResult(c.result, c.text);
            else
                event->setResult(kResultSucceeded);
        };
        rig.answerItemsAt(answer);
        ASSERT_EQ(rig.openSource(c.online), 0);
        CMediaAccessQuery query(kReply);
        query.bind(0, 3);
        EXPECT_EQ(rig.send(query), c.answer);
        EXPECT_EQ(rig.texts.back(), c.answerText);
        EXPECT_EQ(query.getResultList().size(), c.items);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
        rig.manager.releaseAll();
    }
}

// A stand-in inbound message manager that holds each open and read until
// the test answers it, and refuses a second one of a kind while it holds
// one, as the real manager's busy job does. An open fills every part asked
// for as a picture; a read names the item after the message and its part.
struct HeldInbound {
    StandInAccessRig& rig;
    std::deque<CVXLEvent*> held;
    int refused = 0;

    explicit HeldInbound(StandInAccessRig& on)
        : rig(on)
    {
        rig.inbound.handler = [this](TraceJob& self, CVXLEvent* event) {
            const std::int32_t code = event->effectiveCode();
            if (event->isRequest() && (code == kInboundRequestOpen || code == kInboundRequestRead)) {
                const bool busy = std::any_of(held.begin(), held.end(),
                    [code](const CVXLEvent* out) { return out->requestCode() == code; });
                if (!busy) {
                    // Takes what comes next while it holds this, as the real
                    // manager does once it has handed a request to its job.
                    held.push_back(event);
                    return self.resume();
                }
                ++refused;
                event->setResult(kResultFailed);
            }
            self.finishEvent(event);
        };
    }
    ~HeldInbound() { rig.inbound.handler = nullptr; }

    // The oldest request held, or 0 when none.
    std::int32_t heldCode() const { return held.empty() ? 0 : held.front()->requestCode(); }
    std::string heldMessage() const
    {
        if (auto* open = dynamic_cast<CMessageOpenRequest*>(held.front()))
            return open->messageId.c_str();
        return static_cast<CMessageReadRequest*>(held.front())->messageId.c_str();
    }

    void answerOldest()
    {
        CVXLEvent* event = held.front();
        held.pop_front();
        if (auto* open = dynamic_cast<CMessageOpenRequest*>(event)) {
            auto* parts = static_cast<CVXLHeaderMap*>(open->partArray);
            for (std::uint32_t index = 0; index < open->partCount; ++index) {
                parts[index].add("Content-Type", "image/jpeg");
                parts[index].add("Content-Location", "part");
            }
        } else if (auto* read = dynamic_cast<CMessageReadRequest*>(event)) {
            const std::string name
                = std::string(read->messageId.c_str()) + "/p" + std::to_string(read->firstPart);
            static_cast<CVXLMediaItem*>(read->mediaItems)->setName(name.c_str());
        }
        event->setResult(kResultSucceeded);
        rig.inbound.finishEvent(event);
        rig.driver.runUntilIdle();
    }
};

void openRequest(CMediaAccessBasicRequest& open, const char* id, std::uint32_t parts)
{
    open.setMessage(id, parts);
    open.setOwner(2);
}

// A read still out when its window was cancelled keeps its request and its
// item: the next window waits for that read to come back, drops what it
// brought and then reads its own part.
TEST(MediaAccessManager, ANewWindowWaitsForTheCancelledWindowsReadStillOut)
{
    StandInAccessRig rig;
    HeldInbound inbound(rig);
    CMediaAccessBasicRequest open(kMediaOpenMessage, kReply);
    openRequest(open, "i1", 3);
    ASSERT_FALSE(rig.post(open));
    inbound.answerOldest();
    ASSERT_EQ(rig.requester.results.back(), 0);

    CMediaAccessQuery first(kReply);
    first.bind(0, 1);
    ASSERT_FALSE(rig.post(first));
    ASSERT_EQ(inbound.heldCode(), kInboundRequestRead);
    rig.requester.cancelEventsWith(&rig.manager);
    rig.driver.runUntilIdle();
    ASSERT_EQ(rig.requester.results.back(), kResultCancelled);

    CMediaAccessQuery second(kReply);
    second.bind(0, 1);
    second.setPayload(1);
    ASSERT_FALSE(rig.post(second)) << "the new window did not wait for the read out";
    EXPECT_EQ(inbound.held.size(), 1u);
    inbound.answerOldest();
    ASSERT_EQ(inbound.heldCode(), kInboundRequestRead);
    inbound.answerOldest();
    EXPECT_EQ(rig.requester.results.back(), 0);
    ASSERT_EQ(second.getResultList().size(), 1u);
    EXPECT_STREQ(second.getResultList()[0]->name().c_str(), "i1/p1");
    EXPECT_EQ(rig.manager.currentCollection()->at(0), nullptr) << "the cancelled window's item was taken";
    EXPECT_EQ(inbound.refused, 0);
    EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
}

// An open still out when it was cancelled keeps its part array until it
// comes back, also across a close; a new open waits for it and then asks
// for its own message.
TEST(MediaAccessManager, AnOpenStillOutKeepsItsPartsUntilItIsBack)
{
    struct Case {
        const char* what;
        bool close;
        bool answerBeforeNextOpen;
    };
    const Case cases[] = {
        {"a new open", false, false},
        {"a close, then a new open", true, false},
        {"a close, the open back, then a new open", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInAccessRig rig;
        HeldInbound inbound(rig);
        CMediaAccessBasicRequest first(kMediaOpenMessage, kReply);
        openRequest(first, "i1", 3);
        ASSERT_FALSE(rig.post(first));
        rig.requester.cancelEventsWith(&rig.manager);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.requester.results.back(), kResultCancelled);
        if (c.close) {
            CMediaAccessBasicRequest close(kMediaClose, kReply);
            ASSERT_EQ(rig.send(close), 0);
        }
        if (c.answerBeforeNextOpen) {
            inbound.answerOldest();
            std::int32_t pictures = -1;
            std::int32_t videos = -1;
            rig.manager.countMessageMedia(&pictures, &videos);
            EXPECT_EQ(pictures, 0) << "the cancelled open's parts were taken";
        }

        CMediaAccessBasicRequest second(kMediaOpenMessage, kReply);
        openRequest(second, "i2", 2);
        ASSERT_FALSE(rig.post(second)) << "the new open did not wait for the open out";
        if (!c.answerBeforeNextOpen) {
            EXPECT_EQ(inbound.held.size(), 1u);
            inbound.answerOldest();
        }
        ASSERT_EQ(inbound.heldCode(), kInboundRequestOpen);
        EXPECT_EQ(inbound.heldMessage(), "i2");
        inbound.answerOldest();
        EXPECT_EQ(rig.requester.results.back(), 0);
        EXPECT_EQ(second.pictureCount(), 2);

        CMediaAccessQuery query(kReply);
        query.bind(0, 2);
        ASSERT_FALSE(rig.post(query));
        inbound.answerOldest();
        inbound.answerOldest();
        EXPECT_EQ(rig.requester.results.back(), kResultLastPage);
        ASSERT_EQ(query.getResultList().size(), 2u);
        EXPECT_STREQ(query.getResultList()[1]->name().c_str(), "i2/p1");
        EXPECT_EQ(inbound.refused, 0);
        rig.manager.releaseAll();
    }
}

// An item counted while it lives, to tell a leak or a second delete.
struct CountedItem : CVXLMediaItem {
    static inline int live = 0;
    CountedItem() { ++live; }
    ~CountedItem() override { --live; }

    // An item whose id, uid and name are all `name`.
    static CountedItem* named(const std::string& name)
    {
        auto* item = new CountedItem();
        item->setId(name.c_str());
        item->setUid(name.c_str());
        item->setName(name.c_str());
        return item;
    }
};

// Stand-ins for the Online and Local Media Managers that hold each item,
// album and lookup request until the test answers it; an item is named
// after its index.
struct HeldMedia {
    StandInAccessRig& rig;
    std::deque<CVXLEvent*> held;
    std::vector<std::int32_t> asked;

    explicit HeldMedia(StandInAccessRig& on)
        : rig(on)
    {
        const auto hold = [this](TraceJob& self, CVXLEvent* event) {
            const std::int32_t code = event->requestCode();
            if (event->isRequest()
                && (code == kEventMediaItemAt || code == kEventMediaAlbumAt
                    || code == kEventLocalImportByName)) {
                asked.push_back(index(event));
                held.push_back(event);
                return self.resume();
            }
            self.finishEvent(event);
        };
        rig.online.handler = hold;
        rig.local.handler = hold;
    }
    ~HeldMedia()
    {
        rig.online.handler = nullptr;
        rig.local.handler = nullptr;
    }

    static std::int32_t index(CVXLEvent* event)
    {
        if (auto* online = dynamic_cast<CVXLOnlineMediaRequest*>(event))
            return online->index;
        return static_cast<CVXLLocalMediaRequest*>(event)->index;
    }

    void answerOldest()
    {
        CVXLEvent* event = held.front();
        held.pop_front();
        if (event->requestCode() == kEventMediaAlbumAt) {
            event->setResult(kResultSucceeded);
            rig.online.finishEvent(event);
            rig.driver.runUntilIdle();
            return;
        }
        auto* item = CountedItem::named("I" + std::to_string(index(event)));
        if (auto* online = dynamic_cast<CVXLOnlineMediaRequest*>(event))
            online->item = item;
        else
            static_cast<CVXLLocalMediaRequest*>(event)->item = item;
        event->setResult(kResultSucceeded);
        (dynamic_cast<CVXLOnlineMediaRequest*>(event) ? rig.online : rig.local).finishEvent(event);
        rig.driver.runUntilIdle();
    }
};

// A window cancelled while its item is still out at the media manager: the
// next window gets its own item, and the late one is dropped and freed,
// whether the next window comes once the cancel has settled or at once.
TEST(MediaAccessManager, ANewWindowAfterACancelledFetchGetsItsOwnItem)
{
    struct Case {
        const char* what;
        bool online;
        bool atOnce;
    };
    const Case cases[] = {
        {"an online album", true, false},
        {"a phone location", false, false},
        {"an online album, the next window at once", true, true},
        {"a phone location, the next window at once", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldMedia media(rig);
            ASSERT_EQ(rig.openSource(c.online), 0);
            CMediaAccessQuery first(kReply);
            first.bind(0, 2);
            ASSERT_FALSE(rig.post(first));
            ASSERT_EQ(media.held.size(), 1u);
            const std::size_t answered = rig.requester.results.size();
            rig.requester.cancelEventsWith(&rig.manager);
            if (!c.atOnce)
                rig.driver.runUntilIdle();

            CMediaAccessQuery second(kReply);
            second.bind(0, 1);
            second.setPayload(1);
            rig.post(second);
            ASSERT_TRUE(second.isBusy()) << "the new window was answered (" << rig.requester.results.back()
                                         << ") while the old item was out";
            ASSERT_EQ(rig.requester.results.size(), answered + 1);
            EXPECT_EQ(rig.requester.results.back(), kResultCancelled);
            EXPECT_EQ(media.held.size(), 1u);
            media.answerOldest();
            ASSERT_EQ(media.held.size(), 1u) << "the new window did not ask for its own item";
            media.answerOldest();
            EXPECT_EQ(rig.requester.results.back(), 0);
            ASSERT_EQ(second.getResultList().size(), 1u);
            EXPECT_STREQ(second.getResultList()[0]->name().c_str(), "I1");
            EXPECT_EQ(media.asked, (std::vector<std::int32_t> {0, 1}));
            EXPECT_EQ(rig.manager.currentCollection()->at(0), nullptr)
                << "the cancelled window's item was taken";
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
            EXPECT_EQ(CountedItem::live, 1) << "the late item was kept or freed twice";
            rig.manager.releaseAll();
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// A request cancelled while its own reply is out (an album the album job
// fetches, a picture the local manager looks up): the window asked at once
// after it waits for that reply, and is then served with its own item.
TEST(MediaAccessManager, AWindowAfterACancelledRequestWaitsForItsReplyOut)
{
    struct Case {
        const char* what;
        bool online;
        bool lookup; // else the album at position 0
    };
    const Case cases[] = {
        {"an album at its position", true, false},
        {"a picture looked up by name", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldMedia media(rig);
            ASSERT_EQ(rig.openSource(c.online), 0);
            CMediaElementRequest album(kMediaAlbumAt, kReply);
            CMediaAccessQuery lookup(kReply);
            CVXLMediaDescriptor wanted;
            wanted.id = "X9";
            lookup.setDescriptor(wanted);
            ASSERT_FALSE(rig.post(c.lookup ? static_cast<CVXLEvent&>(lookup) : album));
            ASSERT_EQ(media.held.size(), 1u);
            rig.requester.cancelEventsWith(&rig.manager);

            CMediaAccessQuery window(kReply);
            window.bind(0, 1);
            rig.post(window);
            for (int n = 0; n < 3 && window.isBusy() && !media.held.empty(); ++n)
                media.answerOldest();
            ASSERT_FALSE(window.isBusy());
            EXPECT_EQ(rig.requester.results.back(), 0) << "the old reply answered the window";
            EXPECT_EQ(window.getResultList().size(), 1u);
            const std::string got
                = window.getResultList().empty() ? "" : window.getResultList()[0]->name().c_str();
            EXPECT_EQ(got, "I0");
            EXPECT_TRUE(media.held.empty());
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
            rig.manager.releaseAll();
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// Stand-ins for the Online and Local Media Managers that give each item at
// once, named after its index, and hold each change (an operation on online
// items, a local delete, a local save) until the test answers it.
struct HeldChangeMedia {
    StandInAccessRig& rig;
    std::deque<std::pair<TraceJob*, CVXLEvent*>> held;
    std::vector<std::string> asked;
    int itemsGiven = 0;

    explicit HeldChangeMedia(StandInAccessRig& on)
        : rig(on)
    {
        const auto serve = [this](TraceJob& self, CVXLEvent* event) {
            const std::int32_t code = event->requestCode();
            auto* online = dynamic_cast<CVXLOnlineMediaRequest*>(event);
            auto* local = dynamic_cast<CVXLLocalMediaRequest*>(event);
            if (event->isRequest() && code == kEventMediaItemAt) {
                (online ? online->item : local->item)
                    = CountedItem::named("I" + std::to_string(online ? online->index : local->index));
                ++itemsGiven;
            } else if (event->isRequest() && online && code == kEventOnlineItemOperation) {
                std::string uids;
                for (std::uint32_t i = 0; i < online->uids.count(); ++i)
                    uids += (i ? "," : "") + std::string(online->uids.at(i).c_str());
                asked.push_back("op " + uids);
                held.emplace_back(&self, event);
                return self.resume();
            } else if (event->isRequest() && local
                && (code == kEventLocalDeleteItem || code == kEventMediaItemSave)) {
                const CVXLString& name = code == kEventLocalDeleteItem ? local->name() : local->item->name();
                asked.push_back(
                    (code == kEventLocalDeleteItem ? "delete " : "save ") + std::string(name.c_str()));
                held.emplace_back(&self, event);
                return self.resume();
            }
            self.finishEvent(event);
        };
        rig.online.handler = serve;
        rig.local.handler = serve;
    }
    ~HeldChangeMedia()
    {
        rig.online.handler = nullptr;
        rig.local.handler = nullptr;
    }

    void answerOldest()
    {
        auto [job, event] = held.front();
        held.pop_front();
        event->setResult(kResultSucceeded);
        job->finishEvent(event);
        rig.driver.runUntilIdle();
    }
};

// A change of the selection cancelled while the media manager holds it, and
// a second one asked at once: the second goes out with its own selection
// only, the first's items are not touched again, and the first's list is
// given back (its uses and its memory).
TEST(MediaAccessManager, ASelectionJobAfterACancelledOneGivesBackTheFirstsList)
{
    struct Case {
        const char* what;
        bool online;
        std::int32_t code;
        std::vector<std::string> asked;
        bool listKept; // else the change empties the list
    };
    const Case cases[] = {
        {"a copy of the selection", true, kMediaCopyItems, {"op I0,I2", "op I1"}, true},
        {"an online delete of the selection", true, kMediaDeleteOnlineItems, {"op I0,I2", "op I1"}, false},
        {"a local delete of the selection", false, kMediaDeleteLocalItems, {"delete I0", "delete I1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldChangeMedia media(rig);
            ASSERT_EQ(rig.openSource(c.online), 0);
            CMediaAccessQuery window(kReply);
            window.bind(0, 3);
            ASSERT_EQ(rig.send(window), 0);
            ASSERT_EQ(window.getResultList().size(), 3u);
            const auto& items = window.getResultList();
            const auto uses = [&rig] {
                std::vector<int> counts;
                for (std::int32_t p = 0; p < 3; ++p)
                    counts.push_back(rig.manager.currentCollection()->at(p)->useCount);
                return counts;
            };
            const std::vector<int> usesBefore = uses();

            rig.manager.toggleSelection(*items[0]);
            rig.manager.toggleSelection(*items[2]);
            CMediaAlbumOperationRequest firstCopy(kReply);
            firstCopy.destination = "C8";
            CMediaElementRequest firstDelete(c.code, kReply);
            CMediaAccessRequest& first
                = c.code == kMediaCopyItems ? static_cast<CMediaAccessRequest&>(firstCopy) : firstDelete;
            ASSERT_FALSE(rig.post(first));
            ASSERT_EQ(media.held.size(), 1u);
            const std::size_t answered = rig.requester.results.size();
            rig.requester.cancelEventsWith(&rig.manager);
            rig.manager.clearAllSelections();
            rig.manager.toggleSelection(*items[1]);
            CMediaAlbumOperationRequest secondCopy(kReply);
            secondCopy.destination = "C8";
            CMediaElementRequest secondDelete(c.code, kReply);
            CMediaAccessRequest& second
                = c.code == kMediaCopyItems ? static_cast<CMediaAccessRequest&>(secondCopy) : secondDelete;
            rig.post(second);
            ASSERT_TRUE(second.isBusy()) << "the second was answered while the first was out";
            ASSERT_EQ(rig.requester.results.size(), answered + 1);
            EXPECT_EQ(rig.requester.results.back(), kResultCancelled);

            for (int n = 0; n < 3 && !media.held.empty(); ++n)
                media.answerOldest();
            EXPECT_FALSE(second.isBusy());
            EXPECT_EQ(rig.requester.results.back(), 0);
            EXPECT_EQ(media.asked, c.asked);
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
            if (c.listKept) {
                rig.manager.clearAllSelections();
                EXPECT_EQ(uses(), usesBefore) << "the cancelled change's list still holds its items";
            }
            rig.manager.releaseAll();
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// The manager goes away while a change of the selection is out: the list it
// made of the selection goes with it (LeakSanitizer tells the list left).
TEST(MediaAccessManager, AManagerGoneWithASelectionJobOutGivesBackItsList)
{
    struct Case {
        const char* what;
        bool online;
        std::int32_t code;
        const char* asked;
    };
    const Case cases[] = {
        {"a copy of the selection", true, kMediaCopyItems, "op I0,I2"},
        {"a move of the selection", true, kMediaMoveItems, "op I0,I2"},
        {"an online delete of the selection", true, kMediaDeleteOnlineItems, "op I0,I2"},
        {"a local delete of the selection", false, kMediaDeleteLocalItems, "delete I0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            // Out when the manager goes: they outlive it.
            CMediaAlbumOperationRequest copy(kReply);
            copy.destination = "C8";
            copy.setFlag(c.code == kMediaMoveItems ? 1 : 0);
            CMediaElementRequest change(c.code, kReply);
            StandInAccessRig rig;
            HeldChangeMedia media(rig);
            ASSERT_EQ(rig.openSource(c.online), 0);
            CMediaAccessQuery window(kReply);
            window.bind(0, 3);
            ASSERT_EQ(rig.send(window), 0);
            ASSERT_EQ(window.getResultList().size(), 3u);
            rig.manager.toggleSelection(*window.getResultList()[0]);
            rig.manager.toggleSelection(*window.getResultList()[2]);
            ASSERT_FALSE(
                rig.post(copy.requestCode() == c.code ? static_cast<CMediaAccessRequest&>(copy) : change));
            ASSERT_EQ(media.asked, std::vector<std::string> {c.asked});
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kJobWithSelectionRunning);
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// A local delete cancelled while a file is being deleted, and the next
// change asked at once (its request goes out again before the delete's reply
// is back): once that change is done the caches are empty, whatever it was,
// and a window asks the source again instead of showing a deleted picture.
TEST(MediaAccessManager, ACancelledLocalDeleteEmptiesTheCachesWhenTheNextChangeIsDone)
{
    struct Case {
        const char* what;
        std::int32_t code;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"a save next", kMediaSaveItem, {"delete I0", "save I1"}},
        {"a copy of the selection next", kMediaCopyItems, {"delete I0", "op I1"}},
        {"a local delete next", kMediaDeleteLocalItems, {"delete I0", "delete I1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldChangeMedia media(rig);
            ASSERT_EQ(rig.openSource(false), 0);
            CMediaAccessQuery window(kReply);
            window.bind(0, 3);
            ASSERT_EQ(rig.send(window), 0);
            ASSERT_EQ(window.getResultList().size(), 3u);
            CVXLMediaItem* second = window.getResultList()[1];
            rig.manager.toggleSelection(*window.getResultList()[0]);
            CMediaElementRequest remove(kMediaDeleteLocalItems, kReply);
            ASSERT_FALSE(rig.post(remove));
            ASSERT_EQ(media.held.size(), 1u);
            rig.requester.cancelEventsWith(&rig.manager);
            rig.manager.clearAllSelections();
            rig.manager.toggleSelection(*second);

            CMediaElementRequest save(kMediaSaveItem, kReply);
            save.setPayloadItem(second);
            CMediaAlbumOperationRequest copy(kReply);
            copy.destination = "C8";
            CMediaElementRequest removeNext(kMediaDeleteLocalItems, kReply);
            CMediaAccessRequest& next = c.code == kMediaSaveItem ? static_cast<CMediaAccessRequest&>(save)
                : c.code == kMediaCopyItems                      ? static_cast<CMediaAccessRequest&>(copy)
                                                                 : removeNext;
            rig.post(next);
            ASSERT_TRUE(next.isBusy()) << "the next change was answered while the delete was out";
            EXPECT_EQ(rig.requester.results.back(), kResultCancelled);
            for (int n = 0; n < 3 && !media.held.empty(); ++n)
                media.answerOldest();
            EXPECT_FALSE(next.isBusy());
            EXPECT_EQ(media.asked, c.asked);
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);

            EXPECT_EQ(rig.manager.currentCollection()->cachedCount(), 0u) << "cached items of deleted files";
            const int given = media.itemsGiven;
            CMediaAccessQuery again(kReply);
            again.bind(0, 1);
            EXPECT_EQ(rig.send(again), 0);
            EXPECT_EQ(media.itemsGiven, given + 1) << "the window was served from the cache";
            rig.manager.releaseAll();
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// Items of an album shown in two lists (the album opened with two media
// masks) and selected in both: an online delete or a move of them from one
// list leaves them selected in neither.
TEST(MediaAccessManager, OnlineItemsDeletedOrMovedStaySelectedInNoListOfTheirAlbum)
{
    for (const std::int32_t code : {kMediaDeleteOnlineItems, kMediaMoveItems}) {
        SCOPED_TRACE(code == kMediaMoveItems ? "a move" : "a delete");
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldChangeMedia media(rig);
            for (const std::uint8_t mask : {3, 1}) {
                CMediaOpenAlbumRequest open(kReply);
                open.setFileName("C7");
                open.setMediaMask(mask);
                ASSERT_EQ(rig.send(open), 0);
                CMediaAccessQuery window(kReply);
                window.bind(0, 2);
                ASSERT_EQ(rig.send(window), 0);
                ASSERT_EQ(window.getResultList().size(), 2u);
                if (mask == 1)
                    rig.manager.toggleSelection(*window.getResultList()[0]);
                rig.manager.releaseAll();
            }
            ASSERT_EQ(rig.manager.getSelectionList()->items().size(), 1u);
            CMediaAlbumOperationRequest move(kReply);
            move.destination = "C8";
            move.setFlag(1);
            CMediaElementRequest remove(kMediaDeleteOnlineItems, kReply);
            CMediaAccessRequest& change
                = code == kMediaMoveItems ? static_cast<CMediaAccessRequest&>(move) : remove;
            ASSERT_FALSE(rig.post(change));
            media.answerOldest();
            ASSERT_EQ(rig.requester.resultsOf(kReply).back(), kResultSucceeded);
            EXPECT_EQ(media.asked, std::vector<std::string> {"op I0"});
            EXPECT_TRUE(rig.manager.getSelectionList()->items().empty()) << "a deleted item still selected";
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// An album deleted at the server: the items of its lists, closed or open,
// are no longer cached or selected; a refused delete keeps them.
TEST(MediaAccessManager, ADeletedAlbumsItemsStaySelectedNowhere)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "deleted");
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldChangeMedia media(rig);
            const auto online = rig.online.handler;
            rig.online.handler = [&](TraceJob& self, CVXLEvent* event) {
                if (event->isRequest() && event->requestCode() == kEventOnlineDeleteAlbum) {
                    event->setResult(refused ? kResultNetworkNotice : kResultSucceeded);
                    return self.finishEvent(event);
                }
                online(self, event);
            };
            ASSERT_EQ(rig.openSource(true), 0);
            CMediaAccessQuery window(kReply);
            window.bind(0, 2);
            ASSERT_EQ(rig.send(window), 0);
            ASSERT_EQ(window.getResultList().size(), 2u);
            rig.manager.toggleSelection(*window.getResultList()[0]);
            rig.manager.releaseAll();
            CMediaAccessBasicRequest close(kMediaClose, kReply);
            ASSERT_EQ(rig.send(close), 0);

            CMediaAlbumTextRequest remove(kMediaDeleteAlbum, kReply);
            remove.text = "C7";
            EXPECT_EQ(rig.send(remove), refused ? kResultNetworkNotice : kResultSucceeded);
            EXPECT_EQ(rig.manager.getSelectionList()->items().size(), refused ? 1u : 0u);
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// A stand-in Local Media Manager over a folder of named files: the item at
// an index is the file there now, a lookup finds a file by its name, and a
// delete is held until the test answers it, which removes the file.
struct HeldDeleteFolder {
    StandInAccessRig& rig;
    std::vector<std::string> files;
    std::deque<CVXLLocalMediaRequest*> deletes;

    HeldDeleteFolder(StandInAccessRig& on, std::vector<std::string> names)
        : rig(on)
        , files(std::move(names))
    {
        rig.local.handler = [this](TraceJob& self, CVXLEvent* event) {
            auto* request = dynamic_cast<CVXLLocalMediaRequest*>(event);
            const std::int32_t code = event->requestCode();
            if (event->isRequest() && request && code == kEventLocalDeleteItem) {
                deletes.push_back(request);
                return self.resume();
            }
            if (event->isRequest() && request
                && (code == kEventMediaItemAt || code == kEventLocalImportByName)) {
                std::string name = request->name().c_str();
                if (code == kEventMediaItemAt)
                    name = request->index >= 0 && static_cast<std::size_t>(request->index) < files.size()
                        ? files[static_cast<std::size_t>(request->index)]
                        : "";
                if (std::find(files.begin(), files.end(), name) != files.end())
                    request->item = CountedItem::named(name);
                event->setResult(request->item ? kResultSucceeded : kResultFailed);
            }
            self.finishEvent(event);
        };
    }
    ~HeldDeleteFolder() { rig.local.handler = nullptr; }

    // The source opened and its four files shown into `shown`, those at
    // `picked` selected, then a local delete of them held at its first file
    // and cancelled there.
    void cancelDeleteOfPicked(CMediaAccessQuery& shown, std::initializer_list<std::size_t> picked)
    {
        ASSERT_EQ(rig.openSource(false), 0);
        shown.bind(0, 4);
        ASSERT_EQ(rig.send(shown), 0);
        ASSERT_EQ(shown.getResultList().size(), 4u);
        for (std::size_t at : picked)
            rig.manager.toggleSelection(*shown.getResultList()[at]);
        ASSERT_FALSE(rig.post(remove));
        ASSERT_EQ(deletes.size(), 1u);
        rig.requester.cancelEventsWith(&rig.manager);
        rig.driver.runUntilIdle();
        ASSERT_EQ(rig.requester.results.back(), kResultCancelled);
    }

    CMediaElementRequest remove {kMediaDeleteLocalItems, kReply};

    void answerDelete()
    {
        CVXLLocalMediaRequest* request = deletes.front();
        deletes.pop_front();
        std::erase(files, std::string(request->name().c_str()));
        request->setResult(kResultSucceeded);
        rig.local.finishEvent(request);
        rig.driver.runUntilIdle();
    }
};

// A local delete cancelled while a file is being deleted, and a window or a
// lookup asked at once: it waits for the delete's reply, which empties the
// caches, and is then served from the folder, without the file now gone.
TEST(MediaAccessManager, AQueryAfterACancelledLocalDeleteWaitsForTheDeletesReply)
{
    struct Case {
        const char* what;
        bool lookup;
        std::int32_t result;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a window from the first position", false, kResultSucceeded, {"P1", "P2", "P3"}},
        {"the deleted picture looked up by name", true, kResultFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedItem::live = 0;
        {
            StandInAccessRig rig;
            HeldDeleteFolder folder(rig, {"P0", "P1", "P2", "P3"});
            CMediaAccessQuery shown(kReply);
            ASSERT_NO_FATAL_FAILURE(folder.cancelDeleteOfPicked(shown, {0, 2}));

            CMediaAccessQuery query(kReply);
            if (c.lookup) {
                CVXLMediaDescriptor wanted;
                wanted.uid = "P0";
                wanted.id = "P0";
                query.setDescriptor(wanted);
            } else {
                query.bind(0, 3);
            }
            const bool answeredAtOnce = rig.post(query);
            EXPECT_FALSE(answeredAtOnce) << "served from the cache while the delete was out";
            if (!answeredAtOnce)
                folder.answerDelete();
            ASSERT_FALSE(query.isBusy());
            EXPECT_EQ(rig.requester.results.back(), c.result);
            std::vector<std::string> names;
            for (const CVXLMediaItem* item : query.getResultList())
                names.push_back(item->name().c_str());
            EXPECT_EQ(names, c.names);
            while (!folder.deletes.empty())
                folder.answerDelete();
            EXPECT_EQ(folder.files, (std::vector<std::string> {"P1", "P2", "P3"}))
                << "the walk went on after the cancel";
            EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
            rig.manager.releaseAll();
            rig.manager.releaseCaches();
        }
        EXPECT_EQ(CountedItem::live, 0);
    }
}

// A local delete cancelled while a file is being deleted, and another
// location opened meanwhile: once the delete is back the location it worked
// on holds none of its items or selections, and shows the folder anew.
TEST(MediaAccessManager, ACancelledLocalDeleteEmptiesTheLocationItWorkedOnWhenAnotherIsOpened)
{
    CountedItem::live = 0;
    {
        StandInAccessRig rig;
        HeldDeleteFolder folder(rig, {"P0", "P1", "P2", "P3"});
        CMediaAccessQuery shown(kReply);
        ASSERT_NO_FATAL_FAILURE(folder.cancelDeleteOfPicked(shown, {0}));
        rig.manager.releaseAll();

        CMediaLocationRequest other(kReply);
        other.setStoreIndex(2);
        rig.post(other);
        while (!folder.deletes.empty())
            folder.answerDelete();
        ASSERT_FALSE(other.isBusy());
        EXPECT_EQ(rig.requester.resultsOf(kReply).back(), kResultSucceeded);
        EXPECT_TRUE(rig.manager.getSelectionList()->items().empty()) << "a deleted picture still selected";

        CMediaAccessBasicRequest close(kMediaClose, kReply);
        ASSERT_EQ(rig.send(close), 0);
        ASSERT_EQ(rig.openSource(false), 0);
        CMediaAccessQuery window(kReply);
        window.bind(0, 3);
        ASSERT_EQ(rig.send(window), 0);
        std::vector<std::string> names;
        for (const CVXLMediaItem* item : window.getResultList())
            names.push_back(item->name().c_str());
        EXPECT_EQ(names, (std::vector<std::string> {"P1", "P2", "P3"}));
        rig.manager.releaseAll();
        rig.manager.releaseCaches();
    }
    EXPECT_EQ(CountedItem::live, 0);
}

// A local delete cancelled while a file is being deleted, a save asked next
// (it goes out as the delete's request again) and cancelled in turn, and a
// window asked at once: the delete's files may be gone, so the window is not
// served from the caches, which the save's reply empties; it is served from
// the folder once the delete is back.
TEST(MediaAccessManager, AWindowAfterACancelledChangeThatFollowedALocalDeleteIsNotServedFromTheCaches)
{
    CountedItem::live = 0;
    {
        StandInAccessRig rig;
        HeldDeleteFolder folder(rig, {"P0", "P1", "P2", "P3"});
        CMediaAccessQuery shown(kReply);
        ASSERT_NO_FATAL_FAILURE(folder.cancelDeleteOfPicked(shown, {0}));
        CMediaElementRequest save(kMediaSaveItem, kReply);
        save.setPayloadItem(shown.getResultList()[1]);
        ASSERT_FALSE(rig.post(save));
        rig.requester.cancelEventsWith(&rig.manager);

        CMediaAccessQuery window(kReply);
        window.bind(0, 3);
        rig.post(window);
        EXPECT_TRUE(window.getResultList().empty()) << "served from the caches while the delete was out";
        while (!folder.deletes.empty())
            folder.answerDelete();
        rig.driver.runUntilIdle();
        // Once the delete is back the window is served from the folder.
        ASSERT_FALSE(window.isBusy());
        EXPECT_EQ(rig.requester.resultsOf(kReply).back(), kResultSucceeded);
        std::vector<std::string> names;
        for (const CVXLMediaItem* item : window.getResultList())
            names.push_back(item->name().c_str());
        EXPECT_EQ(names, (std::vector<std::string> {"P1", "P2", "P3"}));
        EXPECT_EQ(rig.manager.state(), CMediaAccessManager::kIdle);
        rig.manager.releaseAll();
        rig.manager.releaseCaches();
    }
    EXPECT_EQ(CountedItem::live, 0);
}

} // namespace

// The album list takes the place of the open list only once it opened: a
// list the server refuses, or one called off while out, leaves the manager
// on the list it was on, and a list asked for again after it still goes
// back there at its end. Rows run in order in one session.
TEST(MediaAccessManager, AListThatDoesNotOpenLeavesTheManagerOnItsList)
{
    struct Row {
        const char* what;
        bool cancelled;
        std::int32_t answer;
    };
    const Row rows[] = {
        {"refused by the server", false, kResultNetworkNotice},
        {"called off while the server holds it", true, kResultCancelled},
        {"opened, then ended", false, kResultSucceeded},
    };
    AccessRig rig;
    rig.pictures(2);
    ASSERT_TRUE(rig.serve("error-info280,albums3-stall,albums3"));
    rig.start();
    ASSERT_EQ(rig.openPhone(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t served = rig.log().size();
        CMediaAccessBasicRequest list(kMediaAlbumList, kReply);
        std::int32_t result = VraxJobRig::kNoAnswer;
        if (row.cancelled) {
            const std::size_t before = rig.requester.results.size();
            rig.requester.post(&rig.manager, &list);
            ASSERT_TRUE(rig.pump([&] { return rig.log().size() > served; }, 5000));
            rig.requester.cancelEventsWith(&rig.manager);
            if (rig.pump([&] { return rig.requester.results.size() > before; }, 2000))
                result = rig.requester.results.back();
        } else {
            result = rig.send(list);
        }
        EXPECT_EQ(result, row.answer);
        if (result == kResultSucceeded) {
            EXPECT_EQ(rig.manager.kind(), CMediaAccessManager::kAlbumList);
            CMediaAccessBasicRequest end(kMediaAlbumListEnd, kReply);
            EXPECT_EQ(rig.send(end), kResultSucceeded);
        }
        EXPECT_EQ(rig.manager.kind(), CMediaAccessManager::kLocalLocation);
        std::vector<std::string> names;
        EXPECT_EQ(rig.fetch(0, 1, &names), kResultSucceeded) << "the phone's list is served";
        EXPECT_EQ(names.size(), 1u);
    }
}

// The caches dropped (deleteCollections, as a screen resets its album) while
// a window's item is out: the window is still answered when it comes back,
// and holds none of the dropped items.
TEST(MediaAccessManager, AWindowWhoseListWasDroppedWhileOutIsAnswered)
{
    struct Row {
        const char* what;
        std::function<std::int32_t(MessageRig&)> open;
        CMediaAccessManager::State out;
    };
    const Row rows[] = {
        {"a phone picture", [](MessageRig& rig) { return rig.openPhone(); }, CMediaAccessManager::kFetching},
        {"a message part", [](MessageRig& rig) { return rig.openMessage(2, 0); },
            CMediaAccessManager::kReadingPart},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MessageRig rig;
        rig.pictures(3);
        ASSERT_EQ(row.open(rig), kResultSucceeded);
        // The window takes its first item from the cache, then asks for the next.
        ASSERT_EQ(rig.fetch(0, 1), kResultSucceeded);
        CMediaAccessQuery query(kReply);
        query.bind(0, 2);
        const std::size_t before = rig.requester.results.size();
        rig.requester.post(&rig.manager, &query);
        for (int steps = 0; steps < 2000 && rig.manager.state() != row.out; ++steps)
            rig.driver.step();
        ASSERT_EQ(rig.manager.state(), row.out);
        rig.manager.deleteCollections();
        rig.driver.runUntilIdle(100000);
        const bool answered = rig.requester.results.size() == before + 1;
        EXPECT_TRUE(answered) << "the window was never answered";
        if (!answered) {
            // Called off, so that the query goes before the manager stops.
            rig.requester.cancelEventsWith(&rig.manager);
            rig.driver.runUntilIdle(100000);
            continue;
        }
        EXPECT_EQ(rig.requester.results.back(), kResultFailed);
        EXPECT_TRUE(query.getResultList().empty());
    }
}
