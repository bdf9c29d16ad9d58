#include "ui/WinTSDlg.h"
#include "engine/client/VXLUIRequest.h"
#include "engine/client/menu/GlobalMenuList.h"
#include "engine/client/menu/MenuTextEvent.h"
#include "engine/screens/layouts/VXLLayout.h"
#include "engine/screens/layouts/VXLLayoutAudio.h"
#include "engine/screens/layouts/VXLLayoutCaptureChoice.h"
#include "engine/screens/layouts/VXLLayoutMessageList.h"
#include "engine/screens/layouts/VXLLayoutMessageSummary.h"
#include "engine/screens/layouts/VXLLayoutThreadList.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Notification.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/ui/ScriptedEngine.h"
#include "ui/LaunchRequest.h"
#include "ui/WinTSClient.h"
#include "ui/WinTSFileSource.h"
#include "ui/WinTSMainMenu.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSStorage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// A layout of any type offering the actions given, in state 0.
class OfferingLayout : public CVXLLayout {
public:
    OfferingLayout(std::uint32_t type, std::vector<std::uint32_t> actions, ScreenOwnerJob* job)
        : CVXLLayout(type)
    {
        for (std::uint32_t action : actions)
            rows_.push_back(CVXLLayoutCommandRow {0, layoutEventId(type, action), kActionKindMenuItem, 795});
        setOwner(job);
    }
    const CVXLLayoutCommandRow* getCommandTable() const override { return rows_.data(); }
    std::uint32_t getCommandCount() const override { return static_cast<std::uint32_t>(rows_.size()); }

private:
    std::vector<CVXLLayoutCommandRow> rows_;
};

// A plain layout window that tells the test when it shows.
class ShownWindow : public CWinTSLayoutWindow {
public:
    ShownWindow(CVXLLayout* layout, const WinTSDialogLink& link, std::function<void(ShownWindow&)> shown)
        : CWinTSLayoutWindow(u"ShownWindow", layout, link)
        , shown_(std::move(shown))
    {
    }

protected:
    void onCreate() override
    {
        if (shown_)
            tessel::ui::postMessage(handle(), tessel::ui::kWmApp + 0x100, 0, 0);
    }
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == tessel::ui::kWmApp + 0x100) {
            shown_(*this);
            return 0;
        }
        if (message == kEndIfOpen) {
            if (wParam == 0) {
                *endedOpen_ = true;
                endDialog(-2);
            } else {
                tessel::ui::postMessage(handle(), kEndIfOpen, wParam - 1, 0);
            }
            return 0;
        }
        return CWinTSLayoutWindow::windowProc(message, wParam, lParam);
    }

public:
    // A window still open after `turns` turns of the queue ends with -2 and
    // says so, so a test never waits on it.
    void endIfOpenAfter(std::uint64_t turns, bool* endedOpen)
    {
        endedOpen_ = endedOpen;
        tessel::ui::postMessage(handle(), kEndIfOpen, turns, 0);
    }

private:
    static constexpr std::uint32_t kEndIfOpen = tessel::ui::kWmApp + 0x101;
    std::function<void(ShownWindow&)> shown_;
    bool* endedOpen_ = nullptr;
};

// Runs a configuration menu's steps inside its modal run, then ends one
// that is still open with -2, so a test never waits on it.
class MenuStepper : public ui::Window {
public:
    static constexpr std::uint32_t kStep = ui::kWmApp + 0x200;
    // Routed inputs and the commands they post take a few turns of the queue.
    static constexpr std::uint64_t kTurns = 20;

    std::function<void(CWinTSMainMenu&)> steps;
    CWinTSMainMenu* menu = nullptr;
    bool endedOpen = false;

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message != kStep)
            return Window::windowProc(message, wParam, lParam);
        if (wParam == kTurns + 1) {
            if (steps)
                steps(*menu);
        } else if (wParam == 0) {
            if (menu->inModalRun()) {
                endedOpen = true;
                menu->endDialog(-2);
            }
            return 0;
        }
        ui::postMessage(handle(), kStep, wParam - 1, 0);
        return 0;
    }
};

// The main dialog with windows for menu lists (type 10) only; each
// configuration menu it runs takes the next of `menuSteps`.
class TestDialog : public CWinTSDlg {
public:
    using CWinTSDlg::CWinTSDlg;
    std::function<void(ShownWindow&)> shown;
    std::vector<std::function<void(CWinTSMainMenu&)>> menuSteps;
    std::vector<int> menuResults;
    int menusEndedOpen = 0;

protected:
    int runConfigureMenu(CWinTSMainMenu& menu) override
    {
        MenuStepper stepper;
        stepper.create(u"MenuStepper", u"");
        stepper.show(false);
        stepper.menu = &menu;
        const std::size_t run = menuResults.size();
        if (run < menuSteps.size())
            stepper.steps = menuSteps[run];
        ui::postMessage(stepper.handle(), MenuStepper::kStep, MenuStepper::kTurns + 1, 0);
        const int result = CWinTSDlg::runConfigureMenu(menu);
        menusEndedOpen += stepper.endedOpen ? 1 : 0;
        menuResults.push_back(result);
        stepper.destroy();
        return result;
    }
    CWinTSLayoutWindow* createLayoutWindow(
        std::uint32_t type, tessel::ui::Window*, CVXLLayout* layout, const WinTSDialogLink& link) override
    {
        return type == kLayoutMenuList ? new ShownWindow(layout, link, shown) : nullptr;
    }
};

class DlgRecorder : public ui::Window {
public:
    std::vector<std::uint32_t> ids;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message >= ui::kWmApp)
            ids.push_back(message);
        return Window::windowProc(message, wParam, lParam);
    }
};

// The main dialog on this thread, the engine host thread over a scripted
// engine, the hidden window a recorder; a driven clock.
class DialogFixture {
public:
    explicit DialogFixture(std::vector<ScriptedEngine::Step> script = {})
        : engine(std::move(script))
    {
        root.writeDeviceConf("card.present = 0\n");
        kernel::driveClock(1000, 1'200'000'000);
        client = std::make_unique<CWinTSClient>(engine);
        hidden.create(u"Hidden", u"Tessel");
        client->SetWindow(hidden.handle(), kWmMainActivity, kWmMainShutdown, kWmMainDontRun);
        EXPECT_TRUE(client->createThread(false));
        dialog = std::make_unique<TestDialog>(*client, hidden.handle());
        EXPECT_TRUE(dialog->create());
        advance(1);
    }
    ~DialogFixture()
    {
        dialog.reset();
        client.reset();
        hidden.destroy();
        kernel::releaseClock();
    }

    void pump()
    {
        ui::Message message;
        while (ui::peekMessage(&message, true)) {
            if (message.id == ui::kWmQuit) {
                quits++;
                continue;
            }
            ui::dispatchMessage(message);
        }
    }
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            pump();
            auto queue = ui::MessageQueue::byId(client->threadId());
            if (queue && !client->loopEnded() && !client->engineEnded())
                queue->awaitIdle(2000);
            ui::Message message;
            if (!ui::peekMessage(&message, false))
                return;
        }
    }
    void advance(std::uint32_t ms)
    {
        kernel::advanceClock(ms);
        settle();
    }
    // Hands the dialog a request as the host thread does, and lets both
    // threads answer it.
    void request(CVXLUIRequest& r)
    {
        ui::postMessage(dialog->handle(), kWmMainActivity, reinterpret_cast<std::uintptr_t>(&r), 0);
        settle();
        advance(1);
    }

    TempDeviceRoot root;
    ScriptedEngine engine;
    std::unique_ptr<CWinTSClient> client;
    DlgRecorder hidden;
    std::unique_ptr<TestDialog> dialog;
    int quits = 0;
};

