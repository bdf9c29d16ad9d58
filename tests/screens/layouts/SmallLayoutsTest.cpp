/*
 * Drives several small layouts (capture choice, audio, folder list and destination menu) against a
 * live engine. The fixture's owner job is wired to the client so the layouts it owns read the
 * engine's texts and configuration. Key tests give each layout a recording owner, call prepare,
 * set a state and press ids, checking that only the accepted ones reach the owner in order. The
 * folder-list tests show its row window sized from configuration item 14 at each prepare, rows
 * placed inside that window, and View allowed by a current row or by an explicit flag.
 */
#include "engine/client/VXLClient.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLFolderEntry.h"
#include "engine/screens/layouts/VXLLayoutAudio.h"
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"
#include "engine/screens/layouts/VXLLayoutDestinationMenu.h"
#include "engine/screens/layouts/VXLLayoutFolderList.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The texts and configuration come from a real engine.
class SmallLayoutsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(engine.create());
        // Wiring must happen before any test owns a layout, since the layouts read their texts and
        // configuration through this owner.
        owner.wireTo(engine.client());
    }

    EngineDriver engine;
    // Owns the layouts made outside a job.
    ScreenOwnerJob owner;
};

// Which keys each layout takes in a state, pressed as the user would; ids of
// another layout type, or of another state, never reach the owner.
TEST_F(SmallLayoutsTest, EachLayoutTakesOnlyItsOwnKeysOfTheState)
{
    // taken ids must each return 1 and reach the owner in order; refused ids must return 0.
    struct Case {
        const char* name;
        std::uint32_t state;
        std::vector<std::uint32_t> taken;
        std::vector<std::uint32_t> refused;
    };
    // Any name other than "capture" or "audio" builds a folder list.
    auto make = [](const std::string& name) -> std::unique_ptr<CVXLLayout> {
        if (name == "capture")
            return std::make_unique<CVXLLayoutCaptureChoice>();
        if (name == "audio")
            return std::make_unique<CVXLLayoutAudio>();
        return std::make_unique<CVXLLayoutFolderList>();
    };
    const Case cases[] = {
        {"capture", 0, {0x80069, 0x8006A, 0x80065, 0x80066}, {0x80067, 0xA0065}},
        {"capture", 2, {0x80069, 0x8006A, 0x80065, 0x80066}, {0x80080}},
        {"capture", 3, {}, {0x80069, 0x8006A, 0x80065, 0x80066}},
        // Audio ids carry 0x87, not the layout type 1.
        {"audio", 0, {0x870067, 0x870065, 0x870066}, {0x10067, 0x10065, 0x10066}},
        {"audio", 1, {}, {0x870067}},
        // Compose in both states; View only with a row current (none here).
        {"folders", 0, {0x5006D, 0x50069, 0x50065, 0x50066}, {0x50084, 0x50067}},
        {"folders", 1, {0x5006D, 0x50069, 0x50065, 0x50066}, {0x50084}},
        {"folders", 2, {}, {0x5006D, 0x50065}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.state));
        // A new layout and taker per case keep one state's presses from affecting the next.
        std::unique_ptr<CVXLLayout> layout = make(c.name);
        ScreenOwnerJob taker(9);
        taker.setPool(engine.client()->getUiJobPool());
        layout->setOwner(&taker);
        // prepare runs before the state is set, the same order as in the folder-list tests.
        layout->prepare();
        layout->setState(c.state);
        for (std::uint32_t id : c.taken)
            EXPECT_EQ(layout->submitAction(id), 1) << std::hex << id;
        for (std::uint32_t id : c.refused)
            EXPECT_EQ(layout->submitAction(id), 0) << std::hex << id;
        // Since refused ids never reach the owner, its list equals taken exactly; the cases with
        // empty taken lists expect no action at all.
        EXPECT_EQ(taker.actions, c.taken);
    }
}

