/*
 * Lists the storage locations as albums and fills in the image and video counts of each local
 * album before the list is shown. It asks the Local Media Manager one album at a time through the
 * single countRequest_. onEvent turns each reply to that request into a kReplyCounts signal for
 * the state machine. CountingAlbums stores the counts and asks for the next album, then shows the
 * list or picks the preselected album. Continue on a local album reads its counts again in
 * RereadingAlbum before the pick, which sets "album_summary", releases the list and notifies the
 * owner. A stop is held in run_.stopEvent until no reply is outstanding.
 */
#include "engine/screens/jobs/VXLPreselectedAlbumJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/media/VXLAlbum.h"
#include "engine/media/VXLMediaLocation.h"
#include "engine/screens/jobs/VXLMediaBrowseJob.h"
#include "engine/screens/services/VXLScreenServices.h"

#include <algorithm>

namespace {

using PreselectedJob = CVXLPreselectedAlbumJob;

// Each list action is paired with the job's own signal, and onLayoutAction posts the signal whose
// action matches the event id.
constexpr CVXLUiJob::ActionSignal kPreselectedAlbumSignals[] = {
    {kLayoutActionContinue, PreselectedJob::kSignalContinue},
    {kLayoutActionUpdate, PreselectedJob::kSignalUpdate},
    {kLayoutActionBack, PreselectedJob::kSignalKeyBack},
    {kLayoutActionExit, PreselectedJob::kSignalKeyExit},
};

// Guarded as the browse jobs guard the counts: one past the int range reads
// as none, and the two sum without overflow.
std::uint32_t countSum(const CVXLAlbum& album)
{
    // Each term is at most 2^31-1, so the sum is at most 2^32-2 and fits the uint32; a counter of
    // -5 adds 0.
    return static_cast<std::uint32_t>(std::max(0, album.counter(1)))
        + static_cast<std::uint32_t>(std::max(0, album.counter(2)));
}

// Counter 1 holds images and counter 2 videos; a count above 2^31-1 turns negative in the cast,
// which countSum then reads as 0.
void setCounts(CVXLAlbum& album, std::uint32_t images, std::uint32_t videos)
{
    album.setCounter(1, static_cast<std::int32_t>(images));
    album.setCounter(2, static_cast<std::int32_t>(videos));
}

} // namespace

CVXLPreselectedAlbumJob::CVXLPreselectedAlbumJob()
    : CVXLUiJob(&CVXLPreselectedAlbumJob::Initial, kFirstExternalCode)
{
}

// Each run starts with an empty Run, so no album pointer, stop or pending rebuild carries over
// from the last run.
void CVXLPreselectedAlbumJob::init()
{
    CVXLUiJob::init();
    run_ = Run {};
    layout_.reset();
    layout_.setOwner(this);
    // The online albums are left out only when "local_show_only" is exactly 1; any other value, or
    // none, keeps them.
    layout_.setOnlineSuppressed(property(kPropertyLocalOnly).toInt() == 1);
    layout_.setState(CVXLLayoutList::kStorageState);
}

void CVXLPreselectedAlbumJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutList, eventId, kPreselectedAlbumSignals);
}

void CVXLPreselectedAlbumJob::onUiRequest(std::int32_t code)
{
    // The rebuild is only recorded as pending outside AlbumListShown, which posts it again on its
    // entry, so a card change while counting restarts the walk once the counts are in.
    if (code == kUIRequestMemoryCardChanged && isActive())
        postSignal(kSignalRebuild);
}

std::int32_t CVXLPreselectedAlbumJob::onFinished()
{
    // The pointers are cleared after the base has finished, so nothing from this run is used by a
    // later one.
    const std::int32_t state = CVXLUiJob::onFinished();
    run_.counted = nullptr;
    run_.stopEvent = nullptr;
    return state;
}

void CVXLPreselectedAlbumJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0) {
        // A held stop is checked even for an event the base filter takes.
        answerStopWhenIdle();
        return;
    }
    if (event->kind() == kEventReply) {
        // The reply is done with before the walk posts the request again
        // for the next album; finishing it resets its result, so the result
        // goes with the counted event.
        const std::int32_t result = event->result();
        finishEvent(event);
        // Only the count request's reply becomes kReplyCounts, and not while a stop is held,
        // because the walk would post another request.
        if (event == &countRequest_ && !run_.stopEvent) {
            CVXLSimpleEvent counted(kReplyCounts);
            counted.setResult(result);
            dispatch(&counted);
        }
        answerStopWhenIdle();
        return;
    }
    if (event->effectiveCode() == kEventStop) {
        // Only the first stop is kept; it is finished by answerStopWhenIdle.
        if (run_.stopEvent)
            return;
        run_.stopEvent = event;
        // Requests still out with the Local Media Manager are called off, so that no further count
        // reply is waited for.
        if (CVXLEventHandler* local = services() ? services()->localMediaManager() : nullptr)
            cancelEventsWith(local);
        answerStopWhenIdle();
        return;
    }
    // Any other event is finished at once.
    finishEvent(event);
}

