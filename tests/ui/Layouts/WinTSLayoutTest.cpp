/*
 * Checks CWinTSLayout, the window that places an engine layout's command rows on soft keys, an
 * Options pop-up, hard keys and a button, submits the chosen action to the layout's owning job,
 * and tells the main dialog through its link. TableLayout supplies rows directly and can change
 * them between updates, LayoutDialogRecorder keeps what the windows post, and ScreenOwnerJob
 * collects submitted event ids. Most tests keep one order: write HardKey registry values, wire a
 * job to the engine's pool, make it the layout's owner, create the window, act, drain the queue,
 * then compare job.actions and the recorded posts. Later tests run windows modally, one nested in
 * another, and check how CWinTSLayoutWindow holds the layout it reads.
 */
#include "ui/Layouts/WinTSLayout.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/layouts/VXLLayout.h"
#include "engine/screens/layouts/VXLLayoutError.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "engine/screens/layouts/VXLLayoutProgressBar.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/ListPicker.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/PostedStep.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// A layout of the given rows in state 0, some of them not submittable.
class TableLayout : public CVXLLayout {
public:
    // action is the low half of the event id, and kind is where the window places the row. enabled
    // false keeps the row in the table but makes canSubmitAction refuse it.
    struct Row {
        std::uint32_t action;
        std::uint32_t kind;
        const char* label;
        bool enabled = true;
    };
    TableLayout(std::uint32_t type, std::vector<Row> rows)
        : CVXLLayout(type)
    {
        setRows(std::move(rows));
    }
    // The engine offers other actions from now on.
    void setRows(std::vector<Row> rows)
    {
        // Both vectors are rebuilt, so a pointer taken from getCommandTable earlier may no longer
        // be valid. Every caller here follows setRows with a Refresh of the window.
        rows_ = std::move(rows);
        table_.clear();
        for (const Row& r : rows_)
            table_.push_back(CVXLLayoutCommandRow {0, layoutEventId(layoutType(), r.action), r.kind, 0});
    }
    const CVXLLayoutCommandRow* getCommandTable() const override { return table_.data(); }
    std::uint32_t getCommandCount() const override { return static_cast<std::uint32_t>(table_.size()); }
    CVXLString getTitle() const override { return "Table"; }
    CVXLString getActionLabel(std::uint32_t eventId) const override
    {
        const Row* r = row(eventId);
        return r ? r->label : "";
    }
    bool canSubmitAction(std::uint32_t eventId) const override
    {
        const Row* r = row(eventId);
        // The row must exist and be enabled, and the base class's hasAction must also agree. A row
        // dropped by setRows therefore refuses its old event id.
        return r && r->enabled && hasAction(eventId);
    }

private:
    // Linear search by event id. If two rows share an action, the first one wins.
    const Row* row(std::uint32_t eventId) const
    {
        for (const Row& r : rows_) {
            if (layoutEventId(layoutType(), r.action) == eventId)
                return &r;
        }
        return nullptr;
    }
    std::vector<Row> rows_;
    std::vector<CVXLLayoutCommandRow> table_;
};

// The main dialog's stand-in: it keeps what the layout windows post to it.
class LayoutDialogRecorder : public ui::Window {
public:
    struct Posted {
        std::uint32_t id;
        std::uint64_t wParam;
        std::int64_t lParam;
        // For an ended layout: whether it was still held when this came.
        bool layoutHeld = false;
    };
    std::vector<Posted> posted;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        // Only messages in this id range are kept; all others pass to the base window unrecorded.
        if (message >= 0x801b && message <= 0x801e) {
            // wParam carries the layout's address. For a layout-ended message, whether the layout
            // is still held is read now, as the message arrives, which is the moment this record
            // is meant to capture.
            const auto* layout = reinterpret_cast<const CVXLLayout*>(static_cast<std::uintptr_t>(wParam));
            posted.push_back(Posted {
                message, wParam, lParam, message == kMsgLayoutEnded && layout && layout->isViewHeld()});
        }
        return Window::windowProc(message, wParam, lParam);
    }
    std::vector<std::uint32_t> ids() const
    {
        std::vector<std::uint32_t> out;
        for (const Posted& p : posted)
            out.push_back(p.id);
        return out;
    }
};

void drainLayout()
{
    ui::Message message;
    while (ui::peekMessage(&message, true)) {
        if (message.id != ui::kWmQuit)
            ui::dispatchMessage(message);
    }
}

// The soft keys as they read: "left | right", a pop-up as
// "Options[a, b (grayed)]", a grayed key with "(grayed)".
std::string barOf(const ui::Dialog& window)
{
    const ui::Menu* bar = window.menuBar();
    // A window with no menu bar gives an empty string.
    std::string out;
    for (int i = 0; bar && i < bar->size(); ++i) {
        const ui::MenuItem& item = bar->items()[i];
        if (i > 0)
            out += " | ";
        out += kernel::wideToUtf8(item.text);
        if (item.grayed)
            out += " (grayed)";
        if (item.popup) {
            out += "[";
            for (int j = 0; j < item.popup->size(); ++j) {
                const ui::MenuItem& sub = item.popup->items()[j];
                // Pop-up items are joined by ", ", each with " (grayed)" when disabled:
                // "Options[Back, Exit (grayed)]".
                out += (j > 0 ? ", " : "") + kernel::wideToUtf8(sub.text) + (sub.grayed ? " (grayed)" : "");
            }
            out += "]";
        }
    }
    return out;
}

