/*
 * Serves online album requests one at a time through the service protocol job, keeps a cached page
 * of the album list and a page of one album's contents, and batches rendition fetches. onEvent
 * sorts each incoming event: start, cancel and stop come first, then replies, the self-posted
 * flush, fetches and the three plainly answered codes, and last ordinary requests, which onRequest
 * records in current_ and dispatches. A served request is either completed at once from a cached
 * page or posts one of the member CVRAXJobRequest objects through send(). onReply then picks the
 * handler by the reply code set there and calls complete(), which answers current_. Uploads chain
 * open, run and close posts to the job lending the source, and end when the sink adapter finishes
 * in childFinished; fetches wait in collecting_ until flushBatch turns them into a
 * COnlineFetchBatch with one adapter per request.
 */
#include "engine/media/OnlineMediaManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaReadRequest.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/media/VXLMediaRefHandle.h"
#include "engine/media/VXLOnlineMediaRequest.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bounds a page size to [low, high]; with low 5 and high 10, 3 gives 5, 7 stays 7 and 20 gives 10.
std::int32_t clampPage(std::int32_t size, std::int32_t low, std::int32_t high)
{
    return size < low ? low : (size > high ? high : size);
}

} // namespace

// Batches still in batches_ are owned here; their adapters are deleted one by one in
// adapterFinished, not here.
COnlineMediaManager::~COnlineMediaManager()
{
    // Adapters still running are children, stopped and finished before.
    for (COnlineFetchBatch* batch : batches_)
        delete batch;
}

// Only the flags drop: the pages keep their entries, but fillAlbum and buildItem ignore them until
// a reply sets the flags again.
void COnlineMediaManager::markListsStale()
{
    albumsValid_ = false;
    contentsValid_ = false;
}

void COnlineMediaManager::onEvent(CVXLEvent* event)
{
    // The branch order matters: replies must be recognised before the request codes below, and the
    // flush and fetch codes before the catch-all onRequest.
    const std::int32_t code = event->effectiveCode();
    if (code == kEventStart)
        return onStart(event);
    if (code == kEventCancelNotice) {
        // The notice names the event being cancelled; withdraw answers it, and the base handler
        // then handles the notice itself.
        withdraw(static_cast<CVXLCancelNotice*>(event)->cancelled());
        return CVXLEventHandler::onEvent(event);
    }
    if (code == kEventStop) {
        // A request waiting for the service protocol job is answered with 24
        // once its exchange is cancelled.
        if (current_ && vrax_)
            cancelEventsWith(vrax_);
        // The stop answers the request being served, then every fetch still collecting, so none is
        // left unanswered.
        if (current_)
            complete(kResultCancelled);
        // Swapped out first so finishEvent cannot see or change the vector while it is walked.
        std::vector<CVXLMediaReadRequest*> waiting;
        waiting.swap(collecting_);
        for (CVXLMediaReadRequest* request : waiting) {
            request->setResult(kResultCancelled);
            finishEvent(request);
        }
        return CVXLEventHandler::onEvent(event);
    }
    if (event->kind() == kEventReply)
        return onReply(event);
    if (code == kFlushBatch) {
        finishEvent(event);
        return flushBatch();
    }
    // Only a read request of this code is a fetch; any other event with the code falls through to
    // flushBatch and onRequest, which refuses it.
    if (code == kEventFileStoreOpenForReading) {
        if (auto* read = dynamic_cast<CVXLMediaReadRequest*>(event))
            return fetch(read);
    }
    if (code == kEventXferCloseDone || code == kEventLocalAlbumBySelector
        || code == kEventLocalDeleteItemDone) {
        event->setResult(kResultSucceeded);
        return finishEvent(event);
    }
    // Collected fetches go before anything that may wait for an exchange.
    flushBatch();
    onRequest(event);
}

