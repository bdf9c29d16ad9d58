/*
 * Keeps two arrays: items_ lists everything shown, and adopted_ records the items the list must
 * delete. adopt adds to both or deletes the item, remove deletes an adopted item once its last
 * entry goes, and removed identities queue until takeRemoved.
 */
#include "engine/screens/elements/VXLMediaListElement.h"

#include "engine/media/VXLMediaItem.h"

#include <climits>

CVXLMediaListElement::~CVXLMediaListElement()
{
    // Only adopted items are deleted; merely appended ones belong to their source.
    adopted_.deleteAll();
}

bool CVXLMediaListElement::append(CVXLMediaItem* item)
{
    return item && items_.insertAt(item, -1) != 0;
}

bool CVXLMediaListElement::adopt(CVXLMediaItem* item)
{
    if (!item)
        return false;
    if (adopted_.insertAt(item, -1) == 0) {
        delete item;
        return false;
    }
    if (!append(item)) {
        // Undoes the adoption so the destructor does not delete the item a second time.
        adopted_.remove(item);
        delete item;
        return false;
    }
    return true;
}

bool CVXLMediaListElement::owns(const CVXLMediaItem* item) const
{
    return adopted_.indexOf(item) >= 0;
}

bool CVXLMediaListElement::remove(const CVXLMediaItem* item)
{
    const int index = items_.indexOf(item);
    if (index < 0)
        return false;
    // The identity is read before the item may be deleted below.
    removed_.push_back(item->id());
    items_.removeAt(index);
    // The same item may be listed twice; it goes with its last entry.
    if (owns(item) && items_.indexOf(item) < 0) {
        adopted_.remove(item);
        delete item;
    }
    return true;
}

std::vector<CVXLString> CVXLMediaListElement::takeRemoved()
{
    std::vector<CVXLString> removed;
    // Swapping leaves removed_ empty, so each identity is reported once.
    removed.swap(removed_);
    return removed;
}

CVXLMediaItem* CVXLMediaListElement::at(std::uint32_t index) const
{
    if (index >= items_.count() || index > INT_MAX)
        return nullptr;
    return static_cast<CVXLMediaItem*>(items_.at(static_cast<int>(index)));
}
