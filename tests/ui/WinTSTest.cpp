#include "ui/WinTS.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "engine/screens/layouts/VXLLayoutMessageSummary.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/ui/ScriptedEngine.h"
#include "ui/LaunchRequest.h"
#include "ui/WinTSDlg.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessel;

int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A main dialog that closes as soon as it is made: its close is queued from
// its creation, ahead of anything handed to it after that.
class ClosingDialog : public CWinTSDlg {
public:
    static constexpr std::uint32_t kCloseNow = ui::kWmApp + 0x1F00;
    using CWinTSDlg::CWinTSDlg;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message != kCloseNow)
            return CWinTSDlg::windowProc(message, wParam, lParam);
        OnClose();
        return 0;
    }

protected:
    void onCreate() override
    {
        CWinTSDlg::onCreate();
        ui::postMessage(handle(), kCloseNow, 0, 0);
    }
};

// The application object, telling when its loop has ended; with
// closingDialogs, each main dialog it makes is a ClosingDialog.
class TestApp : public CWinTS {
public:
    using CWinTS::CWinTS;
    int exitInstance(int exitCode) override
    {
        const int result = CWinTS::exitInstance(exitCode);
        exited = true;
        return result;
    }
    std::atomic<bool> exited {false};
    std::atomic<bool> closingDialogs {false};

protected:
    std::unique_ptr<CWinTSDlg> makeDialog(CWinTSClient& client, ui::WindowHandle hidden) override
    {
        if (closingDialogs)
            return std::make_unique<ClosingDialog>(client, hidden);
        return CWinTS::makeDialog(client, hidden);
    }
};

// The application object on a thread of its own over a scripted engine, on
// a driven clock; the test posts to it as the other deliverables do.
class AppFixture {
public:
    explicit AppFixture(std::uint32_t startTick, std::vector<ScriptedEngine::Step> script = {})
        : engine(std::move(script))
    {
        root.writeDeviceConf("card.present = 0\n");
        kernel::driveClock(startTick, 1'200'000'000);
        engine.endsOnShutdown = true;
        app = std::make_unique<TestApp>(engine);
        EXPECT_TRUE(app->createThread(false));
        settle();
    }
    ~AppFixture()
    {
        // As the front end's close hook does; the engine's timers need the
        // clock to move.
        if (!ended())
            app->postThreadMessage(ui::kWmClose, 0, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended() && std::chrono::steady_clock::now() < until) {
            kernel::advanceClock(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended());
        app->join();
        app.reset();
        kernel::releaseClock();
    }

    bool ended() const { return app->exited; }
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            if (ended())
                return;
            auto appQueue = ui::MessageQueue::byId(app->threadId());
            bool idle = !appQueue || appQueue->awaitIdle(2000);
            if (CWinTSClient* client = clientOf()) {
                auto host = ui::MessageQueue::byId(client->threadId());
                if (host && !client->loopEnded() && !host->awaitIdle(50))
                    idle = false;
            }
            appQueue = ui::MessageQueue::byId(app->threadId());
            if (idle && (!appQueue || appQueue->idle()))
                return;
        }
    }
    CWinTSClient* clientOf()
    {
        auto answer = ui::callOnThreadWithin(app->threadId(), 2000,
            [this] { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(app->client())); });
        return answer ? reinterpret_cast<CWinTSClient*>(static_cast<std::uintptr_t>(*answer)) : nullptr;
    }
    ui::WindowHandle dialogWindow()
    {
        auto answer = ui::callOnThreadWithin(app->threadId(), 2000, [this] {
            return static_cast<std::int64_t>(app->application() ? app->application()->handle() : 0);
        });
        return answer ? static_cast<ui::WindowHandle>(*answer) : 0;
    }
    std::string log() const { return root.readFile("log/ui.log"); }
    // A launch as the other deliverables post it, once the hub has taken it.
    void launch()
    {
        ui::postMessage(app->hiddenWindow(), kMsgLaunch, 0, 0);
        settle();
    }

    TempDeviceRoot root;
    ScriptedEngine engine;
    std::unique_ptr<TestApp> app;
};

