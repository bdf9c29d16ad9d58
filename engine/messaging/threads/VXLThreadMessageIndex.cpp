/*
 * Indexes messages by id in an open-addressed table whose size is a power of two, searched by
 * linear probing, while order_ keeps the same pointers in the order they were added. Each slot
 * stores its message's hash, so a probe compares ids only when the hashes match, and every search
 * stops at an empty slot. roomForSlots grows the table, rebuilding it so that at most half the
 * slots are full. unplace shifts later members of a probe run back into the gap, so no run is
 * broken.
 */
#include "engine/messaging/threads/VXLThreadMessageIndex.h"

#include "engine/messaging/threads/VXLThreadEntry.h"

namespace {

constexpr std::uint32_t kFewestSlots = 64;
// The table's byte size must fit the allocator's 32-bit size.
constexpr std::uint32_t kMostSlots = 1u << 27;

} // namespace

CVXLThreadMessageIndex::~CVXLThreadMessageIndex()
{
    removeAll(false);
}

// FNV-1a up to the first NUL, where id comparisons end.
std::uint32_t CVXLThreadMessageIndex::hashOf(const CVXLString& id)
{
    std::uint32_t h = 2166136261u;
    for (const char* p = id.c_str(); *p; ++p)
        h = (h ^ static_cast<std::uint8_t>(*p)) * 16777619u;
    return h;
}