CVXLUIRequest* newRequest(UIRequestKind kind, CVXLLayout* layout = nullptr, CVXLLayout* replaced = nullptr)
{
    auto* request = new CVXLUIRequest(kind);
    request->setLayout(layout);
    request->setReplacedLayout(replaced);
    return request;
}

// The engine hands the dialog a request and waits for it to be taken: the
// dialog takes it when it reads it, and a dialog that goes with the request
// unread lets the engine go on (its window will never read it), whether the
// dialog is deleted or only its window is destroyed.
TEST(WinTSDlg, TheEngineGoesOnOnceTheDialogTookItsRequestOrWentWithoutIt)
{
    enum class Goes { No, Deleted, WindowDestroyed };
    const std::pair<const char*, Goes> cases[] = {
        {"the dialog takes it", Goes::No},
        {"the dialog goes first", Goes::Deleted},
        {"the dialog's window goes first", Goes::WindowDestroyed},
    };
    for (const auto& [what, goes] : cases) {
        SCOPED_TRACE(what);
        const bool dialogGoes = goes != Goes::No;
        DialogFixture fixture({{1, 50}, {1, 50, true}, {1, kernel::kWaitForever}});
        // The request is posted to the dialog; nothing here reads it yet.
        auto queue = ui::MessageQueue::byId(fixture.client->threadId());
        ASSERT_TRUE(queue);
        for (int ms = 0; ms < 200 && fixture.engine.requestsPopped == 0; ++ms) {
            kernel::advanceClock(1);
            queue->awaitIdle(2000);
        }
        ASSERT_EQ(fixture.engine.requestsPopped, 1);
        ASSERT_EQ(fixture.engine.ticks, 2);
        fixture.client->ArmTimer(1);
        kernel::advanceClock(1);
        ASSERT_TRUE(queue->awaitIdle(2000));
        EXPECT_EQ(fixture.engine.ticks, 2) << "the request is unread";
        if (goes == Goes::Deleted)
            fixture.dialog.reset();
        else if (goes == Goes::WindowDestroyed)
            fixture.dialog->destroy();
        // The take (or the dialog's going) kicks the engine; its timer is due 1 ms on.
        fixture.settle();
        fixture.advance(1);
        EXPECT_GT(fixture.engine.ticks, 2) << "the engine went on";
        EXPECT_EQ(
            fixture.root.readFile("log/ui.log").find("the window went before it took its screen request")
                != std::string::npos,
            dialogGoes);
    }
}

// A dialog that goes without its close, deleted or its window destroyed by
// whoever holds it, leaves the host no dead window to post to: the engine's
// messages go to the hidden window again, and the engine's end reaches it.
// A window destroyed while its dialog lives on also tells the hub, as its
// close would, so that the hub lets the dialog go.
TEST(WinTSDlg, ADialogGoneWithoutItsCloseLeavesTheEnginesEndToTheHiddenWindow)
{
    enum class Goes { Deleted, WindowDestroyed };
    struct Case {
        const char* what;
        Goes goes;
        long returnsToMenu;
    };
    const Case cases[] = {
        {"deleted", Goes::Deleted, 0},
        {"its window destroyed", Goes::WindowDestroyed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture fixture;
        fixture.engine.endsOnShutdown = true;
        ASSERT_EQ(fixture.client->window(), fixture.dialog->handle());
        if (c.goes == Goes::Deleted)
            fixture.dialog.reset();
        else
            fixture.dialog->destroy();
        fixture.settle();
        EXPECT_EQ(fixture.client->window(), fixture.hidden.handle());

        auto host = ui::MessageQueue::byId(fixture.client->threadId());
        ASSERT_TRUE(host);
        fixture.client->postThreadMessage(kMsgShutdown, 0, 0);
        for (int ms = 0; ms < 200 && !fixture.client->engineEnded(); ++ms) {
            kernel::advanceClock(1);
            host->awaitIdle(50);
        }
        ASSERT_TRUE(fixture.client->engineEnded());
        // Its thread has posted all it had to once it has ended.
        ASSERT_TRUE(fixture.client->join());
        fixture.settle();
        const std::vector<std::uint32_t>& ids = fixture.hidden.ids;
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kWmMainShutdown), 1) << "the engine's end was heard";
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kWmReturnToMenu), c.returnsToMenu);
        const std::string log = fixture.root.readFile("log/ui.log");
        EXPECT_EQ(log.find("no window took message"), std::string::npos) << log;
    }
}

// What the outbound queue reads of a voice memo it copies.
struct DlgMemoReader : CVXLOemXferReader {
    void data(const std::uint8_t* bytes, std::uint32_t count) override
    {
        received.append(reinterpret_cast<const char*>(bytes), count);
    }
    void status(std::int32_t code) override { last = code; }
    std::string received;
    std::int32_t last = 0;
};

struct DlgMemoOpened : CVXLCallback {
    void call(std::uint32_t value) override { answer = static_cast<std::int32_t>(value); }
    std::int32_t answer = -1;
};

// A memo sent with a message is copied by the outbound queue later, from the
// source the composer handed it, even after the composer has ended. The
// dialog deleted meanwhile clears its temporary files, but not one still
// held: the queue reads it whole, and it goes once the queue lets it go.
// Those no longer handed over go with the dialog as before.
TEST(WinTSDlg, ADeletedDialogLeavesTheMemoTheEngineStillReadsUntilItIsDone)
{
    DialogFixture fixture;
    registryWrite(u"Path", u"TempStore", u"!\\Temp");
    std::u16string memo = NextTempFileName();
    memo.replace(memo.size() - 4, 4, u".wav");
    const std::string memoFile = "Temp/" + kernel::wideToUtf8(memo.substr(memo.rfind(u'\\') + 1));
    const std::string bytes = "RIFF" + std::string(3000, 'v');
    ASSERT_TRUE(fixture.root.writeFile(memoFile, bytes));
    ASSERT_TRUE(fixture.root.writeFile("Temp/WTS9990.wav", "removed memo"));
    ASSERT_TRUE(fixture.root.writeFile("Temp/WTS9991.tmp", "picture"));
    auto held = std::make_unique<CWinTSFileSource>(memo);

    fixture.dialog.reset();
    fixture.settle();
    EXPECT_FALSE(fixture.root.exists("Temp/WTS9990.wav"));
    EXPECT_FALSE(fixture.root.exists("Temp/WTS9991.tmp"));
    ASSERT_TRUE(fixture.root.exists(memoFile)) << "the engine has yet to copy it";
    DlgMemoOpened opened;
    held->open(&opened);
    EXPECT_EQ(opened.answer, 0);
    DlgMemoReader reader;
    for (int i = 0; i < 10 && reader.last == CVXLOemXferSource::kReadMore; ++i)
        held->read(&reader, 1024);
    EXPECT_EQ(reader.last, CVXLOemXferSource::kReadEnd);
    EXPECT_EQ(reader.received, bytes);

    held.reset();
    EXPECT_FALSE(fixture.root.exists(memoFile)) << "let go after the clean-up, it goes then";
}

