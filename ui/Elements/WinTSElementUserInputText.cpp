/*
 * Binds an engine user-input text element to an edit box, with an optional character counter
 * beneath it. OnCreate picks the edit style from the input mode and seeds the box from the engine
 * or from a waiting launch value in the registry. It then limits the box to the element's maximum
 * and creates the counter, and Store later writes the box's text back. Every text change, handled
 * key and layout ends in UpdateHeight, which grows the box to fit its wrapped text, places the
 * counter under it and posts the element's height. Cut, copy and paste arrive as window commands
 * from the edit menu and are passed to the box.
 */
#include "ui/Elements/WinTSElementUserInputText.h"

#include "engine/core/base/VXLElement.h"
#include "engine/core/scenario/ScenarioCodes.h"
#include "engine/screens/elements/VXLFieldElement.h"
#include "engine/screens/elements/VXLUserInputTextElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/tesselres/DialogTemplates.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/WindowSystem.h"
#include "ui/LaunchRequest.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"

#include <algorithm>
#include <string>

using tessel::kernel::utf8ToWide;
using tessel::kernel::wideToUtf8;
using tessel::ui::Rect;

namespace {

// Single-line input still gets a multiline, auto-scrolling box, and short messages also take
// Return as a line break; every other mode gets style 0.
unsigned editStyle(std::uint32_t inputMode)
{
    using tessel::ui::Edit;
    switch (inputMode) {
    case CVXLUserInputTextElement::kSingleLine:
        return Edit::kMultiline | Edit::kAutoVScroll;
    case CVXLUserInputTextElement::kShortMessage:
        return Edit::kMultiline | Edit::kAutoVScroll | Edit::kWantReturn;
    default:
        return 0;
    }
}

} // namespace

CWinTSElementUserInputText::CWinTSElementUserInputText(const WinTSElementLink& link)
    : CWinTSElement(u"CWinTSElementUserInputText", link)
    , editMenu_(tessel::tesselres::loadMenu(kEditMenu))
    , editFont_(RegistryFont(u"ElementEdit"))
    , tipFont_(RegistryFont(u"ElementTip"))
{
    std::uint32_t show = 0;
    registryReadDword(u"UIConfig", u"showTextInputTip", &show, 0);
    showCounter_ = show != 0;
}

CVXLUserInputTextElement* CWinTSElementUserInputText::input() const
{
    CVXLElement* value = fieldValue();
    return value ? value->asUserInputText() : nullptr;
}

std::u16string CWinTSElementUserInputText::WithinLimit(const std::u16string& text) const
{
    // A limit of 0 means no cut. Length is counted in characters but cut in code units: the cut
    // keeps as many units as wholeUnits gives for the first limit characters. For example, with a
    // limit of 160, a 170-character text keeps its first 160 characters.
    const std::size_t limit = edit_.limit();
    const std::size_t count = tessel::ui::characterCount(text);
    if (limit == 0 || count <= limit)
        return text;
    winTSLog(kLogWarning,
        "a text of " + std::to_string(count) + " characters cut to the field's " + std::to_string(limit));
    return text.substr(0, tessel::ui::wholeUnits(text, limit));
}

void CWinTSElementUserInputText::SetEditText(const std::u16string& text)
{
    edit_.windowProc(tessel::ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text.c_str()));
    setShowEmptyTip(text.empty());
}

const char16_t* CWinTSElementUserInputText::launchValueName() const
{
    const CVXLFieldElement* field = element() ? element()->asReference() : nullptr;
    // Only subject and short-message fields have a launch value; for any other field the result is
    // null, which OnCreate skips.
    switch (field ? field->fieldKind() : kFieldOther) {
    case kFieldSubject:
        return kLaunchSubject;
    case kFieldShortMessage:
        return kLaunchText;
    default:
        return nullptr;
    }
}

