#pragma once

#include "engine/service/VRAXReplyParser.h"

class CVXLOnlineUploadRequest;

// Reply of an upload: the "id" of its "elem" is the uploaded item's online
// id, given to the item once the reply is read as done. A reply that names
// no id gives no result.
class CVRAXMediaXferReply : public CVRAXReplyParser {
public:
    using CVRAXReplyParser::CVRAXReplyParser;

    void setUpload(CVXLOnlineUploadRequest* upload) { upload_ = upload; }
    std::int32_t parse(const CVXLByteBuffer& reply) override;
    void onElement(const CVXLString& name, bool start) override;
    void onAttribute(const CVXLString& name, const CVXLString& value) override;

private:
    CVXLOnlineUploadRequest* upload_ = nullptr;
    CVXLString id_;
};
