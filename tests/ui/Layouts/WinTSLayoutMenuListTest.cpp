#include "ui/Layouts/WinTSLayoutMenuList.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/elements/VXLEditTextElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/jobs/VXLUiJobPool.h"
#include "engine/screens/layouts/VXLLayoutDestinationMenu.h"
#include "engine/screens/layouts/VXLLayoutMenuList.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/PostedStep.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/ui/IconRig.h"
#include "ui/Layouts/WinTSLayoutMenuListTransfer.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// The job behind the menu: each action with the entry current at the time.
class RecordingJob : public CVXLUiJob {
public:
    int typeId() const override { return 20; }
    void onLayoutAction(std::uint32_t eventId) override
    {
        const auto* entry
            = dynamic_cast<const CVXLEditTextElement*>(layout ? layout->currentElement() : nullptr);
        actions.push_back(
            std::string(entry ? entry->getText().c_str() : "-") + " " + std::to_string(eventId & 0xFFFF));
    }
    CVXLLayout* layout = nullptr;
    std::vector<std::string> actions;
};

class DialogRecorder : public ui::Window {
public:
    std::vector<std::uint64_t> submitted;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kMsgActionSubmitted)
            submitted.push_back(wParam);
        return Window::windowProc(message, wParam, lParam);
    }
};

void drainMenu()
{
    ui::Message message;
    while (ui::peekMessage(&message, true)) {
        if (message.id != ui::kWmQuit)
            ui::dispatchMessage(message);
    }
}

// A menu in the given state over entries of the given kinds, named A, B, ...
struct MenuRig {
    MenuRig(std::uint32_t state, const std::vector<std::int32_t>& kinds)
        : layout(state)
    {
        char name = 'A';
        for (std::int32_t kind : kinds) {
            auto* entry = new CVXLEditTextElement();
            entry->setText(std::string(1, name++).c_str());
            entry->setValue(kind);
            layout.addItem(entry);
        }
        job.layout = &layout;
        layout.setOwner(&job);
        recorder.create(u"Recorder", u"");
        recorder.show(false);
    }
    ~MenuRig()
    {
        window.reset();
        layout.clear();
        recorder.destroy();
    }
    CWinTSLayoutMenuList& open()
    {
        window = std::make_unique<CWinTSLayoutMenuList>(&layout,
            WinTSDialogLink {recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded,
                kMsgElementStored});
        EXPECT_TRUE(window->createModeless(u"Menu"));
        drainMenu();
        return *window;
    }
    void key(std::uint32_t vk)
    {
        ui::postMessage(ui::focusWindow(), ui::kWmKeyDown, vk, 0);
        drainMenu();
    }
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        ui::ListView* list = window->list();
        for (int i = 0; list && i < list->itemCount(); ++i)
            out.push_back(kernel::wideToUtf8(list->itemText(i)) + "@" + std::to_string(list->itemData(i)));
        return out;
    }
    std::string selectedRow() const
    {
        ui::ListView* list = window->list();
        const int at = list ? list->selected() : -1;
        return at < 0 ? "" : kernel::wideToUtf8(list->itemText(at));
    }

    CVXLLayoutMenuList layout;
    RecordingJob job;
    DialogRecorder recorder;
    std::unique_ptr<CWinTSLayoutMenuList> window;
};

TEST(WinTSLayoutMenuList, KindOneEntriesArePickedAtOnceInOrderAndTheWindowStaysHidden)
{
    TempDeviceRoot root;
    MenuRig menu(2, {0, 1, 6, 1});
    CWinTSLayoutMenuList& window = menu.open();
    EXPECT_TRUE(window.autoSelected());
    EXPECT_FALSE(window.visible());
    EXPECT_FALSE(window.enabled());
    EXPECT_EQ(menu.job.actions, (std::vector<std::string> {"B 128", "B 103", "D 128", "D 103"}));
    EXPECT_EQ(menu.recorder.submitted, (std::vector<std::uint64_t> {0xA0080, 0xA0067, 0xA0080, 0xA0067}));
}

