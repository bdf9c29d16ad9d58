/*
 * Tests of the media source: the stores it offers, the items walked in the selected store, item
 * details, deletes, former names and its bounded set of streams. Each test builds a device root
 * with picture files under My Documents/My Pictures and Storage Card before making a source.
 * Whether the card's store appears follows device.conf as it stands when the source is made. Two
 * helpers walk the store and item enumerations under a guard, so an enumeration that never ends
 * cannot hang a test.
 */
#include "engine/core/platform/VXLPlatformMediaSource.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "tests/core/platform/RecordingSinks.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::uint32_t>;

// One row of the store walk; last holds the walk call's return, nonzero on the final store.
struct StoreSeen {
    std::uint16_t id;
    std::string name;
    std::int32_t kind;
    std::uint8_t isDefault;
    int last;
};

std::vector<StoreSeen> listStores(CVXLPlatformMediaSource& media)
{
    std::vector<StoreSeen> seen;
    StoreSeen store {};
    const char* name = nullptr;
    // Each answer is recorded before the next is asked for, and the walk stops at the store marked
    // last or after five rows.
    int last = media.firstStore(&store.id, &name, &store.kind, &store.isDefault);
    for (int guard = 0; guard < 5; ++guard) {
        // A null name is kept as empty.
        store.name = name ? name : "";
        store.last = last;
        seen.push_back(store);
        if (last)
            break;
        last = media.nextStore(&store.id, &name, &store.kind, &store.isDefault);
    }
    return seen;
}

std::vector<std::string> itemNames(CVXLPlatformMediaSource& media, Values* statuses)
{
    RecordingNames items;
    media.firstItemName(&items);
    // The walk goes on while the latest status is kPlatformOk, so the returned statuses end with
    // the one that stopped it; fifty steps cap a walk that never ends.
    for (int guard = 0; guard < 50 && items.statuses.back() == kPlatformOk; ++guard)
        media.nextItemName(&items);
    *statuses = items.statuses;
    return items.names;
}

