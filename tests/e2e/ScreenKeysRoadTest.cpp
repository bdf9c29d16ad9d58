#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// From the start screen: Configure's Tap to Add, the list of cool sites.
bool openCoolSites(DemoRoad& road)
{
    road.keys("Down Down Enter");
    if (!road.step({"== Configure Tessel ==", "Tap to Add"}))
        return false;
    road.keys("Enter");
    return road.step({"[ ] Send to contacts", "[ ] Gallery"});
}

// From the start screen: Gallery ticked on the cool-sites list with `tick`,
// Continue, then chosen on the cool-sites screen: its composer.
bool openGallery(DemoRoad& road, const std::string& tick = "Enter")
{
    if (!openCoolSites(road))
        return false;
    road.keys("Down " + tick);
    if (!road.step({"[x] Gallery"}))
        return false;
    road.keys("F1");
    if (!road.step({"== Configure Tessel ==", "Gallery"}))
        return false;
    road.keys("Down Enter");
    return road.step({"Gallery\n", "Media", "Caption"});
}

bool shows(const DemoRoad& road, const std::string& text)
{
    return road.screen().find(text) != std::string::npos;
}

// A picture message sent to Anna; the notice's Back (the Escape key, by its
// HardKey value) returns to the start screen. Then Configure, Gallery: its
// composer opens, where the send's recipient made it refuse to start
// ("G73: This message composition scenario does not support contacts.").
// The end-call key (F4, by its HardKey value) leaves it.
TEST(ScreenKeysRoad, ACoolSiteAfterASendToAContactOpens)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    road.start();
    ASSERT_TRUE(road.composeToAnna());
    road.keys("Down Down");
    ASSERT_TRUE(road.step({"Subject\n    > [|]", "softkeys: [Send]"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"Your message is being", "sent."}));
    road.keys("Escape");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));

    ASSERT_TRUE(openGallery(road));
    EXPECT_FALSE(shows(road, "G73")) << road.screen();
    road.keys("F4");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
}

// Escape, F4 and End on the screens of the send road and of Add Cool Site:
// the composer keeps Escape and leaves on F4 and on End (Exit); the menu
// list of destinations goes back on Escape (Back) to the cool-sites screen
// and leaves on F4 (Exit) for the start screen.
TEST(ScreenKeysRoad, TheHardKeysDoWhatTheirValuesSay)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    for (const char* exitKey : {"F4", "End"}) {
        SCOPED_TRACE(exitKey);
        ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
        road.keys("Enter");
        ASSERT_TRUE(road.step({"Send To Contacts", "softkeys: [Contacts]"}));
        road.keys("Escape Down");
        // Escape left the composer where it was: Down reached the pictures.
        ASSERT_TRUE(road.step({"Pictures\n    > * sunset.png"}));
        road.keys(exitKey);
        ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
        EXPECT_EQ(road.close(), "0\n");
    }

    ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
    ASSERT_TRUE(openCoolSites(road));
    road.keys("Escape");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[ ] Send to contacts", "[ ] Gallery"}));
    road.keys("F4");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
}

// The phone's own lists over the composer, its Contacts list and a
// contact's number chooser, and the pictures' menu open on it leave on the
// end-call key (F4, and End, which counts as it) as the screens do: the
// pick is cancelled or the menu closed, and the composer under them takes
// the key, its Exit. They did nothing; only Escape left.
TEST(ScreenKeysRoad, TheEndCallKeyLeavesThePhonesContactListsAndAMenu)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    struct Case {
        std::string over;
        const char* key;
    };
    const Case cases[] = {{"Contacts", "F4"}, {"Contacts", "End"}, {"number", "F4"}, {"number", "End"},
        {"menu", "F4"}, {"menu", "End"}};
    DemoRoad road;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over + " " + c.key);
        ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
        road.keys("Enter");
        ASSERT_TRUE(road.step({"Send To Contacts", "softkeys: [Contacts]"}));
        if (c.over == "menu") {
            road.keys("Down");
            ASSERT_TRUE(road.step({"Pictures\n    > * sunset.png", "softkeys: [Menu]"}));
            road.keys("F1");
            ASSERT_TRUE(road.step({"menu:", "Remove"}));
        } else {
            road.keys("F1");
            ASSERT_TRUE(road.step({"== Contacts ==", "> * Smith, Anna"}));
        }
        if (c.over == "number") {
            road.keys("Enter");
            ASSERT_TRUE(road.step({"== Smith, Anna ==", "Mobile: +1 (425) 555-0101"}));
        }
        road.keys(c.key);
        ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
        EXPECT_EQ(road.close(), "0\n");
    }
}

// Space ticks a cool site as Enter does: the box shows what the screen
// took, and Continue adds the site.
TEST(ScreenKeysRoad, SpaceTicksACoolSiteAsEnterDoes)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin({"== Start ==", "Compose"}));
    ASSERT_TRUE(openGallery(road, "Space"));
    road.keys("F4");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"}));
    EXPECT_EQ(road.close(), "0\n");
}

// Remove chosen from the pictures' menu, and at once (in one go, before the
// program has taken the first) Down and a subject typed: the picture goes
// and the subject holds the text. The command came after the keys and was
// taken by the subject; the text went to the picture list.
TEST(ScreenKeysRoad, KeysTypedRightAfterRemoveArrive)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    road.start();
    ASSERT_TRUE(road.composeToAnna());
    road.keys("Down");
    ASSERT_TRUE(road.step({"Pictures\n    > * sunset.png", "softkeys: [Menu]"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"menu:", "Remove"}));
    road.keys("Down Enter Down H i");
    ASSERT_TRUE(road.step({"Subject\n    > [Hi|]"}));
    EXPECT_FALSE(shows(road, "sunset.png")) << road.screen();
    EXPECT_EQ(road.close(), "0\n");
}

} // namespace
