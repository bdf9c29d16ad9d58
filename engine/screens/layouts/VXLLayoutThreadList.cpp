/*
 * Implements the thread list screen: a one-state command table, a windowed list model that the job
 * fills through reset and addItem, and availability rules that refuse thread-bound commands while
 * the window is empty. Each stored item gets this layout as its owner, and the first one stored
 * becomes the current element. selectedItem returns the current element only when it is a message
 * list item.
 */
#include "engine/screens/layouts/VXLLayoutThreadList.h"

#include "engine/records/VXLMessageListItem.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

namespace {

constexpr std::uint32_t threadListEvent(std::uint32_t action)
{
    return layoutEventId(kLayoutThreadList, action);
}

constexpr std::uint32_t kThreadListCompose = 0x6D;
constexpr std::uint32_t kThreadListDelete = 0x6F;
constexpr std::uint32_t kThreadListDeleteAll = 0x8A;

// In state 0, Compose and Update are unplaced, while Continue, Delete, Delete All, Back and Exit
// are hard keys.
constexpr CVXLLayoutCommandRow kThreadListRows[] = {
    {0, threadListEvent(kLayoutActionContinue), kActionKindHardKey, 304},
    {0, threadListEvent(kLayoutActionUpdate), kActionKindUnplaced, 305},
    {0, threadListEvent(kThreadListCompose), kActionKindUnplaced, 308},
    {0, threadListEvent(kThreadListDelete), kActionKindHardKey, 306},
    {0, threadListEvent(kThreadListDeleteAll), kActionKindHardKey, 307},
    {0, threadListEvent(kLayoutActionBack), kActionKindHardKey, 309},
    {0, threadListEvent(kLayoutActionExit), kActionKindHardKey, 310},
};

} // namespace

CVXLLayoutThreadList::CVXLLayoutThreadList()
    : CVXLLayout(kLayoutThreadList)
{
}

CVXLString CVXLLayoutThreadList::getTitle() const
{
    // Only state 0 has a title; any other state gets an empty string.
    return state() == 0 ? text(kTitleId) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutThreadList::getCommandTable() const
{
    return kThreadListRows;
}

std::uint32_t CVXLLayoutThreadList::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kThreadListRows));
}

bool CVXLLayoutThreadList::canSubmitAction(std::uint32_t eventId) const
{
    if (!CVXLLayout::canSubmitAction(eventId))
        return false;
    if (hasItems())
        return true;
    // With no item in the window, Continue, Update, Delete and Delete All are refused, and any
    // other event the base layout allows passes.
    return eventId != threadListEvent(kLayoutActionContinue)
        && eventId != threadListEvent(kLayoutActionUpdate) && eventId != threadListEvent(kThreadListDelete)
        && eventId != threadListEvent(kThreadListDeleteAll);
}

void CVXLLayoutThreadList::reset()
{
    // The window length is read from configuration, defaulting to 16, and passed through
    // boundedLength. The window then starts at 0, is emptied, has its cursor at 0 and stops at its
    // end.
    list_.setWindow(0, CVXLListModel::boundedLength(configNumber(kConfigWindowLength, kDefaultWindowLength)));
    list_.clear();
    list_.setCursor(0);
    list_.setStopAtEnd(1);
    setCurrentElement(nullptr);
}

bool CVXLLayoutThreadList::addItem(CVXLMessageListItem* item, std::int32_t absolute)
{
    // A null item or an index outside the window returns false before the item is touched.
    if (!item || !list_.inWindow(absolute))
        return false;
    item->setElementOwner(this);
    // The item's index word is reset to 0 before it is stored.
    item->setIndexWord(0);
    if (!list_.setAtPosition(item, absolute))
        return false;
    // The first item stored becomes the current element.
    if (!currentElement())
        setCurrentElement(item);
    return true;
}

void CVXLLayoutThreadList::clear()
{
    // The current element is cleared along with the list, so it never refers to a removed item.
    list_.clear();
    setCurrentElement(nullptr);
}

bool CVXLLayoutThreadList::hasItems() const
{
    // Checks the absolute positions first() to first() + length() - 1; for a window at 16 of
    // length 16, that is 16 through 31.
    for (std::int32_t i = 0; i < list_.length(); ++i)
        if (list_.hasItemAt(list_.first() + i))
            return true;
    return false;
}

CVXLMessageListItem* CVXLLayoutThreadList::selectedItem() const
{
    CVXLElement* current = currentElement();
    // A current element of another type gives null instead of an unchecked cast.
    return current && current->elementType() == kElementMessageListItem
        ? static_cast<CVXLMessageListItem*>(current)
        : nullptr;
}