TEST(WinTSDlg, EveryRequestIsAnsweredAndTheEngineStepsOn)
{
    constexpr std::uint32_t kBack = kLayoutActionBack;
    constexpr std::uint32_t kExit = kLayoutActionExit;
    constexpr std::uint32_t kContinue = kLayoutActionContinue;
    struct Case {
        const char* what;
        UIRequestKind kind;
        std::uint32_t type;
        std::vector<std::uint32_t> offered;
        std::uint32_t submitted; // 0: none
        bool released;
        CVXLLayout* engineLayout = nullptr; // else a layout offering the actions given
    };
    // The engine's own list screens, in states that offer different keys.
    auto inState = [](CVXLLayout& layout, std::uint32_t state) {
        layout.setState(state);
        return &layout;
    };
    CVXLLayoutMessageList inbox, pending, thread;
    CVXLLayoutMessageSummary stored, charged;
    CVXLLayoutThreadList threads;
    CVXLLayoutAudio audio;
    CVXLLayoutCaptureChoice capture;
    const Case cases[] = {
        {"a media browser goes on", kUIRequestNewLayout, 7, {kBack, kContinue}, 0x70067, false},
        {"a message list goes back", kUIRequestNewLayout, 11, {kBack, kExit}, 0xB0065, false},
        {"a message summary goes back", kUIRequestNewLayout, 13, {kBack}, 0xD0065, false},
        {"a thread list goes back", kUIRequestNewLayout, 14, {kBack}, 0xE0065, false},
        {"a message view has no window yet: back", kUIRequestNewLayout, 15, {kExit, kBack}, 0xF0065, false},
        {"without Back: Exit", kUIRequestNewLayout, 13, {kExit}, 0xD0066, false},
        {"a layout type with no window at all", kUIRequestNewLayout, 9, {kBack}, 0x90065, false},
        {"offering neither: released", kUIRequestNewLayout, 14, {kContinue}, 0, true},
        {"an updated layout without a window", kUIRequestUpdatedLayout, 13, {kBack}, 0, false},
        {"a release without a window", kUIRequestReleaseLayout, 13, {kBack}, 0, true},
        {"a text message request", kUIRequestSmsMessage, 13, {}, 0, false},
        {"a printer request", kUIRequestSendToPrinter, 13, {}, 0, false},
        {"a kind outside the list", static_cast<UIRequestKind>(42), 13, {}, 0, false},
        {"the engine's inbox goes back", kUIRequestNewLayout, 11, {}, 0xB0065, false, inState(inbox, 0)},
        {"its pending box goes back", kUIRequestNewLayout, 11, {}, 0xB0065, false,
            inState(pending, CVXLLayoutMessageList::kPendingState)},
        {"its thread of messages goes back", kUIRequestNewLayout, 11, {}, 0xB0065, false,
            inState(thread, CVXLLayoutMessageList::kThreadState)},
        {"its stored message's summary goes back", kUIRequestNewLayout, 13, {}, 0xD0065, false,
            inState(stored, 0)},
        {"its summary awaiting consent goes back", kUIRequestNewLayout, 13, {}, 0xD0065, false,
            inState(charged, 2)},
        {"its thread list without threads goes back", kUIRequestNewLayout, 14, {}, 0xE0065, false,
            inState(threads, 0)},
        {"its inbox updated without a window", kUIRequestUpdatedLayout, 11, {}, 0, false, inState(inbox, 0)},
        {"its thread list released without a window", kUIRequestReleaseLayout, 14, {}, 0, true,
            inState(threads, 0)},
        // The audio screen's keys carry 0x87, not its type.
        {"its audio screen goes back by its own key", kUIRequestNewLayout, 1, {}, 0x870065, false, &audio},
        {"its capture choice goes back", kUIRequestNewLayout, 8, {}, 0x80065, false, &capture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture fixture;
        ScreenOwnerJob job {1};
        OfferingLayout offering(c.type, c.offered, &job);
        CVXLLayout& layout = c.engineLayout ? *c.engineLayout : offering;
        layout.setOwner(&job);
        ASSERT_EQ(layout.layoutType(), c.type);
        CVXLUIRequest* request = newRequest(c.kind, &layout);
        const int ticks = fixture.engine.ticks;
        fixture.request(*request);
        delete request;
        EXPECT_EQ(job.actions,
            c.submitted ? std::vector<std::uint32_t> {c.submitted} : std::vector<std::uint32_t> {});
        EXPECT_EQ(fixture.engine.releasedLayouts(),
            c.released ? std::vector<CVXLLayout*> {&layout} : std::vector<CVXLLayout*> {});
        EXPECT_GT(fixture.engine.ticks, ticks) << "the engine was kicked";
        EXPECT_EQ(fixture.dialog->top(), -1);
    }
}

TEST(WinTSDlg, AReplacementHoldsBothScreensThenTheyAreReleased)
{
    DialogFixture fixture;
    ScreenOwnerJob job {1};
    OfferingLayout first(10, {kLayoutActionBack}, &job);
    OfferingLayout second(10, {kLayoutActionBack}, &job);
    std::unique_ptr<CVXLUIRequest> show(newRequest(kUIRequestNewLayout, &first));
    std::unique_ptr<CVXLUIRequest> replace(newRequest(kUIRequestReplaceLayout, &second, &first));
    std::unique_ptr<CVXLUIRequest> release(newRequest(kUIRequestReleaseLayout, &second));
    int topWhileBoth = -2;
    std::vector<CVXLLayout*> releasedWhileBoth {nullptr};
    fixture.dialog->shown = [&](ShownWindow& window) {
        if (window.layout() == &first) {
            EXPECT_TRUE(fixture.dialog->visible());
            ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                reinterpret_cast<std::uintptr_t>(replace.get()), 0);
            return;
        }
        topWhileBoth = fixture.dialog->top();
        releasedWhileBoth = fixture.engine.releasedLayouts();
        ui::postMessage(
            fixture.dialog->handle(), kWmMainActivity, reinterpret_cast<std::uintptr_t>(release.get()), 0);
    };
    fixture.request(*show);
    EXPECT_EQ(topWhileBoth, 1) << "the new screen opens before the old one goes";
    EXPECT_TRUE(releasedWhileBoth.empty());
    EXPECT_EQ(fixture.dialog->top(), -1);
    EXPECT_EQ(fixture.engine.releasedLayouts(), (std::vector<CVXLLayout*> {&second, &first}));
    EXPECT_EQ(first.view(), nullptr);
    EXPECT_EQ(second.view(), nullptr);

    // Ended without an EXIT: the dialog hides after a second with no new screen.
    EXPECT_TRUE(fixture.dialog->visible());
    fixture.advance(998);
    EXPECT_TRUE(fixture.dialog->visible());
    fixture.advance(1);
    EXPECT_FALSE(fixture.dialog->visible());
    EXPECT_TRUE(fixture.dialog->exists()) << "hidden, not closed";
}

