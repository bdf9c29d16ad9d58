#include "tests/support/TmuxSession.h"

#include "tests/support/ExternalTool.h"
#include "tests/support/TempDeviceRoot.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

TmuxSession::TmuxSession(const TempDeviceRoot& root, const std::string& program, const std::string& options,
    const std::string& name, Start start)
    : root_(root)
    , name_(name)
    , statusFile_(name == "demo" ? "exit-status" : "exit-status-" + name)
    , tmux_(testCheckTool(testToolTmux()).path + " -L tessel-ui-" + std::to_string(::getpid())
          + (name == "demo" ? "" : "-" + name))
{
    root.writeFile("run-" + name + ".sh",
        "trap '' INT HUP\n\"$1\" --tty " + options + "\necho $? > \"$TESSEL_ROOT/" + statusFile_ + "\"\n");
    root.writeFile("start-" + name + ".sh",
        tmux_ + " new-session -d -s " + name + " -x 40 -y 14 -e TESSEL_ROOT=" + root.path() + " 'sh "
            + root.hostPath("run-" + name + ".sh") + " " + program + "'\n");
    if (start == Start::Now)
        testRunCommand("sh '" + startScript() + "'");
}

std::string TmuxSession::startScript() const
{
    return root_.hostPath("start-" + name_ + ".sh");
}

TmuxSession::~TmuxSession()
{
    // The server has often ended with its session already. A program still
    // running ends on the hang-up; it is waited for, so that it writes
    // nothing into a root its test goes on to remove.
    // The pane's shell, which ignores the hang-up, writes the exit status
    // after it: it is waited for as well.
    const pid_t shell = shellPid();
    const pid_t program = programPid();
    testRunCommand(tmux_ + " kill-server 2>/dev/null");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto runs = [](pid_t process) {
        const std::string state = process > 0 ? testProcStatField(process, 3) : std::string();
        return !state.empty() && state != "Z";
    };
    while ((runs(program) || runs(shell)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
}

TestCommandResult TmuxSession::run(const std::string& arguments) const
{
    return testRunCommand(tmux_ + " " + arguments);
}

void TmuxSession::keys(const std::string& keys) const
{
    run("send-keys -t " + name_ + " " + keys);
}

std::string TmuxSession::screen() const
{
    return run("capture-pane -p -t " + name_).output;
}

std::string TmuxSession::await(const std::string& text, bool atTop) const
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string shown = screen();
    auto there = [&] { return atTop ? shown.rfind(text, 0) == 0 : shown.find(text) != std::string::npos; };
    while (!there() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        shown = screen();
    }
    // The terminal gets a frame in pieces (the tty splits a write at its
    // line ends), so a capture can hold the first lines alone: wait for two
    // captures alike (or the text gone again: the last screen that held it).
    while (there() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        std::string again = screen();
        if (again == shown)
            break;
        std::swap(shown, again);
        if (!there())
            return again;
    }
    return shown;
}

pid_t TmuxSession::shellPid() const
{
    return static_cast<pid_t>(std::atoi(run("display -p -t " + name_ + " '#{pane_pid}'").output.c_str()));
}

pid_t TmuxSession::programPid() const
{
    const pid_t shell = shellPid();
    if (shell <= 0)
        return 0;
    const std::string children
        = testRunCommand("cat /proc/" + std::to_string(shell) + "/task/*/children").output;
    return static_cast<pid_t>(std::atoi(children.c_str()));
}

std::string TmuxSession::exitStatus() const
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (root_.readFile(statusFile_).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return root_.readFile(statusFile_);
}
