#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The settings file as tests/peers/vxl_reg_reader.py reads it.
std::string firstStartSettings(const DemoRoad& road)
{
    return road.peerScript(
        "vxl_reg_reader.py '" + road.root().hostPath("Application Data/Tessel/_vxl.reg") + "'");
}

constexpr const char* kConfig = "Application Data/Tessel/vxlcfg.xml";

// Configure, Tap to Add: the destination menu, once registered.
bool openDestinations(DemoRoad& road)
{
    if (!road.step({"== Start ==", "Configure"}))
        return false;
    road.keys("Down Down Enter");
    if (!road.step({"== Configure Tessel ==", "Tap to Add"}))
        return false;
    road.keys("Enter");
    return road.step({"[ ] Send to contacts", "[ ] Gallery", "[Continue]"});
}

// A phone that never had its configuration: the Configure shortcut (the
// real launcher) opens the cool-sites screen, Tap to Add registers through
// squid under the NAI (the validate form, seq 1) and stores the
// configuration the server sent, and the destination menu lists it; the
// ticked destination comes back listed. Reset, Yes ends the program; the
// next start registers again. After Ctrl-C, a start on the same root finds
// the registration and the cool site kept and asks the server nothing, not
// even for Tap to Add.
TEST(FirstStartRoad, TapToAddRegistersAndAResetRegistersAgain)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    // The server hands over the configuration the demo root had.
    const std::string served = road.root().readFile(kConfig);
    ASSERT_NE(served, "");
    ASSERT_EQ(::unlink(road.root().hostPath(kConfig).c_str()), 0);

    road.start();
    ASSERT_TRUE(openDestinations(road));
    std::vector<std::string> service = road.serviceLog();
    ASSERT_EQ(service.size(), 1u) << road.report();
    EXPECT_EQ(
        DemoRoad::linesWith(service, {"request 1 ", " seq=1 ", " request=mgmt-req ", " identity=validate "})
            .size(),
        1u)
        << service[0];
    EXPECT_EQ(road.proxiedServicePosts().size(), 1u) << road.report();
    EXPECT_EQ(road.root().readFile(kConfig), served);
    EXPECT_NE(firstStartSettings(road).find("root.pers.vrax.id=D42\n"), std::string::npos)
        << firstStartSettings(road);

    // Ticked and kept: the cool-sites screen lists it.
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Send to contacts"}));

    // Options, Reset, Yes: the program ends; the next start forgets the
    // registration and the configuration and registers again.
    road.keys("F2");
    ASSERT_TRUE(road.step({"> Reset"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"Do you want to Reset Tessel?", "[Yes]"}));
    road.keys("F1");
    EXPECT_EQ(road.exitStatus(), "0\n");
    road.start();
    ASSERT_TRUE(openDestinations(road));
    service = road.serviceLog();
    ASSERT_EQ(service.size(), 2u) << road.report();
    EXPECT_EQ(
        DemoRoad::linesWith(service, {"request 2 ", " seq=1 ", " request=mgmt-req ", " identity=validate "})
            .size(),
        1u)
        << service[1];
    EXPECT_EQ(road.root().readFile(kConfig), served);
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"Tap to Add\n    Send to contacts"}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(firstStartSettings(road).find("root.pers.cool_sites.ids.0=__vxl_sendto_recipients\n"),
        std::string::npos)
        << firstStartSettings(road);

    // What the road left: registered, configured, the cool site listed.
    // The configuration's version is read again at the start, so Tap to Add
    // lists the destinations without registering.
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Send to contacts"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts", "[ ] Gallery"}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_EQ(road.serviceLog().size(), 2u) << road.report();
    EXPECT_NE(firstStartSettings(road).find("root.pers.vrax.id=D42\n"), std::string::npos);
    EXPECT_EQ(road.root().readFile(kConfig), served);
}

// A cool site chosen while the program runs is in the settings file while
// the configuration menu still shows it, so a kill -9 then (no clean end)
// keeps it: the next start lists it.
TEST(FirstStartRoad, AChosenCoolSiteIsSavedAtOnceAndOutlivesAKill)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    road.start();
    ASSERT_TRUE(openDestinations(road));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Send to contacts"}));
    const std::string kept = "root.pers.cool_sites.ids.0=__vxl_sendto_recipients\n";
    ASSERT_TRUE(road.until([&] { return firstStartSettings(road).find(kept) != std::string::npos; },
        "the cool site in the settings file while the menu shows", std::chrono::seconds(20)))
        << firstStartSettings(road);

    ASSERT_EQ(road.killTessel(), 1);
    // The pane's script writes the status after tessel has gone from the
    // process table; a start before that would find this 137 as its own.
    ASSERT_EQ(road.exitStatus(), "137\n");

    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Send to contacts"}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(firstStartSettings(road).find(kept), std::string::npos) << firstStartSettings(road);
}

// A cool site ticked inside a category (Prints, Prints by mail) stays a
// cool site when the phone registers again and takes the service's
// configuration afresh: the service still lists it, one level down. Only
// the top level was looked at, so the registration's new configuration
// dropped it.
TEST(FirstStartRoad, ACoolSiteInsideACategoryOutlivesANewConfiguration)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    road.start();
    ASSERT_TRUE(openDestinations(road));
    // Select on Prints makes it the chosen entry (a tick, taken back), and
    // Continue opens it.
    road.keys("Down Down Down");
    ASSERT_TRUE(road.step({"> * [ ] Prints"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"> * [x] Prints"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"> * [ ] Prints"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"> * [ ] Prints by mail"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"> * [x] Prints by mail"}));
    road.keys("F1");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Prints by mail"}));
    const std::string kept = "root.pers.cool_sites.ids.0=__vxl_print_by_mail\n";
    ASSERT_TRUE(road.until([&] { return firstStartSettings(road).find(kept) != std::string::npos; },
        "the cool site in the settings file", std::chrono::seconds(20)))
        << firstStartSettings(road);
    EXPECT_EQ(road.close(), "0\n");

    // Without its configuration the phone registers again at Tap to Add.
    ASSERT_EQ(::unlink(road.root().hostPath(kConfig).c_str()), 0);
    road.start();
    ASSERT_TRUE(openDestinations(road));
    ASSERT_EQ(DemoRoad::linesWith(road.serviceLog(), {" request=mgmt-req "}).size(), 1u) << road.report();
    road.keys("Escape");
    ASSERT_TRUE(road.step({"== Configure Tessel =="}));
    EXPECT_EQ(road.close(), "0\n");
    EXPECT_NE(firstStartSettings(road).find(kept), std::string::npos) << firstStartSettings(road);
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    road.keys("Down Down Enter");
    EXPECT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add\n    Prints by mail"}));
    EXPECT_EQ(road.close(), "0\n");
}

} // namespace
