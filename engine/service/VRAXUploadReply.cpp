#include "engine/service/VRAXUploadReply.h"

#include "engine/service/VRAXEnvironment.h"

void CVRAXUploadReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    // An empty id would clear the item's online id.
    if (item_ && element() == "elem" && name == "id" && value.length() != 0)
        environment().setOnlineId(*item_, value);
}
