#include "engine/core/base/VXLLog.h"

#include "platform/kernel/DeviceLog.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

TEST(VXLLog, LinesCarryLevelSourceAndTheWholeMessage)
{
    TempDeviceRoot root;
    VXL_LOG_INFO("kept %d of %d pairs", 3, 5);
    std::string longText(2000, 'x');
    VXL_LOG_FAILURE("damaged: %s", longText.c_str());
    VXL_LOG_ASSERTION("unreachable");
    CVXLLog::flush();

    std::string log = root.readFile("log/engine.log");
    EXPECT_NE(log.find(" info VXLLogTest.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find(" kept 3 of 5 pairs\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" failure VXLLogTest.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("damaged: " + longText + "\n"), std::string::npos) << "a long message is cut";
    EXPECT_NE(log.find(" assertion VXLLogTest.cpp:"), std::string::npos) << log;
}

// A peer's text with line breaks cannot forge a record of its own.
TEST(VXLLog, ControlBytesStayInsideTheirLine)
{
    TempDeviceRoot root;
    VXL_LOG_FAILURE("relay said: %s", "bad\n2026-01-01 00:00:00.000 info Forged.cpp:1 sent\r\x7F\t\\ok");
    CVXLLog::flush();
    const std::string log = root.readFile("log/engine.log");
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_NE(
        log.find("relay said: bad\\x0A2026-01-01 00:00:00.000 info Forged.cpp:1 sent\\x0D\\x7F\\x09\\ok\n"),
        std::string::npos)
        << log;
}

TEST(VXLLog, FollowsTheDeviceRoot)
{
    std::string first;
    {
        TempDeviceRoot root;
        VXL_LOG_FAILURE("in the first root");
        first = root.readFile("log/engine.log");
    }
    TempDeviceRoot root;
    VXL_LOG_FAILURE("in the second root");
    std::string second = root.readFile("log/engine.log");
    EXPECT_NE(first.find("in the first root"), std::string::npos);
    EXPECT_EQ(second.find("in the first root"), std::string::npos);
    EXPECT_NE(second.find("in the second root"), std::string::npos) << "failures reach the file at once";
}

// A peer that keeps sending what the engine refuses cannot fill the device:
// the log moves aside at its bound and the newest lines stay in engine.log.
TEST(VXLLog, AFullLogMovesAsideAndKeepsTheNewestLines)
{
    TempDeviceRoot root;
    const std::string filler(1000, 'y');
    const int lines = static_cast<int>(tessel::kernel::kMaxDeviceLogBytes / 1000) + 100;
    for (int n = 0; n < lines; ++n)
        VXL_LOG_FAILURE("refused %d %s", n, filler.c_str());
    CVXLLog::flush();

    const std::string log = root.readFile("log/engine.log");
    const std::string old = root.readFile("log/engine.1.log");
    EXPECT_LE(static_cast<long>(log.size()), tessel::kernel::kMaxDeviceLogBytes);
    EXPECT_LE(static_cast<long>(old.size()), tessel::kernel::kMaxDeviceLogBytes);
    EXPECT_NE(log.find("refused " + std::to_string(lines - 1) + " "), std::string::npos);
    EXPECT_EQ(old.find(" refused 0 "), old.find(" refused ")) << "the oldest lines moved aside first";
    // One move so far: every line is in one of the two files.
    auto count = [](const std::string& text) {
        int n = 0;
        for (std::string::size_type at = text.find(" refused "); at != std::string::npos;
             at = text.find(" refused ", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(log) + count(old), lines);
}