// The phone's pictures, sounds and videos, and the card's while it is in.
TEST(PlatformMediaSource, StoresListTheMediaFilesOfThePictureFolders)
{
    TempDeviceRoot root;
    root.writeFile("My Documents/My Pictures/beach.jpg", std::string(300, 'j'));
    root.writeFile("My Documents/My Pictures/Trip/day2.PNG", "png");
    root.writeFile("My Documents/My Pictures/Trip/Deep/wave.gif", "gif");
    root.writeFile("My Documents/My Pictures/memo.amr", "amr");
    // notes.txt, .hidden.jpg and the jpg at the device's top are planted so the listings can show
    // they are left out.
    root.writeFile("My Documents/My Pictures/notes.txt", "text");
    root.writeFile("My Documents/My Pictures/.hidden.jpg", "x");
    root.writeFile("Storage Card/DCIM/100MEDIA/clip.3gp", std::string(1234, 'v'));
    root.writeFile("Storage Card/DCIM/100MEDIA/IMG_0001.JPG", "jpeg");
    root.writeFile("Storage Card/DCIM/top.jpg", "jpeg");
    root.writeFile("photo-at-root.jpg", "not in a picture folder");

    // Each row reads "id name kind", then the default and last flags; without a card line the card
    // is listed second and last.
    struct Case {
        const char* deviceConf;
        std::vector<std::string> stores;
    } cases[] = {
        {"", {"1 My Media 1 default", "2 Storage Card 2 last"}},
        {"card.present = 0\n", {"1 My Media 1 default last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceConf);
        // The source is made after the file is written, so each case sees its own setting.
        root.writeFile("device.conf", c.deviceConf);
        CVXLPlatformMediaSource media;
        std::vector<std::string> stores;
        for (const StoreSeen& s : listStores(media))
            stores.push_back(std::to_string(s.id) + " " + s.name + " " + std::to_string(s.kind)
                + (s.isDefault ? " default" : "") + (s.last ? " last" : ""));
        EXPECT_EQ(stores, c.stores);
    }
    // Cleared again so the card's store is there for the listings below.
    root.writeFile("device.conf", "");

    CVXLPlatformMediaSource media;
    // Items come in byte order of their whole path, from every depth of the store's folder; the
    // summary's first count is the pictures, three on the phone (jpg, PNG, gif) with the amr
    // counted elsewhere, and two on the card beside the 3gp.
    struct Listing {
        std::uint16_t store;
        std::vector<std::string> names;
        std::string album;
        std::vector<std::uint32_t> summary;
    } listings[] = {
        {1,
            // By path even at the top: the user interface takes an item's
            // name as its file and drops one without a path.
            {"\\My Documents\\My Pictures\\Trip\\Deep\\wave.gif",
                "\\My Documents\\My Pictures\\Trip\\day2.PNG", "\\My Documents\\My Pictures\\beach.jpg",
                "\\My Documents\\My Pictures\\memo.amr"},
            "My Media 1 1 1", {3, 0, 1, 0, 0}},
        {2,
            {"\\Storage Card\\DCIM\\100MEDIA\\IMG_0001.JPG", "\\Storage Card\\DCIM\\100MEDIA\\clip.3gp",
                "\\Storage Card\\DCIM\\top.jpg"},
            "Storage Card 1 1 1", {2, 1, 0, 0, 0}},
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.store);
        // Items are walked in the store selected here.
        media.selectStore(l.store);
        Values statuses;
        EXPECT_EQ(itemNames(media, &statuses), l.names);
        EXPECT_EQ(statuses.back(), kPlatformNoMoreEntries);
        RecordingAlbums albums;
        // listAlbums answers one album per store and records its line, its counts and one success.
        EXPECT_EQ(media.listAlbums(&albums), 1);
        EXPECT_EQ(albums.albums, std::vector<std::string> {l.album});
        EXPECT_EQ(albums.summaries, std::vector<std::vector<std::uint32_t>> {l.summary});
        EXPECT_EQ(albums.statuses, Values {kPlatformOk});
    }

    // An empty picture folder: no item at all.
    TempDeviceRoot empty;
    // Made after the empty root, this source finds no item, and the first status already ends the
    // walk.
    CVXLPlatformMediaSource none;
    Values statuses;
    EXPECT_TRUE(itemNames(none, &statuses).empty());
    EXPECT_EQ(statuses, Values {kPlatformNoMoreEntries});
}

TEST(PlatformMediaSource, ItemDetailsAreTheFileSizeAndItsMimeType)
{
    TempDeviceRoot root;
    root.writeFile("Storage Card/DCIM/clip.3gp", std::string(1234, 'v'));
    root.writeFile("My Documents/My Pictures/snapshot.PNG", "png");
    root.writeFile("My Documents/My Pictures/gone.jpg", "soon gone");
    CVXLPlatformMediaSource media;
    Values statuses;
    EXPECT_EQ(itemNames(media, &statuses),
        (std::vector<std::string> {
            "\\My Documents\\My Pictures\\gone.jpg", "\\My Documents\\My Pictures\\snapshot.PNG"}));
    // Removed after the listing, so the details below ask for an item that was listed but is gone.
    ASSERT_EQ(::unlink(root.hostPath("My Documents/My Pictures/gone.jpg").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::uint32_t> sizes;
        std::vector<std::string> types;
        std::uint32_t status;
    } cases[] = {
        // Asked by its file name, an item in the phone's folder tells its path.
        {"snapshot.png", {"\\My Documents\\My Pictures\\snapshot.png"}, {3}, {"image/png"}, kPlatformOk},
        {"\\My Documents\\My Pictures\\snapshot.png", {"\\My Documents\\My Pictures\\snapshot.png"}, {3},
            {"image/png"}, kPlatformOk},
        {"\\storage card\\dcim\\CLIP.3GP", {"\\storage card\\dcim\\CLIP.3GP"}, {1234}, {"video/3gpp"},
            kPlatformOk},
        // Listed, then removed before its import: an error, never an item of size 0.
        {"gone.jpg", {}, {}, {}, kPlatformNoSuchItem},
        {"NotReallyThere.jpg", {}, {}, {}, kPlatformNoSuchItem},
        {"notes.zzqq", {}, {}, {}, kPlatformUnknownType},
        {"DCIM\\clip.3gp", {}, {}, {}, kPlatformUnknownType},
        {"\\..\\clip.3gp", {}, {}, {}, kPlatformUnknownType},
    };
    // Names come back in the spelling asked, not the file's ("snapshot.png" for snapshot.PNG); a
    // relative path with a folder or a parent step gets kPlatformUnknownType even with a known
    // extension.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDetails details;
        media.itemInfo(c.name, &details, 0);
        EXPECT_EQ(details.names, c.names);
        EXPECT_EQ(details.sizes, c.sizes);
        EXPECT_EQ(details.types, c.types);
        EXPECT_EQ(details.statuses, Values {c.status});
    }
    CVXLLog::flush();
    // The missing item is also logged by name.
    EXPECT_NE(root.readFile("log/engine.log").find("gone.jpg\" is not there"), std::string::npos);

    RecordingCallback deleted;
    // The first delete removes clip.3gp, the second finds it gone and still answers kPlatformOk,
    // the relative path fails, and the bare name reaches the phone's folder, where snapshot.PNG
    // goes despite its case.
    media.deleteItem("\\Storage Card\\DCIM\\clip.3gp", &deleted);
    media.deleteItem("\\Storage Card\\DCIM\\clip.3gp", &deleted);
    media.deleteItem("DCIM\\clip.3gp", &deleted);
    media.deleteItem("snapshot.png", &deleted);
    EXPECT_EQ(deleted.values, (Values {kPlatformOk, kPlatformOk, kPlatformDeleteFailed, kPlatformOk}));
    EXPECT_FALSE(root.exists("Storage Card/DCIM/clip.3gp"));
    EXPECT_FALSE(root.exists("My Documents/My Pictures/snapshot.PNG"));
}

// A bare file name is a file of the selected store's folder: its details and
// its delete reach that store's same.jpg and leave the other store's alone.
TEST(PlatformMediaSource, ABareNameIsAFileOfTheSelectedStoresFolder)
{
    struct Case {
        std::uint16_t store;
        const char* path;
        const char* file;
        const char* other;
    } cases[] = {
        {2, "\\Storage Card\\DCIM\\same.jpg", "Storage Card/DCIM/same.jpg",
            "My Documents/My Pictures/same.jpg"},
        {1, "\\My Documents\\My Pictures\\same.jpg", "My Documents/My Pictures/same.jpg",
            "Storage Card/DCIM/same.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new root per case keeps each case's pair of files apart.
        TempDeviceRoot root;
        root.writeFile(c.file, "mine");
        root.writeFile(c.other, "the other store's");
        CVXLPlatformMediaSource media;
        media.selectStore(c.store);
        RecordingDetails details;
        media.itemInfo("same.jpg", &details, 0);
        EXPECT_EQ(details.names, std::vector<std::string> {c.path});
        EXPECT_EQ(details.sizes, Values {4});
        CVXLPlatformFileStream* stream = media.openStream();
        RecordingCallback opened;
        // The stream comes from the media source and resolves the bare name in the same selected
        // store.
        stream->open("same.jpg", 0, &opened);
        EXPECT_EQ(opened.values, Values {kPlatformOk});
        RecordingData data;
        stream->read(&data, 100);
        EXPECT_EQ(data.bytes(), "mine");
        media.closeStream(stream);
        RecordingCallback deleted;
        media.deleteItem("same.jpg", &deleted);
        EXPECT_EQ(deleted.values, Values {kPlatformOk});
        // Only the selected store's file went.
        EXPECT_FALSE(root.exists(c.file));
        EXPECT_TRUE(root.exists(c.other));
    }
}

// Records of a file directly in the phone's folder were kept under its file
// name; only such a file has a former name.
TEST(PlatformMediaSource, OnlyAFileDirectlyInThePhonesFolderHasAFormerName)
{
    // No file is planted: the answer depends on the name alone.
    TempDeviceRoot root;
    CVXLPlatformMediaSource media;
    struct Case {
        const char* name;
        const char* former;
    } cases[] = {
        {"\\My Documents\\My Pictures\\beach.jpg", "beach.jpg"},
        {"\\my documents\\MY PICTURES\\Beach.JPG", "Beach.JPG"},
        {"beach.jpg", "beach.jpg"},
        {"\\My Documents\\My Pictures\\Trip\\day2.png", nullptr},
        {"\\My Documents\\My Pictures2\\beach.jpg", nullptr},
        {"\\My Documents\\My Pictures", nullptr},
        {"\\My Documents\\My Pictures\\", nullptr},
        {"\\Storage Card\\DCIM\\top.jpg", nullptr},
        {"Trip\\day2.png", nullptr},
        {"", nullptr},
    };
    // The out-parameter keeps "unchanged" unless a former name is given; that name is the file
    // name in the spelling asked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVXLString former("unchanged");
        EXPECT_EQ(media.formerItemName(c.name, &former), c.former != nullptr);
        EXPECT_STREQ(former.c_str(), c.former ? c.former : "unchanged");
    }
}

TEST(PlatformMediaSource, StreamsReadItemsByPathAndAreLimitedTo32)
{
    TempDeviceRoot root;
    root.writeFile("My Documents/My Pictures/cat.jpg", "meow");
    CVXLPlatformMediaSource media;
    std::vector<CVXLPlatformFileStream*> streams;
    // Every slot up to kMaxOpenStreams is taken, so one more stream is refused with a null
    // pointer.
    for (std::uint32_t i = 0; i < CVXLPlatformMediaSource::kMaxOpenStreams; ++i)
        streams.push_back(media.openStream());
    EXPECT_EQ(media.openStream(), nullptr);
    RecordingCallback opened;
    // By name in the selected store's folder, or by path.
    streams[0]->open("Cat.jpg", 0, &opened);
    // Both spellings, Cat.jpg and its whole path, reach cat.jpg despite the case.
    streams[1]->open("\\My Documents\\My Pictures\\Cat.jpg", 0, &opened);
    EXPECT_EQ(opened.values, (Values {kPlatformOk, kPlatformOk}));
    for (int i = 0; i < 2; ++i) {
        RecordingData data;
        streams[i]->read(&data, 100);
        EXPECT_EQ(data.bytes(), "meow");
    }
    for (CVXLPlatformFileStream* stream : streams)
        media.closeStream(stream);
    // Each closed stream gives its slot back.
    EXPECT_EQ(media.openStreams(), 0u);
}

} // namespace