// A kind 1 entry is sent only the actions its screen takes, as a pick by
// hand: a plain menu has no Continue, a destination menu takes no Select on
// it; ui.log tells of no refusal.
TEST(WinTSLayoutMenuList, AKindOneEntryGetsOnlyTheActionsItsScreenTakes)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        bool destination;
        std::uint32_t state;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"a plain menu", false, 0, {"A 128"}},
        {"a destination menu", true, 2, {"A 103"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CVXLLayoutMenuList> layout;
        if (c.destination)
            layout = std::make_unique<CVXLLayoutDestinationMenu>();
        else
            layout = std::make_unique<CVXLLayoutMenuList>();
        layout->setState(c.state);
        auto* entry = new CVXLEditTextElement();
        entry->setText("A");
        entry->setValue(1);
        layout->addItem(entry);
        RecordingJob job;
        job.layout = layout.get();
        layout->setOwner(&job);
        DialogRecorder recorder;
        recorder.create(u"Recorder", u"");
        recorder.show(false);
        {
            CWinTSLayoutMenuList window(layout.get(),
                WinTSDialogLink {recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded,
                    kMsgElementStored});
            ASSERT_TRUE(window.createModeless(u"Menu"));
            drainMenu();
            EXPECT_TRUE(window.autoSelected());
            EXPECT_EQ(job.actions, c.actions);
        }
        layout->clear();
        recorder.destroy();
    }
    EXPECT_EQ(root.readFile("log/ui.log").find("SubmitAction failure"), std::string::npos)
        << root.readFile("log/ui.log");
}

TEST(WinTSLayoutMenuList, OnlyListedKindsShowAndEachKeepsItsPositionAsImage)
{
    TempDeviceRoot root;
    MenuRig menu(0, {2, 11, 9, 13, 0, 16});
    CWinTSLayoutMenuList& window = menu.open();
    EXPECT_EQ(menu.rows(), (std::vector<std::string> {"B@1", "D@3", "E@4"}));
    ui::ListView* list = window.list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->imageList(), window.images()) << "stock icons of kinds 11 to 15 show";
    EXPECT_EQ(window.images()->count(), 6) << "one image per entry";
    EXPECT_EQ(CWinTSLayoutMenuList::stockIcon(11), 1028);
    EXPECT_EQ(CWinTSLayoutMenuList::stockIcon(15), 1032);
    EXPECT_EQ(CWinTSLayoutMenuList::stockIcon(0), 1019);
    EXPECT_EQ(menu.selectedRow(), "B") << "the first listed row";

    MenuRig hidden(0, {2, 3, 9});
    CWinTSLayoutMenuList& empty = hidden.open();
    EXPECT_FALSE(empty.list()->visible()) << "nothing listed: no list";
    EXPECT_NE(empty.menuBar(), nullptr);
    EXPECT_EQ(empty.menuBar()->size(), 2) << "the soft keys stay";
}

TEST(WinTSLayoutMenuList, APickSubmitsSelectThenContinueOrOnlySelectInACheckList)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::uint32_t state;
        std::vector<std::string> actions;
        bool enabledAfter;
    };
    const Case cases[] = {
        // State 0 offers no Continue: only Select reaches the job.
        {"a plain menu", 0, {"B 128"}, false},
        {"a check list", 2, {"B 128"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig menu(c.state, {0, 0, 0});
        CWinTSLayoutMenuList& window = menu.open();
        EXPECT_EQ(window.checkList(), c.state == 2);
        menu.key(ui::kVkDown);
        EXPECT_EQ(window.forwardKeyDown(ui::kVkReturn), 1) << "Enter picks and is used";
        drainMenu();
        EXPECT_EQ(menu.job.actions, c.actions);
        EXPECT_EQ(window.enabled(), c.enabledAfter);
        EXPECT_EQ(window.selectedPosition(), 1);
        EXPECT_EQ(window.forwardKeyDown(ui::kVkReturn), 1);
        drainMenu();
        EXPECT_EQ(menu.job.actions.size(), c.enabledAfter ? 2u : 1u) << "a waiting window picks nothing";
    }
}

// Space on a check list picks the row as Enter does; its box shows the
// entry, so it changes when the engine has toggled the entry, not before.
TEST(WinTSLayoutMenuList, SpaceOnACheckListPicksTheRowAndTheBoxFollowsTheEntry)
{
    TempDeviceRoot root;
    MenuRig menu(2, {0, 0, 0});
    CWinTSLayoutMenuList& window = menu.open();
    menu.key(ui::kVkDown);
    ui::postMessage(ui::focusWindow(), ui::kWmChar, u' ', 0);
    drainMenu();
    EXPECT_EQ(menu.job.actions, (std::vector<std::string> {"B 128"}));
    ASSERT_NE(window.list(), nullptr);
    EXPECT_FALSE(window.list()->checked(1)) << "the entry is not checked yet";
    dynamic_cast<CVXLEditTextElement*>(menu.layout.itemAt(1))->toggleChecked();
    window.Refresh(&menu.layout);
    drainMenu();
    EXPECT_TRUE(window.list()->checked(1));
}

// Once the menu's job has gone the engine refuses a pick: nothing reached
// it, so the dialog is told of no submission and the window does not wait
// for an answer that never comes.
TEST(WinTSLayoutMenuList, APickTheEngineRefusesIsNeitherToldNorWaitedFor)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::uint32_t state;
        bool jobGone;
        std::vector<std::uint64_t> told;
        bool enabledAfter;
    };
    const Case cases[] = {
        {"a plain menu", 0, false, {CWinTSLayoutMenuList::kSelect}, false},
        {"a plain menu, its job gone", 0, true, {}, true},
        {"a check list, its job gone", 2, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig menu(c.state, {0, 0});
        CWinTSLayoutMenuList& window = menu.open();
        if (c.jobGone)
            menu.layout.setOwner(nullptr);
        EXPECT_EQ(window.forwardKeyDown(ui::kVkReturn), 1);
        drainMenu();
        EXPECT_EQ(menu.recorder.submitted, c.told);
        EXPECT_EQ(window.enabled(), c.enabledAfter);
    }

    SCOPED_TRACE("a kind 1 entry, its job gone");
    MenuRig menu(2, {1});
    menu.layout.setOwner(nullptr);
    CWinTSLayoutMenuList& window = menu.open();
    EXPECT_TRUE(window.autoSelected());
    EXPECT_TRUE(menu.job.actions.empty());
    EXPECT_TRUE(menu.recorder.submitted.empty()) << "the dialog is told of nothing refused";
}

