// What the outbound queue reads of the Client.
#include "engine/client/VXLClientOutboundFace.h"
#include "engine/client/VXLClient.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/services/VXLScreenServices.h"
#include "tests/support/EngineDriver.h"

#include <gtest/gtest.h>

namespace {

// Item 53 says whether a sent message is deleted; the outbound queue and the
// screens read it by the one rule: digits (the numeric test lets '-' pass)
// of a value that is not 0.
TEST(VXLClientOutboundFace, DeletingSentMessagesReadsItem53AsTheScreensDo)
{
    EngineDriver engine;
    ASSERT_TRUE(engine.create());
    CVXLClient* client = engine.client();
    CVXLScreenServices* screens = client->getUiJobPool()->services();
    ASSERT_NE(screens, nullptr);
    CVXLClientOutboundFace outbound(client);
    struct Case {
        const char* text;
        bool on;
    };
    const Case cases[] = {
        {"1", true},
        {"12", true},
        {"-1", true},
        {"0", false},
        {"00", false},
        {"", false},
        {"-", false},
        {"1a", false},
        {"a1", false},
        {" 1", false},
        {"1 ", false},
        {"yes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(client->settings().setConfigString(kCfgOption53, c.text), 1);
        EXPECT_EQ(client->settings().getConfigOption53(), c.on);
        EXPECT_EQ(screens->configOption53(), c.on);
        EXPECT_EQ(outbound.deleteSentMessages(), c.on);
    }
}

} // namespace
