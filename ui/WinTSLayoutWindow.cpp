/*
 * Base of the layout windows. Each holds its layout's view from construction to destruction, runs
 * modally over its parent, and reports to the main dialog through the message ids in its
 * WinTSDialogLink. A child window is run from windowProc on kWmLayoutRunChild and then deleted:
 * its layout is held again and detached from it, windowGone is sent synchronously, and layoutEnded
 * is posted with the result, so the dialog learns of the end after the window has gone.
 * kWmLayoutRelease ends the run.
 */
#include "ui/WinTSLayoutWindow.h"

#include "engine/screens/layouts/VXLLayout.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSMessages.h"

CWinTSLayoutWindow::CWinTSLayoutWindow(
    const char16_t* className, CVXLLayout* layout, const WinTSDialogLink& link)
    : base_(className)
    , layout_(layout)
    , link_(link)
{
    if (layout_)
        layout_->holdView();
}

CWinTSLayoutWindow::~CWinTSLayoutWindow()
{
    if (layout_)
        layout_->letGoOfView();
}

void CWinTSLayoutWindow::holdLayout(CVXLLayout* layout)
{
    // Holding the same layout again is skipped, so its hold count does not change. A new layout is
    // held before the old one is let go.
    if (layout == layout_)
        return;
    if (layout)
        layout->holdView();
    if (layout_)
        layout_->letGoOfView();
    layout_ = layout;
}

int CWinTSLayoutWindow::run(tessel::ui::Window* parent)
{
    // Abandoned before its run began: nothing to show.
    if (abandoned_)
        return 0;
    const int result = doModal(tessel::kernel::utf8ToWide(layout_->getTitle().c_str()), parent);
    // A negative run result becomes 0; once an EXIT has been submitted, the result is 1 whatever
    // the run returned.
    return result < 0 ? 0 : (exitSubmitted_ ? 1 : result);
}

bool CWinTSLayoutWindow::submitExit()
{
    const std::uint32_t id = layoutEventId(layout_->layoutType(), kLayoutActionExit);
    // Only a return of exactly 1 counts as taken; the dialog is then told by a posted
    // actionSubmitted carrying the event id.
    if (layout_->submitAction(id) != 1)
        return false;
    exitSubmitted_ = true;
    tessel::ui::postMessage(link_.dialog, link_.actionSubmitted, id, 0);
    return true;
}

void CWinTSLayoutWindow::abandon()
{
    // Set before endDialog, so run and runChild both see the window as abandoned.
    abandoned_ = true;
    endDialog(0);
}

void CWinTSLayoutWindow::update(CVXLLayout* layout)
{
    holdLayout(layout);
    tessel::ui::postMessage(link_.dialog, link_.actionsMapped, 0, 0);
}

void CWinTSLayoutWindow::runChild(CWinTSLayoutWindow* child)
{
    CVXLLayout* layout = child->layout();
    const int result = child->run(this);
    // An abandoned child has nothing to tell.
    if (child->abandoned()) {
        delete child;
        return;
    }
    // Held on until the dialog has told the engine; what comes before then
    // must not find the deleted window as the layout's view.
    if (layout)
        layout->holdView();
    if (layout && layout->view() == child)
        layout->detachView();
    // Sent rather than posted, so the dialog drops the window from its stack before the delete. It
    // is skipped when windowGone is 0.
    if (link_.windowGone)
        tessel::ui::sendMessage(link_.dialog, link_.windowGone, reinterpret_cast<std::uintptr_t>(child),
            reinterpret_cast<std::intptr_t>(layout));
    delete child;
    tessel::ui::postMessage(
        link_.dialog, link_.layoutEnded, reinterpret_cast<std::uintptr_t>(layout), result);
}

std::int64_t CWinTSLayoutWindow::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (message == kWmLayoutRunChild) {
        runChild(reinterpret_cast<CWinTSLayoutWindow*>(static_cast<std::uintptr_t>(wParam)));
        return 0;
    }
    if (message == kWmLayoutRelease) {
        endDialog(exitSubmitted_ ? 1 : 0);
        return 0;
    }
    return Dialog::windowProc(message, wParam, lParam);
}
