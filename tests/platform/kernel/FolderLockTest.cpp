#include "platform/kernel/FolderLock.h"
#include "tests/support/CaughtSignal.h"
#include "tests/support/PlantedFiles.h"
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

// The temporary file of a whole-file replace is the replace's own: a link
// under its name is not written through (the file it names keeps its bytes),
// and a pipe there does not hold the writer until something reads it.
TEST(ReplaceFileWhole, WhatLiesUnderTheTemporaryNameIsReplacedNotUsed)
{
    for (const Planted what : {Planted::LinkToFile, Planted::Pipe}) {
        SCOPED_TRACE(plantedName(what));
        TempDeviceRoot root;
        const std::string path = root.path() + "/HKEY_CURRENT_USER.reg";
        const std::string other = root.path() + "/letter.txt";
        std::ofstream(other) << "kept";
        ASSERT_TRUE(plant(what, path + ".tmp", other));
        EXPECT_TRUE(replaceFileWhole(path, path + ".tmp", "new"));
        std::stringstream replaced, kept;
        replaced << std::ifstream(path).rdbuf();
        kept << std::ifstream(other).rdbuf();
        EXPECT_EQ(replaced.str(), "new");
        EXPECT_EQ(kept.str(), "kept");
        struct stat st { };
        EXPECT_NE(::lstat((path + ".tmp").c_str(), &st), 0);
    }
}

} // namespace
} // namespace tessel::kernel