TEST(WinTS, TheHubTakesLaunchesAsTheyComeAndKeepsOneForLater)
{
    enum Kind { Launch, LaunchToDialog, PostToService, EngineEnded, Wait };
    struct Action {
        Kind kind;
        std::uint32_t ms = 0;
    };
    struct Case {
        const char* what;
        std::uint32_t startTick;
        std::vector<Action> actions;
        int commands; // launches the dialog got
        int debounced; // launches ignored
        int exits; // launches during a screen
        bool dialog; // a dialog is there at the end
        bool ended; // the program ended
    };
    const Case cases[] = {
        {"one launch makes the dialog", 5000, {{Launch}}, 1, 0, 0, true, false},
        {"a second 150 ms later is ignored", 5000, {{Launch}, {Wait, 150}, {Launch}}, 1, 1, 0, true, false},
        {"250 ms later it ends the screen and comes again", 5000, {{Launch}, {Wait, 250}, {Launch}}, 2, 0, 1,
            true, false},
        {"150 ms across the wrap of the tick count", 0xFFFFFF9C, {{Launch}, {Wait, 150}, {Launch}}, 1, 1, 0,
            true, false},
        {"250 ms across the wrap", 0xFFFFFF9C, {{Launch}, {Wait, 250}, {Launch}}, 2, 0, 1, true, false},
        {"with lParam 0 the dialog's window sends it to the hub", 5000,
            {{Launch}, {Wait, 250}, {LaunchToDialog}}, 2, 0, 1, true, false},
        {"0x8003 without a dialog makes one, which leaves it", 5000, {{PostToService}}, 0, 0, 0, true, false},
        {"the engine's end without a dialog ends the program", 5000, {{EngineEnded}}, 0, 0, 0, false, true},
        {"and with one", 5000, {{Launch}, {EngineEnded}}, 1, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture fixture(c.startTick);
        const ui::WindowHandle hidden = fixture.app->hiddenWindow();
        ASSERT_NE(hidden, 0u);
        for (const Action& action : c.actions) {
            switch (action.kind) {
            case Launch:
                ui::postMessage(hidden, kMsgLaunch, 0, 0);
                break;
            case LaunchToDialog:
                ui::postMessage(fixture.dialogWindow(), kMsgLaunch, 0, 0);
                break;
            case PostToService:
                ui::postMessage(hidden, kMsgLaunchPostToService, 0, 0);
                break;
            case EngineEnded:
                ui::postMessage(hidden, kWmMainShutdown, 0, 0);
                break;
            case Wait:
                kernel::advanceClock(action.ms);
                break;
            }
            fixture.settle();
        }
        const std::string log = fixture.log();
        EXPECT_EQ(countOf(log, "OnLaunchCommand"), c.commands) << log;
        EXPECT_EQ(countOf(log, "Launch Debounce Catch, ignoring"), c.debounced);
        EXPECT_EQ(countOf(log, "OnLaunchExit"), c.exits);
        EXPECT_EQ(countOf(log, "Send Pending Action"), c.exits);
        if (c.ended) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!fixture.ended() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(fixture.ended());
        } else {
            EXPECT_EQ(fixture.dialogWindow() != 0, c.dialog);
        }
    }
}

