/*
 * Tests CWinTSLayoutChoiceSelection, the window over a CVXLLayoutChoiceSelection, through a
 * ChoiceScreen whose layout is owned by a recording ScreenOwnerJob. Each test drives the window by
 * list taps, keys, commands or a driven clock, then checks the event ids the job received. Tests
 * that wait on time take over the clock before a screen is made and release it after the screen is
 * destroyed; drain() dispatches queued messages so timers and posted steps run. The rules checked:
 * a time-out submits Continue once, and a pick submits Select then Continue and disables the
 * window until Refresh. Later picks are ignored, and a submission the engine refuses neither
 * reaches the dialog nor disables the window.
 */
#include "ui/Layouts/WinTSLayoutChoiceSelection.h"
#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/screens/layouts/VXLLayoutChoiceSelection.h"
#include "engine/screens/layouts/VXLLayoutProgressBar.h"
#include "platform/kernel/Clock.h"
#include "platform/ui/ListView.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/PostedStep.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/SubmissionRecorder.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/WinTSMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// Event ids the window submits to the job: kSelect for a picked row, kContinue to go on.
constexpr std::uint32_t kSelect = CWinTSLayoutChoiceSelection::kSelect;
constexpr std::uint32_t kContinue = CWinTSLayoutChoiceSelection::kContinue;
using Actions = std::vector<std::uint32_t>;

// Dispatches queued messages until the queue is empty; a kWmQuit is skipped rather than dispatched
// and does not end the loop.
void drain()
{
    ui::Message message;
    while (ui::peekMessage(&message, true)) {
        if (message.id != ui::kWmQuit)
            ui::dispatchMessage(message);
    }
}

// A choice screen of three choices ("Red", "Green", "Blue") unless given
// others, one of them marked selected when asked, with its time-out, over a
// recording job; its dialog, when given, is told of the submissions.
struct ChoiceScreen {
    explicit ChoiceScreen(std::uint32_t timeout, int marked = -1,
        const std::vector<std::string>& texts = {"Red", "Green", "Blue"}, ui::WindowHandle dialog = 0)
    {
        // Each text serves as both the choice's key and its shown text; only the index equal to
        // marked is selected, so -1 marks none.
        for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
            auto* choice = new CVXLChoiceElement;
            choice->setKey(texts[i].c_str());
            choice->setText(texts[i].c_str());
            if (i == marked)
                choice->setSelected(1);
            layout.addChoice(choice);
        }
        layout.setTitleText("Pick a colour");
        layout.setTimeout(timeout);
        // The job must own the layout for submissions to be taken; tests clear the owner later to
        // make the engine refuse them.
        layout.setOwner(&job);
        // The link gives the dialog handle, 0 for none, and the message ids used to tell it of
        // submitted actions, mapped actions and the layout's end.
        window = std::make_unique<CWinTSLayoutChoiceSelection>(
            &layout, WinTSDialogLink {dialog, kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded, 0});
        window->createModeless(u"Choice");
    }
    // The window is destroyed in the destructor body, while the layout and job members still
    // exist.
    ~ChoiceScreen() { window->destroy(); }

    ui::ListView& list()
    {
        // Finds the list child by its control id.
        return *dynamic_cast<ui::ListView*>(window->child(CWinTSLayoutChoiceSelection::kListControl));
    }
    // The command the window mapped Continue to.
    std::uint32_t continueCommand() const
    {
        // Action numbers start at 1, and an action's command is kFirstActionCommand plus its
        // number; 0 means Continue was not mapped.
        for (std::uint32_t n = 1; n <= window->actionCount(); ++n) {
            if (window->action(n).eventId == kContinue)
                return CWinTSLayout::kFirstActionCommand + n;
        }
        return 0;
    }

    CVXLLayoutChoiceSelection layout;
    ScreenOwnerJob job {3};
    std::unique_ptr<CWinTSLayoutChoiceSelection> window;
};

