#include "shell/LaunchHandoff.h"

#include "platform/kernel/Clock.h"
#include "tests/shell/LaunchRig.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kPosted = " 8002 0 0";

// The descriptors this process holds open.
int openDescriptors()
{
    int count = 0;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    while (dirent* entry = ::readdir(folder))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(folder);
    return count - 1; // the listing's own
}

TEST(LaunchHandoff, TextsAreStoredWithoutTerminatorAndReadBoundedInTheirSection)
{
    LaunchRig rig;
    RegWriteString(u"Compose", u"To:", u"+15550100;");
    RegWriteString(u"Compose", u"Subj:", nullptr);
    RegWriteString(u"UIConfig", u"MediaFilter", u"*.jpg;*.png");
    EXPECT_EQ(rig.composeValues(), (std::vector<std::string> {"To:\ttext\t+15550100;", "Subj:\ttext\t"}));
    const std::string hive = rig.root.readFile("registry/HKEY_CURRENT_USER.reg");
    EXPECT_NE(hive.find("\nSubj:\ttext\t%00\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\nTo:\ttext\t+15550100;\n"), std::string::npos) << "no terminating NUL";

    struct Case {
        const char16_t* name;
        std::uint32_t bytes;
        std::u16string read;
    };
    const Case cases[] = {
        {u"to:", 1024, u"+15550100;"}, // names compare without case
        {u"Subj:", 1024, u""},
        {u"Missing", 1024, u""},
        {u"To:", 20, u""}, // does not fit with a NUL after it
        {u"To:", 22, u"+15550100;"},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> buffer(c.bytes / 2, u'x');
        RegReadString(u"Compose", c.name, buffer.data(), c.bytes);
        EXPECT_EQ(std::u16string(buffer.data()), c.read) << c.bytes;
    }
    std::uint32_t value = 0;
    RegReadDword(u"UIConfig", u"MediaMaxSize", &value, 2048);
    EXPECT_EQ(value, 2048u);
}