int CWinTSElementUserInputText::OnCreate()
{
    CWinTSElement::OnCreate();
    CVXLUserInputTextElement* value = input();
    const unsigned style = value ? editStyle(value->inputMode()) : 0;

    // A waiting Compose value is taken once: the next field of that name
    // finds it empty. After the value named by the caption comes the launch
    // request's subject or text, for a field of that kind.
    std::u16string text = value ? utf8ToWide(value->text().c_str()) : std::u16string();
    // The caption's key is tried first. The first non-empty value wins and is cleared, while a
    // value under the other name stays waiting.
    for (const char16_t* name : {labelKey().c_str(), launchValueName()}) {
        std::u16string waiting;
        if (name && registryRead(kLaunchSection, name, &waiting) && !waiting.empty()) {
            registryWrite(kLaunchSection, name, u"");
            text = waiting;
            break;
        }
    }

    const Rect content = contentRect();
    editRect_
        = Rect {content.left + kMargin, content.top + kCreateTop, content.right - kMargin, content.bottom};
    edit_.create(this, kEditId, style,
        tessel::ui::EditRect {editRect_.left, editRect_.top, editRect_.right, editRect_.bottom});
    edit_.moveWindow(editRect_);
    edit_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(editFont_.get()), 1);
    const std::int32_t maximum = value ? value->maximum() : 0;
    // A negative maximum becomes 0, which WithinLimit treats as no limit.
    edit_.windowProc(tessel::ui::kEmLimitText, static_cast<std::uint64_t>(std::max(maximum, 0)), 0);
    // Set from outside, the text is not held to the limit by the box; a
    // longer one would only be refused at Store.
    SetEditText(WithinLimit(text));
    // An empty box stays hidden until focus arrives.
    edit_.show(!edit_.text().empty());
    addChildControl(kEditId);

    tipRect_ = Rect {editRect_.left, editRect_.bottom, editRect_.right - kTipInset, editRect_.bottom};
    // The counter starts out holding the box's text and hidden; UpdateCounter and UpdateHeight
    // give it its content and show it only when showTextInputTip is set.
    tip_.create(this, kTipId, edit_.text(), tipRect_, tessel::ui::Static::kRight);
    tip_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(tipFont_.get()), 1);
    tip_.show(false);
    addChildControl(kTipId);

    if (value && value->isPassword()) {
        // The password style is added after creation, on top of the box's existing style.
        edit_.setStyle(edit_.style() | tessel::ui::Edit::kPassword);
        winTSLog(kLogTrace, "Password Field");
    }
    UpdateCounter();
    UpdateHeight();
    return 0;
}

int CWinTSElementUserInputText::Layout(const Rect& rect)
{
    editRect_ = Rect {rect.left + kMargin, contentRect().top + kLayoutTop, rect.right - kMargin, rect.bottom};
    tipRect_ = editRect_;
    ForgetPostedHeight();
    // A bottom of -1 matches no real bottom, so the next UpdateHeight always moves the box and
    // counter to the new rectangle.
    editBottom_ = -1;
    UpdateHeight();
    return 1;
}

int CWinTSElementUserInputText::Refresh(CVXLElement*)
{
    CVXLUserInputTextElement* value = input();
    // Only an empty box is filled, so text the user has typed is never replaced by the engine's
    // text.
    if (value && edit_.text().empty() && value->text().length() > 0) {
        SetEditText(WithinLimit(utf8ToWide(value->text().c_str())));
        edit_.show(true);
    }
    UpdateCounter();
    UpdateHeight();
    return 1;
}

int CWinTSElementUserInputText::Store()
{
    CVXLUserInputTextElement* value = input();
    if (!value)
        return 1;
    // The element's own result is returned; a missing element counts as stored (1).
    return value->setText(wideToUtf8(edit_.text()).c_str());
}

void CWinTSElementUserInputText::SetFocused(bool focused)
{
    CWinTSElement::SetFocused(focused);
    if (!edit_.exists())
        return;
    if (focused) {
        edit_.show(true);
        tessel::ui::setFocus(edit_.handle());
    } else {
        // Losing focus hides the box again if it is empty.
        edit_.show(!edit_.text().empty());
    }
}

bool CWinTSElementUserInputText::OnKey(std::uint32_t key)
{
    switch (key) {
    case tessel::ui::kVkReturn:
        // The box puts the line break in whole, or not at all when it is full.
        edit_.windowProc(tessel::ui::kEmReplaceSel, 0, reinterpret_cast<std::int64_t>(u"\r\n"));
        break;
    case tessel::ui::kVkEscape:
        // Escape deletes the character before the caret by sending a backspace to the box.
        edit_.windowProc(tessel::ui::kWmChar, u'\b', 0);
        break;
    default:
        return false;
    }
    UpdateHeight();
    return true;
}

void CWinTSElementUserInputText::TextChanged()
{
    setShowEmptyTip(edit_.text().empty());
    UpdateCounter();
    UpdateHeight();
}

void CWinTSElementUserInputText::OnRequestFocus()
{
    RequestFocus();
}

