/*
 * Tests the host thread of CWinTSClient against a scripted engine whose steps return set statuses
 * and waits, on a clock the test moves by hand. HostFixture builds the client over the engine,
 * points it at a Recorder window on the test thread and starts the host thread. advance() moves
 * the clock, and settle() alternates dispatching this thread's messages with waiting for the host
 * thread's queue to go idle, so each check sees both threads at rest. The checks read the engine's
 * counters, the client's wait and the ids the window received. Further tests cover configuration
 * from the registry and device.conf, start-up failures, the force-reset flag and menu names.
 */
#include "ui/WinTSClient.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Registry.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/ui/ScriptedEngine.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessel;
constexpr std::uint32_t kForever = kernel::kWaitForever;

// The window the host thread posts to: it keeps the ids it got.
class Recorder : public ui::Window {
public:
    // Ids below ui::kWmApp are left out, so the list holds just the application messages the host
    // thread posts.
    std::vector<std::uint32_t> ids;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message >= ui::kWmApp)
            ids.push_back(message);
        return Window::windowProc(message, wParam, lParam);
    }
};

// A host thread over a scripted engine on a driven clock, posting to a
// recorder on the test's thread.
class HostFixture {
public:
    // The script moves into the engine, and the device configuration is written before any client
    // is built.
    explicit HostFixture(std::vector<ScriptedEngine::Step> script)
        : engine(std::move(script))
    {
        root.writeDeviceConf("card.present = 0\n");
    }
    // The client is destroyed before the window it posts to, and the driven clock is released
    // last.
    ~HostFixture()
    {
        client.reset();
        recorder.destroy();
        kernel::releaseClock();
    }

