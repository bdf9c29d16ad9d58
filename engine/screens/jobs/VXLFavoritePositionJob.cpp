/*
 * Narrows the album summary job to one item: the favourite slot's stored identity is asked of the
 * Media Access Manager as a one-item page, with no prefetch, and a reset clears the manager and
 * ends with Back.
 */
#include "engine/screens/jobs/VXLFavoritePositionJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/screens/services/VXLScreenServices.h"

void CVXLFavoritePositionJob::init()
{
    CVXLAlbumSummaryJob::init();
    favoriteIndex_ = property(kPropertyFavorite).toInt();
    layout_.setFirst(0);
    layout_.clearMovedWindow();
}

bool CVXLFavoritePositionJob::requestPage()
{
    layout_.setStale(false);
    const std::uint32_t first = layout_.first();
    // Nothing is asked past the total or without a manager; the caller then gets false.
    if (first >= run_.total || !mam_)
        return false;
    CVXLString id;
    std::int32_t location = 0;
    CVXLScreenServices* screen = services();
    // An empty slot is only logged; the request still goes out with an empty id and location 0.
    if (!screen || !screen->favorite(favoriteIndex_, &id, &location))
        VXL_LOG_INFO("favourite %d: the slot is empty", static_cast<int>(favoriteIndex_));
    CVXLMediaDescriptor wanted;
    wanted.set(location, CVXLString(), id);
    std::swap(page_, spare_);
    page_->unbind();
    page_->bind(0, 1);
    page_->setDescriptor(wanted);
    page_->setPayload(static_cast<std::int32_t>(first));
    evictAll();
    post(mam_, page_);
    return true;
}

CVXLHsmState CVXLFavoritePositionJob::resetAlbum()
{
    layout_.forgetElements();
    if (mam_) {
        mam_->clearElements();
        mam_->deleteCollections();
    }
    return finishWith(kEvBack);
}

void CVXLFavoritePositionJob::computePrefetchLimits()
{
    run_.prefetchBefore = run_.prefetchAfter = run_.limitBefore = run_.limitAfter = 0;
}
