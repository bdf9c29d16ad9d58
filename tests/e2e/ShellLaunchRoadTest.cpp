#include "tests/e2e/DemoRoad.h"
#include "tests/shell/LaunchRig.h"
#include "tests/shell/tesselfm/InboxFiles.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TmuxSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kHostProgram = TESSEL_BINARY_DIR "/bin/tessel-shellhost";
constexpr const char* kLauncherProgram = TESSEL_BINARY_DIR "/bin/launcher";

// tessel-shellhost run to its end on the road's root, as from a terminal
// without a display; its standard output.
std::string hostOutput(const DemoRoad& road, const std::vector<std::string>& words)
{
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(kHostProgram);
    for (const std::string& word : words)
        command += " " + InboxFiles::quoted(word);
    return testRunCommand(command + " 2>>" + InboxFiles::quoted(road.root().hostPath("shellhost.err")))
        .output;
}

// The children of a process that have ended and were not reaped.
int zombieChildren(pid_t parent)
{
    int zombies = 0;
    for (const pid_t pid : testProcessIds()) {
        if (testProcStatField(pid, 4) == std::to_string(parent) && testProcStatField(pid, 3) == "Z")
            ++zombies;
    }
    return zombies;
}

// "Reply via Tessel" and "Send via Tessel" on a text message in the Inbox:
// the running tessel's composer holds the sender and, in the row's field,
// what the verb hands over ("RE:" and the text as the subject, or the text).
TEST(ShellLaunchRoad, AMessageVerbFillsTheComposerFromTheInboxMessage)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    struct Case {
        const char* verb;
        const char* text;
        const char* field;
        const char* shown;
    } cases[] = {
        {"Reply via Tessel", "Hello there", "Subject", "RE:Hello there"},
        {"Send via Tessel", "See you at six", "Message", "See you at six"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        DemoRoad road;
        ASSERT_TRUE(road.begin());
        const std::string message
            = InboxFiles(road.root())
                  .write({{"001a001f", "\"IPM.SMSText\""}, {"0037001f", "\"" + std::string(c.text) + "\""},
                      {"0c1f001f", "\"+14255550199\""}});
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(hostOutput(road, {"menu", "message", message, c.verb}),
            "Send via Tessel\tSend via Tessel\nReply via Tessel\tReply via Tessel\ninvoked "
                + std::string(c.verb) + " 0\n")
            << road.root().readFile("shellhost.err");
        ASSERT_TRUE(road.step({"Send To Contacts", "4255550199", c.field, c.shown})) << road.report();
        EXPECT_EQ(road.close(), "0\n");
    }
}

// "Send Tessel" on a contact opens the phone's composer for it, whose form
// for the Tessel class hands it to the running tessel: its contact chooser
// shows the contact's addresses. The end-call key leaves them, and the
// flow, for the start screen.
TEST(ShellLaunchRoad, SendTesselOnAContactReachesTheContactChooserWithTheContact)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin());
    EXPECT_EQ(hostOutput(road, {"menu", "contact", "101", "Send Tessel"}),
        "Send Tessel\tCompose Tessel to contact\ninvoked Compose Tessel to contact 0\n")
        << road.root().readFile("shellhost.err");
    ASSERT_TRUE(road.step({"== Smith, Anna ==", "E-mail: anna@example.com", "Mobile: +1 (425) 555-0101"}))
        << road.report();
    road.keys("F4");
    ASSERT_TRUE(road.step({"== Start ==", "Compose"})) << road.report();
    EXPECT_EQ(road.close(), "0\n");
}

// `launcher Compose` typed in a terminal without a display, no tessel
// running: tessel shows its composer in that terminal; Ctrl-C ends it and
// then the launcher, with 0, and nothing of the root runs on.
TEST(ShellLaunchRoad, ALauncherInATerminalWithoutADisplayShowsTesselThereAndEndsWithIt)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    // The pane's runner gives its program --tty; the launcher is typed bare.
    ASSERT_TRUE(road.root().writeFile("compose.sh",
        "#!/bin/sh\nexec env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(kLauncherProgram) + " Compose\n"));
    ASSERT_EQ(::chmod(road.root().hostPath("compose.sh").c_str(), 0755), 0);
    TmuxSession terminal(road.root(), road.root().hostPath("compose.sh"), "", "terminal");
    ASSERT_TRUE(road.step(terminal, {"Send To Contacts", "To:"})) << road.report();
    EXPECT_EQ(road.programs().size(), 2u) << "tessel and its launcher";
    terminal.keys("C-c");
    EXPECT_EQ(terminal.exitStatus(), "0\n");
    EXPECT_TRUE(road.until([&] { return road.programs().empty(); }, "no tessel and no launcher"));
}

// Forward in the Inbox, run in a terminal without a display and no tessel
// running: the tessel it starts takes the request, and ends when the Inbox
// does.
TEST(ShellLaunchRoad, ATesselStartedByTheInboxWithoutADisplayEndsWithIt)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.ready()) << road.error();
    EXPECT_EQ(hostOutput(road,
                  {"sms", "+14255550199",
                      "Anna sent you a Tessel http://t.example/m/9 Click Go_frsthgl to reply STOP"}),
        "handled 2\n");
    ASSERT_TRUE(road.root().writeFile("inbox.sh",
        "#!/bin/sh\nexec env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(kHostProgram) + " \"$@\"\n"));
    ASSERT_EQ(::chmod(road.root().hostPath("inbox.sh").c_str(), 0755), 0);
    TmuxSession inbox(road.root(), road.root().hostPath("inbox.sh"), "inbox", "inbox");
    ASSERT_TRUE(road.step(inbox, {"== Inbox ==", "> * Anna sent you a Tessel"}));
    inbox.keys("F2");
    ASSERT_TRUE(road.step(inbox, {"Forward"}));
    inbox.keys("Down Enter");
    ASSERT_TRUE(road.until(
        [&] { return LaunchRig::occurrences(road.root().readFile("log/ui.log"), "OnLaunchCommand") == 1; },
        "the forward taken by the tessel it started"))
        << road.report();
    EXPECT_EQ(road.programs().size(), 1u);
    inbox.keys("C-c");
    EXPECT_EQ(inbox.exitStatus(), "0\n");
    EXPECT_TRUE(road.until([&] { return road.programs().empty(); }, "the end of the tessel with the Inbox"));
}

// A shortcut of the start screen starts the launcher, which hands the
// running tessel its request and ends: tessel keeps no zombie of it. The
// Configure shortcut's menu tells About the build's version of each file.
TEST(ShellLaunchRoad, AStartScreenShortcutLeavesNoZombieAndAboutShowsTheBuildsVersion)
{
    TESSEL_REQUIRE_DEMO_ROAD_TOOLS();
    DemoRoad road;
    ASSERT_TRUE(road.begin({"== Start ==", "Configure"}));
    road.keys("Down Down Enter");
    ASSERT_TRUE(road.step({"== Configure Tessel ==", "[Options]"}));
    ASSERT_TRUE(road.until([&] { return road.programs().size() == 1; }, "the end of the launcher"));
    const pid_t tessel = road.programs().front();
    EXPECT_EQ(zombieChildren(tessel), 0);

    road.keys("F2");
    ASSERT_TRUE(road.step({"About..."}));
    road.keys("Down Enter");
    ASSERT_TRUE(road.step({"Tessel.exe: 1.0.0.0", "Tessel.dll: 1.0.0.0", "TesselRes.dll: 1.0.0.0"}))
        << road.report();
    EXPECT_EQ(road.close(), "0\n");
}

} // namespace