    void start()
    {
        // The clock is driven before the client exists, so the client and its host thread see the
        // test's clock from their start.
        kernel::driveClock(1000, 1'200'000'000);
        client = std::make_unique<CWinTSClient>(engine);
        recorder.create(u"Recorder", u"");
        client->SetWindow(recorder.handle(), kWmMainActivity, kWmMainShutdown, kWmMainDontRun);
        ASSERT_TRUE(client->createThread(false));
        // Lets the new thread finish its start-up work before the first clock move.
        settle();
    }

    // Both threads have done all they can until the clock moves.
    void settle()
    {
        // Up to 200 rounds run. Each dispatches every queued message here, then waits up to 5 s of
        // real time until the host thread's queue is idle or its loop has ended. It returns once a
        // round dispatched nothing and nothing is waiting, because a dispatch may post to the host
        // thread and the host thread may post back.
        for (int round = 0; round < 200; ++round) {
            bool pumped = false;
            ui::Message message;
            while (ui::peekMessage(&message, true)) {
                ui::dispatchMessage(message);
                pumped = true;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!client->loopEnded() && std::chrono::steady_clock::now() < until) {
                auto queue = ui::MessageQueue::byId(client->threadId());
                // A missing queue, or one idle within 20 ms, ends the wait; a busy queue is polled
                // again until the deadline.
                if (!queue || queue->awaitIdle(20))
                    break;
            }
            // This peek leaves the message queued; it only catches one the host thread posted
            // while this round waited.
            if (!pumped && !ui::peekMessage(&message, false))
                return;
        }
    }
    // Moves the driven clock by ms and settles, so timers due by then get to run before the
    // checks.
    void advance(std::uint32_t ms)
    {
        kernel::advanceClock(ms);
        settle();
    }

    TempDeviceRoot root;
    ScriptedEngine engine;
    Recorder recorder;
    std::unique_ptr<CWinTSClient> client;
};

// Each id becomes a word followed by a space, so an empty list gives "" and an unknown id shows as
// "?".
std::string idsText(const std::vector<std::uint32_t>& ids)
{
    std::string text;
    for (std::uint32_t id : ids) {
        text += id == kWmMainActivity ? "ACTIVITY "
            : id == kWmMainShutdown   ? "SHUTDOWN "
            : id == kWmMainDontRun    ? "DONTRUN "
                                      : "? ";
    }
    return text;
}

TEST(WinTSClient, EachTimerEventRunsStepsUntilTheEngineNamesAWait)
{
    using Step = ScriptedEngine::Step;
    // An action: advance the clock by ms, or (ms 0) take the request and
    // kick the engine as the user interface does after answering it.
    struct Case {
        const char* what;
        std::uint32_t tightLoop; // 0: the default
        std::uint32_t longRun; // 0: none
        bool shutdownFirst;
        std::vector<Step> script;
        std::vector<std::uint32_t> actions;
        // The expected engine step count, the client's wait, the window ids as idsText spells
        // them, whether the loop ended, and the shut-down requests the engine saw.
        int ticks;
        std::uint32_t wait;
        const char* posted;
        bool ended;
        int shutdownRequests;
    };
    // Worked case "5 ms later": the first timer event runs 30 zero-wait steps up to the default
    // limit and sets the wait to 5. Advancing 5 ms fires the timer for 30 more, giving 60 ticks,
    // while advancing only 4 ms leaves 30.
    const Case cases[] = {
        {"zero waits stop at the tight-loop limit", 0, 0, false, {{0, 0}}, {}, 30, 5, "", false, 0},
        {"the next timer event runs 30 more", 0, 0, false, {{0, 0}}, {4}, 30, 5, "", false, 0},
        {"5 ms later", 0, 0, false, {{0, 0}}, {5}, 60, 5, "", false, 0},
        {"a smaller tight-loop limit", 4, 0, false, {{0, 0}}, {}, 4, 5, "", false, 0},
        {"the long-run interval bounds the timer", 0, 1000, false, {{1, 60000}}, {999}, 1, 1000, "", false,
            0},
        {"and the timer fires after it", 0, 1000, false, {{1, 60000}}, {1000}, 2, 1000, "", false, 0},
        {"a wait of 300,000 ms tells the window", 0, 0, false, {{1, 300000}}, {}, 1, 300000, "DONTRUN ",
            false, 0},
        {"299,999 ms does not", 0, 0, false, {{1, 299999}}, {}, 1, 299999, "", false, 0},
        {"a request goes to the window and stops the engine", 0, 0, false, {{1, 50, true}, {1, 50}},
            {100, 1000}, 1, kForever, "ACTIVITY ", false, 0},
        {"until the user interface kicks it", 0, 0, false, {{1, 50, true}, {1, 50}}, {100, 0, 1}, 2, 50,
            "ACTIVITY ", false, 0},
        {"termination ends the thread", 0, 0, false, {{4, 10}}, {}, 1, kForever, "SHUTDOWN DONTRUN ", true,
            0},
        {"a fatal error shuts the engine down", 0, 0, false, {{3, 10}, {1, 10}, {4, 10}}, {10, 10}, 3,
            kForever, "SHUTDOWN DONTRUN ", true, 1},
        {"an unknown status too, and the engine steps on to its end", 0, 0, false, {{7, 10}, {4, 10}}, {10},
            2, kForever, "SHUTDOWN DONTRUN ", true, 1},
        {"a long wait during shut-down ends the thread", 0, 0, true, {{1, 1800000}}, {}, 1, kForever,
            "SHUTDOWN DONTRUN ", true, 1},
        {"one below does not", 0, 0, true, {{1, 1799999}}, {}, 1, 1799999, "DONTRUN ", false, 1},
        {"no timer during shut-down ends it", 0, 0, true, {{1, kForever}}, {}, 1, kForever,
            "SHUTDOWN DONTRUN ", true, 1},
        {"a request during shut-down does not end it", 0, 0, true, {{1, 50, true}, {4, 10}}, {}, 1, kForever,
            "ACTIVITY ", false, 1},
        {"so the engine reaches its end once answered", 0, 0, true, {{1, 50, true}, {4, 10}}, {0, 1}, 2,
            kForever, "ACTIVITY SHUTDOWN DONTRUN ", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFixture host(c.script);
        // Written before start() builds the client, so the values are in place when it reads them.
        if (c.tightLoop)
            registryWriteDword(u"Debug", u"TightLoopLimit", c.tightLoop);
        if (c.longRun)
            registryWriteDword(u"Debug", u"LongRunInterval", c.longRun);
        host.start();
        // Shut-down is asked for before the first timer event, so that event's wait falls under
        // the shut-down cases: the thread ends at a wait of 1,800,000 ms but not at 1,799,999, and
        // a pending request keeps it alive until answered.
        if (c.shutdownFirst) {
            host.client->postThreadMessage(kMsgShutdown, 0, 0);
            host.settle();
        }
        // Every case begins with a 1 ms move, which fires the first timer event.
        host.advance(1);
        for (std::uint32_t action : c.actions) {
            if (action == 0) {
                // RequestTaken matches by pointer value, so the address of the engine's own
                // request is passed.
                host.client->RequestTaken(reinterpret_cast<std::uintptr_t>(&host.engine.request));
                host.client->ArmTimer(1);
                host.settle();
            } else {
                host.advance(action);
            }
        }
        EXPECT_EQ(host.engine.ticks, c.ticks);
        // The wait is only checked while the loop still runs.
        if (!c.ended) {
            EXPECT_EQ(host.client->wait(), c.wait);
        }
        EXPECT_EQ(idsText(host.recorder.ids), c.posted);
        EXPECT_EQ(host.client->loopEnded(), c.ended);
        EXPECT_EQ(host.engine.shutdownRequests, c.shutdownRequests);
    }
}

TEST(WinTSClient, ThreadMessagesReachTheEngineAndKickIt)
{
    // A single step that names no timer, so the engine runs again only when something kicks it.
    HostFixture host({{1, kForever}});
    host.start();
    host.advance(1);
    EXPECT_EQ(host.engine.ticks, 1);
    auto* layout = reinterpret_cast<CVXLLayout*>(std::uintptr_t {0x1234});
    host.client->postThreadMessage(kMsgReleaseLayout, reinterpret_cast<std::uintptr_t>(layout), 0);
    host.client->postThreadMessage(kMsgDeactivate, 2, 0);
    host.client->postThreadMessage(kMsgActivate, 1, 0);
    // All three messages are delivered here; the engine records the released layout and the wParam
    // of each deactivate and activate.
    host.settle();
    EXPECT_EQ(host.engine.releasedLayouts(), std::vector<CVXLLayout*> {layout});
    EXPECT_EQ(host.engine.suspended, 2);
    EXPECT_EQ(host.engine.resumed, 1);
    host.advance(1);
    EXPECT_EQ(host.engine.ticks, 2)
        << "each handler kicks the engine once; the kicks fold into one timer event";
}

// The engine's next step frees the request it handed out: whatever would
// run the engine before the user interface has taken it waits for that.
TEST(WinTSClient, NothingRunsTheEngineBeforeItsRequestIsTaken)
{
    struct Case {
        const char* what;
        std::uint32_t message; // 0: a kick from another message of the user interface
        std::uint64_t wParam;
    };
    const Case cases[] = {
        {"a kick", 0, 0},
        {"a layout released", kMsgReleaseLayout, 0x1234},
        {"the background", kMsgDeactivate, 1},
        {"the foreground", kMsgActivate, 1},
        {"sockets ready", kMsgSocketsReady, 0},
        {"a shut-down", kMsgShutdown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first step hands out a request and waits 50 ms; the second waits 50 ms as well.
        HostFixture host({{1, 50, true}, {1, 50}});
        host.start();
        host.advance(1);
        ASSERT_EQ(idsText(host.recorder.ids), "ACTIVITY ");
        ASSERT_EQ(host.engine.ticks, 1);
        if (c.message == 0)
            host.client->ArmTimer(1);
        else
            host.client->postThreadMessage(c.message, c.wParam, 0);
        // 100 ms is twice the engine's wait, so a step would have run by now if nothing held it
        // back.
        host.advance(100);
        EXPECT_EQ(host.engine.ticks, 1) << "the request is still unread";
        // Another request's pointer takes nothing.
        host.client->RequestTaken(0x4321);
        host.advance(100);
        EXPECT_EQ(host.engine.ticks, 1);
        // Taken, the held run goes without a further kick.
        host.client->RequestTaken(reinterpret_cast<std::uintptr_t>(&host.engine.request));
        host.advance(1);
        EXPECT_EQ(host.engine.ticks, 2);
        // The second step's 50 ms wait brings the third tick with no kick.
        host.advance(50);
        EXPECT_EQ(host.engine.ticks, 3) << "and the engine's own timer runs again";
    }
}

TEST(WinTSClient, ALockHeldPastItsWaitRunsNothingAndIsTriedAgain)
{
    HostFixture host({{1, kForever}});
    host.start();
    // From now on the host thread gives up on the engine lock after 30 ms.
    host.client->setLockWaitMs(30);
    auto* layout = reinterpret_cast<CVXLLayout*>(std::uintptr_t {0x5678});
    // The test thread holds the lock as the user interface does during a dispatch, so the host
    // thread cannot handle the release message.
    ASSERT_TRUE(host.client->engineLock().lock(0));
    kernel::advanceClock(1);
    host.client->postThreadMessage(kMsgReleaseLayout, reinterpret_cast<std::uintptr_t>(layout), 0);
    // The host thread gives up on the lock, again and again, in real time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in real time, not on the driven clock, since the lock wait runs in real time; at most
    // 10 s until the log says the message was posted again.
    while (host.root.readFile("log/ui.log").find("posted again") == std::string::npos
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A clock move plus real sleep gives the host thread room to attempt a timer step while the
    // lock is still held.
    kernel::advanceClock(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.engine.ticks, 0) << "nothing ran without the lock";
    EXPECT_TRUE(host.engine.releasedLayouts().empty());
    host.client->engineLock().unlock();
    host.settle(); // the late release kicks the engine
    host.advance(5);

    // One step and one release after the unlock: the repeated retries did not turn into repeated
    // releases.
    EXPECT_EQ(host.engine.ticks, 1) << host.root.readFile("log/ui.log");
    EXPECT_EQ(host.engine.releasedLayouts(), std::vector<CVXLLayout*> {layout}) << "released once, late";
    const std::string log = host.root.readFile("log/ui.log");
    EXPECT_NE(log.find("Assert: OnTimer"), std::string::npos) << log;
}

TEST(WinTSClient, TheEngineIsConfiguredFromTheRegistryAndThePhone)
{
    // An empty script; the client is only constructed here.
    HostFixture host({});
    host.root.writeDeviceConf(
        "phone.number = +14255550199\nphone.nai = 4255550199@nai.example\n"
        "oem.info = Acme: Phone 7\ncarrier.proxy = 10.1.2.3\nphone.operator = Big Tel\n");
    registryWrite(u"ClientConfig", u"vxlcfg_language", u"fr");
    registryWriteDword(u"ClientConfig", u"VXLCFG_TOP_CORRECTION", 7);
    registryWrite(u"ClientConfig", u"VXLCFG_NOT_AN_ITEM", u"x");
    CWinTSClient client(host.engine);
    EXPECT_TRUE(client.started());
    EXPECT_EQ(host.engine.creates, 1);
    EXPECT_EQ(host.engine.texts[8], "fr") << "value names compare ignoring case";
    EXPECT_EQ(host.engine.numbers[16], 7u);
    // In both descriptions the colon and space of the OEM text and the space of the operator
    // become underscores: "Acme: Phone 7" gives "Acme__Phone_7".
    EXPECT_EQ(host.engine.texts[4], "WinTS:Acme__Phone_7:Big_Tel :OS-3.5.2");
    EXPECT_EQ(host.engine.texts[10], "WinTS:Acme__Phone_7:Big_Tel:OS-3.5.2  APP-1.0.0.0:");
    // "+14255550199" has 12 characters; the last 10 drop the leading "+1".
    EXPECT_EQ(host.engine.texts[7], "4255550199") << "the last 10 characters";
    EXPECT_EQ(host.engine.texts[6], "4255550199@nai.example");
    // The proxy joins the NAI, the text "qtz", the carrier proxy address and port 80; the proxy
    // and the phone number are also written back to the Debug section.
    EXPECT_EQ(host.engine.texts[2], "http://4255550199@nai.example:qtz@10.1.2.3:80");
    std::u16string text;
    EXPECT_TRUE(registryRead(u"Debug", u"proxy", &text));
    EXPECT_EQ(text, u"http://4255550199@nai.example:qtz@10.1.2.3:80");
    EXPECT_TRUE(registryRead(u"Debug", u"phone", &text));
    EXPECT_EQ(text, u"4255550199");
    EXPECT_NE(host.root.readFile("log/ui.log").find("Unknown Configuration Request: VXLCFG_NOT_AN_ITEM"),
        std::string::npos);

    ScriptedEngine other;
    // Each "<NAI>" in a configured proxy URI is replaced with the phone's NAI, both occurrences
    // here.
    registryWrite(u"ClientConfig", u"VXLCFG_PROXY_URI", u"http://<NAI>@127.0.0.1:3128/<NAI>");
    CWinTSClient second(other);
    EXPECT_EQ(other.texts[2], "http://4255550199@nai.example@127.0.0.1:3128/4255550199@nai.example");

    // A value of the wrong kind is not read as an empty text or a zero: the
    // engine keeps its own setting.
    ScriptedEngine mistyped;
    registryWriteDword(u"ClientConfig", u"vxlcfg_language", 5);
    // Four bytes, the size of a dword, stored with the text type: only the type marks this value
    // as wrong.
    const char wrongNumber[] = {'7', '\0', '\0', '\0'};
    tessel::kernel::registrySetValue(tessel::kernel::RegistryHive::CurrentUser,
        registrySectionKey(u"ClientConfig"), "VXLCFG_TOP_CORRECTION", tessel::kernel::kRegText, wrongNumber,
        4);
    CWinTSClient third(mistyped);
    EXPECT_EQ(mistyped.texts.count(8), 0u);
    EXPECT_EQ(mistyped.numbers.count(16), 0u);
}

// device.conf allows 255 characters of OEM text, whatever their bytes: the
// descriptions carry it whole, never half a character.
TEST(WinTSClient, TheDescriptionsCarryTheWholeOemTextOfAnyCharacters)
{
    struct Case {
        const char* name;
        std::string character;
    };
    const Case cases[] = {
        {"ASCII", "A"},
        {"two bytes each", "\xC3\xA9"},
        {"three bytes each", "\xE2\x82\xAC"},
        {"beyond the first plane", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFixture host({});
        std::string oem;
        // 255 characters, from 255 bytes in the ASCII case to 1020 in the last.
        for (int i = 0; i < 255; ++i)
            oem += c.character;
        host.root.writeDeviceConf("oem.info = " + oem + "\nphone.operator = Big Tel\n");
        CWinTSClient client(host.engine);
        // These characters hold no colon or space, so the OEM text appears unchanged.
        EXPECT_EQ(host.engine.texts[4], "WinTS:" + oem + ":Big_Tel :OS-3.5.2");
        EXPECT_EQ(host.engine.texts[10], "WinTS:" + oem + ":Big_Tel:OS-3.5.2  APP-1.0.0.0:");
    }
}

TEST(WinTSClient, WithoutNumberIdentifierOrMemoryTheProgramTellsAndQuits)
{
    struct Case {
        const char* conf;
        std::uint32_t memoryFloorKb; // 0: the default
        const char* message;
    };
    const Case cases[] = {
        {"phone.number =\n", 0, "Tessel credentials could not be read (1)."},
        {"phone.nai =\n", 0, "Tessel credentials could not be read (2)."},
        {"", 0xFFFFFFFF, "Memory is low.  Norvane Tessel cannot launch."},
    };
    for (const Case& c : cases) {
        TempDeviceRoot root;
        root.writeDeviceConf(c.conf);
        if (c.memoryFloorKb)
            registryWriteDword(u"Debug", u"MemoryFloor", c.memoryFloorKb);
        ScriptedEngine engine;
        // A failed start leaves started() false and puts a quit on this thread's queue.
        CWinTSClient client(engine);
        EXPECT_FALSE(client.started()) << c.conf;
        EXPECT_NE(root.readFile("log/notify.log").find(c.message), std::string::npos)
            << root.readFile("log/notify.log");
        ui::Message message;
        bool quit = false;
        // Drains every message without dispatching, noting whether a quit was among them.
        while (ui::peekMessage(&message, true))
            quit = quit || message.id == ui::kWmQuit;
        EXPECT_TRUE(quit) << c.conf;
        // The quit is taken back so the next case's queue starts without it.
        ui::MessageQueue::current()->takeQuit();
    }
}

TEST(WinTSClient, ForceResetDeletesTheEngineConfigurationOnce)
{
    struct Case {
        const char16_t* fileStore; // null: the default folder
        const char* folder;
    };
    const Case cases[] = {
        {nullptr, "Application Data/Tessel"},
        {u"\\Data\\Engine", "Data/Engine"},
    };
    for (const Case& c : cases) {
        TempDeviceRoot root;
        if (c.fileStore)
            registryWrite(u"Path", u"FileStore", c.fileStore);
        const std::string folder = c.folder;
        // state.oq is written too, as a control: the reset deletes just the other two files.
        for (const char* name : {"/_vxl.reg", "/vxlcfg.xml", "/state.oq"})
            root.writeFile(folder + name, "kept?");
        registryWriteDword(u"", u"ForceReset", 1);
        {
            ScriptedEngine engine;
            CWinTSClient client(engine);
        }
        EXPECT_FALSE(root.exists(folder + "/_vxl.reg")) << folder;
        EXPECT_FALSE(root.exists(folder + "/vxlcfg.xml")) << folder;
        EXPECT_TRUE(root.exists(folder + "/state.oq")) << folder;
        std::uint32_t value = 9;
        // The default 9 tells a missing value apart from the 0 the client writes back.
        registryReadDword(u"", u"ForceReset", &value, 9);
        EXPECT_EQ(value, 0u);
        // A second client finds the flag cleared and leaves these new settings in place.
        root.writeFile(folder + "/_vxl.reg", "new settings");
        {
            ScriptedEngine engine;
            CWinTSClient client(engine);
        }
        EXPECT_TRUE(root.exists(folder + "/_vxl.reg")) << "only once";
    }
}

TEST(WinTSClient, GlobalMenuNames)
{
    TempDeviceRoot root;
    // Lower-case and upper-case names both match; an unknown name gives 16, one past the highest
    // id checked here.
    EXPECT_EQ(CWinTSClient::GlobalMenuId(u"global_pictures"), 0);
    EXPECT_EQ(CWinTSClient::GlobalMenuId(u"FUN"), 15);
    EXPECT_EQ(CWinTSClient::GlobalMenuId(u"SEND_MESSAGE_SMS"), 11);
    EXPECT_EQ(CWinTSClient::GlobalMenuId(u"NOTHING"), 16);
}

} // namespace
