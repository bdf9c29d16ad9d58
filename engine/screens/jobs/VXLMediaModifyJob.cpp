/*
 * Browses one stored message's media for a save, print or assign operation. The operation property
 * picks the layout state. openAlbum then asks the media access manager to open the message, with a
 * rendition taken from the filter and a lock filter taken from the state. computeTotals turns the
 * answer into the counts the browser pages through.
 */
#include "engine/screens/jobs/VXLMediaModifyJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/store/VXLMessageSummary.h"

#include <algorithm>

namespace {

constexpr std::int32_t kOperationAssign = 0;
constexpr std::int32_t kOperationPrint = 1;

} // namespace

// A missing operation, or one other than assign or print, means save.
std::uint32_t CVXLMediaModifyJob::stateForOperation(bool present, std::int32_t operation)
{
    if (present && operation == kOperationAssign)
        return kStateAssign;
    if (present && operation == kOperationPrint)
        return kStatePrint;
    return kStateSave;
}

std::int32_t CVXLMediaModifyJob::renditionFor(std::uint32_t wanted)
{
    // Only the bits of kMediaFilterImagesAndVideos count: the whole mask gives 2,
    // kMediaFilterVideos gives 1, anything else gives 0.
    switch (wanted & kMediaFilterImagesAndVideos) {
    case kMediaFilterImagesAndVideos:
        return 2;
    case kMediaFilterVideos:
        return 1;
    default:
        return 0;
    }
}

std::int32_t CVXLMediaModifyJob::requestKindFor(std::uint32_t layoutState)
{
    // Assign gets kKindNoSaveLocked; every other state gets kKindNoSaveLockedNoDrm.
    return layoutState == kStateAssign ? kKindNoSaveLocked : kKindNoSaveLockedNoDrm;
}

std::uint32_t CVXLMediaModifyJob::startState() const
{
    return stateForOperation(hasProperty(kPropertyOperation), property(kPropertyOperation).toInt());
}

void CVXLMediaModifyJob::init()
{
    CVXLMediaBrowseJob::init();
    // A nonzero modify_flag clears the lock; zero sets it.
    modifyLocked_ = property(kPropertyModify).toInt() != 0 ? 0 : 1;
    summary_ = nullptr;
    if (hasProperty(kPropertySummary))
        summary_ = dynamic_cast<CVXLMessageSummary*>(
            static_cast<CVXLObject*>(property(kPropertySummary).reference()));
}

void CVXLMediaModifyJob::openAlbum()
{
    layout_.commitFilter();
    if (!summary_ || !mam_) {
        // Nothing to open: the flow ends instead of waiting for ever.
        VXL_LOG_INFO("media modify: no message summary to browse");
        lastResult_ = kResultFailed;
        postSignal(kSignalFailed);
        return;
    }
    mediaRequest_.reset();
    // The request carries the message's id and media part count, the rendition in the owner field
    // and the lock filter kind in the payload.
    mediaRequest_.setMessage(summary_->messageId(), summary_->getTotalMediaParts());
    mediaRequest_.setOwner(renditionFor(layout_.filter()));
    mediaRequest_.setPayload(requestKindFor(layout_.state()));
    post(mam_, &mediaRequest_);
}

// The message's pictures and videos that passed the lock filter.
void CVXLMediaModifyJob::computeTotals()
{
    // Negative counts from the answer are clamped to 0 before the unsigned cast.
    layout_.setCounts(static_cast<std::uint32_t>(std::max(0, mediaRequest_.getStoreIndex())),
        static_cast<std::uint32_t>(std::max(0, mediaRequest_.pictureCount())));
    if (summary_)
        layout_.setAlbumName(summary_->subject());
    run_.total = layout_.filteredTotal();
}
