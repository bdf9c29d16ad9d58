/*
 * Runs one media upload request at a time in two passes over its items. First each local item is
 * resolved into a media item through the local media manager, one reply at a time; an item that is
 * not local leaves a null slot, so resolved_ stays parallel to the request's items. Then each
 * resolved item is sent to the online manager, retried while the online side asks for a repeat,
 * saved locally when modified, and has its uid written back into the request. finish answers the
 * request and clears all state, while a cancel or a dead requester is held until the reply that is
 * out comes back.
 */
#include "engine/access/MediaUploadManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/records/MediaUploadRequest.h"

namespace {
CMediaUploadManager* gUploadManager = nullptr;
} // namespace

CMediaUploadManager::CMediaUploadManager()
{
    // The last constructed manager becomes the instance; the destructor clears it only if it is
    // still this one.
    gUploadManager = this;
}

CMediaUploadManager::~CMediaUploadManager()
{
    if (gUploadManager == this)
        gUploadManager = nullptr;
    dropResolved();
}

CMediaUploadManager* CMediaUploadManager::instance()
{
    return gUploadManager;
}

void CMediaUploadManager::recordUploadOutcome(bool refused, std::int32_t lastStatus, bool repeat)
{
    // Reported during an upload. uploadNext clears refused_ and repeat_ before each attempt, so
    // onUploaded reads only the current attempt's outcome.
    refused_ = refused;
    lastStatus_ = lastStatus;
    repeat_ = repeat;
}

void CMediaUploadManager::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    if (event->kind() == kEventReply) {
        switch (code) {
        case kReplyResolved:
            return onResolved(event);
        case kReplyUploaded:
            return onUploaded(event);
        case kReplySaved:
            return onSaved(event);
        default:
            return finishEvent(event);
        }
    }
    if (code == kEventStop && current_) {
        // The items stay until the end: a manager below may still hold one.
        VXL_LOG_INFO("media upload: stopped with an upload under way");
        CMediaUploadRequest* request = current_;
        current_ = nullptr;
        // The stop answers the request at once, so a pending cancel no longer applies.
        cancelled_ = false;
        request->setResult(kResultCancelled);
        finishEvent(request);
    }
    // A cancelled request ends once the request out for it has come back.
    if (code == kEventCancelNotice && current_
        && static_cast<CVXLCancelNotice*>(event)->cancelled() == current_) {
        // While a reply is still to come the cancel is only noted, and the next reply answers the
        // request as cancelled.
        if (isInProgress(current_))
            cancelled_ = true;
        else
            dropDeadRequest();
    }
    if (code == kEventStart || code == kEventStop || code == kEventCancelNotice)
        return CVXLEventHandler::onEvent(event);
    onRequest(event);
}

