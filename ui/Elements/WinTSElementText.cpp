/*
 * Shows an engine display text, read-only, in a child text control that paint frames. SetText
 * measures the text wrapped to textRect_'s width, sizes the control and posts the element's
 * height, so OnCreate must create the control before calling it. Layout re-wraps the control's
 * current text to a new width, while Refresh rereads the text from the engine.
 */
#include "ui/Elements/WinTSElementText.h"

#include "engine/core/base/VXLElement.h"
#include "engine/screens/elements/VXLDisplayTextElement.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "ui/WinTSHelpers.h"

using tessel::ui::Rect;

CWinTSElementText::CWinTSElementText(const WinTSElementLink& link)
    : CWinTSElement(u"CWinTSElementText", link)
    , font_(RegistryFont(u"ElementText"))
{
}

CVXLDisplayTextElement* CWinTSElementText::display() const
{
    CVXLElement* value = fieldValue();
    return value ? value->asDisplayText() : nullptr;
}

int CWinTSElementText::OnCreate()
{
    CWinTSElement::OnCreate();
    const Rect content = contentRect();
    textRect_ = Rect {content.left + kMargin, content.top + kMargin, content.right - kMargin, content.bottom};
    text_.create(this, kTextId, u"", textRect_);
    text_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(font_.get()), 1);
    addChildControl(kTextId);
    CVXLDisplayTextElement* shown = display();
    SetText(shown ? tessel::kernel::utf8ToWide(shown->text().c_str()) : std::u16string());
    return 0;
}

void CWinTSElementText::SetText(const std::u16string& text)
{
    // The rectangle starts at zero height; the measured wrapped height plus kTextPadding becomes
    // the control's height.
    Rect measured {textRect_.left, textRect_.top, textRect_.right, textRect_.top};
    MeasureText(text, &measured, font_, false);
    textRect_.bottom = textRect_.top + measured.height() + kTextPadding;
    text_.windowProc(tessel::ui::kWmSetText, 0, reinterpret_cast<std::int64_t>(text.c_str()));
    text_.moveWindow(textRect_);
    // An empty text hides the control, though its height is still posted.
    text_.show(!text.empty());
    PostHeight(textRect_.bottom + kBottomPadding);
}

int CWinTSElementText::Refresh(CVXLElement*)
{
    CVXLDisplayTextElement* shown = display();
    SetText(shown ? tessel::kernel::utf8ToWide(shown->text().c_str()) : std::u16string());
    return 1;
}

int CWinTSElementText::Layout(const Rect& rect)
{
    ForgetPostedHeight();
    if (!text_.exists()) {
        // Before OnCreate, only the height from the current rectangle is posted, and nothing is
        // moved.
        PostHeight(textRect_.bottom + kBottomPadding);
        return 1;
    }
    // A new width wraps the text again (a screen turned sideways).
    textRect_.left = rect.left + kMargin;
    textRect_.right = rect.right - kMargin;
    // The text is taken from the control, not from the engine.
    const std::u16string shown = text_.text();
    SetText(shown);
    return 1;
}

int CWinTSElementText::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    CWinTSElement::paint(canvas, area);
    DrawFrame(canvas,
        Rect {textRect_.left - kFrameMargin, textRect_.top - kFrameMargin, textRect_.right + kFrameMargin,
            textRect_.bottom + kFrameMargin});
    return 0;
}
