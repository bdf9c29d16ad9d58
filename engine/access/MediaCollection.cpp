/*
 * Caches the entries of one opened list in a map keyed by position, each entry owning its item.
 * Holders count through use and release, and release, close and evictOne decide when drop deletes
 * an entry with its item. An entry added ahead of the listing waits past the last position until
 * insertListed moves it to its listed place. Each insert and use takes a stamp from a shared
 * counter, so eviction picks the oldest entry that is unselected and unused.
 */
#include "engine/access/MediaCollection.h"

namespace {

bool sameDescriptor(const CVXLMediaDescriptor& a, const CVXLMediaDescriptor& b)
{
    return a.value == b.value && a.uid == b.uid && a.id == b.id;
}

} // namespace

CMediaCollectionEntry* CMediaCollection::at(std::int32_t position) const
{
    const auto found = entries_.find(position);
    return found == entries_.end() ? nullptr : found->second;
}

std::int32_t CMediaCollection::size() const
{
    if (entries_.empty())
        return 0;
    const std::int32_t last = entries_.rbegin()->first;
    // Saturates: with the highest position at 2^31-1 the result stays 2^31-1, and insertAhead then
    // finds that place taken.
    return last == 0x7FFFFFFF ? last : last + 1;
}

std::vector<std::int32_t> CMediaCollection::positions() const
{
    std::vector<std::int32_t> held;
    held.reserve(entries_.size());
    for (const auto& [position, entry] : entries_)
        held.push_back(position);
    return held;
}

CMediaCollectionEntry* CMediaCollection::listedAt(std::int32_t position) const
{
    CMediaCollectionEntry* entry = at(position);
    return entry && !entry->ahead ? entry : nullptr;
}

std::uint32_t CMediaCollection::countSelected() const
{
    std::uint32_t count = 0;
    for (const auto& [position, entry] : entries_)
        if (entry->selected)
            ++count;
    return count;
}

std::int32_t CMediaCollection::find(const CVXLMediaDescriptor& descriptor) const
{
    for (const auto& [position, entry] : entries_)
        if (sameDescriptor(entry->item->descriptor(), descriptor))
            return position;
    return -1;
}

std::int32_t CMediaCollection::find(const CVXLMediaItem* item) const
{
    for (const auto& [position, entry] : entries_)
        if (entry->item == item)
            return position;
    return -1;
}

void CMediaCollection::evictOne()
{
    std::int32_t victim = -1;
    for (const auto& [position, entry] : entries_) {
        if (entry->selected || entry->useCount != 0)
            continue;
        // Ties keep the lower position, which the walk meets first.
        if (victim < 0 || entry->stamp < at(victim)->stamp)
            victim = position;
    }
    // With every entry selected or in use nothing goes, and the cache grows past the limit.
    if (victim >= 0)
        drop(victim);
}

CMediaCollectionEntry* CMediaCollection::insert(std::int32_t position, CVXLMediaItem* item)
{
    if (position < 0 || !item) {
        delete item;
        return nullptr;
    }
    // The same item passed again is not deleted, since the entry there owns it.
    if (CMediaCollectionEntry* taken = at(position)) {
        if (taken->item != item)
            delete item;
        return taken;
    }
    // Counts unselected entries after this insert: 48 cached with none selected gives 48 - 0 + 1 =
    // 49, over the limit, so one goes first.
    if (cached_ - countSelected() + 1 > kMaxUnselectedEntries)
        evictOne();
    auto* entry = new CMediaCollectionEntry();
    entry->item = item;
    entry->stamp = ++stampCounter_;
    entries_[position] = entry;
    ++cached_;
    return entry;
}

CMediaCollectionEntry* CMediaCollection::insertAhead(CVXLMediaItem* item)
{
    if (at(size())) {
        delete item;
        return nullptr;
    }
    CMediaCollectionEntry* entry = insert(size(), item);
    if (entry)
        entry->ahead = true;
    return entry;
}

