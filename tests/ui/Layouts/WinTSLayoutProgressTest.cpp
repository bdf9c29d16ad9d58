/*
 * Checks the progress bar and spinner windows: the icon turning on a driven clock, the Cancel
 * button and the Back and Exit soft keys submitting to the owning job, the box's size and
 * placement, and recentring when the screen turns. progressCases gives each kind as a pair of
 * factories returning new objects, so every test runs the same steps over a fresh layout and
 * window. Both are held in unique_ptrs declared layout first, so the window is destroyed before
 * the layout it reads. Each action is followed by drainProgressMessages, so timers and posted key
 * and command messages take effect before the checks.
 */
#include "engine/screens/layouts/VXLLayoutProgressBar.h"
#include "engine/screens/layouts/VXLLayoutProgressSpinner.h"
#include "platform/kernel/Clock.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/Static.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TextSnapshot.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ScreenOwnerJob.h"
#include "tests/support/TempDeviceRoot.h"
#include "ui/Layouts/WinTSLayoutProgressBar.h"
#include "ui/Layouts/WinTSLayoutProgressSpinner.h"
#include "ui/WinTSMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessel;

// Dispatches queued messages until the queue is empty. A quit is taken off the queue and dropped
// instead of dispatched.
void drainProgressMessages()
{
    ui::Message message;
    while (ui::peekMessage(&message, true)) {
        if (message.id != ui::kWmQuit)
            ui::dispatchMessage(message);
    }
}

