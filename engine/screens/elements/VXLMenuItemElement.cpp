/*
 * Builds icon references for a menu entry's menu and button links, registering each link with a
 * loader. iconReference reuses a held reference only for the same link and loader.
 */
#include "engine/screens/elements/VXLMenuItemElement.h"

#include "engine/core/base/VXLLog.h"
#include "engine/media/VXLMediaRef.h"

void CVXLMenuItemElement::loadIcons(CVXLEventHandler* loader)
{
    // The wanted flags depend only on whether a link is set, with or without a loader.
    menuIconWanted_ = menuMediaLink_.length() > 0 ? 1 : 0;
    buttonIconWanted_ = buttonMediaLink_.length() > 0 ? 1 : 0;
    if (!loader) {
        if (menuIconWanted_ || buttonIconWanted_)
            VXL_LOG_INFO("menu entry \"%s\": no icon loader; its icons are not fetched", id_.c_str());
        return;
    }
    // An empty held handle is passed, so each call builds new references.
    menuMedia_ = iconReference(CVXLMediaRefHandle(), CVXLString(), menuMediaLink_, menuMimeType_, loader);
    buttonMedia_
        = iconReference(CVXLMediaRefHandle(), CVXLString(), buttonMediaLink_, buttonMimeType_, loader);
}

CVXLMediaRefHandle CVXLMenuItemElement::iconReference(const CVXLMediaRefHandle& held,
    const CVXLString& heldLink, const CVXLString& link, const CVXLString& mimeType, CVXLEventHandler* loader)
{
    if (link.length() == 0)
        return CVXLMediaRefHandle();
    // Reuse needs the same link and a first rendition from this very loader; otherwise a new
    // reference is built.
    if (held && heldLink == link && held.get()->rendition(0).sourceJob == loader)
        return held;
    CVXLMediaRefHandle icon;
    icon.setMimeType(mimeType.c_str());
    if (loader)
        icon.addEntry(link, mimeType, loader, -1, -1, -1, true);
    return icon;
}
