#include "engine/service/VRAXUploadReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/service/VRAXEnvironment.h"

std::int32_t CVRAXUploadReply::parse(const CVXLByteBuffer& reply)
{
    sawId_ = false;
    return CVRAXReplyParser::parse(reply);
}

void CVRAXUploadReply::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    // Without an id the record would be taken as done and an empty one
    // would clear the item's online id.
    if (!start && name == "VRAX" && !sawId_) {
        VXL_LOG_INFO("reply: media record names no id for the item");
        setResult(kVraxReplyUndecided);
    }
}

void CVRAXUploadReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (element() == "elem" && name == "id" && value.length() != 0) {
        sawId_ = true;
        if (item_)
            environment().setOnlineId(*item_, value);
    }
}
