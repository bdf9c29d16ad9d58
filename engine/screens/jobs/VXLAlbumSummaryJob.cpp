/*
 * Browses one album. The start state depends on whether the given album lies on the memory card. A
 * reload first checks for the card, then asks the Local Media Manager for the image and video
 * counts, then opens the album as a location of the Media Access Manager. A delete shows a
 * progress bar; whether it succeeds, fails or is left, the shown elements are forgotten and the
 * album is read again, unless the user exits.
 */
#include "engine/screens/jobs/VXLAlbumSummaryJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kProgressState = 5;

} // namespace

bool CVXLAlbumSummaryJob::onCard() const
{
    // Without an "album_summary" property the album counts as not on the card, so the start state
    // is 2.
    return hasProperty(kPropertyAlbum) && storageClassOf(album_.location()) == kStorageCard;
}

std::uint32_t CVXLAlbumSummaryJob::startState() const
{
    return onCard() ? 1 : 2;
}

void CVXLAlbumSummaryJob::onUiRequest(std::int32_t code)
{
    if (code == kUIRequestStoresChanged && isActive())
        postSignal(kSignalRefresh);
    CVXLMediaBrowseJob::onUiRequest(code);
}

CVXLStateHandler CVXLAlbumSummaryJob::reloadState()
{
    return toHandler(&CVXLAlbumSummaryJob::RefreshSummary);
}

CVXLHsmState CVXLAlbumSummaryJob::resetAlbum()
{
    // The layout lets go of its elements first; then the manager's element table and collections
    // are emptied and the album is read again from RefreshSummary.
    layout_.forgetElements();
    if (mam_) {
        mam_->clearElements();
        mam_->deleteCollections();
    }
    return transition(reloadState());
}

CVXLStateHandler CVXLAlbumSummaryJob::deleteState()
{
    return toHandler(&CVXLAlbumSummaryJob::DeleteWithProgress);
}

void CVXLAlbumSummaryJob::openAlbum()
{
    // The filter is applied and committed before the request copies it, so the open uses the
    // filter just chosen; the reset keeps nothing of an earlier open, and the mask keeps only the
    // filter's low 8 bits.
    applyFilterToSelection();
    layout_.commitFilter();
    openLocalRequest_.reset();
    openLocalRequest_.setStoreIndex(vxlLocationStoreId(album_.location()));
    openLocalRequest_.setMediaMask(static_cast<std::uint8_t>(layout_.filter()));
    if (mam_)
        post(mam_, &openLocalRequest_);
}

void CVXLAlbumSummaryJob::refreshAlbum()
{
    // With no Local Media Manager nothing is asked and Succeeded is posted at once, so the job
    // still moves on to open the album.
    CVXLEventHandler* local = services() ? services()->localMediaManager() : nullptr;
    if (!local) {
        postSignal(kSignalSucceeded);
        return;
    }
    summaryRequest_.location() = CVXLMediaLocation(album_.location());
    summaryRequest_.setFlags(kSummaryMask);
    summaryRequest_.imageCount = 0;
    summaryRequest_.videoCount = 0;
    post(local, &summaryRequest_);
}

CVXLHsmState CVXLAlbumSummaryJob::RefreshSummary(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        if (storageClassOf(album_.location()) == kStorageCard
            && !CVXLScreenServices::memoryCardPresent(services())) {
            showInfo(kNoticeNoCard, 0, 1);
            return transition(&CVXLAlbumSummaryJob::AfterError);
        }
        refreshAlbum();
        return handled();
    case kSignalSucceeded:
        // A summary that failed leaves the counts at 0: the album shows empty.
        album_.setCounter(
            1, lastResult_ == kResultSucceeded ? static_cast<std::int32_t>(summaryRequest_.imageCount) : 0);
        album_.setCounter(
            2, lastResult_ == kResultSucceeded ? static_cast<std::int32_t>(summaryRequest_.videoCount) : 0);
        // Counter 1 holds images and 2 videos; a negative counter is clamped to 0 before the
        // unsigned cast, and setCounts takes the videos first.
        layout_.setCounts(static_cast<std::uint32_t>(std::max(0, album_.counter(2))),
            static_cast<std::uint32_t>(std::max(0, album_.counter(1))));
        return transition(&CVXLAlbumSummaryJob::OpenAlbum);
    }
    return super(&CVXLAlbumSummaryJob::Loading);
}

CVXLHsmState CVXLAlbumSummaryJob::DeleteWithProgress(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        // With the manager's selection flag set the whole album goes, so the total is run_.total;
        // otherwise it is the number selected, or 0 with no manager. For example, 3 of 40 files
        // selected with the flag clear gives a total of 3.
        const bool whole = mam_ && mam_->selectionFlag();
        if (services())
            services()->setPersistentNumber(
                kPersProgressTotal, whole ? run_.total : (mam_ ? mam_->countSelected() : 0));
        showProgress(kProgressState, kPersProgressCurrent, kPersProgressTotal, false);
        startDelete();
        return handled();
    }
    case kSignalExit:
        releaseSelectionList();
        clearSelection();
        return handled();
    case kSignalSucceeded:
        // The manager has emptied its list: the album is read again.
        layout_.forgetElements();
        stopCurrentChild();
        return resetAlbum();
    case kSignalFailed:
        // Files may be gone and the manager has emptied its list, but what
        // is left undeleted is told before the album is read again.
        layout_.forgetElements();
        stopCurrentChild();
        showError(lastResult_);
        return transition(&CVXLAlbumSummaryJob::DeleteFailed);
    case kChildContinue:
        return handled();
    case kSignalBack:
        return leaveDelete(kEvBack);
    case kSignalNext:
        return transition(reloadState());
    }
    return childLeave(e, &CVXLAlbumSummaryJob::leaveDelete, super(&CVXLAlbumSummaryJob::Root));
}

// What is not deleted yet stays: the album is read again once the delete is
// called off, or left.
CVXLHsmState CVXLAlbumSummaryJob::leaveDelete(std::int32_t leave)
{
    // Traffic is cancelled before the elements are forgotten; Exit leaves through Closing, and any
    // other leave posts Next, which DeleteWithProgress turns into the reload.
    cancelMediaTraffic();
    layout_.forgetElements();
    if (leave == kEvExit)
        return leaveThrough(kEvExit, &CVXLAlbumSummaryJob::Closing);
    postSignal(kSignalNext);
    return handled();
}

CVXLHsmState CVXLAlbumSummaryJob::DeleteFailed(const CVXLEvent* e)
{
    return childLeave(e, &CVXLAlbumSummaryJob::deleteFailureSeen, super(&CVXLAlbumSummaryJob::Root));
}

CVXLHsmState CVXLAlbumSummaryJob::deleteFailureSeen(std::int32_t leave)
{
    return leave == kEvExit ? leaveThrough(kEvExit, &CVXLAlbumSummaryJob::Closing) : resetAlbum();
}