TEST(WinTSLayoutMenuList, TheSelectionSurvivesARebuildByItsPosition)
{
    TempDeviceRoot root;
    // An unlisted entry first, so that row and position differ.
    MenuRig menu(2, {9, 0, 0, 0});
    CWinTSLayoutMenuList& window = menu.open();
    menu.key(ui::kVkDown);
    menu.key(ui::kVkDown);
    EXPECT_EQ(window.forwardKeyDown(ui::kVkReturn), 1);
    drainMenu();
    EXPECT_EQ(menu.selectedRow(), "D");
    EXPECT_EQ(window.selectedPosition(), 3);
    // The engine toggles the check and sends the layout again.
    static_cast<CVXLEditTextElement*>(menu.layout.itemAt(3))->toggleChecked();
    window.Refresh(&menu.layout);
    EXPECT_EQ(menu.selectedRow(), "D");
    EXPECT_TRUE(window.list()->checked(2));
    EXPECT_TRUE(window.enabled());
    const std::vector<std::string> screen = ui::textSnapshot();
    EXPECT_NE(std::find(screen.begin(), screen.end(), "  > * [x] D"), screen.end())
        << testing::PrintToString(screen);
}

// The engine's end frees its screen jobs, and the program's close can come
// while a menu window is up: the window goes on drawing its layout until it
// ends, and the job behind it (the pooled one, or a fresh one made while the
// pooled one was out) is freed once the window has let go.
TEST(WinTSLayoutMenuList, AWindowUpWhenTheEngineEndsDrawsItsMenuUntilItLetsGo)
{
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "fresh job" : "pooled job");
        TempDeviceRoot root;
        EngineDriver engine {&root};
        ASSERT_TRUE(engine.create());
        ASSERT_TRUE(engine.startUp());
        CVXLUiJobPool* pool = engine.client()->getUiJobPool();
        ASSERT_NE(pool, nullptr);
        CVXLUiJob* job = pool->acquire(20);
        if (fresh)
            job = pool->acquire(20);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->isPooled(), !fresh);
        // A check list, as the destination menu is: its rows draw from the layout.
        auto* layout = static_cast<CVXLLayoutMenuList*>(job->getLayout());
        layout->setState(2);
        for (const char* name : {"A", "B"}) {
            auto* entry = new CVXLEditTextElement();
            entry->setText(name);
            entry->setValue(0);
            layout->addItem(entry);
        }
        DialogRecorder recorder;
        recorder.create(u"Recorder", u"");
        recorder.show(false);
        auto window = std::make_unique<CWinTSLayoutMenuList>(layout,
            WinTSDialogLink {recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded,
                kMsgElementStored});
        ASSERT_TRUE(window->createModeless(u"Menu"));
        drainMenu();
        ASSERT_TRUE(window->visible());

        ASSERT_TRUE(engine.shutDown());
        EXPECT_EQ(pool->acquire(20), nullptr) << "the pool has ended";
        EXPECT_EQ(pool->heldCount(), 1u) << "the shown job waits for its window";
        ui::Compositor compositor;
        EXPECT_TRUE(compositor.compose());
        const std::vector<std::string> screen = ui::textSnapshot();
        EXPECT_NE(std::find(screen.begin(), screen.end(), "  > * [ ] A"), screen.end())
            << testing::PrintToString(screen);

        window.reset();
        layout->clear();
        // The user interface tells the engine the window has gone.
        engine.client()->releaseLayout(layout);
        EXPECT_EQ(pool->heldCount(), 0u) << "let go of, the job is freed";
        recorder.destroy();
    }
}

