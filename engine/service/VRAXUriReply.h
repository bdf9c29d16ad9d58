#pragma once

#include "engine/service/VRAXReplyParser.h"

// Reply of a queued message: a "uri" in it is a page for the user. The first
// web address is shown, once the reply is read as done.
class CVRAXUriReply : public CVRAXReplyParser {
public:
    using CVRAXReplyParser::CVRAXReplyParser;

    void onText(const CVXLString& text) override;

protected:
    void onReplyEnded(bool done) override;

private:
    CVXLString page_;
};
