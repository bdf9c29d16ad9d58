#include "platform/kernel/Clock.h"
#include "platform/kernel/NamedSemaphore.h"
#include "shell/LaunchHandoff.h"
#include "tests/shell/LaunchRig.h"
#include "ui/LaunchRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kLauncherPosted = " 8002 0 0";

std::vector<std::string> request(const std::string& to, const std::string& messageClass)
{
    return {"Media:\ttext\t", "To:\ttext\t" + to, "Subj:\ttext\t", "Text:\ttext\t",
        "Class\ttext\t" + messageClass};
}

TEST(Launcher, ItsWordChoosesTheRequest)
{
    LaunchRig rig;
    ASSERT_GT(rig.startProbe(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("uiprobe.out");
    struct Case {
        std::vector<std::string> words;
        std::string to;
        std::string messageClass;
        bool posted;
    };
    const Case cases[] = {
        {{"Compose"}, "", "IPM.SMSText.Tessel", true},
        {{"Post2Service"}, "", "IPM.SMSText.Post2Service", true},
        {{"ConfigureService"}, "Configure", "IPM.SMSText.Post2Service", true},
        {{"register"}, "", "", false},
        {{}, "Configure", "IPM.SMSText.Post2Service", true},
        {{"compose"}, "Configure", "IPM.SMSText.Post2Service", true},
        {{"Compose", "Post2Service"}, "", "IPM.SMSText.Tessel", true},
    };
    int posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(rig.launch(c.words), 0);
        posts += c.posted ? 1 : 0;
        const std::string probed = rig.root.readFile("log/uiprobe.log");
        EXPECT_EQ(LaunchRig::occurrences(probed, kLauncherPosted), posts);
        EXPECT_EQ(LaunchRig::occurrences(probed, "taken"), posts) << "the launcher held on until the take";
        EXPECT_EQ(rig.composeValues(), request(c.to, c.messageClass));
        EXPECT_EQ(rig.programs().size(), 1u) << "nothing else was started";
    }
    // Empty texts are stored as one NUL character each.
    const std::string hive = rig.root.readFile("registry/HKEY_CURRENT_USER.reg");
    for (const char* name : {"Media:", "Subj:", "Text:"})
        EXPECT_NE(hive.find(std::string("\n") + name + "\ttext\t%00\n"), std::string::npos) << name;
    EXPECT_EQ(rig.root.readFile("log/msgbox.log"), "");
}

// Without a display or a terminal, the program the launcher starts through
// its link is bound to it: the program takes the request and runs the
// compose option, the launcher stays on past its hold while the program
// runs, and a killed launcher takes the program with it.
TEST(Launcher, ComposeStartsTheProgramOnceThroughItsLinkAndWithoutADisplayItEndsWithTheLauncher)
{
    LaunchRig rig;
    ASSERT_EQ(rig.root.installTool("tessel", "\\windows\\tessel.exe"), "\\windows\\tessel.exe");
    const pid_t launcher = rig.startLauncher({"Compose"});
    ASSERT_GT(launcher, 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("launcher.out");
    EXPECT_TRUE(rig.awaitInFile("log/ui.log", "Global Menu Option 0 of SEND_MESSAGE_GENERIC runs"))
        << rig.root.readFile("log/ui.log");
    // The five as written; the program writes back the exit command it has taken.
    std::vector<std::string> values = rig.composeValues();
    values.resize(std::min<std::size_t>(values.size(), 5));
    EXPECT_EQ(values, request("", "IPM.SMSText.Tessel"));
    const std::vector<pid_t> programs = rig.programs();
    ASSERT_EQ(programs.size(), 1u) << "one program, started once";
    EXPECT_EQ(testProcStatField(programs[0], 4), std::to_string(launcher)) << "the launcher's own";
    EXPECT_EQ(testAwaitExit(launcher, 1500ms), -1) << "the launcher stays while its program runs";
    ::kill(launcher, SIGKILL);
    EXPECT_EQ(testAwaitExit(launcher, 10s), 128 + SIGKILL);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!rig.programs().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(rig.programs().empty()) << "the program ended with its launcher";
}

TEST(Launcher, WithTheProgramRunningThePostArrivesAtOnce)
{
    LaunchRig rig;
    ASSERT_EQ(rig.root.installTool("tessel", "\\windows\\tessel.exe"), "\\windows\\tessel.exe");
    ASSERT_GT(rig.startProgram(), 0);
    ASSERT_TRUE(rig.awaitProgram()) << rig.root.readFile("tessel.out");
    // Its engine runs: the program takes messages.
    ASSERT_TRUE(rig.awaitFile("Application Data/Tessel/_vxl.run"));
    EXPECT_EQ(rig.launch({"Compose"}), 0);
    EXPECT_TRUE(rig.awaitInFile("log/ui.log", "OnLaunchCommand", 1, 0ms)) << "read within the launch's hold";
    EXPECT_EQ(rig.programs(), std::vector<pid_t> {rig.program}) << "no second program";

    // A second launcher started as soon as the program has read the first
    // (as a user opens the next task at once): the first lets go of the
    // semaphore once its request is taken, and each request is handled in
    // turn with its own values. The next one starts once the second has let
    // go in its turn (it ends then): read but within its hold, the second
    // would drop it. A third launcher while another launch
    // holds the semaphore writes nothing and posts nothing: the test holds
    // it, taken as the second's hold ends, so the third's own start-up,
    // however slow, falls within that hold.
    const pid_t compose = rig.startLauncher({"Compose"}, "compose.out");
    ASSERT_GT(compose, 0);
    ASSERT_TRUE(rig.awaitInFile("log/ui.log", "OnLaunchCommand", 2));
    EXPECT_EQ(testAwaitExit(compose, 10s), 0);
    const pid_t post = rig.startLauncher({"Post2Service"}, "post.out");
    ASSERT_GT(post, 0);
    EXPECT_TRUE(rig.awaitInFile("log/ui.log", "OnLaunchCommand", 3)) << rig.root.readFile("log/ui.log");
    tessel::kernel::SemaphoreHandle held = tessel::kernel::semaphoreCreate("WINTS_Launch", 1, 1);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(tessel::kernel::semaphoreWait(held, 10000), tessel::kernel::SemaphoreWait::Taken)
        << "the second's hold ends";
    const auto dropped = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.launch({"ConfigureService"}), 0);
    // Well short of the 20 s a launcher polls for the program.
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 5s) << "the third gave up at once";
    EXPECT_TRUE(tessel::kernel::semaphoreRelease(held, 1, nullptr));
    tessel::kernel::semaphoreClose(held);
    EXPECT_EQ(testAwaitExit(post, 10s), 0);
    std::vector<std::string> values = rig.composeValues();
    values.resize(std::min<std::size_t>(values.size(), 5));
    EXPECT_EQ(values, request("", "IPM.SMSText.Post2Service")) << "the third wrote nothing";
    EXPECT_EQ(LaunchRig::occurrences(rig.root.readFile("log/launch.log"), "this one is dropped"), 1);
    EXPECT_TRUE(rig.awaitInFile("log/picker.log", "Select Image to Post"))
        << "post to service without media picks";
    const std::string handled = rig.root.readFile("log/ui.log");
    EXPECT_EQ(LaunchRig::occurrences(handled, "of SEND_MESSAGE_GENERIC runs"), 2);
    EXPECT_EQ(LaunchRig::occurrences(handled, "OnLaunchCommand"), 3) << handled;
    EXPECT_EQ(rig.programs(), std::vector<pid_t> {rig.program});
}