TEST(WinTSLayoutMenuList, ThirtyEntriesKeepTheSelectedRowInsideTheFrame)
{
    TempDeviceRoot root;
    MenuRig menu(0, std::vector<std::int32_t>(30, 11));
    CWinTSLayoutMenuList& window = menu.open();
    ui::ListView* list = window.list();
    const ui::Rect frame = window.clientRect();
    const ui::Rect at = list->windowRect();
    EXPECT_GE(at.top, 0);
    EXPECT_LE(at.bottom, frame.bottom) << "the list fits the window";
    for (int i = 0; i < 29; ++i)
        menu.key(ui::kVkDown);
    EXPECT_EQ(list->selected(), 29);
    EXPECT_GE(list->selected(), list->topRow());
    EXPECT_LT(list->selected(), list->topRow() + list->pageRows()) << "the last row is in view";
    EXPECT_GT(list->topRow(), 0);
}

// A list with nothing to list is hidden: the keys go to a control that
// shows (the button, else the window), never to the hidden list.
TEST(WinTSLayoutMenuList, TheKeysGoToAControlThatShows)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> kinds;
        std::vector<std::int32_t> kindsAtUpdate; // none: no update
        bool listFocused;
    };
    const Case cases[] = {
        {"nothing listed", {2, 3, 9}, {}, false},
        {"entries listed", {0, 0}, {}, true},
        {"the entries gone at an update", {0, 0}, {9}, false},
        {"entries come at an update", {9}, {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        MenuRig menu(0, c.kinds);
        CWinTSLayoutMenuList& window = menu.open();
        if (!c.kindsAtUpdate.empty()) {
            menu.layout.clear();
            for (std::int32_t kind : c.kindsAtUpdate) {
                auto* entry = new CVXLEditTextElement();
                entry->setText("N");
                entry->setValue(kind);
                menu.layout.addItem(entry);
            }
            window.Refresh(&menu.layout);
            drainMenu();
        }
        ui::Window* focus = ui::windowFromHandle(ui::focusWindow());
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->topLevel(), &window);
        EXPECT_TRUE(focus->visible()) << "the keys go to a control that shows";
        EXPECT_EQ(focus == window.list(), c.listFocused);
    }
}

// A nested window gives the keys back to where they were when it came: to
// the button (or the window) while the list was empty. A list filled
// meanwhile has them once the nested window ends.
TEST(WinTSLayoutMenuList, AListFilledUnderANestedWindowHasTheKeysAfterIt)
{
    TempDeviceRoot root;
    MenuRig menu(0, {9});
    CWinTSLayoutMenuList& window = menu.open();
    ASSERT_FALSE(window.list()->visible());
    CVXLLayoutMenuList nestedLayout(0);
    nestedLayout.setTitleText("Wait");
    RecordingJob nestedJob;
    nestedLayout.setOwner(&nestedJob);
    auto* nested = new CWinTSLayout(107, u"CWinTSLayoutNested", &nestedLayout,
        WinTSDialogLink {menu.recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded,
            kMsgElementStored});
    PostedStep step;
    step.act = [&] {
        auto* entry = new CVXLEditTextElement();
        entry->setText("A");
        entry->setValue(0);
        menu.layout.addItem(entry);
        window.Refresh(&menu.layout);
        ui::postMessage(nested->handle(), kWmLayoutRelease, 0, 0);
    };
    step.post();
    window.EndLayout(nested);
    drainMenu();
    EXPECT_TRUE(window.list()->visible());
    EXPECT_EQ(ui::focusWindow(), window.list()->handle());
    step.destroy();
    nestedLayout.setOwner(nullptr);
}

// The list's rows (less the icon column of a plain list) sit in the middle
// of the window, as the main menu's do; the content's side margins are
// counted once.
TEST(WinTSLayoutMenuList, TheListIsCentredAcrossTheWindow)
{
    TempDeviceRoot root;
    for (std::uint32_t state : {0u, 2u}) {
        SCOPED_TRACE(state == 2 ? "a check list" : "a plain menu");
        MenuRig menu(state, {0, 0, 0});
        menu.layout.setTitleText("Destinations");
        CWinTSLayoutMenuList& window = menu.open();
        ASSERT_NE(window.titleWindow(), nullptr) << "a titled window has side margins";
        const ui::Rect at = window.list()->windowRect();
        const int iconColumn = window.checkList() ? 2 : ui::systemMetric(ui::kMetricIconWidth) + 5;
        const int rowsMiddle = (at.left + at.right - iconColumn) / 2;
        EXPECT_NEAR(rowsMiddle, window.clientRect().width() / 2, 1)
            << at.left << ".." << at.right << " in " << window.clientRect().width();
        EXPECT_GE(at.left, window.GetContentRect().left);
    }
}