// The engine releases a screen that another covers: the dialog takes the
// request, but the covered window ends only with the one above it, when a
// key ends that. The engine's timer (a retry, a save) must run when it is
// due meanwhile, not wait for that key.
TEST(WinTSDlg, TheEnginesTimerRunsWhileItsReleaseOfACoveredScreenWaits)
{
    constexpr std::uint32_t kRetryMs = 50;
    DialogFixture fixture;
    ScreenOwnerJob job {1};
    OfferingLayout covered(10, {kLayoutActionBack}, &job);
    OfferingLayout above(10, {kLayoutActionBack}, &job);
    std::unique_ptr<CVXLUIRequest> showCovered(newRequest(kUIRequestNewLayout, &covered));
    std::unique_ptr<CVXLUIRequest> showAbove(newRequest(kUIRequestNewLayout, &above));
    std::unique_ptr<CVXLUIRequest> release(newRequest(kUIRequestReleaseLayout, &covered));
    int popped = -1;
    std::vector<int> ticksWhileCovered;
    fixture.dialog->shown = [&](ShownWindow& window) {
        if (window.layout() == &covered) {
            ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                reinterpret_cast<std::uintptr_t>(showAbove.get()), 0);
            return;
        }
        // The engine hands out the release, then waits for its retry timer.
        fixture.engine.handed = release.get();
        fixture.engine.rescript({{1, 0, true}, {1, kRetryMs}});
        fixture.client->ArmTimer(1);
        fixture.advance(1);
        popped = fixture.engine.requestsPopped;
        const int handedAt = fixture.engine.ticks;
        for (std::uint32_t ms : {1u, kRetryMs, kRetryMs})
            fixture.advance(ms);
        ticksWhileCovered.push_back(fixture.engine.ticks - handedAt);
        window.endDialog(0);
    };
    fixture.request(*showCovered);
    EXPECT_EQ(popped, 1);
    EXPECT_EQ(ticksWhileCovered, std::vector<int> {3})
        << "one step frees the request, then the retry timer runs twice, with no key";
    EXPECT_EQ(fixture.dialog->top(), -1);
    EXPECT_EQ(fixture.engine.releasedLayouts(), (std::vector<CVXLLayout*> {&above, &covered}));
}

// A launch while a screen runs submits its Exit; the engine's job may end,
// letting go of the layout's view, before its release reaches the dialog.
// Either way the window ends and the dialog returns to the main menu.
TEST(WinTSDlg, ALaunchsExitEndsTheScreenAlsoWhenItsJobLetGoFirst)
{
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the view let go of first" : "the view kept");
        DialogFixture fixture;
        ScreenOwnerJob job {1};
        OfferingLayout layout(10, {kLayoutActionExit}, &job);
        std::unique_ptr<CVXLUIRequest> show(newRequest(kUIRequestNewLayout, &layout));
        std::unique_ptr<CVXLUIRequest> release(newRequest(kUIRequestReleaseLayout, &layout));
        bool endedOpen = false;
        fixture.dialog->shown = [&](ShownWindow& window) {
            ui::postMessage(fixture.dialog->handle(), kMsgLaunchExit, 0, 1);
            fixture.pump();
            if (letGo)
                layout.detachView();
            ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                reinterpret_cast<std::uintptr_t>(release.get()), 0);
            window.endIfOpenAfter(20, &endedOpen);
        };
        fixture.request(*show);
        EXPECT_FALSE(endedOpen) << "the release ended the window";
        EXPECT_EQ(job.actions, std::vector<std::uint32_t> {layoutEventId(10, kLayoutActionExit)});
        EXPECT_EQ(fixture.dialog->top(), -1);
        EXPECT_EQ(fixture.engine.releasedLayouts(), std::vector<CVXLLayout*> {&layout});
        EXPECT_EQ(layout.view(), nullptr);
        EXPECT_EQ(std::count(fixture.hidden.ids.begin(), fixture.hidden.ids.end(), kWmReturnToMenu), 1)
            << "returned to the main menu";
        EXPECT_EQ(fixture.root.readFile("log/ui.log").find("Assert"), std::string::npos)
            << fixture.root.readFile("log/ui.log");
    }
}

// Ctrl-C while a screen runs: the engine ends, and its layouts with it,
// before the program's quit ends the window's modal run. The dialog then
// neither touches the layout (its view is left as it was) nor hands it back
// to the ended engine.
TEST(WinTSDlg, AScreenEndedByTheQuitAfterTheEngineEndedIsNotHandedBack)
{
    DialogFixture fixture;
    fixture.engine.endsOnShutdown = true;
    ScreenOwnerJob job {1};
    OfferingLayout layout(10, {kLayoutActionBack}, &job);
    std::unique_ptr<CVXLUIRequest> show(newRequest(kUIRequestNewLayout, &layout));
    const void* viewAtTheEnd = nullptr;
    fixture.dialog->shown = [&](ShownWindow&) {
        fixture.client->postThreadMessage(kMsgShutdown, 0, 0);
        for (int turn = 0; turn < 20 && !fixture.client->engineEnded(); ++turn)
            fixture.advance(1);
        viewAtTheEnd = layout.view();
        ui::postQuitMessage(0);
    };
    fixture.request(*show);
    EXPECT_TRUE(fixture.client->engineEnded());
    EXPECT_EQ(fixture.dialog->top(), -1);
    ASSERT_NE(viewAtTheEnd, nullptr);
    EXPECT_EQ(layout.view(), viewAtTheEnd) << "the ended engine's layout was touched";
    EXPECT_TRUE(fixture.engine.releasedLayouts().empty());
}

// The dialog's window destroyed while screens are open on it, by whoever
// holds it: every open screen ends, and its layout goes back to the engine
// as when the screen ends, the top one first, with no window left holding
// it.
TEST(WinTSDlg, ADialogDestroyedWithScreensOpenHandsTheirLayoutsBack)
{
    DialogFixture fixture;
    ScreenOwnerJob job {1};
    OfferingLayout first(10, {kLayoutActionBack}, &job);
    OfferingLayout second(10, {kLayoutActionBack}, &job);
    std::unique_ptr<CVXLUIRequest> show(newRequest(kUIRequestNewLayout, &first));
    std::unique_ptr<CVXLUIRequest> showSecond(newRequest(kUIRequestNewLayout, &second));
    bool endedOpen = false;
    fixture.dialog->shown = [&](ShownWindow& window) {
        window.endIfOpenAfter(40, &endedOpen);
        if (window.layout() == &first) {
            ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                reinterpret_cast<std::uintptr_t>(showSecond.get()), 0);
            return;
        }
        fixture.dialog->destroy();
    };
    fixture.request(*show);
    fixture.settle();
    EXPECT_FALSE(endedOpen) << "the windows ended with the dialog";
    EXPECT_EQ(fixture.engine.releasedLayouts(), (std::vector<CVXLLayout*> {&second, &first}));
    for (const OfferingLayout* layout : {&first, &second}) {
        EXPECT_EQ(layout->view(), nullptr);
        EXPECT_FALSE(layout->isViewHeld()) << "a window still holds it";
    }
    EXPECT_EQ(fixture.dialog->top(), -1);
    EXPECT_TRUE(job.actions.empty());
    const std::string log = fixture.root.readFile("log/ui.log");
    EXPECT_EQ(log.find("no window took message"), std::string::npos) << log;
    EXPECT_EQ(log.find("Assert"), std::string::npos) << log;
}