// The dialog closes (its WM_RETURN_TO_MENU queued) while an engine request
// for the hidden window is already waiting behind it: the request gets a new
// dialog, and the close's late WM_RETURN_TO_MENU leaves that dialog alone.
TEST(WinTS, ARequestBetweenTheDialogsCloseAndItsDeletionGetsANewDialog)
{
    AppFixture fixture(5000);
    const ui::WindowHandle hidden = fixture.app->hiddenWindow();
    fixture.launch();
    const ui::WindowHandle first = fixture.dialogWindow();
    ASSERT_NE(first, 0u);

    ScreenOwnerJob job {1};
    CVXLLayoutMessageSummary summary;
    summary.setOwner(&job);
    CVXLUIRequest toMenu(kUIRequestReturnToMenu);
    CVXLUIRequest show(kUIRequestNewLayout);
    show.setLayout(&summary);
    // Both posted in one go on the application's thread, so the close runs
    // before the hidden window sees the request.
    ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        ui::postMessage(first, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&toMenu), 0);
        ui::postMessage(hidden, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&show), 0);
        return std::int64_t {0};
    }));
    fixture.settle();

    EXPECT_EQ(job.actions, std::vector<std::uint32_t> {0xD0065}) << "the request was answered by its Back";
    const ui::WindowHandle second = fixture.dialogWindow();
    EXPECT_NE(second, 0u) << "the new dialog is still there";
    EXPECT_NE(second, first);
    EXPECT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        return std::int64_t {fixture.app->application() && fixture.app->application()->exists()};
    }).value_or(0));
}

// A screen request for the hidden window is handed on to the dialog made
// for it, and the dialog goes before it takes the request: the host hears
// of the going from the dialog, the window that now holds the request, so
// the engine goes on.
TEST(WinTS, ARequestHandedOnToANewDialogThatGoesBeforeTakingItFreesTheEngine)
{
    // Idle, then a request, then idle for good.
    AppFixture fixture(5000, {{1, 1000}, {1, 50, true}, {1, 0xFFFFFFFF}});
    fixture.app->closingDialogs = true;
    // A request left held would keep the engine from its end, and the
    // fixture's close from ending the program.
    struct Release {
        AppFixture& fixture;
        ~Release()
        {
            if (CWinTSClient* client = fixture.clientOf())
                client->RequestTaken(reinterpret_cast<std::uintptr_t>(&fixture.engine.request));
        }
    } release {fixture};
    // The host thread answers the clock in its own time: wait (bounded) for
    // what it is to do.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            fixture.settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    kernel::advanceClock(1);
    ASSERT_TRUE(until([&] { return fixture.engine.ticks == 1; }));
    kernel::advanceClock(1000);
    // The dialog made for the request took it on, so its going is heard.
    const std::string gone = "the window went before it took its screen request";
    ASSERT_TRUE(until([&] {
        return fixture.engine.requestsPopped == 1 && countOf(fixture.log(), gone) == 1
            && fixture.dialogWindow() == 0;
    })) << fixture.log();
    EXPECT_EQ(fixture.engine.ticks, 2);

    kernel::advanceClock(1);
    EXPECT_TRUE(until([&] { return fixture.engine.ticks == 3; })) << "the engine went on\n" << fixture.log();
}

// The dialog's window destroyed without its close, by whoever holds it: the
// hub lets the dialog go as after a close, so a later launch gets a new
// dialog instead of being kept for a window that has gone, and the engine's
// end, posted to the hidden window again, ends the program.
TEST(WinTS, ADialogDestroyedWithoutItsCloseIsLetGo)
{
    for (const bool launchAgain : {true, false}) {
        SCOPED_TRACE(launchAgain ? "then a launch" : "then the engine's end");
        AppFixture fixture(5000);
        const ui::WindowHandle hidden = fixture.app->hiddenWindow();
        fixture.launch();
        const ui::WindowHandle first = fixture.dialogWindow();
        ASSERT_NE(first, 0u);
        ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
            fixture.app->application()->destroy();
            return std::int64_t {0};
        }));
        fixture.settle();
        const ui::WindowHandle posted = fixture.clientOf()->window();
        EXPECT_EQ(posted, hidden) << "the host posts to the hidden window again";
        EXPECT_EQ(fixture.dialogWindow(), 0u) << "the hub let the dialog go";
        if (launchAgain) {
            kernel::advanceClock(250);
            fixture.launch();
            const std::string log = fixture.log();
            EXPECT_EQ(countOf(log, "OnLaunchCommand"), 2) << log;
            EXPECT_EQ(countOf(log, "OnLaunchExit"), 0);
            const ui::WindowHandle second = fixture.dialogWindow();
            EXPECT_NE(second, 0u);
            EXPECT_NE(second, first);
        }
        // The fixture's close ends the engine, and its end ends the
        // program. Were it posted to a window that has gone, the program
        // would wait for it for good: made up for here.
        if (!ui::windowFromHandle(fixture.clientOf()->window()))
            ui::postMessage(hidden, kWmMainShutdown, 0, 0);
    }
}