// An engine (for its text table), the dialog's stand-in and the link to it.
struct LayoutFixture {
    LayoutFixture()
    {
        // The engine is created for its text table. The recorder is a hidden window, so layout
        // windows have a real handle to post to.
        engine.create();
        recorder.create(u"Recorder", u"");
        recorder.show(false);
    }
    ~LayoutFixture() { recorder.destroy(); }
    // A job whose layouts read the engine's texts, as a job of its pool.
    void wire(CVXLUiJob& job) { job.setPool(engine.client() ? engine.client()->getUiJobPool() : nullptr); }
    WinTSDialogLink link() const
    {
        // The dialog's handle comes first, then the message ids for an action submitted, actions
        // mapped, a layout ended and an element stored, in that order.
        return WinTSDialogLink {
            recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded, kMsgElementStored};
    }
    // Declared before engine, which is constructed with root's address, so the root exists first
    // and is destroyed last.
    TempDeviceRoot root;
    EngineDriver engine {&root};
    LayoutDialogRecorder recorder;
};

// A progress screen of a job of its own, on the fixture's dialog.
struct ProgressScreen {
    explicit ProgressScreen(const LayoutFixture& f)
        : window(106, u"CWinTSLayoutProgressBar", &progress, f.link())
    {
        progress.setOwner(&job);
    }
    ~ProgressScreen()
    {
        // The window goes first, then the owner is cleared so the layout keeps no address of job,
        // which is destroyed after this body.
        window.destroy();
        progress.setOwner(nullptr);
    }
    ScreenOwnerJob job {1};
    CVXLLayoutProgressBar progress;
    CWinTSLayout window;
};

