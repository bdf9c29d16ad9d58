/*
 * Builds and orders the names of stored message files: a kind letter, decimal seconds, "_" and a
 * decimal count. make keeps the last second and a running count between calls so that ids made
 * within one second differ. compare orders by the first byte, then hands the rest to compareTimes,
 * which uses splitStamp to recognise the stamp and compareNumbers to weigh both parts as numbers.
 */
#include "engine/messaging/store/VXLStoredMessageId.h"

#include <string_view>

namespace {

// The two decimal numbers of "SECONDS_NUMBER"; false for any other text.
bool splitStamp(std::string_view text, std::string_view* seconds, std::string_view* number)
{
    // Only the first "_" is found; a second one fails the digit check below, so "5_1_2" is
    // rejected.
    const std::size_t bar = text.find('_');
    if (bar == 0 || bar == std::string_view::npos || bar + 1 == text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != bar && (text[i] < '0' || text[i] > '9'))
            return false;
    *seconds = text.substr(0, bar);
    *number = text.substr(bar + 1);
    return true;
}

// Orders digit strings by value without converting them, so no integer can overflow: leading zeros
// go (one digit is kept), then the shorter is smaller. E.g. "007" against "12" becomes "7" against
// "12" and gives -1.
int compareNumbers(std::string_view a, std::string_view b)
{
    while (a.size() > 1 && a[0] == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b[0] == '0')
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

std::string_view viewOf(const CVXLString& text)
{
    return std::string_view(text.c_str(), text.length());
}

} // namespace

CVXLString CVXLStoredMessageId::make(VXLMessageStoreKind kind, std::uint32_t nowSeconds)
{
    // The count restarts whenever the second differs, even if the clock went back. made_ lets a
    // first call at second 0 start at 0. E.g. Mailbox calls at 100, 100, 101 give "m100_0",
    // "m100_1", "m101_0".
    if (made_ && nowSeconds == lastSecond_) {
        ++sequence_;
    } else {
        sequence_ = 0;
        lastSecond_ = nowSeconds;
        made_ = true;
    }
    CVXLString id;
    id.appendChar(letterOf(kind));
    CVXLString number;
    number.setUnsigned(nowSeconds);
    id += number;
    id += "_";
    number.setUnsigned(sequence_);
    id += number;
    return id;
}

VXLMessageStoreKind CVXLStoredMessageId::kindOf(const CVXLString& name)
{
    // An empty name reads as byte 0 and, like any unknown letter, falls to Inbox.
    switch (name.length() ? name.c_str()[0] : 0) {
    case 'm':
        return VXLMessageStoreKind::Mailbox;
    case 'p':
        return VXLMessageStoreKind::Premium;
    case 's':
        return VXLMessageStoreKind::Sent;
    case 't':
        return VXLMessageStoreKind::Temporary;
    default:
        return VXLMessageStoreKind::Inbox;
    }
}

char CVXLStoredMessageId::letterOf(VXLMessageStoreKind kind)
{
    switch (kind) {
    case VXLMessageStoreKind::Mailbox:
        return 'm';
    case VXLMessageStoreKind::Premium:
        return 'p';
    case VXLMessageStoreKind::Sent:
        return 's';
    case VXLMessageStoreKind::Temporary:
        return 't';
    default:
        return 'i';
    }
}

int CVXLStoredMessageId::compareTimes(const CVXLString& a, const CVXLString& b)
{
    const std::string_view x = viewOf(a).substr(a.length() ? 1 : 0);
    const std::string_view y = viewOf(b).substr(b.length() ? 1 : 0);
    std::string_view xSeconds, xNumber, ySeconds, yNumber;
    const bool xMade = splitStamp(x, &xSeconds, &xNumber);
    const bool yMade = splitStamp(y, &ySeconds, &yNumber);
    // Made ids come before other names, which order by their bytes.
    if (!xMade || !yMade)
        return xMade != yMade ? (xMade ? -1 : 1) : sign(x.compare(y));
    if (const int seconds = compareNumbers(xSeconds, ySeconds))
        return sign(seconds);
    if (const int number = compareNumbers(xNumber, yNumber))
        return sign(number);
    // Equal values written differently, e.g. "5_01" and "5_1", still get a fixed order from their
    // bytes.
    return sign(x.compare(y));
}

int CVXLStoredMessageId::compare(const CVXLString& a, const CVXLString& b)
{
    if (const int kinds = viewOf(a).substr(0, 1).compare(viewOf(b).substr(0, 1)))
        return sign(kinds);
    return compareTimes(a, b);
}
