/*
 * Base window for the progress screens. It loads a list of icon frames and shows the next one in
 * the icon control on each animation timer tick. It sizes itself to three quarters of the screen
 * width and centres itself, using the boxHeight and centringHeight that a subclass supplies, and
 * moves its controls again after layout, settings and orientation changes.
 */
#include "ui/Layouts/WinTSLayoutProgress.h"

#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"

#include <algorithm>

using tessel::ui::Rect;

CWinTSLayoutProgress::CWinTSLayoutProgress(int templateId, int iconControl, const char16_t* className,
    CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayout(templateId, className, layout, link)
    , iconControl_(iconControl)
{
    winTSLog(kLogTrace, "Constructor");
    for (int i = 0; i < kFrameCount; ++i) {
        // A frame whose icon fails to load keeps its default bitmap, and the animation still
        // cycles through it.
        if (auto bitmap = tessel::tesselres::loadIcon(kIcons[i]))
            icons_[i] = std::move(*bitmap);
    }
}

CWinTSLayoutProgress::~CWinTSLayoutProgress() = default;

Rect CWinTSLayoutProgress::shownClient() const
{
    // The caption strip's height is taken off the client height, never going below 0.
    const Rect client = clientRect();
    return Rect {0, 0, client.width(),
        std::max(0, client.height() - tessel::ui::systemMetric(tessel::ui::kMetricCaptionHeight))};
}

void CWinTSLayoutProgress::onCreate()
{
    CWinTSLayout::onCreate();
    // The first frame shown is the second of the list.
    OnTimer();
    // The timer is started only after the first frame is set, so the icon never shows empty;
    // onDestroy stops it before the base tears the window down.
    tessel::ui::setTimer(handle(), kAnimationTimer, kFrameMs);
    clearTransparentControls();
    PositionWindow();
    ArrangeControls();
}

void CWinTSLayoutProgress::onDestroy()
{
    tessel::ui::killTimer(handle(), kAnimationTimer);
    CWinTSLayout::onDestroy();
}

void CWinTSLayoutProgress::OnTimer()
{
    // The frame after the last wraps to 0.
    frame_ = frame_ + 1 >= kFrameCount ? 0 : frame_ + 1;
    if (tessel::ui::Window* icon = child(iconControl_))
        icon->windowProc(tessel::ui::kStmSetImage, tessel::ui::kImageIcon,
            static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&icons_[frame_])));
}

void CWinTSLayoutProgress::PositionWindow()
{
    using namespace tessel::ui;
    const int width = systemMetric(kMetricScreenWidth);
    const int height = systemMetric(kMetricScreenHeight);
    const int iconHeight = systemMetric(kMetricIconHeight);
    const int titleHeight = titleWindow() ? titleWindow()->clientRect().height() : 0;
    // For example, a 240-wide screen gives a 180-wide box starting at x 30.
    const int boxWidth = (width / 4) * 3;
    const int x = (width - boxWidth) / 2;
    // Centring uses the subclass's centringHeight, not the full box, so extra parts such as a
    // progress bar hang below the centre.
    const int y = height / 2 - centringHeight(iconHeight, titleHeight) / 2;
    // Our windows carry a caption strip above their client area.
    moveWindow(Rect {
        x, y, x + boxWidth, y + boxHeight(iconHeight, titleHeight) + systemMetric(kMetricCaptionHeight)});
    if (!hasRect())
        ShowHtmlNotification(u"Could not position window");
}

void CWinTSLayoutProgress::EndLayout(CWinTSLayoutWindow* window)
{
    CWinTSLayout::EndLayout(window);
    PositionWindow();
    ArrangeControls();
}

void CWinTSLayoutProgress::OnSettingChange(std::uint32_t flags)
{
    CWinTSLayout::OnSettingChange(flags);
    // The screen turning comes as the screen setting, as to the other windows.
    if (flags == kSettingOrientation || flags == kSettingScreen) {
        PositionWindow();
        ArrangeControls();
    }
}

int CWinTSLayoutProgress::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    // Paints only what Dialog paints, without the layout's own painting.
    return Dialog::paint(canvas, area);
}

std::int64_t CWinTSLayoutProgress::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // Only the animation timer is handled here; every other message goes to the base.
    if (message == tessel::ui::kWmTimer && wParam == kAnimationTimer) {
        OnTimer();
        return 0;
    }
    return CWinTSLayout::windowProc(message, wParam, lParam);
}