// Reads the protocol job and the configured page size once; later requests depend on both being
// set here.
void COnlineMediaManager::onStart(CVXLEvent* event)
{
    CVXLString text;
    if (owner_) {
        vrax_ = owner_->vraxJob();
        // strtol gives 0 for text with no leading digits; the album page then clamps to kMinPage
        // (5), and itemAt raises the media page to 5 as well.
        if (owner_->configItem(kCfgMediaBrowserWindowSize, &text))
            mediaPageSize_ = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    }
    albumPageSize_ = clampPage(mediaPageSize_, kMinPage, kMaxAlbumPage);
    markListsStale();
    for (CVRAXJobRequest* request : {&listRequest_, &contentsRequest_, &albumRequest_, &itemRequest_})
        request->repeatPermitted = 1;
    // The member requests carry pointers to the manager's pages and operation, which the reply
    // cases in onReply read after the exchange.
    listRequest_.page = &albums_;
    contentsRequest_.page = &contents_;
    albumRequest_.operation = &operation_;
    itemRequest_.operation = &operation_;
    finishEvent(event);
}

// A cancel ends only the request it names: answered at once unless it went
// with its requester. Either way the next request waits until the exchange
// it started is over, or the two would share the exchange's request and the
// late reply would answer the next one.
void COnlineMediaManager::withdraw(const CVXLEvent* cancelled)
{
    if (cancelled && cancelled == current_) {
        // A cancel reaches every request out at the service protocol job, and
        // a batch of other readers ended so leaves them waiting for ever:
        // with one out the exchange runs on and the next request waits.
        bool batchOut = false;
        // True as soon as any sent batch has not yet been replied to.
        for (const COnlineFetchBatch* batch : batches_)
            batchOut = batchOut || !batch->replied;
        if (vrax_ && !batchOut)
            cancelEventsWith(vrax_);
        CVXLEvent* request = current_;
        current_ = nullptr;
        // orphaned_ tells complete() that the reply still to come belongs to no request; when that
        // reply arrives current_ is null and complete() calls resume().
        orphaned_ = true;
        // Holds further requests until that late reply has come in.
        setWaiting(true);
        // The cancelled request may already have been answered; it is finished only once.
        if (isInProgress(request)) {
            request->setResult(kResultCancelled);
            finishEvent(request);
        }
        return;
    }
    // Returns right after erase, so the invalidated iterator is never advanced.
    for (auto at = collecting_.begin(); at != collecting_.end(); ++at) {
        if (*at != cancelled)
            continue;
        CVXLMediaReadRequest* request = *at;
        collecting_.erase(at);
        if (isInProgress(request)) {
            request->setResult(kResultCancelled);
            finishEvent(request);
        }
        return;
    }
}

// Always clears current_ before answering, so a reply arriving afterwards cannot answer the same
// request twice.
void COnlineMediaManager::complete(std::int32_t result, const CVXLString& text)
{
    CVXLEvent* request = current_;
    current_ = nullptr;
    // No current request: either a withdrawn request's exchange has just ended, which releases the
    // waiting queue, or there is nothing to do.
    if (!request) {
        if (orphaned_) {
            orphaned_ = false;
            resume();
        }
        return;
    }
    request->setResult(result, text);
    finishEvent(request);
}

// The reply code is what onReply switches on; it tells which operation a reply belongs to.
void COnlineMediaManager::send(CVRAXJobRequest& request, std::int32_t replyCode)
{
    request.setReplyCode(replyCode);
    // The member requests are reused, so the previous exchange's server error is cleared before
    // each post.
    request.serverErrorCode = 0;
    request.serverErrorText = CVXLString();
    post(vrax_, &request);
}

void COnlineMediaManager::onRequest(CVXLEvent* event)
{
    // Set before any check so that each refusal below answers this very event through complete().
    current_ = event;
    auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(event);
    if (!request || !vrax_) {
        VXL_LOG_INFO("online media: request %x refused: %s", static_cast<unsigned>(event->requestCode()),
            request ? "no service protocol job" : "not an online media request");
        return complete(kResultFailed);
    }
    switch (event->requestCode()) {
    case kEventMediaCount:
        return albumList(request);
    case kEventMediaAlbumAt:
        return albumAt(request);
    case kEventMediaItemAt:
        return itemAt(request);
    case kEventOnlineDeleteAlbum:
    case kEventOnlineCreateAlbum:
    case kEventOnlineRenameAlbum:
        return albumOperation(request);
    case kEventOnlineItemOperation:
        return itemOperation(request);
    case kEventMediaItemSave:
        return updateItem(request);
    case kEventOnlineUploadItem:
        return upload(request);
    default:
        // Rendition fetches among them: answered, never left waiting.
        VXL_LOG_INFO(
            "online media: request %x is not served here", static_cast<unsigned>(event->requestCode()));
        return complete(kResultFailed);
    }
}

