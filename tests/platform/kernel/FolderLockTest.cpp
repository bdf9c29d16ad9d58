#include "platform/kernel/FolderLock.h"
#include "tests/support/CaughtSignal.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace tessel::kernel {
namespace {

// A signal caught while a lock waits for another holder (the terminal
// front end catches SIGINT, SIGTERM and SIGHUP without restarting calls)
// must not end the wait without the lock: the registry would read as empty
// and a change made on the way out would be lost.
TEST(FolderLock, ACaughtSignalDoesNotEndTheWaitWithoutTheLock)
{
    TempDeviceRoot root;
    const std::string folder = root.path();
    auto holder = std::make_unique<FolderLock>(folder, true);
    ASSERT_TRUE(holder->held());

    TestCaughtSignal signal;
    ASSERT_TRUE(signal.installed());

    std::atomic<bool> held {false};
    std::thread waiter([&] {
        FolderLock lock(folder, false);
        held = lock.held();
    });
    bool waiting = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(waiting = testWaitsForFlock(folder + "/.lock")) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(waiting);
    ::pthread_kill(waiter.native_handle(), TestCaughtSignal::kSignal);
    while (signal.caught() == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(signal.caught(), 0);

    holder.reset();
    waiter.join();
    EXPECT_TRUE(held);
}

} // namespace
} // namespace tessel::kernel
