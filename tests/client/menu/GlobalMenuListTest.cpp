/*
 * Tests the global menu list. The list builds entries, and running an entry posts that entry's
 * activity to a Producer, then either keeps the list or empties it. RecordingProducer stands in
 * for the Producer and logs each event it receives into parallel vectors. RecordingClient stands
 * in for the Client services the list calls. The fixture's own list is wired to these two doubles,
 * while the tests that need real settings, links or stores use the Client that EngineDriver
 * creates. Events held in progress are released in TearDown, which runs before any fixture member
 * is destroyed, so the list that holds its member events is still alive at that point.
 */
#include "engine/client/menu/GlobalMenuList.h"

#include "engine/client/VXLClient.h"
#include "engine/client/menu/GlobalMenuCoolSiteEntry.h"
#include "engine/client/menu/GlobalMenuFavoriteEntry.h"
#include "engine/client/menu/GlobalMenuMessageEntry.h"
#include "engine/client/menu/GlobalMenuValueEntry.h"
#include "engine/client/menu/VXLMenuLink.h"
#include "engine/client/program/Producer.h"
#include "engine/core/base/VXLList.h"
#include "tests/support/EngineDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the activities posted to it instead of running them.
class RecordingProducer : public CProducer {
public:
    // The CProducer base gets a null argument. These tests only ever call receive on this
    // producer.
    RecordingProducer()
        : CProducer(nullptr)
    {
    }
    // Appends one entry to each of codes, heap and texts for every event, so index i of each
    // vector describes the i-th event posted. Tests can then compare the whole sequence at once.
    void receive(CVXLEvent* event) override
    {
        // The effective code is the activity code that the case tables and expectation lists
        // compare against.
        codes.push_back(event->effectiveCode());
        // The heap flag is read here, before the event may be deleted below.
        // ABusyMemberEventGivesWayToAFreshOne reads this flag to tell a member event from a
        // freshly allocated one.
        heap.push_back(event->heapAllocated());
        // Turns the payload into text so it can be compared. A message gives "subject|body", a
        // favorite gives "position|text|storageLocation", a text event gives its text and a media
        // event gives its value. Any other event gives an empty string, which keeps texts the same
        // length as codes.
        if (auto* message = dynamic_cast<CMenuMessageEvent*>(event))
            texts.push_back(std::string(message->subject().c_str()) + "|" + message->body().c_str());
        else if (auto* favorite = dynamic_cast<CMenuFavoriteEvent*>(event))
            texts.push_back(std::to_string(favorite->position()) + "|" + favorite->text().c_str() + "|"
                + std::to_string(favorite->storageLocation()));
        else if (auto* text = dynamic_cast<CMenuTextEvent*>(event))
            texts.push_back(text->text().c_str());
        else if (auto* media = dynamic_cast<CMediaAccessEvent*>(event))
            texts.push_back(std::to_string(media->value()));
        else
            texts.push_back("");
        // Kept busy while the test says so, as a Producer still running it.
        if (keepBusy) {
            // An event left in progress looks to the list like one the Producer is still running.
            // The next run of the same action then finds its member event busy.
            event->setStatus(kEventInProgress);
            kept.push_back(event);
        } else if (event->heapAllocated()) {
            // A heap event that is not kept is freed here. Non-heap events are the list's members
            // and are left alone.
            delete event;
        }
    }
    // Before the list (which owns the member events) goes.
    void releaseKept()
    {
        // Heap events kept while busy are freed. Member events are marked done instead, so the
        // list finds them idle when it tears them down.
        for (CVXLEvent* event : kept) {
            if (event->heapAllocated())
                delete event;
            else
                event->setStatus(kEventDone);
        }
        // Emptying kept makes a second call do nothing.
        kept.clear();
    }

    // Activity code of each received event, in the order received.
    std::vector<std::int32_t> codes;
    std::vector<bool> heap;
    std::vector<std::string> texts;
    // Events held in progress while keepBusy was set, waiting for releaseKept.
    std::vector<CVXLEvent*> kept;
    // While true, receive holds each event in progress instead of finishing it.
    bool keepBusy = false;
};

// The Client as the list sees it, recording the capture location.
class RecordingClient : public CGlobalMenuList::Services {
public:
    // Only setCaptureLocation and selectedObjects have effects; the other services are ignored.
    void queueLinkRequest(int) override { }
    void queueReturnToMenu(std::int32_t) override { }
    void setCaptureLocation(std::uint16_t location) override { captureLocation = location; }
    void clearFavorite(int) override { }
    CVXLList& selectedObjects() override { return selected; }

    // Starts at 0, so a test can tell whether any run set it.
    std::uint16_t captureLocation = 0;
    CVXLList selected;
};