// The screen of a flow; its Exit is answered as the engine does: the screen
// released, then the return to the main menu, both handed to the dialog.
class ExitingJob : public CVXLUiJob {
public:
    int typeId() const override { return 20; }
    void onLayoutAction(std::uint32_t eventId) override
    {
        actions.push_back(eventId);
        if ((eventId & 0xFFFF) != kLayoutActionExit)
            return;
        ui::postMessage(dialog, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&release), 0);
        ui::postMessage(dialog, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&toMenu), 0);
    }
    std::vector<std::uint32_t> actions;
    ui::WindowHandle dialog = 0;
    CVXLUIRequest release {kUIRequestReleaseLayout};
    CVXLUIRequest toMenu {kUIRequestReturnToMenu};
};

// A launch while a flow's screen runs: the hub keeps it and sends the dialog
// 0x8005, the dialog submits the screen's Exit, and once the flow has
// returned to the main menu and the dialog has gone, the kept launch comes
// again to a new dialog and is read with the values written for it.
TEST(WinTS, ALaunchDuringAScreenEndsItByItsExitAndComesAgainOnceTheDialogHasGone)
{
    AppFixture fixture(5000);
    registryWrite(kLaunchSection, kLaunchClass, kLaunchClassTessel);
    fixture.launch();
    const ui::WindowHandle first = fixture.dialogWindow();
    ASSERT_NE(first, 0u);

    ExitingJob job;
    job.dialog = first;
    CVXLLayoutMenuList screen(0);
    screen.setOwner(&job);
    job.release.setLayout(&screen);
    CVXLUIRequest show(kUIRequestNewLayout);
    show.setLayout(&screen);
    ui::postMessage(first, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&show), 0);
    fixture.settle();
    ASSERT_TRUE(job.actions.empty());

    registryWrite(kLaunchSection, kLaunchClass, kLaunchClassPost);
    registryWrite(kLaunchSection, kLaunchTo, kLaunchConfigure);
    kernel::advanceClock(250);
    fixture.launch();

    EXPECT_EQ(job.actions, std::vector<std::uint32_t> {layoutEventId(kLayoutMenuList, kLayoutActionExit)});
    EXPECT_EQ(fixture.engine.releasedLayouts(), std::vector<CVXLLayout*> {&screen});
    const std::string log = fixture.log();
    EXPECT_EQ(countOf(log, "OnLaunchExit"), 1) << log;
    EXPECT_EQ(countOf(log, "Send Pending Action"), 1);
    EXPECT_EQ(countOf(log, "OnLaunchCommand"), 2);
    EXPECT_EQ(fixture.engine.menusBuilt, (std::vector<int> {10, 15}))
        << "the compose option, then the kept launch's configuration menu";
    const ui::WindowHandle second = fixture.dialogWindow();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first) << "the first dialog has gone";
    ui::ScreenDriver driver(fixture.app->threadId());
    const std::vector<std::string> shown = driver.activeSnapshot();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "== Configure Tessel ==");
    driver.key(ui::kVkF4);
    fixture.settle();
    EXPECT_EQ(fixture.dialogWindow(), 0u);
}

// The configuration menu is the screen on top.
bool configurationMenuShown(ui::ScreenDriver& screen)
{
    const std::vector<std::string> lines = screen.activeSnapshot();
    return !lines.empty() && lines.front() == "== Configure Tessel ==";
}

