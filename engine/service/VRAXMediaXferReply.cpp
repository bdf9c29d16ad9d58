#include "engine/service/VRAXMediaXferReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/transfer/VXLOnlineUploadRequest.h"

std::int32_t CVRAXMediaXferReply::parse(const CVXLByteBuffer& reply)
{
    sawId_ = false;
    return CVRAXReplyParser::parse(reply);
}

void CVRAXMediaXferReply::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    // Without an id the item would be taken for uploaded with no online
    // id to find it by.
    if (!start && name == "VRAX" && !sawId_) {
        VXL_LOG_INFO("reply: upload names no id for the item");
        setResult(kVraxReplyUndecided);
    }
}

void CVRAXMediaXferReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (element() == "elem" && name == "id" && value.length() != 0) {
        sawId_ = true;
        if (upload_ && upload_->item)
            environment().setOnlineId(*upload_->item, value);
    }
}