TEST(LaunchHandoff, OneLaunchAtATimeAndAKilledHolderDelaysNobody)
{
    // The probe takes each request 3 s after it came: the launches hold on
    // till then.
    LaunchRig rig;
    ASSERT_GT(rig.startProbe("3000"), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");

    // Within a running launch's hold: dropped at once, nothing written or posted.
    const pid_t first = rig.startLauncher({"Compose"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(rig.awaitInFile("log/uiprobe.log", kPosted, 1));
    // On a driven clock the hand-off's polls and hold move the clock instead
    // of taking time; the semaphore still waits in real time.
    tessel::kernel::driveClock(1000, 1'200'000'000);
    std::uint32_t ticked = tessel::kernel::tickCount();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(PostComposeRequest(u"IPM.SMSText.Post2Service", u"Configure", u"s", u"\\a.jpg", u"t"), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms) << "it waited for the semaphore first";
    EXPECT_EQ(tessel::kernel::tickCount() - ticked, 0u) << "dropped without a poll or a hold";
    tessel::kernel::releaseClock();
    EXPECT_EQ(testAwaitExit(first, 10s), 0);
    EXPECT_EQ(rig.composeValues()[4], "Class\ttext\tIPM.SMSText.Tessel")
        << "the running launch's values stay";
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/uiprobe.log"), kPosted), 1);

    // A launcher killed while it holds the semaphore holds nothing.
    const pid_t killed = rig.startLauncher({"Post2Service"});
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(rig.awaitInFile("log/uiprobe.log", kPosted, 2));
    ::kill(killed, SIGKILL);
    EXPECT_EQ(testAwaitExit(killed, 10s), 128 + SIGKILL);
    tessel::kernel::driveClock(1000, 1'200'000'000);
    ticked = tessel::kernel::tickCount();
    EXPECT_EQ(PostComposeRequest(u"IPM.SMSText.Tessel", u"a@b.example", nullptr, nullptr, u"hello"), 1);
    // Not one poll for the program's window; the take waited for in real
    // time, then the program's debounce time.
    EXPECT_EQ(tessel::kernel::tickCount() - ticked, 200u) << "posted at once, taken, then the hold";
    tessel::kernel::releaseClock();
    EXPECT_EQ(rig.composeValues(),
        (std::vector<std::string> {"Media:\ttext\t", "To:\ttext\ta@b.example", "Subj:\ttext\t",
            "Text:\ttext\thello", "Class\ttext\tIPM.SMSText.Tessel"}));
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/uiprobe.log"), kPosted), 3);
}

// A launch made as soon as the program has taken another finds that one
// still holding the semaphore through the program's debounce time: it waits
// that out and is posted, not dropped.
TEST(LaunchHandoff, ALaunchRightAfterAnotherIsTakenIsPostedToo)
{
    LaunchRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    const pid_t first = rig.startLauncher({"Compose"});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(rig.awaitInFile("log/uiprobe.log", "taken", 1));
    EXPECT_EQ(PostComposeRequest(u"IPM.SMSText.Post2Service", nullptr, nullptr, nullptr, nullptr), 1)
        << rig.root.readFile("log/launch.log");
    EXPECT_EQ(testAwaitExit(first, 10s), 0);
    const std::string probed = rig.root.readFile("log/uiprobe.log");
    EXPECT_EQ(LaunchRig::occurrences(probed, kPosted), 2) << probed;
    EXPECT_EQ(rig.composeValues()[4], "Class\ttext\tIPM.SMSText.Post2Service");
}

// The program takes a request late (after the hold of a second that once
// was all a launch waited), or never. The launch holds its values and its
// program until the take, and one never taken is not reported as posted:
// it is logged and the user is told, after a bound.
TEST(LaunchHandoff, ALaunchWaitsUntilTheProgramHasTakenItsRequest)
{
    struct Case {
        const char* take;
        int answer;
        const char* log; // in log/launch.log
        int boxes;
    };
    const Case cases[] = {
        {"1500", 1, "", 0},
        {"never", 0, "the program did not take the request within 10 s", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        LaunchRig rig;
        ASSERT_GT(rig.startProbe(c.take), 0);
        ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(
            PostComposeRequest(u"IPM.SMSText.Tessel", u"a@b.example", nullptr, nullptr, nullptr), c.answer);
        const auto took = std::chrono::steady_clock::now() - began;
        const std::string probed = rig.root.readFile("log/uiprobe.log");
        EXPECT_EQ(LaunchRig::occurrences(probed, kPosted), 1) << probed;
        if (c.answer == 1) {
            EXPECT_EQ(LaunchRig::occurrences(probed, "taken"), 1) << "returned before the take\n" << probed;
        } else {
            EXPECT_GE(took, 10s);
            EXPECT_LT(took, 20s) << "bounded";
        }
        EXPECT_NE(rig.root.readFile("log/launch.log").find(c.log), std::string::npos)
            << rig.root.readFile("log/launch.log");
        EXPECT_EQ(LaunchRig::occurrences(
                      rig.root.readFile("log/msgbox.log"), "Norvane Tessel: Could not launch Norvane Tessel"),
            c.boxes);
    }
}

// The hive's replacements (each a durable write: temporary, sync, rename)
// while `act` runs, seen as renames onto its file. The temporary's own
// events come between them: alike events one after the other would be
// taken as one.
int hiveRewrites(const LaunchRig& rig, const std::function<void()>& act)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0
        || ::inotify_add_watch(watch, rig.root.hostPath("registry").c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0)
        return -1;
    act();
    int rewrites = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            rewrites += (event->mask & IN_MOVED_TO) && event->len > 0
                && std::strcmp(event->name, "HKEY_CURRENT_USER.reg") == 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    return rewrites;
}

// A request is one durable write of the hive, whatever it holds; one the
// hive holds already is none.
TEST(LaunchHandoff, ARequestIsWrittenInOneRewriteOfTheHive)
{
    LaunchRig rig;
    ASSERT_TRUE(rig.root.makeFolder("registry"));
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    const auto post = [] {
        EXPECT_EQ(
            PostComposeRequest(u"IPM.SMSText.Tessel", u"a@b.example", u"Trip", u"sunset.jpg", u"hello"), 1);
    };
    EXPECT_EQ(hiveRewrites(rig, post), 1);
    EXPECT_EQ(rig.composeValues(),
        (std::vector<std::string> {"Media:\ttext\tsunset.jpg", "To:\ttext\ta@b.example", "Subj:\ttext\tTrip",
            "Text:\ttext\thello", "Class\ttext\tIPM.SMSText.Tessel"}));
    EXPECT_EQ(hiveRewrites(rig, post), 0) << "the same request again";
}

// A request that cannot be written (the hive is a folder) is not announced:
// the program would read what an earlier launch left there.
TEST(LaunchHandoff, ARequestThatCannotBeWrittenIsNotPostedAndFails)
{
    LaunchRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    ASSERT_TRUE(rig.root.makeFolder("registry/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(PostComposeRequest(u"IPM.SMSText.Tessel", u"a@b.example", nullptr, nullptr, u"hello"), 0);
    EXPECT_NE(rig.root.readFile("log/launch.log").find("could not be written"), std::string::npos)
        << rig.root.readFile("log/launch.log");

    // Once the hive can be written, the next launch is the probe's first post.
    ASSERT_EQ(::rmdir(rig.root.hostPath("registry/HKEY_CURRENT_USER.reg").c_str()), 0);
    EXPECT_EQ(PostComposeRequest(u"IPM.SMSText.Tessel", u"c@d.example", nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(rig.awaitInFile("log/uiprobe.log", kPosted, 1));
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/uiprobe.log"), kPosted), 1);
    EXPECT_EQ(rig.composeValues()[1], "To:\ttext\tc@d.example");
}

// A long-lived caller without a display (a library inside another program)
// whose launch starts the program through its link: the program is bound to
// the thread that launched and takes the request; when that thread ends, the
// program ends too. The caller keeps no descriptor and, once the program has
// ended, no zombie.
TEST(LaunchHandoff, AProgramStartedWithoutADisplayEndsWithTheThreadThatLaunchedIt)
{
    LaunchRig rig;
    ASSERT_EQ(rig.root.installTool("tessel", "\\windows\\tessel.exe"), "\\windows\\tessel.exe");
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    const int before = openDescriptors();
    ASSERT_GT(before, 0);
    int posted = -1;
    std::vector<pid_t> during;
    std::thread launching([&] {
        posted = PostComposeRequest(u"IPM.SMSText.Tessel", nullptr, nullptr, nullptr, nullptr);
        during = rig.programs();
    });
    launching.join();
    if (display)
        ::setenv("DISPLAY", kept.c_str(), 1);
    EXPECT_EQ(posted, 1);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(testProcStatField(during[0], 4), std::to_string(::getpid())) << "bound to the caller";
    EXPECT_TRUE(rig.awaitInFile("log/ui.log", "OnLaunchCommand")) << rig.root.readFile("log/ui.log");
    // Gone from the window table, the program may still be ending: it is
    // waited for until it has been reaped.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((!rig.programs().empty() || ::kill(during[0], 0) == 0 || testZombieChildren() != 0)
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(rig.programs().empty()) << "the program ended with its launching thread";
    EXPECT_NE(::kill(during[0], 0), 0) << "and was reaped";
    EXPECT_EQ(testZombieChildren(), 0);
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