bool has(const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// layout makes the engine layout, and window makes the window over it. iconControl is the id of
// the child that shows the turning icon. type is the layout type, which forms the high half of
// each submitted event id.
struct ProgressCase {
    const char* name;
    std::function<CVXLLayout*()> layout;
    std::function<CWinTSLayoutProgress*(CVXLLayout*)> window;
    int iconControl;
    std::uint32_t type;
};

std::vector<ProgressCase> progressCases()
{
    return {
        {"progress bar", [] { return new CVXLLayoutProgressBar(0); },
            [](CVXLLayout* l) {
                return new CWinTSLayoutProgressBar(l, WinTSDialogLink {0, 0, 0, 0, 0});
            },
            CWinTSLayoutProgressBar::kIconControl, kLayoutProgressBar},
        {"spinner", [] { return new CVXLLayoutProgressSpinner(0); },
            [](CVXLLayout* l) {
                return new CWinTSLayoutProgressSpinner(l, WinTSDialogLink {0, 0, 0, 0, 0});
            },
            CWinTSLayoutProgressSpinner::kIconControl, kLayoutProgressSpinner},
    };
}

TEST(WinTSLayoutProgress, TheIconTurnsOnTheDrivenClock)
{
    TempDeviceRoot root;
    // The last and the first icon of the expected 1206 to 1213 sequence, compared with what the
    // icon control shows.
    const auto first = tesselres::loadIcon(1213);
    const auto second = tesselres::loadIcon(1206);
    ASSERT_TRUE(first && second);
    for (const ProgressCase& c : progressCases()) {
        SCOPED_TRACE(c.name);
        // The clock is driven per case and released at the end, so while the window exists only
        // advanceClock moves time.
        kernel::driveClock(1000, 1'200'000'000);
        std::unique_ptr<CVXLLayout> layout(c.layout());
        std::unique_ptr<CWinTSLayoutProgress> window(c.window(layout.get()));
        ASSERT_TRUE(window->createModeless(u"Progress"));
        auto* icon = dynamic_cast<ui::Static*>(window->child(c.iconControl));
        ASSERT_NE(icon, nullptr);
        // Tick 0 is the opening; the others come every 200 ms.
        std::vector<int> shown {window->iconShown()};
        EXPECT_EQ(*icon->image(), *second) << "the first icon shown is 1206";
        for (int tick = 1; tick <= 8; ++tick) {
            // After 199 ms the icon must not have turned, and after the 200th it must have, so the
            // frame changes exactly at 200 ms and not earlier.
            kernel::advanceClock(199);
            drainProgressMessages();
            EXPECT_EQ(static_cast<int>(shown.size()), tick) << "not before 200 ms";
            kernel::advanceClock(1);
            drainProgressMessages();
            shown.push_back(window->iconShown());
            // Compared by address: the control shows the window's own frame icon object.
            EXPECT_EQ(icon->image(), &window->icon(window->frame()));
        }
        // Eight ticks run through 1207 to 1213, and the eighth wraps back to 1206.
        EXPECT_EQ(shown, (std::vector<int> {1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1206}));
        EXPECT_EQ(shown[7], 1213) << "the seventh tick";
        kernel::advanceClock(200);
        drainProgressMessages();
        window->destroy();
        kernel::releaseClock();
    }
}

TEST(WinTSLayoutProgress, CancelIsTheButtonAndBackAndExitTheSoftKeys)
{
    TempDeviceRoot root;
    EngineDriver engine(&root);
    ASSERT_TRUE(engine.create());
    for (const ProgressCase& c : progressCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CVXLLayout> layout(c.layout());
        // The job collects the event ids the window submits. Its pool is the engine's, so the
        // layout reads the engine's texts for Back, Exit and Cancel.
        ScreenOwnerJob job {42};
        job.setPool(engine.client()->getUiJobPool());
        layout->setOwner(&job);
        std::unique_ptr<CWinTSLayoutProgress> window(c.window(layout.get()));
        ASSERT_TRUE(window->createModeless(u"Progress"));
        const std::vector<std::string> screen = ui::textSnapshot();
        EXPECT_TRUE(has(screen, "softkeys: [Back] [Exit]")) << testing::PrintToString(screen);
        ui::Window* button = window->child(CWinTSLayout::kButton);
        ASSERT_TRUE(button && button->visible());
        EXPECT_EQ(button->text(), u"Cancel");
        // The button holds the keys as the window opens, so the posted Enter reaches it.
        EXPECT_EQ(ui::focusWindow(), button->handle());

        // Enter on the button presses it.
        ui::postMessage(button->handle(), ui::kWmKeyDown, ui::kVkReturn, 0);
        drainProgressMessages();
        // Each Refresh stands for the engine's answer. The window submits one choice until it
        // answers, so without these Refreshes the soft-key presses would submit nothing.
        window->Refresh(layout.get());
        ASSERT_TRUE(window->pressSoftKey(0));
        drainProgressMessages();
        window->Refresh(layout.get());
        ASSERT_TRUE(window->pressSoftKey(1));
        drainProgressMessages();
        // The layout type goes in the high 16 bits and the action in the low 16 bits, so a type of
        // 0x10 gives 0x100068. The expected order is Cancel from Enter, then Back from soft key 0,
        // then Exit from soft key 1.
        const std::uint32_t type = c.type << 16;
        EXPECT_EQ(job.actions, (std::vector<std::uint32_t> {type | 0x68, type | 0x65, type | 0x66}));
        window->destroy();
    }
}

TEST(WinTSLayoutProgress, TheBoxIsThreeQuartersWideAndAsTallAsItsParts)
{
    TempDeviceRoot root; // no engine: no title text, so no title band
    const int screenWidth = ui::systemMetric(ui::kMetricScreenWidth);
    const int screenHeight = ui::systemMetric(ui::kMetricScreenHeight);
    const int iconHeight = ui::systemMetric(ui::kMetricIconHeight);
    const int caption = ui::systemMetric(ui::kMetricCaptionHeight);

    CVXLLayoutProgressSpinner spinnerLayout;
    CWinTSLayoutProgressSpinner spinner(&spinnerLayout, WinTSDialogLink {0, 0, 0, 0, 0});
    ASSERT_TRUE(spinner.createModeless(u"Wait"));
    EXPECT_EQ(spinner.titleWindow(), nullptr);
    const int buttonHeight = spinner.child(CWinTSLayout::kButton)->windowRect().height();
    // Three quarters of the width, with the quarter rounded down first: 240 gives 180, and 250
    // gives 62 * 3 = 186.
    const int boxWidth = (screenWidth / 4) * 3;
    // The spinner's client height is the taller of icon and button plus 10. A 32-pixel icon and a
    // 24-pixel button give 42, and the window adds the caption height on top.
    const int spinnerBox = std::max(iconHeight, buttonHeight) + 10;
    // Centred on half its client height, caption left out: on a 320-high screen a 42-pixel box has
    // its top at 160 - 21 = 139.
    EXPECT_EQ(spinner.windowRect(),
        (ui::Rect {(screenWidth - boxWidth) / 2, screenHeight / 2 - spinnerBox / 2,
            (screenWidth - boxWidth) / 2 + boxWidth,
            screenHeight / 2 - spinnerBox / 2 + spinnerBox + caption}));
    const ui::Rect button = spinner.child(CWinTSLayout::kButton)->windowRect();
    // In client coordinates the button's right and bottom equal the box's width and client height.
    EXPECT_EQ(button.right, boxWidth);
    EXPECT_EQ(button.bottom, spinnerBox) << "in the bottom-right corner";
    spinner.destroy();

    CVXLLayoutProgressBar barLayout;
    barLayout.setThird(42);
    CWinTSLayoutProgressBar bar(&barLayout, WinTSDialogLink {0, 0, 0, 0, 0});
    ASSERT_TRUE(bar.createModeless(u"Sending"));
    auto* progress = dynamic_cast<ui::ProgressBar*>(bar.child(CWinTSLayoutProgressBar::kProgressControl));
    ASSERT_NE(progress, nullptr);
    // The bar's client height is icon height + 10 plus the progress control's template height. Its
    // top uses only the first part: screenHeight / 2 - centre / 2.
    const int centre = iconHeight + 10;
    // Placed before the controls are arranged: the template's control height.
    const int templateHeight = tesselres::dialogTemplate(106)->control(1004)->rect.height();
    EXPECT_EQ(bar.windowRect().height() - caption, centre + templateHeight);
    EXPECT_EQ(bar.windowRect().top, screenHeight / 2 - centre / 2);
    const ui::Rect barButton = bar.child(CWinTSLayout::kButton)->windowRect();
    EXPECT_EQ(barButton.width(), ui::systemMetric(ui::kMetricIconWidth));
    // caption / 4 is taken first, so a 26-pixel caption gives 6 * 3 = 18.
    EXPECT_EQ(barButton.height(), (caption / 4) * 3);
    // The progress control runs from the left edge up to the button, on the button's row.
    EXPECT_EQ(progress->windowRect(), (ui::Rect {0, barButton.top, barButton.left, barButton.bottom}));
    // setThird sets the position at creation, and a Refresh carries a new value across to the
    // control.
    EXPECT_EQ(progress->position(), 42) << "the third value";
    barLayout.setThird(77);
    bar.Refresh(&barLayout);
    EXPECT_EQ(progress->position(), 77);
    bar.destroy();
}

TEST(WinTSLayoutProgress, AScreenTurnCentresTheBoxOnTheTurnedScreen)
{
    TempDeviceRoot root;
    for (const ProgressCase& c : progressCases()) {
        SCOPED_TRACE(c.name);
        // Written before each window is made, so both cases start on the upright 240 by 320
        // screen.
        root.writeDeviceConf("screen.width = 240\nscreen.height = 320\n");
        std::unique_ptr<CVXLLayout> layout(c.layout());
        std::unique_ptr<CWinTSLayoutProgress> window(c.window(layout.get()));
        ASSERT_TRUE(window->createModeless(u"Progress"));
        const ui::Rect before = window->windowRect();
        // (240 / 4) * 3 = 180 wide, placed (240 - 180) / 2 = 30 from the left.
        EXPECT_EQ(before.left, 30);
        EXPECT_EQ(before.width(), 180);

        root.writeDeviceConf("screen.width = 320\nscreen.height = 240\n");
        // The window rereads the screen when sent kSettingScreen. 320 wide then gives (320 / 4) *
        // 3 = 240 and a left of (320 - 240) / 2 = 40.
        window->windowProc(ui::kWmSettingChange, CWinTSLayout::kSettingScreen, 0);
        const ui::Rect after = window->windowRect();
        EXPECT_EQ(after.left, 40);
        EXPECT_EQ(after.width(), 240) << "three quarters of the turned screen";
        // The box height stays the same while half the screen height drops from 160 to 120, so the
        // top moves up by 40.
        EXPECT_EQ(after.top, before.top - 40) << "centred in the lower screen";
        window->destroy();
    }
}

} // namespace
