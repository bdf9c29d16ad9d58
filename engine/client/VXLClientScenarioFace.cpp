/*
 * Implements the Scenario Manager's services by forwarding to the Client's settings, menu links,
 * UI codes and online media manager.
 */
#include "engine/client/VXLClientScenarioFace.h"

#include "engine/client/VXLClient.h"
#include "engine/client/menu/VXLMenuLink.h"
#include "engine/core/scenario/VXLTextPair.h"

bool CVXLClientScenarioFace::getSetting(const char* key, CVXLString& value) const
{
    // Only a result of exactly 1 counts as found, whereas the screens face accepts any non-zero
    // result.
    return client_->settings_.getPersistentString(key, &value) == 1;
}

void CVXLClientScenarioFace::setPersistentString(const char* key, const CVXLString& value)
{
    client_->settings_.setPersistentString(key, value);
}

void CVXLClientScenarioFace::clearMenuLinks()
{
    client_->links_.deleteAll();
}

void CVXLClientScenarioFace::addMenuLink(CVXLTextPair* link)
{
    // The face takes ownership of link. A null link is ignored.
    if (!link)
        return;
    client_->addLink(new CVXLMenuLink(link->first(), link->second()));
    // The pair's two texts have gone into the new CVXLMenuLink, so the pair itself is deleted
    // here.
    delete link;
}

void CVXLClientScenarioFace::pushUIRequest(std::int32_t code)
{
    client_->pushUIRequestCode(code);
}

CVXLEventHandler* CVXLClientScenarioFace::iconLoader()
{
    return &client_->getOnlineMediaManager();
}
