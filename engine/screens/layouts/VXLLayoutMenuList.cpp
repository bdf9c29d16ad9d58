/*
 * Holds the menu-list screen's fixed command table and a list of element entries, one of which is
 * kept current. Entries are appended with addItem, which adopts them and focuses the first one.
 * removeAll only forgets them, while clear deletes them and drops the picture. The title comes
 * from explicit text or a text id, and setImageLink keeps one picture reference in step with its
 * link.
 */
#include "engine/screens/layouts/VXLLayoutMenuList.h"

#include "engine/core/base/VXLElement.h"
#include "engine/screens/elements/VXLMenuItemElement.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

namespace {

constexpr std::uint32_t menuListEvent(std::uint32_t action)
{
    return layoutEventId(kLayoutMenuList, action);
}

// Grouped by state 0-4; Continue exists only in state 2, and states 3 and 4 have no Update row.
constexpr CVXLLayoutCommandRow kMenuListRows[] = {
    {0, menuListEvent(kLayoutActionSelect), kActionKindUnplaced, 656},
    {0, menuListEvent(kLayoutActionBack), kActionKindUnplaced, 657},
    {0, menuListEvent(kLayoutActionExit), kActionKindUnplaced, 658},
    {0, menuListEvent(kLayoutActionUpdate), kActionKindNotApplicable, 659},
    {1, menuListEvent(kLayoutActionSelect), kActionKindHardKey, 661},
    {1, menuListEvent(kLayoutActionBack), kActionKindHardKey, 662},
    {1, menuListEvent(kLayoutActionExit), kActionKindHardKey, 663},
    {1, menuListEvent(kLayoutActionUpdate), kActionKindLeftSoftKey, 664},
    {2, menuListEvent(kLayoutActionSelect), kActionKindHardKey, 666},
    {2, menuListEvent(kLayoutActionBack), kActionKindHardKey, 667},
    {2, menuListEvent(kLayoutActionExit), kActionKindHardKey, 668},
    {2, menuListEvent(kLayoutActionUpdate), kActionKindUnplaced, 669},
    {2, menuListEvent(kLayoutActionContinue), kActionKindLeftSoftKey, 670},
    {3, menuListEvent(kLayoutActionSelect), kActionKindHardKey, 689},
    {3, menuListEvent(kLayoutActionBack), kActionKindHardKey, 690},
    {3, menuListEvent(kLayoutActionExit), kActionKindHardKey, 691},
    {4, menuListEvent(kLayoutActionSelect), kActionKindHardKey, 695},
    {4, menuListEvent(kLayoutActionBack), kActionKindHardKey, 696},
    {4, menuListEvent(kLayoutActionExit), kActionKindHardKey, 697},
};

} // namespace

CVXLLayoutMenuList::CVXLLayoutMenuList()
    : CVXLLayout(kLayoutMenuList)
{
}

CVXLLayoutMenuList::CVXLLayoutMenuList(std::uint32_t initialState)
    : CVXLLayout(kLayoutMenuList, initialState)
{
}

CVXLString CVXLLayoutMenuList::getTitle() const
{
    // Any non-empty title text wins; otherwise the title id is looked up, and by default that id
    // is the empty title.
    return titleText_.length() > 0 ? titleText_ : text(titleId_);
}

const CVXLLayoutCommandRow* CVXLLayoutMenuList::getCommandTable() const
{
    return kMenuListRows;
}

std::uint32_t CVXLLayoutMenuList::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kMenuListRows));
}

CVXLElement* CVXLLayoutMenuList::itemAt(std::uint32_t index) const
{
    return static_cast<CVXLElement*>(entries_.at(static_cast<int>(index)));
}

bool CVXLLayoutMenuList::addItem(CVXLElement* entry)
{
    // An entry that cannot be appended is not adopted; only the first entry of an empty menu takes
    // focus.
    if (!entry || !entries_.insertAt(entry, -1))
        return false;
    entry->setElementOwner(this);
    if (!currentElement())
        setCurrentElement(entry);
    return true;
}

void CVXLLayoutMenuList::removeAll()
{
    entries_.clear();
    setCurrentElement(nullptr);
}

void CVXLLayoutMenuList::clear()
{
    // Unlike removeAll, the entries are deleted, so no pointer to them may be used afterwards.
    entries_.deleteAll();
    setCurrentElement(nullptr);
    picture_ = CVXLMediaRefHandle();
}

void CVXLLayoutMenuList::setImageLink(const CVXLString& link, const CVXLString& mimeType)
{
    CVXLScreenServices* screen = services();
    // Passes the previous reference and link so a repeated link can keep its reference; the new
    // link is stored only after the call. The type and the flag value are set only when a
    // reference results.
    picture_ = CVXLMenuItemElement::iconReference(
        picture_, imageLink_, link, mimeType, screen ? screen->onlineMediaManager() : nullptr);
    imageLink_ = link;
    if (!picture_)
        return;
    picture_.setMimeType(mimeType.c_str());
    picture_.setValue(1);
}
