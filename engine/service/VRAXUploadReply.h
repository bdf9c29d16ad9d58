#pragma once

#include "engine/service/VRAXReplyParser.h"

class CVXLMediaItem;

// Reply of a media transfer record: the "id" of its "elem" is the item's
// online id, given to the item once the reply is read as done. The record is
// of an item the server knows, so a reply that names no id leaves the item's
// id as it is.
class CVRAXUploadReply : public CVRAXReplyParser {
public:
    using CVRAXReplyParser::CVRAXReplyParser;

    void setItem(CVXLMediaItem* item) { item_ = item; }
    void onAttribute(const CVXLString& name, const CVXLString& value) override;

protected:
    void onReplyEnded(bool done) override;

private:
    CVXLMediaItem* item_ = nullptr;
    CVXLString id_;
};
