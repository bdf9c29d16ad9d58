/*
 * Builds and queries an ordered list of menu items held by value in a vector. Each adder appends
 * an item (insert places one at a position) and returns the menu, so calls can be chained. Lookups
 * scan from the front and answer an index, a pointer into the vector, or -1 or null. A pointer
 * from find or at lasts only until the next add or insert reallocates the vector.
 */
#include "platform/ui/Menu.h"

#include <algorithm>

namespace tessel::ui {

Menu& Menu::add(std::uint32_t id, const std::u16string& text, bool grayed, std::int64_t data)
{
    items_.push_back(MenuItem {id, text, grayed, false, nullptr, false, data});
    return *this;
}

Menu& Menu::insert(int position, std::uint32_t id, const std::u16string& text, bool grayed)
{
    // A negative position or one past size() appends, and a position equal to size() lands at
    // end() too; with 3 items, insert(5, ...) and insert(-1, ...) both append.
    const auto at = position < 0 || position > size() ? items_.end() : items_.begin() + position;
    items_.insert(at, MenuItem {id, text, grayed, false, nullptr, false, 0});
    return *this;
}

Menu& Menu::addSeparator()
{
    items_.push_back(MenuItem {0, u"", false, false, nullptr, true, 0});
    return *this;
}

int Menu::choosable(int from, int step) const
{
    // step is added each round, so 1 walks forward and -1 backward; a from outside 0..size()-1
    // returns -1 at once.
    for (int i = from; i >= 0 && i < size(); i += step) {
        if (!items_[i].separator)
            return i;
    }
    return -1;
}

Menu& Menu::addPopup(const std::u16string& text, std::shared_ptr<Menu> popup)
{
    items_.push_back(MenuItem {0, text, false, false, std::move(popup), false, 0});
    return *this;
}

MenuItem* Menu::find(const std::u16string& text)
{
    for (MenuItem& item : items_) {
        if (!item.separator && item.text == text)
            return &item;
    }
    return nullptr;
}

MenuItem* Menu::at(int index)
{
    return index >= 0 && index < size() ? &items_[index] : nullptr;
}

int Menu::indexOf(std::uint32_t id) const
{
    for (int i = 0; i < size(); ++i) {
        if (items_[i].id == id)
            return i;
    }
    return -1;
}

bool Menu::sameItems(const Menu& other) const
{
    // The four-iterator std::equal also requires equal lengths; data is not compared, and popups
    // recurse so nested menus are compared in full.
    return std::equal(items_.begin(), items_.end(), other.items_.begin(), other.items_.end(),
        [](const MenuItem& a, const MenuItem& b) {
            return a.id == b.id && a.text == b.text && a.grayed == b.grayed && a.checked == b.checked
                && a.separator == b.separator && !a.popup == !b.popup
                && (!a.popup || a.popup->sameItems(*b.popup));
        });
}

} // namespace tessel::ui