TEST_F(SmallLayoutsTest, FolderListWindowComesFromItem14AndViewNeedsACurrentRow)
{
    CVXLLayoutFolderList folders;
    owner.own(folders);
    EXPECT_EQ(screenText(folders),
        "Tessel | -unplaced View, hard Update, left Compose, unplaced Back, unplaced Exit");

    // Item 14 keeps its default of 3; a changed item is read at the next start.
    ASSERT_TRUE(folders.prepare());
    EXPECT_EQ(folders.list().length(), 3);
    EXPECT_EQ(folders.list().first(), 0);
    EXPECT_TRUE(folders.list().isChanged());
    engine.client()->settings().setConfigString(kCfgFolderListWindowSize, "5");
    ASSERT_TRUE(folders.prepare());
    EXPECT_EQ(folders.list().length(), 5);

    CVXLFolderEntry inbox, sent, outside;
    inbox.set(CVXLFolderEntry::kInbox, "Inbox");
    sent.set(CVXLFolderEntry::kSent, "Sent Mail");
    // The second argument is the row inside the window, so rows can be filled out of order.
    ASSERT_TRUE(folders.addEntry(&sent, 1));
    ASSERT_TRUE(folders.addEntry(&inbox, 0));
    // With a window of 5 the rows are 0 to 4, so row 5 is refused.
    EXPECT_FALSE(folders.addEntry(&outside, 5));
    // The current entry is the first one added (row 1), not the entry at row 0.
    EXPECT_EQ(folders.currentEntry(), &sent) << "the first row added";
    EXPECT_EQ(folders.entryAt(0), &inbox);
    EXPECT_EQ(inbox.elementOwner(), &folders);
    EXPECT_TRUE(folders.canSubmitAction(CVXLLayoutFolderList::kEventView));

    // Leaving the window forgets the rows; the flag alone allows View too.
    folders.detachView();
    EXPECT_EQ(folders.currentEntry(), nullptr);
    EXPECT_EQ(folders.entryAt(0), nullptr);
    EXPECT_FALSE(folders.canSubmitAction(CVXLLayoutFolderList::kEventView));
    folders.setViewAllowed(true);
    EXPECT_TRUE(folders.canSubmitAction(CVXLLayoutFolderList::kEventView));
}

TEST_F(SmallLayoutsTest, FolderListWithoutItem14HasAnEmptyWindow)
{
    // An empty item 14 yields a window of length 0, so every row index is outside it.
    engine.client()->settings().setConfigString(kCfgFolderListWindowSize, "");
    CVXLLayoutFolderList folders;
    owner.own(folders);
    ASSERT_TRUE(folders.prepare());
    EXPECT_EQ(folders.list().length(), 0);
    CVXLFolderEntry inbox;
    EXPECT_FALSE(folders.addEntry(&inbox, 0));
}

TEST_F(SmallLayoutsTest, DestinationMenuRefusesSelectOnAMarkedEntryAndShowsItsOwnTitle)
{
    CVXLLayoutDestinationMenu menu;
    ScreenOwnerJob taker(9);
    taker.setPool(engine.client()->getUiJobPool());
    menu.setOwner(&taker);
    // A new destination menu starts in state 1 without any setState.
    EXPECT_EQ(menu.state(), 1u);
    menu.setTitle("Tap to Add or Remove");
    // Once setTitle is used, the title text is ignored, as the screen text below shows.
    menu.setTitleText("ignored");
    EXPECT_EQ(
        screenText(menu), "Tap to Add or Remove | hard Select, hard Back, hard Exit, left Refresh List");

    auto* category = new CVXLMenuItemElement;
    auto* site = new CVXLMenuItemElement;
    // A value of 1 marks this entry, and the selection id 0xA0080 is refused while a marked entry
    // is current.
    category->setValue(1);
    ASSERT_TRUE(menu.addItem(category));
    ASSERT_TRUE(menu.addItem(site));
    EXPECT_EQ(menu.submitAction(0xA0080), 0) << "the marked entry is current";
    EXPECT_EQ(menu.submitAction(0xA0065), 1);
    // With the unmarked entry current, the same selection id is taken.
    menu.setCurrentElement(site);
    EXPECT_EQ(menu.submitAction(0xA0080), 1);
    menu.setState(2);
    EXPECT_EQ(menu.submitAction(0xA0067), 1);
    // The refused press never reaches the owner, so it holds only the three accepted ids in press
    // order.
    EXPECT_EQ(taker.actions, (std::vector<std::uint32_t> {0xA0065, 0xA0080, 0xA0067}));
    // clear removes both heap entries before the menu goes out of scope.
    menu.clear();
}

} // namespace