// A short list stands in the middle of the content under the title, as the
// main menu's does in its window: the title's band is counted once.
TEST(WinTSLayoutMenuList, AShortListIsCentredDownTheContent)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::uint32_t state;
        const char* title;
    };
    const Case cases[] = {
        {"a plain menu under a title", 0, "Destinations"},
        {"a check list under a title", 2, "Destinations"},
        {"a plain menu without a title", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig menu(c.state, {0, 0, 0});
        menu.layout.setTitleText(c.title);
        CWinTSLayoutMenuList& window = menu.open();
        ASSERT_EQ(window.titleWindow() != nullptr, *c.title != 0);
        const ui::Rect at = window.list()->windowRect();
        const ui::Rect content = window.GetContentRect();
        EXPECT_NEAR((at.top + at.bottom) / 2, (content.top + content.bottom) / 2, 1)
            << at.top << ".." << at.bottom << " in " << content.top << ".." << content.bottom;
    }
}

// However wide the template's list, the list with its icon column stays
// inside the content, its rows still centred across the window.
TEST(WinTSLayoutMenuList, AWideListStaysInsideTheContent)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::uint32_t state;
        const char* title;
        int entries;
    };
    const Case cases[] = {
        {"a plain menu under a title", 0, "Destinations", 3},
        {"a plain menu without a title", 0, "", 3},
        {"a scrolling plain menu", 0, "Destinations", 30},
        {"a check list under a title", 2, "Destinations", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig menu(c.state, std::vector<std::int32_t>(c.entries, 0));
        menu.layout.setTitleText(c.title);
        CWinTSLayoutMenuList& window = menu.open();
        const ui::Rect at = window.list()->windowRect();
        const ui::Rect content = window.GetContentRect();
        EXPECT_GE(at.left, content.left) << at.left << ".." << at.right;
        EXPECT_LE(at.right, content.right) << at.left << ".." << at.right;
        EXPECT_GT(at.width(), ui::systemMetric(ui::kMetricIconWidth) * 2) << "the rows keep room for text";
        const int iconColumn = window.checkList() ? 2 : ui::systemMetric(ui::kMetricIconWidth) + 5;
        EXPECT_NEAR((at.left + at.right - iconColumn) / 2, window.clientRect().width() / 2, 1);
    }
}