void COnlineMediaManager::albumList(CVXLOnlineMediaRequest* request)
{
    // A valid album page also holds the list's total, so a count needs no exchange.
    if (albumsValid_) {
        request->total = albums_.total;
        return complete(kResultSucceeded);
    }
    // A count fetches the first page from index 0, so the following albumAt calls for low indices
    // hit the cache.
    albums_.setWindow(0, albumPageSize_);
    send(listRequest_, kReplyAlbumList);
}

void COnlineMediaManager::albumAt(CVXLOnlineMediaRequest* request)
{
    if (fillAlbum(request->index, &request->album))
        return complete(kResultSucceeded);
    // A negative index can never be on a page; it is answered with kNotOnPage without an exchange.
    if (request->index < 0)
        return complete(kNotOnPage);
    // The new page starts at the asked index: index 23 with a page size of 10 fetches entries 23
    // to 32.
    albums_.setWindow(request->index, albumPageSize_);
    // Cleared so that a reply that does not succeed leaves no stale page in use.
    albumsValid_ = false;
    send(listRequest_, kReplyAlbumPage);
}

bool COnlineMediaManager::fillAlbum(std::int32_t index, CVXLAlbum* album) const
{
    // A page at the largest index ends past the largest int: summed wide.
    if (!albumsValid_ || index < albums_.offset || index >= std::int64_t {albums_.offset} + albums_.received)
        return false;
    // index 25 on a page at offset 20 gives entry 5.
    const std::size_t at = static_cast<std::size_t>(index - albums_.offset);
    // The count received may exceed the entries actually stored.
    if (at >= albums_.albums.size())
        return false;
    const CVRAXPageRequest::Album& entry = albums_.albums[at];
    // The reply's count may name more entries than it carried.
    if (entry.containerId.length() == 0)
        return false;
    album->setIdentifier(entry.containerId);
    album->setName(entry.title, true);
    album->setCounter(1, entry.imageCount);
    album->setCounter(2, entry.videoCount);
    album->setCounter(3, static_cast<std::int32_t>(entry.created));
    album->setCounter(4, static_cast<std::int32_t>(entry.changed));
    album->setExtra(index);
    album->commit();
    return true;
}

// Only a page answered with 0 or 68 (the last page) is kept.
void COnlineMediaManager::acceptAlbumPage(std::int32_t result)
{
    // Any other result leaves the page unusable until it is fetched again.
    albumsValid_ = result == kResultSucceeded || result == kResultLastPage;
    // A reply count larger than the page is cut down: 15 received with a capacity of 10 keeps 10.
    if (albums_.received > albums_.capacity)
        albums_.received = albums_.capacity;
}

void COnlineMediaManager::itemAt(CVXLOnlineMediaRequest* request)
{
    if (buildItem(*request, &request->item))
        return complete(kResultSucceeded);
    if (request->index < 0 || request->containerId.length() == 0)
        return complete(kResultFailed);
    // A caller's page size persists in mediaPageSize_ and applies to later contents fetches too.
    if (request->pageSize > 0)
        mediaPageSize_ = request->pageSize;
    contentsValid_ = false;
    contents_.parentId = request->containerId;
    contents_.mediaBits = request->mediaBits;
    // The window never falls below kMinPage: a page size of 3 fetches 5 entries.
    contents_.setWindow(request->index, mediaPageSize_ < kMinPage ? kMinPage : mediaPageSize_);
    send(contentsRequest_, kReplyContents);
}