// Reads a layout's view when its message comes.
class DlgViewProbe : public ui::Window {
public:
    static constexpr std::uint32_t kRead = ui::kWmApp + 0x400;
    CVXLLayout* layout = nullptr;
    const void* seen = &seen;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kRead)
            seen = layout->view();
        return Window::windowProc(message, wParam, lParam);
    }
};

// A screen's window is deleted as its run ends, and its end reaches the
// dialog later: what comes in between (the engine's update of the layout)
// finds no window for the layout, not the deleted one.
TEST(WinTSDlg, AnEndedScreensWindowIsNoLongerItsLayoutsView)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a screen over another" : "the bottom screen");
        DialogFixture fixture;
        ScreenOwnerJob job {1};
        OfferingLayout below(10, {kLayoutActionBack}, &job);
        OfferingLayout ending(10, {kLayoutActionBack}, &job);
        std::unique_ptr<CVXLUIRequest> showBelow(newRequest(kUIRequestNewLayout, &below));
        std::unique_ptr<CVXLUIRequest> showEnding(newRequest(kUIRequestNewLayout, &ending));
        std::unique_ptr<CVXLUIRequest> update(newRequest(kUIRequestUpdatedLayout, &ending));
        DlgViewProbe probe;
        probe.create(u"DlgViewProbe", u"");
        probe.show(false);
        probe.layout = &ending;
        bool belowEndedOpen = false;
        fixture.dialog->shown = [&](ShownWindow& window) {
            if (window.layout() == &below) {
                window.endIfOpenAfter(40, &belowEndedOpen);
                ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                    reinterpret_cast<std::uintptr_t>(showEnding.get()), 0);
                return;
            }
            ui::postMessage(
                fixture.dialog->handle(), kWmMainActivity, reinterpret_cast<std::uintptr_t>(update.get()), 0);
            ui::postMessage(probe.handle(), DlgViewProbe::kRead, 0, 0);
            window.endDialog(0);
        };
        fixture.request(nested ? *showBelow : *showEnding);
        fixture.settle();
        EXPECT_EQ(probe.seen, nullptr) << "the deleted window was still the layout's view";
        EXPECT_EQ(fixture.dialog->top(), -1);
        EXPECT_EQ(fixture.engine.releasedLayouts().front(), &ending);
        EXPECT_FALSE(ending.isViewHeld());
        probe.destroy();
    }
}

// Runs its task when its message comes, in the order of the queue.
class DlgQueuedTask : public ui::Window {
public:
    static constexpr std::uint32_t kRun = ui::kWmApp + 0x401;
    std::function<void()> task;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kRun && task)
            task();
        return Window::windowProc(message, wParam, lParam);
    }
};

// What the dialog takes between a screen's window being deleted and its end
// (a key, a launch's exit, the engine's release or a new screen, the
// dialog's own end) reaches only live windows: a new screen runs over the
// nearest live one, else as the bottom one, and every layout goes back to
// the engine once, with no window left holding it.
TEST(WinTSDlg, WhatComesAsAScreensWindowEndsReachesOnlyLiveWindows)
{
    enum class Gap { Key, Char, LaunchExit, Release, NewScreen, DialogGone };
    struct Case {
        const char* name;
        Gap gap;
    };
    const Case cases[] = {
        {"a key", Gap::Key},
        {"a character", Gap::Char},
        {"a launch's exit", Gap::LaunchExit},
        {"the engine's release", Gap::Release},
        {"a new screen", Gap::NewScreen},
        {"the dialog's end", Gap::DialogGone},
    };
    for (const Case& c : cases) {
        for (const bool nested : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nested ? ", a screen over another" : ", the bottom screen"));
            DialogFixture fixture;
            ScreenOwnerJob job {1};
            OfferingLayout below(10, {kLayoutActionBack}, &job);
            OfferingLayout ending(10, {kLayoutActionBack}, &job);
            OfferingLayout next(10, {kLayoutActionBack}, &job);
            std::unique_ptr<CVXLUIRequest> showBelow(newRequest(kUIRequestNewLayout, &below));
            std::unique_ptr<CVXLUIRequest> showEnding(newRequest(kUIRequestNewLayout, &ending));
            std::unique_ptr<CVXLUIRequest> showNext(newRequest(kUIRequestNewLayout, &next));
            std::unique_ptr<CVXLUIRequest> release(newRequest(kUIRequestReleaseLayout, &ending));
            DlgQueuedTask caller;
            caller.create(u"DlgQueuedTask", u"");
            caller.show(false);
            caller.task = [&] {
                if (c.gap == Gap::Key)
                    fixture.dialog->ForwardKeyDown(13);
                else if (c.gap == Gap::Char)
                    fixture.dialog->ForwardChar('a');
                else
                    fixture.dialog->destroy();
            };
            bool nextShown = false;
            bool belowLeftOpen = false;
            bool nextLeftOpen = false;
            fixture.dialog->shown = [&](ShownWindow& window) {
                if (window.layout() == &below) {
                    window.endIfOpenAfter(150, &belowLeftOpen);
                    ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                        reinterpret_cast<std::uintptr_t>(showEnding.get()), 0);
                    return;
                }
                if (window.layout() == &next) {
                    nextShown = true;
                    window.endIfOpenAfter(30, &nextLeftOpen);
                    return;
                }
                const auto activity = [&](CVXLUIRequest& request) {
                    ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                        reinterpret_cast<std::uintptr_t>(&request), 0);
                };
                if (c.gap == Gap::LaunchExit)
                    ui::postMessage(fixture.dialog->handle(), kMsgLaunchExit, 0, 1);
                else if (c.gap == Gap::Release)
                    activity(*release);
                else if (c.gap == Gap::NewScreen)
                    activity(*showNext);
                else
                    ui::postMessage(caller.handle(), DlgQueuedTask::kRun, 0, 0);
                window.endDialog(0);
            };
            fixture.request(nested ? *showBelow : *showEnding);
            fixture.settle();
            std::vector<CVXLLayout*> released {&ending};
            if (c.gap == Gap::NewScreen)
                released.push_back(&next);
            if (nested)
                released.push_back(&below);
            EXPECT_EQ(fixture.engine.releasedLayouts(), released);
            EXPECT_EQ(nextShown, c.gap == Gap::NewScreen);
            for (const OfferingLayout* layout : {&below, &ending, &next}) {
                EXPECT_EQ(layout->view(), nullptr);
                EXPECT_FALSE(layout->isViewHeld()) << "a window still holds it";
            }
            EXPECT_EQ(fixture.dialog->top(), -1);
            EXPECT_TRUE(job.actions.empty());
            const std::string log = fixture.root.readFile("log/ui.log");
            EXPECT_EQ(log.find("Assert"), std::string::npos) << log;
            caller.destroy();
        }
    }
}
TEST(WinTSDlg, AThirtyFirstLayoutIsReleasedAtOnce)
{
    DialogFixture fixture;
    ScreenOwnerJob job {1};
    std::vector<std::unique_ptr<OfferingLayout>> layouts;
    std::vector<std::unique_ptr<CVXLUIRequest>> requests;
    for (int i = 0; i < 31; ++i) {
        layouts.push_back(
            std::make_unique<OfferingLayout>(10, std::vector<std::uint32_t> {kLayoutActionBack}, &job));
        requests.emplace_back(newRequest(kUIRequestNewLayout, layouts.back().get()));
    }
    std::vector<std::unique_ptr<CVXLUIRequest>> releases;
    int shown = 0;
    int deepest = -1;
    fixture.dialog->shown = [&](ShownWindow&) {
        ++shown;
        deepest = std::max(deepest, fixture.dialog->top());
        ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
            reinterpret_cast<std::uintptr_t>(requests[shown].get()), 0);
        if (shown < 30)
            return;
        // The 31st is answered; then every screen is released from the top.
        for (int i = 29; i >= 0; --i) {
            releases.emplace_back(newRequest(kUIRequestReleaseLayout, layouts[i].get()));
            ui::postMessage(fixture.dialog->handle(), kWmMainActivity,
                reinterpret_cast<std::uintptr_t>(releases.back().get()), 0);
        }
    };
    fixture.request(*requests[0]);
    EXPECT_EQ(shown, 30);
    EXPECT_EQ(deepest, 29);
    const std::vector<CVXLLayout*> released = fixture.engine.releasedLayouts();
    ASSERT_EQ(released.size(), 31u);
    EXPECT_EQ(released[0], layouts[30].get()) << "the 31st went back first, without a window";
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(released[1 + i], layouts[29 - i].get());
    EXPECT_EQ(fixture.dialog->top(), -1);
    EXPECT_TRUE(job.actions.empty());
}

