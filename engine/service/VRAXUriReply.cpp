#include "engine/service/VRAXUriReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/text/VXLUri.h"
#include "engine/service/VRAXEnvironment.h"

// A browser opens for the page: not for each of a reply's repeats, and not
// for a reply refused later on.
void CVRAXUriReply::onReplyEnded(bool done)
{
    if (done && page_.length() != 0)
        environment().queueUrlRequest(page_);
    page_.clear();
}

void CVRAXUriReply::onText(const CVXLString& text)
{
    if (element() == "uri") {
        // The page opens in a browser; only web addresses go that far.
        const CVXLString scheme = CVXLUri(text).scheme();
        if (scheme != "http" && scheme != "https")
            VXL_LOG_INFO("reply: uri \"%s\" not shown: not an http or https address", text.c_str());
        else if (page_.length() != 0)
            VXL_LOG_INFO("reply: uri \"%s\" not shown: the reply names its page before", text.c_str());
        else
            page_ = text;
    }
    CVRAXReplyParser::onText(text);
}
