/*
 * Drives the media browser screen over one album. Layout actions become signals through
 * kMediaBrowseSignals, and requests go to the media access manager mam_ and to other handlers.
 * onEvent turns their replies into internal signals through dispatchReply, which stores the
 * reply's result in lastResult_ for the state handlers. A stop event waits in run_.stopEvent while
 * traffic is cancelled and, if an album is open, a release sequence runs; answerStopWhenIdle
 * completes it once that sequence ends and no reply is outstanding. requestPage asks only for the
 * part of the visible window that the layout's cache lacks. onFinished drops the album, selection
 * list and upload request so the next run starts without them.
 */
#include "engine/screens/jobs/VXLMediaBrowseJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/access/MediaSelection.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/media/VXLAlbumSummaryRequest.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <algorithm>
#include <vector>

namespace {

using Browse = CVXLMediaBrowseJob;
using B = CVXLLayoutMediaBrowser;

// The browser's events and the signals the job posts for them.
constexpr CVXLUiJob::ActionSignal kMediaBrowseSignals[] = {
    {kLayoutActionUpdate, Browse::kSignalUpdate},
    {kLayoutActionBack, Browse::kSignalKeyBack},
    {kLayoutActionExit, Browse::kSignalKeyExit},
    {kLayoutActionSelect, Browse::kSignalSelect},
    {B::kSelectAll, Browse::kSignalSelectAll},
    {kLayoutActionContinue, kEvDone},
    {B::kAlbumList, Browse::kSignalAlbumList},
    {B::kSendToContacts, Browse::kSignalSendToContacts},
    {B::kPost, Browse::kSignalPost},
    {B::kDelete, Browse::kSignalDelete},
    {B::kMove, Browse::kSignalMove},
    {B::kCopy, Browse::kSignalCopy},
    {B::kPrint, Browse::kSignalPrint},
    {B::kAssign, Browse::kSignalAssign},
    {B::kUpload, Browse::kSignalUpload},
    {B::kVoiceSend, Browse::kSignalVoiceSend},
    {B::kDeselectAll, Browse::kSignalDeselectAll},
};

// Every browse job keeps at most this many elements loaded.
constexpr std::uint32_t kCacheLimit = 48;

} // namespace

CVXLMediaBrowseJob::CVXLMediaBrowseJob()
    : CVXLUiJob(&CVXLMediaBrowseJob::Initial, kFirstExternalCode)
{
    // Every move request carries flag 1, and the layout keeps at most kCacheLimit elements.
    moveRequest_.setFlag(1);
    layout_.setLimit(kCacheLimit);
}

CVXLMediaBrowseJob::~CVXLMediaBrowseJob()
{
    // The elements are the manager's: the layout only forgets them.
    layout_.clearElements();
}

// The commands that leave the browser or change what it shows.
bool CVXLMediaBrowseJob::isCommand(std::int32_t s)
{
    // Select, select all, deselect all, assign and Back are not in this set and give false.
    switch (s) {
    case kSignalKeyExit:
    case kSignalAlbumList:
    case kSignalPost:
    case kSignalCopy:
    case kSignalDelete:
    case kSignalMove:
    case kSignalPrint:
    case kSignalSendToContacts:
    case kSignalUpdate:
    case kSignalUpload:
    case kSignalRefresh:
    case kSignalVoiceSend:
        return true;
    default:
        return false;
    }
}

std::uint32_t CVXLMediaBrowseJob::storageClassOf(std::uint32_t packedLocation)
{
    // Only the two store kinds count as phone and card; any other location kind, unknown ones
    // included, is treated as online.
    switch (vxlLocationKind(packedLocation)) {
    case kLocationKindStoreKind1:
        return kStoragePhone;
    case kLocationKindStoreKind2:
        return kStorageCard;
    default:
        return kStorageOnline;
    }
}

bool CVXLMediaBrowseJob::albumOf(const CVXLVariant& value, CVXLAlbum* out)
{
    // Two shapes are accepted. An element that yields an album is copied as is. A summary
    // request's album is copied and takes the request's location when its own is 0. Any other
    // value gives false, and the caller falls back to the base property.
    auto* object = static_cast<CVXLObject*>(value.reference());
    auto* element = dynamic_cast<CVXLElement*>(object);
    if (CVXLAlbum* album = element ? element->asType0() : nullptr) {
        *out = *album;
        return true;
    }
    if (auto* summary = dynamic_cast<CVXLAlbumSummaryRequest*>(object)) {
        *out = summary->album();
        if (out->location() == 0)
            out->setLocation(summary->location());
        return true;
    }
    return false;
}

