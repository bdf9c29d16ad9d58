#include "platform/kernel/DeviceLog.h"
#include "tests/support/CaughtSignal.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessel::kernel {
namespace {

// Log lines of 64 bytes, the last one shorter, `bytes` in all.
std::string logLinesOf(std::size_t bytes)
{
    std::string text;
    while (text.size() + 64 < bytes)
        text += std::string(63, 'x') + "\n";
    return text + std::string(bytes - text.size() - 1, 'y') + "\n";
}

// A pipe under a log's name, with nothing reading it, would hold every
// process that logs there (the registry's refusals, the device facts') at
// its next line: the line is lost instead.
TEST(DeviceLog, APipeUnderTheLogsNameNeverHoldsTheWriter)
{
    TempDeviceRoot root;
    root.makeFolder("log");
    ASSERT_TRUE(plant(Planted::Pipe, root.hostPath("log/registry.log")));
    appendDeviceLog("registry", "a line nobody reads");
    struct stat st { };
    ASSERT_EQ(::lstat(root.hostPath("log/registry.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    appendDeviceLog("device", "a line of another log");
    EXPECT_EQ(root.readFile("log/device.log"), "a line of another log\n");
}

TEST(DeviceLog, AFullLogMovesAsideAndTheNextLineStartsAFreshOne)
{
    TempDeviceRoot root;
    const std::string full = logLinesOf(static_cast<std::size_t>(kMaxDeviceLogBytes));
    ASSERT_TRUE(root.writeFile("log/ui.log", full));
    ASSERT_TRUE(root.writeFile("log/ui.log.old", "an older log\n"));
    appendDeviceLog("ui", "next");
    // Compared by size first: a failure would print a megabyte.
    ASSERT_EQ(root.readFile("log/ui.log").size(), 5u);
    EXPECT_EQ(root.readFile("log/ui.log"), "next\n");
    EXPECT_TRUE(root.readFile("log/ui.log.old") == full);
    appendDeviceLog("ui", "after");
    EXPECT_EQ(root.readFile("log/ui.log"), "next\nafter\n");
}

// Writers in several threads pass the bound together: the log moves aside
// once, and each of their lines is in one of the two files.
TEST(DeviceLog, WritersPassingTheBoundTogetherLoseNoLine)
{
    TempDeviceRoot root;
    ASSERT_TRUE(
        root.writeFile("log/ui.log", logLinesOf(static_cast<std::size_t>(kMaxDeviceLogBytes) - 2000)));
    constexpr int kWriters = 8;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w] {
            for (int i = 0; i < kLinesEach; ++i)
                appendDeviceLog("ui", "writer " + std::to_string(w) + " line " + std::to_string(i));
        });
    for (std::thread& writer : writers)
        writer.join();
    std::multiset<std::string> seen;
    for (const char* file : {"log/ui.log.old", "log/ui.log"}) {
        std::istringstream lines(root.readFile(file));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("writer ", 0) == 0)
                seen.insert(line);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLinesEach));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kLinesEach; ++i)
            EXPECT_EQ(seen.count("writer " + std::to_string(w) + " line " + std::to_string(i)), 1u)
                << w << " " << i;
    EXPECT_LT(root.readFile("log/ui.log").size(), static_cast<std::size_t>(kMaxDeviceLogBytes));
}

// A writer that meets the full log while another one moves it aside waits
// for the lock even through a caught signal (the terminal front end's are
// caught without restarting calls): moving it without the lock could move
// the other's fresh log over the full one set aside.
TEST(DeviceLog, AWriterBrokenIntoByASignalStillWaitsForTheOneMovingTheLog)
{
    TempDeviceRoot root;
    const std::string full = logLinesOf(static_cast<std::size_t>(kMaxDeviceLogBytes));
    ASSERT_TRUE(root.writeFile("log/ui.log", full));
    const std::string path = root.hostPath("log/ui.log");
    // This test is the other writer: it holds the lock and has seen the
    // name still on the full log.
    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    struct stat opened { };
    ASSERT_EQ(::fstat(other, &opened), 0);

    TestCaughtSignal signal;
    ASSERT_TRUE(signal.installed());
    std::atomic<bool> written {false};
    std::thread writer([&] {
        appendDeviceLog("ui", "signalled writer");
        written = true;
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto waitFor = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return testWaitsForFlock(opened.st_ino); }));
    ::pthread_kill(writer.native_handle(), TestCaughtSignal::kSignal);
    EXPECT_TRUE(waitFor([&] { return signal.caught() > 0; }));
    // The signal took its request off the list: it is back there or done.
    EXPECT_TRUE(waitFor([&] { return written || testWaitsForFlock(opened.st_ino); }));

    ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
    ::close(other);
    writer.join();

    ASSERT_EQ(root.readFile("log/ui.log.old").size(), full.size());
    EXPECT_EQ(root.readFile("log/ui.log"), "signalled writer\n");
}

} // namespace
} // namespace tessel::kernel
