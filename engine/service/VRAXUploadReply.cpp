#include "engine/service/VRAXUploadReply.h"

#include "engine/service/VRAXEnvironment.h"

std::int32_t CVRAXUploadReply::parse(const CVXLByteBuffer& reply)
{
    id_.clear();
    const std::int32_t result = CVRAXReplyParser::parse(reply);
    if (result == kVraxReplyDone && item_ && id_.length() != 0)
        environment().setOnlineId(*item_, id_);
    id_.clear();
    return result;
}

void CVRAXUploadReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    // An empty id would clear the item's online id.
    if (element() == "elem" && name == "id" && value.length() != 0)
        id_ = value;
}
