#pragma once

#include "engine/service/VRAXReplyParser.h"

class CVXLMediaItem;

// Reply of a media transfer record: the "id" of its "elem" is the item's
// online id. A reply that names no id gives no result.
class CVRAXUploadReply : public CVRAXReplyParser {
public:
    using CVRAXReplyParser::CVRAXReplyParser;

    void setItem(CVXLMediaItem* item) { item_ = item; }
    std::int32_t parse(const CVXLByteBuffer& reply) override;
    void onElement(const CVXLString& name, bool start) override;
    void onAttribute(const CVXLString& name, const CVXLString& value) override;

private:
    CVXLMediaItem* item_ = nullptr;
    bool sawId_ = false;
};
