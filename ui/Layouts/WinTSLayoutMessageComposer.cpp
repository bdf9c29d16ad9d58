/*
 * Shows an engine compose layout as a scrolling column of element windows, one per engine field
 * and at most kMaxElements of them. BuildElements makes each window over the whole content area,
 * and each window then reports its height through kWmElementResized, which OnElementResized uses
 * to stack the rectangles and set the scroll range. SetCurrentElement, MoveFocus and the focus
 * commands move the current field. Each of these first stores the window being left and sends
 * Update, then rebuilds the soft keys from the engine's labels and the new window's menu entries.
 * Refresh replaces the engine layout pointer and re-reads only the fields whose value object
 * changed or was modified.
 */
#include "ui/Layouts/WinTSLayoutMessageComposer.h"

#include "engine/core/base/VXLElement.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "engine/screens/layouts/VXLLayoutMessageComposer.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowSystem.h"
#include "ui/Elements/WinTSElementAudioInput.h"
#include "ui/Elements/WinTSElementContactContainer.h"
#include "ui/Elements/WinTSElementMediaContainer.h"
#include "ui/Elements/WinTSElementText.h"
#include "ui/Elements/WinTSElementUserInputText.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSMessages.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>

using tessel::kernel::utf8ToWide;
using tessel::ui::Rect;

namespace {

// Names given to generic element windows: the first is for types that have no window of their own,
// the second for unknown types.
constexpr const char16_t* kPlaceholder = u"WINTS_Placeholder";
constexpr const char16_t* kInvalid = u"WinTS_Invalid";
constexpr const char16_t* kCancelConfiguration = u"Are you sure you want to cancel configuration?";
constexpr const char16_t* kExitComposer = u"Are you sure you want to exit Tessel Composer?";
constexpr const char16_t* kExitOther = u"Are you sure you want to exit?";

// The soft-key codes that show no action of their own: on the right the key
// offers Help instead, on the left there is none (a field without a left
// label answers None, and gets no empty key that does nothing either).
bool showsNoAction(std::uint32_t code)
{
    return code == kFieldStateModify || code == kFieldStateChange || code == kFieldStateAdd
        || code == kFieldStateView || code == kFieldStateNone;
}

// The element messages carry the sending window's pointer in wParam.
CWinTSElement* elementOf(std::uint64_t wParam)
{
    return reinterpret_cast<CWinTSElement*>(static_cast<std::uintptr_t>(wParam));
}

} // namespace

// The field count is capped at kMaxElements, so any engine fields past 16 get no window; a null
// layout gives zero fields.
CWinTSLayoutMessageComposer::CWinTSLayoutMessageComposer(
    CVXLLayoutMessageComposer* layout, const WinTSDialogLink& link)
    : CWinTSLayout(kTemplate, u"CWinTSLayoutMessageComposer", layout, link)
    , composer_(layout)
    , fieldCount_(layout ? std::min(layout->fieldCount(), kMaxElements) : 0)
{
}

// The element windows go before the composer they post to.
CWinTSLayoutMessageComposer::~CWinTSLayoutMessageComposer()
{
    // Clearing currentElement_ first means nothing refers to a window while the windows are being
    // destroyed.
    currentElement_ = nullptr;
    for (auto& element : elements_)
        element.reset();
}

std::unique_ptr<CWinTSElement> CWinTSLayoutMessageComposer::CreateElementWindow(
    std::uint32_t type, const WinTSElementLink& link)
{
    // Only these five types get a specialised window. Other types listed here get a placeholder,
    // and an unknown type asserts and still returns a window, so every index of elements_ gets
    // one.
    switch (type) {
    case kElementContactList:
        return std::make_unique<CWinTSElementContactContainer>(link);
    case kElementMediaList:
        return std::make_unique<CWinTSElementMediaContainer>(link);
    case kElementAudio:
        return std::make_unique<CWinTSElementAudioInput>(link);
    case kElementDisplayText:
        return std::make_unique<CWinTSElementText>(link);
    case kElementUserInputText:
        return std::make_unique<CWinTSElementUserInputText>(link);
    case kElementChoice:
    case 4:
    case kElementMediaItem:
    case kElementSlideMediaItem:
    case kElementMessageSummary:
    case 13:
    case 14:
    case kElementRanged:
        return std::make_unique<CWinTSElement>(kPlaceholder, link);
    default:
        winTSAssert("an element type without a window: " + std::to_string(type));
        return std::make_unique<CWinTSElement>(kInvalid, link);
    }
}

