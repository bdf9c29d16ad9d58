#include "tests/e2e/DemoRoad.h"
#include "tests/support/ExternalTool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A killed program's pane script writes its 137 after the program has gone
// from the process table; a start at once after that (no exitStatus() in
// between) must not take that late 137 for the new run's status.
TEST(DemoRoad, AStartRightAfterAKillEndsWithItsOwnStatus)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    TESSEL_REQUIRE_TOOL(testToolSquid());
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));

    ASSERT_EQ(road.killTessel(), 1);
    ASSERT_TRUE(road.until([&] { return road.programs().empty(); }, "the end of the killed tessel"));

    road.start();
    ASSERT_TRUE(road.step({"== Start =="}));
    EXPECT_EQ(road.close(), "0\n");
}

} // namespace
