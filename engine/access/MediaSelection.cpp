#include "engine/access/MediaSelection.h"

#include "engine/media/VXLMediaItem.h"

std::uint32_t CMediaSelection::packedLocationOf(const CVXLMediaItem& item)
{
    // An uploaded item's location text is its uid, which may be all hex too.
    if (item.online() || item.locatedByUid())
        return 0;
    const CVXLString& text = item.location();
    // Only the form locationText writes: upper-case hex, no leading zero, no
    // sign, space or prefix, at most 8 digits.
    const std::size_t length = text.length();
    if (length == 0 || length > kMaxLocationDigits || text.c_str()[0] == '0')
        return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text.c_str()[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return 0;
        value = (value << 4) | digit;
    }
    return value;
}

CMediaUploadItem CMediaSelection::current() const
{
    CMediaUploadItem out;
    if (const CVXLMediaItem* item = currentItem()) {
        out.location = packedLocationOf(*item);
        out.uid = item->uid();
        out.identity = item->id();
    }
    return out;
}

void CMediaSelection::release()
{
    if (owner_) {
        owner_->releaseItemList(this);
        return;
    }
    if (heap_)
        delete this;
    else
        items_.clear();
}
