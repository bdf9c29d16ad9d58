#include "engine/service/VRAXMediaXferReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/transfer/VXLOnlineUploadRequest.h"

// An id read before the reply is refused (an error, a document that breaks
// off) is no upload's.
void CVRAXMediaXferReply::onReplyEnded(bool done)
{
    if (done && upload_ && upload_->item)
        environment().setOnlineId(*upload_->item, id_);
    id_.clear();
}

void CVRAXMediaXferReply::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    // Without an id the item would be taken for uploaded with no online
    // id to find it by.
    if (!start && name == "VRAX" && id_.length() == 0) {
        VXL_LOG_INFO("reply: upload names no id for the item");
        setResult(kVraxReplyUndecided);
    }
}

void CVRAXMediaXferReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (element() == "elem" && name == "id" && value.length() != 0)
        id_ = value;
}