TEST(WinTSLayoutChoiceSelection, TheTimeOutContinuesOnceUnlessTheUserChoseFirst)
{
    TempDeviceRoot root;
    struct Case {
        const char* name;
        std::uint32_t timeout;
        int pickAtMs; // -1: the user picks nothing
        Actions atFourSeconds;
        Actions atTheEnd;
    };
    // 0x10005 behaves as 5 because only the low 16 bits count, 0 starts no timer, and a pick at 2
    // s submits Select and Continue with nothing added by the time-out.
    const Case cases[] = {
        {"a time-out of 5", 5, -1, {}, {kContinue}},
        {"the low 16 bits count", 0x10005, -1, {}, {kContinue}},
        {"no time-out", 0, -1, {}, {}},
        {"a pick before the time-out", 5, 2000, {kSelect, kContinue}, {kSelect, kContinue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is taken over before the screen is made so its timer runs on driven time; it
        // is released only after the screen's scope ends.
        kernel::driveClock(1000, 1'200'000'000);
        {
            ChoiceScreen screen(c.timeout);
            EXPECT_EQ(screen.window->timerRunning(), c.timeout != 0);
            // Eight 500 ms steps reach 4000 ms; a pickAtMs of -1 matches no step, so nothing is
            // tapped.
            for (int ms = 0; ms < 4000; ms += 500) {
                if (ms == c.pickAtMs)
                    screen.list().tap(1);
                kernel::advanceClock(500);
                drain();
            }
            EXPECT_EQ(screen.job.actions, c.atFourSeconds);
            // 4000 + 999 ms leaves the clock one millisecond short of the five-second time-out.
            kernel::advanceClock(999);
            drain();
            EXPECT_EQ(screen.job.actions, c.atFourSeconds) << "not before five seconds";
            // Sixty more seconds show that the time-out submits Continue once and never again.
            for (int i = 0; i < 60; ++i) {
                kernel::advanceClock(1000);
                drain();
            }
            EXPECT_EQ(screen.job.actions, c.atTheEnd);
            EXPECT_FALSE(screen.window->timerRunning());
        }
        kernel::releaseClock();
    }
}

// A screen with nothing to choose (the engine then refuses Select) still
// continues: Enter and the Options' Continue submit Continue alone.
TEST(WinTSLayoutChoiceSelection, AScreenWithoutChoicesContinuesOnEnterOrContinue)
{
    TempDeviceRoot root;
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "Continue");
        // An empty texts vector gives a list with no rows and no time-out.
        ChoiceScreen screen(0, -1, {});
        ASSERT_EQ(screen.list().itemCount(), 0);
        if (enter)
            screen.window->OnHardKey(ui::kVkReturn);
        else
            screen.window->SubmitAction(screen.continueCommand());
        EXPECT_EQ(screen.job.actions, Actions {kContinue});
        // After submitting, the window disables itself until the engine answers with an update.
        EXPECT_FALSE(screen.window->enabled()) << "the window waits for the engine";
    }
}

// A nested window over the screen is no choice of the user's: a time-out that
// comes while it runs continues the screen once it has ended, and only then.
TEST(WinTSLayoutChoiceSelection, ATimeOutDuringANestedWindowContinuesWhenItEnds)
{
    TempDeviceRoot root;
    kernel::driveClock(1000, 1'200'000'000);
    {
        ChoiceScreen screen(5);
        CVXLLayoutProgressBar nestedLayout;
        ScreenOwnerJob nestedJob {1};
        nestedLayout.setOwner(&nestedJob);
        // The nested window has no dialog to tell; its own job only owns the nested layout.
        auto* nested = new CWinTSLayout(106, u"CWinTSLayoutNested", &nestedLayout,
            WinTSDialogLink {0, kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded, 0});
        // Starts as {kSelect}, which no correct run yields, so an unchanged value shows the step
        // never ran.
        Actions duringTheRun {kSelect};
        bool nestedRan = false;
        PostedStep step;
        // Runs while the nested window's modal loop is active. It advances 6 s, past the 5 s
        // time-out, and drains, then records the screen job's actions. Finally it posts the
        // release that ends the nested window.
        step.act = [&] {
            nestedRan = nested->exists() && nested->inModalRun();
            kernel::advanceClock(6000);
            drain();
            duringTheRun = screen.job.actions;
            ui::postMessage(nested->handle(), kWmLayoutRelease, 0, 0);
        };
        // The child run is posted first and the step second, so the step is dispatched from inside
        // the nested window's modal loop.
        ui::postMessage(
            screen.window->handle(), kWmLayoutRunChild, reinterpret_cast<std::uintptr_t>(nested), 0);
        step.post();
        drain();
        ASSERT_TRUE(nestedRan);
        EXPECT_EQ(duringTheRun, Actions {}) << "nothing while the nested window runs";
        // The time-out that fell during the nested run is acted on only after the nested window
        // ended, and once.
        EXPECT_EQ(screen.job.actions, Actions {kContinue});
        EXPECT_FALSE(screen.window->timerRunning());
        step.destroy();
    }
    kernel::releaseClock();
}

// Back, Cancel or Exit chosen before the time-out is the user's choice: the
// window waits for the engine to replace the screen, and the time-out does
// not continue it as well.
TEST(WinTSLayoutChoiceSelection, AnActionChosenBeforeTheTimeOutIsTheOnlyOneSubmitted)
{
    TempDeviceRoot root;
    for (const std::uint32_t chosen : {kLayoutActionBack, kLayoutActionCancel, kLayoutActionExit}) {
        // The event id for this action on a choice-selection layout, which is what the job should
        // record.
        const std::uint32_t eventId = layoutEventId(kLayoutChoiceSelection, chosen);
        SCOPED_TRACE(eventId);
        kernel::driveClock(1000, 1'200'000'000);
        {
            ChoiceScreen screen(5);
            std::uint32_t command = 0;
            // Scans the mapped actions for that event id; a 0 left over means it was not mapped,
            // which the assertion catches.
            for (std::uint32_t n = 1; n <= screen.window->actionCount(); ++n) {
                if (screen.window->action(n).eventId == eventId)
                    command = CWinTSLayout::kFirstActionCommand + n;
            }
            ASSERT_NE(command, 0u);
            // The action is chosen at 2 s, three seconds before the time-out.
            kernel::advanceClock(2000);
            drain();
            screen.window->SubmitAction(command);
            // Six more seconds reach 8 s, well past the 5 s time-out.
            for (int i = 0; i < 6; ++i) {
                kernel::advanceClock(1000);
                drain();
            }
            EXPECT_EQ(screen.job.actions, (Actions {eventId}));
            EXPECT_FALSE(screen.window->timerRunning());
        }
        kernel::releaseClock();
    }
}

TEST(WinTSLayoutChoiceSelection, OnlyTheFirstPickOfARowCounts)
{
    TempDeviceRoot root;
    // On pocketpc no row starts selected, so OK and Continue find nothing to pick.
    root.writeDeviceConf("platform = pocketpc\n");
    ChoiceScreen screen(0);
    ASSERT_EQ(screen.list().selected(), -1);
    // Back, Cancel, Exit and Continue are mapped; Select is submitted only by a pick.
    EXPECT_EQ(screen.window->actionCount(), 4u) << "Select is kept out of the actions";

    // OK and Continue with no row selected pick nothing and block nothing.
    screen.window->windowProc(ui::kWmCommand, ui::kIdOk, 0);
    screen.window->SubmitAction(screen.continueCommand());
    EXPECT_TRUE(screen.job.actions.empty());
    EXPECT_FALSE(screen.window->selected());
    EXPECT_TRUE(screen.window->enabled());

    // Tapping row 2 ("Blue") submits Select then Continue and records index 2 and key "Blue" in
    // the layout.
    screen.list().tap(2);
    EXPECT_EQ(screen.job.actions, (Actions {kSelect, kContinue}));
    EXPECT_EQ(screen.layout.selectedIndex(), 2);
    ASSERT_NE(screen.layout.selectedKey(), nullptr);
    EXPECT_STREQ(screen.layout.selectedKey()->c_str(), "Blue");
    EXPECT_FALSE(screen.window->enabled()) << "the window waits for the engine";

    // A second pick, even after the engine answered, is ignored.
    screen.window->Refresh(&screen.layout);
    // Even after Refresh re-enables the window, a tap, Continue and OK all submit nothing and
    // leave the layout's index at 2.
    screen.list().tap(0);
    screen.window->SubmitAction(screen.continueCommand());
    screen.window->windowProc(ui::kWmCommand, ui::kIdOk, 0);
    EXPECT_EQ(screen.job.actions, (Actions {kSelect, kContinue}));
    EXPECT_EQ(screen.layout.selectedIndex(), 2);
}

// OK picks the selected row; Cancel (the Back key, or the cancel command)
// goes back as on any screen and picks nothing.
TEST(WinTSLayoutChoiceSelection, CancelGoesBackAndPicksNoRow)
{
    TempDeviceRoot root;
    const std::uint32_t cancel = layoutEventId(kLayoutChoiceSelection, kLayoutActionCancel);
    struct Case {
        const char* name;
        void (*press)(ChoiceScreen&);
        Actions actions;
    };
    // Each press is a captureless lambda, which converts to the plain function pointer the Case
    // holds.
    const Case cases[] = {
        {"the Back key",
            [](ChoiceScreen&) {
                // Escape is posted to whichever window has focus, which the case asserts is the
                // list, and drained so the list handles it.
                ui::postMessage(ui::focusWindow(), ui::kWmKeyDown, ui::kVkEscape, 0);
                drain();
            },
            {cancel}},
        {"the cancel command",
            [](ChoiceScreen& screen) { screen.window->windowProc(ui::kWmCommand, ui::kIdCancel, 0); },
            {cancel}},
        {"the OK command",
            [](ChoiceScreen& screen) { screen.window->windowProc(ui::kWmCommand, ui::kIdOk, 0); },
            {kSelect, kContinue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a device conf the platform is a smartphone, so row 0 starts selected and OK has
        // a row to pick.
        ChoiceScreen screen(0);
        ASSERT_EQ(screen.list().selected(), 0) << "a smartphone starts on the first row";
        ASSERT_EQ(ui::focusWindow(), screen.list().handle());
        c.press(screen);
        EXPECT_EQ(screen.job.actions, c.actions);
        // selected() is true only when OK picked the row, which is the one case with two actions.
        EXPECT_EQ(screen.window->selected(), c.actions.size() == 2);
    }
}

// Once the screen's job has gone the engine refuses a pick or a time-out:
// nothing reached it, so the dialog is told of nothing, the window does not
// wait for an answer (Back and Exit stay open) and the pick does not count.
TEST(WinTSLayoutChoiceSelection, APickOrTimeOutTheEngineRefusesIsNeitherToldNorWaitedFor)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::uint32_t timeout; // waited out when no row is picked
        bool pick;
        bool jobGone;
        // Held as 64-bit values to match what SubmissionRecorder stores.
        std::vector<std::uint64_t> told;
    };
    const Case cases[] = {
        {"a pick", 0, true, false, {kSelect, kContinue}},
        {"a pick, its job gone", 0, true, true, {}},
        {"the time-out", 5, false, false, {kContinue}},
        {"the time-out, its job gone", 5, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kernel::driveClock(1000, 1'200'000'000);
        {
            SubmissionRecorder dialog;
            // The recorder's handle is passed as the dialog, so it receives every submission the
            // engine took.
            ChoiceScreen screen(c.timeout, -1, {"Red", "Green", "Blue"}, dialog.handle());
            if (c.jobGone)
                screen.layout.setOwner(nullptr);
            if (c.pick)
                screen.list().tap(1);
            // Six seconds pass the 5 s time-out in the cases that wait for it.
            for (int i = 0; i < 6; ++i) {
                kernel::advanceClock(1000);
                drain();
            }
            EXPECT_EQ(dialog.submitted, c.told);
            const bool submitted = !c.told.empty();
            EXPECT_EQ(screen.window->enabled(), !submitted) << "the window waits only for an answer to come";
            EXPECT_EQ(screen.window->selected(), c.pick && submitted) << "a refused pick does not count";
            // The layout's owner is restored before the screen and dialog are torn down.
            screen.layout.setOwner(&screen.job);
            dialog.destroy();
        }
        kernel::releaseClock();
    }
}

TEST(WinTSLayoutChoiceSelection, ASmartphoneStartsOnTheFirstRowWhenNoChoiceIsMarked)
{
    TempDeviceRoot root;
    struct Case {
        const char* platform;
        int marked;
        int selectedRow;
    };
    // An unmarked screen starts on row 0 only on a smartphone; a marked choice is selected on both
    // platforms.
    const Case cases[] = {
        {"smartphone", -1, 0},
        {"pocketpc", -1, -1},
        {"smartphone", 2, 2},
        {"pocketpc", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " marked " + std::to_string(c.marked));
        // The device conf is rewritten before each screen is made.
        root.writeDeviceConf(std::string("platform = ") + c.platform + "\n");
        ChoiceScreen screen(0, c.marked);
        EXPECT_EQ(screen.list().selected(), c.selectedRow);
        EXPECT_EQ(screen.list().itemCount(), 3);
        EXPECT_EQ(screen.list().itemText(1), u"Green");
        EXPECT_EQ(ui::focusWindow(), screen.list().handle());
        // The prompt is shown in an HTML view that holds the title text and no links.
        ASSERT_NE(screen.window->view(), nullptr);
        EXPECT_TRUE(screen.window->view()->links().empty());
        EXPECT_NE(screen.window->view()->source().find(u"Pick a colour"), std::u16string::npos);
        // Enter on the list picks its row, as OK does.
        screen.list().windowProc(ui::kWmKeyDown, ui::kVkReturn, 0);
        // Enter picks only when a row is selected, so the pocketpc case without a mark submits
        // nothing.
        const Actions picked = c.selectedRow < 0 ? Actions {} : Actions {kSelect, kContinue};
        EXPECT_EQ(screen.job.actions, picked);
    }
}

TEST(WinTSLayoutChoiceSelection, ManyChoicesStayInsideTheWindowBelowThePrompt)
{
    TempDeviceRoot root;
    std::vector<std::string> texts;
    // Forty choices, which the test expects to need scrolling.
    for (int i = 0; i < 40; ++i)
        texts.push_back("Choice " + std::to_string(i));
    ChoiceScreen screen(0, -1, texts);
    const ui::Rect frame = screen.window->clientRect();
    const ui::Rect at = screen.list().windowRect();
    ASSERT_NE(screen.window->view(), nullptr);
    EXPECT_GE(at.top, screen.window->view()->windowRect().top) << "the list starts below the prompt's top";
    EXPECT_GE(at.top, frame.top);
    EXPECT_LE(at.bottom, frame.bottom) << "the list fits the window";
    EXPECT_GT(at.height(), 0);
    // Its first row is where it shows, and the last one scrolls into view.
    EXPECT_EQ(screen.list().topRow(), 0);
    // Selecting the last row scrolls it into the visible page, between topRow and topRow +
    // pageRows.
    screen.list().select(39);
    EXPECT_LT(39, screen.list().topRow() + screen.list().pageRows());
}

} // namespace
