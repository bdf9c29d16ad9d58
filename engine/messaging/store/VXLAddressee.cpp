/*
 * Classifies address text as email, phone or other, and splits ";"-separated lists through the
 * header's forEachEntry.
 */
#include "engine/messaging/store/VXLAddressee.h"

CVXLAddressee::CVXLAddressee(std::int32_t kind, const CVXLString& address, const CVXLString& displayName)
    : kind_(kind)
    , address_(address)
    , displayName_(displayName)
{
}

std::int32_t CVXLAddressee::kindOf(const CVXLString& text)
{
    const std::uint32_t length = text.length();
    if (length == 0)
        return kOther;
    // The search starts at index 1, so "a@b" is an email but "@b" is not.
    if (text.findChar('@', 1) > 0)
        return kEmail;
    const char* bytes = text.c_str();
    if (bytes[0] == '+')
        return kPhone;
    // "555-12" is a phone, but "555 12" hits the space and is other.
    for (std::uint32_t i = 0; i < length; ++i) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != '-')
            return kOther;
    }
    return kPhone;
}

void CVXLAddressee::splitList(const CVXLString& list, CVXLStringArray& entries)
{
    forEachEntry(list, [&entries](const CVXLString& entry) { entries.insertAt(entry, -1); });
}