// A configure launch opens the cool-sites menu; the end key ends it and the
// dialog closes; a launch while it is open ends it as Cancel would and
// comes again once the dialog has gone.
TEST(WinTS, TheConfigurationMenuEndsByItsEndKeyOrByTheNextLaunch)
{
    AppFixture fixture(5000);
    registryWrite(kLaunchSection, kLaunchClass, u"IPM.SMSText.Post2Service");
    registryWrite(kLaunchSection, kLaunchTo, u"Configure");
    ui::ScreenDriver screen(fixture.app->threadId());

    fixture.launch();
    ASSERT_TRUE(configurationMenuShown(screen)) << testing::PrintToString(screen.activeSnapshot());
    screen.key(ui::kVkF4);
    fixture.settle();
    EXPECT_FALSE(configurationMenuShown(screen));
    EXPECT_EQ(fixture.dialogWindow(), 0u) << "closed and deleted";

    kernel::advanceClock(250);
    fixture.launch();
    ASSERT_TRUE(configurationMenuShown(screen));
    kernel::advanceClock(250);
    fixture.launch();
    const std::string log = fixture.log();
    EXPECT_EQ(countOf(log, "OnLaunchExit"), 1);
    EXPECT_EQ(countOf(log, "Send Pending Action"), 1);
    EXPECT_EQ(countOf(log, "OnLaunchCommand"), 3);
    EXPECT_TRUE(configurationMenuShown(screen)) << "open again for the launch that ended it";
    screen.key(ui::kVkF4);
    fixture.settle();
    EXPECT_EQ(fixture.dialogWindow(), 0u);
}

// The "Post To Service" file picker runs its own loop, with the dialog as
// its owner; whatever closes the dialog meanwhile (a second launch's exit,
// the engine's return to its menu, its window destroyed) ends the picker
// first, and the hub deletes the dialog only once the picker's run, which
// reads its owner at its end, has returned.
TEST(WinTS, WhatClosesTheDialogWhileItsFilePickerIsUpEndsThePickerFirst)
{
    enum Then { SecondLaunch, EngineReturnsToMenu, WindowDestroyed };
    struct Case {
        const char* what;
        Then then;
        int commands; // launches the dialogs got
        std::vector<int> menus; // the engine's menus run
        bool dialog; // a (new) dialog is there at the end
    };
    const Case cases[] = {
        {"a second launch comes again to a new dialog", SecondLaunch, 2, {10}, true},
        {"the engine returns to its menu", EngineReturnsToMenu, 1, {}, false},
        {"the dialog's window is destroyed", WindowDestroyed, 1, {}, false},
    };
    struct FrontEnd {
        FrontEnd() { ui::setFrontEndPresent(true); }
        ~FrontEnd() { ui::setFrontEndPresent(false); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture fixture(5000);
        const FrontEnd frontEnd;
        ui::ScreenDriver driver(fixture.app->threadId());
        const auto pickerShown = [&] {
            const std::vector<std::string> lines = driver.activeSnapshot();
            return !lines.empty() && lines.front() == "== Select Image to Post ==";
        };
        registryWrite(kLaunchSection, kLaunchClass, kLaunchClassPost);
        fixture.launch();
        const ui::WindowHandle first = fixture.dialogWindow();
        ASSERT_NE(first, 0u);
        ASSERT_TRUE(pickerShown()) << testing::PrintToString(driver.activeSnapshot());

        CVXLUIRequest toMenu(kUIRequestReturnToMenu);
        switch (c.then) {
        case SecondLaunch:
            registryWrite(kLaunchSection, kLaunchClass, kLaunchClassTessel);
            kernel::advanceClock(1500);
            fixture.launch();
            break;
        case EngineReturnsToMenu:
            ui::postMessage(first, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&toMenu), 0);
            fixture.settle();
            break;
        case WindowDestroyed:
            ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
                fixture.app->application()->destroy();
                return std::int64_t {0};
            }));
            fixture.settle();
            break;
        }
        const bool pickerEnded = !pickerShown();
        EXPECT_TRUE(pickerEnded) << testing::PrintToString(driver.activeSnapshot());
        // The user's cancel, had the picker stayed: its run ends over
        // whatever is left of its owner.
        if (!pickerEnded) {
            driver.key(ui::kVkEscape);
            fixture.settle();
        }
        const std::string log = fixture.log();
        EXPECT_EQ(countOf(log, "OnLaunchCommand"), c.commands) << log;
        EXPECT_EQ(countOf(log, "Send Pending Action"), c.then == SecondLaunch ? 1 : 0);
        EXPECT_EQ(fixture.engine.menusBuilt, c.menus) << "no capture from the picker that was ended";
        const ui::WindowHandle now = fixture.dialogWindow();
        EXPECT_EQ(now != 0, c.dialog);
        EXPECT_NE(now, first) << "the first dialog has gone";
    }
}

