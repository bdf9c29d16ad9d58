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
    void onElement(const CVXLString& name, bool start) override;
    void onAttribute(const CVXLString& name, const CVXLString& value) override;

protected:
    void onReplyEnded(bool done) override;

private:
    CVXLOnlineUploadRequest* upload_ = nullptr;
    CVXLString id_;
};