void CWinTSLayoutMessageComposer::onCreate()
{
    CWinTSLayout::onCreate();
    // Reads the help topic stored for this layout's title under registry section Help;
    // BuildSoftKeys and ShowHelp use it only when it is not empty.
    registryRead(u"Help", utf8ToWide(layout_->getTitle().c_str()), &composerHelp_);
    // The vertical scroll bar shows itself once the column is taller than the page.
    BuildElements(GetContentRect());
}

void CWinTSLayoutMessageComposer::BuildElements(const Rect& content)
{
    content_ = content;
    const WinTSElementLink link {
        kWmLayoutSetElement, kWmElementResized, kWmElementChanged, kWmElementCommandsChanged, wallpaper()};
    // Every window starts over the whole content rectangle; its real height arrives later through
    // kWmElementResized.
    for (std::uint32_t i = 0; i < fieldCount_; ++i) {
        CVXLFieldElement* field = composer_->getField(i);
        CVXLElement* value = field ? field->value() : nullptr;
        // A field without a value passes 0xFFFFFFFF, which falls to the invalid window in
        // CreateElementWindow.
        const std::uint32_t type = value ? value->elementType() : kElementAlbum;
        elements_[i] = CreateElementWindow(value ? type : 0xFFFFFFFFu, link);
        rects_[i] = content;
        values_[i] = value;
        // Control ids run from kFirstElementId, so field 2 gets 0xE02.
        const int id = kFirstElementId + static_cast<int>(i);
        addTransparentControl(id);
        elements_[i]->Create(this, field, content, id, kElementStyle);
        // The first field becomes current as soon as its window exists; no earlier window is
        // current yet, so nothing is stored.
        if (i == 0)
            SetCurrentElement(elements_[0].get());
    }
}

int CWinTSLayoutMessageComposer::IndexOf(const CWinTSElement* element) const
{
    // A null pointer never matches, so IndexOf(nullptr) is -1 even when some slots are empty.
    for (std::uint32_t i = 0; i < fieldCount_; ++i) {
        if (element && elements_[i].get() == element)
            return static_cast<int>(i);
    }
    return -1;
}

void CWinTSLayoutMessageComposer::SetCurrentElement(CWinTSElement* element)
{
    const int i = IndexOf(element);
    // A pointer that is not one of this composer's windows is refused with an assert, and the
    // current field stays as it was.
    if (i < 0) {
        winTSAssert("not an element window of the composer");
        return;
    }
    // A tap or a focus command while the window waits for the engine keeps
    // the field, as a key does (see OnHardKey).
    if (currentElement_ && !enabled())
        return;
    // The window being left is stored and Update is sent before the engine is told the new current
    // field, so the engine never loses the old field's edits.
    if (currentElement_)
        OnElementChanged(currentElement_);
    composer_->setCurrentElement(composer_->getField(static_cast<std::uint32_t>(i)));
    // current_ is set before BuildSoftKeys because that method reads the new index rather than
    // currentElement_.
    current_ = i;
    BuildSoftKeys();
    CWinTSLayout::SetCurrentElement(element);
    EnsureVisible();
}

void CWinTSLayoutMessageComposer::OnElementChanged(CWinTSElement* element)
{
    const int i = IndexOf(element);
    if (i < 0)
        return;
    element->Store();
    composer_->submitAction(kEventUpdate);
}

void CWinTSLayoutMessageComposer::OnElementValueChanged(CWinTSElement* element)
{
    OnElementChanged(element);
    tessel::ui::postMessage(link_.dialog, link_.elementStored, 0, 0);
}