TEST(WinTSDlg, ReturnToMenuRunsTheExitCommandCleansTheInboxAndCloses)
{
    DialogFixture fixture;
    // The exit command's program: writes its arguments, one a line, whole
    // under another name first, so the file the test waits for is complete.
    fixture.root.writeFile("windows/script",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + fixture.root.hostPath("args.tmp") + "' && mv '"
            + fixture.root.hostPath("args.tmp") + "' '" + fixture.root.hostPath("args.txt") + "'\n");
    ::chmod(fixture.root.hostPath("windows/script").c_str(), 0755);
    const std::string inbox = fixture.root.hostPath("mapi/SMS/Inbox");
    fixture.root.makeFolder("mapi/SMS/Inbox");
    for (const char* kind : {"IPM.SMStext.Tessel", "IPM.SMSText.Tessel", "IPM.SMStext.Tessel",
             "IPM.SMStext.TesselX", "IPM.Note"}) {
        const TestCommandResult run
            = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/mapistore.py write '" + inbox
                + "' '{\"props\": [[\"001a001f\", \"" + kind + "\"]]}' 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
    }
    fixture.dialog->setExitCommand(u"\\windows\\script a b");
    std::unique_ptr<CVXLUIRequest> menu(newRequest(kUIRequestReturnToMenu));
    fixture.request(*menu);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fixture.root.exists("args.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fixture.root.readFile("args.txt"), "a\nb\n");
    const TestCommandResult list = testRunCommand(testPython()
        + " " TESSEL_SOURCE_DIR "/tests/peers/mapistore.py list '" + inbox + "' | cut -d' ' -f2 | sort 2>&1");
    EXPECT_EQ(list.output, "IPM.Note\nIPM.SMSText.Tessel\nIPM.SMStext.TesselX\n")
        << "only the exact class went";
    EXPECT_FALSE(fixture.dialog->exists()) << "the dialog closed itself";
    ASSERT_FALSE(fixture.hidden.ids.empty());
    EXPECT_EQ(fixture.hidden.ids.front(), kWmReturnToMenu);
    EXPECT_EQ(std::count(fixture.hidden.ids.begin(), fixture.hidden.ids.end(), kWmMainActivity), 0);
    EXPECT_EQ(fixture.client->window(), fixture.hidden.handle())
        << "engine messages go to the hidden window again";
}

// Takes the activities the global menu posts: the cool site's id of each.
class SiteRecorder : public CVXLEventHandler {
public:
    const char* name() const override { return "site recorder"; }
    void receive(CVXLEvent* event) override
    {
        if (auto* text = dynamic_cast<CMenuTextEvent*>(event))
            sites.push_back(text->text().c_str());
        if (event->heapAllocated())
            delete event;
    }
    std::vector<std::string> sites;
};

void keys(std::initializer_list<std::uint32_t> virtualKeys)
{
    for (std::uint32_t key : virtualKeys) {
        ui::postInput(ui::uiThreadId(), ui::kWmKeyDown, key, 0);
        ui::postInput(ui::uiThreadId(), ui::kWmKeyUp, key, 0);
    }
}

TEST(WinTSDlg, TheConfigurationMenuRunsAChosenSiteAndOpensAgainOnTheReturnToMain)
{
    using Steps = std::function<void(CWinTSMainMenu&)>;
    struct Case {
        const char* what;
        Steps steps;
        int result;
        std::vector<std::string> sites; // cool sites run
        bool closed; // the dialog closed itself
    };
    const Case cases[] = {
        {"Select on the second listed site runs Fun at its global position",
            [](CWinTSMainMenu&) {
                keys({ui::kVkDown, ui::kVkF1});
            },
            0xFE02, {"b"}, false},
        {"Options, Cancel",
            [](CWinTSMainMenu&) {
                keys({ui::kVkF2, ui::kVkDown, ui::kVkDown, ui::kVkReturn});
            },
            1, {}, true},
        {"the Back key: the framework's cancel", [](CWinTSMainMenu&) { keys({ui::kVkEscape}); }, 2, {}, true},
        {"a tap-and-hold is neither: the engine is kicked, the dialog stays",
            [](CWinTSMainMenu& menu) { menu.list()->tapAndHold(0); }, 0xFF01, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture fixture;
        SiteRecorder producer;
        CGlobalMenuList menu(&producer, nullptr);
        menu.addEntry("Inbox", kMenuEntryPlain, CGlobalMenuEntry::kOriginTable, 7);
        menu.addCoolSiteEntry("Site A", "a", "", "");
        menu.addCoolSiteEntry("Site B", "b", "", "");
        fixture.engine.menu = &menu;
        fixture.dialog->menuSteps = {c.steps, [](CWinTSMainMenu&) { keys({ui::kVkEscape}); }};

        fixture.dialog->LaunchToConfigure();
        fixture.settle();
        EXPECT_EQ(fixture.dialog->menuResults, std::vector<int> {c.result});
        EXPECT_EQ(fixture.dialog->menusEndedOpen, 0);
        EXPECT_EQ(producer.sites, c.sites);
        EXPECT_EQ(fixture.dialog->exists(), !c.closed);
        EXPECT_EQ(std::count(fixture.hidden.ids.begin(), fixture.hidden.ids.end(), kWmReturnToMenu),
            c.closed ? 1 : 0);
        if (c.closed)
            continue;
        const std::size_t built = fixture.engine.menusBuilt.size();
        EXPECT_EQ(fixture.engine.menusBuilt.front(), 15) << "the FUN menu";

        // The next return to main opens the menu again only after a choice.
        std::unique_ptr<CVXLUIRequest> back(newRequest(kUIRequestReturnToMenu));
        fixture.request(*back);
        const bool again = !c.sites.empty();
        EXPECT_EQ(fixture.dialog->menuResults.size(), again ? 2u : 1u);
        EXPECT_EQ(fixture.engine.menusBuilt.size(), built + (again ? 1 : 0));
        EXPECT_EQ(fixture.dialog->menusEndedOpen, 0);
        EXPECT_FALSE(fixture.dialog->exists()) << "closed by the Back key, or by the return itself";
        fixture.engine.menu = nullptr;
    }
}

// The menu opened again by a return to main leaves the engine running: a
// write the engine started before the return (its settings) goes on while
// the menu is up, not only once it ends.
TEST(WinTSDlg, TheEngineRunsWhileTheReopenedConfigurationMenuIsUp)
{
    DialogFixture fixture;
    SiteRecorder producer;
    CGlobalMenuList menu(&producer, nullptr);
    menu.addCoolSiteEntry("Site A", "a", "", "");
    fixture.engine.menu = &menu;
    int ticksWhileUp = -1;
    fixture.dialog->menuSteps = {[](CWinTSMainMenu&) { keys({ui::kVkF1}); },
        [&](CWinTSMainMenu&) {
            // The engine waits for no timer of its own: only a kick runs it.
            // The kick's timer is this thread's: its pump hands it on.
            const int before = fixture.engine.ticks;
            kernel::advanceClock(1);
            fixture.pump();
            if (auto queue = ui::MessageQueue::byId(fixture.client->threadId()))
                queue->awaitIdle(2000);
            ticksWhileUp = fixture.engine.ticks - before;
            keys({ui::kVkEscape});
        }};
    fixture.dialog->LaunchToConfigure();
    fixture.settle();
    ASSERT_EQ(producer.sites, std::vector<std::string> {"a"});
    // The run the choice asked for is over: the engine waits for nothing.
    fixture.advance(1);

    std::unique_ptr<CVXLUIRequest> back(newRequest(kUIRequestReturnToMenu));
    fixture.request(*back);
    ASSERT_EQ(fixture.dialog->menuResults.size(), 2u);
    EXPECT_GT(ticksWhileUp, 0);
    fixture.engine.menu = nullptr;
}

// A launch that comes after a cool site was chosen from the configuration
// menu ends the site's flow: the dialog returns to main by closing, so that
// the hub hands the launch on, and does not open the menu again, where the
// launch would wait until the user left it.
TEST(WinTSDlg, ALaunchAfterAChosenSiteClosesTheDialogInsteadOfReopeningTheMenu)
{
    DialogFixture fixture;
    SiteRecorder producer;
    CGlobalMenuList menu(&producer, nullptr);
    menu.addCoolSiteEntry("Site A", "a", "", "");
    fixture.engine.menu = &menu;
    fixture.dialog->menuSteps
        = {[](CWinTSMainMenu&) { keys({ui::kVkF1}); }, [](CWinTSMainMenu&) { keys({ui::kVkEscape}); }};
    fixture.dialog->LaunchToConfigure();
    fixture.settle();
    ASSERT_EQ(producer.sites, std::vector<std::string> {"a"});
    ASSERT_TRUE(fixture.dialog->exists());

    ui::postMessage(fixture.dialog->handle(), kMsgLaunchExit, 0, 1);
    fixture.settle();
    EXPECT_EQ(fixture.dialog->menuResults.size(), 1u) << "the menu was opened again";
    EXPECT_FALSE(fixture.dialog->exists());
    EXPECT_EQ(std::count(fixture.hidden.ids.begin(), fixture.hidden.ids.end(), kWmReturnToMenu), 1);
    fixture.engine.menu = nullptr;
}

// Takes what the screen shows when its message comes.
class Snapper : public ui::Window {
public:
    static constexpr std::uint32_t kSnap = ui::kWmApp + 0x300;
    std::vector<std::string> shown;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kSnap)
            shown = ui::activeFirstSnapshot();
        return Window::windowProc(message, wParam, lParam);
    }
};