// Opens a picker from inside its own message, as a screen's element does,
// and keeps the answer; the picker's owner is `owner`'s window.
class PickerHost : public ui::Window {
public:
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == ui::kWmApp) {
            answers.push_back(
                ui::pickFromList(ui::windowFromHandle(owner), u"Contacts", {u"Smith, Anna", u"Jones, Bob"}));
            return 0;
        }
        return Window::windowProc(message, wParam, lParam);
    }
    std::vector<int> answers;
    ui::WindowHandle owner = 0;
};

// A menu-list screen of two rows, Inbox and Sent, shown by the app's
// dialog; release() ends it before its layout and entries go.
class InboxAndSent {
public:
    explicit InboxAndSent(AppFixture& fixture)
        : fixture_(fixture)
    {
        screen.setOwner(&job);
        for (const char* text : {"Inbox", "Sent"}) {
            auto* entry = new CVXLMenuItemElement();
            entry->setText(text);
            screen.addItem(entry);
        }
    }
    ~InboxAndSent() { screen.clear(); }

    void show()
    {
        fixture_.launch();
        dialog_ = fixture_.dialogWindow();
        ASSERT_NE(dialog_, 0u);
        post(kUIRequestNewLayout);
        shown = ui::ScreenDriver(fixture_.app->threadId()).activeSnapshot();
        ASSERT_GT(shown.size(), 2u);
        ASSERT_EQ(shown[2], "  > * Inbox") << testing::PrintToString(shown);
    }
    void release() { post(kUIRequestReleaseLayout); }
    // No key reached the screen: it submitted nothing, selected no row, and
    // shows as it did at its start.
    void expectNoKeyReachedIt()
    {
        EXPECT_TRUE(job.actions.empty()) << "the screen was given no key";
        EXPECT_EQ(countOf(fixture_.log(), "CWinTSLayoutMenuList select"), 0) << fixture_.log();
        EXPECT_EQ(ui::ScreenDriver(fixture_.app->threadId()).activeSnapshot(), shown)
            << "the screen has the keys again";
    }

    ScreenOwnerJob job {1};
    CVXLLayoutMenuList screen {0};
    // The screen as show() found it.
    std::vector<std::string> shown;

private:
    void post(UIRequestKind kind)
    {
        CVXLUIRequest request(kind);
        request.setLayout(&screen);
        ui::postMessage(dialog_, kWmMainActivity, reinterpret_cast<std::uintptr_t>(&request), 0);
        fixture_.settle();
    }

    AppFixture& fixture_;
    ui::WindowHandle dialog_ = 0;
};

// A picker opened over a screen takes the keys while it shows: they are not
// offered to the screen first (a menu list selects its row with Enter, the
// composer moves between its fields with Up and Down and swallows Escape).
TEST(WinTS, APickerOverAScreenTakesTheKeysAndTheScreenNone)
{
    AppFixture fixture(5000);
    InboxAndSent inbox(fixture);
    ASSERT_NO_FATAL_FAILURE(inbox.show());
    ui::ScreenDriver driver(fixture.app->threadId());

    PickerHost* host = nullptr;
    ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        host = new PickerHost();
        const bool made = host->create(u"PickerHost", u"");
        host->show(false);
        return std::int64_t {made};
    }).value_or(0));
    ui::setFrontEndPresent(true);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> keys;
        int answer;
    };
    const Case cases[] = {
        {"Down, Enter: the second row", {ui::kVkDown, ui::kVkReturn}, 1},
        {"Enter: the first", {ui::kVkReturn}, 0},
        {"Escape cancels", {ui::kVkEscape}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t asked = host->answers.size();
        ui::postMessage(host->handle(), ui::kWmApp, 0, 0);
        fixture.settle();
        ASSERT_EQ(driver.activeSnapshot().front(), "== Contacts ==");
        for (const std::uint32_t key : c.keys)
            driver.key(key);
        fixture.settle();
        ASSERT_EQ(host->answers.size(), asked + 1) << testing::PrintToString(driver.activeSnapshot());
        EXPECT_EQ(host->answers.back(), c.answer);
    }
    ui::setFrontEndPresent(false);
    inbox.expectNoKeyReachedIt();
    ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        delete host;
        return std::int64_t {0};
    });
    // The screen ends before its layout and entries go.
    inbox.release();
    EXPECT_EQ(fixture.engine.releasedLayouts(), std::vector<CVXLLayout*> {&inbox.screen});
}

