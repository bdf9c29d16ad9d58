#pragma once

#include "engine/service/VRAXReplyParser.h"

#include <cstdint>

// Reply of an item lookup: whether the server listed the item. The lookup
// asks for a window of one entry at offset 0; a list with another offset, a
// larger count or more entries is refused as malformed.
class CVRAXMediaReqReply : public CVRAXReplyParser {
public:
    using CVRAXReplyParser::CVRAXReplyParser;

    void reset() override;
    void onElement(const CVXLString& name, bool start) override;
    void onAttribute(const CVXLString& name, const CVXLString& value) override;

    bool sawItem() const { return items_ != 0; }

private:
    void refuse(const char* what, const CVXLString& value);

    std::int32_t items_ = 0;
};
