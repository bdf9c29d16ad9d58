#include "engine/core/base/VXLLog.h"

#include "platform/kernel/DeviceLog.h"
#include "tests/support/ExhaustedHeap.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A pipe with nothing reading it would hold the engine at its next record;
// a link to a device would take the records for good. They are dropped, the
// planted name is left as it is, and logging comes back with a plain file.
TEST(VXLLog, NothingButAPlainFileUnderTheNameTakesTheRecords)
{
    for (const Planted what : {Planted::Pipe, Planted::LinkToDevice}) {
        SCOPED_TRACE(plantedName(what));
        TempDeviceRoot root;
        root.makeFolder("log");
        const std::string log = root.hostPath("log/engine.log");
        ASSERT_TRUE(plant(what, log));
        VXL_LOG_FAILURE("a record with nowhere to go");
        CVXLLog::flush();
        struct stat st { };
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), what == Planted::Pipe);
        EXPECT_EQ(S_ISLNK(st.st_mode), what == Planted::LinkToDevice);

        ASSERT_EQ(std::remove(log.c_str()), 0);
        VXL_LOG_FAILURE("a record after the file is back");
        CVXLLog::flush();
        EXPECT_NE(root.readFile("log/engine.log").find("a record after the file is back"), std::string::npos);
    }
}

#if !defined(TESSEL_ASAN)
// A log call while the heap refuses returns to its caller: the record is
// kept from the stack, cut short.
TEST(VXLLogDeathTest, AFullHeapCutsTheRecordAndNeverThrows)
{
    TempDeviceRoot root;
    const std::string longText(2000, 'y');
    EXPECT_EXIT(
        {
            VXL_LOG_INFO("opened");
            std::vector<void*> held;
            held.reserve(1u << 20);
            testExhaustTheHeap(held);
            try {
                VXL_LOG_FAILURE("short but past the inline string: %s", "abcdefghijklmnopqrstuvwxyz");
                VXL_LOG_FAILURE("long, with a break\n%s", longText.c_str());
            } catch (...) {
                std::_Exit(1);
            }
            CVXLLog::flush();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string log = root.readFile("log/engine.log");
    EXPECT_NE(log.find(" failure VXLLogTest.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("short but past the inline string: abcdefghijklmnopqrstuvwxyz (cut: no memory)\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("long, with a break?" + std::string(120 - 19, 'y') + " (cut: no memory)\n"),
        std::string::npos)
        << log;
}
#endif