void CWinTSLayoutMessageComposer::BuildSoftKeys()
{
    // The right key comes from the field's label and the left key from its error label; each state
    // code is added to kCommandSoftKeyBase, so state 1 becomes command 33005.
    const std::uint32_t right = composer_->labelState();
    const std::uint32_t left = composer_->errorLabelState();
    const std::u16string rightLabel = utf8ToWide(composer_->labelText().c_str());
    const std::u16string leftLabel = utf8ToWide(composer_->errorLabelText().c_str());
    winTSLog(kLogTrace, "RIGHT SoftKey: " + tessel::kernel::wideToUtf8(rightLabel));
    winTSLog(kLogTrace, "LEFT SoftKey: " + tessel::kernel::wideToUtf8(leftLabel));
    auto bar = std::make_shared<tessel::ui::Menu>();
    if (!showsNoAction(left))
        bar->add(kCommandSoftKeyBase + left, leftLabel);
    // The window at the current index: the base makes it current only after.
    CWinTSElement* shown = current_ >= 0 ? elements_[static_cast<std::size_t>(current_)].get() : nullptr;
    const int entries = shown ? shown->GetMenuItemCount() : 0;
    // The entries name their field (see windowProc).
    const std::int64_t field = current_ + 1;
    // The current window's menu decides the right key. One entry replaces the right label, two or
    // more go into a popup named Menu, and with none the right label is used, or Help when that
    // label shows no action.
    if (entries == 1) {
        std::uint32_t flags = 0;
        std::uint32_t command = 0;
        std::u16string text;
        if (shown->GetMenuItem(0, &flags, &command, &text))
            bar->add(kCommandElementMenuBase + command, text, false, field);
    } else if (entries >= 2) {
        auto popup = std::make_shared<tessel::ui::Menu>();
        for (int n = 0; n < entries; ++n) {
            std::uint32_t flags = 0;
            std::uint32_t command = 0;
            std::u16string text;
            if (!shown->GetMenuItem(n, &flags, &command, &text)) {
                winTSLog(kLogFailure, "Could not add label to popup");
                continue;
            }
            // A separator entry inserts a separator and adds no command.
            if (flags == CWinTSElementContactContainer::kMenuFlagsSeparator)
                popup->addSeparator();
            else
                popup->add(kCommandElementMenuBase + command, text, false, field);
        }
        bar->addPopup(u"Menu", popup);
    } else if (showsNoAction(right)) {
        // With no help topic read for this title, the right key is left empty instead of offering
        // Help.
        if (!composerHelp_.empty())
            bar->add(kCommandHelp, u"Help");
    } else {
        bar->add(kCommandSoftKeyBase + right, rightLabel);
    }
    SetMenuBar(bar, true);
}

void CWinTSLayoutMessageComposer::SubmitEvent(std::uint32_t eventId)
{
    // Actions are numbered from 1, and only the first one with a matching event id is submitted;
    // kFirstActionCommand plus its number is the command.
    for (std::uint32_t n = 1; n <= actionCount(); ++n) {
        if (action(n).eventId == eventId) {
            SubmitAction(kFirstActionCommand + n);
            return;
        }
    }
}

void CWinTSLayoutMessageComposer::OnSoftKeyCommand(std::uint32_t command)
{
    // The full command id arrives here, and the base is subtracted to get the label state; codes
    // other than the five listed do nothing.
    switch (command - kCommandSoftKeyBase) {
    case kSoftKeyContinue:
        if (currentElement_)
            OnElementChanged(currentElement_);
        SubmitEvent(kEventContinue);
        break;
    case kSoftKeyCancel:
        SubmitEvent(kEventCancel);
        break;
    case kSoftKeyModify:
        SubmitEvent(kEventModify);
        break;
    case kSoftKeyHelp:
        SubmitEvent(kEventHelp);
        break;
    case kSoftKeyUpdate:
        // Update sends only the event without storing the window first, and does nothing when no
        // window is current.
        if (currentElement_)
            composer_->submitAction(kEventUpdate);
        break;
    default:
        break;
    }
}

void CWinTSLayoutMessageComposer::SubmitAction(std::uint32_t command)
{
    // The base refuses the action of a waiting window; its field is not
    // sent either.
    if (currentElement_ && enabled())
        OnElementChanged(currentElement_);
    CWinTSLayout::SubmitAction(command);
}

void CWinTSLayoutMessageComposer::OnElementMenuCommand(std::uint32_t command)
{
    // The menu entry runs on whichever window is current now; entries that carry a field index are
    // handled earlier, in windowProc.
    if (current_ >= 0)
        elements_[static_cast<std::size_t>(current_)]->ExecuteMenuItem(command - kCommandElementMenuBase);
}

void CWinTSLayoutMessageComposer::OnFocusCommand(std::uint32_t command)
{
    // The subtraction is unsigned, so an id below the base wraps to a large value and fails the
    // check just like one past the last field.
    const std::uint32_t i = command - kCommandFocusBase;
    if (i < fieldCount_)
        SetCurrentElement(elements_[i].get());
}

void CWinTSLayoutMessageComposer::OnCommandsChanged(CWinTSElement* element)
{
    // Only the current window's menu appears on the soft keys, so changes from the other windows
    // are ignored.
    if (element && IndexOf(element) == current_)
        BuildSoftKeys();
}