CMediaCollectionEntry* CMediaCollection::insertListed(std::int32_t position, CVXLMediaItem* item)
{
    CMediaCollectionEntry* there = at(position);
    // Bad input and a listed entry at the position go through plain insert.
    if (position < 0 || !item || (there && !there->ahead))
        return insert(position, item);
    // A picture is held once, so the one entry found is it: one waiting
    // ahead, or one listed elsewhere before its folder changed.
    const CVXLMediaDescriptor descriptor = item->descriptor();
    // Without a uid or id nothing is searched, and the item is inserted fresh.
    const std::int32_t held = descriptor.uid.length() || descriptor.id.length() ? find(descriptor) : -1;
    // An ahead entry for another item is pushed past the end. When held equals position, the
    // waiting entry is this item and stays.
    if (there && held != position)
        move(position, size());
    if (held < 0)
        return insert(position, item);
    // Example: the same picture waits ahead at 12 and position 5 is free; move(12, 5) lists the
    // entry at 5 with its uses and selection, and the new copy is deleted.
    move(held, position);
    CMediaCollectionEntry* entry = at(position);
    entry->ahead = false;
    delete item;
    return entry;
}

void CMediaCollection::use(CMediaCollectionEntry* entry)
{
    if (!entry)
        return;
    // Saturates at 65535 instead of wrapping to zero.
    if (entry->useCount != 0xFFFF)
        ++entry->useCount;
    entry->stamp = ++stampCounter_;
}

void CMediaCollection::release(std::int32_t position)
{
    CMediaCollectionEntry* entry = at(position);
    if (!entry)
        return;
    if (entry->useCount > 0)
        --entry->useCount;
    if (entry->useCount != 0)
        return;
    // While the list is open, an unselected entry stays cached as an eviction candidate; a
    // selected one gets its use back so that close keeps it.
    if (openCount_ > 0) {
        if (entry->selected)
            entry->useCount = 1;
        return;
    }
    drop(position);
}

void CMediaCollection::releaseAll()
{
    for (const std::int32_t position : positions())
        release(position);
}

void CMediaCollection::close()
{
    if (openCount_ > 0)
        --openCount_;
    if (openCount_ != 0)
        return;
    // Walks a copy of the positions, since drop erases from the map.
    for (const std::int32_t position : positions())
        if (at(position)->useCount == 0)
            drop(position);
}

void CMediaCollection::clear()
{
    for (auto& [position, entry] : entries_) {
        delete entry->item;
        delete entry;
    }
    entries_.clear();
    cached_ = 0;
    openCount_ = 0;
}

bool CMediaCollection::isSelected(std::int32_t position) const
{
    const CMediaCollectionEntry* entry = at(position);
    // Never true for a position with no entry, even under whole selection.
    return entry && (wholeSelection_ || entry->selected);
}

std::vector<std::int32_t> CMediaCollection::selectedPositions() const
{
    std::vector<std::int32_t> selected;
    for (const auto& [position, entry] : entries_)
        if (wholeSelection_ || entry->selected)
            selected.push_back(position);
    return selected;
}

std::vector<CVXLMediaItem*> CMediaCollection::selectedItems() const
{
    std::vector<CVXLMediaItem*> items;
    for (std::int32_t position : selectedPositions())
        items.push_back(at(position)->item);
    return items;
}

void CMediaCollection::clearSelections()
{
    wholeSelection_ = false;
    for (auto& [position, entry] : entries_)
        entry->selected = false;
}

void CMediaCollection::drop(std::int32_t position)
{
    const auto found = entries_.find(position);
    delete found->second->item;
    delete found->second;
    entries_.erase(found);
    --cached_;
}

void CMediaCollection::move(std::int32_t from, std::int32_t to)
{
    // A place taken (only past the last position) keeps its entry.
    if (from == to || at(to))
        return;
    const auto found = entries_.find(from);
    entries_[to] = found->second;
    entries_.erase(found);
}
