/*
 * Declares the adapter through which the Scenario Manager reaches the Client's settings, menu
 * links, UI codes and icon loader. Each override forwards to the CVXLClient passed at
 * construction, which must outlive the face.
 */
#pragma once

#include "engine/client/scenario/ScenarioClientFace.h"

#include <cstdint>

class CVXLClient;

// The Client's services to the Scenario Manager.
class CVXLClientScenarioFace : public CScenarioClientFace {
public:
    explicit CVXLClientScenarioFace(CVXLClient* client)
        : client_(client)
    {
    }
    bool getSetting(const char* key, CVXLString& value) const override;
    void setPersistentString(const char* key, const CVXLString& value) override;
    void clearMenuLinks() override;
    void addMenuLink(CVXLTextPair* link) override;
    void pushUIRequest(std::int32_t code) override;
    CVXLEventHandler* iconLoader() override;

private:
    CVXLClient* client_;
};
