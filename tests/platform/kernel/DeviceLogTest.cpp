#include "platform/kernel/DeviceLog.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tessel::kernel
