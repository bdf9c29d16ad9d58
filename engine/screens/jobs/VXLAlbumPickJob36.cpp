/*
 * Starts the album list job from a fresh listing: the base setup runs first, then the new-album
 * row is offered and the manager's element table and online pages are emptied.
 */
#include "engine/screens/jobs/VXLAlbumPickJob36.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/media/OnlineMediaManager.h"
#include "engine/screens/services/VXLScreenServices.h"

void CVXLAlbumPickJob36::init()
{
    CVXLAlbumPickJob::init();
    layout_.setOffersNewAlbum(true);
    CVXLScreenServices* screen = services();
    if (!screen)
        return;
    if (CMediaAccessManager* manager = screen->mediaAccess())
        manager->clearElements();
    if (auto* online = dynamic_cast<COnlineMediaManager*>(screen->onlineMediaManager()))
        online->markListsStale();
}
