/*
 * Makes the contact-chooser screen, which has three unplaced commands in state 0 and works over
 * the engine's single global contact list instead of owning elements. prepare records this layout
 * as the list's element owner. The destructor clears that owner only while it still names this
 * layout, so an owner later set by another layout is left alone.
 */
#include "engine/screens/layouts/VXLLayoutContactChooser.h"

#include "engine/screens/elements/VXLContactListElement.h"

#include <iterator>

namespace {

constexpr CVXLLayoutCommandRow kContactChooserRows[] = {
    {0, layoutEventId(kLayoutContactChooser, kLayoutActionContinue), kActionKindUnplaced, 29},
    {0, layoutEventId(kLayoutContactChooser, kLayoutActionBack), kActionKindUnplaced, 30},
    {0, layoutEventId(kLayoutContactChooser, kLayoutActionExit), kActionKindUnplaced, 31},
};

// "Local Contact Chooser"
constexpr std::uint32_t kContactChooserTitle = 32;

} // namespace

CVXLLayoutContactChooser::CVXLLayoutContactChooser()
    : CVXLLayout(kLayoutContactChooser)
{
}

CVXLLayoutContactChooser::~CVXLLayoutContactChooser()
{
    CVXLContactListElement* contacts = globalContactContainer();
    if (contacts && contacts->elementOwner() == this)
        contacts->setElementOwner(nullptr);
}

bool CVXLLayoutContactChooser::prepare()
{
    // When no global list exists, prepare still succeeds.
    if (CVXLContactListElement* contacts = globalContactContainer())
        contacts->setElementOwner(this);
    return true;
}

CVXLString CVXLLayoutContactChooser::getTitle() const
{
    return state() == 0 ? text(kContactChooserTitle) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutContactChooser::getCommandTable() const
{
    return kContactChooserRows;
}

std::uint32_t CVXLLayoutContactChooser::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kContactChooserRows));
}
