#pragma once

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/base/VXLHeaderMap.h"
#include "engine/core/base/VXLObject.h"
#include "engine/core/base/VXLString.h"

#include <cstdint>

// The first few headers of an entity, kept in place in the order added while
// they fit: a name the process keeps for its life is pointed at, any other
// name and every value is a text laid out in a room of fixed size and read
// as a view. Made and dropped without a block of the heap. Once a header no
// longer fits, or the headers are asked for as a map, the entity copies them
// to its header map (moveTo) and reads them there; the texts here stay until
// this goes, so a reference a reader took before stays good.
class CVXLFewHeaders : public CVXLObject {
public:
    CVXLFewHeaders() = default;
    CVXLFewHeaders(const CVXLFewHeaders&) = delete;
    CVXLFewHeaders& operator=(const CVXLFewHeaders&) = delete;
    ~CVXLFewHeaders() override { clear(); }

    // False, with nothing added, when the header does not fit.
    bool add(const CVXLString& name, CVXLHeaderMap::Name kept, const char* bytes, std::uint32_t length);
    // The first value of the first header of that name, compared exactly as
    // the header map compares it; null when there is none.
    const CVXLString* value(const CVXLString& name) const;
    // An empty text, for a header that is absent.
    const CVXLString& empty() const;
    // Adds every header to the map in order; false when the heap refuses,
    // with the map emptied.
    bool moveTo(CVXLHeaderMap& map) const;

private:
    void clear();

    static constexpr std::uint32_t kSlots = 4;
    static constexpr std::uint32_t kRoom = 128;

    CVXLString& valueAt(std::uint32_t i) const
    {
        return *std::launder(reinterpret_cast<CVXLString*>(values_ + i * sizeof(CVXLString)));
    }
    CVXLString& ownNameAt(std::uint32_t i) const
    {
        return *std::launder(reinterpret_cast<CVXLString*>(ownNames_ + i * sizeof(CVXLString)));
    }
    // Where a view of the text lies in the room; null when it does not fit.
    std::uint8_t* keep(const char* bytes, std::uint32_t length, std::uint32_t& used) const;

    // Slot i: names_[i] points at a lasting name, or at ownNameAt(i), built
    // only for such a name; valueAt(i) is built for every slot in use.
    const CVXLString* names_[kSlots];
    bool ownName_[kSlots];
    std::uint32_t count_ = 0;
    alignas(CVXLString) mutable unsigned char values_[kSlots * sizeof(CVXLString)];
    alignas(CVXLString) mutable unsigned char ownNames_[kSlots * sizeof(CVXLString)];
    alignas(CVXLByteBuffer::kViewAlign) std::uint8_t room_[kRoom];
    std::uint32_t roomUsed_ = 0;
    // Built on the first read of an absent header.
    mutable bool hasEmpty_ = false;
    alignas(CVXLString) mutable unsigned char empty_[sizeof(CVXLString)];
};
