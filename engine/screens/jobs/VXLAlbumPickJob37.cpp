/*
 * Sets up the album picker and its browse state. init reads whether creating is allowed.
 * browseState swaps the base browse state for PickerBrowse, which hands the focused album back on
 * Continue and ignores delete, rename and send.
 */
#include "engine/screens/jobs/VXLAlbumPickJob37.h"

#include "engine/media/VXLAlbum.h"

void CVXLAlbumPickJob37::init()
{
    CVXLAlbumPickJob::init();
    // The new-album row shows only for the value 1, while allowsCreate lets the Create key through
    // for any nonzero value.
    allowCreate_ = property(kPropertyAllowCreate).toInt();
    layout_.setOffersNewAlbum(allowCreate_ == 1);
}

CVXLStateHandler CVXLAlbumPickJob37::browseState()
{
    return toHandler(&CVXLAlbumPickJob37::PickerBrowse);
}

CVXLHsmState CVXLAlbumPickJob37::PickerBrowse(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        layout_.setBusy(false);
        updateLayout();
        return handled();
    case kSignalContinue: {
        CVXLAlbum* album = focusedAlbum();
        // Continue with nothing focused is swallowed and the screen stays.
        if (!album)
            return handled();
        releaseLayout();
        setProperty(kPropertyPickedElement, CVXLVariant(static_cast<const void*>(album)));
        setProperty(kPropertyPickedId, CVXLVariant(album->identifier()));
        notifyOwner(kEvDone);
        return transition(&CVXLAlbumPickJob37::HandedOver);
    }
    case kSignalCreate:
        return allowsCreate() ? transition(&CVXLAlbumPickJob37::Create) : handled();
    case kSignalRefetch:
        return transition(&CVXLAlbumPickJob37::Refetch);
    case kSignalDelete:
    case kSignalRename:
    case kSignalSend:
        return handled();
    }
    return super(&CVXLAlbumPickJob37::Root);
}