std::u16string composeValue(const char16_t* name)
{
    std::u16string text;
    return registryRead(kLaunchSection, name, &text) ? text : u"(none)";
}

TEST(WinTSDlg, ALaunchRequestStartsItsFlowAndClearsWhatItUsed)
{
    constexpr int kNoPicker = -2;
    struct Case {
        const char* what;
        std::vector<std::pair<const char16_t*, std::u16string>> values;
        int pickerAnswer; // the row picked, -1 cancelled, kNoPicker: no picker expected
        std::vector<int> menusBuilt; // the global menus asked for
        std::vector<std::string> sites;
        std::u16string value; // the option's value
        std::uint32_t kind; // the launch kind it sets (0: none)
        std::string composed; // the line of log/compose.log
        bool closed;
    };
    const std::u16string picture = u"\\My Documents\\My Pictures\\a.jpg";
    const Case cases[] = {
        {"a lower-case class with a padded media path",
            {{kLaunchClass, u"ipm.smstext.tessel"}, {kLaunchMedia, u"  " + picture + u" \t"}}, kNoPicker, {4},
            {"0"}, picture, CWinTSLaunchHandler::kLaunchCompose, "", false},
        {"no media", {{kLaunchClass, u"IPM.SMSText.Tessel"}}, kNoPicker, {10}, {"0"}, u"",
            CWinTSLaunchHandler::kLaunchCompose, "", false},
        {"a media path that would leave the device root is ignored",
            {{kLaunchClass, u"IPM.SMSText.Tessel"}, {kLaunchMedia, u"\\..\\..\\etc\\passwd"}}, kNoPicker,
            {10}, {"0"}, u"", CWinTSLaunchHandler::kLaunchCompose, "", false},
        {"Configure opens the configuration menu (Back closes it)",
            {{kLaunchClass, u"IPM.SMSText.Post2Service"}, {kLaunchTo, u"Configure"}}, kNoPicker, {15}, {},
            u"", 0, "", true},
        {"configure in lower case opens nothing",
            {{kLaunchClass, u"IPM.SMSText.Post2Service"}, {kLaunchTo, u"configure"}}, kNoPicker, {}, {}, u"",
            0, "", false},
        {"post to service without media: the picked file",
            {{kLaunchClass, u"IPM.SMSText.Post2Service"}, {kLaunchTo, u""}}, 0, {4}, {"4"}, picture,
            CWinTSLaunchHandler::kLaunchPostToService, "", false},
        {"post to service, the picker cancelled", {{kLaunchClass, u"IPM.SMSText.Post2Service"}}, -1, {}, {},
            u"", CWinTSLaunchHandler::kLaunchPostToService, "", false},
        {"post to service with media", {{kLaunchClass, u"IPM.SMSText.Post2Service"}, {kLaunchMedia, picture}},
            kNoPicker, {4}, {"4"}, picture, CWinTSLaunchHandler::kLaunchPostToService, "", false},
        {"the phone's SMS composer with the subject and the text",
            {{kLaunchClass, u"IPM.SMSText"}, {kLaunchTo, u"+15550100"}, {kLaunchSubject, u"Hi"},
                {kLaunchText, u"See you"}},
            kNoPicker, {}, {}, u"", 0, "to=+15550100 subject=Hi body=See%20you account=SMS class=IPM.SMSText",
            true},
        {"an older writer's Subject:",
            {{kLaunchClass, u"IPM.SMSText"}, {kLaunchTo, u"a@b.example"}, {kLaunchOldSubject, u"Old"}},
            kNoPicker, {}, {}, u"", 0, "to=a@b.example subject=Old body= account=SMS class=IPM.SMSText",
            true},
        {"another class", {{kLaunchClass, u"IPM.Note"}}, kNoPicker, {}, {}, u"", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogFixture fixture;
        fixture.root.writeFile("My Documents/My Pictures/a.jpg", "jpeg");
        registryWrite(u"UIConfig", u"MediaFilter", u"*.jpg");
        SiteRecorder producer;
        CGlobalMenuList menu(&producer, nullptr);
        for (const char* id : {"0", "1", "2", "3", "4"})
            menu.addCoolSiteEntry((std::string("Site ") + id).c_str(), id, "", "");
        fixture.engine.menu = &menu;
        fixture.dialog->menuSteps = {[](CWinTSMainMenu&) { keys({ui::kVkEscape}); }};
        for (const auto& [name, value] : c.values)
            registryWrite(kLaunchSection, name, value);
        Snapper snapper;
        snapper.create(u"Snapper", u"");
        snapper.show(false);
        if (c.pickerAnswer != kNoPicker)
            ui::scriptPickerAnswer(c.pickerAnswer);

        const std::uint32_t kindBefore = CWinTSLaunchHandler::launchKind();
        const std::uint32_t before = kernel::tickCount();
        ui::postMessage(fixture.dialog->handle(), kMsgLaunch, 0, 1);
        ui::postMessage(snapper.handle(), Snapper::kSnap, 0, 0);
        fixture.settle();
        const std::uint32_t took = kernel::tickCount() - before;

        EXPECT_EQ(fixture.engine.menusBuilt, c.menusBuilt);
        EXPECT_EQ(producer.sites, c.sites);
        if (!c.sites.empty()) {
            EXPECT_EQ(fixture.client->menuValue(), c.value);
        }
        EXPECT_EQ(CWinTSLaunchHandler::launchKind(), c.kind ? c.kind : kindBefore)
            << "set only by the compose and post flows";
        if (c.pickerAnswer != kNoPicker) {
            ASSERT_FALSE(snapper.shown.empty());
            EXPECT_EQ(snapper.shown.front(), "== Select Image to Post ==");
        }
        EXPECT_EQ(fixture.root.readFile("log/compose.log"), c.composed.empty() ? "" : c.composed + "\n");
        if (!c.composed.empty()) {
            EXPECT_GE(took, CWinTSLaunchHandler::kSmsComposerDelayMs);
            for (const char16_t* name : {kLaunchClass, kLaunchTo, kLaunchSubject, kLaunchText})
                EXPECT_EQ(composeValue(name), u"") << "cleared";
        }
        // A media path used (given or picked) is cleared, and so is all of an SMS request.
        const bool hadMedia = c.values.size() > 1 && c.values[1].first == kLaunchMedia;
        const bool mediaCleared = hadMedia || c.pickerAnswer >= 0 || !c.composed.empty();
        EXPECT_EQ(composeValue(kLaunchMedia), mediaCleared ? u"" : u"(none)");
        EXPECT_EQ(fixture.dialog->exists(), !c.closed);
        fixture.engine.menu = nullptr;
        snapper.destroy();
    }
}

TEST(WinTSDlg, ALaunchsExitCommandIsUsedOnce)
{
    DialogFixture fixture;
    registryWrite(kLaunchSection, kLaunchExitCommand, u"\\windows\\x a b");
    ui::postMessage(fixture.dialog->handle(), kMsgLaunch, 0, 1);
    fixture.settle();
    EXPECT_EQ(fixture.dialog->exitCommand(), u"\\windows\\x a b");
    EXPECT_EQ(composeValue(kLaunchExitCommand), u"");
    ui::postMessage(fixture.dialog->handle(), kMsgLaunch, 0, 1);
    fixture.settle();
    EXPECT_EQ(fixture.dialog->exitCommand(), u"");
}

TEST(WinTSDlg, ARefusedSystemCheckShowsItsTextAndEndsTheProgram)
{
    DialogFixture fixture;
    fixture.root.writeDeviceConf("card.present = 0\nsystem.refuse = The phone is busy\n");
    ScreenOwnerJob job {1};
    OfferingLayout layout(13, {kLayoutActionBack}, &job);
    std::unique_ptr<CVXLUIRequest> show(newRequest(kUIRequestNewLayout, &layout));
    ui::postMessage(
        fixture.dialog->handle(), kWmMainActivity, reinterpret_cast<std::uintptr_t>(show.get()), 0);
    fixture.settle();
    EXPECT_EQ(fixture.quits, 1);
    EXPECT_NE(fixture.root.readFile("log/notify.log").find("The phone is busy"), std::string::npos);
    EXPECT_TRUE(job.actions.empty());
    ui::MessageQueue::current()->takeQuit();
}

} // namespace

