/*
 * Tests the terminal front end by running uidemo inside a tmux session, sending it tmux key names
 * and waiting for given text on the pane. TmuxSession's await returns the pane text once it holds
 * the string, and keys sends key names. run passes a raw tmux command, and exitStatus gives the
 * program's status as text ending in a newline. Most tests need tmux, asked for through
 * TESSEL_REQUIRE_TOOL. The test without tmux calls firstShownLine directly to check where the view
 * starts.
 */
#include "platform/ui/TerminalFrontEnd.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TmuxSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(TerminalFrontEnd, ShowsTheSnapshotTakesThePhonesKeysRedrawsOnResizeAndEndsOnCtrlC)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    TempDeviceRoot root;
    TmuxSession tmux(root, TESSEL_BINARY_DIR "/bin/uidemo");
    const std::string first = "== Demo ==\n"
                              "  >   Alice\n"
                              "    Bob\n"
                              "    Carol\n"
                              "softkeys: [Select] [Options]\n";
    EXPECT_EQ(tmux.await("softkeys").substr(0, first.size()), first);

    // Enter opens the marked row and makes the caption "Opened Bob". F1 then runs Select, and F2
    // opens the Options menu.
    tmux.keys("Down Down Enter");
    std::string shown = tmux.await("Opened");
    EXPECT_EQ(shown.substr(0, shown.find("    Carol")), "== Opened Bob ==\n    Alice\n  > * Bob\n");
    tmux.keys("F1");
    EXPECT_NE(tmux.await("Chose Bob").find("== Chose Bob =="), std::string::npos);
    tmux.keys("F2");
    EXPECT_NE(
        tmux.await("menu:").find("menu:\n  > Reset\n    Delete (grayed)\n    Close\n"), std::string::npos);
    tmux.keys("Escape");
    // Once Carol sits right above the soft-key line again, the menu lines are gone.
    EXPECT_EQ(tmux.await("    Carol\nsoftkeys").find("menu:"), std::string::npos);

    // After the pane shrinks to 30x8, the screen up to the soft keys must be drawn again in full.
    tmux.run("resize-window -t demo -x 30 -y 8");
    shown = tmux.await("== Chose Bob ==\n", true);
    EXPECT_EQ(shown.substr(0, shown.find("softkeys")), "== Chose Bob ==\n    Alice\n  > * Bob\n    Carol\n")
        << "redrawn whole at the new size";

    // Ctrl-C ends uidemo with status 0.
    tmux.keys("C-c");
    EXPECT_EQ(tmux.exitStatus(), "0\n");
}

TEST(TerminalFrontEnd, AfterTwentyDownsInThirtyRowsTheSelectedRowIsOnScreen)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    TempDeviceRoot root;
    // With 30 rows shown, 20 Downs move the mark to Row 20, and Row 01 must have scrolled out of
    // view.
    TmuxSession tmux(root, TESSEL_BINARY_DIR "/bin/uidemo", "--rows 30");
    tmux.await("Row 01");
    std::string keys;
    for (int i = 0; i < 20; ++i)
        keys += " Down";
    tmux.keys(keys);
    const std::string shown = tmux.await("> * Row 20");
    EXPECT_NE(shown.find("  > * Row 20\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Row 01"), std::string::npos) << shown;
    tmux.keys("C-c");
    EXPECT_EQ(tmux.exitStatus(), "0\n");
}

TEST(TerminalFrontEnd, ALineWiderThanTheTerminalIsCutAndLeavesTheRowsBelowAlone)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    TempDeviceRoot root;
    // The title's line takes 62 of the 40 columns.
    const std::string title = "A-title-far-wider-than-the-forty-columns-of-the-terminal";
    TmuxSession tmux(root, TESSEL_BINARY_DIR "/bin/uidemo", "--title " + title);
    const std::string shown = tmux.await("softkeys");
    // The caption line is "== " plus the title, cut to the first 40 characters. The next line
    // still starts with Alice, so the cut text does not wrap onto the rows.
    const std::string expected = ("== " + title).substr(0, 40)
        + "\n"
          "  >   Alice\n"
          "    Bob\n"
          "    Carol\n"
          "softkeys: [Select] [Options]\n";
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    tmux.keys("C-c");
    EXPECT_EQ(tmux.exitStatus(), "0\n");
}

