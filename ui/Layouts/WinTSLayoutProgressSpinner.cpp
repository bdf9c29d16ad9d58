/*
 * Lays out the progress spinner screen within its shown client area. The button keeps its size and
 * is placed in the bottom-right corner. The icon keeps its size and is placed at the top-left. The
 * title keeps its height and spans from the icon's right edge to the client's right edge.
 * boxHeight returns the taller of the icon and the title-plus-button stack, plus padding.
 */
#include "ui/Layouts/WinTSLayoutProgressSpinner.h"

#include "platform/ui/SystemMetrics.h"

#include <algorithm>

using tessel::ui::Rect;

namespace {

// Extra height added by boxHeight below the taller of the icon and the title stack.
constexpr int kSpinnerBoxPadding = 10;

} // namespace

CWinTSLayoutProgressSpinner::CWinTSLayoutProgressSpinner(CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayoutProgress(kTemplate, kIconControl, u"CWinTSLayoutProgressSpinner", layout, link)
{
}

int CWinTSLayoutProgressSpinner::boxHeight(int iconHeight, int titleHeight) const
{
    const tessel::ui::Window* button = child(kButton);
    // For example, icon 32, title 20 and button 16 give max(32, 36) + 10 = 46. With no button, the
    // title alone counts.
    return std::max(iconHeight, titleHeight + (button ? button->windowRect().height() : 0))
        + kSpinnerBoxPadding;
}

void CWinTSLayoutProgressSpinner::ArrangeControls()
{
    using namespace tessel::ui;
    const Rect client = shownClient();
    if (Window* button = child(kButton)) {
        const Rect r = button->windowRect();
        button->moveWindow(
            Rect {client.right - r.width(), client.bottom - r.height(), client.right, client.bottom});
    }
    // Stays an empty rect when there is no icon, so the title then starts at x 0.
    Rect iconAt;
    if (Window* icon = child(kIconControl)) {
        const Rect r = icon->windowRect();
        iconAt = Rect {0, 0, r.width(), r.height()};
        icon->moveWindow(iconAt);
    }
    if (CWinTSTitle* title = titleWindow()) {
        const int height = title->windowRect().height();
        title->moveWindow(Rect {iconAt.right, 0, client.right, height});
    }
}