bool COnlineMediaManager::buildItem(const CVXLOnlineMediaRequest& request, CVXLMediaItem** out)
{
    const std::int32_t index = request.index;
    // The cached page answers only the same album, the same media bits and an index inside its
    // window; any difference is a miss.
    if (!contentsValid_ || !(contents_.parentId == request.containerId)
        || contents_.mediaBits != request.mediaBits || index < contents_.offset
        || index >= std::int64_t {contents_.offset} + contents_.received)
        return false;
    const std::size_t at = static_cast<std::size_t>(index - contents_.offset);
    if (at >= contents_.media.size())
        return false;
    const CVRAXPageRequest::Media& entry = contents_.media[at];
    if (entry.uid.length() == 0)
        return false;
    auto* item = new CVXLMediaItem();
    if (!item)
        return false;
    item->setId(entry.uid);
    item->setUid(entry.uid);
    item->setLocation(entry.uid);
    item->setName(entry.title);
    item->setTitle(entry.title);
    item->setFirstAuxFlag(true);
    item->setSecondAuxFlag(true);
    item->setOnline(true);
    item->setIsImage(entry.mimeType.c_str());
    item->setCaptureTime(entry.captureTime);
    item->setUploadTime(entry.uploadTime);
    item->setLatitude(entry.latitude);
    item->setLongitude(entry.longitude);
    item->setWidth(entry.width);
    item->setHeight(entry.height);
    item->setSize(entry.size);
    // The item names this manager as its owner, and addRenditions names it as the job of each
    // rendition, so later reads of its bytes come back here as fetches.
    item->setOwner(this);
    CVXLMediaRefHandle handle;
    addRenditions(handle, entry.uid, entry.mimeType, entry.size);
    item->setMediaRef(handle);
    item->commit();
    *out = item;
    return true;
}

// The item itself, and the preview type the configuration names when the
// item is not of it already.
void COnlineMediaManager::addRenditions(
    CVXLMediaRefHandle& handle, const CVXLString& id, const CVXLString& mimeType, std::int32_t size)
{
    // The first entry is the item itself, with its real size.
    handle.addEntry(id, mimeType, this, -1, -1, size, true);
    handle.setMimeType(mimeType.c_str());
    CVXLString preview;
    // Any mime type containing "video/" takes the video preview type; all others take the image
    // one.
    const bool video = std::strstr(mimeType.c_str(), "video/") != nullptr;
    if (!owner_ || !owner_->configItem(video ? kCfgVideoPreviewMimeType : kCfgImagePreviewMimeType, &preview)
        || preview.length() == 0)
        return;
    // A prefix comparison of the preview's length: with preview "image/png", "image/jpeg" gets a
    // second entry while "image/png" does not.
    if (std::strncmp(mimeType.c_str(), preview.c_str(), preview.length()) != 0)
        handle.addEntry(id, preview, this, -1, -1, -1, false);
}

void COnlineMediaManager::albumOperation(CVXLOnlineMediaRequest* request)
{
    // Reset so that fields left over from the previous operation are not sent again.
    operation_ = CVRAXContainerOperation();
    // Delete is the default; the other cases overwrite it.
    std::int32_t reply = kReplyDelete;
    switch (request->requestCode()) {
    case kEventOnlineDeleteAlbum:
        operation_.kind = CVRAXContainerOperation::kDeleteAlbum;
        operation_.containerId = request->text;
        break;
    case kEventOnlineCreateAlbum:
        operation_.kind = CVRAXContainerOperation::kRenameAlbum;
        operation_.text = request->text;
        reply = kReplyCreate;
        break;
    default:
        // A rename needs the album object, whose identifier and new name are sent.
        if (!request->renamed)
            return complete(kResultFailed);
        operation_.kind = CVRAXContainerOperation::kRenameAlbum;
        operation_.containerId = request->renamed->identifier();
        operation_.text = request->renamed->name();
        reply = kReplyRename;
        break;
    }
    send(albumRequest_, reply);
}

void COnlineMediaManager::itemOperation(CVXLOnlineMediaRequest* request)
{
    // Kinds outside kDeleteItems to kCopyItems are refused without an exchange.
    if (request->kind < CVRAXContainerOperation::kDeleteItems
        || request->kind > CVRAXContainerOperation::kCopyItems)
        return complete(kResultFailed);
    operation_ = CVRAXContainerOperation();
    operation_.kind = request->kind;
    operation_.wholeAlbum = request->wholeAlbum;
    // A whole-album operation sends no item list.
    if (!request->wholeAlbum)
        operation_.itemUids = request->uids;
    operation_.containerId = request->containerId;
    operation_.text = request->destinationId;
    operation_.mediaBits = request->mediaBits;
    send(itemRequest_, kReplyItemOperation);
}

void COnlineMediaManager::updateItem(CVXLOnlineMediaRequest* request)
{
    if (!request->item)
        return complete(kResultFailed);
    updateRequest_.item = request->item;
    send(updateRequest_, kReplyUpdate);
}