// The program is not installed: the launcher polls about 20 s for its window,
// then says so; "register" polls as long and says nothing. The hand-off runs
// here as the launcher's main calls it, on a driven clock: its polls and its
// hold advance the clock instead of taking 21 s each.
TEST(Launcher, WithoutTheProgramItPollsThenShowsTheBoxButNotForRegister)
{
    LaunchRig rig;
    struct Case {
        const char* word;
        const char16_t* messageClass;
        std::uint32_t message;
        int boxes;
    };
    const Case cases[] = {
        {"Compose", kLaunchClassTessel, kLaunchMessage, 1},
        {"register", nullptr, 0, 1},
    };
    tessel::kernel::driveClock(1000, 1'200'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ComposeRequest launch;
        launch.messageClass = c.messageClass;
        const std::uint32_t began = tessel::kernel::tickCount();
        EXPECT_EQ(DeliverLaunch(&launch, c.message, 0, 0), 0);
        EXPECT_GE(tessel::kernel::tickCount() - began, 20000u);
        EXPECT_EQ(LaunchRig::occurrences(
                      rig.root.readFile("log/msgbox.log"), "Norvane Tessel: Could not launch Norvane Tessel"),
            c.boxes);
        EXPECT_TRUE(rig.programs().empty());
    }
    tessel::kernel::releaseClock();
    EXPECT_EQ(rig.composeValues(), request("", ""));
}

} // namespace
