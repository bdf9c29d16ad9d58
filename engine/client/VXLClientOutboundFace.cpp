/*
 * Adapts the Client for outbound work: each method forwards to the CVXLClient it holds, reading
 * its clock, data-comm switch, activity state, user identity and counter table. The face keeps no
 * state of its own.
 */
#include "engine/client/VXLClientOutboundFace.h"

#include "engine/client/VXLClient.h"

std::uint32_t CVXLClientOutboundFace::nowSeconds()
{
    return client_->currentTime();
}

bool CVXLClientOutboundFace::dataCommAllowed()
{
    return client_->settings_.isDataCommActive();
}

bool CVXLClientOutboundFace::hasNoActivity()
{
    return client_->hasNoActivity();
}

CVXLString CVXLClientOutboundFace::ownNumber()
{
    CVXLString text;
    // A failed read clears the text, so the caller always gets an empty number rather than a
    // partly filled one.
    if (!client_->settings_.getConfigString(kCfgUserIdentity, &text))
        text.clear();
    return text;
}

// Read as the screens read it, so a value such as "1a" is off everywhere.
bool CVXLClientOutboundFace::deleteSentMessages()
{
    return client_->settings_.getConfigOption53();
}

void CVXLClientOutboundFace::pushUIRequestCode(std::int32_t code)
{
    client_->pushUIRequestCode(code);
}

CVXLCounterTable* CVXLClientOutboundFace::counters()
{
    return &client_->counters_;
}