// Opens an Add/Remove menu on the focused window, as a screen's Menu does.
bool openMenuOnTheFocus(AppFixture& fixture)
{
    const auto opened = ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        ui::Window* focus = ui::windowFromHandle(ui::focusWindow());
        auto popup = std::make_shared<ui::Menu>();
        popup->add(1, u"Add").add(2, u"Remove");
        return std::int64_t {focus && ui::trackPopupMenu(popup, 0, 0, focus)};
    });
    return opened.value_or(0) != 0;
}

// The end-call key (F4, and End as it) is offered to the screens on its
// key-down and on its key-up: one press submits the screen's Exit (its
// HardKey value) once. On a picker the screen opened, or a menu open on the
// screen, it ends that and goes on to the screen, whose Exit it is there
// too; it did nothing.
TEST(WinTS, OnePressOfTheEndCallKeyExitsTheScreenOnceAlsoFromWhatRunsOverIt)
{
    enum class Over { Nothing, Picker, Menu };
    struct Case {
        const char* what;
        std::uint32_t key;
        Over over;
    };
    const Case cases[] = {
        {"F4 on the screen", ui::kVkF4, Over::Nothing},
        {"End on the screen", ui::kVkEnd, Over::Nothing},
        {"F4 on a picker over it", ui::kVkF4, Over::Picker},
        {"End on a picker over it", ui::kVkEnd, Over::Picker},
        {"F4 on a menu open on it", ui::kVkF4, Over::Menu},
        {"End on a menu open on it", ui::kVkEnd, Over::Menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture fixture(5000);
        registryWriteDword(u"HardKey", u"102", ui::kVkF4);
        InboxAndSent inbox(fixture);
        ASSERT_NO_FATAL_FAILURE(inbox.show());
        ui::ScreenDriver driver(fixture.app->threadId());
        const auto menuShown = [&] {
            const std::vector<std::string> lines = driver.activeSnapshot();
            return std::find(lines.begin(), lines.end(), "menu:") != lines.end();
        };
        PickerHost* host = nullptr;
        ui::setFrontEndPresent(c.over != Over::Nothing);
        if (c.over == Over::Picker) {
            ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
                host = new PickerHost();
                const bool made = host->create(u"PickerHost", u"");
                host->show(false);
                CWinTSLayoutWindow* screen = fixture.app->application()->layoutWindow(0);
                host->owner = screen ? screen->handle() : 0;
                return std::int64_t {made && screen};
            }).value_or(0));
            ui::postMessage(host->handle(), ui::kWmApp, 0, 0);
            fixture.settle();
            ASSERT_EQ(driver.activeSnapshot().front(), "== Contacts ==");
        }
        if (c.over == Over::Menu) {
            ASSERT_TRUE(openMenuOnTheFocus(fixture));
            ASSERT_TRUE(menuShown()) << testing::PrintToString(driver.activeSnapshot());
        }
        driver.key(c.key);
        fixture.settle();
        EXPECT_EQ(inbox.job.actions,
            std::vector<std::uint32_t> {layoutEventId(kLayoutMenuList, kLayoutActionExit)});
        EXPECT_FALSE(menuShown()) << testing::PrintToString(driver.activeSnapshot());
        if (host) {
            EXPECT_EQ(host->answers, std::vector<int> {-1}) << "the pick cancelled";
            ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
                delete host;
                return std::int64_t {0};
            });
        }
        ui::setFrontEndPresent(false);
        inbox.release();
    }
}

