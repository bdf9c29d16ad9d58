#include "platform/kernel/WakeListener.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessel::kernel {
namespace {

using namespace std::chrono_literals;

TEST(WakeListener, AWakeReachesOnlyAListenerAndIsSeenOnce)
{
    TempDeviceRoot root;
    EXPECT_FALSE(sendWake("WINTS_LaunchTaken")) << "nobody listens";
    WakeListener listener("WINTS_LaunchTaken");
    ASSERT_TRUE(listener.listening());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener.wait(150)) << "the wake sent while nobody listened is lost";
    EXPECT_GE(std::chrono::steady_clock::now() - began, 150ms);

    std::thread waker([] {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(sendWake("WINTS_LaunchTaken"));
    });
    EXPECT_TRUE(listener.wait(10000));
    waker.join();
    EXPECT_FALSE(listener.wait(0)) << "seen once";
    // Two wakes before a wait are one.
    EXPECT_TRUE(sendWake("WINTS_LaunchTaken"));
    EXPECT_TRUE(sendWake("WINTS_LaunchTaken"));
    EXPECT_TRUE(listener.wait(0));
    EXPECT_FALSE(listener.wait(0));
}

// Names that would leave run/wake, and a file there that is no FIFO: no one
// listens and no wake is sent, nothing blocks.
TEST(WakeListener, ABadNameOrAFileInItsPlaceIsRefused)
{
    TempDeviceRoot root;
    ASSERT_TRUE(root.writeFile("run/wake/plain", "x"));
    for (const char* name : {"", "a/b", ".", "..", "plain"}) {
        SCOPED_TRACE(name);
        WakeListener listener(name);
        EXPECT_FALSE(listener.listening());
        EXPECT_FALSE(listener.wait(0));
        EXPECT_FALSE(sendWake(name));
    }
    EXPECT_EQ(root.readFile("run/wake/plain"), "x");
}

} // namespace
} // namespace tessel::kernel