namespace {

TEST(WinTSDlg, TheHeartbeatTurnsRedAndWhiteWithTheEngineSteps)
{
    TempDeviceRoot root;
    root.writeDeviceConf("card.present = 0\n");
    kernel::driveClock(1000, 1'200'000'000);
    {
        registryWriteDword(u"Debug", u"Heartbeat", 1);
        ScriptedEngine engine;
        CWinTSClient client(engine);
        CWinTSDlg dialog(client, 0);
        ASSERT_TRUE(dialog.create());
        dialog.show(true);
        ASSERT_TRUE(client.createThread(false));
        auto step = [&] {
            auto host = ui::MessageQueue::byId(client.threadId());
            host->awaitIdle(2000);
            const int before = engine.ticks;
            client.ArmTimer(1);
            kernel::advanceClock(1);
            ui::Message message;
            while (engine.ticks == before || !host->awaitIdle(20)) {
                while (ui::peekMessage(&message, true))
                    ui::dispatchMessage(message);
            }
        };
        auto marker = [&] {
            tessel::ui::Compositor compositor;
            compositor.compose();
            const ui::Rect at = dialog.shownAt();
            return ui::colorRef(compositor.frame().pixel(at.right - 3, at.top + 2));
        };
        EXPECT_EQ(client.heartbeatMark(), 2) << "white before the first step";
        step();
        EXPECT_EQ(marker(), ui::colorRef(ui::rgb(255, 0, 0)));
        step();
        EXPECT_EQ(marker(), ui::colorRef(ui::rgb(255, 255, 255)));
        dialog.destroy();
    }
    {
        // Off by default: the corner shows the dialog's own background.
        registryWriteDword(u"Debug", u"Heartbeat", 0);
        ScriptedEngine engine;
        CWinTSClient client(engine);
        EXPECT_EQ(client.heartbeatMark(), 0);
    }
    kernel::releaseClock();
}

} // namespace