// A check list draws each row's check box, an icon tall, and its icon
// beside it: the rows are as tall as those, so every box shows whole. Read
// from the composed frame: down the boxes' left edge, each row gives one run
// of the frame's black as tall as an icon, apart from the next row's.
TEST(WinTSLayoutMenuList, ACheckListsRowsHoldTheirBoxesWhole)
{
    TempDeviceRoot root;
    struct Case {
        const char* what;
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {"entries without icons", {0, 0, 0}},
        {"entries with stock icons", {11, 13, 0}},
    };
    const int icon = ui::systemMetric(ui::kMetricIconHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig menu(2, c.kinds);
        CWinTSLayoutMenuList& window = menu.open();
        ASSERT_TRUE(window.checkList());
        ui::Compositor compositor;
        compositor.compose();
        const ui::Bitmap& frame = compositor.frame();
        const ui::Rect list = window.list()->shownAt();
        ASSERT_FALSE(list.empty());
        std::vector<int> runs;
        int run = 0;
        for (int y = list.top; y <= list.bottom; ++y) {
            if (y < list.bottom && frame.pixel(list.left, y) == ui::rgb(0, 0, 0)) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        EXPECT_EQ(runs, std::vector<int>(c.kinds.size(), icon)) << "rows of " << window.list()->rowHeight();
    }
}

TEST(WinTSLayoutMenuList, IconNamesStayInsideTheSupportFolder)
{
    struct Case {
        const char16_t* link;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"icons/M1", u"M1"},
        {u"..\\..\\windows\\x", u"x"},
        {u"a/b\\c.png", u"c.png"},
        {u"icons/", u""},
        {u"icons/..", u""},
        {u".", u""},
        {u"icons/a b", u""},
        {u"icons/a:b", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWinTSLayoutMenuListTransfer::iconFileName(c.link), c.name) << kernel::wideToUtf8(c.link);
}

TEST(WinTSLayoutMenuList, AnIconOfAHostileLinkIsCachedInsideTheSupportFolder)
{
    TempDeviceRoot root;
    registryWrite(u"Path", u"SupportStore", u"!\\Support");
    root.makeFolder("windows");
    const std::u16string name = CWinTSLayoutMenuListTransfer::iconFileName(u"..\\..\\windows\\x");
    ASSERT_EQ(name, u"x");
    struct Chunk : CVXLSinkInterface {
        std::string bytes = "icon bytes";
        const std::uint8_t* getData() override { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
        std::uint32_t getLength() override { return static_cast<std::uint32_t>(bytes.size()); }
        void consume(std::uint32_t, std::uint32_t) override { }
    } chunk;
    auto* transfer = new CWinTSLayoutMenuListTransfer(0, name);
    transfer->beginTransfer(-1, nullptr);
    transfer->writeData(&chunk);
    transfer->endTransfer(); // writes the file and deletes itself
    std::u16string path;
    ASSERT_TRUE(registryRead(u"MenuIcons", u"x", &path));
    EXPECT_EQ(kernel::wideToUtf8(path).rfind("\\Support\\WTS", 0), 0u) << kernel::wideToUtf8(path);
    std::string host;
    ASSERT_TRUE(kernel::mapPhonePath(kernel::wideToUtf8(path), &host));
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "icon bytes");
    EXPECT_FALSE(root.exists("windows/x"));
    EXPECT_FALSE(root.exists("x"));
}

std::string cachedIcon(const std::u16string& name, std::string* host)
{
    std::u16string path;
    if (!registryRead(u"MenuIcons", name, &path))
        return "";
    host->clear();
    kernel::mapPhonePath(kernel::wideToUtf8(path), host);
    return kernel::wideToUtf8(path);
}

// Each build before an icon has come starts a fetch of it: a second
// arrival replaces the first one's file rather than leaving it behind.
TEST(WinTSLayoutMenuList, AnIconThatArrivesTwiceKeepsOnlyItsLastFile)
{
    TempDeviceRoot root;
    registryWrite(u"Path", u"SupportStore", u"!\\Support");
    struct IconBytes : CVXLSinkInterface {
        std::string bytes;
        const std::uint8_t* getData() override { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }
        std::uint32_t getLength() override { return static_cast<std::uint32_t>(bytes.size()); }
        void consume(std::uint32_t, std::uint32_t) override { }
    };
    for (const char* bytes : {"first icon", "second icon"}) {
        IconBytes chunk;
        chunk.bytes = bytes;
        auto* transfer = new CWinTSLayoutMenuListTransfer(0, u"M1");
        transfer->beginTransfer(-1, nullptr);
        transfer->writeData(&chunk);
        transfer->endTransfer();
    }
    std::string host;
    ASSERT_FALSE(cachedIcon(u"M1", &host).empty());
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second icon");
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(root.hostPath("Support")))
        files.push_back(file.path().filename().string());
    EXPECT_EQ(files.size(), 1u) << testing::PrintToString(files);
}

// A menu entry named link whose icon the rig's online media manager fetches.
void addIconEntry(CVXLLayoutMenuList& layout, IconRig& rig, const char* link)
{
    auto* entry = new CVXLMenuItemElement();
    entry->setText(link);
    CVXLMediaRefHandle icon;
    icon.setMimeType("image/jpeg");
    icon.addEntry(link, "image/jpeg", &rig.manager, -1, -1, -1, true);
    entry->setMenuMedia(icon);
    layout.addItem(entry);
}

// Whether the path stored for the icon comes to name another file than stale.
bool refetchedOver(IconRig& rig, const char16_t* name, const char16_t* stale)
{
    return rig.pump([&] {
        std::u16string path;
        return registryRead(u"MenuIcons", name, &path) && path != stale;
    });
}

TEST(WinTSLayoutMenuList, IconsFromTheServiceAreCachedByNameAndShownFromTheNextBuild)
{
    IconRig rig;
    ASSERT_TRUE(rig.serve("icons"));
    registryWrite(u"Path", u"SupportStore", u"!\\Application Data\\Tessel\\Support");
    CVXLLayoutMenuList layout(0);
    RecordingJob job;
    job.layout = &layout;
    layout.setOwner(&job);
    const char* links[] = {"M1", "M2"};
    for (const char* link : links)
        addIconEntry(layout, rig, link);
    DialogRecorder recorder;
    recorder.create(u"Recorder", u"");
    {
        CWinTSLayoutMenuList window(&layout,
            WinTSDialogLink {recorder.handle(), kMsgActionSubmitted, kMsgActionsMapped, kMsgLayoutEnded,
                kMsgElementStored});
        ASSERT_TRUE(window.createModeless(u"Menu"));
        EXPECT_EQ(window.list()->imageList(), window.images()) << "a fetch started: the images are attached";
        const bool cached = rig.pump([] {
            std::u16string path;
            return registryRead(u"MenuIcons", u"M1", &path) && registryRead(u"MenuIcons", u"M2", &path);
        });
        ASSERT_TRUE(cached) << testing::PrintToString(rig.log());

        for (const auto& [link, name] :
            {std::pair<const char*, const char16_t*> {"M1", u"M1"}, {"M2", u"M2"}}) {
            SCOPED_TRACE(link);
            std::string host;
            const std::string phonePath = cachedIcon(name, &host);
            EXPECT_EQ(phonePath.rfind("\\Application Data\\Tessel\\Support\\WTS", 0), 0u) << phonePath;
            EXPECT_EQ(phonePath.substr(phonePath.size() - kernel::wideToUtf8(name).size() - 1),
                "_" + kernel::wideToUtf8(name));
            const std::string served = rig.root.hostPath(std::string("served-") + kernel::wideToUtf8(name));
            const TestCommandResult icon
                = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/vrax_server.py --icon '"
                    + link + "' > '" + served + "'");
            ASSERT_EQ(icon.status, 0) << icon.output;
            const TestCommandResult same = testRunCommand("cmp '" + served + "' '" + host + "' 2>&1");
            EXPECT_EQ(same.status, 0) << same.output;
        }

        // The next build shows them from the cache and fetches nothing.
        const std::size_t requests = rig.log().size();
        window.Refresh(&layout);
        rig.pump([] { return false; }, 300);
        EXPECT_EQ(rig.log().size(), requests);
        ASSERT_EQ(window.images()->count(), 2);
        window.destroy();
    }
    layout.clear();
    recorder.destroy();
}

