#include "platform/ipc/WindowExchange.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/WakeListener.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/CaughtSignal.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace tessel::ipc {
namespace {

using namespace std::chrono_literals;

const std::u16string kTitle = u"Tessel";

// Polls (bounded, real time: the other side is another process).
template <typename Predicate> bool eventually(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string exchangeHex(unsigned long long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

int runProbe(const std::vector<std::string>& args)
{
    int pid = kernel::startProcess("\\windows\\uiprobe", args);
    int code = -1;
    if (pid <= 0 || kernel::waitProcess(pid, 10000, &code) != kernel::ProcessWait::Exited)
        return -1;
    return code;
}

void sendRaw(int pid, const std::string& bytes)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string path = kernel::deviceFolder("run/sock") + "/" + std::to_string(pid);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
        static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

struct ShownProbe {
    explicit ShownProbe(TempDeviceRoot& root)
    {
        root.installTool("uiprobe");
        pid = kernel::startProcess("\\windows\\uiprobe", {"show"});
        if (pid > 0)
            eventually([&] { return (handle = findWindow(ui::Dialog::kClassName, &kTitle)) != 0; });
    }
    ~ShownProbe()
    {
        if (pid > 0 && !ended)
            ::kill(pid, SIGKILL), kernel::waitProcess(pid, 10000, &exitCode);
    }
    int pid = -1;
    ui::WindowHandle handle = 0;
    bool ended = false;
    int exitCode = -1;
};

TEST(WindowExchange, AnotherProcessFindsTheDialogAndItsHookGetsThePostThenWmCloseEndsIt)
{
    TempDeviceRoot root;
    ShownProbe probe(root);
    ASSERT_GT(probe.pid, 0);
    ASSERT_NE(probe.handle, 0u);
    EXPECT_EQ(ui::handleProcess(probe.handle), static_cast<std::uint32_t>(probe.pid));
    EXPECT_EQ(findWindow(ui::Dialog::kClassName, nullptr), probe.handle) << "class alone";
    const std::u16string other = u"Tessel2";
    EXPECT_EQ(findWindow(ui::Dialog::kClassName, &other), 0u) << "titles match exactly";
    EXPECT_EQ(findWindow(u"dialog", &kTitle), 0u) << "classes match exactly";
    EXPECT_EQ(root.readFile("run/win/" + std::to_string(probe.pid)),
        exchangeHex(probe.handle) + "\tDialog\tTessel\n");

    ASSERT_EQ(runProbe({"post", "8002"}), 0);
    // 0x8002 is a launch request: the probe takes it as the program does.
    const std::string hooked = "hook " + exchangeHex(probe.handle) + " 8002 0 0\ntaken\n";
    ASSERT_TRUE(
        eventually([&] { return root.readFile("log/uiprobe.log").find(hooked) != std::string::npos; }));

    // What is not one whole record with the magic is dropped; a good one after them arrives.
    const std::string good = encodePostRecord(probe.handle, 0x8003, 7, -1);
    std::string wrongMagic = good;
    wrongMagic[0] ^= 1;
    sendRaw(probe.pid, good.substr(0, 10));
    sendRaw(probe.pid, good + "x");
    sendRaw(probe.pid, wrongMagic);
    sendRaw(probe.pid, encodePostRecord(probe.handle + 1000, 0x8004, 0, 0)); // no such window
    sendRaw(probe.pid, good);
    const std::string last = "hook " + exchangeHex(probe.handle) + " 8003 7 ffffffffffffffff\n";
    ASSERT_TRUE(eventually([&] { return root.readFile("log/uiprobe.log").find(last) != std::string::npos; }));
    EXPECT_EQ(root.readFile("log/uiprobe.log"), "shown " + exchangeHex(probe.handle) + "\n" + hooked + last);
    EXPECT_EQ(root.readFile("log/ipc.log"),
        "dropped a datagram of 10 bytes\n"
        "dropped a datagram of 33 bytes\n"
        "dropped a datagram of 32 bytes\n"
        "dropped a post to a window that is not here\n");

    ASSERT_EQ(runProbe({"close"}), 0) << "the sender waits for the exit";
    ASSERT_EQ(kernel::waitProcess(probe.pid, 10000, &probe.exitCode), kernel::ProcessWait::Exited);
    probe.ended = true;
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_FALSE(root.exists("run/win/" + std::to_string(probe.pid))) << "an orderly exit removes its table";
    EXPECT_FALSE(root.exists("run/sock/" + std::to_string(probe.pid)));
}

TEST(WindowExchange, AKilledProcessIsNotFoundAndItsEntryIsRemoved)
{
    TempDeviceRoot root;
    ShownProbe probe(root);
    ASSERT_NE(probe.handle, 0u);
    ASSERT_EQ(::kill(probe.pid, SIGKILL), 0);
    ASSERT_EQ(kernel::waitProcess(probe.pid, 10000, &probe.exitCode), kernel::ProcessWait::Exited);
    probe.ended = true;
    EXPECT_TRUE(root.exists("run/win/" + std::to_string(probe.pid))) << "kill -9 leaves it behind";
    EXPECT_EQ(findWindow(ui::Dialog::kClassName, &kTitle), 0u);
    EXPECT_FALSE(root.exists("run/win/" + std::to_string(probe.pid)));
    EXPECT_FALSE(root.exists("run/sock/" + std::to_string(probe.pid)));
    EXPECT_EQ(runProbe({"post", "8002"}), 1) << "nothing to post to";
}

TEST(WindowExchange, ThisProcessesWindowsAreListedAndFoundWhileItTakesPart)
{
    TempDeviceRoot root;
    ASSERT_TRUE(startWindowExchange());
    ui::Dialog dialog;
    dialog.createModeless(u"Before");
    const std::string table = "run/win/" + std::to_string(::getpid());
    EXPECT_EQ(root.readFile(table), exchangeHex(dialog.handle()) + "\tDialog\tBefore\n");
    dialog.setText(kTitle);
    EXPECT_EQ(root.readFile(table), exchangeHex(dialog.handle()) + "\tDialog\tTessel\n")
        << "rewritten on a title change";
    EXPECT_EQ(findWindow(ui::Dialog::kClassName, &kTitle), dialog.handle());
    dialog.destroy();
    EXPECT_EQ(root.readFile(table), "");
    stopWindowExchange();
    EXPECT_FALSE(root.exists(table));
}

// A waiter for a window is woken by the change of a table that lists it,
// not by looking again and again: the wait ends long before its time.
TEST(WindowExchange, AWaitForAWindowIsWokenByTheTableThatListsIt)
{
    TempDeviceRoot root;
    EXPECT_EQ(awaitWindow(ui::Dialog::kClassName, &kTitle, 50), 0u) << "none listed: 0 after its time";
    ASSERT_TRUE(startWindowExchange());
    ui::Dialog dialog;
    {
        kernel::WakeListener changed(kTablesChangedWake);
        ASSERT_TRUE(changed.listening());
        dialog.createModeless(u"Before");
        EXPECT_TRUE(changed.wait(30000)) << "a table written wakes its waiter";
    }
    std::future<ui::WindowHandle> found
        = std::async(std::launch::async, [] { return awaitWindow(ui::Dialog::kClassName, &kTitle, 60000); });
    dialog.setText(kTitle);
    ASSERT_EQ(found.wait_for(30s), std::future_status::ready) << "still waiting after the table listed it";
    EXPECT_EQ(found.get(), dialog.handle());
    dialog.destroy();
    stopWindowExchange();
}

// Dispatches this thread's messages until the application message `last`
// comes, or the wait ends; the application messages dispatched, in order.
std::vector<std::uint32_t> dispatchAppMessagesUntil(std::uint32_t last)
{
    std::vector<std::uint32_t> taken;
    eventually([&] {
        ui::Message message;
        while (ui::peekMessage(&message, true)) {
            ui::dispatchMessage(message);
            if (message.id >= ui::kWmApp)
                taken.push_back(message.id);
        }
        return !taken.empty() && taken.back() == last;
    });
    return taken;
}

TEST(WindowExchange, APostFromAnotherProcessNeverHasAParameterFollowedAsAPointer)
{
    TempDeviceRoot root;
    // The application's own messages past these may carry pointers too.
    const std::uint32_t kLast = ui::kWmApp + 0x7F;
    ASSERT_TRUE(startWindowExchange({ui::kWmApp, kLast}));
    ui::Dialog dialog;
    dialog.createModeless(u"Before");
    // The "pointers" name memory of this process, so following them shows
    // as a change instead of a crash.
    const std::u16string other = u"Taken over";
    char16_t buffer[16] = u"untouched";
    const int pid = ::getpid();
    sendRaw(pid,
        encodePostRecord(dialog.handle(), ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(other.c_str())));
    sendRaw(
        pid, encodePostRecord(dialog.handle(), ui::kWmGetText, 16, reinterpret_cast<std::int64_t>(buffer)));
    sendRaw(pid, encodePostRecord(dialog.handle(), kLast + 1, 0, reinterpret_cast<std::int64_t>(buffer)));
    sendRaw(pid, encodePostRecord(dialog.handle(), kLast, 0, 0));
    EXPECT_EQ(dispatchAppMessagesUntil(kLast), std::vector<std::uint32_t> {kLast});
    EXPECT_EQ(dialog.text(), u"Before");
    EXPECT_EQ(std::u16string(buffer), u"untouched");
    EXPECT_EQ(root.readFile("log/ipc.log"),
        "dropped a post of message 12 from another process\n"
        "dropped a post of message 13 from another process\n"
        "dropped a post of message 32896 from another process\n");
    dialog.destroy();
    stopWindowExchange();
}

TEST(WindowExchange, APostFromAnotherProcessReachesOnlyAWindowTheTableLists)
{
    TempDeviceRoot root;
    const std::uint32_t kLast = ui::kWmApp + 1;
    ASSERT_TRUE(startWindowExchange({kLast, kLast}));
    ui::Dialog dialog;
    dialog.createModeless(kTitle);
    ui::Window control;
    control.create(u"Edit", u"", &dialog, 10);
    const int pid = ::getpid();
    sendRaw(pid, encodePostRecord(control.handle(), ui::kWmClose, 0, 0));
    sendRaw(pid, encodePostRecord(dialog.handle(), kLast, 0, 0));
    ASSERT_EQ(dispatchAppMessagesUntil(kLast), std::vector<std::uint32_t> {kLast});
    EXPECT_TRUE(control.exists()) << "a control inside the dialog is no other process's to close";
    EXPECT_EQ(root.readFile("log/ipc.log"), "dropped a post to a window that is not listed\n");
    dialog.destroy();
    stopWindowExchange();
}

// A socket bound where posts to the process `pid` go, and read by nobody
// (as a hung process's); -1 when it cannot be bound.
int bindUnreadPostSocket(std::uint32_t pid, sockaddr_un* address)
{
    const std::string path = kernel::deviceFolder("run/sock") + "/" + std::to_string(pid);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return -1;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(WindowExchange, APostToAProcessThatStopsReadingGivesUpInsteadOfHanging)
{
    // A socket under a process id that nobody reads: its queue fills after
    // a few posts, as with a hung process.
    TempDeviceRoot root;
    const std::uint32_t stuckPid = 0x3FFFFF00u;
    sockaddr_un address {};
    const int stuck = bindUnreadPostSocket(stuckPid, &address);
    ASSERT_GE(stuck, 0);

    const ui::WindowHandle window = (ui::WindowHandle {stuckPid} << 32) | 1;
    auto posting = std::async(std::launch::async, [&] {
        int taken = 0;
        while (taken < 1000 && postToProcess(window, ui::kWmApp, 0, 0))
            ++taken;
        return taken;
    });
    const bool gaveUp = posting.wait_for(20s) == std::future_status::ready;
    // Closing the socket wakes a sender still blocked on it.
    ::close(stuck);
    ASSERT_TRUE(gaveUp) << "the sender blocked on the full queue";
    EXPECT_GT(posting.get(), 0) << "posts go in while the queue has room";
}

// A caught signal (the terminal front end's are caught without restarting
// calls) while a post waits for room in a slow receiver's queue must not
// drop the post: the wait goes on for what is left of its second.
TEST(WindowExchange, APostWaitingForRoomIsNotDroppedByACaughtSignal)
{
    TempDeviceRoot root;
    const std::uint32_t slowPid = 0x3FFFFF01u;
    sockaddr_un address {};
    const int slow = bindUnreadPostSocket(slowPid, &address);
    ASSERT_GE(slow, 0);
    const ui::WindowHandle window = (ui::WindowHandle {slowPid} << 32) | 1;
    const std::string record = encodePostRecord(window, ui::kWmApp, 0, 0);
    const int filler = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int queued = 0;
    while (queued < 1000
        && ::sendto(filler, record.data(), record.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
               sizeof address)
            > 0)
        ++queued;
    ::close(filler);
    ASSERT_LT(queued, 1000) << "the queue never filled";

    TestCaughtSignal signal;
    ASSERT_TRUE(signal.installed());
    std::atomic<bool> posted {false};
    std::atomic<bool> ended {false};
    std::thread poster([&] {
        posted = postToProcess(window, ui::kWmApp + 1, 0, 0);
        ended = true;
    });
    for (int i = 0; i < 20 && !ended; ++i) {
        ::pthread_kill(poster.native_handle(), TestCaughtSignal::kSignal);
        std::this_thread::sleep_for(5ms);
    }
    // Room for one more, well within the post's second.
    char drained[kPostRecordSize];
    EXPECT_EQ(::recv(slow, drained, sizeof drained, 0), static_cast<ssize_t>(kPostRecordSize));
    poster.join();
    ::close(slow);
    EXPECT_TRUE(posted);
}

TEST(WindowExchange, AStartOrTableWriteThatFailsLeavesNoFileBehind)
{
    TempDeviceRoot root;
    {
        // A child allowed one descriptor more: the socket is made, its stop pipe is not.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int lowestFree = ::dup(0);
            ::close(lowestFree);
            const rlimit limit {static_cast<rlim_t>(lowestFree) + 1, static_cast<rlim_t>(lowestFree) + 1};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::_exit(startWindowExchange() ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start fails";
        EXPECT_FALSE(root.exists("run/sock/" + std::to_string(child))) << "its socket file stays";
    }
    {
        // A folder where the table goes: the written table cannot take its place.
        const std::string table = "run/win/" + std::to_string(::getpid());
        ASSERT_TRUE(root.makeFolder(table));
        ASSERT_TRUE(root.writeFile(table + "/x", "x"));
        ASSERT_TRUE(startWindowExchange());
        EXPECT_FALSE(root.exists(table + ".tmp")) << "the table written beside it stays";
        stopWindowExchange();
    }
}

// The table is written beside its name first; what another process put
// under that name (a link, a pipe) is neither written through nor waited on.
TEST(WindowExchange, TheTableIsNeverWrittenThroughWhatLiesUnderItsTemporaryName)
{
    TempDeviceRoot root;
    ASSERT_TRUE(root.writeFile("precious.txt", "kept"));
    const std::string table = "run/win/" + std::to_string(::getpid());
    for (Planted what : {Planted::LinkToFile, Planted::Pipe}) {
        SCOPED_TRACE(plantedName(what));
        ASSERT_TRUE(root.makeFolder("run/win"));
        ASSERT_TRUE(plant(what, root.hostPath(table + ".tmp"), root.hostPath("precious.txt")));
        ASSERT_TRUE(startWindowExchange());
        ui::Dialog dialog;
        dialog.createModeless(u"Listed");
        EXPECT_EQ(findWindow(ui::Dialog::kClassName, nullptr), dialog.handle());
        dialog.destroy();
        stopWindowExchange();
        EXPECT_EQ(root.readFile("precious.txt"), "kept");
        EXPECT_FALSE(root.exists(table + ".tmp"));
    }
}

// A live process's table is only read when it is a plain file: a pipe in
// its place would hold every search until something wrote to it.
TEST(WindowExchange, ASearchPassesOverATableThatIsNoPlainFile)
{
    TempDeviceRoot root;
    const auto parent = static_cast<std::uint32_t>(::getppid());
    const auto self = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t first = std::min(parent, self);
    const std::uint32_t second = std::max(parent, self);
    ASSERT_TRUE(root.makeFolder("run/win"));
    ASSERT_EQ(::mkfifo(root.hostPath("run/win/" + std::to_string(first)).c_str(), 0644), 0);
    const ui::WindowHandle listed = static_cast<ui::WindowHandle>(second) << 32 | 7;
    ASSERT_TRUE(
        root.writeFile("run/win/" + std::to_string(second), exchangeHex(listed) + "\tListedClass\tListed\n"));

    EXPECT_EQ(findWindow(u"ListedClass", nullptr), listed);
    EXPECT_TRUE(root.exists("run/win/" + std::to_string(first))) << "a live process's entry stays";
    EXPECT_NE(root.readFile("log/ipc.log").find("process " + std::to_string(first)), std::string::npos);
}

#if !defined(TESSEL_ASAN)
// The process's address space now, in bytes.
rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// A start whose receiving thread cannot be made (room left for some heap,
// none for a thread's stack) would list windows whose posts nobody takes.
TEST(WindowExchangeDeathTest, AStartWithoutItsReceivingThreadFailsAndLeavesNoFileBehind)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // A fresh process: a forked one may reuse a stack an earlier test's thread left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 3;
            {
                TempDeviceRoot root;
                const std::string pid = std::to_string(::getpid());
                pthread_attr_t defaults;
                std::size_t stack = 0;
                if (::pthread_getattr_default_np(&defaults) == 0)
                    ::pthread_attr_getstacksize(&defaults, &stack);
                rlimit cap {};
                ::getrlimit(RLIMIT_AS, &cap);
                const rlimit kept = cap;
                cap.rlim_cur = addressSpaceInUse() + stack / 2;
                if (stack > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0) {
                    const bool started = startWindowExchange();
                    ::setrlimit(RLIMIT_AS, &kept);
                    code = started                                                        ? 1
                        : root.exists("run/sock/" + pid) || root.exists("run/win/" + pid) ? 2
                                                                                          : 0;
                }
            }
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

TEST(WindowExchange, NoNumberBeyondAProcessIdCountsAsALiveProcess)
{
    // kill() reads 0 as this process group and a number past INT_MAX as a
    // negative one (-1: every process), so 0 and 0xFFFFFFFF read as alive.
    struct Case {
        std::uint32_t pid;
        bool alive;
    };
    const Case cases[] = {
        {0, false},
        {0x80000000u, false},
        {0xFFFFFFFFu, false},
        {static_cast<std::uint32_t>(::getpid()), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processAlive(c.pid), c.alive) << c.pid;

    // A table left under such a name names no window and goes.
    TempDeviceRoot root;
    const std::string table = "run/win/4294967295";
    ASSERT_TRUE(root.writeFile(table, exchangeHex(0xFFFFFFFF00000001ull) + "\tStrayClass\tStray\n"));
    EXPECT_EQ(findWindow(u"StrayClass", nullptr), 0u);
    EXPECT_FALSE(root.exists(table));
}

} // namespace
} // namespace tessel::ipc
