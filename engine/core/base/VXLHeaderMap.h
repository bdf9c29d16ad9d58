#pragma once

#include "engine/core/base/VXLObject.h"
#include "engine/core/base/VXLSharedCount.h"
#include "engine/core/base/VXLString.h"

#include <cstdint>

// A header collection: each name holds an ordered list of values, and each
// value may carry a parameter collection (those of a content type, say).
// Names keep their insertion order. Handles share one body; readers never
// copy it, and add, remove and setValueObject first give this handle a
// private copy when others share it. clear empties the shared body for every
// handle. Names compare exactly unless a reader asks to ignore case. A copy
// made while the heap refuses the small share counter is empty.
class CVXLHeaderMap : public CVXLObject {
public:
    // The body is made by the first change (or the first read of a value),
    // so a map that stays empty costs no block.
    CVXLHeaderMap() = default;
    CVXLHeaderMap(const CVXLHeaderMap& other);
    CVXLHeaderMap& operator=(const CVXLHeaderMap& other);
    // A map that never held a body has nothing to let go.
    ~CVXLHeaderMap() override
    {
        if (body_)
            releaseBody();
    }

    std::uint32_t nameCount() const;
    // "" when out of range.
    CVXLString nameAt(int index) const;
    std::uint32_t valueCount(const CVXLString& name) const;
    bool contains(const CVXLString& name, bool ignoreCase = false) const;
    // The stored text, or an empty string when the name or index is absent.
    const CVXLString& value(const CVXLString& name, int index = 0, bool ignoreCase = false) const;
    struct NameAndValue {
        const CVXLString* name;
        const CVXLString* firstValue;
    };
    // The name at index and its first value, read in place: no copy, no
    // search. Both null when out of range.
    NameAndValue entryAt(int index) const;
    // The value's parameter collection, or null.
    CVXLHeaderMap* valueObject(const CVXLString& name, int index) const;

    // How the map keeps a name it is given: a copy, or, for a name that
    // outlives the map and all its copies (one of the process's shared
    // texts), a borrow of it, which costs no link to the name's sharers.
    enum class Name : std::uint8_t { kCopied, kLasting };

    // Duplicate values stay. False when the heap refuses.
    bool add(const CVXLString& name, const CVXLString& text, Name kept = Name::kCopied);
    // The same for length bytes of text, which the body keeps with the other
    // texts added so, and the value views in place (a copy of it has a block
    // of its own).
    bool addText(const CVXLString& name, const char* bytes, std::uint32_t length, Name kept = Name::kCopied);
    // Removes the name with all its values and their parameters. False when
    // the name is absent or the heap refuses; the map is then as it was.
    bool remove(const CVXLString& name);
    // The value takes ownership of a heap object, deleting its old one. False
    // when the name or index is absent; the object then stays the caller's.
    bool setValueObject(const CVXLString& name, int index, CVXLHeaderMap* object);
    void clear();

    bool sharesBodyWith(const CVXLHeaderMap& other) const { return body_ && body_ == other.body_; }

private:
    class Body;
    class Entry;

    bool makePrivate();
    void releaseBody();
    void shareBodyOf(const CVXLHeaderMap& other);

    // Null until first needed (or when the heap refused one).
    mutable Body* body_ = nullptr;
    CVXLSharedCount count_;
};
