/*
 * Shows the engine's choice layout as a prompt, an icon and a report-style list with one row per
 * non-null choice. onCreate fills the list, starts the selection timer when the layout has a
 * time-out and makes the HTML view for the prompt; ArrangeControls then places everything, and it
 * runs again on a screen setting change. A click, OK or the Continue soft key leads to OnSelect,
 * which marks the chosen element in the engine layout, submits Select and Continue, and disables
 * the window. The timer leads to OnTimeout, which submits Continue alone, or leaves it to
 * EndLayout while a nested window runs.
 */
#include "ui/Layouts/WinTSLayoutChoiceSelection.h"

#include "engine/screens/elements/VXLChoiceElement.h"
#include "engine/screens/layouts/VXLLayoutChoiceSelection.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/ListView.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/Layouts/WinTSLayoutNotice.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"

#include <algorithm>

using tessel::ui::ListView;
using tessel::ui::Rect;

namespace {

constexpr int kMargin = 10;
constexpr int kPromptLeft = 15;
constexpr int kPromptGrowth = 5;
constexpr int kListPadding = 10;
constexpr std::uint32_t kMsPerSecond = 1000;

// A null layout gives null, so every caller checks the result before using it.
CVXLLayoutChoiceSelection* choices(CVXLLayout* layout)
{
    return layout ? layout->asChoiceSelection() : nullptr;
}

} // namespace

CWinTSLayoutChoiceSelection::CWinTSLayoutChoiceSelection(CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayout(kTemplate, u"CWinTSLayoutChoiceSelection", layout, link)
{
    LogFont font;
    LoadFontFromRegistry(u"ChoiceSelect", &font);
    // The font is made once and kept for the window's life; onCreate gives it to the list only
    // when creation produced one.
    listFont_ = tessel::ui::Font::create(font.description());
}

CWinTSLayoutChoiceSelection::~CWinTSLayoutChoiceSelection() = default;

void CWinTSLayoutChoiceSelection::onCreate()
{
    CWinTSLayout::onCreate();
    if (auto icon = tessel::tesselres::loadIcon(kIcon)) {
        // The control gets the address of the member icon_, so the image stays valid for as long
        // as this window exists.
        icon_ = std::move(*icon);
        if (tessel::ui::Window* control = child(kIconControl))
            control->windowProc(tessel::ui::kStmSetImage, tessel::ui::kImageIcon,
                static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&icon_)));
    } else {
        winTSAssert("icon 1010 is missing");
    }
    addTransparentControl(kIconControl);

    auto* list = dynamic_cast<ListView*>(child(kListControl));
    CVXLLayoutChoiceSelection* layout = choices(layout_);
    if (list && layout) {
        list->setStyle(ListView::kReport);
        if (listFont_)
            list->windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(listFont_.get()), 0);
        // Existing selections in the engine are kept; only when none is set does the preselect
        // rule below apply.
        bool anySelected = false;
        for (std::uint32_t j = 0; j < layout->getItemCount(); ++j)
            anySelected = anySelected || (layout->choiceAt(j) && layout->choiceAt(j)->isSelected());
        // A smartphone has no pointer: a row starts selected so that a key can pick it.
        const bool preselect = !anySelected && !IsPocketPC();
        for (std::uint32_t j = 0; j < layout->getItemCount(); ++j) {
            const CVXLChoiceElement* choice = layout->choiceAt(j);
            if (!choice)
                continue;
            // The item data is the choice's index in the layout, not the row, because null choices
            // get no row: with choices null, A and B, rows 0 and 1 carry 1 and 2, and OnSelect
            // reads that index back.
            const int row = list->insertItem(-1, tessel::kernel::utf8ToWide(choice->text().c_str()), j);
            if (row < 0) {
                winTSLog(kLogFailure, "Failure to Append Menu");
                continue;
            }
            if (choice->isSelected() || (preselect && j == 0))
                list->select(row);
        }
        // Only the low 16 bits count, in seconds: a time-out of 30 sets a 30000 ms timer.
        // timerRunning_ records whether setTimer succeeded.
        const std::uint32_t timeout = layout->timeout() & kTimeoutMask;
        if (timeout != 0)
            timerRunning_ = tessel::ui::setTimer(handle(), kSelectionTimer, timeout * kMsPerSecond);
        prompt_ = tessel::kernel::utf8ToWide(layout->titleText().c_str());
    }
    const tessel::ui::Window* placeholder = child(kPromptControl);
    view_ = std::make_unique<CHTMLView>();
    // The placeholder's rectangle is only a starting place; ArrangeControls moves the view right
    // after.
    if (!view_->Create(this, placeholder ? placeholder->windowRect() : GetContentRect(), prompt_,
            kPromptControl, CWinTSLayoutNotice::WallpaperColor()))
        winTSLog(kLogFailure, "the prompt's view could not be made");
    ArrangeControls();
    show(true);
    if (list)
        tessel::ui::setFocus(list->handle());
}

