/*
 * Checks shellExecuteEx, which finds a program of the device by a phone path matched without
 * regard to case or slash direction, and splits its parameters at spaces and tabs into arguments
 * passed without a shell. Every call, started or not, adds one line to log/shellexec.log giving
 * the file with backslashes, the parameters, the verb, the show value and the outcome. The browser
 * is only recorded unless a display is set and the parameter is an http or https address, which is
 * then handed to the first xdg-open on PATH. A program started without asking for its process is
 * left as no child of the caller, so none stays behind as a zombie.
 */
#include "platform/shell/ShellExecute.h"
#include "platform/kernel/Process.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace tessel;
using namespace tessel::shell;

namespace {

// A program of the device that writes how it was called into marker.txt.
void installMarkerScript(const TempDeviceRoot& root, const char* relative)
{
    // The script writes its argument count, then each argument on a line of its own, into
    // marker.txt in the folder named by TESSEL_ROOT, so the test can read back exactly how it was
    // called.
    root.writeFile(relative, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$TESSEL_ROOT/marker.txt\"\n");
    ::chmod(root.hostPath(relative).c_str(), 0755);
}

// Sets an environment variable (or unsets it, with null) for a scope.
class ScopedVariable {
public:
    // had_ is read before the variable is changed, so the destructor restores the earlier value or
    // unsets a variable that was absent. name_ is only a pointer, so the name must outlive the
    // object; string literals do. Copies are deleted so the restore happens only once.
    ScopedVariable(const char* name, const char* value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        had_ = std::getenv(name) != nullptr;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { had_ ? ::setenv(name_, saved_.c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

} // namespace

TEST(ShellExecute, AProgramOfTheDeviceGetsItsParametersSplitAtBlanksWithoutAShell)
{
    TempDeviceRoot root;
    installMarkerScript(root, "Windows/marker.sh");
    ShellExecuteInfo info;
    info.mask = kSeeMaskNoCloseProcess;
    info.file = u"/windows/MARKER.sh";
    // Runs of blanks, the tab included, split this into three arguments: first, $(touch and pwned.
    // The outer blanks are dropped, and were a shell to run the text, its command substitution
    // would create a file named pwned.
    info.parameters = u"  first   $(touch\tpwned) ";
    info.show = kSwShow;
    ASSERT_TRUE(shellExecuteEx(&info));
    int exitCode = -1;
    // kSeeMaskNoCloseProcess is what leaves a process in info.process to wait on, and the wait is
    // bounded.
    ASSERT_EQ(kernel::waitProcess(info.process, 10'000, &exitCode), kernel::ProcessWait::Exited);
    EXPECT_EQ(exitCode, 0);
    // The log keeps the parameters exactly as given, blanks and tab included, and kSwShow is
    // logged as 5.
    EXPECT_EQ(root.readFile("marker.txt"), "3\nfirst\n$(touch\npwned)\n");
    EXPECT_FALSE(root.exists("pwned")) << "no shell ran the parameters";
    EXPECT_EQ(testLines(root.readFile("log/shellexec.log")),
        (std::vector<std::string> {
            "file=\\windows\\MARKER.sh parameters=  first   $(touch\tpwned)  verb= show=5 -> started"}));
}

// With both display variables unset, even a program at the browser's path is never run. A newline
// in the parameters is logged as "\n", so each call stays on one line. A path climbing out with
// ".." finds no program, and a record size of 56 is refused before anything else, yet every one of
// these calls is logged.
TEST(ShellExecute, EveryCallIsLoggedAndTheBrowserIsOnlyRecorded)
{
    // Without a display the browser is only recorded.
    const ScopedVariable display("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    TempDeviceRoot root;
    // Even a program standing where the browser would be is not started.
    installMarkerScript(root, "Windows/iexplore.exe");
    struct Case {
        const char16_t* file;
        const char16_t* parameters;
        std::uint32_t size;
        bool ok;
        const char* line;
    } cases[] = {
        {u"/Windows/iexplore.exe", u"file:///windows/tesselhelp.htm#CWinTSLayoutError", kShellExecuteInfoSize,
            true,
            "file=\\Windows\\iexplore.exe parameters=file:///windows/tesselhelp.htm#CWinTSLayoutError verb= "
            "show=5 -> browser, recorded"},
        {u"\\WINDOWS\\IEXPLORE.EXE", u"http://example.com/\nx", kShellExecuteInfoSize, true,
            "file=\\WINDOWS\\IEXPLORE.EXE parameters=http://example.com/\\nx verb= show=5 -> browser, "
            "recorded"},
        {u"\\Windows\\missing.exe", u"a", kShellExecuteInfoSize, false,
            "file=\\Windows\\missing.exe parameters=a verb= show=5 -> not started: no program of the device"},
        {u"\\..\\bin\\sh", u"-c true", kShellExecuteInfoSize, false,
            "file=\\..\\bin\\sh parameters=-c true verb= show=5 -> not started: no program of the device"},
        {u"/Windows/iexplore.exe", u"x", 56, false,
            "file=\\Windows\\iexplore.exe parameters=x verb= show=5 -> refused: record size 56"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ShellExecuteInfo info;
        info.size = c.size;
        info.file = c.file;
        info.parameters = c.parameters;
        info.show = kSwShow;
        EXPECT_EQ(shellExecuteEx(&info), c.ok) << c.line;
        expected.push_back(c.line);
    }
    EXPECT_EQ(testLines(root.readFile("log/shellexec.log")), expected);
    EXPECT_FALSE(root.exists("marker.txt")) << "the browser was never started";
}

// With a display, the browser given a web address is the desktop's opener
// (the first xdg-open along $PATH, here one that writes how it was called);
// anything else, or no display, is only recorded as before.
TEST(ShellExecute, AWebAddressOpensWithTheDesktopsOpenerWhenADisplayIsThere)
{
    TempDeviceRoot root;
    // The opener writes to a temporary file and then renames it, so opened.txt appears only once
    // complete, and the test waits just for it to exist.
    root.writeFile("host/bin/xdg-open",
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$TESSEL_ROOT/opened.tmp\"\n"
        "mv \"$TESSEL_ROOT/opened.tmp\" \"$TESSEL_ROOT/opened.txt\"\n");
    ::chmod(root.hostPath("host/bin/xdg-open").c_str(), 0755);
    // The test's bin folder comes first, so its xdg-open is found before any system one.
    const std::string withOpener = root.hostPath("host/bin") + ":/usr/bin:/bin";
    struct Case {
        const char* display;
        const char* path;
        const char16_t* parameters;
        const char* opened;
        const char* line;
    } cases[] = {
        {":99", withOpener.c_str(), u"http://127.0.0.1:1/m/9?a=b c", "1\nhttp://127.0.0.1:1/m/9?a=b c\n",
            "file=\\Windows\\iexplore.exe parameters=http://127.0.0.1:1/m/9?a=b c verb= show=1 -> browser, "
            "opened "
            "with xdg-open"},
        {":99", withOpener.c_str(), u"https://svc.example/", "1\nhttps://svc.example/\n",
            "file=\\Windows\\iexplore.exe parameters=https://svc.example/ verb= show=1 -> browser, opened "
            "with "
            "xdg-open"},
        // The phone's own help pages are no web address.
        {":99", withOpener.c_str(), u"file:///windows/tesselhelp.htm", "",
            "file=\\Windows\\iexplore.exe parameters=file:///windows/tesselhelp.htm verb= show=1 -> browser, "
            "recorded"},
        {nullptr, withOpener.c_str(), u"http://127.0.0.1:1/", "",
            "file=\\Windows\\iexplore.exe parameters=http://127.0.0.1:1/ verb= show=1 -> browser, recorded"},
        {":99", "/nonexistent", u"http://127.0.0.1:1/", "",
            "file=\\Windows\\iexplore.exe parameters=http://127.0.0.1:1/ verb= show=1 -> browser, recorded; "
            "xdg-open not started"},
    };
    // WAYLAND_DISPLAY stays unset across all cases, so only DISPLAY decides.
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable path("PATH", c.path);
        ::unlink(root.hostPath("log/shellexec.log").c_str());
        ShellExecuteInfo info;
        info.file = u"\\Windows\\iexplore.exe";
        // show is not set here, and its default is logged as 1.
        info.parameters = c.parameters;
        EXPECT_TRUE(shellExecuteEx(&info));
        // No process was asked for, so none is handed back, even when the opener ran.
        EXPECT_EQ(info.process, -1);
        EXPECT_EQ(testLines(root.readFile("log/shellexec.log")), std::vector<std::string> {c.line});
        // The test waits only where an opener is expected. Otherwise opened.txt must read as empty
        // at once.
        if (*c.opened) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!root.exists("opened.txt") && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(root.readFile("opened.txt"), c.opened);
        ::unlink(root.hostPath("opened.txt").c_str());
    }
    // Whatever opener processes were started must not remain as unreaped children of the test.
    EXPECT_EQ(testZombieChildren(), 0);
}

// A long-lived caller that asked for no process keeps no child: a program
// that ends must not stay behind as its zombie.
TEST(ShellExecute, AProgramStartedWithoutAskingForItsProcessIsNoChildOfTheCaller)
{
    TempDeviceRoot root;
    // The script writes its own pid through a temporary file and a rename, so pid.txt is read only
    // once whole.
    root.writeFile("Windows/pid.sh",
        "#!/bin/sh\necho $$ > \"$TESSEL_ROOT/pid.tmp\"\n"
        "mv \"$TESSEL_ROOT/pid.tmp\" \"$TESSEL_ROOT/pid.txt\"\n");
    ::chmod(root.hostPath("Windows/pid.sh").c_str(), 0755);
    ShellExecuteInfo info;
    info.file = u"\\Windows\\pid.sh";
    ASSERT_TRUE(shellExecuteEx(&info));
    EXPECT_EQ(info.process, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!root.exists("pid.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The leading "0" turns an empty or missing file into 0, so std::stol does not throw, and the
    // assertion below catches it.
    const pid_t pid = static_cast<pid_t>(std::stol("0" + root.readFile("pid.txt")));
    ASSERT_GT(pid, 0);
    // Ended: gone, or a zombie of whoever started it.
    while (testProcStatField(pid, 3) != "" && testProcStatField(pid, 3) != "Z"
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Field 4 is the parent pid, which must not be the test process, as it asked for no process.
    EXPECT_NE(testProcStatField(pid, 4), std::to_string(::getpid()));
    EXPECT_EQ(testZombieChildren(), 0);
}
