#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>

namespace {

// tests/harness/xvfb_window.sh ended by the time bound around it, as the
// window tests run it under timeout(1): a TERM, here sent once the harness
// is at the step the case names, on a stand-in program that prints two
// lines and never shows a window. Stand-ins for sleep and xdotool leave a
// mark when the harness calls them, so the TERM comes neither before the
// program printed nor before the harness got there, however slow the
// machine. The run says it was ended by the bound, after how long and while
// waiting for what, and ends with the program's last lines.
TEST(XvfbWindow, ARunEndedByItsOuterBoundSaysWhatItWaitedForAndWhatTheProgramPrinted)
{
    struct Case {
        const char* name;
        const char* snapshot; // what the stand-in writes before it hangs
        const char* harnessCall; // the tool the harness calls at that step
        const char* waiting;
        bool titles; // while finding the window, the display's titles (none here)
    };
    const Case cases[] = {
        {"no snapshot", "", "sleep", "waiting for the first snapshot", false},
        {"a snapshot but no window", "mkdir -p \"$2\" && touch \"$2/0001.png\"", "xdotool",
            "finding the window", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDeviceRoot root;
        ASSERT_TRUE(root.makeFolder("run"));
        ASSERT_TRUE(root.makeFolder("bin"));
        ASSERT_TRUE(root.makeFolder("marks"));
        const std::string marks = root.hostPath("marks");
        const std::string standIn = root.hostPath("hangs.sh");
        const std::string sleepPath = testRunCommand("command -v sleep").output;
        ASSERT_TRUE(root.writeFile("hangs.sh",
            std::string("#!/bin/sh\necho started\n") + c.snapshot
                + "\necho the last line before it hangs\ntouch '" + marks + "/printed'\nexec "
                + testLines(sleepPath).front() + " 600\n"));
        ASSERT_TRUE(root.writeFile("bin/sleep",
            "#!/bin/sh\ntouch '" + marks + "/sleep'\nexec " + testLines(sleepPath).front() + " \"$@\"\n"));
        ASSERT_TRUE(root.writeFile("bin/xdotool", "#!/bin/sh\ntouch '" + marks + "/xdotool'\nexit 1\n"));
        for (const char* file : {"hangs.sh", "bin/sleep", "bin/xdotool"})
            ASSERT_EQ(::chmod(root.hostPath(file).c_str(), 0755), 0) << file;
        const TestCommandResult run = testRunCommand("env -u DISPLAY PATH='" + root.hostPath("bin")
            + "':\"$PATH\" bash " TESSEL_SOURCE_DIR "/tests/harness/xvfb_window.sh '" + standIn + "' '"
            + root.hostPath("run") + "' 2>&1 & harness=$!; for _ in $(seq 1 600); do [ -e '" + marks
            + "/printed' ] && [ -e '" + marks + "/" + c.harnessCall
            + "' ] && break; /bin/sleep 0.1; done; kill -TERM $harness; status=0; wait $harness || "
              "status=$?; "
              "echo \"status $status\"");
        // The shell may put its own "Terminated" for a killed step before it.
        std::vector<std::string> lines = testLines(run.output);
        const auto said = std::find_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.rfind("killed by", 0) == 0; });
        ASSERT_NE(said, lines.end()) << run.output;
        lines.erase(lines.begin(), said);
        if (c.titles) {
            ASSERT_GE(lines.size(), 2u) << run.output;
            EXPECT_EQ(lines[1].rfind("titles:", 0), 0u) << run.output;
            lines.erase(lines.begin() + 1);
        }
        ASSERT_EQ(lines.size(), 4u) << run.output;
        std::smatch bound;
        ASSERT_TRUE(std::regex_match(lines[0], bound,
            std::regex(R"(killed by the outer time bound \(TERM\) after ([0-9]+\.[0-9]) s while (.*))")))
            << lines[0];
        EXPECT_EQ(bound[2].str(), c.waiting);
        EXPECT_EQ(lines[1], "demo.log: started");
        EXPECT_EQ(lines[2], "demo.log: the last line before it hangs");
        EXPECT_EQ(lines[3], "status 143");
    }
}

} // namespace