// A menu open on a screen takes the keys before the screen: Down moves in
// the menu, Enter chooses in it (a menu list would select its row), and
// then the screen has the keys again.
TEST(WinTS, AMenuOpenOnAScreenTakesTheKeysBeforeIt)
{
    AppFixture fixture(5000);
    InboxAndSent inbox(fixture);
    ASSERT_NO_FATAL_FAILURE(inbox.show());
    ui::ScreenDriver driver(fixture.app->threadId());

    ui::setFrontEndPresent(true);
    ASSERT_TRUE(openMenuOnTheFocus(fixture));
    auto holds = [&](const std::string& line) {
        const std::vector<std::string> lines = driver.activeSnapshot();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    ASSERT_TRUE(holds("  > Add")) << testing::PrintToString(driver.activeSnapshot());
    driver.key(ui::kVkDown);
    fixture.settle();
    EXPECT_TRUE(holds("  > Remove")) << testing::PrintToString(driver.activeSnapshot());
    EXPECT_TRUE(holds("  > * Inbox")) << "the screen's row stays";
    driver.key(ui::kVkReturn);
    fixture.settle();
    EXPECT_FALSE(holds("menu:")) << "Remove chosen";
    inbox.expectNoKeyReachedIt();
    driver.key(ui::kVkDown);
    fixture.settle();
    EXPECT_TRUE(holds("  > * Sent")) << testing::PrintToString(driver.activeSnapshot());
    ui::setFrontEndPresent(false);
    inbox.release();
}

// The same while the configuration menu runs over the dialog: the menu's
// run ends with its owner, and its end touches nothing of the dialog.
TEST(WinTS, ADialogDestroyedWhileItsConfigurationMenuRunsIsLetGoUntouched)
{
    AppFixture fixture(5000);
    const ui::WindowHandle hidden = fixture.app->hiddenWindow();
    registryWrite(kLaunchSection, kLaunchClass, kLaunchClassPost);
    registryWrite(kLaunchSection, kLaunchTo, kLaunchConfigure);
    ui::ScreenDriver screen(fixture.app->threadId());
    fixture.launch();
    ASSERT_TRUE(configurationMenuShown(screen)) << testing::PrintToString(screen.activeSnapshot());
    ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        fixture.app->application()->destroy();
        return std::int64_t {0};
    }));
    fixture.settle();
    EXPECT_FALSE(configurationMenuShown(screen));
    EXPECT_EQ(fixture.dialogWindow(), 0u) << "the hub let the dialog go";
    if (!ui::windowFromHandle(fixture.clientOf()->window()))
        ui::postMessage(hidden, kWmMainShutdown, 0, 0);
}

// The dialog's window goes while its bottom screen runs inside it: the hub
// deletes the dialog in that run's loop, and the run's end must touch
// nothing of it (build-san: a use after free); the screen's layout goes
// back to the engine and the hub has let the dialog go.
TEST(WinTS, ADialogDestroyedWhileItsBottomScreenRunsIsLetGoUntouched)
{
    AppFixture fixture(5000);
    const ui::WindowHandle hidden = fixture.app->hiddenWindow();
    InboxAndSent inbox(fixture);
    inbox.show();
    ASSERT_TRUE(ui::callOnThreadWithin(fixture.app->threadId(), 2000, [&] {
        fixture.app->application()->destroy();
        return std::int64_t {0};
    }));
    fixture.settle();
    EXPECT_EQ(fixture.dialogWindow(), 0u) << "the hub let the dialog go";
    EXPECT_EQ(fixture.engine.releasedLayouts(), std::vector<CVXLLayout*> {&inbox.screen});
    if (!ui::windowFromHandle(fixture.clientOf()->window()))
        ui::postMessage(hidden, kWmMainShutdown, 0, 0);
}

} // namespace
