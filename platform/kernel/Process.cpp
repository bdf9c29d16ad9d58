#include "platform/kernel/Process.h"

#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceRoot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace tessel::kernel {

namespace {

// What a start hands to the new program: its host path, argument vector
// and environment, made before any fork.
struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

bool isProgramFile(const std::string& hostPath)
{
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(hostPath.c_str(), X_OK) == 0;
}

// The launch of launch->program, whose argv[0] is name.
bool prepare(const std::string& name, const std::vector<std::string>& args, Launch* launch)
{
    launch->arguments.push_back(name);
    launch->arguments.insert(launch->arguments.end(), args.begin(), args.end());
    for (std::string& arg : launch->arguments)
        launch->argv.push_back(arg.data());
    launch->argv.push_back(nullptr);
    // The child's device root is ours, even when ours was set in-process.
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "TESSEL_ROOT=", 12) != 0)
            launch->environment.emplace_back(*entry);
    }
    launch->environment.push_back("TESSEL_ROOT=" + deviceRoot());
    for (std::string& entry : launch->environment)
        launch->envp.push_back(entry.data());
    launch->envp.push_back(nullptr);
    return true;
}

bool preparePhoneProgram(
    const std::string& programPhonePath, const std::vector<std::string>& args, Launch* launch)
{
    return mapPhonePath(programPhonePath, &launch->program) && isProgramFile(launch->program)
        && prepare(programPhonePath, args, launch);
}

bool prepareHostProgram(const std::string& name, const std::vector<std::string>& args, Launch* launch)
{
    const char* path = std::getenv("PATH");
    if (name.empty() || name.find('/') != std::string::npos || !path)
        return false;
    for (std::string_view folders = path; !folders.empty();) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry (the working folder) is passed over.
        if (folder.empty())
            continue;
        launch->program = std::string(folder) + "/" + name;
        if (isProgramFile(launch->program))
            return prepare(name, args, launch);
    }
    return false;
}

// In a child between fork and exec (async-signal-safe).
void standardStreamsToNull()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
}

// Starts a prepared launch on its own: the caller keeps no child.
int startDetached(Launch& launch)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    // A child starts the program as its own child and ends at once: the
    // program is handed to init, and this process reaps the short-lived
    // child. Between fork and exec only async-signal-safe calls.
    const pid_t middle = ::fork();
    if (middle == 0) {
        const pid_t program = ::fork();
        if (program == 0) {
            ::setsid();
            standardStreamsToNull();
            ::close_range(3, ~0u, 0);
            ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
            ::_exit(127);
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], &program, sizeof program);
        ::_exit(program > 0 ? 0 : 1);
    }
    ::close(report[1]);
    pid_t program = -1;
    if (middle > 0) {
        // A caught signal must not make a program that runs look unstarted.
        ssize_t n;
        while ((n = ::read(report[0], &program, sizeof program)) < 0 && errno == EINTR) { }
        if (n != static_cast<ssize_t>(sizeof program))
            program = -1;
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    }
    ::close(report[0]);
    return program > 0 ? static_cast<int>(program) : -1;
}

} // namespace

int startProcess(const std::string& programPhonePath, const std::vector<std::string>& args)
{
    Launch launch;
    if (!preparePhoneProgram(programPhonePath, args, &launch))
        return -1;
    pid_t pid = -1;
    if (::posix_spawn(&pid, launch.program.c_str(), nullptr, nullptr, launch.argv.data(), launch.envp.data())
        != 0)
        return -1;
    return static_cast<int>(pid);
}

int startDetachedProcess(const std::string& programPhonePath, const std::vector<std::string>& args)
{
    Launch launch;
    return preparePhoneProgram(programPhonePath, args, &launch) ? startDetached(launch) : -1;
}

int startDetachedHostProgram(const std::string& name, const std::vector<std::string>& args)
{
    Launch launch;
    return prepareHostProgram(name, args, &launch) ? startDetached(launch) : -1;
}

int startBoundProcess(
    const std::string& programPhonePath, const std::vector<std::string>& args, bool shareTerminal)
{
    Launch launch;
    if (!preparePhoneProgram(programPhonePath, args, &launch))
        return -1;
    const pid_t parent = ::getpid();
    // Between fork and exec only async-signal-safe calls.
    const pid_t program = ::fork();
    if (program == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The starter may have ended before the line above.
        if (::getppid() != parent)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard { };
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGINT, &standard, nullptr);
        ::sigaction(SIGQUIT, &standard, nullptr);
        if (!shareTerminal)
            standardStreamsToNull();
        ::close_range(3, ~0u, 0);
        ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
        ::_exit(127);
    }
    return program > 0 ? static_cast<int>(program) : -1;
}

void reapWhenEnded(int pid)
{
    if (pid > 0)
        std::thread([pid] { waitProcess(pid, kWaitForever, nullptr); }).detach();
}

ProcessWait waitProcess(int pid, std::uint32_t timeoutMs, int* exitCode)
{
    if (pid <= 0)
        return ProcessWait::Failed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, timeoutMs == kWaitForever ? 0 : WNOHANG);
        if (done == pid) {
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return ProcessWait::Exited;
        }
        if (done < 0 && errno != EINTR)
            return ProcessWait::Failed;
        if (done == 0 && std::chrono::steady_clock::now() >= deadline)
            return ProcessWait::TimedOut;
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace tessel::kernel