std::string logText(const TempDeviceRoot& root)
{
    // A missing log gives an empty string, since the stream reads nothing.
    std::ifstream in(root.hostPath("log/ui.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A menu list window and a progress bar window to run nested in it, each
// layout with its own job; the test deletes the parent after its run.
struct NestedLayoutFixture : LayoutFixture {
    NestedLayoutFixture()
    {
        wire(parentJob);
        wire(childJob);
        parentLayout.setOwner(&parentJob);
        childLayout.setOwner(&childJob);
        // Both windows share the fixture's link, so both ends reach the one recorder.
        parent = new CWinTSLayout(107, u"CWinTSLayoutParent", &parentLayout, link());
        child = new CWinTSLayout(106, u"CWinTSLayoutChild", &childLayout, link());
    }
    // The layouts' ends told to the dialog.
    std::vector<LayoutDialogRecorder::Posted> ended() const
    {
        std::vector<LayoutDialogRecorder::Posted> out;
        for (const auto& p : recorder.posted) {
            // Only the layout-ended messages, in arrival order.
            if (p.id == kMsgLayoutEnded)
                out.push_back(p);
        }
        return out;
    }
    ScreenOwnerJob parentJob {1}, childJob {1};
    CVXLLayoutMenuList parentLayout {0};
    CVXLLayoutProgressBar childLayout;
    CWinTSLayout* parent = nullptr;
    CWinTSLayout* child = nullptr;
};

TEST(WinTSLayout, ActionsOfRealLayoutsBecomeSoftKeysOptionsHardKeysAndTheButton)
{
    LayoutFixture f;
    constexpr std::uint32_t kLeft = kActionKindLeftSoftKey;
    constexpr std::uint32_t kRight = kActionKindRightSoftKey;
    constexpr std::uint32_t kMenu = kActionKindMenuItem;
    constexpr std::uint32_t kHard = kActionKindHardKey;
    constexpr std::uint32_t kPlace = kActionKindUnplaced;
    constexpr std::uint32_t kBackKey = 0x1B;

    TableLayout graySingle(6, {{0x67, kRight, "Ok", false}});
    TableLayout twoRight(6, {{0x65, kRight, "Back"}, {0x66, kMenu, "Exit"}});
    TableLayout withLeft(
        6, {{0x67, kLeft, "Continue"}, {0x65, kRight, "Back"}, {0x66, kMenu, "Exit", false}});
    TableLayout precedence(6, {{0x66, kMenu, "Exit"}, {0x65, kMenu, "Back"}, {0x68, kMenu, "Cancel", false}});
    TableLayout composer(kLayoutMessageComposer, {{0x65, kRight, "Back"}, {0x66, kMenu, "Exit"}});
    TableLayout allGrayed(
        6, {{0x65, kRight, "Back", false}, {0x66, kMenu, "Exit", false}, {0x67, kMenu, "Ok", false}});
    CVXLLayoutMenuList menuState0(0);
    CVXLLayoutMenuList menuState1(1);
    CVXLLayoutError errorState1;
    errorState1.setState(1);
    CVXLLayoutProgressBar progress;
    TableLayout hardWithoutButton(6, {{0x65, kHard, "Back"}, {0x66, kPlace, "Exit"}, {0x67, kRight, "Ok"}});

    struct Case {
        const char* what;
        CVXLLayout* layout;
        int templateId;
        std::vector<std::pair<const char*, std::uint32_t>> hardKeys; // HardKey values written first
        std::string bar;
        std::string button; // "" when hidden
        std::uint32_t defaultAction; // low half; 0 none
        std::uint32_t okAction;
        std::vector<std::uint32_t> keyed; // actions mapped to keys
    };
    // In the precedence case the default is the first enabled row, Exit. OK prefers 0x68, then
    // 0x65, then 0x66 among enabled rows, so Back beats the grayed Cancel.
    const Case cases[] = {
        {"a grayed single right action is left out and is no default", &graySingle, 104, {}, "", "", 0, 0,
            {}},
        {"two right-side actions without a left key are the soft keys", &twoRight, 104, {}, "Back | Exit", "",
            0x65, 0x65, {}},
        {"with a left key they go into Options", &withLeft, 104, {},
            "Continue | Options[Back, Exit (grayed)]", "", 0x67, 0x65, {}},
        {"the OK command prefers 0x68, 0x65, 0x66 among enabled rows", &precedence, 104, {},
            "Options[Exit, Back, Cancel (grayed)]", "", 0x66, 0x65, {}},
        {"all grayed: no default", &allGrayed, 104, {}, "Options[Back (grayed), Exit (grayed), Ok (grayed)]",
            "", 0, 0, {}},
        {"a composer gets no bar", &composer, 102, {}, "", "", 0x65, 0x65, {}},
        {"menu list, state 0: Select takes button 1003, Back and Exit the soft keys", &menuState0, 107, {},
            "Back | Exit", "Select", 0x65, 0x65, {}},
        {"menu list, state 1 with HardKey values: all on keys, Update never mapped", &menuState1, 107,
            {{"128", 13}, {"101", kBackKey}, {"102", 0x73}}, "", "", 0, 0x65, {0x80, 0x65, 0x66}},
        {"error, state 1: left Cancel; Ok and the hard keys, with no button, in Options", &errorState1, 108,
            {}, "Cancel | Options[Ok, Exit, Back]", "", 0x68, 0x68, {}},
        {"progress bar: Cancel on the button, Back and Exit the soft keys", &progress, 106, {}, "Back | Exit",
            "Cancel", 0x65, 0x68, {}},
        {"without the button the first hard key goes to the list", &hardWithoutButton, 104, {},
            "Options[Back, Exit, Ok]", "", 0x65, 0x65, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first sets all five HardKey values to 0, so keys written for an earlier case
        // do not carry over.
        for (const char* name : {"128", "101", "102", "103", "104"})
            registryWriteDword(u"HardKey", kernel::utf8ToWide(name), 0);
        // The value names match the actions keyed in the state-1 case: 128, 101 and 102 are 0x80,
        // 0x65 and 0x66 written in decimal.
        for (const auto& [name, key] : c.hardKeys)
            registryWriteDword(u"HardKey", kernel::utf8ToWide(name), key);
        ScreenOwnerJob job {1};
        f.wire(job);
        // The owner is set before the window is made and cleared after it is destroyed, because
        // the layouts outlive each iteration's job.
        c.layout->setOwner(&job);
        CWinTSLayout window(c.templateId, u"CWinTSLayoutTest", c.layout, f.link());
        ASSERT_TRUE(window.createModeless(u"Test"));
        EXPECT_EQ(barOf(window), c.bar);
        ui::Window* button = window.child(CWinTSLayout::kButton);
        EXPECT_EQ(button && button->visible() ? kernel::wideToUtf8(button->text()) : "", c.button);
        // A command of 0 means none. Otherwise command minus kFirstActionCommand is the 1-based
        // action index, and the low 16 bits of its event id are the action, so kFirstActionCommand
        // + 2 names action(2).
        const auto actionOf = [&](std::uint32_t command) {
            return command ? window.action(command - CWinTSLayout::kFirstActionCommand).eventId & 0xFFFF : 0;
        };
        EXPECT_EQ(actionOf(window.defaultCommand()), c.defaultAction);
        EXPECT_EQ(actionOf(window.okCommand()), c.okAction);
        std::vector<std::uint32_t> keyed;
        // Actions are numbered 1 to actionCount. Only those given a key code are listed, in that
        // order.
        for (std::uint32_t n = 1; n <= window.actionCount(); ++n) {
            if (window.action(n).keyCode != 0)
                keyed.push_back(window.action(n).eventId & 0xFFFF);
        }
        EXPECT_EQ(keyed, c.keyed);
        window.destroy();
        c.layout->setOwner(nullptr);
    }
}

// The engine refreshing a screen while a picker is over it (the composer's
// Add, then an update of the composer) leaves the keys with the picker: the
// screen's button took them, so the person's Enter went to the screen under
// the picker. With the keys on the main dialog, a refresh gives them to the
// button as before.
TEST(WinTSLayout, ARefreshUnderAPickerLeavesItTheKeys)
{
    LayoutFixture f;
    ProgressScreen screen(f);
    CWinTSLayout& window = screen.window;
    CVXLLayoutProgressBar& progress = screen.progress;
    ASSERT_TRUE(window.createModeless(u"Test"));
    // The progress bar puts Cancel on the button, which holds the keys once the window opens.
    const ui::WindowHandle button = window.child(CWinTSLayout::kButton)->handle();
    ASSERT_EQ(ui::focusWindow(), button);

    ui::ListPickerDialog picker({u"forest.png", u"sea.png"});
    ASSERT_TRUE(picker.createModeless(u"Open"));
    const ui::WindowHandle list = picker.list().handle();
    ASSERT_EQ(ui::focusWindow(), list);
    window.Refresh(&progress);
    EXPECT_EQ(ui::focusWindow(), list) << "the picker keeps the keys";
    picker.destroy();

    ui::setFocus(f.recorder.handle());
    window.Refresh(&progress);
    EXPECT_EQ(ui::focusWindow(), button);
}

// About (command 33003) names the program and the build's version in the
// notification; it was empty.
TEST(WinTSLayout, AboutNamesTheProgramAndItsVersion)
{
    LayoutFixture f;
    ProgressScreen screen(f);
    CWinTSLayout& window = screen.window;
    ASSERT_TRUE(window.createModeless(u"Test"));
    // Sent as a command straight to windowProc, as the menu would send it.
    window.windowProc(ui::kWmCommand, CWinTSLayout::kCommandAbout, 0);
    EXPECT_TRUE(HtmlNotificationShown());
    // The notification is checked through the log it writes under the device root.
    EXPECT_EQ(f.root.readFile("log/notify.log"),
        "Tessel: <HTML><BODY>Tessel<br>Application Version 1.0.0.0</BODY></HTML>\n");
}

TEST(WinTSLayout, KeysButtonAndEnterSubmitOnceUntilTheEngineAnswers)
{
    LayoutFixture f;
    // HardKey 101 is Back (0x65), so the key value 0x1B submits Back.
    registryWriteDword(u"HardKey", u"101", 0x1B);
    ScreenOwnerJob job {1};
    f.wire(job);
    CVXLLayoutProgressBar progress;
    progress.setOwner(&job);
    CWinTSLayout window(106, u"CWinTSLayoutProgressBar", &progress, f.link());
    ASSERT_TRUE(window.createModeless(u"Test"));
    // Back has a key, so Cancel takes the button and Exit alone is the soft key.
    EXPECT_EQ(barOf(window), "Exit");
    EXPECT_EQ(kernel::wideToUtf8(window.child(CWinTSLayout::kButton)->text()), "Cancel");
    // Creation messages are drained and the record cleared, so only what the steps submit is
    // counted.
    drainLayout();
    f.recorder.posted.clear();

    struct Step {
        const char* what;
        std::function<bool()> act;
        bool answer;
        std::vector<std::uint32_t> submitted;
    };
    // 0x100065 is 0x10 << 16 | 0x65. Each step's answer is whether the key was taken. The second
    // key still counts as taken but finds the window waiting and submits nothing.
    const Step steps[] = {
        {"the Back key's value submits Back and is used", [&] { return window.OnHardKey(0x1B); }, true,
            {0x100065}},
        {"a second key while waiting submits nothing", [&] { return window.OnHardKey(0x1B); }, true,
            {0x100065}},
        {"after the update the button submits Cancel",
            [&] {
                // The Refresh is the engine's answer that lets the next choice through.
                window.Refresh(&progress);
                window.windowProc(ui::kWmCommand, CWinTSLayout::kButton, 0);
                return true;
            },
            true, {0x100065, 0x100068}},
        {"Enter with no key submits the default (Exit) and is passed on",
            [&] {
                window.Refresh(&progress);
                return window.OnHardKey(ui::kVkReturn);
            },
            false, {0x100065, 0x100068, 0x100066}},
        {"the OK that Enter then becomes finds the window waiting",
            [&] {
                window.windowProc(ui::kWmCommand, ui::kIdOk, 0);
                return false;
            },
            false, {0x100065, 0x100068, 0x100066}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), s.answer);
        drainLayout();
        EXPECT_EQ(job.actions, s.submitted);
    }
    // The dialog is told once of each submitted event id, in submission order, and of nothing the
    // waiting window dropped.
    std::vector<std::uint64_t> posted;
    for (const auto& p : f.recorder.posted) {
        if (p.id == kMsgActionSubmitted)
            posted.push_back(p.wParam);
    }
    EXPECT_EQ(posted, (std::vector<std::uint64_t> {0x100065, 0x100068, 0x100066}));
    window.destroy();
}

// A key, the button, the dialog's exit, a soft key and an Options item post
// the command of their action; an update landing before it is taken may map
// the actions anew. The action chosen is submitted where it now is, and
// nothing when it has gone.
TEST(WinTSLayout, AChoicePostedBeforeAnUpdateSubmitsItsOwnActionOrNone)
{
    using Row = TableLayout::Row;
    // Every event id here is layoutEventId(16, action).
    constexpr std::uint32_t kType = 16;
    constexpr std::uint32_t kBack = kLayoutActionBack;
    constexpr std::uint32_t kExit = kLayoutActionExit;
    constexpr std::uint32_t kCancel = kLayoutActionCancel;
    constexpr std::uint32_t kContinue = kLayoutActionContinue;
    constexpr std::uint32_t kLeft = kActionKindLeftSoftKey;
    constexpr std::uint32_t kRight = kActionKindRightSoftKey;
    constexpr std::uint32_t kHard = kActionKindHardKey;
    constexpr std::uint32_t kPlace = kActionKindUnplaced;
    constexpr std::uint32_t kMenu = kActionKindMenuItem;
    struct Case {
        const char* what;
        std::vector<Row> before;
        std::function<void(CWinTSLayout&)> choose;
        std::vector<Row> after;
        std::vector<std::uint32_t> submitted;
    };
    // F1 and F2 reach the left and right soft keys through onUnusedKey. Each choice posts its
    // command, which is taken only at the drain after the update.
    const auto backKey = [](CWinTSLayout& w) { EXPECT_TRUE(w.OnHardKey(0x1B)); };
    const auto button = [](CWinTSLayout& w) { w.windowProc(ui::kWmCommand, CWinTSLayout::kButton, 0); };
    const auto exit = [](CWinTSLayout& w) { EXPECT_TRUE(w.submitExit()); };
    const auto leftSoftKey = [](CWinTSLayout& w) { EXPECT_TRUE(w.onUnusedKey(ui::kVkF1)); };
    const auto rightSoftKey = [](CWinTSLayout& w) { EXPECT_TRUE(w.onUnusedKey(ui::kVkF2)); };
    const auto optionCancel = [](CWinTSLayout& w) { EXPECT_TRUE(w.chooseMenu(u"Options", u"Cancel")); };
    const std::vector<Row> withOptions {
        {kBack, kLeft, "Back"}, {kExit, kMenu, "Exit"}, {kCancel, kMenu, "Cancel"}};
    // In "the left soft key, Back gone" the left key now carries Exit, yet nothing is submitted:
    // the posted choice stands for Back's event id, not for the key's place.
    const Case cases[] = {
        {"the Back key, Back moved", {{kBack, kHard, "Back"}, {kExit, kLeft, "Exit"}}, backKey,
            {{kExit, kLeft, "Exit"}, {kBack, kHard, "Back"}}, {layoutEventId(kType, kBack)}},
        {"the Back key, Back gone", {{kBack, kHard, "Back"}, {kExit, kLeft, "Exit"}}, backKey,
            {{kExit, kLeft, "Exit"}}, {}},
        {"the button, Cancel moved", {{kCancel, kPlace, "Cancel"}, {kExit, kLeft, "Exit"}}, button,
            {{kExit, kLeft, "Exit"}, {kCancel, kPlace, "Cancel"}}, {layoutEventId(kType, kCancel)}},
        {"the dialog's exit, Exit moved", {{kExit, kLeft, "Exit"}, {kBack, kRight, "Back"}}, exit,
            {{kBack, kRight, "Back"}, {kExit, kLeft, "Exit"}}, {layoutEventId(kType, kExit)}},
        {"unchanged", {{kBack, kHard, "Back"}, {kExit, kLeft, "Exit"}}, backKey,
            {{kBack, kHard, "Back"}, {kExit, kLeft, "Exit"}}, {layoutEventId(kType, kBack)}},
        {"the left soft key, Back moved", {{kBack, kLeft, "Back"}, {kExit, kRight, "Exit"}}, leftSoftKey,
            {{kExit, kRight, "Exit"}, {kBack, kLeft, "Back"}}, {layoutEventId(kType, kBack)}},
        {"the left soft key, Back gone", {{kBack, kLeft, "Back"}, {kExit, kRight, "Exit"}}, leftSoftKey,
            {{kExit, kLeft, "Exit"}}, {}},
        {"the right soft key, Exit moved", {{kBack, kLeft, "Back"}, {kExit, kRight, "Exit"}}, rightSoftKey,
            {{kExit, kRight, "Exit"}, {kBack, kLeft, "Back"}}, {layoutEventId(kType, kExit)}},
        {"an Options item, Cancel moved", withOptions, optionCancel,
            {{kCancel, kMenu, "Cancel"}, {kExit, kMenu, "Exit"}, {kBack, kLeft, "Back"}},
            {layoutEventId(kType, kCancel)}},
        {"an Options item, Cancel gone", withOptions, optionCancel,
            {{kBack, kLeft, "Back"}, {kExit, kMenu, "Exit"}, {kContinue, kMenu, "Continue"}}, {}},
        {"an Options item, unchanged", withOptions, optionCancel, withOptions,
            {layoutEventId(kType, kCancel)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFixture f;
        registryWriteDword(u"HardKey", u"101", 0x1B);
        ScreenOwnerJob job {1};
        f.wire(job);
        TableLayout layout(kType, c.before);
        layout.setOwner(&job);
        CWinTSLayout window(106, u"CWinTSLayoutTest", &layout, f.link());
        ASSERT_TRUE(window.createModeless(u"Test"));
        // Creation messages are drained first, so the choice's posted command is the only one
        // left.
        drainLayout();
        // The choice is posted, then the rows change and the Refresh remaps them. The drain then
        // finds the chosen event id in the new mapping, or finds nothing.
        c.choose(window);
        layout.setRows(c.after);
        window.Refresh(&layout);
        drainLayout();
        EXPECT_EQ(job.actions, c.submitted);
        window.destroy();
        layout.setOwner(nullptr);
    }
}

// The dialog asks the top window to exit (a launch request) while it waits
// for the engine's answer to an earlier choice: the Exit is kept and goes
// once the engine's update takes choices again, and only once. A choice of
// the user's made while waiting is still dropped.
TEST(WinTSLayout, AnExitAskedForWhileWaitingGoesOnceTheEngineAnswers)
{
    using Row = TableLayout::Row;
    constexpr std::uint32_t kType = 16;
    const std::uint32_t back = layoutEventId(kType, kLayoutActionBack);
    const std::uint32_t exit = layoutEventId(kType, kLayoutActionExit);
    const std::vector<Row> rows {
        {kLayoutActionBack, kActionKindHardKey, "Back"}, {kLayoutActionExit, kActionKindLeftSoftKey, "Exit"}};
    struct Case {
        const char* what;
        bool userExit; // else the dialog's
        std::vector<std::uint32_t> afterUpdate;
    };
    const Case cases[] = {
        {"the dialog's exit", false, {back, exit}},
        {"the user's Exit", true, {back}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFixture f;
        registryWriteDword(u"HardKey", u"101", 0x1B);
        ScreenOwnerJob job {1};
        f.wire(job);
        TableLayout layout(kType, rows);
        layout.setOwner(&job);
        CWinTSLayout window(106, u"CWinTSLayoutTest", &layout, f.link());
        ASSERT_TRUE(window.createModeless(u"Test"));
        drainLayout();
        // The Back key submits, and the window stays disabled until the engine answers.
        EXPECT_TRUE(window.OnHardKey(0x1B));
        drainLayout();
        ASSERT_FALSE(window.enabled());
        // kFirstActionCommand + 2 is the second row, the user's Exit soft key. It is dropped while
        // the window waits, whereas submitExit is kept.
        if (c.userExit)
            window.windowProc(ui::kWmCommand, CWinTSLayout::kFirstActionCommand + 2, 0);
        else
            EXPECT_TRUE(window.submitExit());
        drainLayout();
        EXPECT_EQ(job.actions, (std::vector<std::uint32_t> {back})) << "one choice until the engine answers";
        // The first Refresh sends a kept Exit. The second finds nothing kept, so Exit goes only
        // once.
        window.Refresh(&layout);
        drainLayout();
        EXPECT_EQ(job.actions, c.afterUpdate);
        window.Refresh(&layout);
        drainLayout();
        EXPECT_EQ(job.actions, c.afterUpdate) << "sent once";
        window.destroy();
        layout.setOwner(nullptr);
    }
}

// The engine may refuse a choice (its action cannot be submitted now, or its
// job has gone): nothing was submitted, so the window does not wait for an
// answer that never comes, the dialog is told of no submission, and a
// refused Exit does not end the run as exited.
TEST(WinTSLayout, ARefusedChoiceNeitherWaitsNorEndsAsExited)
{
    using Row = TableLayout::Row;
    constexpr std::uint32_t kType = 16;
    constexpr std::uint32_t kBack = kLayoutActionBack;
    constexpr std::uint32_t kExit = kLayoutActionExit;
    constexpr std::uint32_t kLeft = kActionKindLeftSoftKey;
    constexpr std::uint32_t kHard = kActionKindHardKey;
    struct Case {
        const char* what;
        std::vector<Row> rows;
        bool jobGone;
        std::uint32_t key; // a hard key, else the left soft key
        std::vector<std::uint32_t> submitted;
        int result;
    };
    const Case cases[] = {
        {"Back refused on its key", {{kBack, kHard, "Back", false}, {kExit, kLeft, "Exit"}}, false, 0x1B, {},
            0},
        {"Exit refused on its key", {{kExit, kHard, "Exit", false}, {kBack, kLeft, "Back"}}, false, 0x1C, {},
            0},
        {"Exit refused, its job gone", {{kExit, kLeft, "Exit"}}, true, 0, {}, 0},
        {"Exit taken", {{kExit, kLeft, "Exit"}}, false, 0, {layoutEventId(kType, kExit)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFixture f;
        registryWriteDword(u"HardKey", u"101", 0x1B);
        // HardKey 102 is Exit (0x66), so the key value 0x1C submits Exit, while 101 maps 0x1B to
        // Back.
        registryWriteDword(u"HardKey", u"102", 0x1C);
        ScreenOwnerJob job {1};
        f.wire(job);
        TableLayout layout(kType, c.rows);
        layout.setOwner(&job);
        // Made on the heap because run is modal and the window is deleted after run returns.
        auto* window = new CWinTSLayout(106, u"CWinTSLayoutTest", &layout, f.link());
        PostedStep step;
        bool waiting = true;
        // The step runs inside the window's modal run. It chooses, drains, records whether the
        // window waits, then posts the release that ends the run.
        step.act = [&] {
            // The owner is cleared before choosing, so the Exit has no job to go to.
            if (c.jobGone)
                layout.setOwner(nullptr);
            if (c.key != 0)
                window->OnHardKey(c.key);
            else
                window->onUnusedKey(ui::kVkF1);
            drainLayout();
            waiting = !window->enabled();
            ui::postMessage(window->handle(), kWmLayoutRelease, 0, 0);
        };
        step.post();
        // As the cases expect, run returns 1 after a submitted Exit and 0 after a refused one.
        const int result = window->run(nullptr);
        delete window;
        drainLayout();
        EXPECT_EQ(job.actions, c.submitted);
        EXPECT_EQ(waiting, !c.submitted.empty()) << "the window waits only for an answer to come";
        std::vector<std::uint64_t> told;
        for (const auto& p : f.recorder.posted) {
            if (p.id == kMsgActionSubmitted)
                told.push_back(p.wParam);
        }
        EXPECT_EQ(told, std::vector<std::uint64_t>(c.submitted.begin(), c.submitted.end()));
        EXPECT_EQ(result, c.result);
        step.destroy();
        layout.setOwner(nullptr);
    }
}

TEST(WinTSLayout, AStateOfAHundredRowsMapsNinetyNine)
{
    LayoutFixture f;
    std::vector<TableLayout::Row> rows;
    // 100 menu rows with actions 0x200 to 0x263, one more than the window maps.
    for (std::uint32_t i = 0; i < 100; ++i)
        rows.push_back(TableLayout::Row {0x200 + i, kActionKindMenuItem, "Row"});
    TableLayout many(6, rows);
    ScreenOwnerJob job {1};
    f.wire(job);
    many.setOwner(&job);
    CWinTSLayout window(104, u"CWinTSLayoutTest", &many, f.link());
    ASSERT_TRUE(window.createModeless(u"Test"));
    // action(99) is row 98, so its action is 0x200 + 98.
    EXPECT_EQ(window.actionCount(), CWinTSLayout::kMaxActions);
    EXPECT_EQ(window.action(99).eventId & 0xFFFF, 0x200u + 98);
    const ui::MenuItem* options = window.menuBar()->find(u"Options");
    ASSERT_TRUE(options && options->popup);
    // The pop-up holds only kMaxRightSide items, fewer than the mapped actions.
    EXPECT_EQ(options->popup->size(), static_cast<int>(CWinTSLayout::kMaxRightSide));
    const std::string log = logText(f.root);
    EXPECT_NE(log.find("Assert"), std::string::npos);
    // The hundredth row, 0x200 + 99 = 0x263, with type 6 in the high half, is logged as not
    // offered: 0x60263.
    EXPECT_NE(log.find("not offered: 0x60263"), std::string::npos) << log;
    // The 99th action has a command, though the list did not show it.
    window.windowProc(ui::kWmCommand, CWinTSLayout::kFirstActionCommand + 99, 0);
    // The 99th command reaches the job as 0x60200 + 98.
    EXPECT_EQ(job.actions, (std::vector<std::uint32_t> {0x60200 + 98}));
    window.destroy();
}

// The title font's registry height is any 32-bit value: the title band is
// as tall as the height asked for, but never taller than the line of the
// font drawn in it, and what lies below it has no negative height.
TEST(WinTSLayout, TheTitleBandIsHeldToItsFontAndTheContentNeverInverts)
{
    struct Case {
        const char* what;
        std::uint32_t lfHeight;
        int band; // 0: held to the font's line
    };
    // The bands read as the height's magnitude plus 2, so 20 gives 22 and -12 gives 14. The three
    // large values, including the smallest int, whose magnitude does not fit an int, expect line +
    // 2.
    const Case cases[] = {
        {"a cell height", 20, 22},
        {"a character height", static_cast<std::uint32_t>(-12), 14},
        {"a cell of a million pixels", 1000000, 0},
        {"the largest int", 0x7FFFFFFF, 0},
        {"the smallest int", 0x80000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutFixture f;
        // Written before the window is made, so the window reads its title font from it.
        registryWriteDword(u"Font\\LayoutTitle", u"lfHeight", c.lfHeight);
        // With no rows only the title band matters. With the fixture's engine the window has a
        // title window, unlike the engine-less progress window.
        TableLayout layout(10, {});
        CWinTSLayout window(107, u"CWinTSLayoutTest", &layout, f.link());
        ASSERT_TRUE(window.createModeless(u"Test"));
        ASSERT_NE(window.titleWindow(), nullptr);
        const int line = window.titleFont()->lineHeight();
        if (c.band != 0)
            EXPECT_EQ(window.titleHeight(), c.band);
        else
            EXPECT_EQ(window.titleHeight(), line + 2);
        const ui::Rect content = window.GetContentRect();
        // The content starts right under the band, and even for the largest heights its height is
        // at least 0.
        EXPECT_EQ(content.top, window.clientRect().top + window.titleHeight());
        EXPECT_GE(content.height(), 0);
        window.destroy();
    }
}

TEST(WinTSLayout, ExitThenReleaseEndsWithOneAndANestedWindowGivesTheFocusBack)
{
    NestedLayoutFixture f;
    CWinTSLayout* parent = f.parent;
    CWinTSLayout* child = f.child;
    ASSERT_TRUE(parent->createModeless(u"Parent"));
    ASSERT_TRUE(parent->child(CWinTSLayout::kButton)->visible());
    const ui::WindowHandle parentFocus = ui::focusWindow();
    ASSERT_EQ(parentFocus, parent->child(CWinTSLayout::kButton)->handle()) << "Select took the button";

    // Steps run inside the modal runs, in the order posted.
    struct Driver : ui::Window {
        std::vector<std::function<void()>> steps;
        std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
        {
            // wParam indexes steps; an index past the end runs nothing.
            if (message == ui::kWmApp && wParam < steps.size())
                steps[wParam]();
            return Window::windowProc(message, wParam, lParam);
        }
    } driver;
    driver.create(u"Driver", u"");
    driver.show(false);
    bool childRan = false;
    bool parentDisabledMeanwhile = false;
    ui::WindowHandle focusAfter = 0;
    bool parentEnabledAfter = false;
    driver.steps = {
        [&] {
            // Step 0 is dispatched while the parent handles kWmLayoutRunChild, so the child is in
            // its own modal run and the parent is disabled beneath it.
            childRan = child->exists() && child->inModalRun();
            parentDisabledMeanwhile = !parent->enabled() && parent->runningChild();
            // Exit on the child's soft key, then the engine releases it.
            child->windowProc(ui::kWmCommand, child->menuBar()->items()[1].id, 0);
            ui::postMessage(child->handle(), kWmLayoutRelease, 0, 0);
            // Posted after the child's release, so step 1 runs once the child's run has ended,
            // back in the parent's run.
            ui::postMessage(driver.handle(), ui::kWmApp, 1, 0);
        },
        [&] {
            focusAfter = ui::focusWindow();
            parentEnabledAfter = parent->enabled() && !parent->runningChild();
            ui::postMessage(parent->handle(), kWmLayoutRelease, 0, 0);
        },
    };
    // The run-child request carries the child's address and is queued ahead of step 0, so the
    // child's run is already going when step 0 is dispatched.
    ui::postMessage(parent->handle(), kWmLayoutRunChild, reinterpret_cast<std::uintptr_t>(child), 0);
    ui::postMessage(driver.handle(), ui::kWmApp, 0, 0);
    const int parentResult = parent->run(nullptr);
    delete parent;
    drainLayout();

    EXPECT_TRUE(childRan);
    EXPECT_TRUE(parentDisabledMeanwhile);
    EXPECT_EQ(focusAfter, parentFocus) << "the keys are back where they were";
    EXPECT_TRUE(parentEnabledAfter);
    // 0x100066 is the child's Exit. The parent submitted nothing, so its run returns 0.
    EXPECT_EQ(f.childJob.actions, (std::vector<std::uint32_t> {0x100066}));
    EXPECT_EQ(parentResult, 0) << "no EXIT was submitted on the parent";
    const std::vector<LayoutDialogRecorder::Posted> ended = f.ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].wParam, reinterpret_cast<std::uintptr_t>(&f.childLayout));
    EXPECT_EQ(ended[0].lParam, 1) << "the child's EXIT makes its modal result 1";
    driver.destroy();
}

// A nested window's end is told with its layout still held, so the engine
// keeps the layout (and its job) until the dialog has handed it back; a
// nested window abandoned with its dialog tells nothing and holds nothing.
TEST(WinTSLayout, ANestedWindowsEndIsToldWithItsLayoutHeld)
{
    struct Case {
        const char* what;
        bool abandoned;
    };
    const Case cases[] = {
        {"released by the engine", false},
        {"abandoned", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NestedLayoutFixture f;
        CWinTSLayout* parent = f.parent;
        CWinTSLayout* child = f.child;
        ASSERT_TRUE(parent->createModeless(u"Parent"));
        PostedStep driver;
        // Abandoning ends the child with its dialog and tells nothing; otherwise the child gets
        // the release. Either way the parent is released next, inside the child's run.
        driver.act = [&] {
            if (c.abandoned)
                child->abandon();
            else
                ui::postMessage(child->handle(), kWmLayoutRelease, 0, 0);
            ui::postMessage(parent->handle(), kWmLayoutRelease, 0, 0);
        };
        ui::postMessage(parent->handle(), kWmLayoutRunChild, reinterpret_cast<std::uintptr_t>(child), 0);
        driver.post();
        parent->run(nullptr);
        delete parent;
        drainLayout();

        const std::vector<LayoutDialogRecorder::Posted> ended = f.ended();
        if (c.abandoned) {
            EXPECT_TRUE(ended.empty());
            EXPECT_FALSE(f.childLayout.isViewHeld()) << "nothing is left to let go of it";
        } else {
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].wParam, reinterpret_cast<std::uintptr_t>(&f.childLayout));
            EXPECT_TRUE(ended[0].layoutHeld) << "held until the dialog has told the engine";
        }
        driver.destroy();
    }
}

} // namespace

namespace {

// A window holds the layout it reads from its making to its end, the
// layout an update hands it in place of the last; a layout two windows read
// stays held until both have let go.
TEST(WinTSLayoutWindow, AWindowHoldsTheLayoutItReadsUntilItEnds)
{
    CVXLLayoutMenuList first(0);
    CVXLLayoutMenuList second(0);
    const WinTSDialogLink link {};
    // Making the window holds the layout it is given.
    auto window = std::make_unique<CWinTSLayoutWindow>(u"Layout", &first, link);
    EXPECT_TRUE(first.isViewHeld());
    // An update hands the window a new layout: the old one is let go and the new one held.
    window->update(&second);
    EXPECT_FALSE(first.isViewHeld()) << "the window reads the update's layout now";
    EXPECT_TRUE(second.isViewHeld());
    // The same layout again adds no second hold, as the final check shows.
    window->update(&second);
    {
        // A second window over the same layout holds it too. Destroying the first window leaves
        // the only hold with this one until it goes out of scope.
        CWinTSLayoutWindow other(u"Layout", &second, link);
        window.reset();
        EXPECT_TRUE(second.isViewHeld()) << "the other window still reads it";
    }
    EXPECT_FALSE(second.isViewHeld()) << "a second update of the same layout holds it once";
    EXPECT_FALSE(first.isViewHeld());
}

} // namespace