void COnlineMediaManager::upload(CVXLOnlineMediaRequest* request)
{
    CVXLMediaItem* item = request->item;
    const CVXLMediaRef* ref = item ? item->mediaRef().get() : nullptr;
    // The item's first rendition must name the job that holds its bytes; that job is asked to lend
    // a source.
    if (!item || !ref || !ref->rendition(0).sourceJob) {
        VXL_LOG_INFO("online media: an upload without an item or its media refused");
        return complete(kResultFailed);
    }
    // An online item is already there.
    if (ref->rendition(0).sourceJob == this)
        return complete(kResultSucceeded);
    // No first mode means a plain upload; with the first mode set, the second picks forward over
    // share.
    const std::int32_t mode = !request->firstMode ? CVXLOnlineUploadRequest::kKindUpload
        : request->secondMode                     ? CVXLOnlineUploadRequest::kKindForward
                                                  : CVXLOnlineUploadRequest::kKindShare;
    sink_.setUpload(item, mode, request->text);
    // Cleared so that onSourceOpened sees only a job the lender set in its reply.
    openSource_.job = nullptr;
    openSource_.fileName = ref->rendition(0).location;
    post(ref->rendition(0).sourceJob, &openSource_);
}

void COnlineMediaManager::onSourceOpened(CVXLEvent* reply)
{
    // Read before finishEvent, which clears the reply's outcome.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    CVXLXferJobBase* source = openSource_.job;
    openSource_.job = nullptr;
    finishEvent(reply);
    auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(current_);
    // A failed open, a missing job, or a request that was withdrawn meanwhile ends the upload
    // here.
    if (result != kResultSucceeded || !source || !request) {
        // A job that came anyway is still its lender's to close.
        if (source)
            source->stop();
        return complete(result != kResultSucceeded ? result : kResultFailed, text);
    }
    source_ = source;
    // The lender's figure is the file's size now; the item's is the one
    // recorded at its import, which an edit since would leave short or long.
    if (source->announcedTotal() < 0)
        source->setAnnouncedTotal(request->item->size());
    else if (source->announcedTotal() != request->item->size())
        VXL_LOG_INFO("online media: \"%s\" is %d bytes now, %d when imported; sent as it is now",
            openSource_.fileName.c_str(), static_cast<int>(source->announcedTotal()),
            static_cast<int>(request->item->size()));
    // The order sets up the sink (destination, protocol job, restart, started as a child) before
    // the source is run into it.
    source->setDestination(&sink_);
    sink_.setProtocolJob(vrax_);
    sink_.restart();
    startChild(&sink_);
    uploading_ = true;
    // Failure stays the outcome unless the run's reply replaces it.
    uploadResult_ = kResultFailed;
    uploadText_ = CVXLString();
    post(source, &runSource_);
}

void COnlineMediaManager::onSourceRan(CVXLEvent* reply)
{
    uploadResult_ = reply->result();
    uploadText_ = reply->resultText();
    finishEvent(reply);
    // The service protocol job answered before it asked for any bytes: there
    // was nothing to send.
    if (uploadResult_ != kResultSucceeded && sink_.completedWithoutData()) {
        uploadResult_ = kResultSucceeded;
        uploadText_ = CVXLString();
    }
    if (auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(current_))
        request->status = 0;
    // An upload may change the album's contents, so the contents page is fetched again on its next
    // use.
    contentsValid_ = false;
    // Closing the source comes first; without a source, stopping the sink ends the upload at once.
    if (source_)
        post(source_, &closeSource_);
    else
        sink_.stop();
}

void COnlineMediaManager::onSourceClosed(CVXLEvent* reply)
{
    finishEvent(reply);
    // The lent source goes back to its lender; the sink's end answers the
    // upload.
    if (CVXLXferJobBase* source = source_) {
        // Cleared before the stop so that childFinished sees a normal end.
        source_ = nullptr;
        source->stop();
    }
    sink_.stop();
}

