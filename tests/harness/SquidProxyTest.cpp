#include "tests/support/SquidProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Another program took squid's port before squid bound it: squid gives
// up, the proxy starts again on another port, and only a proxy that squid
// says listens is taken as up (the taker accepts connections too). A
// request through it reaches squid, which asks for the password.
TEST(SquidProxy, APortTakenBeforeSquidBindsItIsReplaced)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    LoopbackServer taker;
    SquidProxy squid;
    ASSERT_TRUE(squid.start(SquidProxy::kUser, taker.port())) << squid.error();
    EXPECT_NE(squid.port(), taker.port());
    const TestCommandResult asked
        = testRunCommand("curl -s -m 20 -o /dev/null -w '%{http_code}' -x http://127.0.0.1:"
            + std::to_string(squid.port()) + " http://127.0.0.1:9/");
    EXPECT_EQ(asked.output, "407");
}

} // namespace
