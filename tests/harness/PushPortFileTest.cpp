#include "tests/support/PushPortFile.h"

#include "platform/push/PushRouter.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

namespace {

// What a waiting test reads: the port once the router wrote it, 0 before and
// for any text that is no port.
TEST(PushPortFile, ReadsThePortLineAndNothingElse)
{
    TempDeviceRoot root;
    struct Case {
        std::optional<std::string> text;
        std::uint16_t port;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {"2948\n", 2948},
        {"65535\n", 65535},
        {"65536\n", 0},
        {"99999\n", 0},
        {"123456\n", 0},
        {"2948", 0},
        {"", 0},
        {"\n", 0},
        {"-1\n", 0},
        {"12x\n", 0},
        {"2948\n" + std::string(4096, '7'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(no file)"));
        ::unlink(root.hostPath(tessel::push::PushRouter::kBoundPortFile).c_str());
        if (c.text) {
            ASSERT_TRUE(root.writeFile(tessel::push::PushRouter::kBoundPortFile, *c.text));
        }
        EXPECT_EQ(testPushPort(root), c.port);
    }
}

} // namespace
