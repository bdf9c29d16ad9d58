/*
 * Drives the album-flow list: a windowed list model, three state-specific command sets and titles,
 * and, in the storage state, entries the layout builds and owns itself. Entering state 2 through
 * setState, or calling refresh there, drops the old entries and builds new album elements from the
 * media store manager, each carrying its store's packed location. The job then walks them with
 * restartEntries and nextEntry.
 */
#include "engine/screens/layouts/VXLLayoutList.h"

#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaStoreManager.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <iterator>

namespace {

constexpr CVXLLayoutCommandRow kListRows[] = {
    {0, kLayoutActionContinue, kActionKindHardKey, 6},
    {0, CVXLLayoutList::kSend, kActionKindLeftSoftKey, 7},
    {0, kLayoutActionUpdate, kActionKindUnplaced, 8},
    {0, CVXLLayoutList::kDelete, kActionKindHardKey, 9},
    {0, kLayoutActionBack, kActionKindHardKey, 10},
    {0, kLayoutActionExit, kActionKindHardKey, 11},
    {1, kLayoutActionContinue, kActionKindHardKey, 16},
    {1, kLayoutActionUpdate, kActionKindUnplaced, 17},
    {1, kLayoutActionBack, kActionKindHardKey, 18},
    {1, kLayoutActionExit, kActionKindHardKey, 19},
    {2, kLayoutActionContinue, kActionKindHardKey, 12},
    {2, kLayoutActionUpdate, kActionKindUnplaced, 13},
    {2, kLayoutActionBack, kActionKindHardKey, 14},
    {2, kLayoutActionExit, kActionKindHardKey, 15},
};

constexpr std::uint32_t kListTitles[] = {20, 21, 22};

constexpr std::int32_t kListPhoneStore = 1;
constexpr std::int32_t kListCardStore = 2;
// The low half of a memory card store's packed location.
constexpr std::uint32_t kCardLocationKind = 4;

} // namespace

CVXLLayoutList::CVXLLayoutList()
    : CVXLLayout(kLayoutList)
{
}

CVXLLayoutList::~CVXLLayoutList()
{
    dropStorageEntries();
}

CVXLString CVXLLayoutList::getTitle() const
{
    return state() < std::size(kListTitles) ? text(kListTitles[state()]) : CVXLString();
}

const CVXLLayoutCommandRow* CVXLLayoutList::getCommandTable() const
{
    return kListRows;
}

std::uint32_t CVXLLayoutList::getCommandCount() const
{
    return static_cast<std::uint32_t>(std::size(kListRows));
}

bool CVXLLayoutList::canSubmitAction(std::uint32_t eventId) const
{
    // Delete is refused only when the current row is the one at the window's first position.
    if (state() == 0 && eventId == kDelete) {
        const CVXLElement* first = list_.itemAt(list_.first());
        if (currentElement() && currentElement() == first)
            return false;
    }
    if (state() == kStorageState && eventId == kLayoutActionContinue) {
        const CVXLElement* current = currentElement();
        const CVXLAlbum* entry = current && current->elementType() == kElementAlbum
            ? static_cast<const CVXLAlbum*>(current)
            : nullptr;
        // The low 16 bits of the location give the store kind; a card entry cannot be continued
        // into while the card is absent.
        if (entry && (entry->location() & 0xFFFF) == kCardLocationKind
            && !CVXLScreenServices::memoryCardPresent(services()))
            return false;
    }
    return CVXLLayout::canSubmitAction(eventId);
}

void CVXLLayoutList::setState(std::uint32_t state)
{
    CVXLLayout::setState(state);
    if (state == kStorageState)
        buildStorageEntries();
}

void CVXLLayoutList::reset()
{
    list_.setWindow(0, CVXLListModel::boundedLength(configNumber(kConfigWindowLength, kDefaultWindowLength)));
    list_.clear();
    list_.setCursor(0);
    list_.setStopAtEnd(1);
    setCurrentElement(nullptr);
    suppressOnline_ = 0;
}

