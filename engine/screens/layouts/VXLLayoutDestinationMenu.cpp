/*
 * A menu list started in state 1 whose Select rule also checks the current entry's value.
 */
#include "engine/screens/layouts/VXLLayoutDestinationMenu.h"

#include "engine/screens/elements/VXLEditTextElement.h"

CVXLLayoutDestinationMenu::CVXLLayoutDestinationMenu()
    : CVXLLayoutMenuList(kInitialState)
{
}

bool CVXLLayoutDestinationMenu::canSubmitAction(std::uint32_t eventId) const
{
    if (eventId == layoutEventId(kLayoutMenuList, kLayoutActionSelect)) {
        // With no current entry, the base menu-list rule alone decides.
        const auto* entry = static_cast<const CVXLEditTextElement*>(currentElement());
        if (entry && entry->value() != 0)
            return false;
    }
    return CVXLLayoutMenuList::canSubmitAction(eventId);
}