void CWinTSLayoutMessageComposer::MoveFocus(int step)
{
    if (current_ < 0) {
        winTSAssert("no element window is current");
        return;
    }
    const int next = current_ + step;
    // Steps that would leave the column are dropped, so Up on the first field or Down on the last
    // does nothing and is still reported as handled.
    if (next >= 0 && next < static_cast<int>(fieldCount_))
        SetCurrentElement(elements_[static_cast<std::size_t>(next)].get());
}

bool CWinTSLayoutMessageComposer::OnHardKey(std::uint32_t key)
{
    // A window waiting for the engine keeps its fields: leaving one would
    // send an Update after the action to a screen being replaced.
    if (!enabled())
        return CWinTSLayout::OnHardKey(key);
    // The current window gets the key first, so a field that handles Up or Down itself keeps the
    // focus.
    if (currentElement_ && currentElement_->OnKey(key))
        return true;
    switch (key) {
    // Escape is swallowed so that it never closes the screen.
    case tessel::ui::kVkEscape:
        winTSLog(kLogTrace, "KEY ESCAPE");
        return true;
    case tessel::ui::kVkUp:
        winTSLog(kLogTrace, "KEY UP");
        MoveFocus(-1);
        return true;
    case tessel::ui::kVkDown:
        winTSLog(kLogTrace, "KEY DOWN");
        MoveFocus(1);
        return true;
    case tessel::ui::kVkReturn:
        // A field that takes no Enter (a text to read) keeps it: the default
        // command, or the OK command after it, is Cancel, which would throw
        // the message away without a word.
        OnMappedKey(key);
        return true;
    default:
        return CWinTSLayout::OnHardKey(key);
    }
}

bool CWinTSLayoutMessageComposer::OnChar(std::uint32_t character)
{
    // A separator would make a row of the typed address and send an Update,
    // as a key would (see OnHardKey).
    if (!enabled())
        return CWinTSLayout::OnChar(character);
    // Without a current window the character is reported as not handled.
    return currentElement_ && currentElement_->OnChar(character);
}

void CWinTSLayoutMessageComposer::OnElementResized(CWinTSElement* element, int height)
{
    const int i = IndexOf(element);
    if (i < 0) {
        winTSAssert("a height from a window that is not the composer's");
        return;
    }
    element->show(true);
    const int offset = GetScrollOffset();
    Rect& changed = rects_[static_cast<std::size_t>(i)];
    // rects_ hold unscrolled positions. When the height really changes, every later rectangle is
    // restacked under the one before it and keeps its own height, and each window is moved by the
    // current offset.
    if (changed.top + height != changed.bottom) {
        changed.bottom = changed.top + height;
        // For example, with rects 0..100 and 100..150, element 0 growing to 120 gives 0..120 and
        // 120..170; at offset -30 these windows go to -30..90 and 90..140.
        for (std::uint32_t j = static_cast<std::uint32_t>(i); j < fieldCount_; ++j) {
            Rect& r = rects_[j];
            if (j > static_cast<std::uint32_t>(i)) {
                const int tall = r.height();
                r.top = rects_[j - 1].bottom;
                r.bottom = r.top + tall;
            }
            elements_[j]->moveWindow(Rect {r.left, r.top + offset, r.right, r.bottom + offset});
        }
    }
    // The range runs from 0 to the last element's bottom, with content_.bottom as the page. This
    // line is reached only with at least one field, since IndexOf refused the call otherwise.
    setScrollInfo(tessel::ui::ScrollInfo {0, rects_[fieldCount_ - 1].bottom, content_.bottom, 0});
    // The scroll bar position was reset to 0 above, so the content is scrolled back by the current
    // offset to match it; EnsureVisible then scrolls the current element back into view.
    ScrollContent(-offset);
    EnsureVisible();
}

void CWinTSLayoutMessageComposer::SetScrollBar(int position)
{
    tessel::ui::ScrollInfo info = scrollInfo();
    info.position = position;
    setScrollInfo(info);
}