void CVXLMediaBrowseJob::takeAlbum(const CVXLAlbum& album)
{
    // takeAlbum may be handed album_ itself, so the copy is skipped then.
    if (&album != &album_)
        album_ = album;
    // The online count is counter 1 plus counter 2, each floored at 0; for example 5 and -1 give
    // 5. For phone or card albums the earlier count stays.
    if (storageClassOf(album_.location()) == kStorageOnline)
        albumOnlineCount_ = static_cast<std::uint32_t>(std::max(0, album_.counter(1)))
            + static_cast<std::uint32_t>(std::max(0, album_.counter(2)));
    // The base setProperty is called directly so the pointer to album_ is stored without going
    // back through this class's album parsing.
    CVXLUiJob::setProperty(kPropertyAlbum, CVXLVariant(static_cast<const void*>(&album_)));
    setXferObject(&album_);
}

void CVXLMediaBrowseJob::setProperty(const CVXLString& name, const CVXLVariant& value)
{
    // While choosing a copy or move target, an album property is stored as given and does not
    // replace the browsed album.
    if (name == kPropertyAlbum && !isIn(&CVXLMediaBrowseJob::CopyTarget)
        && !isIn(&CVXLMediaBrowseJob::MoveTarget)) {
        CVXLAlbum album;
        if (albumOf(value, &album)) {
            takeAlbum(album);
            return;
        }
    }
    CVXLUiJob::setProperty(name, value);
}

void CVXLMediaBrowseJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutMediaBrowser, eventId, kMediaBrowseSignals);
}

void CVXLMediaBrowseJob::onUiRequest(std::int32_t code)
{
    // Works only while active. It scans the visible window from first to first + windowSize and
    // posts one refresh for the first modified element found.
    if (!isActive() || code != kUIRequestMediaChanged)
        return;
    // An element of the visible window changed in the manager's lists.
    const std::uint32_t first = layout_.first();
    for (std::uint32_t index = first; index < first + layout_.windowSize(); ++index) {
        CVXLElement* element = layout_.elementAt(static_cast<std::int32_t>(index));
        if (element && element->isModified()) {
            postSignal(kSignalRefresh);
            return;
        }
    }
}

void CVXLMediaBrowseJob::init()
{
    CVXLUiJob::init();
    // Each run starts from a fresh Run; mam_ stays null when there are no services.
    run_ = Run {};
    layout_.setOwner(this);
    layout_.setState(startState());
    layout_.clearElements();
    layout_.reset();
    mam_ = services() ? services()->mediaAccess() : nullptr;
    // The configured filter defaults to 3. Only 1, 2 or 3 is added; any other value commits the
    // filter without adding one.
    const std::int32_t configured = configNumber(kCfgInitialMediaFilterValue, 3);
    layout_.clearFilter();
    if (configured == 3 || configured == 1 || configured == 2)
        layout_.addFilter(static_cast<std::uint32_t>(configured));
    layout_.commitFilter();
    // The no-auto-select request is taken from the services once per run.
    run_.noAutoSelect = services() && services()->takeNoAutoSelect() ? 1 : 0;
    // The delete code depends on the album's location, so the album must already be set when init
    // runs.
    deleteRequest_.setRequestCode(deleteCode());
}

void CVXLMediaBrowseJob::startAsPicker()
{
    // A picker keeps the selection both on stop and on Back or Exit, and applies the layout's
    // one-shot filter.
    run_.releaseOnStop = 0;
    run_.clearSelectionOnExit = 0;
    layout_.applyOneShotFilter();
}

std::int32_t CVXLMediaBrowseJob::onFinished()
{
    // The base finishes first; its state is returned after the job's own resources are dropped.
    const std::int32_t state = CVXLUiJob::onFinished();
    releaseSelectionList();
    layout_.clearElements();
    uploadRequest_.reset();
    // The album is given before the start: a next run given none from the
    // pool must not open this one.
    album_ = CVXLAlbum();
    albumOnlineCount_ = 0;
    return state;
}

std::int32_t CVXLMediaBrowseJob::deleteCode() const
{
    // Online albums use the online delete code and phone or card albums the local one.
    return storageClassOf(album_.location()) == kStorageOnline ? kMediaDeleteOnlineItems
                                                               : kMediaDeleteLocalItems;
}