// The fixture owns an engine driver, the two doubles and a list wired to them.
class GlobalMenuListTest : public ::testing::Test {
protected:
    // Tests that call client() rely on this engine having been created.
    void SetUp() override { ASSERT_TRUE(driver.create()); }
    // TearDown runs before the members are destroyed in reverse order, and list is destroyed
    // first. Releasing here means kept member events are marked done while the list that owns them
    // still exists.
    void TearDown() override { producer.releaseKept(); }
    CVXLClient& client() { return *driver.client(); }

    EngineDriver driver;
    RecordingProducer producer;
    RecordingClient menuClient;
    // The list is declared after producer and menuClient. They are therefore built before it and
    // destroyed after it, so its pointers stay valid for its whole life.
    CGlobalMenuList list {&producer, &menuClient};
};

// Each case adds an entry with the given action and type plus a filler entry, runs the first entry
// and checks three things: the single code posted (or none), the return value of 1, and whether
// both entries survive.
TEST_F(GlobalMenuListTest, EachActionPostsItsActivityAndKeepsOrEmptiesTheList)
{
    // One row of the action table.
    struct Case {
        std::int32_t action;
        // Entry type passed to addEntry. It selects the kind of entry the action needs, for
        // example 3 for action 9 or 7 for actions 24 and 26.
        std::int32_t type;
        std::int32_t code; // -1: nothing posted
        // True when the list keeps its entries after the run; only action 29 does so in this
        // table.
        bool keeps;
    };
    const Case cases[] = {
        {0, 0, 88, false},
        {1, 0, 86, false},
        {2, 0, 87, false},
        {3, 2, 83, false},
        {4, 2, 85, false},
        {5, 2, 84, false},
        {6, 0, 107, false},
        {7, 0, 108, false},
        {8, 0, 71, false},
        {9, 3, 76, false},
        {10, 3, 78, false},
        {11, 3, 72, false},
        {12, 3, 73, false},
        {13, 0, 74, false},
        {14, 3, 77, false},
        {15, 0, 75, false},
        {16, 0, 94, false},
        {17, 1, 95, false},
        {18, 0, 97, false},
        {19, 0, -1, false},
        {20, 0, -1, false},
        {21, 6, 98, false},
        {22, 2, 89, false},
        {23, 0, -1, false},
        {24, 7, 79, false},
        {25, 0, 93, false},
        {26, 7, 80, false},
        {28, 4, 70, false},
        {29, 0, 103, true},
        {36, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The codes are reset for each case so that a case with code -1 can check that nothing at
        // all was posted.
        producer.codes.clear();
        // Each case starts from an empty list, so entries kept by the action 29 case do not carry
        // over.
        list.clear();
        CGlobalMenuEntry* entry = list.addEntry("caption", c.type, CGlobalMenuEntry::kOriginTable, c.action);
        ASSERT_NE(entry, nullptr);
        // The filler entry shows that an emptying action removes every entry, not only the one
        // that ran. In the keeping case the count stays at 2.
        list.addEntry("other", 0, CGlobalMenuEntry::kOriginTable, 0);
        // runEntry returns 1 for every action in the table, including the actions that post
        // nothing.
        EXPECT_EQ(list.runEntry(entry), 1);
        if (c.code < 0) {
            EXPECT_TRUE(producer.codes.empty());
        } else {
            ASSERT_EQ(producer.codes.size(), 1u);
            EXPECT_EQ(producer.codes[0], c.code);
        }
        EXPECT_EQ(list.getEntryCount(), c.keeps ? 2u : 0u);
    }
}

// Runs one entry of each data-carrying kind and checks the code and payload text that reach the
// Producer, in order.
TEST_F(GlobalMenuListTest, EntriesCarryTheirDataIntoTheActivity)
{
    // The casts rely on addEntry creating the entry class that matches the type: 6 gives a message
    // entry, and 7 and 4 give value entries.
    auto* sms = static_cast<CGlobalMenuMessageEntry*>(list.addEntry("SMS", 6, 1, 21));
    sms->setSubject("Hi");
    sms->setBody("See you");
    list.runEntry(sms);
    auto* media = static_cast<CGlobalMenuValueEntry*>(list.addEntry("Delete", 7, 1, 24));
    // The media entry's activity (code 79) carries "9029", which is 0x2345, the low 16 bits of
    // 0x12345. The album entry below carries the full 74565.
    media->setValue(0x12345);
    list.runEntry(media);
    // The album action's activity arrives as a favorite-shaped event, "74565||0": the value is in
    // the position field, with an empty text and storage location 0.
    auto* album = static_cast<CGlobalMenuValueEntry*>(list.addEntry("Album", 4, 1, 28));
    album->setValue(0x12345);
    list.runEntry(album);
    // A cool site's activity (code 104) carries the site id "blog", the second argument, as its
    // text.
    list.runEntry(list.addCoolSiteEntry("Blog", "blog", "", ""));
    // A favorite of storage kind 3 captures into the store named in the upper
    // 16 bits.
    list.runEntry(list.addFavoriteEntry("Fav", 4, 0x00070003, "fav-id"));
    EXPECT_EQ(menuClient.captureLocation, 7);

    // Codes follow run order: message 98, media 79, album 70, cool site 104, favorite 82.
    const std::vector<std::int32_t> codes = {98, 79, 70, 104, 82};
    EXPECT_EQ(producer.codes, codes);
    // For the favorite, 458755 is 0x00070003, the storage location passed to addFavoriteEntry,
    // sent unchanged next to position 4 and the id.
    const std::vector<std::string> texts = {"Hi|See you", "9029", "74565||0", "blog", "4|fav-id|458755"};
    EXPECT_EQ(producer.texts, texts);
}

// The favorite and the add-album-to-a-slot entries share one member event: a
// slot chosen after a favorite was run carries only its position, not that
// favorite's id and storage location, which the program would read as its own.
TEST_F(GlobalMenuListTest, ASlotRunAfterAFavoriteCarriesNothingOfThatFavorite)
{
    // Position 4, "fav-id" and location 0x00070003 are written into the shared member event here.
    list.runEntry(list.addFavoriteEntry("Fav", 4, 0x00070003, "fav-id"));
    auto* slot = static_cast<CGlobalMenuValueEntry*>(list.addEntry("Slot 2", 4, 1, 28));
    slot->setValue(2);
    list.runEntry(slot);
    const std::vector<std::int32_t> codes = {82, 70};
    EXPECT_EQ(producer.codes, codes);
    // "2||0" shows that the slot's run reset the id to empty and the storage location to 0, and
    // set the position to 2.
    const std::vector<std::string> texts = {"4|fav-id|458755", "2||0"};
    EXPECT_EQ(producer.texts, texts);
}

// With keepBusy set, every posted event stays in progress. Run 1 of action 17 uses its member
// event. Run 2 finds that event busy and posts a heap copy. Action 1 uses a different member
// event, which is idle. The expected heap flags are therefore false, true, false.
TEST_F(GlobalMenuListTest, ABusyMemberEventGivesWayToAFreshOne)
{
    producer.keepBusy = true;
    list.runEntry(list.addEntry("Send", 1, 1, 17));
    list.runEntry(list.addEntry("Send", 1, 1, 17));
    list.runEntry(list.addEntry("Albums", 0, 1, 1));
    const std::vector<bool> heap = {false, true, false};
    EXPECT_EQ(producer.heap, heap);
}

// The Client's list of selected objects holds the one chosen file.
TEST_F(GlobalMenuListTest, SelectedMediaReplacesTheSelectionAndSetsTheCaptureLocation)
{
    // The Client's own list is wired to the Client itself, so the capture location and the
    // selection land in the Client.
    CGlobalMenuList& menu = client().getGlobalMenuList();
    menu.setSelectedMedia("\\My Documents\\a.jpg", 3);
    // The second call replaces the first selection instead of adding to it, and its location 1
    // overwrites 3.
    menu.setSelectedMedia("\\My Documents\\b.jpg", 1);
    EXPECT_EQ(client().getCaptureLocation(), 1);
    const CVXLList& selected = client().getObjectList();
    ASSERT_EQ(selected.count(), 1u);
    // The selection holds the path as a CVXLString object.
    EXPECT_STREQ(static_cast<const CVXLString*>(selected.head()->object)->c_str(), "\\My Documents\\b.jpg");
}

// Favorites are stored at positions 2 and 7. Menu 13 lists them in position order, and entryAt
// past the end gives null.
TEST_F(GlobalMenuListTest, DeletingAFavoriteKeepsTheListAndReturnsToTheMenu)
{
    client().settings().setFavorite(2, "a", "A", 5);
    // A storage location of 0x00040004 is kept intact through the settings and into the entry.
    client().settings().setFavorite(7, "b", "B", 0x00040004);
    CGlobalMenuList& menu = client().buildGlobalMenu(13);
    ASSERT_EQ(menu.getEntryCount(), 2u);
    auto* first = static_cast<CGlobalMenuFavoriteEntry*>(menu.entryAt(0));
    auto* second = static_cast<CGlobalMenuFavoriteEntry*>(menu.entryAt(1));
    EXPECT_EQ(first->position(), 2);
    EXPECT_STREQ(second->id().c_str(), "b");
    EXPECT_EQ(second->storageLocation(), 0x00040004u);
    EXPECT_EQ(menu.entryAt(2), nullptr);

    // Unlike the emptying actions in the table, running a favorite marked for deletion keeps both
    // entries. It clears the stored id and asks the Client to return to menu 13 with value 0.
    first->setDeleteFlag(true);
    menu.runEntry(first);
    EXPECT_EQ(menu.getEntryCount(), 2u);
    CVXLString id;
    client().settings().getFavoriteId(2, &id);
    EXPECT_STREQ(id.c_str(), "");
    ASSERT_TRUE(client().hasUIRequest());
    CVXLUIRequest* request = client().popUIRequest();
    EXPECT_EQ(request->kind(), kUIRequestReturnToMenu);
    EXPECT_EQ(request->menuId(), 13);
    EXPECT_EQ(request->value(), 0);
}

// Each case builds a menu id through the Client and checks every entry's caption and action, and
// that the Client now reports that menu id.
TEST_F(GlobalMenuListTest, BuiltMenusFollowTheTableAndTheStoredLists)
{
    // Seven links are added, but menu 0 lists only link 0 to link 4, with actions 31 to 35.
    for (int n = 0; n < 7; ++n)
        client().addLink(new CVXLMenuLink(
            ("http://l/" + std::to_string(n)).c_str(), ("link " + std::to_string(n)).c_str()));
    client().settings().addCoolSite("s1", "Site", "", "", "btn.png", "image/png");
    // Same id and caption as the site before, differing only in button image. Menu 15 shows it
    // once.
    client().settings().addCoolSite("s1", "Site", "", "", "", "");
    client().settings().addCoolSite("s2", "Other", "", "", "", "");

    struct Case {
        std::int32_t menu;
        std::vector<std::string> captions;
        std::vector<std::int32_t> actions;
    };
    const Case cases[] = {
        {0, {"Tessel", "My Albums", "Print", "link 0", "link 1", "link 2", "link 3", "link 4"},
            {0, 1, 2, 31, 32, 33, 34, 35}},
        {4,
            {"Send To Contacts", "Voice Send To Contacts", "Print", "Post To Service", "Upload",
                "Review/Send Media"},
            {9, 10, 11, 12, 14, 15}},
        // Two cool sites of equal caption and id show once.
        {15, {"My Albums", "Tessel", "Tap to Add", "Site", "Other"}, {1, 0, 29, 30, 30}},
        {13, {}, {}},
        {9, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        CGlobalMenuList& menu = client().buildGlobalMenu(c.menu);
        std::vector<std::string> captions;
        std::vector<std::int32_t> actions;
        // entryAt is read by index up to getEntryCount. Menus 13 and 9 build no entries here,
        // because no favorites are stored.
        for (std::uint32_t i = 0; i < menu.getEntryCount(); ++i) {
            captions.push_back(menu.entryAt(i)->caption().c_str());
            actions.push_back(menu.entryAt(i)->action());
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(client().menuId(), c.menu);
    }
}

// A cool site's button image is fetched by the Client's online media
// manager: the configuration screen draws it once it has come. A site
// without one has no reference.
TEST_F(GlobalMenuListTest, ACoolSitesButtonImageIsServedByTheOnlineMediaManager)
{
    // Site s1 gives icon.png as its icon but btn.jpg as its button. Its icon media comes from the
    // button arguments: location, mime type, a single rendition, and the Client's online media
    // manager as source job. Site s2 has no button and gets a null reference.
    client().settings().addCoolSite("s1", "Site", "icon.png", "image/png", "http://l/btn.jpg", "image/jpeg");
    client().settings().addCoolSite("s2", "Plain", "", "", "", "");
    CGlobalMenuList& menu = client().buildGlobalMenu(15);
    std::vector<std::string> served;
    for (std::uint32_t i = 0; i < menu.getEntryCount(); ++i) {
        auto* site = dynamic_cast<CGlobalMenuCoolSiteEntry*>(menu.entryAt(i));
        if (!site)
            continue;
        const CVXLMediaRef* icon = site->iconMedia().get();
        if (!icon) {
            served.push_back(std::string(site->id().c_str()) + ": none");
            continue;
        }
        const CVXLRendition& slot = icon->rendition(0);
        served.push_back(std::string(site->id().c_str()) + ": " + slot.location.c_str() + " "
            + slot.mimeType.c_str()
            + (slot.sourceJob == &client().getOnlineMediaManager() ? " online" : " other")
            + (icon->rendition(1).inUse() ? " and more" : ""));
    }
    EXPECT_EQ(served, (std::vector<std::string> {"s1: http://l/btn.jpg image/jpeg online", "s2: none"}));
}

} // namespace