void CWinTSLayoutMessageComposer::EnsureVisible()
{
    if (current_ < 0)
        return;
    // A max of 0 means no height has been reported yet, so there is nothing to scroll; the scroll
    // info is just applied again.
    if (scrollInfo().max == 0) {
        setScrollInfo(scrollInfo());
        return;
    }
    // The first field always shows the column from its top.
    if (current_ == 0) {
        ScrollContent(-GetScrollOffset());
        SetScrollBar(0);
        return;
    }
    // The whole element in view, its top first when it is taller than the page.
    const Rect& r = rects_[static_cast<std::size_t>(current_)];
    const int offset = GetScrollOffset();
    int shift = 0;
    // For example, with content 0..300, an element at 400..500 and offset -100, the element shows
    // at 300..400, so the shift is 100 and the new offset is -200. A 400..800 element at offset 0
    // would first get 500, then 400 so that its top stays visible.
    if (r.bottom + offset > content_.bottom)
        shift = r.bottom + offset - content_.bottom;
    if (r.top + offset - shift < content_.top)
        shift = r.top + offset - content_.top;
    ScrollContent(-shift);
    // The offset is negative as the column scrolls down, so the bar's position is its negation.
    SetScrollBar(-GetScrollOffset());
}

void CWinTSLayoutMessageComposer::OnVScroll(std::uint32_t code, int track)
{
    const tessel::ui::ScrollInfo info = scrollInfo();
    // The line step is a tenth of the scrollable range, and at least 1; a positive d moves the
    // content down, toward the top.
    const int range = info.max - info.page - info.min;
    int d = 0;
    switch (code) {
    case tessel::ui::kSbLineUp:
        d = std::max(range / 10, 1);
        break;
    case tessel::ui::kSbLineDown:
        d = std::min(-(range / 10), -1);
        break;
    case tessel::ui::kSbPageUp:
    // Top and Bottom move a page at a time, like Page Up and Page Down, with the clamp below
    // stopping them at the ends.
    case tessel::ui::kSbTop:
        d = info.page;
        break;
    case tessel::ui::kSbPageDown:
    case tessel::ui::kSbBottom:
        d = -info.page;
        break;
    case tessel::ui::kSbThumbPosition:
        // A thumb dropped at 0 from a non-zero position scrolls back by the whole offset;
        // otherwise the content moves by the difference between the old and new positions.
        d = track == 0 && info.position != 0 ? -GetScrollOffset() : info.position - track;
        break;
    default:
        return;
    }
    const int lowest = info.min;
    const int highest = std::max(info.min, info.max - info.page);
    // The new position is clamped to min..max-page and d is recomputed as the real move. For
    // example, at position 50 with max 400 and page 300, Page Down asks for 350, gets 100, and so
    // moves 50.
    d = info.position - std::clamp(info.position - d, lowest, highest);
    if (d == 0)
        return;
    ScrollContent(d);
    SetScrollBar(info.position - d);
}

void CWinTSLayoutMessageComposer::Refresh(CVXLLayout* layout)
{
    // The base gives the keys to its button; a control of the composer that
    // had them (the field the user is in) gets them back below.
    const tessel::ui::WindowHandle focus = tessel::ui::focusWindow();
    CWinTSLayout::Refresh(layout);
    if (layout)
        composer_ = static_cast<CVXLLayoutMessageComposer*>(layout);
    // A field the engine rebuilt, or whose value changed under the window,
    // is read again; the others keep what the user is typing.
    for (std::uint32_t i = 0; i < fieldCount_ && i < composer_->fieldCount(); ++i) {
        CVXLFieldElement* field = composer_->getField(i);
        CVXLElement* value = field ? field->value() : nullptr;
        if (value != values_[i] || (value && value->isModified())) {
            values_[i] = value;
            elements_[i]->Refresh(field);
        }
    }
    if (current_ >= 0)
        BuildSoftKeys();
    tessel::ui::Window* kept = tessel::ui::windowFromHandle(focus);
    // The focus goes back only to a window inside this composer other than the composer itself.
    if (kept && kept != this && kept->topLevel() == this)
        tessel::ui::setFocus(focus);
}

void CWinTSLayoutMessageComposer::OnSettingChange(std::uint32_t flags)
{
    CWinTSLayout::OnSettingChange(flags);
    // Only font and screen changes can move the content area, and nothing is done when the area is
    // unchanged.
    if (flags != kSettingFonts && flags != kSettingScreen)
        return;
    const Rect content = GetContentRect();
    if (content == content_)
        return;
    // The offset is cleared before content_ changes, so that the windows are laid out again from
    // an unscrolled column.
    ScrollContent(-GetScrollOffset());
    content_ = content;
    for (std::uint32_t i = 0; i < fieldCount_; ++i) {
        // Every window is hidden and stretched over the whole content area, as BuildElements made
        // them; OnElementResized shows each one again when its height arrives.
        elements_[i]->show(false);
        rects_[i] = content;
        elements_[i]->moveWindow(content);
        // In the element's own coordinates, as it was made: the content's
        // left margin would move the controls right and take their right one.
        elements_[i]->Layout(Rect {0, 0, content.width(), content.height()});
    }
}