void CVXLMediaBrowseJob::dispatchReply(CVXLEvent* reply, std::int32_t signal)
{
    // lastResult_ is set before the synchronous dispatch so the handler that receives the signal
    // can read the reply's result.
    lastResult_ = reply->result();
    const CVXLSimpleEvent event(signal);
    dispatch(&event);
}

void CVXLMediaBrowseJob::onEvent(CVXLEvent* event)
{
    // A range given back cancelled still holds its items' uses.
    if ((event == &pageA_ || event == &pageB_) && event->kind() == kEventReply
        && event->result() == kResultCancelled && mam_) {
        giveBackAll(*static_cast<CMediaAccessQuery*>(event));
    }
    if (filterEvent(event) != 0) {
        // A filtered event may have been the last one outstanding, so the held stop is checked
        // here too.
        answerStopWhenIdle();
        return;
    }
    const std::int32_t code = event->effectiveCode();
    // Only the first stop is kept; later ones are dropped uncompleted. Traffic is cancelled. If an
    // album is open, stopping is set, the selection is cleared when releaseOnStop asks for it, the
    // elements are forgotten and the release is posted. With no open album the stop is answered as
    // soon as no reply is outstanding.
    if (code == kEventStop && event->kind() != kEventReply) {
        if (run_.stopEvent)
            return;
        run_.stopEvent = event;
        cancelMediaTraffic();
        if (run_.albumOpen && mam_) {
            run_.stopping = true;
            if (run_.releaseOnStop)
                clearSelection();
            layout_.clearElements();
            post(mam_, &stopRelease_);
        }
        answerStopWhenIdle();
        return;
    }
    // Events that are not replies are completed at once.
    if (event->kind() != kEventReply) {
        finishEvent(event);
        answerStopWhenIdle();
        return;
    }
    const std::int32_t result = event->result();
    const bool ok = result == kResultSucceeded;
    switch (code) {
    // When releaseOnStop is set, the release reply leads to stopEnd_ and stopping stays true until
    // kReplyEnd. Otherwise the stop sequence ends here.
    case kReplyReleaseOnStop:
        finishEvent(event);
        if (run_.releaseOnStop && mam_) {
            post(mam_, &stopEnd_);
            return;
        }
        run_.stopping = false;
        run_.albumOpen = 0;
        break;
    case kReplyEnd:
        finishEvent(event);
        run_.stopping = false;
        run_.albumOpen = 0;
        break;
    case kReplyEndAfterFilter:
        // The signal is dispatched before albumOpen is cleared, so its handler still sees the
        // album open.
        dispatchReply(event, kSignalHoldEnded);
        run_.albumOpen = 0;
        finishEvent(event);
        break;
    case kReplyOpen:
        dispatchReply(event, kSignalOpened);
        finishEvent(event);
        break;
    case kReplyOpenLocal:
        dispatchReply(event, kSignalOpenedLocal);
        finishEvent(event);
        break;
    case kReplyRange:
        // A range that stopped short (68) arrived all the same.
        if (!ok && result != kResultLastPage && rangeFailureIsEmpty()) {
            giveBackAll(*page_);
            dispatchReply(event, kSignalRange);
        } else {
            dispatchReply(event, ok || result == kResultLastPage ? kSignalRange : kSignalRangeFailed);
        }
        finishEvent(event);
        break;
    case kReplyRelease:
        dispatchReply(event, kSignalReleased);
        finishEvent(event);
        break;
    case kReplyUpload:
    case kReplySummary:
        // Upload and summary replies always signal success; takeUploadReply reads the real outcome
        // from lastResult_.
        dispatchReply(event, kSignalSucceeded);
        finishEvent(event);
        break;
    default:
        dispatchReply(event, ok ? kSignalSucceeded : kSignalFailed);
        finishEvent(event);
        break;
    }
    answerStopWhenIdle();
}

// The stop is answered once the release sequence is over and no request
// of the job is out.
void CVXLMediaBrowseJob::answerStopWhenIdle()
{
    // The stop is completed only once, and run_.stopEvent is cleared before completion.
    if (!run_.stopEvent || run_.stopping || outstandingReplies() > 0)
        return;
    CVXLEvent* stop = run_.stopEvent;
    run_.stopEvent = nullptr;
    finishEvent(stop);
}

