#include "platform/ui/WindowFrontEnd.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FrontEndChoice.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiThread.h"
#include "tests/support/DialogScreen.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace tessel::ui {
namespace {

TEST(WindowFrontEnd, ChosenWhenADisplayIsPresentAndTtyIsNotAsked)
{
    struct Case {
        bool tty;
        const char* display;
        bool stdinTerminal;
        FrontEnd expected;
    };
    const Case cases[] = {
        {false, ":0", false, FrontEnd::Window},
        {false, ":0", true, FrontEnd::Window},
        {true, ":0", false, FrontEnd::Terminal},
        {false, nullptr, true, FrontEnd::Terminal},
        {false, "", true, FrontEnd::Terminal},
        {false, nullptr, false, FrontEnd::Headless},
        {true, nullptr, false, FrontEnd::Terminal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFrontEnd(c.tty, c.display, c.stdinTerminal), c.expected)
            << c.tty << " " << (c.display ? c.display : "(none)") << " " << c.stdinTerminal;
}

// Writes down the taps it gets.
class TapDialog : public Dialog {
public:
    static inline std::atomic<std::int64_t> down {-1};
    static inline std::atomic<std::int64_t> up {-1};
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kWmLButtonDown)
            down = lParam;
        else if (message == kWmLButtonUp)
            up = lParam;
        return Dialog::windowProc(message, wParam, lParam);
    }
};

TEST(WindowFrontEnd, AClickIsATapOnTheWindowDrawnThereInItsClientCoordinates)
{
    TempDeviceRoot root;
    DialogScreen<TapDialog> screen(u"Taps");
    ScreenDriver driver(screen.thread.threadId());
    ASSERT_TRUE(driver.settle());
    Compositor compositor;
    driver.compose(&compositor);
    driver.tap(37, 201);
    // The dialog's client area starts below its caption.
    const int y = 201 - systemMetric(kMetricCaptionHeight);
    EXPECT_EQ(TapDialog::down.load(), y << 16 | 37);
    EXPECT_EQ(TapDialog::up.load(), y << 16 | 37);
}

// With no display and no terminal, uidemo runs headless: its snapshots are
// written all the same, and SIGTERM ends it with 0.
TEST(WindowFrontEnd, HeadlessRunWritesSnapshotsAndEndsOnSigterm)
{
    TempDeviceRoot root;
    const std::string shots = root.hostPath("shots");
    const TestCommandResult run
        = testRunCommand("env -u DISPLAY " TESSEL_BINARY_DIR "/bin/uidemo --snapshots '" + shots
            + "' </dev/null >/dev/null 2>&1 & "
              "pid=$!; for i in $(seq 1 200); do [ -f '"
            + shots
            + "/0001.png' ] && break; sleep 0.05; done; "
              "kill -TERM $pid; status=0; wait $pid || status=$?; echo \"exit $status\"; ls '"
            + shots + "'");
    EXPECT_EQ(testLines(run.output), (std::vector<std::string> {"exit 0", "0001.png"})) << run.output;
}

// uidemo in its window under Xvfb: the captured window equals the newest PNG
// snapshot, before and after a key sent with xdotool changes the screen;
// asking the window to close ends the program with 0.
TEST(WindowFrontEnd, WindowUnderXvfbEqualsItsSnapshots)
{
    TESSEL_REQUIRE_TOOL(testToolXvfbRun());
    TESSEL_REQUIRE_TOOL(testToolXdotool());
    TESSEL_REQUIRE_TOOL(testToolImport());
    TESSEL_REQUIRE_TOOL(testToolCompare());
    TempDeviceRoot root;
    const std::string out = root.hostPath("run");
    ASSERT_TRUE(root.makeFolder("run"));
    // Runs of this test side by side look for a free display from places
    // of their own, so two never start on the same one.
    const std::string display = std::to_string(100 + getpid() % 800);
    const TestCommandResult run = testRunCommand("BUDGET=250 timeout 250 xvfb-run -a -n " + display
        + " -s '-screen 0 640x480x24' bash " TESSEL_SOURCE_DIR
          "/tests/harness/xvfb_window.sh " TESSEL_BINARY_DIR "/bin/uidemo '"
        + out + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto lines = testLines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0], "shown 0001 0");
    EXPECT_EQ(lines[1], "size 240 320");
    EXPECT_EQ(lines[2], "shown 0002 0");
    EXPECT_EQ(lines[3], "closed 0");
}

