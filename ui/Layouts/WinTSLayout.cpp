/*
 * Drives one engine screen in a dialog window. It turns the screen's actions into a left soft key,
 * an Options menu or direct right-side entries, hardware keys bound in the registry, and one
 * template button, then sends the chosen action back to the engine. After a successful submit the
 * window disables itself and takes no further choice until Refresh re-enables it and maps the
 * actions again; an Exit asked for in the meantime is held and submitted again then. Posted
 * commands carry the action's event id, so a choice made before a remapping still finds its
 * action. Every layout window paints the same screen-sized wallpaper, which is built once under a
 * mutex.
 */
#include "ui/Layouts/WinTSLayout.h"

#include "engine/screens/layouts/VXLLayout.h"
#include "platform/kernel/TextCodec.h"
#include "platform/shell/ShellExecute.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/Elements/WinTSElement.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSVersion.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using tessel::kernel::utf8ToWide;
using tessel::ui::Menu;
using tessel::ui::Rect;

namespace {

// ShowHelp opens the help page in this browser, with the current help topic as the page anchor.
constexpr const char16_t* kBrowser = u"/Windows/iexplore.exe";
constexpr const char16_t* kHelpPage = u"file:///windows/tesselhelp.htm#";
constexpr int kContentMargin = 10;

// The wallpaper is shared by every layout window; the mutex guards building, replacing and copying
// its pointer.
std::mutex gWallpaperMutex;
std::shared_ptr<tessel::ui::Bitmap> gWallpaper;

// An entry bound for the right side of the menu bar; MapActions' count rule decides whether it
// shows directly or inside Options.
struct RightSideEntry {
    std::uint32_t command;
    std::u16string label;
    bool grayed;
    // Posted with the command, which names the action by its place.
    std::uint32_t eventId;
};

// Whether the keys are with a window over the screens (a picker or a box,
// neither a screen nor the main dialog): a screen mapping its actions
// again while it shows leaves them there.
bool keysWithAWindowOver(tessel::ui::WindowHandle mainDialog)
{
    tessel::ui::Window* focused = tessel::ui::windowFromHandle(tessel::ui::focusWindow());
    // With no focused window, no other window holds the keys.
    if (!focused)
        return false;
    const tessel::ui::Window* top = focused->topLevel();
    // Focus inside the main dialog or any layout window leaves the button free to take it.
    return top->handle() != mainDialog && !dynamic_cast<const CWinTSLayoutWindow*>(top);
}

std::string hex(std::uint32_t value)
{
    char text[16];
    // Example: 0x10203 is written as "0x10203"; this is used only in log text.
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

CWinTSLayout::CWinTSLayout(
    int templateId, const char16_t* className, CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayoutWindow(className, layout, link)
    , templateId_(templateId)
    , className_(className)
{
    // Without a template the window has no child controls, such as the title placeholder and the
    // button; the code below looks these up by id and copes when they are missing.
    if (const auto* t = tessel::tesselres::dialogTemplate(templateId))
        setTemplate(t->controls);
    LogFont font;
    LoadFontFromRegistry(u"LayoutTitle", &font);
    titleFont_ = tessel::ui::Font::create(font.description());
    if (!titleFont_)
        titleFont_ = tessel::ui::Font::system();
    // A registry height is any 32-bit value: the band is held to the line of
    // the font drawn in it.
    const std::int64_t height = std::abs(static_cast<std::int64_t>(font.lfHeight));
    // The absolute value is taken in 64 bits so the most negative height cannot overflow. Example:
    // lfHeight -20 with a 24-pixel line gives 22; a height of 500 is held to 24, giving 26.
    titleHeight_ = static_cast<int>(std::min<std::int64_t>(height, titleFont_->lineHeight())) + 2;
}

CWinTSLayout::~CWinTSLayout()
{
    winTSLog(kLogTrace, "~CWinTSLayout");
    // Transfers are closed before the window goes, so none reports its end to it.
    transfers_.closeAll();
    if (HtmlNotificationShown())
        DismissHtmlNotification();
}

void CWinTSLayout::BuildWallpaper(bool force)
{
    std::lock_guard<std::mutex> lock(gWallpaperMutex);
    // A forced build drops the old picture; a window painting at that moment keeps its own through
    // the shared pointer it copied.
    if (force)
        gWallpaper.reset();
    if (gWallpaper)
        return;
    std::uint32_t color = kDefaultWallpaper;
    registryReadDword(u"UIConfig", u"RGBWallPaper", &color, kDefaultWallpaper);
    // The wallpaper is a solid bitmap the size of the screen, in the registry colour, with
    // kDefaultWallpaper as the default passed for the read.
    gWallpaper
        = std::make_shared<tessel::ui::Bitmap>(tessel::ui::systemMetric(tessel::ui::kMetricScreenWidth),
            tessel::ui::systemMetric(tessel::ui::kMetricScreenHeight), tessel::ui::opaque(color));
}

std::shared_ptr<const tessel::ui::Bitmap> CWinTSLayout::wallpaper()
{
    std::lock_guard<std::mutex> lock(gWallpaperMutex);
    // Returning a copy of the pointer keeps the bitmap alive while a caller paints with it, even
    // if it is rebuilt meanwhile.
    return gWallpaper;
}

void CWinTSLayout::addTransparentControl(int id)
{
    // Ids past kMaxTransparent are dropped without notice.
    if (transparentCount_ < kMaxTransparent)
        transparent_[transparentCount_++] = id;
}

void CWinTSLayout::onCreate()
{
    // Transfers get the window handle first, so their end messages have a window to reach.
    transfers_.setWindow(handle());
    BuildWallpaper(false);
    if (tessel::ui::Window* placeholder = child(kTitlePlaceholder))
        placeholder->show(false);
    ShowTitle();
    tessel::ui::postMessage(link_.dialog, link_.actionsMapped, 0, 0);
    // The close button would follow the OK command, which the first mapping
    // below only sets: on first display there is none to follow.
    if (!MapActions(true))
        winTSLog(kLogFailure, "Failure to render actions");
    setText(u"Tessel");
}

void CWinTSLayout::ShowTitle()
{
    // With no layout the title is empty; that creates no title window and blanks an existing one.
    const std::u16string title = layout_ ? utf8ToWide(layout_->getTitle().c_str()) : std::u16string();
    if (title_) {
        // The text is set only when it has changed.
        if (title_->text() != title)
            title_->setText(title);
        return;
    }
    // A title window is made only once, and only when titles are on, the text is not empty and the
    // template has a placeholder.
    if (!showTitle_ || title.empty())
        return;
    if (!child(kTitlePlaceholder))
        return;
    addTransparentControl(kTitlePlaceholder);
    const Rect client = clientRect();
    title_ = std::make_unique<CWinTSTitle>();
    // The band spans the client width and is titleHeight_ tall from the client top.
    title_->create(u"WinTSTitle", u"WinTSTitle", this, kTitleWindow,
        Rect {client.left, client.top, client.right, client.top + titleHeight_});
    title_->moveWindow(Rect {client.left, client.top, client.right, client.top + titleHeight_});
    title_->windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(titleFont_.get()), 1);
    title_->setText(title);
}

void CWinTSLayout::onDestroy()
{
    // Transfers still running end without a window to tell.
    transfers_.closeAll();
    CWinTSLayoutWindow::onDestroy();
}

void CWinTSLayout::rememberOkCandidate(std::uint32_t eventId, std::uint32_t command)
{
    // The low byte of an event id names the action type; only Back, Exit and Cancel can become the
    // OK command.
    switch (eventId & 0xFF) {
    case kLayoutActionBack:
        candidateBack_ = command;
        break;
    case kLayoutActionExit:
        candidateExit_ = command;
        break;
    case kLayoutActionCancel:
        candidateCancel_ = command;
        break;
    default:
        break;
    }
}

bool CWinTSLayout::MapActions(bool inputPanel)
{
    auto bar = std::make_shared<Menu>();
    // Slot 0 is never used, because action n has command kFirstActionCommand + n; clearing
    // therefore runs from 1 to the old count.
    for (std::uint32_t n = 1; n <= actionCount_; ++n)
        actions_[n] = ActionEntry {};
    actionCount_ = 0;
    defaultCommand_ = 0;
    // Defaults and OK candidates start empty on each pass, so an action that is now disabled or
    // removed no longer supplies them.
    candidateBack_ = candidateExit_ = candidateCancel_ = 0;
    std::vector<RightSideEntry> right;
    bool haveLeft = false;
    bool buttonTried = false;
    // The button stays hidden unless an action claims it below.
    tessel::ui::Window* button = child(kButton);
    if (button)
        button->show(false);

    auto addRight
        = [&right](std::uint32_t command, const std::u16string& label, bool grayed, std::uint32_t eventId) {
              // Entries past kMaxRightSide are logged and dropped, extra actions included.
              if (right.size() >= kMaxRightSide) {
                  winTSLog(kLogWarning,
                      "a right-side action beyond the list's 20 is not offered: " + std::to_string(command));
                  return;
              }
              right.push_back(RightSideEntry {command, label, grayed, eventId});
          };

    layout_->firstAction();
    while (layout_->hasNextAction()) {
        const std::uint32_t eventId = layout_->nextAction();
        if (eventId == CVXLLayout::kNoMoreActions)
            break;
        // Hidden actions and the update action take no slot and no command.
        if (IsActionHidden(eventId) || (eventId & 0xFFFF) == kLayoutActionUpdate)
            continue;
        // Past kMaxActions an action gets no slot; the loop goes on so the engine's iteration
        // still runs to its end.
        if (actionCount_ >= kMaxActions) {
            winTSAssert("a state maps at most 99 actions; not offered: " + hex(eventId));
            continue;
        }
        const std::uint32_t n = ++actionCount_;
        actions_[n] = ActionEntry {eventId, 0, nullptr};
        // Example: the third action mapped takes slot 3 and command kFirstActionCommand + 3.
        const std::uint32_t command = kFirstActionCommand + n;
        const bool enabled = layout_->canSubmitAction(eventId);
        const std::u16string label = utf8ToWide(layout_->getActionLabel(eventId).c_str());
        const std::uint32_t kind = layout_->getActionKind(eventId);
        // Only enabled actions may become the OK command.
        if (enabled)
            rememberOkCandidate(eventId, command);

        switch (kind) {
        case kActionKindLeftSoftKey:
            bar->add(command, label, !enabled, eventId);
            // Each left soft key becomes the default, so Enter submits the last one mapped.
            defaultCommand_ = command;
            haveLeft = true;
            break;
        case kActionKindRightSoftKey:
        case kActionKindMenuItem:
            addRight(command, label, !enabled, eventId);
            break;
        case kActionKindHardKey:
        case kActionKindUnplaced: {
            std::uint32_t key = 0;
            // The HardKey value is named by the action type in decimal: event id 0x0105 reads
            // value "5". A nonzero key binds the action to that key alone, with no menu entry and
            // no button.
            registryReadDword(u"HardKey", utf8ToWide(std::to_string(eventId & 0xFF)), &key, 0);
            if (key != 0) {
                actions_[n].keyCode = key;
                break;
            }
            // The first such action of the pass tries the template's button.
            if (!buttonTried) {
                buttonTried = true;
                // With no button in the template, the first such action falls to the right side
                // like the rest; later ones never try the button again.
                if (button) {
                    button->setText(label);
                    button->enable(enabled);
                    button->show(true);
                    // Focus moves to the button only when no picker or box over the screens holds
                    // the keys.
                    if (!keysWithAWindowOver(link_.dialog))
                        tessel::ui::setFocus(button->handle());
                    actions_[n].button = button;
                    break;
                }
            }
            addRight(command, label, !enabled, eventId);
            break;
        }
        default:
            break;
        }
    }

    for (std::uint32_t i = 0; i < GetExtraActionCount(); ++i) {
        std::uint32_t command = 0;
        std::u16string label;
        bool grayed = false;
        GetExtraAction(i, &command, &label, &grayed);
        // Extra actions bring their own commands and event id 0, and they are never bound to keys
        // or to the button.
        addRight(command, label, grayed, 0);
    }

    // Without a left soft key, Enter takes the first right-side entry that
    // can be chosen; none when all are grayed.
    if (!haveLeft) {
        for (const RightSideEntry& entry : right) {
            if (!entry.grayed) {
                defaultCommand_ = entry.command;
                break;
            }
        }
    }

    // Example: a single right entry, or two with no left soft key, go straight onto the bar,
    // leaving grayed ones out. Two with a left key, or three or more, go into Options, where
    // grayed ones are shown grayed. With no right entries, the bar holds at most the left key.
    if (right.size() == 1 || (right.size() == 2 && !haveLeft)) {
        for (const RightSideEntry& entry : right) {
            if (!entry.grayed)
                bar->add(entry.command, entry.label, false, entry.eventId);
        }
    } else if (right.size() >= 2) {
        auto popup = std::make_shared<Menu>();
        for (const RightSideEntry& entry : right)
            popup->add(entry.command, entry.label, entry.grayed, entry.eventId);
        bar->addPopup(u"Options", popup);
    }

    // The message composer's bar is not set here.
    if (layout_->layoutType() != kLayoutMessageComposer) {
        if (bar->size() > 0) {
            SetMenuBar(bar, inputPanel);
        } else {
            winTSLog(kLogInfo, "Action Menubar is empty");
            // SetMenuBar turns null into an empty menu, which clears the previous actions from the
            // bar.
            SetMenuBar(nullptr, inputPanel);
        }
    }

    // Later assignments win, so Cancel is preferred to Back, and Back to Exit, when several are
    // enabled.
    if (candidateExit_)
        okCommand_ = candidateExit_;
    if (candidateBack_)
        okCommand_ = candidateBack_;
    if (candidateCancel_)
        okCommand_ = candidateCancel_;
    return true;
}

bool CWinTSLayout::SetMenuBar(std::shared_ptr<Menu> menu, bool)
{
    setMenuBar(menu ? std::move(menu) : std::make_shared<Menu>());
    return true;
}

void CWinTSLayout::SubmitAction(std::uint32_t command)
{
    // n is unsigned: a command below kFirstActionCommand wraps n to a huge value, which n >
    // actionCount_ rejects, and the first test rejects slot 0.
    const std::uint32_t n = command - kFirstActionCommand;
    if (command <= kFirstActionCommand || n > actionCount_) {
        winTSLog(kLogWarning, "SubmitAction failure: no action has command " + std::to_string(command));
        return;
    }
    const std::uint32_t eventId = actions_[n].eventId;
    const bool exit = (eventId & 0xFF) == kLayoutActionExit;
    // Until the engine answers the window takes no further choice; the
    // dialog's Exit is asked for again once it does, or the launch waits on.
    if (!enabled()) {
        // Only an Exit asked for through submitExit is held; Refresh submits it again later.
        if (exit && exitAsked_) {
            winTSLog(kLogInfo, "SubmitAction: the exit asked for waits for the engine");
            exitHeld_ = true;
            return;
        }
        winTSLog(kLogInfo, "SubmitAction ignored: the window waits for the engine");
        return;
    }
    // The old value is kept so that a refused Exit can restore it.
    const bool exitBefore = exitSubmitted_;
    if (exit) {
        winTSLog(kLogTrace, "Process EXIT, set releaseLayoutFlag");
        exitSubmitted_ = true;
    }
    // A refused action reached no one: no answer will come to wait for, and
    // a refused Exit must not end the window as exited.
    if (layout_->submitAction(eventId) != 1) {
        exitSubmitted_ = exitBefore;
        winTSLog(kLogFailure, "SubmitAction failure");
        return;
    }
    // An Exit the engine took clears any held or pending request, so Refresh does not submit it
    // twice.
    if (exit)
        exitAsked_ = exitHeld_ = false;
    tessel::ui::postMessage(link_.dialog, link_.actionSubmitted, eventId, 0);
    // The window stays disabled until Refresh re-enables it.
    enable(false);
}

void CWinTSLayout::postAction(std::uint32_t n)
{
    // Posted with its event id: an update taken before it may move the action.
    tessel::ui::postMessage(handle(), tessel::ui::kWmCommand, kFirstActionCommand + n, actions_[n].eventId);
}

bool CWinTSLayout::OnMappedKey(std::uint32_t key)
{
    // A keyboard's End is the phone's end-call key, as on the configuration
    // screen: the HardKey values name the latter.
    if (key == tessel::ui::kVkEnd)
        key = tessel::ui::kVkF4;
    for (std::uint32_t n = 1; n <= actionCount_; ++n) {
        // A keyCode of 0 marks an action with no key and never matches; the first action bound to
        // the key wins.
        if (actions_[n].keyCode != 0 && actions_[n].keyCode == key) {
            winTSLog(kLogTrace, "Hardkey Action detection");
            postAction(n);
            return true;
        }
    }
    return false;
}

bool CWinTSLayout::OnHardKey(std::uint32_t key)
{
    if (OnMappedKey(key))
        return true;
    // Enter falls back to the default command, yet the method still returns false here; it returns
    // true only for a mapped key.
    if (key == tessel::ui::kVkReturn && defaultCommand_ != 0)
        SubmitAction(defaultCommand_);
    return false;
}

void CWinTSLayout::OnButton()
{
    tessel::ui::Window* button = child(kButton);
    // The action holding the button is found by pointer, as MapActions stored it in that action's
    // slot.
    for (std::uint32_t n = 1; button && n <= actionCount_; ++n) {
        if (actions_[n].button == button) {
            winTSLog(kLogTrace, "Button Action detection");
            postAction(n);
            return;
        }
    }
}

bool CWinTSLayout::submitExit()
{
    for (std::uint32_t n = 1; n <= actionCount_; ++n) {
        if ((actions_[n].eventId & 0xFF) == kLayoutActionExit) {
            winTSLog(kLogTrace, "submitExit Found Action");
            // Marks the exit as asked for, so SubmitAction holds it instead of dropping it while
            // the window waits.
            exitAsked_ = true;
            // The Exit is posted rather than submitted, so it takes the window's command path like
            // any other choice.
            postAction(n);
            return true;
        }
    }
    winTSLog(kLogTrace, "submitExit Action not found, aborting :(");
    return false;
}

void CWinTSLayout::onOk()
{
    if (okCommand_ != 0)
        SubmitAction(okCommand_);
    else
        winTSLog(kLogTrace, "No OnOK Handler");
}

bool CWinTSLayout::onSoftKey(int index)
{
    // Soft keys do nothing while the window waits for the engine.
    return enabled() && Dialog::onSoftKey(index);
}

std::int64_t CWinTSLayout::onCommand(std::uint32_t id, std::uint32_t code)
{
    if (id >= kFirstActionCommand && id <= kLastActionCommand) {
        // A command that was posted has already been remapped by windowProc by the time it gets
        // here.
        SubmitAction(id);
        return 0;
    }
    if (id == kCommandAbout) {
        ShowAbout();
        return 0;
    }
    if (id == static_cast<std::uint32_t>(kButton)) {
        OnButton();
        return 0;
    }
    return CWinTSLayoutWindow::onCommand(id, code);
}

void CWinTSLayout::Refresh(CVXLLayout* layout)
{
    // A null layout keeps the one already held.
    if (layout)
        holdLayout(layout);
    // The same screen may come back under another title (a category opened).
    if (title_)
        ShowTitle();
    enable(true);
    if (!MapActions(true))
        winTSLog(kLogFailure, "Failure to render actions");
    tessel::ui::postMessage(link_.dialog, link_.actionsMapped, 0, 0);
    // A held Exit is asked for again after the remapping; if the screen no longer offers Exit, the
    // request is dropped.
    if (exitHeld_) {
        exitHeld_ = false;
        if (!submitExit())
            exitAsked_ = false;
    }
}

void CWinTSLayout::EndLayout(CWinTSLayoutWindow* window)
{
    // A second nested run is only reported, and it still goes ahead.
    if (runningChild_)
        winTSAssert("a nested layout window runs already");
    runningChild_ = true;
    enable(false);
    // The window stays disabled while runChild runs and is enabled again once it returns.
    runChild(window);
    runningChild_ = false;
    enable(true);
}

void CWinTSLayout::OnReleaseWindow()
{
    winTSLog(kLogTrace, "OnReleaseWindow");
    // The dialog ends with 1 when an Exit was submitted and taken, and with 0 otherwise.
    endDialog(exitSubmitted_ ? 1 : 0);
}

void CWinTSLayout::SetCurrentElement(CWinTSElement* element)
{
    // Selecting the same element again does nothing; a null element always moves focus to the
    // window and resets the help topic.
    if (element && element == currentElement_)
        return;
    if (currentElement_)
        currentElement_->SetFocused(false);
    // Focus goes to the layout window between elements, before the new element is told it has
    // focus.
    tessel::ui::setFocus(handle());
    currentElement_ = element;
    if (element) {
        element->SetFocused(true);
        // Help then opens at the element's class name, or at the layout's class name when there is
        // no element.
        helpTopic_ = element->className();
    } else {
        helpTopic_ = className_;
    }
}

void CWinTSLayout::ShowHelp()
{
    tessel::shell::ShellExecuteInfo info;
    info.window = handle();
    info.file = kBrowser;
    info.parameters = kHelpPage + helpTopic_;
    info.show = tessel::shell::kSwShowNormal;
    tessel::shell::shellExecuteEx(&info);
}

void CWinTSLayout::ShowAbout()
{
    // The program carries no version resource here: its version is the
    // build's.
    ShowHtmlNotification(u"Tessel\nApplication Version " + utf8ToWide(WinTSVersionText()));
}

void CWinTSLayout::OnSettingChange(std::uint32_t flags)
{
    // Only a font change or a screen change, each alone, leads to a remap; any other value,
    // combined flags included, is ignored.
    if (flags != kSettingFonts && flags != kSettingScreen)
        return;
    if (!MapActions(true)) {
        winTSLog(kLogFailure, "Failure to render actions");
        return;
    }
    // The wallpaper is rebuilt at the new screen size for every layout window.
    BuildWallpaper(true);
    if (title_) {
        const Rect at = title_->windowRect();
        // The title keeps its top and bottom and stretches to the new client width.
        title_->moveWindow(Rect {0, at.top, clientRect().width(), at.bottom});
    }
}

Rect CWinTSLayout::GetContentRect() const
{
    Rect r = clientRect();
    if (title_) {
        r.left += kContentMargin;
        r.right -= kContentMargin;
        r.top += titleHeight_;
        // The bottom also loses the band height and is never above the top. Example: a client from
        // 0 to 300 with a 22-pixel band gives 22 to 278, and 10 pixels come off each side.
        r.bottom = std::max(r.top, r.bottom - titleHeight_);
    }
    return r;
}

void CWinTSLayout::ScrollContent(int dy)
{
    // Zero moves nothing and leaves the offset as it is.
    if (dy == 0)
        return;
    scrollOffset_ += dy;
    // The title band stays; what lies below it moves.
    for (tessel::ui::Window* child : children()) {
        // The title band and children without a rectangle stay where they are.
        if (child == title_.get() || !child->hasRect())
            continue;
        const Rect r = child->windowRect();
        child->moveWindow(Rect {r.left, r.top + dy, r.right, r.bottom + dy});
    }
}

int CWinTSLayout::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    const std::shared_ptr<const tessel::ui::Bitmap> picture = wallpaper();
    // Without a wallpaper, nothing is painted.
    if (!picture) {
        winTSAssert("no wallpaper to paint");
        return 0;
    }
    // The whole bitmap is scaled into the area; since the picture is one colour, any area shows
    // the same.
    canvas.stretchBlt(area, *picture, picture->bounds());
    return 0;
}

std::int64_t CWinTSLayout::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    // Key releases are swallowed, so the base never acts on them.
    case tessel::ui::kWmKeyUp:
        return 0;
    case tessel::ui::kWmHelp:
        ShowHelp();
        return 0;
    case tessel::ui::kWmSettingChange:
        OnSettingChange(static_cast<std::uint32_t>(wParam));
        return 0;
    case tessel::ui::kWmCommand:
        // A command this window or its menus posted names its action: the
        // actions mapped anew since may have moved it or taken it away.
        if (lParam != 0 && wParam >= kFirstActionCommand && wParam <= kLastActionCommand) {
            // Example: slot 3 was posted with event 0x207, and a remapping then moved that event
            // to slot 1. The base gets kFirstActionCommand + 1 with lParam 0, so this branch is
            // not taken again for it.
            const std::uint32_t eventId = static_cast<std::uint32_t>(lParam);
            for (std::uint32_t n = 1; n <= actionCount_; ++n) {
                if (actions_[n].eventId == eventId)
                    return CWinTSLayoutWindow::windowProc(message, kFirstActionCommand + n, 0);
            }
            winTSLog(kLogInfo, "an action chosen is no longer offered: " + hex(eventId));
            return 0;
        }
        // Commands with lParam 0, or outside the action range, pass through unchanged.
        return CWinTSLayoutWindow::windowProc(message, wParam, lParam);
    case kWmLayoutSetElement:
        // wParam carries the element pointer.
        SetCurrentElement(reinterpret_cast<CWinTSElement*>(static_cast<std::uintptr_t>(wParam)));
        return 0;
    case kWmLayoutRunChild:
        EndLayout(reinterpret_cast<CWinTSLayoutWindow*>(static_cast<std::uintptr_t>(wParam)));
        return 0;
    case kWmLayoutRelease:
        OnReleaseWindow();
        return 0;
    case kWmTransferEnded:
        // Only a transfer still held is reported; take returns null for any other id.
        if (CWinTSTransfer* transfer = transfers_.take(lParam))
            OnTransferEnded(transfer, transfer->index());
        return 0;
    default:
        return CWinTSLayoutWindow::windowProc(message, wParam, lParam);
    }
}
