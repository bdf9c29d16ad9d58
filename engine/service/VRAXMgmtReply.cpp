/*
 * Reads a registration reply. Each "uri" element gives a name and an address, which are kept in
 * uris_ only when the address may serve later requests. The end of "mgmt-resp" stores the "id"
 * pair read by the base class, along with each address whose name kNamedUris maps to a settings
 * key. A reply that registers sets the done result, and one whose closing root arrives without a
 * registration is left undecided.
 */
#include "engine/service/VRAXMgmtReply.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/service/VRAXEnvironment.h"

namespace {

struct NamedUri {
    const char* name;
    const char* key;
};

// These are the names the reply uses for a page, each with the settings key its address is stored
// under; any other name is dropped.
const NamedUri kNamedUris[] = {
    {"item_share", kPersItemShare},
    {"account_mgmt", kPersAccountMgmt},
    {"media_browse", kPersMediaBrowse},
};

} // namespace

void CVRAXMgmtReply::reset()
{
    CVRAXReplyParser::reset();
    uris_.clear();
    current_ = UriEntry();
    inUri_ = false;
    registered_ = false;
}

void CVRAXMgmtReply::onElement(const CVXLString& name, bool start)
{
    CVRAXReplyParser::onElement(name, start);
    if (name == "uri") {
        if (start) {
            current_ = UriEntry();
            inUri_ = true;
        } else {
            endUri();
        }
    } else if (!start && name == "mgmt-resp") {
        endMgmtResponse();
    } else if (!start && name == "VRAX" && !registered_) {
        // Without an id every later request would register again.
        setResult(kVraxReplyUndecided);
    }
}

void CVRAXMgmtReply::onAttribute(const CVXLString& name, const CVXLString& value)
{
    CVRAXReplyParser::onAttribute(name, value);
    if (inUri_ && element() == "uri" && name == "name")
        current_.name = value;
}

void CVRAXMgmtReply::onText(const CVXLString& text)
{
    CVRAXReplyParser::onText(text);
    if (inUri_ && element() == "uri")
        current_.uri = text;
}

void CVRAXMgmtReply::endUri()
{
    // An end tag with no start tag read before it adds nothing.
    if (!inUri_)
        return;
    inUri_ = false;
    // The pages are opened later as the subscriber: held to what may
    // redirect the service's own requests.
    if (!isAcceptableServerUri(current_.uri)) {
        VXL_LOG_INFO("reply: registration address %s \"%s\" ignored: not an http address with a host",
            current_.name.c_str(), current_.uri.c_str());
        return;
    }
    uris_.push_back(current_);
}

void CVRAXMgmtReply::endMgmtResponse()
{
    inUri_ = false;
    const CVXLString id = header("id");
    if (id.length() == 0) {
        VXL_LOG_INFO("reply: registration names no id");
        return;
    }
    environment().storeVraxId(id);
    environment().settings().set(kPersVraxRegComplete, "1");
    // Only a reply that registers sets the pages: one refused keeps them.
    for (const UriEntry& entry : uris_) {
        // Every entry is matched against every name, so a name given twice leaves the later
        // address in the setting.
        for (const NamedUri& named : kNamedUris) {
            if (entry.name == named.name)
                environment().settings().set(named.key, entry.uri);
        }
    }
    registered_ = true;
    setResult(kVraxReplyDone);
}
