/*
 * Implements the owner interface of both upload managers by forwarding every call to one member of
 * the client. The event-handler getters return addresses of the client's managers, and the other
 * calls read its settings, clock, counters and store managers. The face keeps no state beyond the
 * client pointer, so it is usable only while that client lives.
 */
#include "engine/client/VXLClientUploadFace.h"

#include "engine/client/VXLClient.h"

CVXLEventHandler* CVXLClientUploadFace::localMediaManager()
{
    return &client_->localMediaManager_;
}

CVXLEventHandler* CVXLClientUploadFace::onlineMediaManager()
{
    return &client_->onlineMediaManager_;
}

bool CVXLClientUploadFace::dataCommActive()
{
    return client_->settings_.isDataCommActive();
}

std::uint32_t CVXLClientUploadFace::nowSeconds()
{
    return client_->currentTime();
}

CVXLPersStore& CVXLClientUploadFace::settings()
{
    return client_->settings_.store();
}

CVXLCounterTable* CVXLClientUploadFace::counters()
{
    return &client_->counters_;
}

// Reads the same setting as dataCommActive, so the two answers never differ.
bool CVXLClientUploadFace::dataCommAllowed()
{
    return client_->settings_.isDataCommActive();
}

bool CVXLClientUploadFace::hasNoActivity()
{
    return client_->hasNoActivity();
}

CVXLEventHandler* CVXLClientUploadFace::fileStoreManager()
{
    return &client_->fileStoreManager_;
}

CVXLEventHandler* CVXLClientUploadFace::mediaUploadManager()
{
    return &client_->mediaUploadManager_;
}

bool CVXLClientUploadFace::configItem(std::int32_t item, CVXLString* text)
{
    // The settings answer with an integer; any nonzero value becomes true.
    return client_->settings_.getConfigString(item, text) != 0;
}

std::uint32_t CVXLClientUploadFace::storeLocation(std::uint16_t storeId)
{
    return client_->mediaStoreManager_.locationById(storeId);
}

void CVXLClientUploadFace::updateItem(const CVXLMediaItem& item, std::uint32_t packedLocation)
{
    client_->mediaAccessManager_.updateItem(item, packedLocation);
}
