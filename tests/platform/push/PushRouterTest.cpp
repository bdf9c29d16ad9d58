#include "platform/push/PushRouter.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tessel::push::PushRouter;

TEST(PushRouter, TheConfiguredPortIsAPortOrZeroOrNone)
{
    TempDeviceRoot root;
    struct Case {
        const char* conf;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"push.port = 2948\n", 2948},
        {"push.port = 0\n", 0},
        {"push.port = 65535\n", 65535},
        {"push.port = 65536\n", std::nullopt},
        {"push.port = -1\n", std::nullopt},
        {"push.port = +7\n", std::nullopt},
        {"push.port = 12x\n", std::nullopt},
        {"push.port =\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        root.writeDeviceConf(c.conf);
        EXPECT_EQ(PushRouter::configuredPort(), c.port);
    }
}

// A port the system picked is in run/push.port while the router is open; a
// router that closes removes only a file that still names its own port, so
// another router's port on the same root stays there for senders.
TEST(PushRouter, APickedPortIsWrittenForSendersWhileOpen)
{
    TempDeviceRoot root;
    PushRouter first;
    ASSERT_TRUE(first.open(0)) << first.error();
    ASSERT_NE(first.port(), 0);
    EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), std::to_string(first.port()) + "\n");
    first.close();
    EXPECT_FALSE(root.exists(PushRouter::kBoundPortFile));

    ASSERT_TRUE(first.open(0)) << first.error();
    PushRouter second;
    ASSERT_TRUE(second.open(0)) << second.error();
    ASSERT_NE(second.port(), first.port());
    first.close();
    EXPECT_EQ(root.readFile(PushRouter::kBoundPortFile), std::to_string(second.port()) + "\n");
    second.close();
    EXPECT_FALSE(root.exists(PushRouter::kBoundPortFile));
}

// A picked port that no sender could learn is no port: the open fails and
// leaves nothing bound.
TEST(PushRouter, APickedPortThatCannotBeWrittenIsNotKept)
{
    TempDeviceRoot root;
    ASSERT_TRUE(root.writeFile("run", "a file where the folder goes"));
    PushRouter router;
    EXPECT_FALSE(router.open(0));
    EXPECT_FALSE(router.isOpen());
    EXPECT_NE(router.error().find("run/push.port"), std::string::npos) << router.error();
}

} // namespace