bool CVXLLayoutList::addItem(CVXLElement* item, std::int32_t absolute)
{
    // The window is checked before the item is touched, so an item outside it keeps its owner and
    // index word.
    if (!item || !list_.inWindow(absolute))
        return false;
    item->setElementOwner(this);
    item->setIndexWord(0);
    if (!list_.insertAt(item, absolute))
        return false;
    if (!currentElement())
        setCurrentElement(item);
    return true;
}

void CVXLLayoutList::clear()
{
    list_.clear();
    setCurrentElement(nullptr);
}

void CVXLLayoutList::refresh()
{
    if (state() == kStorageState)
        buildStorageEntries();
}

void CVXLLayoutList::dropStorageEntries()
{
    // The window may still point at them.
    for (std::uint32_t i = 0; i < entries_.count(); ++i) {
        CVXLObject* entry = entries_.at(static_cast<int>(i));
        if (currentElement() == entry)
            setCurrentElement(nullptr);
    }
    // The window is emptied only when there were built entries, since it holds them as rows and
    // deleteAll frees them next.
    if (entries_.count() > 0)
        list_.clear();
    entries_.deleteAll();
    // online_ was one of the deleted entries, so it is cleared with them, and the walk restarts at
    // 0.
    online_ = nullptr;
    built_ = 0;
    position_ = 0;
}

bool CVXLLayoutList::addStore(std::int32_t index, std::int32_t* next)
{
    const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    auto* entry = new CVXLAlbum(stores->getStoreName(index));
    if (!entry || !entries_.insertAt(entry, -1)) {
        delete entry;
        return false;
    }
    entry->setLocation(stores->getStoreLocation(index));
    addItem(entry, (*next)++);
    // The manager's current store becomes the current row, overriding the first-item rule in
    // addItem.
    if (index == stores->currentIndex())
        setCurrentElement(entry);
    return true;
}

void CVXLLayoutList::buildStorageEntries()
{
    dropStorageEntries();
    const CVXLMediaStoreManager* stores = CVXLMediaStoreManager::instance();
    const std::int32_t count = stores ? static_cast<std::int32_t>(stores->getStoreCount()) : 0;
    std::int32_t next = list_.first() > 0 ? list_.first() : 0;
    std::uint32_t stored = 0;
    auto addOnline = [&] {
        auto* entry = new CVXLAlbum(text(kOnlineAlbumsTextId));
        if (!entry || !entries_.insertAt(entry, -1)) {
            delete entry;
            return;
        }
        entry->setLocation(kOnlineAlbumsLocation);
        online_ = entry;
        addItem(entry, next++);
    };
    for (std::int32_t i = 0; i < count; ++i) {
        // Phone stores come first; a store of another kind, or one that cannot be kept, is
        // skipped.
        if (stores->getStoreKind(i) != kListPhoneStore || !addStore(i, &next))
            continue;
        // The online entry goes straight after the first phone store kept, so phone stores A and B
        // give A, OnLine Albums, B.
        if (++stored == 1 && !suppressOnline_)
            addOnline();
    }
    if (CVXLScreenServices::memoryCardPresent(services()))
        for (std::int32_t i = 0; i < count; ++i)
            if (stores->getStoreKind(i) == kListCardStore && addStore(i, &next))
                ++stored;
    // The online entry is appended at the end when it was not placed yet and at most one store was
    // kept; for example, no phone store and one card store gives card store, OnLine Albums.
    if (stored <= 1 && !suppressOnline_ && !online_)
        addOnline();
    // built_ bounds nextEntry's walk to the entries of this build.
    built_ = entries_.count();
}

bool CVXLLayoutList::nextEntry(CVXLAlbum** entry, std::uint32_t* location)
{
    // Each call moves on by one entry; past the last built entry it returns false and writes
    // nothing.
    if (position_ >= built_)
        return false;
    auto* album = static_cast<CVXLAlbum*>(entries_.at(static_cast<int>(position_++)));
    if (entry)
        *entry = album;
    if (location)
        *location = album ? album->location() : 0;
    return album != nullptr;
}

void CVXLLayoutList::invalidateOnlineEntry()
{
    if (online_)
        online_->setCommitMark(0);
}
