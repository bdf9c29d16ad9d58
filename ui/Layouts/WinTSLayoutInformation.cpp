/*
 * Builds the text of an information notice from the engine's message, converted from UTF-8, with a
 * space added after each comma.
 */
#include "ui/Layouts/WinTSLayoutInformation.h"

#include "engine/screens/layouts/VXLLayoutInformation.h"
#include "platform/kernel/TextCodec.h"

CWinTSLayoutInformation::CWinTSLayoutInformation(CVXLLayout* layout, const WinTSDialogLink& link)
    : CWinTSLayoutNotice(kTemplate, u"CWinTSLayoutInformation", layout, link, kIcon, kHeightFactor)
{
}

std::u16string CWinTSLayoutInformation::NoticeText() const
{
    const CVXLLayoutInformation* information = layout_ ? layout_->asInformation() : nullptr;
    if (!information)
        return u"";
    std::u16string text;
    for (char16_t c : tessel::kernel::utf8ToWide(information->message().c_str())) {
        text += c;
        // Each comma gets one space after it, so "1,2" becomes "1, 2"; a layout that is no
        // information layout gives empty text.
        if (c == u',')
            text += u' ';
    }
    return text;
}