Rect CWinTSLayoutMessageComposer::childArea(const tessel::ui::Window& child) const
{
    for (std::uint32_t i = 0; i < fieldCount_; ++i) {
        // Element windows are limited to the content area, while other children use the base's
        // area.
        if (elements_[i].get() == &child)
            return content_;
    }
    return CWinTSLayout::childArea(child);
}

bool CWinTSLayoutMessageComposer::ConfirmExit()
{
    // Only a touch-screen phone asks; everywhere else the exit goes through at once.
    if (!IsPocketPC())
        return true;
    const std::uint32_t state = layout_->state();
    const char16_t* question = state == kStateConfiguring ? kCancelConfiguration
        : state == kStateComposing                        ? kExitComposer
                                                          : kExitOther;
    // No is the default button, so only an explicit Yes returns true; the question depends on the
    // state, and state 3 asks about cancelling configuration.
    return tessel::ui::messageBox(this, question, u"Tessel", tessel::ui::BoxButtons::YesNo, tessel::ui::kIdNo)
        == static_cast<int>(tessel::ui::kIdYes);
}

void CWinTSLayoutMessageComposer::onOk()
{
    // A No answer leaves the screen open, and the base OK handling is never reached.
    if (ConfirmExit())
        CWinTSLayout::onOk();
}

bool CWinTSLayoutMessageComposer::IsActionHidden(std::uint32_t eventId) const
{
    // Back is the only action this screen hides.
    return eventId == kEventBack;
}

void CWinTSLayoutMessageComposer::ShowHelp()
{
    // The title's own topic, when one was read, replaces the base's topic before the base shows
    // help.
    if (!composerHelp_.empty())
        setHelpTopic(composerHelp_);
    CWinTSLayout::ShowHelp();
}

void CWinTSLayoutMessageComposer::RequestHelp()
{
    // Help is posted to the window's own queue rather than shown at once, so it opens after the
    // current command returns.
    tessel::ui::postMessage(handle(), tessel::ui::kWmHelp, 0, 0);
}

std::int64_t CWinTSLayoutMessageComposer::onCommand(std::uint32_t id, std::uint32_t code)
{
    // The ranges are checked in order, and each handler receives the full id and subtracts its own
    // base.
    if (id >= kCommandFocusBase && id <= kLastFocusCommand)
        OnFocusCommand(id);
    else if (id >= kCommandSoftKeyBase && id <= kLastSoftKeyCommand)
        OnSoftKeyCommand(id);
    else if (id >= kCommandElementMenuBase && id <= kLastElementMenuCommand)
        OnElementMenuCommand(id);
    else if (id == kCommandHelp)
        RequestHelp();
    else
        return CWinTSLayout::onCommand(id, code);
    return 0;
}

std::int64_t CWinTSLayoutMessageComposer::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case kWmElementResized:
        OnElementResized(elementOf(wParam), static_cast<int>(lParam));
        return 0;
    case kWmElementChanged:
        OnElementValueChanged(elementOf(wParam));
        return 0;
    case kWmElementCommandsChanged:
        OnCommandsChanged(elementOf(wParam));
        return 0;
    case tessel::ui::kWmVScroll:
        // The low word of wParam is the scroll code and the high word, read as signed, is the
        // thumb position.
        OnVScroll(static_cast<std::uint32_t>(wParam & 0xFFFF), static_cast<std::int16_t>(wParam >> 16));
        return 0;
    case tessel::ui::kWmCommand:
        // A field's menu entry acts on its field: keys typed before the
        // command is taken may have made another field current.
        if (lParam > 0 && wParam >= kCommandElementMenuBase && wParam <= kLastElementMenuCommand) {
            // lParam holds the field index plus one as set by BuildSoftKeys. An index outside the
            // column drops the command, and it is still reported as handled.
            const auto field = static_cast<std::uint64_t>(lParam - 1);
            if (field < fieldCount_)
                elements_[field]->ExecuteMenuItem(
                    static_cast<std::uint32_t>(wParam) - kCommandElementMenuBase);
            return 0;
        }
        return CWinTSLayout::windowProc(message, wParam, lParam);
    default:
        return CWinTSLayout::windowProc(message, wParam, lParam);
    }
}