void CVXLMediaBrowseJob::cancelMediaTraffic()
{
    if (mam_)
        cancelEventsWith(mam_);
    if (!services())
        return;
    // The local manager, the online manager and background upload are each cancelled when present.
    for (CVXLEventHandler* other :
        {services()->localMediaManager(), services()->onlineMediaManager(), services()->backgroundUpload()})
        if (other)
            cancelEventsWith(other);
}

void CVXLMediaBrowseJob::clearSelection()
{
    if (!mam_)
        return;
    mam_->clearAllSelections();
    mam_->resetSelectionFlag();
}

// The list of the selection handed out for a delete goes back to the manager.
void CVXLMediaBrowseJob::releaseSelectionList()
{
    // The list goes back only when both the list and the manager exist, but the pointer is cleared
    // either way.
    if (run_.selectionList && mam_)
        mam_->releaseItemList(run_.selectionList);
    run_.selectionList = nullptr;
}

void CVXLMediaBrowseJob::selectFocusedIfNeeded()
{
    // The focused item is selected only when auto-select is allowed, nothing is selected yet and
    // the whole-collection flag is not set.
    if (run_.noAutoSelect || !mam_ || mam_->countSelected() != 0 || mam_->selectionFlag())
        return;
    CVXLElement* focused = layout_.currentElement();
    CVXLMediaItem* item = focused ? focused->asMediaItem() : nullptr;
    if (item && !mam_->isSelected(*item))
        mam_->toggleSelection(*item);
}

void CVXLMediaBrowseJob::showOrUpdate()
{
    // showAnew forces a full show once, and later calls update the shown layout.
    if (run_.showAnew || !isLayoutShown()) {
        run_.showAnew = 0;
        showLayout();
    } else {
        updateLayout();
    }
}

CVXLHsmState CVXLMediaBrowseJob::finishWith(std::int32_t result)
{
    // Only Back and Exit clear the selection, and only when clearSelectionOnExit is set.
    if ((result == kEvBack || result == kEvExit) && run_.clearSelectionOnExit)
        clearSelection();
    return endJob(result);
}

void CVXLMediaBrowseJob::applyFilterToSelection()
{
    const std::uint32_t filter = layout_.filter();
    // With images and videos both allowed nothing is filtered out. Otherwise selected images or
    // videos the filter excludes are deselected; items of other MIME types stay selected.
    if (!mam_ || (filter & kMediaFilterImagesAndVideos) == kMediaFilterImagesAndVideos)
        return;
    CMediaSelection* list = mam_->getSelectedItems();
    for (CVXLMediaItem* item : list->items()) {
        const CVXLMediaRef* ref = item->mediaRef().get();
        const CVXLString type = ref ? ref->getMimeType() : CVXLString();
        const bool image = type.find("image/") == 0;
        const bool video = type.find("video/") == 0;
        if ((image && !(filter & kMediaFilterImages)) || (video && !(filter & kMediaFilterVideos)))
            if (mam_->isSelected(*item))
                mam_->toggleSelection(*item);
    }
    mam_->releaseItemList(list);
}

void CVXLMediaBrowseJob::assignFavorite()
{
    CVXLElement* focused = layout_.currentElement();
    CVXLMediaItem* item = focused ? focused->asMediaItem() : nullptr;
    const std::int32_t slot = property(kPropertyFavorite).toInt();
    // The slot must lie in [0, kFavoriteSlots) and an item must be focused. The favourite's name
    // is the item's title, or its name when the title is empty.
    if (!item || !services() || slot < 0 || slot >= kFavoriteSlots) {
        VXL_LOG_INFO("media browse: no favourite assigned (slot %d, %s)", static_cast<int>(slot),
            item ? "an item" : "no item focused");
        return;
    }
    services()->setFavorite(slot, item->id(), item->title().length() ? item->title() : item->name(),
        static_cast<std::int32_t>(CMediaSelection::packedLocationOf(*item)));
}