void CVXLPreselectedAlbumJob::answerStopWhenIdle()
{
    // The stop is answered only when no reply is outstanding. It is cleared before finishing, so a
    // second call cannot finish it twice.
    if (!run_.stopEvent || outstandingReplies() > 0)
        return;
    CVXLEvent* stop = run_.stopEvent;
    run_.stopEvent = nullptr;
    finishEvent(stop);
}

bool CVXLPreselectedAlbumJob::postCount(CVXLAlbum* album)
{
    CVXLEventHandler* local = services() ? services()->localMediaManager() : nullptr;
    // Without a manager the caller decides: countNext gives the album counts of 0, and
    // AlbumListShown picks it with the counts it has.
    if (!local) {
        VXL_LOG_INFO("album list: no Local Media Manager to count \"%s\"", album->name().c_str());
        return false;
    }
    // The one request is reused for each album, with its location and counts reset. The walk posts
    // the next album only after the reply, so at most one count is out.
    run_.counted = album;
    countRequest_.location() = CVXLMediaLocation(album->location());
    countRequest_.setFlags(kCountMask);
    countRequest_.imageCount = 0;
    countRequest_.videoCount = 0;
    post(local, &countRequest_);
    return true;
}

bool CVXLPreselectedAlbumJob::countNext()
{
    CVXLAlbum* album = nullptr;
    std::uint32_t location = 0;
    // The walk goes on from where it stopped, and restartEntries sets it back to the first entry.
    // Example: phone, online and card albums with no card give true for the phone album; after its
    // reply the online and card albums get 0 and 0 and the walk ends with false.
    while (layout_.nextEntry(&album, &location)) {
        const std::uint32_t storage = CVXLMediaBrowseJob::storageClassOf(location);
        const bool local = storage == CVXLMediaBrowseJob::kStoragePhone
            || (storage == CVXLMediaBrowseJob::kStorageCard
                && CVXLScreenServices::memoryCardPresent(services()));
        if (local && postCount(album))
            return true;
        setCounts(*album, 0, 0);
    }
    run_.counted = nullptr;
    return false;
}

void CVXLPreselectedAlbumJob::clearMediaElements()
{
    // Without a media access manager nothing is cleared.
    if (CMediaAccessManager* mam = services() ? services()->mediaAccess() : nullptr)
        mam->clearElements();
}

bool CVXLPreselectedAlbumJob::startCounting()
{
    // The media elements are cleared only when a count was actually asked for.
    layout_.restartEntries();
    if (!countNext())
        return false;
    clearMediaElements();
    return true;
}

CVXLHsmState CVXLPreselectedAlbumJob::countAll()
{
    // Chooses the same states as the init signal, but as a transition from a running state.
    return transition(startCounting() ? &CVXLPreselectedAlbumJob::CountingAlbums
                                      : &CVXLPreselectedAlbumJob::AlbumListShown);
}

CVXLHsmState CVXLPreselectedAlbumJob::pick(const CVXLVariant& album, std::uint32_t location)
{
    // The property is set before the list is released and the owner notified, so the owner finds
    // the album when the result arrives.
    CVXLUiJob::setProperty(kPropertyAlbum, album);
    releaseLayout();
    // Only online albums answer kEvOnlineAlbum; phone and card albums answer kEvLocalAlbum.
    notifyOwner(CVXLMediaBrowseJob::storageClassOf(location) == CVXLMediaBrowseJob::kStorageOnline
            ? kEvOnlineAlbum
            : kEvLocalAlbum);
    return transition(&CVXLPreselectedAlbumJob::AlbumPicked);
}

CVXLHsmState CVXLPreselectedAlbumJob::pickFocused(CVXLAlbum* album)
{
    // The focused album goes into the variant as a pointer.
    return pick(CVXLVariant(static_cast<const void*>(album)), album->location());
}

CVXLHsmState CVXLPreselectedAlbumJob::leaveWith(std::int32_t result)
{
    // Calls off a count still out before the list is released and the owner notified.
    if (CVXLEventHandler* local = services() ? services()->localMediaManager() : nullptr)
        cancelEventsWith(local);
    releaseLayout();
    notifyOwner(result);
    return transition(&CVXLPreselectedAlbumJob::Answered);
}

CVXLHsmState CVXLPreselectedAlbumJob::Initial(const CVXLEvent*)
{
    setState(&CVXLPreselectedAlbumJob::AlbumListTop);
    return handled();
}

