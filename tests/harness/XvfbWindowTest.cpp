#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>

namespace {

// tests/harness/xvfb_window.sh ended by the time bound around it, as the
// window tests run it under timeout(1): here 2 s, on a stand-in program that
// prints two lines and never shows a window. The run says it was ended by
// the bound, after how long and while waiting for what, and ends with the
// program's last lines.
TEST(XvfbWindow, ARunEndedByItsOuterBoundSaysWhatItWaitedForAndWhatTheProgramPrinted)
{
    struct Case {
        const char* name;
        const char* snapshot; // what the stand-in writes before it hangs
        const char* waiting;
    };
    const Case cases[] = {
        {"no snapshot", "", "waiting for the first snapshot"},
        {"a snapshot but no window", "mkdir -p \"$2\" && touch \"$2/0001.png\"", "finding the window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceRoot root;
        ASSERT_TRUE(root.makeFolder("run"));
        const std::string standIn = root.hostPath("hangs.sh");
        ASSERT_TRUE(root.writeFile("hangs.sh",
            std::string("#!/bin/sh\necho started\n") + c.snapshot
                + "\necho the last line before it hangs\nexec sleep 600\n"));
        ASSERT_EQ(::chmod(standIn.c_str(), 0755), 0);
        const TestCommandResult run = testRunCommand("env -u DISPLAY timeout 2 bash " TESSEL_SOURCE_DIR
                                                     "/tests/harness/xvfb_window.sh '"
            + standIn + "' '" + root.hostPath("run") + "' 2>&1");
        EXPECT_EQ(run.status, 124) << run.output;
        // The shell may put its own "Terminated" for a killed step before it.
        std::vector<std::string> lines = testLines(run.output);
        const auto said = std::find_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.rfind("killed by", 0) == 0; });
        ASSERT_NE(said, lines.end()) << run.output;
        lines.erase(lines.begin(), said);
        ASSERT_EQ(lines.size(), 3u) << run.output;
        std::smatch bound;
        ASSERT_TRUE(std::regex_match(lines[0], bound,
            std::regex(R"(killed by the outer time bound \(TERM\) after ([0-9]+\.[0-9]) s while (.*))")))
            << lines[0];
        EXPECT_GE(std::stod(bound[1].str()), 1.0) << lines[0];
        EXPECT_EQ(bound[2].str(), c.waiting);
        EXPECT_EQ(lines[1], "demo.log: started");
        EXPECT_EQ(lines[2], "demo.log: the last line before it hangs");
    }
}

} // namespace