void CWinTSLayoutChoiceSelection::onDestroy()
{
    // The timer is killed while the window's handle is still the one it was set on.
    StopTimer();
    CWinTSLayout::onDestroy();
}

void CWinTSLayoutChoiceSelection::ArrangeControls()
{
    using namespace tessel::ui;
    const Rect client = clientRect();
    // The content starts below the title band when there is one.
    const int top = client.top + (titleWindow() ? titleHeight() : 0);
    const int iconWidth = systemMetric(kMetricIconWidth);
    const int iconHeight = systemMetric(kMetricIconHeight);
    if (Window* icon = child(kIconControl))
        icon->moveWindow(Rect {client.left + kMargin, top + kMargin, client.left + kMargin + iconWidth,
            top + kMargin + iconHeight});
    auto* list = dynamic_cast<ListView*>(child(kListControl));
    const int rows = list ? list->itemCount() : 0;
    const int listHeight = list ? rows * list->rowHeight() : 0;
    const int listWidth = std::max(0, client.width() - 2 * kListPadding);

    Rect prompt {client.left + iconWidth + kPromptLeft, top + kMargin, client.right - kMargin, 0};
    int promptHeight = 0;
    if (view_ && view_->exists()) {
        // The view is first given the full height at its final width so that GetLayoutHeight
        // measures the text as it will be laid out.
        view_->Move(Rect {prompt.left, prompt.top, prompt.right, client.bottom}, false);
        promptHeight = view_->GetLayoutHeight() + kPromptGrowth;
    }
    prompt.bottom = prompt.top + promptHeight;
    // The prompt shrinks to make room for the list, at most to nothing: a
    // list taller than the window would start above it, its first rows out
    // of sight; the list scrolls instead.
    if (client.bottom < listHeight + promptHeight + prompt.top + kMargin)
        prompt.bottom = std::max(prompt.top, client.bottom - listHeight - kPromptGrowth);
    // The view reaches 5 pixels beyond the prompt on every side.
    viewRect_ = Rect {prompt.left - kPromptGrowth, prompt.top - kPromptGrowth, prompt.right + kPromptGrowth,
        prompt.bottom + kPromptGrowth};
    if (view_ && view_->exists())
        view_->Move(viewRect_, true);
    if (Window* placeholder = child(kPromptControl); placeholder && placeholder != view_.get())
        placeholder->show(false);

    if (list) {
        // The list is centred from its padded width: a 240-wide client gives listWidth 220, x 10
        // and a right edge of 240.
        const int x = client.width() / 2 - listWidth / 2;
        const int y = viewRect_.bottom + kPromptGrowth;
        const int bottom = std::min(client.bottom, y + listHeight + kListPadding);
        // max keeps the height from going negative when y lies below the client's bottom.
        list->moveWindow(Rect {x, y, x + listWidth + kListPadding, std::max(y, bottom)});
        list->show(rows > 0);
    }
}

bool CWinTSLayoutChoiceSelection::SubmitIfAllowed(std::uint32_t eventId)
{
    // The layout must both offer the event and allow it at this moment.
    if (!layout_->hasAction(eventId) || !layout_->canSubmitAction(eventId))
        return false;
    // A refused action reached no one: the dialog is told of none.
    if (layout_->submitAction(eventId) != 1) {
        winTSLog(kLogFailure, "SubmitAction failure");
        return false;
    }
    tessel::ui::postMessage(link_.dialog, link_.actionSubmitted, eventId, 0);
    return true;
}