CVXLHsmState CVXLPreselectedAlbumJob::AlbumListTop(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        // The first count starts on init; with nothing to count the list is shown at once.
        setState(startCounting() ? &CVXLPreselectedAlbumJob::CountingAlbums
                                 : &CVXLPreselectedAlbumJob::AlbumListShown);
        return handled();
    case kSignalKeyExit:
        return leaveWith(kEvExit);
    case kSignalRebuild:
        // Here the rebuild is only recorded; AlbumListShown handles it directly while shown.
        run_.refreshPending = true;
        return handled();
    }
    return super(&CVXLPreselectedAlbumJob::Working);
}

CVXLHsmState CVXLPreselectedAlbumJob::CountingAlbums(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyCounts: {
        // A failed count leaves the album's earlier counters in place.
        if (run_.counted && e->succeeded())
            setCounts(*run_.counted, countRequest_.imageCount, countRequest_.videoCount);
        if (countNext())
            return handled();
        const CVXLVariant preselected = property(kPropertyPreselected);
        CVXLAlbum album;
        // The preselected album is picked once and the property is set to 0, so the recount after
        // a resume does not pick it again.
        if (CVXLMediaBrowseJob::albumOf(preselected, &album)) {
            CVXLUiJob::setProperty(kPropertyPreselected, CVXLVariant(0));
            return pick(preselected, album.location());
        }
        return transition(&CVXLPreselectedAlbumJob::AlbumListShown);
    }
    // The list stays up while it is counted again (the card came or went,
    // the window moved): its Back is taken as on the counted list.
    case kSignalKeyBack:
        // During the first count the list is not shown, so Back does nothing until it is.
        return isLayoutShown() ? leaveWith(kEvBack) : handled();
    }
    return super(&CVXLPreselectedAlbumJob::AlbumListTop);
}

CVXLHsmState CVXLPreselectedAlbumJob::AlbumListShown(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        refreshLayout();
        if (run_.refreshPending) {
            run_.refreshPending = false;
            postSignal(kSignalRebuild);
        }
        return handled();
    case kSignalContinue: {
        CVXLElement* focused = layout_.currentElement();
        // Only a focused element that is an album acts on Continue; any other Continue is ignored.
        CVXLAlbum* album = focused ? focused->asType0() : nullptr;
        if (!album)
            return handled();
        const std::uint32_t storage = CVXLMediaBrowseJob::storageClassOf(album->location());
        // Online albums have no counts to read and are picked at once.
        if (storage == CVXLMediaBrowseJob::kStorageOnline)
            return pickFocused(album);
        if (storage == CVXLMediaBrowseJob::kStorageCard
            && !CVXLScreenServices::memoryCardPresent(services())) {
            // A card album whose card is gone gets counts of 0 and stays on the list without a
            // pick.
            setCounts(*album, 0, 0);
            return handled();
        }
        // The sum is saved so that RereadingAlbum can tell whether the album changed; if no count
        // can be asked for, the album is picked with the counts it has.
        run_.sumBefore = countSum(*album);
        if (!postCount(album))
            return pickFocused(album);
        return transition(&CVXLPreselectedAlbumJob::RereadingAlbum);
    }
    case kSignalUpdate:
        // Only a changed list is committed, refreshed and counted again; an unchanged Update is
        // ignored.
        if (!layout_.list().isChanged())
            return handled();
        layout_.list().commit();
        layout_.refresh();
        return countAll();
    case kSignalRebuild:
        layout_.refresh();
        return countAll();
    case kSignalKeyBack:
        return leaveWith(kEvBack);
    }
    return super(&CVXLPreselectedAlbumJob::AlbumListTop);
}

CVXLHsmState CVXLPreselectedAlbumJob::RereadingAlbum(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyCounts: {
        CVXLAlbum* album = run_.counted;
        run_.counted = nullptr;
        // With no album recorded there is nothing to pick, and the list is shown again.
        if (!album)
            return transition(&CVXLPreselectedAlbumJob::AlbumListShown);
        if (e->succeeded())
            setCounts(*album, countRequest_.imageCount, countRequest_.videoCount);
        // Example: 3 images and 2 videos before, 4 and 2 after, give sums of 5 and 6, so the media
        // elements are cleared; equal sums keep them.
        if (countSum(*album) != run_.sumBefore)
            clearMediaElements();
        return pickFocused(album);
    }
    }
    return super(&CVXLPreselectedAlbumJob::AlbumListTop);
}

CVXLHsmState CVXLPreselectedAlbumJob::AlbumPicked(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
        // Back from the subflow counts the whole list again, then shows it or asks for counts.
        return countAll();
    case kSignalContinue:
    case kSignalUpdate:
    case kSignalKeyBack:
    case kSignalKeyExit:
        // A key of the released list, sent before the user interface took
        // the release: the pick has been answered already.
        return handled();
    }
    return super(&CVXLPreselectedAlbumJob::AlbumListTop);
}