// Pixels of the composed screen within 3 of the colour in each channel.
int pixelsNear(ui::Color colour)
{
    ui::Compositor compositor;
    compositor.compose();
    const ui::Bitmap& frame = compositor.frame();
    auto channel = [](ui::Color c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const ui::Color p = frame.pixel(x, y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(channel(p, shift) - channel(colour, shift)) <= 3;
            count += near ? 1 : 0;
        }
    }
    return count;
}

// An entry's icon is fetched once, however often the list is built before
// it comes, and the window draws it as soon as it has come. Refused by the
// server, or left out of its reply, the entry keeps its stock icon and the
// window does not ask again. An icon larger than the window's transfer
// holds is not drawn, and its fetch ends.
TEST(WinTSLayoutMenuList, AnIconIsFetchedOnceAndDrawnWhenItComesElseTheStockIconStays)
{
    // Icon M1 of tests/peers/vrax_server.py is this red.
    const ui::Color red = ui::rgb(200, 30, 30);
    struct Case {
        const char* script;
        const char* link;
        bool served;
    };
    const Case cases[] = {{"icons", "M1", true}, {"error266", "M1", false}, {"fetch-none", "M1", false},
        {"icons", "L1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.link);
        IconRig rig;
        // Replies enough for a fetch at every build.
        const std::string reply = c.script;
        ASSERT_TRUE(rig.serve(reply + "," + reply + "," + reply + "," + reply));
        registryWrite(u"Path", u"SupportStore", u"!\\Support");
        CVXLLayoutMenuList layout(0);
        addIconEntry(layout, rig, c.link);
        auto* plain = new CVXLEditTextElement();
        plain->setText("Plain");
        layout.addItem(plain);
        const CVXLMediaRef* icon = static_cast<CVXLMenuItemElement*>(layout.itemAt(0))->menuMedia().get();
        {
            CWinTSLayoutMenuList window(&layout, WinTSDialogLink {0, 0, 0, 0, 0});
            ASSERT_TRUE(window.createModeless(u"Menu"));
            // Updates of the layout while the icon is on its way.
            window.Refresh(&layout);
            window.Refresh(&layout);
            drainMenu();
            EXPECT_EQ(window.list()->imageList(), window.images()) << "the stock icons show meanwhile";
            EXPECT_EQ(pixelsNear(red), 0);

            ASSERT_TRUE(rig.pump([&] {
                return !rig.log().empty() && !icon->busy() && icon->queuedCount() == 0;
            })) << testing::PrintToString(rig.log());
            drainMenu();
            std::u16string path;
            EXPECT_EQ(registryRead(u"MenuIcons", kernel::utf8ToWide(c.link), &path), c.served);
            EXPECT_EQ(window.list()->imageList(), window.images());
            EXPECT_EQ(window.images()->count(), 2);
            if (c.served)
                EXPECT_GT(pixelsNear(red), 50) << "drawn without a further build";
            else
                EXPECT_EQ(pixelsNear(red), 0);

            window.Refresh(&layout);
            drainMenu();
            rig.pump([] { return false; }, 300);
            EXPECT_EQ(rig.log().size(), 1u) << testing::PrintToString(rig.log());
            EXPECT_EQ(pixelsNear(red) > 50, c.served);
            window.destroy();
        }
        layout.clear();
    }
}

TEST(WinTSLayoutMenuList, ACachedIconThatDoesNotDecodeIsDeletedBeforeTheNextFetch)
{
    IconRig rig;
    ASSERT_TRUE(rig.serve("icons"));
    registryWrite(u"Path", u"SupportStore", u"!\\Support");
    rig.root.writeFile("Support/WTS7_M1", "not a picture");
    registryWrite(u"MenuIcons", u"M1", u"\\Support\\WTS7_M1");
    CVXLLayoutMenuList layout(0);
    addIconEntry(layout, rig, "M1");
    {
        CWinTSLayoutMenuList window(&layout, WinTSDialogLink {0, 0, 0, 0, 0});
        ASSERT_TRUE(window.createModeless(u"Menu"));
        EXPECT_FALSE(rig.root.exists("Support/WTS7_M1"));
        EXPECT_TRUE(refetchedOver(rig, u"M1", u"\\Support\\WTS7_M1"));
        window.destroy();
    }
    layout.clear();
}

// A stored icon path names the file the cache deletes when it is replaced
// or does not decode: a path to any file but one the cache made is left.
TEST(WinTSLayoutMenuList, AStoredIconPathToAnotherFileIsNeverDeleted)
{
    IconRig rig;
    ASSERT_TRUE(rig.serve("icons"));
    registryWrite(u"Path", u"SupportStore", u"!\\Support");
    rig.root.writeFile("Documents/letter.txt", "a letter");
    rig.root.writeFile("Documents/notes.txt", "notes");
    rig.root.writeFile("Support/WTS12_Other", "another icon's file");
    struct Case {
        const char16_t* icon;
        const char16_t* stored;
        const char* file;
    };
    const Case cases[] = {
        {u"T1", u"\\Documents\\letter.txt", "Documents/letter.txt"},
        {u"T2", u"\\Support\\WTS12_Other", "Support/WTS12_Other"},
    };

    // An icon that arrives replaces the stored path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        registryWrite(u"MenuIcons", c.icon, c.stored);
        struct Chunk : CVXLSinkInterface {
            std::string bytes = "icon bytes";
            const std::uint8_t* getData() override
            {
                return reinterpret_cast<const std::uint8_t*>(bytes.data());
            }
            std::uint32_t getLength() override { return static_cast<std::uint32_t>(bytes.size()); }
            void consume(std::uint32_t, std::uint32_t) override { }
        } chunk;
        auto* transfer = new CWinTSLayoutMenuListTransfer(0, c.icon);
        transfer->beginTransfer(-1, nullptr);
        transfer->writeData(&chunk);
        transfer->endTransfer();
        std::string host;
        EXPECT_NE(cachedIcon(c.icon, &host), kernel::wideToUtf8(c.stored));
        EXPECT_TRUE(rig.root.exists(c.file));
    }

    // A stored path that does not decode is fetched again.
    registryWrite(u"MenuIcons", u"M2", u"\\Documents\\notes.txt");
    CVXLLayoutMenuList layout(0);
    addIconEntry(layout, rig, "M2");
    {
        CWinTSLayoutMenuList window(&layout, WinTSDialogLink {0, 0, 0, 0, 0});
        ASSERT_TRUE(window.createModeless(u"Menu"));
        EXPECT_TRUE(rig.root.exists("Documents/notes.txt"));
        EXPECT_TRUE(refetchedOver(rig, u"M2", u"\\Documents\\notes.txt"));
        EXPECT_TRUE(rig.root.exists("Documents/notes.txt"));
        window.destroy();
    }
    layout.clear();
}

} // namespace