std::uint32_t CVXLThreadMessageIndex::hashOf(const std::uint8_t* bytes, std::uint32_t length)
{
    std::uint32_t h = 2166136261u;
    for (std::uint32_t i = 0; i < length; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

void CVXLThreadMessageIndex::prefetch(std::uint32_t hash) const
{
    if (slots_)
        __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
}

CVXLThreadMessageEntry* CVXLThreadMessageIndex::find(const CVXLString& id, std::uint32_t hash) const
{
    if (!slots_)
        return nullptr;
    const std::uint32_t mask = slotCount_ - 1;
    // The loop ends only at an empty slot, and keeping the table at most half full means one
    // always exists. Reaching an empty slot means the id is absent.
    for (std::uint32_t slot = hash & mask; slots_[slot].message; slot = (slot + 1) & mask) {
        if (slots_[slot].hash == hash && slots_[slot].message->messageId == id)
            return slots_[slot].message;
    }
    return nullptr;
}

void CVXLThreadMessageIndex::place(CVXLThreadMessageEntry* message, std::uint32_t hash)
{
    const std::uint32_t mask = slotCount_ - 1;
    std::uint32_t slot = hash & mask;
    while (slots_[slot].message)
        slot = (slot + 1) & mask;
    slots_[slot] = {message, hash};
}

bool CVXLThreadMessageIndex::rebuild(std::uint32_t slotCount)
{
    auto* slots = static_cast<Slot*>(vxlAlloc(slotCount * static_cast<std::uint32_t>(sizeof(Slot))));
    // The new table is installed only after the allocation succeeds, so a refusal leaves the old
    // table and its count untouched.
    if (!slots)
        return false;
    Slot* const old = slots_;
    const std::uint32_t oldCount = slotCount_;
    slots_ = slots;
    slotCount_ = slotCount;
    // Old entries are placed again by their stored hash, with no id reread, and the wider mask
    // moves them. For example, hash 0x1C5 sits at slot 0x45 in 128 slots (0x1C5 & 127) and at slot
    // 0xC5 in 256.
    for (std::uint32_t i = 0; i < oldCount; ++i) {
        if (old[i].message)
            place(old[i].message, old[i].hash);
    }
    vxlFree(old);
    return true;
}

std::uint32_t CVXLThreadMessageIndex::slotCountFor(std::uint32_t count, std::uint32_t from)
{
    // Growth starts from the current size and only doubles, so this never shrinks the table. For
    // example, count 100 from 64: 64 and 128 are both under 200, so 256 is returned.
    std::uint32_t slotCount = from ? from : kFewestSlots;
    while (slotCount < 2 * count)
        slotCount *= 2;
    return slotCount;
}

bool CVXLThreadMessageIndex::roomForSlots(std::uint32_t count)
{
    if (count > kMostSlots / 2)
        return false;
    const std::uint32_t slotCount = slotCountFor(count, slotCount_);
    return slotCount == slotCount_ || rebuild(slotCount);
}

std::uint32_t CVXLThreadMessageIndex::tableBytes(std::uint32_t count)
{
    // The size is worked out from scratch (from 0), the same way reserveIn sizes its table, so the
    // caller's block fits the table reserveIn installs.
    return count > kMostSlots / 2 ? 0 : slotCountFor(count, 0) * static_cast<std::uint32_t>(sizeof(Slot));
}

bool CVXLThreadMessageIndex::reserveIn(std::uint32_t count, void* table)
{
    if (slots_ || count > kMostSlots / 2)
        return false;
    slots_ = static_cast<Slot*>(table);
    slotCount_ = slotCountFor(count, 0);
    return order_.reserve(count * static_cast<std::uint32_t>(sizeof(CVXLThreadMessageEntry*)));
}

bool CVXLThreadMessageIndex::reserve(std::uint32_t count)
{
    return roomForSlots(count)
        && order_.reserve(count * static_cast<std::uint32_t>(sizeof(CVXLThreadMessageEntry*)));
}

bool CVXLThreadMessageIndex::append(CVXLThreadMessageEntry* message)
{
    return append(message, hashOf(message->messageId));
}

bool CVXLThreadMessageIndex::append(CVXLThreadMessageEntry* message, std::uint32_t hash)
{
    // Room is made before the order append. rebuild keeps every message, so if the append then
    // fails the index still holds exactly the messages it had.
    if (!roomForSlots(count() + 1) || !order_.append(&message))
        return false;
    place(message, hash);
    return true;
}

bool CVXLThreadMessageIndex::unplace(CVXLThreadMessageEntry* message)
{
    if (!slots_)
        return false;
    const std::uint32_t mask = slotCount_ - 1;
    // The home slot is worked out again from the id, which is why an id must stay fixed while its
    // message is listed. An empty slot before the pointer is found means the message is not in the
    // table.
    std::uint32_t hole = hashOf(message->messageId) & mask;
    while (slots_[hole].message != message) {
        if (!slots_[hole].message)
            return false;
        hole = (hole + 1) & mask;
    }
    // Later members of the probe run move back into the hole, so none is cut
    // off from its home.
    for (std::uint32_t next = (hole + 1) & mask; slots_[next].message; next = (next + 1) & mask) {
        const std::uint32_t home = slots_[next].hash & mask;
        // An entry stays put when its home lies cyclically in (hole, next], since moving it into
        // the hole would place it before its home. For example, with 8 slots, hole 6 and next 1,
        // an entry whose home is 7 stays, while one whose home is 5 moves to slot 6.
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!homeBetween) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = {};
    return true;
}

bool CVXLThreadMessageIndex::remove(CVXLThreadMessageEntry* message)
{
    if (!unplace(message))
        return false;
    // Those removed are mostly the newest: the search starts from the end.
    for (int i = static_cast<int>(count()) - 1; i >= 0; --i) {
        if (at(i) == message)
            return order_.removeAt(i);
    }
    return true;
}

void CVXLThreadMessageIndex::removeEach(const CVXLPtrArray& messages)
{
    for (std::uint32_t i = 0; i < messages.count(); ++i)
        unplace(static_cast<CVXLThreadMessageEntry*>(messages.at(static_cast<int>(i))));
    // Those the table still finds stay, in their order.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < this->count(); ++i) {
        CVXLThreadMessageEntry* message = at(static_cast<int>(i));
        // A pointer is kept when a lookup of its own id still finds it. kept never passes i, so
        // writing at kept overwrites only entries already read.
        if (find(message->messageId) == message)
            order_.set(static_cast<int>(kept++), &message);
    }
    order_.truncate(kept * static_cast<std::uint32_t>(sizeof(CVXLThreadMessageEntry*)));
}

void CVXLThreadMessageIndex::removeAll(bool deleteMessages)
{
    if (deleteMessages) {
        for (std::uint32_t i = 0; i < count(); ++i)
            delete at(static_cast<int>(i));
    }
    order_.clear();
    vxlFree(slots_);
    slots_ = nullptr;
    slotCount_ = 0;
}

void CVXLThreadMessageIndex::swap(CVXLThreadMessageIndex& other)
{
    order_.swap(other.order_);
    Slot* const slots = slots_;
    const std::uint32_t slotCount = slotCount_;
    slots_ = other.slots_;
    slotCount_ = other.slotCount_;
    other.slots_ = slots;
    other.slotCount_ = slotCount;
}

CVXLThreadMessageEntry* CVXLThreadMessageIndex::at(int index) const
{
    // order_ holds the pointers themselves, so at gets an element's address and reads through it.
    // An index out of range yields null.
    const auto* slot = static_cast<CVXLThreadMessageEntry* const*>(order_.at(index));
    return slot ? *slot : nullptr;
}