void COnlineMediaManager::childFinished(CVXLEventHandler* child)
{
    // The base handler is told first; then the child is either one of the fetch adapters or the
    // upload's sink.
    CVXLEventHandler::childFinished(child);
    if (adapterFinished(child))
        return;
    // Only the sink's end during an upload answers a request.
    if (child != &sink_ || !uploading_)
        return;
    uploading_ = false;
    // A source still held means the sink ended before the close reply: the source's pending events
    // are cancelled and the upload counts as cancelled.
    if (source_) {
        // The sink ended before the source was closed (a stop).
        cancelEventsWith(source_);
        source_->stop();
        source_ = nullptr;
        uploadResult_ = kResultCancelled;
    }
    complete(uploadResult_, uploadText_);
}

// A request joins the batch when the batch is empty, or has room and asks for
// the same destination and the same rendition as the first one: the batch
// is sent with the first request's rendition for all.
bool COnlineMediaManager::joins(const CVXLMediaReadRequest& request) const
{
    if (collecting_.empty())
        return true;
    const CVXLMediaReadRequest& first = *collecting_.front();
    // The batch is full at kMaxSlots; the size is compared only when the exact flag is set, so
    // inexact requests of any size join.
    return collecting_.size() < static_cast<std::size_t>(CVRAXFetchBatch::kMaxSlots)
        && first.second == request.second && first.outputMimeType == request.outputMimeType
        && first.kind == request.kind && first.parameterA == request.parameterA
        && first.parameterB == request.parameterB && first.exact == request.exact
        && (!first.exact || (first.width == request.width && first.height == request.height));
}

