/*
 * Gives the Global Menu List the Client's services, such as link and menu requests, favorites, the
 * selected objects and the icon loader, through one small interface.
 */
#pragma once

#include "engine/client/menu/GlobalMenuList.h"

#include <cstdint>

class CVXLClient;

// The Client's services to the Global Menu List.
class CVXLClientMenuFace : public CGlobalMenuList::Services {
public:
    explicit CVXLClientMenuFace(CVXLClient* client)
        : client_(client)
    {
    }
    void queueLinkRequest(int n) override;
    void queueReturnToMenu(std::int32_t value) override;
    void setCaptureLocation(std::uint16_t location) override;
    void clearFavorite(int n) override;
    CVXLList& selectedObjects() override;
    CVXLEventHandler* iconLoader() override;

private:
    // The Client this face is a member of, so it lives exactly as long as the face.
    CVXLClient* client_;
};