void CWinTSLayoutChoiceSelection::OnSelect()
{
    // A window that has submitted waits for the engine.
    if (selected_ || !enabled())
        return;
    auto* list = dynamic_cast<ListView*>(child(kListControl));
    // Without a list the mark is -1, so the range check below returns before the list is used.
    const int mark = list ? list->selectionMark() : -1;
    // Only a row counts: an attempt without one leaves later picks open.
    if (mark < 0 || mark >= list->itemCount())
        return;
    // Set before submitting so that a click during the submission is ignored; it is reset only
    // when neither event is taken.
    selected_ = true;
    StopTimer();
    const auto index = static_cast<std::int32_t>(list->itemData(mark));
    winTSLog(kLogTrace,
        "CWinTSLayoutChoiceSelection select: " + std::to_string(mark) + "/" + std::to_string(index));
    if (CVXLLayoutChoiceSelection* layout = choices(layout_)) {
        // Clearing every choice first leaves exactly one element selected in the engine.
        layout->deselectAll();
        if (CVXLChoiceElement* choice = layout->choiceAt(static_cast<std::uint32_t>(index)))
            choice->setSelected(1);
        layout->setSelectedIndex(index);
    }
    // Both are tried in turn, Select first; Select is hidden from the soft keys and reaches the
    // engine only this way.
    const bool selectTaken = SubmitIfAllowed(kSelect);
    const bool continueTaken = SubmitIfAllowed(kContinue);
    // A pick the engine took in no part is not the first valid one, and no
    // answer comes to wait for.
    if (!selectTaken && !continueTaken) {
        selected_ = false;
        return;
    }
    enable(false);
}

void CWinTSLayoutChoiceSelection::SubmitAction(std::uint32_t command)
{
    // n is the action table's entry: command 32905 gives n = 3. The command > kFirstActionCommand
    // test comes first, so n, which is unsigned, is used only from 1 on.
    const std::uint32_t n = command - kFirstActionCommand;
    // Continue picks the selected row; with no rows there is nothing to pick
    // and it goes to the engine as it is.
    const auto* list = dynamic_cast<const ListView*>(child(kListControl));
    if (command > kFirstActionCommand && n <= actionCount() && action(n).eventId == kContinue && list
        && list->itemCount() > 0) {
        OnSelect();
        return;
    }
    CWinTSLayout::SubmitAction(command);
}

void CWinTSLayoutChoiceSelection::StopTimer()
{
    // The flag is cleared whatever its state, so a second call kills nothing.
    if (timerRunning_)
        tessel::ui::killTimer(handle(), kSelectionTimer);
    timerRunning_ = false;
}

void CWinTSLayoutChoiceSelection::OnTimeout()
{
    winTSLog(kLogTrace, "Selection Timeout");
    // Once: a screen that has continued does not continue again.
    StopTimer();
    // A nested window disables the screen too, but is no choice of the user's.
    if (runningChild()) {
        timeoutDue_ = true;
        return;
    }
    // Another action submitted first was the user's choice; the screen
    // waits for the engine to replace it.
    if (!enabled())
        return;
    // Only Continue is submitted, so a time-out marks no row in the engine. If the engine refuses
    // it, the window stays enabled, but the timer is already stopped.
    for (std::uint32_t n = 1; n <= actionCount(); ++n) {
        if (action(n).eventId == kContinue) {
            if (SubmitIfAllowed(kContinue))
                enable(false);
            return;
        }
    }
    winTSAssert("no Continue action for the time-out");
}

void CWinTSLayoutChoiceSelection::EndLayout(CWinTSLayoutWindow* window)
{
    CWinTSLayout::EndLayout(window);
    if (timeoutDue_) {
        // Cleared before the call, since OnTimeout sets it again when another nested window is
        // still running.
        timeoutDue_ = false;
        OnTimeout();
    }
}

void CWinTSLayoutChoiceSelection::OnSettingChange(std::uint32_t flags)
{
    CWinTSLayout::OnSettingChange(flags);
    if (flags == kSettingScreen)
        ArrangeControls();
}

std::int64_t CWinTSLayoutChoiceSelection::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (message == tessel::ui::kWmTimer && wParam == kSelectionTimer) {
        // A timer message already queued when StopTimer ran is dropped here rather than continuing
        // twice.
        if (timerRunning_)
            OnTimeout();
        return 0;
    }
    if (message == tessel::ui::kWmNotify && lParam != 0) {
        const auto& header = *reinterpret_cast<const tessel::ui::NotifyHeader*>(lParam);
        // The HTML view gets the first chance at every notification.
        if (view_ && view_->OnChildNotify(header))
            return 0;
        if (header.controlId == kListControl) {
            switch (header.code) {
            case tessel::ui::kNotifyGestureQuery:
                return 1;
            case tessel::ui::kNotifyClick:
                OnSelect();
                return 0;
            // Enter on the list is the dialog's OK on the phone.
            case tessel::ui::kNotifyReturn:
                onOk();
                return 0;
            default:
                break;
            }
        }
    }
    return CWinTSLayout::windowProc(message, wParam, lParam);
}
