/*
 * Owns its recipient entries: addNew and remove count changes, while clear, the destructor and
 * copies do not. A copy duplicates each entry and both counters, so it reports the same modified
 * state as its source.
 */
#include "engine/screens/elements/VXLContactListElement.h"

#include "engine/messaging/store/VXLAddressee.h"

#include <climits>

CVXLContactListElement::CVXLContactListElement()
    : CVXLRangedElement(kMinimumEntries, kMaximumEntries)
{
}

CVXLContactListElement::CVXLContactListElement(const CVXLContactListElement& other)
    : CVXLRangedElement(other)
{
    copyFrom(other);
}

CVXLContactListElement& CVXLContactListElement::operator=(const CVXLContactListElement& other)
{
    if (this != &other) {
        CVXLRangedElement::operator=(other);
        copyFrom(other);
    }
    return *this;
}

CVXLContactListElement::~CVXLContactListElement()
{
    clear();
}

void CVXLContactListElement::copyFrom(const CVXLContactListElement& other)
{
    // Drops this list's own entries first, so assignment does not leak them.
    clear();
    for (std::uint32_t i = 0; i < other.count(); ++i) {
        // A deep copy: each entry is duplicated and the source keeps its own.
        auto* copy = new CVXLAddressee(*other.at(i));
        // insertAt with -1 appends and returns 0 on failure; the copy is then deleted instead of
        // leaked, and the entry is skipped.
        if (copy && entries_.insertAt(copy, -1) == 0)
            delete copy;
    }
    first_ = other.first_;
    changes_ = other.changes_;
    for (int i = 0; i < 3; ++i)
        flags_[i] = other.flags_[i];
}

void CVXLContactListElement::commit()
{
    CVXLElement::commit();
    changes_.commit();
}

CVXLAddressee* CVXLContactListElement::addNew()
{
    auto* entry = new CVXLAddressee;
    if (!entry)
        return nullptr;
    // The entry is not yet anyone's, so a failed insert must delete it here.
    if (entries_.insertAt(entry, -1) == 0) {
        delete entry;
        return nullptr;
    }
    changes_.increase();
    return entry;
}

bool CVXLContactListElement::remove(CVXLAddressee* entry)
{
    // Only a pointer that belongs to this list is deleted; a foreign one returns false untouched.
    const int index = entries_.indexOf(entry);
    if (index < 0)
        return false;
    entries_.removeAt(index);
    delete entry;
    changes_.increase();
    return true;
}

void CVXLContactListElement::clear()
{
    entries_.deleteAll();
}

CVXLAddressee* CVXLContactListElement::at(std::uint32_t index) const
{
    // The INT_MAX check keeps the cast below from turning a large index negative.
    if (index >= entries_.count() || index > INT_MAX)
        return nullptr;
    return static_cast<CVXLAddressee*>(entries_.at(static_cast<int>(index)));
}
