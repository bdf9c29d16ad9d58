/*
 * Keeps one element pointer per window position on top of the windowed list, and turns an absolute
 * index into a slot only after inWindow accepts it. Each change of first or length is committed at
 * once, and shiftDown moves the slots with the window so that each item keeps its absolute index.
 */
#include "engine/screens/layouts/VXLListModel.h"

#include "engine/core/base/VXLElement.h"

void CVXLListModel::applyToAll(std::uint8_t value)
{
    // Null slots are skipped, and every stored element gets the same mark.
    for (std::uint32_t i = 0; i < items_.count(); ++i)
        if (auto* item = static_cast<CVXLElement*>(items_.at(static_cast<int>(i))))
            item->setCommitMark(value);
}

void CVXLListModel::clear()
{
    items_.clear();
    if (length() <= 0)
        return;
    items_.reserve(static_cast<std::uint32_t>(length()));
    // Old pointers are dropped first, so every slot here is null; if an insert fails the array
    // stays shorter than the window, which is why hasItemAt checks the count.
    for (std::int32_t i = 0; i < length(); ++i)
        if (!items_.insertAt(nullptr, -1))
            break;
}

bool CVXLListModel::store(CVXLElement* item, std::int32_t absolute)
{
    return inWindow(absolute) && items_.setAt(item, relativeIndex(absolute));
}

int CVXLListModel::insertAt(CVXLElement* item, std::int32_t absolute)
{
    return store(item, absolute) ? 1 : 0;
}

bool CVXLListModel::setAtPosition(CVXLElement* item, std::int32_t absolute)
{
    return store(item, absolute);
}

bool CVXLListModel::hasItemAt(std::int32_t absolute) const
{
    if (!inWindow(absolute))
        return false;
    const int position = relativeIndex(absolute);
    return static_cast<std::uint32_t>(position) < items_.count() && items_.at(position) != nullptr;
}

CVXLElement* CVXLListModel::itemAt(std::int32_t absolute) const
{
    return hasItemAt(absolute) ? static_cast<CVXLElement*>(items_.at(relativeIndex(absolute))) : nullptr;
}

CVXLElement* CVXLListModel::selectAt(std::int32_t absolute)
{
    CVXLElement* item = itemAt(absolute);
    if (item)
        item->setIndexWord(absolute);
    return item;
}

void CVXLListModel::setWindow(std::int32_t first, std::int32_t length)
{
    setFirst(first);
    setLength(length);
    commit();
}

bool CVXLListModel::moveWindowInside(std::int64_t total)
{
    if (first() <= 0 || first() < total)
        return false;
    // With total 50, length 10 and first 60, the window becomes 40..49; a total below the length
    // starts it at 0.
    const std::int64_t start = total - length();
    setWindow(start > 0 ? static_cast<std::int32_t>(start) : 0, length());
    return true;
}

void CVXLListModel::scroll(std::int32_t n)
{
    setCursor(n);
    setFirst(first() + n);
    commit();
}

void CVXLListModel::shiftDown(std::int32_t n)
{
    // by is n capped at first, so first never drops below 0: first 5 and n 3 give by 3 and first
    // 2, while n 10 gives by 5 and first 0.
    const std::int32_t by = n <= 0 || first() <= 0 ? 0 : (n < first() ? n : first());
    if (by == 0)
        return;
    const std::uint32_t count = items_.count();
    const std::uint32_t keep = length() > 0 ? static_cast<std::uint32_t>(length()) : 0;
    // Walking down reads each slot before anything lands on it: with by 3 the item in slot 0
    // (absolute 5) ends in slot 3, which is absolute 2 + 3.
    for (std::uint32_t i = count; i-- > 0;) {
        CVXLObject* item = items_.at(static_cast<int>(i));
        const std::uint64_t to = static_cast<std::uint64_t>(i) + static_cast<std::uint32_t>(by);
        if (to < keep)
            items_.setAt(item, static_cast<int>(to));
    }
    for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(by); ++i)
        items_.setAt(nullptr, static_cast<int>(i));
    setFirst(first() - by);
    commit();
}
