/*
 * Drives a menu-list layout against a live engine. Each test builds the layout and gives it a
 * ScreenOwnerJob as owner, so every id the layout accepts lands in the owner's actions list in
 * press order. It then adds entries and checks the screen text, which ids are taken or refused,
 * the title, the current entry, the picture reference and how entries are released. A helper
 * renders a media reference's first rendition as "location type by source", so registrations with
 * the online media manager are compared as plain strings.
 */
#include "engine/screens/layouts/VXLLayoutMenuList.h"

#include "engine/client/VXLClient.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/ScreenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The texts come from a real engine's text table.
class MenuListLayoutTest : public ::testing::Test {
public:
    // ASSERT in SetUp ends the test before its body runs, so no case goes on with an engine that
    // failed to start.
    void SetUp() override { ASSERT_TRUE(engine.create()); }

    // gtest builds a new fixture for each TEST_F, so each test gets its own freshly created
    // engine.
    EngineDriver engine;
};

// Per state: the screen, the keys a user may press (the rest refused), and
// whether a selection toggles the entry's check box (state 2, the check
// list) before it is submitted.
TEST_F(MenuListLayoutTest, EachStateOffersItsKeysAndOnlyTheCheckListTogglesEntries)
{
    // taken ids must each return 1 and reach the owner in the listed order; refused ids must
    // return 0 and never reach it; checkList marks the one state whose selection toggles the check
    // box.
    struct Case {
        std::uint32_t state;
        std::vector<std::uint32_t> taken;
        std::vector<std::uint32_t> refused;
        bool checkList;
    };
    // All states take the first three ids; state 1 adds 0xA0069, state 2 adds 0xA0069 and 0xA0067
    // and refuses nothing, and states 0, 3 and 4 refuse those two.
    const Case cases[] = {
        {0, {0xA0080, 0xA0065, 0xA0066}, {0xA0069, 0xA0067}, false},
        {1, {0xA0080, 0xA0065, 0xA0066, 0xA0069}, {0xA0067}, false},
        {2, {0xA0080, 0xA0065, 0xA0066, 0xA0069, 0xA0067}, {}, true},
        {3, {0xA0080, 0xA0065, 0xA0066}, {0xA0069, 0xA0067}, false},
        {4, {0xA0080, 0xA0065, 0xA0066}, {0xA0069, 0xA0067}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CVXLLayoutMenuList menu(c.state);
        // A fresh owner per case keeps its actions list to this state's ids, which the comparison
        // after the presses depends on.
        ScreenOwnerJob owner(5);
        owner.setPool(engine.client()->getUiJobPool());
        menu.setOwner(&owner);
        // Both entries live on the stack, so the menu is emptied with removeAll at the end of the
        // case, not with clear, which the next test shows deleting entries.
        CVXLMenuItemElement first;
        CVXLEditTextElement second;
        first.setText("Prints");
        second.setText("Share");
        ASSERT_TRUE(menu.addItem(&first));
        ASSERT_TRUE(menu.addItem(&second));

        // The expected screen is looked up by layout type and state, so one table covers all five
        // states.
        EXPECT_EQ(screenText(menu), expectedScreen(kLayoutMenuList, c.state));
        for (std::uint32_t id : c.taken)
            EXPECT_EQ(menu.submitAction(id), 1) << std::hex << id;
        for (std::uint32_t id : c.refused)
            EXPECT_EQ(menu.submitAction(id), 0) << std::hex << id;
        // Refused ids never reach the owner, so its list equals taken exactly; for state 0 it ends
        // as 0xA0080, 0xA0065, 0xA0066.
        EXPECT_EQ(owner.actions, c.taken);

        // The window's check-box toggle, as it reads the entries back.
        if (c.checkList)
            second.toggleChecked();
        // The first entry is never toggled in any state, and the second is checked only in the
        // check-list state.
        EXPECT_FALSE(first.isChecked());
        EXPECT_EQ(second.isChecked(), c.checkList);
        // Index 1 holds the edit-text entry added second, so the cast matches its real type, and
        // its text survives the toggle.
        EXPECT_EQ(std::string(static_cast<CVXLEditTextElement*>(menu.itemAt(1))->getText().c_str()), "Share");
        menu.removeAll();
    }
}

TEST_F(MenuListLayoutTest, TheFirstEntryBecomesCurrentAndTheTitleTextWinsOverTheId)
{
    CVXLLayoutMenuList menu;
    ScreenOwnerJob owner;
    owner.wireTo(engine.client());
    // Owning the menu through a job wired to the client lets title ids be looked up in the
    // engine's text table.
    owner.own(menu);
    EXPECT_EQ(std::string(menu.getTitle().c_str()), "") << "title id 795, no text";
    EXPECT_EQ(menu.titleId(), CVXLLayoutMenuList::kEmptyTitleId);
    // With no title text set, the title comes from the id's text.
    menu.setTitleId(656);
    EXPECT_EQ(std::string(menu.getTitle().c_str()), "Select");
    // Once a title text is set, it is returned in place of the id's text.
    menu.setTitleText("Destinations");
    EXPECT_EQ(std::string(menu.getTitle().c_str()), "Destinations");

    // The entries are on the heap because clear, called below, deletes them.
    auto* a = new CVXLMenuItemElement;
    auto* b = new CVXLMenuItemElement;
    ASSERT_TRUE(menu.addItem(a));
    ASSERT_TRUE(menu.addItem(b));
    // The first entry added becomes current, and each added entry gets the menu as its owner.
    EXPECT_EQ(menu.currentElement(), a);
    EXPECT_EQ(b->elementOwner(), &menu);
    EXPECT_EQ(menu.getItemCount(), 2u);
    // An index past the last entry (two entries, index 2) yields null.
    EXPECT_EQ(menu.itemAt(2), nullptr);

    menu.setMenuId(15);
    EXPECT_EQ(menu.getHandlerKey(), 15);
    // A non-empty link creates a picture reference; the empty link that follows drops it.
    menu.setImageLink("http://tessel.example/i/menu.png", "image/png");
    ASSERT_TRUE(menu.picture());
    EXPECT_EQ(std::string(menu.picture().get()->getMimeType().c_str()), "image/png");
    menu.setImageLink("", "");
    EXPECT_FALSE(menu.picture());

    // clear deletes the entries (ASan sees a double or missed delete).
    menu.setImageLink("http://tessel.example/i/menu.png", "image/png");
    // clear deletes a and b, leaves no current entry and drops the picture, so a and b must not be
    // touched afterwards.
    menu.clear();
    EXPECT_EQ(menu.getItemCount(), 0u);
    EXPECT_EQ(menu.currentElement(), nullptr);
    EXPECT_FALSE(menu.picture());
    EXPECT_EQ(menu.asMenuList(), &menu);
}

// "link mime by <source>": the reference's one rendition and who serves it.
std::string servedBy(const CVXLMediaRefHandle& icon, const CVXLEventHandler* manager)
{
    // No reference renders as "none", which is what an empty link or a missing loader leaves.
    if (!icon)
        return "none";
    // Only rendition 0 is described; rendition 1 is checked only to flag extra renditions.
    const CVXLRendition& slot = icon.get()->rendition(0);
    // The source is compared by address with the manager, so any other job is named just "another
    // job".
    const std::string source = !slot.sourceJob ? "nobody"
        : slot.sourceJob == manager            ? "online media manager"
                                               : "another job";
    // The " and more" suffix means an exact match also proves only one rendition is in use; for
    // example, link M1 with image/png served by the manager gives "M1 image/png by online media
    // manager".
    return std::string(slot.location.c_str()) + " " + slot.mimeType.c_str() + " by " + source
        + (icon.get()->rendition(1).inUse() ? " and more" : "");
}

// The menu list's picture, the composer's media link and a menu entry's
// icons are each registered with the Client's online media manager, which
// fetches them when the user interface asks; the same link keeps its
// reference (a fetch under way goes on), another link gets a new one and
// an empty link drops it.
TEST_F(MenuListLayoutTest, EachPictureLinkIsServedByTheOnlineMediaManager)
{
    CVXLLayoutMenuList menu;
    CVXLLayoutMessageComposer composer;
    ScreenOwnerJob menuOwner;
    ScreenOwnerJob composerOwner;
    menuOwner.wireTo(engine.client());
    menuOwner.own(menu);
    composerOwner.wireTo(engine.client());
    composerOwner.own(composer);
    // The manager's address is what each rendition's sourceJob is compared against.
    const CVXLEventHandler* manager = &engine.client()->getOnlineMediaManager();
    // Pairing a setter with its getter lets the same link sequence run on the menu picture and on
    // the composer's media.
    struct Holder {
        const char* what;
        std::function<void(const char*, const char*)> set;
        std::function<const CVXLMediaRefHandle&()> icon;
    };
    const Holder holders[] = {
        {"menu picture", [&](const char* link, const char* type) { menu.setImageLink(link, type); },
            [&]() -> const CVXLMediaRefHandle& { return menu.picture(); }},
        {"composer media", [&](const char* link, const char* type) { composer.setMediaLink(link, type); },
            [&]() -> const CVXLMediaRefHandle& { return composer.mediaRef(); }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        h.set("http://tessel.example/i/menu.png", "image/png");
        EXPECT_EQ(servedBy(h.icon(), manager),
            "http://tessel.example/i/menu.png image/png by online media manager");
        EXPECT_EQ(h.icon().get()->value(), 1);
        // The address is kept to show that setting the same link again keeps this very reference.
        const CVXLMediaRef* first = h.icon().get();
        h.set("http://tessel.example/i/menu.png", "image/png");
        EXPECT_EQ(h.icon().get(), first) << "the same link keeps its reference";
        // A different link replaces the reference, and the new one is again served by the manager.
        h.set("http://tessel.example/i/other.gif", "image/gif");
        EXPECT_EQ(servedBy(h.icon(), manager),
            "http://tessel.example/i/other.gif image/gif by online media manager");
        h.set("", "");
        EXPECT_EQ(servedBy(h.icon(), manager), "none");
    }

    struct Entry {
        const char* menuLink;
        const char* buttonLink;
        bool loader;
        const char* menuIcon;
        const char* buttonIcon;
    };
    // The expected strings show the button's default mime type rendered as "image/"; in the last
    // row both links are set, but without a loader neither icon gets a reference.
    const Entry entries[] = {
        {"M1", "", true, "M1 image/png by online media manager", "none"},
        {"", "B1", true, "none", "B1 image/ by online media manager"},
        {"M1", "B1", true, "M1 image/png by online media manager", "B1 image/ by online media manager"},
        {"", "", true, "none", "none"},
        {"M1", "B1", false, "none", "none"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.menuLink) + "," + e.buttonLink + (e.loader ? "" : " without a loader"));
        CVXLMenuItemElement entry;
        entry.setMenuMediaLink(e.menuLink);
        entry.setMenuMimeType("image/png");
        entry.setButtonMediaLink(e.buttonLink);
        entry.setButtonMimeType(CVXLMenuItemElement::kDefaultImageMimeType);
        // A null loader leaves both icons without a reference, whatever links were set.
        entry.loadIcons(e.loader ? &engine.client()->getOnlineMediaManager() : nullptr);
        EXPECT_EQ(servedBy(entry.menuMedia(), manager), e.menuIcon);
        EXPECT_EQ(servedBy(entry.buttonMedia(), manager), e.buttonIcon);
        // Whether the menu icon is wanted follows only from a non-empty menu link, so it stays
        // true in the row without a loader.
        EXPECT_EQ(entry.menuIconWanted(), *e.menuLink != 0);
        // A copy shown in a menu shares the reference.
        CVXLMenuItemElement shown(entry);
        // The copy holds the same reference address, so this also holds when both are null.
        EXPECT_EQ(shown.menuMedia().get(), entry.menuMedia().get());
    }
}

} // namespace