void COnlineMediaManager::fetch(CVXLMediaReadRequest* request)
{
    // Cleared first so that a refused fetch carries no adapter.
    request->job = nullptr;
    if (!vrax_) {
        VXL_LOG_INFO(
            "online media: a fetch of \"%s\" refused: no service protocol job", request->fileName.c_str());
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    // A request that does not fit sends the current batch first and starts a new one.
    if (!joins(*request))
        flushBatch();
    // The first request of a batch posts the flush event to this handler, so requests already
    // queued join before it arrives.
    if (collecting_.empty() && !flushEvent_.isBusy())
        post(this, &flushEvent_, true);
    collecting_.push_back(request);
    // A full batch goes at once rather than waiting for the flush event.
    if (collecting_.size() == static_cast<std::size_t>(CVRAXFetchBatch::kMaxSlots))
        return flushBatch();
    // The request waits for the batch; further requests come in meanwhile.
    resume();
}

void COnlineMediaManager::flushBatch()
{
    if (collecting_.empty())
        return;
    // Swapped out so that requests coming in meanwhile start a new batch.
    std::vector<CVXLMediaReadRequest*> requests;
    requests.swap(collecting_);
    auto* batch = new COnlineFetchBatch(kReplyFetch);
    for (CVXLMediaReadRequest* request : requests) {
        // Slots fill in order; the slot index is also the adapter's index within the batch.
        const std::int32_t index = batch->record.count;
        auto* adapter = new CVXLOnlineMediaSourceAdapterJob(batch, index);
        adapter->names[0] = request->fileName;
        adapter->names[1] = request->first;
        adapter->names[2] = request->second;
        CVRAXFetchBatch::Slot& slot = batch->record.slots[index];
        slot.itemId = request->fileName;
        slot.contentId = request->fileName;
        slot.mimeType = request->first;
        slot.outputMimeType = request->outputMimeType;
        slot.kind = request->kind;
        slot.orientation = request->parameterA;
        slot.scaling = request->parameterB;
        slot.explicitSize = request->exact;
        slot.width = request->width;
        slot.height = request->height;
        slot.target = adapter;
        batch->adapters[index] = adapter;
        // live counts the running adapters; forget in adapterFinished takes each back.
        ++batch->live;
        ++batch->record.count;
        startChild(adapter);
        // Each request is answered at once with its adapter, before the batch's exchange has even
        // been posted.
        request->job = adapter;
        request->setResult(kResultSucceeded);
        finishEvent(request);
    }
    batches_.push_back(batch);
    batch->request.serverErrorCode = 0;
    batch->request.serverErrorText = CVXLString();
    post(vrax_, &batch->request);
}

// The batch's exchange is over; the batch goes when its adapters have too.
void COnlineMediaManager::onFetchReplied(CVXLEvent* reply)
{
    // Batches are matched by the address of their embedded request.
    finishEvent(reply);
    for (auto at = batches_.begin(); at != batches_.end(); ++at) {
        COnlineFetchBatch* batch = *at;
        if (&batch->request != reply)
            continue;
        batch->replied = true;
        // A replied batch whose adapters are not all done stays in batches_ until adapterFinished
        // removes the last one.
        if (batch->finished()) {
            batches_.erase(at);
            delete batch;
        }
        return;
    }
}

bool COnlineMediaManager::adapterFinished(CVXLEventHandler* child)
{
    for (auto at = batches_.begin(); at != batches_.end(); ++at) {
        COnlineFetchBatch* batch = *at;
        // A negative slot means the child is not in this batch.
        const std::int32_t slot = batch->slotOf(child);
        if (slot < 0)
            continue;
        batch->forget(slot);
        // The manager owns the adapters it created in flushBatch and deletes each one as it
        // finishes.
        delete child;
        if (batch->finished()) {
            batches_.erase(at);
            delete batch;
        }
        return true;
    }
    return false;
}

void COnlineMediaManager::onReply(CVXLEvent* reply)
{
    switch (reply->effectiveCode()) {
    case kFlushBatch:
        return finishEvent(reply);
    case kReplyFetch:
        // Only a service request of the media fetch code counts as a batch reply; anything else
        // with this code takes the general path below.
        if (dynamic_cast<CVRAXJobRequest*>(reply) && reply->requestCode() == kEventVraxFetchMedia)
            return onFetchReplied(reply);
        break;
    case kReplySourceOpened:
        return onSourceOpened(reply);
    case kEventXferRunDone:
        return onSourceRan(reply);
    case kEventXferCloseDone:
        return onSourceClosed(reply);
    default:
        break;
    }
    // Finishing the reply clears its outcome: read it first.
    const std::int32_t code = reply->replyCode();
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    const auto* exchange = dynamic_cast<const CVRAXJobRequest*>(reply);
    const std::int32_t serverCode = exchange ? exchange->serverErrorCode : 0;
    finishEvent(reply);
    // No online request being served means the request was withdrawn; complete() then releases the
    // waiting queue.
    auto* request = dynamic_cast<CVXLOnlineMediaRequest*>(current_);
    if (!request)
        return complete(result);
    const bool succeeded = result == kResultSucceeded;
    switch (code) {
    case kReplyAlbumList:
        acceptAlbumPage(result);
        contentsValid_ = false;
        request->total = albums_.total;
        // The last-page result reaches the requester as plain success.
        return complete(result == kResultLastPage ? kResultSucceeded : result, text);
    case kReplyAlbumPage:
        acceptAlbumPage(result);
        if (fillAlbum(request->index, &request->album)) {
            contentsValid_ = false;
            return complete(kResultSucceeded);
        }
        // A page that failed passes its error on; a valid page without the index answers
        // kNotOnPage (18).
        if (!albumsValid_)
            return complete(result, text);
        return complete(kNotOnPage);
    case kReplyContents:
        contentsValid_ = succeeded;
        // Cut down like the album page, so buildItem never reads past the page's capacity.
        if (contents_.received > contents_.capacity)
            contents_.received = contents_.capacity;
        if (buildItem(*request, &request->item))
            return complete(kResultSucceeded);
        if (!succeeded)
            return complete(result, text);
        return complete(kNotOnPage);
    case kReplyRename:
        // On failure the album's name goes back to its committed value.
        if (request->renamed) {
            if (succeeded)
                request->renamed->commit();
            else
                request->renamed->setName(request->renamed->committedName(), false);
        }
        [[fallthrough]];
    case kReplyCreate:
    case kReplyDelete:
        if (succeeded) {
            markListsStale();
            // A created album's identifier is read back from operation_, which albumRequest_
            // points at, into the request's text.
            if (code == kReplyCreate)
                request->text = operation_.containerId;
        }
        return complete(result, text);
    case kReplyItemOperation:
        // A server report that there was nothing to do counts as success, and the lists are left
        // as they are.
        if (result == kResultNetworkNotice && serverCode == kNothingToDo)
            return complete(kResultSucceeded);
        markListsStale();
        return complete(result, text);
    case kReplyUpdate:
        // The item's changes are committed only when the server accepted them; the contents page
        // is refetched either way.
        if (succeeded && request->item)
            request->item->commit();
        contentsValid_ = false;
        return complete(result, text);
    default:
        return;
    }
}
