#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kIconRoadConfig = "Application Data/Tessel/vxlcfg.xml";
// Icon M1 of tests/peers/vrax_server.py, and the grey of the stock icon.
constexpr const char* kServedIcon = "c81e1e";
constexpr const char* kStockIcon = "606060";

// The service server's fetches, and the documents of those that name id.
std::vector<std::string> iconFetches(const DemoRoad& road, const std::string& id = "")
{
    std::vector<std::string> found;
    for (const std::string& line : DemoRoad::linesWith(road.serviceLog(), {" request=media-req "})) {
        if (id.empty() || road.serviceDocument(line).find("id=\"" + id + "\"") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The configuration gives Gallery an icon the service server serves (M1)
// and Send to contacts one it refuses (R1). Tap to Add's destination menu
// fetches each through squid once, draws M1 as soon as it has come (the
// PNG snapshot holds its red) and keeps the stock icon for R1; a tick,
// which draws the menu again, fetches nothing more, and the icon served is
// cached under MenuIcons.
TEST(MenuIconRoad, AServedIconIsFetchedOnceThroughTheProxyAndDrawnARefusedOneLeavesTheStockIcon)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    std::string config = road.root().readFile(kIconRoadConfig);
    const struct {
        std::string from;
        std::string to;
    } icons[] = {
        {"<dest id=\"gallery\" lev=\"0\">",
            "<dest id=\"gallery\" lev=\"0\" medialinkmenu=\"M1\" mimetypemenu=\"image/png\">"},
        {"<dest id=\"__vxl_sendto_recipients\" lev=\"0\">",
            "<dest id=\"__vxl_sendto_recipients\" lev=\"0\" medialinkmenu=\"R1\" "
            "mimetypemenu=\"image/gif\">"},
    };
    for (const auto& icon : icons) {
        const std::size_t at = config.find(icon.from);
        ASSERT_NE(at, std::string::npos) << icon.from;
        config.replace(at, icon.from.size(), icon.to);
    }
    ASSERT_TRUE(road.root().writeFile(kIconRoadConfig, config));

    road.start();
    ASSERT_TRUE(road.step({"== Start ==", "Configure"}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "Tap to Add"}));
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[ ] Send to contacts", "[ ] Gallery"}));
    ASSERT_TRUE(road.until([&] { return DemoRoad::snapshotPixels(road.newestSnapshot(), kServedIcon) > 20; },
        "Gallery's icon in the newest PNG snapshot"))
        << road.report();
    EXPECT_GT(DemoRoad::snapshotPixels(road.newestSnapshot(), kStockIcon), 20) << "R1's stock icon";
    ASSERT_TRUE(road.until([&] { return iconFetches(road, "R1").size() == 1; }, "the fetch of R1"))
        << road.report();

    // A tick draws the menu again: nothing is fetched again.
    road.keys("Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts", "[ ] Gallery"}));
    road.keys("Down Enter");
    ASSERT_TRUE(road.step({"[x] Send to contacts", "[x] Gallery"}));
    EXPECT_GT(DemoRoad::snapshotPixels(road.newestSnapshot(), kServedIcon), 20);
    EXPECT_EQ(road.close(), "0\n");

    EXPECT_EQ(iconFetches(road).size(), 2u) << road.report();
    EXPECT_EQ(iconFetches(road, "M1").size(), 1u) << road.report();
    EXPECT_EQ(iconFetches(road, "R1").size(), 1u) << road.report();
    // Every request to the service server went through squid under the NAI.
    EXPECT_EQ(road.proxiedServicePosts().size(), road.serviceLog().size()) << road.report();
    const std::string cached
        = road.peerScript("registry_reader.py '" + road.root().hostPath("registry/HKEY_CURRENT_USER.reg")
            + "' 'Software\\Halvard\\Tessel\\MenuIcons'");
    EXPECT_NE(cached.find("M1"), std::string::npos) << cached;
    EXPECT_EQ(cached.find("R1"), std::string::npos) << cached;
}

} // namespace