void CMediaUploadManager::onRequest(CVXLEvent* event)
{
    auto* request
        = event->requestCode() == kEventMediaUpload ? dynamic_cast<CMediaUploadRequest*>(event) : nullptr;
    if (!request) {
        VXL_LOG_INFO(
            "media upload: request %x is not served here", static_cast<unsigned>(event->requestCode()));
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    if (!owner_ || !owner_->dataCommActive()) {
        request->setResult(kResultDataCommOff);
        return finishEvent(request);
    }
    // Items left by a request that was stopped are deleted only now.
    dropResolved();
    current_ = request;
    cursor_ = 0;
    repeats_ = 0;
    resolveNext();
}

void CMediaUploadManager::resolveNext()
{
    const auto& items = current_->items;
    // Example: items that are [not local, local, not local] leave resolved_ as [null, A, null]
    // before uploading starts again at 0.
    while (
        cursor_ < static_cast<std::int32_t>(items.size()) && !vxlLocationIsLocal(items[cursor_].location)) {
        resolved_.push_back(nullptr);
        ++cursor_;
    }
    if (cursor_ >= static_cast<std::int32_t>(items.size())) {
        cursor_ = 0;
        return uploadNext();
    }
    const CMediaUploadItem& item = items[cursor_];
    CVXLEventHandler* local = owner_->localMediaManager();
    if (!local)
        return finish(kResultMediaNotResolved);
    resolve_.setItemToImport(item.location, item.identity);
    post(local, &resolve_);
}

void CMediaUploadManager::onResolved(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    // The item is taken before the reply is finished, and it is deleted on every path that does
    // not keep it.
    CVXLMediaItem* item = resolve_.takeItem();
    finishEvent(reply);
    if (!current_) {
        delete item;
        return endDeadRequest();
    }
    if (cancelled_) {
        delete item;
        return finish(kResultCancelled);
    }
    if (result != kResultSucceeded || !item) {
        delete item;
        VXL_LOG_INFO("media upload: item \"%s\" could not be resolved (%d)",
            current_->items[cursor_].identity.c_str(), result);
        return finish(kResultMediaNotResolved);
    }
    resolved_.push_back(item);
    ++cursor_;
    resolveNext();
}

void CMediaUploadManager::uploadNext()
{
    // Null slots are items that were not local and are skipped; past the end the request succeeds.
    while (cursor_ < static_cast<std::int32_t>(resolved_.size()) && !resolved_[cursor_])
        ++cursor_;
    if (cursor_ >= static_cast<std::int32_t>(resolved_.size()))
        return finish(kResultSucceeded);
    CVXLEventHandler* online = owner_->onlineMediaManager();
    if (!online)
        return finish(kResultFailed);
    refused_ = false;
    repeat_ = false;
    upload_.item = resolved_[cursor_];
    // flags[0] and flags[3] set the two upload modes, and flags[2] later decides the counter
    // decrement.
    upload_.firstMode = current_->flags[0] != 0;
    upload_.secondMode = current_->flags[3] != 0;
    upload_.text = current_->name;
    upload_.status = 0;
    post(online, &upload_);
}

void CMediaUploadManager::onUploaded(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    // Read before the reply is finished; a nonzero status set during the upload skips the local
    // save.
    const bool skipSave = upload_.status != 0;
    finishEvent(reply);
    if (!current_)
        return endDeadRequest();
    if (cancelled_)
        return finish(kResultCancelled);
    CVXLMediaItem* item = resolved_[cursor_];
    if (result != kResultSucceeded) {
        // The same item is posted again with cursor_ unchanged. repeats_ resets after each
        // success, so every item gets its own kMaxRepeats retries.
        if (repeat_ && repeats_ < kMaxRepeats) {
            ++repeats_;
            return uploadNext();
        }
        if (repeat_)
            VXL_LOG_INFO("media upload: \"%s\" still asked to be sent again after %d repeats",
                item->id().c_str(), repeats_);
        // On giving up, the last reported status is copied into the request, and a refusal is
        // answered as a network notice instead of the upload's own result.
        current_->statusValue = lastStatus_;
        if (refused_)
            return finish(kResultNetworkNotice);
        return finish(result, text);
    }
    repeats_ = 0;
    if (current_->flags[2] && item->hasPendingCount())
        item->decCounter();
    item->setUploadTime(static_cast<std::int32_t>(owner_->nowSeconds()));
    // With no local manager the save is skipped and the item counts as done.
    if (!skipSave && item->isModified()) {
        CVXLEventHandler* local = owner_->localMediaManager();
        if (local) {
            save_.item = item;
            save_.packedLocation = current_->items[cursor_].location;
            return post(local, &save_);
        }
    }
    current_->items[cursor_].uid = item->uid();
    ++cursor_;
    uploadNext();
}

void CMediaUploadManager::onSaved(CVXLEvent* reply)
{
    // Finishing the reply resets its result.
    const std::int32_t result = reply->result();
    finishEvent(reply);
    save_.item = nullptr;
    save_.packedLocation = 0;
    if (!current_)
        return endDeadRequest();
    if (cancelled_)
        return finish(kResultCancelled);
    CVXLMediaItem* item = resolved_[cursor_];
    // The item is on the server all the same, so its uid is answered; only
    // its record is not on disk, so the cache is not given it.
    current_->items[cursor_].uid = item->uid();
    if (result == kResultSucceeded)
        owner_->updateItem(*item, current_->items[cursor_].location);
    else
        VXL_LOG_FAILURE("media upload: uploaded \"%s\" could not be saved (%d); its record is left as it was",
            item->id().c_str(), result);
    ++cursor_;
    uploadNext();
}

void CMediaUploadManager::finish(std::int32_t result, const CVXLString& text)
{
    CMediaUploadRequest* request = current_;
    current_ = nullptr;
    cancelled_ = false;
    cursor_ = 0;
    repeats_ = 0;
    dropResolved();
    if (request) {
        request->setResult(result, text);
        finishEvent(request);
    }
}

// The request died with its requester: it is not touched again. While it
// was served one of resolve_, upload_ or save_ was out, and the next request
// waits until that comes back, since it would send the same one again.
void CMediaUploadManager::dropDeadRequest()
{
    current_ = nullptr;
    cancelled_ = false;
    // orphaned_ lets endDeadRequest tell this reply apart from one that comes back after a stop.
    orphaned_ = true;
    setWaiting(true);
}

// The reply out for a dead request is back; the items it held go.
void CMediaUploadManager::endDeadRequest()
{
    // After a stop current_ is also null but orphaned_ is false, so the items stay until the next
    // request or the destructor.
    if (!orphaned_)
        return;
    orphaned_ = false;
    cursor_ = 0;
    repeats_ = 0;
    dropResolved();
    resume();
}

void CMediaUploadManager::dropResolved()
{
    for (CVXLMediaItem* item : resolved_)
        delete item;
    resolved_.clear();
}
