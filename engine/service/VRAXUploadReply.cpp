/*
 * Gives a media item the online id named by the reply's "elem" once the reply is read as done; an
 * empty id is never stored.
 */
#include "engine/service/VRAXUploadReply.h"

#include "engine/service/VRAXEnvironment.h"

void CVRAXUploadReply::onReplyEnded(bool done)
{
    if (done && item_ && id_.length() != 0)
        environment().setOnlineId(*item_, id_);
    id_.clear();
}

void CVRAXUploadReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    // An empty id would clear the item's online id.
    if (element() == "elem" && name == "id" && value.length() != 0)
        id_ = value;
}
