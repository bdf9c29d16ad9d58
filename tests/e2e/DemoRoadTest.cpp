#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

namespace {

// A killed program's pane script writes its 137 after the program has gone
// from the process table; a start at once after that (no exitStatus() in
// between) must not take that late 137 for the new run's status.
TEST(DemoRoad, AStartRightAfterAKillEndsWithItsOwnStatus)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin());

    ASSERT_EQ(road.killTessel(), 1);
    ASSERT_TRUE(road.until([&] { return road.programs().empty(); }, "the end of the killed tessel"));

    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
}

// The links a registration hands over (kept in the phone's settings, and the
// configuration's menu links) lead to the demo service server, which serves
// a page for each.
TEST(DemoRoad, TheServiceServerServesAPageForEveryLinkItHandsOver)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    // A phone without the configuration registers for it.
    ASSERT_EQ(::unlink(road.root().hostPath("Application Data/Tessel/vxlcfg.xml").c_str()), 0);
    road.start();
    ASSERT_TRUE(road.step({"== Start ==", "Configure"}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[ ] Send to contacts", "[Continue]"}));
    EXPECT_EQ(road.close(), "0\n");

    const std::string service = "http://127.0.0.1:" + std::to_string(road.servicePort()) + "/";
    const std::string handedOver = road.peerScript("vxl_reg_reader.py '"
                                       + road.root().hostPath("Application Data/Tessel/_vxl.reg") + "'")
        + road.root().readFile("Application Data/Tessel/vxlcfg.xml");
    // The settings' links and the configuration's menu links.
    static const std::regex link(R"((?:root\.pers\.[a-z_]+=|href=")(http://[^"\s]+))");
    std::set<std::string> links;
    for (auto it = std::sregex_iterator(handedOver.begin(), handedOver.end(), link);
         it != std::sregex_iterator(); ++it)
        links.insert((*it)[1].str());
    // share, account, browse and help.
    EXPECT_EQ(links.size(), 4u) << handedOver;
    for (const std::string& url : links) {
        SCOPED_TRACE(url);
        EXPECT_EQ(url.rfind(service, 0), 0u);
        const TestCommandResult page = testRunCommand("curl -s --noproxy '*' --max-time 10 '" + url + "'");
        EXPECT_EQ(page.status, 0);
        EXPECT_NE(page.output.find("<title>Tessel demo service</title>"), std::string::npos) << page.output;
        EXPECT_EQ(DemoRoad::linesWith(road.serviceLog(), {"page /" + url.substr(service.size())}).size(), 1u);
    }
}

} // namespace