void CWinTSElementUserInputText::Cut()
{
    edit_.windowProc(tessel::ui::kWmCut, 0, 0);
}

void CWinTSElementUserInputText::Paste()
{
    edit_.windowProc(tessel::ui::kWmPaste, 0, 0);
}

void CWinTSElementUserInputText::Copy()
{
    edit_.windowProc(tessel::ui::kWmCopy, 0, 0);
}

void CWinTSElementUserInputText::UpdateCounter()
{
    if (!showCounter_ || !tip_.exists())
        return;
    // Shows, for example, 12/160; with no limit the right side reads 0.
    const std::string counter
        = std::to_string(tessel::ui::characterCount(edit_.text())) + "/" + std::to_string(edit_.limit());
    tip_.setText(utf8ToWide(counter));
}

void CWinTSElementUserInputText::UpdateHeight()
{
    if (!edit_.exists())
        return;
    tessel::ui::EditRect format {};
    edit_.windowProc(tessel::ui::kEmGetRect, 0, reinterpret_cast<std::int64_t>(&format));
    std::u16string text = edit_.text();
    // An empty last line counts.
    if (!text.empty() && text.back() == u'\n')
        text.push_back(u'X');
    // The width comes from the box's formatting rectangle, so the measured wrapping matches what
    // the box shows.
    Rect measured {0, 0, format.right - format.left, 0};
    MeasureText(text, &measured, editFont_, false);
    // The box is at least one line high, even when empty.
    const int height = std::max(measured.height(), editFont_->lineHeight()) + kEditPadding;
    const int bottom = editRect_.top + height;
    // The box and counter move only when the bottom changes; Layout resets editBottom_ to force a
    // move.
    if (bottom != editBottom_) {
        editBottom_ = bottom;
        editRect_.bottom = bottom;
        edit_.moveWindow(editRect_);
        if (tip_.exists() && showCounter_) {
            Rect tipText {0, 0, editRect_.width(), 0};
            // An empty counter is measured as X so that it still gets one line's height.
            MeasureText(tip_.text().empty() ? u"X" : tip_.text(), &tipText, tipFont_, false);
            tipRect_ = Rect {editRect_.left, bottom, editRect_.right - kTipInset, bottom + tipText.height()};
            tip_.moveWindow(tipRect_);
            tip_.show(true);
        } else {
            tipRect_ = Rect {editRect_.left, bottom, editRect_.right - kTipInset, bottom};
        }
    }
    // The posted height covers whichever reaches lower, the box or the counter.
    PostHeight(std::max(editRect_.bottom, tipRect_.bottom) + kBottomPadding);
}

int CWinTSElementUserInputText::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    CWinTSElement::paint(canvas, area);
    DrawFrame(canvas,
        Rect {editRect_.left - kFrameMargin, editRect_.top - kFrameMargin, editRect_.right + kFrameMargin,
            editRect_.bottom + kFrameMargin});
    return 0;
}

std::int64_t CWinTSElementUserInputText::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case tessel::ui::kWmContextMenu:
        // wParam names the window that was clicked, and only the edit box gets the popup. The
        // popup appears at the point packed into lParam, with x in the low word and y in the high
        // word. The message is consumed (0) whether or not a menu is shown.
        if (static_cast<tessel::ui::WindowHandle>(wParam) == edit_.handle() && editMenu_ && editMenu_->at(0))
            tessel::ui::trackPopupMenu(editMenu_->at(0)->popup, static_cast<int>(lParam & 0xFFFF),
                static_cast<int>((lParam >> 16) & 0xFFFF), this);
        return 0;
    case tessel::ui::kWmCommand: {
        const auto id = static_cast<std::uint32_t>(wParam & 0xFFFF);
        // Notifications from the box carry its id in the low word and the notification code in the
        // high word.
        const auto code = static_cast<std::uint32_t>(wParam >> 16);
        if (id == static_cast<std::uint32_t>(kEditId)) {
            if (code == tessel::ui::kEnChange)
                TextChanged();
            else if (code == tessel::ui::kEnSetFocus)
                OnRequestFocus();
            return 0;
        }
        // Any other ids are the edit menu's commands.
        switch (id) {
        case kCut:
            Cut();
            break;
        case kPaste:
            Paste();
            break;
        case kCopy:
            Copy();
            break;
        default:
            break;
        }
        return 0;
    }
    default:
        return CWinTSElement::windowProc(message, wParam, lParam);
    }
}
