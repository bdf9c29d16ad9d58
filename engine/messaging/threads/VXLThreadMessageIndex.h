#pragma once

#include "engine/core/base/VXLFixedArray.h"
#include "engine/core/base/VXLPtrArray.h"
#include "engine/core/base/VXLString.h"

#include <cstdint>

class CVXLThreadMessageEntry;

// The known messages by id, in the order they were added. Each is found by
// its own messageId, so listing one costs no string of its own; an id must
// not change while its message is listed. Owns no message unless removeAll
// is asked to delete them.
class CVXLThreadMessageIndex {
public:
    CVXLThreadMessageIndex() = default;
    CVXLThreadMessageIndex(const CVXLThreadMessageIndex&) = delete;
    CVXLThreadMessageIndex& operator=(const CVXLThreadMessageIndex&) = delete;
    ~CVXLThreadMessageIndex();

    // An id's hash, for the calls that take one: a caller that knows it ahead
    // may have the slots it reads fetched while it does other work.
    static std::uint32_t hashOf(const CVXLString& id);
    // The same hash of length bytes with no NUL among them.
    static std::uint32_t hashOf(const std::uint8_t* bytes, std::uint32_t length);
    void prefetch(std::uint32_t hash) const;

    CVXLThreadMessageEntry* find(const CVXLString& id) const { return find(id, hashOf(id)); }
    CVXLThreadMessageEntry* find(const CVXLString& id, std::uint32_t hash) const;
    bool contains(const CVXLString& id) const { return find(id) != nullptr; }
    // Lists a message whose id the caller knows is absent. False, with the
    // index as it was, when the heap refuses.
    bool append(CVXLThreadMessageEntry* message);
    bool append(CVXLThreadMessageEntry* message, std::uint32_t hash);
    // False when it is not listed.
    bool remove(CVXLThreadMessageEntry* message);
    // Takes out listed messages in one pass over the order, which the others
    // keep.
    void removeEach(const CVXLPtrArray& messages);
    void removeAll(bool deleteMessages);
    // Room for count messages, so listing up to count moves nothing. False
    // when the heap refuses.
    bool reserve(std::uint32_t count);
    // The table's bytes for count messages; 0 past the most it holds.
    static std::uint32_t tableBytes(std::uint32_t count);
    // As reserve on an empty index, with the table in tableBytes(count)
    // zero bytes the caller keeps behind a zero word, so the index's frees
    // pass it by; a table it outgrows later is its own.
    bool reserveIn(std::uint32_t count, void* table);
    void swap(CVXLThreadMessageIndex& other);

    std::uint32_t count() const { return order_.count(); }
    // In the order added; null out of range.
    CVXLThreadMessageEntry* at(int index) const;

private:
    struct Slot {
        CVXLThreadMessageEntry* message;
        // The id's hash, so a probe reads an id only where the hash matches.
        std::uint32_t hash;
    };

    // Slots for count messages, at most half of them full.
    bool roomForSlots(std::uint32_t count);
    static std::uint32_t slotCountFor(std::uint32_t count, std::uint32_t from);
    // A table of slotCount slots (a power of two) holding every message.
    bool rebuild(std::uint32_t slotCount);
    void place(CVXLThreadMessageEntry* message, std::uint32_t hash);
    // Out of the table only; false when it is not there.
    bool unplace(CVXLThreadMessageEntry* message);

    CVXLFixedArray order_ {sizeof(CVXLThreadMessageEntry*), 0};
    // At most half of them hold a message.
    Slot* slots_ = nullptr;
    std::uint32_t slotCount_ = 0;
};