// The destinations are named only once the phone has registered, and a
// category opens in the same window under its own name: the band follows the
// layout's title at each update, and the rows make room for it.
TEST(WinTSLayoutMenuList, TheTitleBandFollowsEachUpdatesTitle)
{
    TempDeviceRoot root;
    MenuRig menu(2, {0, 0, 0});
    CWinTSLayoutMenuList& window = menu.open();
    ASSERT_EQ(window.titleWindow(), nullptr);
    const auto shows = [](const std::string& line) {
        const std::vector<std::string> screen = ui::textSnapshot();
        return std::find(screen.begin(), screen.end(), line) != screen.end();
    };
    for (const char* title : {"Tap to Add or Remove", "Prints"}) {
        SCOPED_TRACE(title);
        menu.layout.setTitleText(title);
        window.Refresh(&menu.layout);
        drainMenu();
        ASSERT_NE(window.titleWindow(), nullptr);
        EXPECT_EQ(kernel::wideToUtf8(window.titleWindow()->text()), title);
        EXPECT_TRUE(shows(std::string("  ") + title)) << testing::PrintToString(ui::textSnapshot());
        const ui::Rect at = window.list()->windowRect();
        EXPECT_GE(at.top, window.GetContentRect().top) << "the rows lie below the band";
    }
    EXPECT_FALSE(shows("  Tap to Add or Remove"));
}