void CVXLMediaBrowseJob::startUpload()
{
    uploadRequest_.reset();
    uploadRequest_.setReplyCode(kReplyUpload);
    CVXLEventHandler* target = services() ? services()->backgroundUpload() : nullptr;
    // With the whole-collection flag the count is the album's filtered total, otherwise the
    // selected count. With no upload target, no manager or a count of 0, no request is sent and
    // success is posted at once.
    const bool whole = mam_ && mam_->selectionFlag();
    const std::uint32_t count = whole ? run_.total : (mam_ ? mam_->countSelected() : 0);
    if (!target || !mam_ || count == 0) {
        postSignal(kSignalSucceeded);
        return;
    }
    // The progress numbers are set before posting: total to the count and current to 0.
    services()->setPersistentNumber(kPersProgressTotal, count);
    services()->setPersistentNumber(kPersProgressCurrent, 0);
    uploadAlbumId_ = property(kPropertyAlbumId).toString();
    uploadRequest_.name = uploadAlbumId_;
    if (whole) {
        uploadRequest_.setWholeCollection(true);
        // A whole-collection upload names the filter and the album's store id instead of listing
        // items.
        uploadRequest_.words[0] = layout_.filter();
        uploadRequest_.words[1] = vxlLocationStoreId(album_.location());
    } else {
        uploadRequest_.addSelection(mam_->getSelectedItems());
    }
    post(target, &uploadRequest_);
}

void CVXLMediaBrowseJob::takeUploadReply()
{
    if (lastResult_ == kResultSucceeded) {
        // lastResult_ comes from the upload reply; flags[1] picks the notice for an item queued as
        // too large.
        showInfo(uploadRequest_.flags[1] ? kNoticeQueuedTooLarge : kNoticeQueued, 0, 1);
        clearSelection();
    } else if (lastResult_ == kResultCancelled) {
        showInfo(kNoticeUploadCancelled, 0, 1);
    } else {
        showError(lastResult_);
    }
    uploadRequest_.reset();
}

// The upload in flight, if any, is no longer waited for.
void CVXLMediaBrowseJob::cancelUpload()
{
    if (CVXLEventHandler* target = services() ? services()->backgroundUpload() : nullptr)
        cancelEventsWith(target);
}

CVXLStateHandler CVXLMediaBrowseJob::reloadState()
{
    return toState(&CVXLMediaBrowseJob::RefreshAlbum);
}

CVXLStateHandler CVXLMediaBrowseJob::deleteState()
{
    return toState(&CVXLMediaBrowseJob::Delete);
}

bool CVXLMediaBrowseJob::requestPage()
{
    // Returns true only when a range request was sent. e is the number of rows the window needs,
    // which is less than w near the end of the album.
    layout_.setStale(false);
    const std::uint32_t w = layout_.windowSize();
    const std::uint32_t first = layout_.first();
    if (first >= run_.total || !mam_)
        return false;
    const std::uint32_t e = std::min(w, run_.total - first);
    const std::uint32_t cached = layout_.cacheCount();
    const auto cacheFirst = static_cast<std::uint32_t>(layout_.cacheFirst());
    const std::uint32_t cacheEnd = cacheFirst + cached;
    if (cached == 0) {
        sendRange(static_cast<std::int32_t>(first), e);
        return true;
    }
    // A cache that already covers the window needs no request.
    if (cacheFirst <= first && cacheEnd >= first + e)
        return false;
    const std::uint32_t most = layout_.cacheMax();
    // When cache and window do not overlap, a small gap is filled so the cache stays contiguous;
    // otherwise only the window is fetched. For example, with w 12 and cacheMax 48 the bridge is
    // 12. For a cache of [0, 24) and first 30, the gap is 6, so rows 24 to 41 are asked for. With
    // first 60 the gap is 36 and rows 60 to 71 are asked for.
    const std::uint32_t bridge = std::min(w, most - std::min(most, w));
    if (cacheEnd < first || first + w < cacheFirst) {
        const bool windowBefore = first < cacheFirst;
        const std::uint32_t gap = windowBefore ? cacheFirst - (first + w) : first - cacheEnd;
        if (gap <= bridge) {
            if (windowBefore)
                sendRange(static_cast<std::int32_t>(first), cacheFirst - first);
            else
                sendRange(static_cast<std::int32_t>(cacheEnd), first + e - cacheEnd);
        } else {
            sendRange(static_cast<std::int32_t>(first), e);
        }
        return true;
    }
    // In an overlap, only the missing part before or after the cache is asked for.
    if (first < cacheFirst) {
        sendRange(static_cast<std::int32_t>(first), cacheFirst - first);
        return true;
    }
    if (cacheEnd < first + e) {
        sendRange(static_cast<std::int32_t>(cacheEnd), first + e - cacheEnd);
        return true;
    }
    return false;
}