// A screen whose thread takes kWmUser before any window sees it, as a
// program's own thread messages are, and is held there until released: no
// window message is dispatched meanwhile.
struct HeldScreen : UiThread {
    std::promise<void> ready;
    std::promise<void> release;
    std::unique_ptr<Dialog> dialog;
    HeldScreen()
    {
        createThread(false);
        ready.get_future().wait_for(std::chrono::seconds(10));
    }
    ~HeldScreen()
    {
        postThreadMessage(kWmClose, 0, 0);
        join();
    }
    bool initInstance() override
    {
        dialog = std::make_unique<Dialog>();
        dialog->createModeless(u"Held");
        ready.set_value();
        return true;
    }
    bool preTranslateMessage(Message& message) override
    {
        if (message.window != 0 || message.id != kWmUser)
            return false;
        release.get_future().wait_for(std::chrono::seconds(30));
        return true;
    }
    void onThreadMessage(const Message& message) override
    {
        if (message.id == kWmClose)
            postQuitMessage(0);
    }
    int exitInstance(int code) override
    {
        dialog.reset();
        return code;
    }
};

// The id of the window titled exactly `title`, waiting for it up to 20 s.
std::string windowTitled(const std::string& title)
{
    const TestCommandResult found = testRunCommand("for i in $(seq 1 200); do xdotool search --name '^"
        + title + "$' 2>/dev/null | head -n 1 | grep . && exit 0; sleep 0.1; done; exit 1");
    return found.status == 0 ? testLines(found.output).front() : std::string();
}

// This program as the child `name` under a display of its own, looked for
// from a place `offset` apart from other tests' (xvfb-run -a moves on from a
// taken one). SDL's display and input libraries keep allocations at exit
// that are not ours, as in tests/harness/xvfb_window.sh.
TestCommandResult runChildUnderADisplay(const char* name, int offset)
{
    const std::string display = std::to_string(100 + (getpid() + offset) % 800);
    return testRunCommand("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                          "timeout 110 xvfb-run -a -n "
        + display + " -s '-screen 0 640x480x24' '"
        + std::filesystem::read_symlink(testChildProgram()).string() + "' " + testChildFlag(name) + " 2>&1");
}

// Run under a display: a window event (a move) while the screen's thread
// is held past the driver's bound titles the window busy; once the thread
// is free again, with nothing changed on it, the window is drawn and its
// title is plain again.
TESSEL_TEST_CHILD(busyWindowEvent)
{
    TempDeviceRoot root;
    HeldScreen screen;
    WindowFrontEnd front(screen.threadId(), nullptr, nullptr);
    if (!front.start())
        return 3;
    const std::string window = windowTitled("Tessel");
    if (window.empty())
        return 4;
    screen.postThreadMessage(kWmUser, 0, 0);
    testRunCommand("xdotool windowmove " + window + " 20 20");
    const bool busy = !windowTitled("Tessel \\(busy\\)").empty();
    screen.release.set_value();
    const bool free = busy && !windowTitled("Tessel").empty();
    front.stop();
    return busy ? (free ? 0 : 6) : 5;
}

TEST(WindowFrontEnd, AWindowEventWhileItsThreadIsBusyIsDrawnOnceTheThreadIsFree)
{
    TESSEL_REQUIRE_TOOL(testToolXvfbRun());
    TESSEL_REQUIRE_TOOL(testToolXdotool());
    const TestCommandResult run = runChildUnderADisplay("busyWindowEvent", 400);
    EXPECT_EQ(run.status, 0) << "5: never busy, 6: still busy once free\n" << run.output;
}

// Run under a display whose server is stopped for 11 s, past the 10 s the
// front end used to wait for its window: a machine slow enough to take that
// long to open it still gets the window, not a headless run. The hold has
// to outlast that bound in real time, as the wait counted it.
TESSEL_TEST_CHILD(slowDisplay)
{
    TempDeviceRoot root;
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return 3;
    // The server's lock file holds its process id.
    pid_t server = 0;
    std::ifstream(std::string("/tmp/.X") + (display + 1) + "-lock") >> server;
    if (server <= 0 || ::kill(server, SIGSTOP) != 0)
        return 3;
    std::thread resume([server] {
        std::this_thread::sleep_for(std::chrono::seconds(11));
        ::kill(server, SIGCONT);
    });
    HeldScreen screen;
    WindowFrontEnd front(screen.threadId(), nullptr, nullptr);
    const bool started = front.start();
    resume.join();
    const bool shown = started && !windowTitled("Tessel").empty();
    front.stop();
    return started ? (shown ? 0 : 5) : 4;
}

TEST(WindowFrontEnd, AWindowWhoseDisplayAnswersLateStillOpens)
{
    TESSEL_REQUIRE_TOOL(testToolXvfbRun());
    TESSEL_REQUIRE_TOOL(testToolXdotool());
    const TestCommandResult run = runChildUnderADisplay("slowDisplay", 600);
    EXPECT_EQ(run.status, 0) << "4: the window was given up, 5: started but not found\n" << run.output;
}

} // namespace
} // namespace tessel::ui
