/*
 * Lays out a handful of headers inside the object itself. add reserves bytes in the room through
 * keep for each copied name and value, then builds string views over them in fixed slots. value,
 * moveTo and clear walk the slots in the order they were added. The room fills front to back and
 * is never compacted, so space comes back only through clear, which also destroys the empty text
 * that is built on first use.
 */
#include "engine/transport/mime/VXLFewHeaders.h"

#include <new>

// Works on the caller's scratch count, so two texts can be laid and both dropped when the second
// fails. A zero size from textViewSize counts as not fitting, and kRoom - used cannot wrap because
// used never passes kRoom.
std::uint8_t* CVXLFewHeaders::keep(const char* bytes, std::uint32_t length, std::uint32_t& used) const
{
    const std::uint32_t size = CVXLString::textViewSize(length);
    if (!size || size > kRoom - used)
        return nullptr;
    auto* at = const_cast<std::uint8_t*>(room_) + used;
    CVXLString::layText(at, bytes, length);
    used += size;
    return at;
}

bool CVXLFewHeaders::add(
    const CVXLString& name, CVXLHeaderMap::Name kept, const char* bytes, std::uint32_t length)
{
    if (count_ == kSlots)
        return false;
    std::uint32_t used = roomUsed_;
    // A lasting name is only pointed at; any other name is copied into the room, so the slot does
    // not depend on the caller's string.
    const bool own = kept != CVXLHeaderMap::Name::kLasting;
    const std::uint8_t* ownName = own ? keep(name.c_str(), name.length(), used) : nullptr;
    const std::uint8_t* text = length ? keep(bytes, length, used) : nullptr;
    // On failure roomUsed_ is left as it was, so bytes already laid for the name before the value
    // failed are reused by the next add.
    if ((own && !ownName) || (length && !text))
        return false;
    roomUsed_ = used;
    const std::uint32_t i = count_++;
    ownName_[i] = own;
    names_[i] = own ? new (ownNames_ + i * sizeof(CVXLString)) CVXLString(CVXLString::View {ownName}) : &name;
    if (text)
        new (values_ + i * sizeof(CVXLString)) CVXLString(CVXLString::View {text});
    else
        new (values_ + i * sizeof(CVXLString)) CVXLString();
    return true;
}

const CVXLString* CVXLFewHeaders::value(const CVXLString& name) const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        // Pointer equality catches the same name text handed back again before falling to a text
        // comparison.
        if (names_[i]->c_str() == name.c_str() || *names_[i] == name)
            return &valueAt(i);
    }
    return nullptr;
}

const CVXLString& CVXLFewHeaders::empty() const
{
    if (!hasEmpty_) {
        new (empty_) CVXLString();
        hasEmpty_ = true;
    }
    return *std::launder(reinterpret_cast<const CVXLString*>(empty_));
}

bool CVXLFewHeaders::moveTo(CVXLHeaderMap& map) const
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        const CVXLString& value = valueAt(i);
        const auto kept = ownName_[i] ? CVXLHeaderMap::Name::kCopied : CVXLHeaderMap::Name::kLasting;
        if (!map.addText(*names_[i], value.c_str(), value.length(), kept)) {
            map.clear();
            return false;
        }
    }
    return true;
}

void CVXLFewHeaders::clear()
{
    for (std::uint32_t i = 0; i < count_; ++i) {
        // Only slots with a copied name built a string at ownNameAt, so only those are destroyed.
        valueAt(i).~CVXLString();
        if (ownName_[i])
            ownNameAt(i).~CVXLString();
    }
    count_ = 0;
    roomUsed_ = 0;
    if (hasEmpty_) {
        std::launder(reinterpret_cast<CVXLString*>(empty_))->~CVXLString();
        hasEmpty_ = false;
    }
}