TEST(TerminalFrontEnd, TheFocusMarkStaysOnScreenWhenTheLinesOutgrowIt)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int rows;
        std::size_t first;
    };
    // rows is the number of lines that fit, and the answer is the index of the first line shown.
    // For example, five lines with the mark at index 4 and three rows give 2, which shows indices
    // 2 to 4. With marks at 1 and 3, the later mark decides.
    const Case cases[] = {
        {"all fit", {"== A ==", "  > * x", "softkeys:"}, 3, 0},
        {"the mark within the first rows", {"t", "  > * a", "  b", "  c", "  d"}, 3, 0},
        {"the mark below them", {"t", "  a", "  b", "  c", "  > * d"}, 3, 2},
        {"the last mark counts (a box over a screen)", {"t", "  > a", "  b", "> box", "text"}, 2, 2},
        {"no mark: the top", {"t", "a", "b", "c"}, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessel::ui::firstShownLine(c.lines, c.rows), c.first) << c.what;
}

TEST(TerminalFrontEnd, WithNoWindowTheStartScreenListsTheShortcutsAndStartsTheChosenOne)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    TempDeviceRoot root;
    root.installTool("kernelprobe");
    // The file holds a comment line, two good entries and one line without separators.
    root.writeFile("shortcuts.conf",
        "# the phone's start menu\n"
        "Inbox|\\windows\\tessel|inbox\n"
        "broken line\n"
        "Probe|\\windows\\kernelprobe|args from the start screen\n");
    TmuxSession tmux(root, TESSEL_BINARY_DIR "/bin/uidemo");
    tmux.await("softkeys");
    tmux.keys("F2 Up Down Down Enter"); // Options, Close
    std::string shown = tmux.await("== Start ==");
    // Only the two good entries are listed, and "* " marks the chosen one.
    EXPECT_EQ(shown.substr(0, shown.find("\n\n")), "== Start ==\n* Inbox\n  Probe");
    // Down moves to Probe and Enter starts it. Its argument text reaches the probe as separate
    // words, which it logs one per line.
    tmux.keys("Down Enter");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The probe logs its arguments a line at a time: wait for the last.
    while (root.readFile("log/probe.log").find("screen\n") == std::string::npos
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(root.readFile("log/probe.log"), "from\nthe\nstart\nscreen\n");
    EXPECT_EQ(root.readFile("log/home.log"), "shortcuts.conf line 3 skipped: broken line\nstarted Probe\n");
    tmux.keys("C-c");
    EXPECT_EQ(tmux.exitStatus(), "0\n");
}

TEST(TerminalFrontEnd, SigtermAndAHangUpCallTheCloseHook)
{
    TESSEL_REQUIRE_TOOL(testToolTmux());
    struct Case {
        const char* what;
        void (*end)(const TmuxSession&);
    };
    // One case ends the program with SIGTERM to its pid. The other kills the tmux server, which
    // hangs up the terminal.
    const Case cases[] = {
        {"SIGTERM", [](const TmuxSession& tmux) { ::kill(tmux.programPid(), SIGTERM); }},
        {"hang-up", [](const TmuxSession& tmux) { tmux.run("kill-server"); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh device root and session, because each one ends its program.
        TempDeviceRoot root;
        TmuxSession tmux(root, TESSEL_BINARY_DIR "/bin/uidemo");
        tmux.await("softkeys");
        ASSERT_GT(tmux.programPid(), 0) << c.what;
        c.end(tmux);
        // Both endings must still leave an exit status of 0.
        EXPECT_EQ(tmux.exitStatus(), "0\n") << c.what;
    }
}

} // namespace
