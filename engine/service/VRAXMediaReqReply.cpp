/*
 * Checks a lookup reply against the window a lookup asks for: the list's offset and count and the
 * number of "li" entries. Any value past that window sets the framing result, which stops reading.
 */
#include "engine/service/VRAXMediaReqReply.h"

#include "engine/core/base/VXLLog.h"

namespace {

// The window a lookup asks for.
constexpr std::int32_t kLookupOffset = 0;
constexpr std::int32_t kLookupCount = 1;

} // namespace

void CVRAXMediaReqReply::reset()
{
    CVRAXReplyParser::reset();
    items_ = 0;
}

void CVRAXMediaReqReply::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    // Only start tags are counted, so a second entry makes items_ 2 and is refused.
    if (start && name == "li" && ++items_ > kLookupCount)
        refuse("entry", CVXLString(items_));
}

void CVRAXMediaReqReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (!(element() == "list"))
        return;
    const std::int32_t n = countOf(value);
    // countOf gives -1 for text that is not decimal, so "abc" is refused; "00" reads as 0 and
    // passes.
    if (name == "offset" && n != kLookupOffset)
        refuse("offset", value);
    else if (name == "count" && (n < 0 || n > kLookupCount))
        refuse("count", value);
}

void CVRAXMediaReqReply::refuse(const char* what, const CVXLString& value)
{
    VXL_LOG_FAILURE("reply: lookup %s \"%s\" outside the window asked for (offset %d, count %d)", what,
        value.c_str(), static_cast<int>(kLookupOffset), static_cast<int>(kLookupCount));
    setResult(kVraxReplyFraming);
}