void CVXLMediaBrowseJob::startDelete()
{
    // pendingFocus ends as the smallest index word among the deleted items, or -1 for a
    // whole-collection delete.
    run_.pendingFocus = -1;
    deleteRequest_.reset();
    deleteRequest_.setRequestCode(deleteCode());
    deleteRequest_.setMediaMask(static_cast<std::uint8_t>(layout_.filter()));
    // A whole-collection delete sends no item list and asks for a refresh instead. Otherwise the
    // selection list is kept in run_ until onFinished, and each item's favourites are removed
    // first.
    if (mam_ && mam_->selectionFlag()) {
        deleteRequest_.setRefresh(true);
    } else if (mam_) {
        run_.selectionList = mam_->getSelectedItems();
        for (const CVXLMediaItem* item : run_.selectionList->items()) {
            if (services())
                services()->removeFavorites(
                    item->id(), static_cast<std::int32_t>(CMediaSelection::packedLocationOf(*item)));
            const std::int32_t index = item->indexWord();
            if (run_.pendingFocus < 0 || index < run_.pendingFocus)
                run_.pendingFocus = index;
        }
        deleteRequest_.setSelection(run_.selectionList);
    }
    if (mam_)
        post(mam_, &deleteRequest_);
}

void CVXLMediaBrowseJob::openAlbum()
{
    // The selection is trimmed to the pending filter before the filter is committed, then the
    // album is opened by identifier with that mask.
    applyFilterToSelection();
    layout_.commitFilter();
    openRequest_.reset();
    openRequest_.setFileName(album_.identifier());
    openRequest_.setMediaMask(static_cast<std::uint8_t>(layout_.filter()));
    if (mam_)
        post(mam_, &openRequest_);
}

void CVXLMediaBrowseJob::refreshAlbum()
{
    // The online album's summary is the one its list gave: nothing to ask.
    postSignal(kSignalSucceeded);
}

void CVXLMediaBrowseJob::computeTotals()
{
    // The counts must be set before filteredTotal is read. Counter 2 goes first and counter 1
    // second, each floored at 0.
    layout_.setCounts(static_cast<std::uint32_t>(std::max(0, album_.counter(2))),
        static_cast<std::uint32_t>(std::max(0, album_.counter(1))));
    layout_.setAlbumName(album_.name());
    run_.total = layout_.filteredTotal();
}

CVXLHsmState CVXLMediaBrowseJob::resetAlbum()
{
    // All loaded elements are evicted before re-entering the reload state.
    evictAll();
    return transition(reloadState());
}

CVXLHsmState CVXLMediaBrowseJob::Initial(const CVXLEvent*)
{
    setState(&CVXLMediaBrowseJob::Root);
    return handled();
}

// Root takes whatever the substates leave. User actions that reach it are consumed without effect.
CVXLHsmState CVXLMediaBrowseJob::Root(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        // Setting showAnew makes the first show a full showLayout.
        run_.showAnew = 1;
        setState(&CVXLMediaBrowseJob::Start);
        return handled();
    case kSignalFailed:
    case kResumeExit:
    case kSignalKeyExit:
        return finishWith(kEvExit);
    case kResumeBack:
    case kSignalKeyBack:
    case kSignalBack:
        return finishWith(kEvBack);
    case kSignalRangeFailed:
        // An unexpected range failure shows the stored result as an error, then moves to
        // AfterError.
        showError(lastResult_);
        return transition(&CVXLMediaBrowseJob::AfterError);
    case kSignalRefresh:
        // A refresh that no substate takes is remembered in run_ for later.
        run_.refreshPending = 1;
        return handled();
    case kSignalRange:
        // A range no state waits for: its uses go back.
        giveBackAll(*page_);
        return handled();
    case kSignalPost:
    case kSignalCopy:
    case kSignalDelete:
    case kSignalMove:
    case kSignalPrint:
    case kSignalSelect:
    case kSignalSelectAll:
    case kSignalDeselectAll:
    case kSignalSendToContacts:
    case kSignalUpload:
    case kEvDone:
    case kSignalAlbumList:
    case kSignalAssign:
    case kSignalVoiceSend:
    case kSignalUpdate:
    case kSignalNext:
        return handled();
    }
    return super(&CVXLMediaBrowseJob::Working);
}

// Start moves straight into Loading and leaves for Browse once loading reports success.
CVXLHsmState CVXLMediaBrowseJob::Start(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLMediaBrowseJob::Loading);
        return handled();
    case kSignalSucceeded:
        return transition(&CVXLMediaBrowseJob::Browse);
    }
    return super(&CVXLMediaBrowseJob::Root);
}
