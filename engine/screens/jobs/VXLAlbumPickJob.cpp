/*
 * Lets the user pick an album from the Media Access Manager's album list, shown in a paged layout,
 * and create, rename or delete albums along the way. Layout actions become signals through
 * kAlbumPickSignals. Manager replies arrive in onEvent, which turns their result into a success,
 * failure or range signal and dispatches it to the hierarchical states. Start's substates open the
 * list, fetch the visible window one range at a time, and show the layout; Browse takes commands;
 * Work's children send changes and then refetch. Closing gives the manager its previous list back
 * before the owner is told, and a stop is answered only once the job has closed with no replies
 * out.
 */
#include "engine/screens/jobs/VXLAlbumPickJob.h"

#include "engine/access/MediaAccessManager.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLAlbum.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

using Pick = CVXLAlbumPickJob;

// Each layout action maps to the signal it posts; onLayoutAction refines kSignalUpdate further.
constexpr CVXLUiJob::ActionSignal kAlbumPickSignals[] = {
    {CVXLLayoutList::kSend, Pick::kSignalSend},
    {CVXLLayoutList::kDelete, Pick::kSignalDelete},
    {kLayoutActionUpdate, Pick::kSignalUpdate},
    {kLayoutActionBack, Pick::kSignalCloseBack},
    {kLayoutActionExit, Pick::kSignalCloseExit},
    {kLayoutActionContinue, Pick::kSignalContinue},
};

} // namespace

CVXLAlbumPickJob::CVXLAlbumPickJob()
    : CVXLUiJob(&CVXLAlbumPickJob::Initial, kFirstExternalCode)
{
}

CVXLAlbumPickJob::~CVXLAlbumPickJob()
{
    // The albums are the manager's: the layout only forgets them.
    layout_.clear();
}

void CVXLAlbumPickJob::onLayoutAction(std::uint32_t eventId)
{
    for (const CVXLUiJob::ActionSignal& entry : kAlbumPickSignals) {
        // The first entry whose list event id matches ends the search; an id that matches no entry
        // does nothing.
        if (layoutEventId(kLayoutList, entry.action) != eventId)
            continue;
        // An Update becomes create, rename, refetch or 0, and a 0 posts nothing.
        const std::int32_t signal = entry.signal == kSignalUpdate ? refineUpdate() : entry.signal;
        if (signal != 0)
            postSignal(signal);
        return;
    }
}

bool CVXLAlbumPickJob::isFetching()
{
    // True in the substates of Start that fetch or wait for ranges (FetchFirst, WaitFirst,
    // FirstWindow, Refetch, WaitMore, FetchMore, RefetchPending); false while the list is being
    // opened or while a change is sent under Work.
    return isIn(&CVXLAlbumPickJob::Start) && !isIn(&CVXLAlbumPickJob::OpenList)
        && !isIn(&CVXLAlbumPickJob::ListOpening) && !isIn(&CVXLAlbumPickJob::Work);
}

// Update says what changed: a typed album name creates, an edited name
// renames, a moved window fetches again.
std::int32_t CVXLAlbumPickJob::refineUpdate()
{
    CVXLListModel& list = layout_.list();
    if (isBrowsing()) {
        // A typed name creates an album only when the layout offers a new one; otherwise the name
        // is logged and the checks go on.
        if (layout_.albumName().isModified()) {
            if (layout_.offersNewAlbum())
                return kSignalCreate;
            VXL_LOG_INFO("album pick: a typed album name is not taken here");
        }
        const CVXLAlbum* focused = focusedAlbum();
        if (focused && focused->isModified())
            return kSignalRename;
    } else if (!isFetching()) {
        // Outside browsing, an Update counts only while fetching; otherwise it is dropped.
        return 0;
    }
    // A window that has not moved gives nothing. Committing it marks the move as seen, so the same
    // move does not refetch twice.
    if (!list.isChanged())
        return 0;
    list.commit();
    return kSignalRefetch;
}

void CVXLAlbumPickJob::init()
{
    CVXLUiJob::init();
    // Each run starts with fresh run state and an empty, reset layout owned by this job.
    run_ = Run {};
    layout_.clear();
    layout_.reset();
    layout_.setOwner(this);
    layout_.setState(startState());
    layout_.setAlbumCount(0);
    layout_.setBusy(false);
    layout_.setOffersNewAlbum(false);
    // Clearing and committing the name keeps refineUpdate from taking it as typed.
    layout_.albumName().setText(CVXLString());
    layout_.albumName().commit();
    // OpenList looks the manager up again on entry.
    mam_ = nullptr;
    // Before any change request is posted, the change requests read as failed and the resync reads
    // as succeeded.
    createRequest_.setResult(kResultFailed);
    renameRequest_.setResult(kResultFailed);
    deleteRequest_.setResult(kResultFailed);
    resyncRequest_.setResult(kResultSucceeded);
}

std::int32_t CVXLAlbumPickJob::onFinished()
{
    // After the base finish, the layout forgets its albums and the manager pointer is dropped.
    const std::int32_t state = CVXLUiJob::onFinished();
    layout_.clear();
    mam_ = nullptr;
    return state;
}

void CVXLAlbumPickJob::onEvent(CVXLEvent* event)
{
    // A filtered event still lets a held stop be answered.
    if (filterEvent(event) != 0) {
        answerStopWhenIdle();
        return;
    }
    const std::int32_t code = event->effectiveCode();
    // The first stop that is not a reply is held in run_.stopEvent and answered later; any further
    // stop is ignored while one is held.
    if (code == kEventStop && event->kind() != kEventReply) {
        if (run_.stopEvent)
            return;
        run_.stopEvent = event;
        // Unless the job is already closing or closed, the stop is played as an Exit so the job
        // goes through Closing.
        if (!isIn(&CVXLAlbumPickJob::Closing) && !isIn(&CVXLAlbumPickJob::Closed) && !run_.closed) {
            const CVXLSimpleEvent exit(kSignalCloseExit);
            dispatch(&exit);
        }
        answerStopWhenIdle();
        return;
    }
    // Events that are not replies carry no signal here; they are only finished.
    if (event->kind() != kEventReply) {
        finishEvent(event);
        answerStopWhenIdle();
        return;
    }
    lastResult_ = event->result();
    // A last page counts as success, and the default signal follows that result.
    const bool ok = lastResult_ == kResultSucceeded || lastResult_ == kResultLastPage;
    std::int32_t signal = ok ? kSignalSucceeded : kSignalFailed;
    switch (code) {
    case kReplyRange:
        // The reply is kept as the arrived range for mergeRange, and a last page stops the fetch
        // walk after this range.
        run_.arrived = static_cast<CMediaElementRequest*>(event);
        if (lastResult_ == kResultLastPage)
            run_.fetchStep = kFetchDone;
        signal = ok ? kSignalRange : kSignalFailed;
        break;
    case kReplyRestore:
        // A restore reply is dispatched under its own code, which Closing takes.
        signal = kReplyRestore;
        break;
    case kReplyResync:
        // A resync reply is only finished; no state waits for it.
        finishEvent(event);
        answerStopWhenIdle();
        return;
    default:
        break;
    }
    const CVXLSimpleEvent dispatched(signal);
    dispatch(&dispatched);
    // A range no state took: its album's use goes back.
    if (run_.arrived) {
        if (mam_ && run_.listOpen && run_.arrived->payloadAlbum())
            mam_->releaseElement(run_.arrived->data());
        run_.arrived->setPayloadAlbum(nullptr);
        run_.arrived = nullptr;
    }
    finishEvent(event);
    answerStopWhenIdle();
}

// The stop is answered once the job has closed and nothing of it is out.
void CVXLAlbumPickJob::answerStopWhenIdle()
{
    // A held stop, a closed job and no outstanding replies are all required. The stop is cleared
    // before it is finished, so it is finished only once.
    if (!run_.stopEvent || !run_.closed || outstandingReplies() > 0)
        return;
    CVXLEvent* stop = run_.stopEvent;
    run_.stopEvent = nullptr;
    finishEvent(stop);
}

void CVXLAlbumPickJob::cancelMediaTraffic()
{
    // Without services or a manager, nothing is cancelled.
    CMediaAccessManager* manager = services() ? services()->mediaAccess() : nullptr;
    if (manager)
        cancelEventsWith(manager);
}

CVXLAlbum* CVXLAlbumPickJob::focusedAlbum()
{
    CVXLElement* focused = layout_.currentElement();
    return focused ? focused->asType0() : nullptr;
}

// A list the server refused, or called off once the manager had it, left
// the manager on the album list all the same.
bool CVXLAlbumPickJob::listTaken() const
{
    return run_.listOpen || (run_.listAsked && mam_ && mam_->kind() == CMediaAccessManager::kAlbumList);
}

void CVXLAlbumPickJob::giveListBack()
{
    // Clearing listAsked first means listTaken stays true afterwards only if the list was opened.
    run_.listAsked = false;
    restoreRequest_.reset();
    post(mam_, &restoreRequest_);
}

void CVXLAlbumPickJob::forgetList()
{
    layout_.clear();
    // The manager releases its elements only when the list was opened.
    if (mam_ && run_.listOpen)
        mam_->releaseAll();
}

void CVXLAlbumPickJob::sendRange(CMediaElementRequest& request, std::int32_t index)
{
    // The request carries only the absolute index to fetch in its data; the album comes back in
    // its payload.
    request.reset();
    request.setPayloadAlbum(nullptr);
    request.setData(index);
    if (mam_)
        post(mam_, &request);
}

bool CVXLAlbumPickJob::fetchNext()
{
    CVXLListModel& list = layout_.list();
    const auto count = static_cast<std::int32_t>(layout_.albumCount());
    // fetchStep walks the layout's window. kFetchWindow rewinds to the first visible index and
    // sends it on rangeRequest_; each later step advances and alternates between
    // spareRangeRequest_ and rangeRequest_. Example, with the window at 10 and 25 albums: 10 goes
    // on rangeRequest_, 11 on the spare, 12 on rangeRequest_, and so on, until the cursor runs out
    // or reaches 25, which resets the walk and returns false.
    switch (run_.fetchStep) {
    case kFetchWindow:
        list.rewind();
        // A window with no cursor, or one starting at or past the album count, fetches nothing.
        if (!list.hasCursor() || list.cursorAbsolute() >= count)
            return false;
        sendRange(rangeRequest_, list.cursorAbsolute());
        run_.fetchStep = kFetchFirstFollow;
        return true;
    case kFetchFirstFollow:
    case kFetchSecondFollow:
        list.advance();
        if (!list.hasCursor() || list.cursorAbsolute() >= count) {
            run_.fetchStep = kFetchWindow;
            return false;
        }
        // The request not in flight goes next.
        if (run_.fetchStep == kFetchFirstFollow) {
            sendRange(spareRangeRequest_, list.cursorAbsolute());
            run_.fetchStep = kFetchSecondFollow;
        } else {
            sendRange(rangeRequest_, list.cursorAbsolute());
            run_.fetchStep = kFetchFirstFollow;
        }
        return true;
    default:
        // Any other step ends fetching and resets the walk to kFetchWindow.
        run_.fetchStep = kFetchWindow;
        return false;
    }
}

void CVXLAlbumPickJob::mergeRange()
{
    CMediaElementRequest* range = run_.arrived;
    // run_.arrived is cleared first, so the release in onEvent after dispatch skips this range.
    run_.arrived = nullptr;
    if (!range)
        return;
    CVXLAlbum* album = range->payloadAlbum();
    range->setPayloadAlbum(nullptr);
    if (!album)
        return;
    if (!layout_.addItem(album, range->data())) {
        // Outside the window (it moved meanwhile): not kept, not held.
        if (mam_)
            mam_->releaseElement(range->data());
        return;
    }
    // A preselected id, set by Rename, is focused once its album arrives and then forgotten, so
    // later ranges do not move the focus.
    if (run_.preselectedId.length() > 0 && album->identifier() == run_.preselectedId) {
        layout_.setCurrentElement(album);
        run_.preselectedId = CVXLString();
    }
}

CVXLHsmState CVXLAlbumPickJob::handOver(std::int32_t result)
{
    CVXLAlbum* album = focusedAlbum();
    // With no focused album nothing happens and the state stays as it is.
    if (!album)
        return handled();
    // The layout is released before the album is published as kPropertyAlbum and as the transfer
    // object, and then the owner is told the given result.
    releaseLayout();
    CVXLUiJob::setProperty(kPropertyAlbum, CVXLVariant(static_cast<const void*>(album)));
    setXferObject(album);
    notifyOwner(result);
    return transition(&CVXLAlbumPickJob::HandedOver);
}

CVXLHsmState CVXLAlbumPickJob::closeWith(std::int32_t kind)
{
    cancelMediaTraffic();
    // Media traffic is cancelled first; Exit closes with kEvExit and anything else with kEvBack,
    // leaving through Closing.
    return leaveThrough(kind == kSignalCloseExit ? kEvExit : kEvBack, &CVXLAlbumPickJob::Closing);
}

CVXLStateHandler CVXLAlbumPickJob::browseState()
{
    return toState(&CVXLAlbumPickJob::Browse);
}

CVXLHsmState CVXLAlbumPickJob::Initial(const CVXLEvent*)
{
    setState(&CVXLAlbumPickJob::Root);
    return handled();
}

CVXLHsmState CVXLAlbumPickJob::Root(const CVXLEvent* e)
{
    // Root catches back, exit and ranges for every state under it, so a range that arrives in a
    // state without its own case is still merged.
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLAlbumPickJob::Start);
        return handled();
    case kResumeBack:
    case kSignalCloseBack:
        return closeWith(kSignalCloseBack);
    case kResumeExit:
    case kSignalCloseExit:
        return closeWith(kSignalCloseExit);
    case kSignalRange:
        mergeRange();
        return handled();
    }
    return super(&CVXLAlbumPickJob::Working);
}

CVXLHsmState CVXLAlbumPickJob::Start(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLAlbumPickJob::OpenList);
        return handled();
    case kSignalSucceeded:
        // Success of the whole fetch goes to Browse.
        return transition(browseState());
    case kSignalFailed:
        // A failure drops any preselection and shows the error before Failed.
        run_.preselectedId = CVXLString();
        showError(lastResult_);
        return transition(&CVXLAlbumPickJob::Failed);
    case kResumeBack:
        run_.preselectedId = CVXLString();
        return transition(&CVXLAlbumPickJob::ToBrowse);
    }
    return super(&CVXLAlbumPickJob::Root);
}

CVXLHsmState CVXLAlbumPickJob::OpenList(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Without a manager the failure is posted rather than returned, so it arrives through
        // Start's kSignalFailed.
        mam_ = services() ? services()->mediaAccess() : nullptr;
        if (!mam_) {
            VXL_LOG_INFO("album pick: no Media Access Manager to list the albums");
            lastResult_ = kResultFailed;
            postSignal(kSignalFailed);
            return handled();
        }
        // Asked again after a refusal: the manager's own list goes back
        // first, or the album list would be taken for it.
        if (listTaken() && !restoreRequest_.isBusy())
            giveListBack();
        listRequest_.reset();
        post(mam_, &listRequest_);
        run_.listAsked = true;
        // kSignalNext moves on to ListOpening, which waits under Busy for the list reply.
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        return transition(&CVXLAlbumPickJob::ListOpening);
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::Busy(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startChild43();
        return handled();
    case kSignalExit:
        // The spinner goes; a child screen asked for meanwhile starts when it has.
        stopWaitChild();
        return handled();
    case kSignalInit:
        setState(&CVXLAlbumPickJob::ListOpening);
        return handled();
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::ListOpening(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSucceeded:
        run_.listOpen = true;
        // The list reply's getOwner value becomes the album count, with a negative value taken as
        // 0.
        layout_.setAlbumCount(
            static_cast<std::uint32_t>(listRequest_.getOwner() < 0 ? 0 : listRequest_.getOwner()));
        return transition(&CVXLAlbumPickJob::FetchFirst);
    case kSignalFailed:
        showError(lastResult_);
        // AfterError waits for the error's answer; a continue opens the list again.
        return transition(&CVXLAlbumPickJob::AfterError);
    }
    return super(&CVXLAlbumPickJob::Busy);
}

CVXLHsmState CVXLAlbumPickJob::FetchFirst(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Each step sends one range. With nothing to fetch, the layout is shown at once and
        // success is posted, which Start turns into Browse.
        if (fetchNext()) {
            postSignal(kSignalNext);
        } else {
            showLayout();
            postSignal(kSignalSucceeded);
        }
        return handled();
    case kSignalNext:
        return transition(&CVXLAlbumPickJob::WaitFirst);
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::WaitFirst(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRange:
        mergeRange();
        return transition(&CVXLAlbumPickJob::FirstWindow);
    case kSignalFailed:
        showError(lastResult_);
        return transition(&CVXLAlbumPickJob::AfterError);
    }
    return super(&CVXLAlbumPickJob::Busy);
}

CVXLHsmState CVXLAlbumPickJob::FirstWindow(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        // A single album of the online list is picked unseen.
        if (layout_.state() == 0 && layout_.albumCount() == 1 && focusedAlbum())
            return handOver(kEvAlbumPicked);
        if (fetchNext()) {
            // While more ranges are to come, the layout is shown busy and WaitMore collects them.
            layout_.setBusy(true);
            showLayout();
            return transition(&CVXLAlbumPickJob::WaitMore);
        }
        layout_.setBusy(false);
        // With nothing left to fetch, the posted success reaches Start, which moves to Browse.
        postSignal(kSignalSucceeded);
        showLayout();
        return handled();
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::Refetch(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // A refetch starts the walk over: the albums are forgotten and released, and the window is
        // committed so its current position is not taken as a move.
        run_.fetchStep = kFetchWindow;
        forgetList();
        layout_.list().commit();
        if (fetchNext()) {
            layout_.setBusy(true);
            postSignal(kSignalNext);
        } else {
            postSignal(kSignalSucceeded);
        }
        return handled();
    case kSignalRefetch:
        // A refetch asked here is posted again behind the signal already queued, so the state
        // reached next takes it.
        postSignal(kSignalRefetch);
        return handled();
    case kSignalNext:
        return transition(&CVXLAlbumPickJob::WaitMore);
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::WaitMore(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRange:
        mergeRange();
        return transition(&CVXLAlbumPickJob::FetchMore);
    case kSignalRefetch:
        // A refetch asked while a range is out waits in RefetchPending until that range is in.
        return transition(&CVXLAlbumPickJob::RefetchPending);
    }
    return super(&CVXLAlbumPickJob::Busy);
}

CVXLHsmState CVXLAlbumPickJob::FetchMore(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        if (fetchNext()) {
            postSignal(kSignalNext);
        } else {
            layout_.setBusy(false);
            postSignal(kSignalSucceeded);
        }
        return handled();
    case kSignalRefetch:
        // Reposted behind the queued signal, as in Refetch.
        postSignal(kSignalRefetch);
        return handled();
    case kSignalNext:
        return transition(&CVXLAlbumPickJob::WaitMore);
    }
    return super(&CVXLAlbumPickJob::Start);
}

CVXLHsmState CVXLAlbumPickJob::RefetchPending(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // The range in flight is merged before the walk restarts.
    case kSignalRange:
        mergeRange();
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Busy);
}

CVXLHsmState CVXLAlbumPickJob::commandInBrowse(std::int32_t signal)
{
    switch (signal) {
    case kSignalDelete:
        // Delete and Rename need a focused album; without one the command is ignored.
        return focusedAlbum() ? transition(&CVXLAlbumPickJob::Delete) : handled();
    case kSignalCreate:
        return transition(&CVXLAlbumPickJob::Create);
    case kSignalRefetch:
        return transition(&CVXLAlbumPickJob::Refetch);
    case kSignalRename:
        return focusedAlbum() ? transition(&CVXLAlbumPickJob::Rename) : handled();
    case kSignalContinue:
        // Continue and Send both hand the focused album over; they differ only in what the owner
        // is told.
        return handOver(kEvAlbumPicked);
    case kSignalSend:
        return handOver(kEvPickRecipients);
    }
    return super(&CVXLAlbumPickJob::Root);
}

CVXLHsmState CVXLAlbumPickJob::Browse(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    // Entering Browse clears the busy mark and refreshes the layout.
    if (s == kSignalEntry) {
        layout_.setBusy(false);
        updateLayout();
        return handled();
    }
    return commandInBrowse(s);
}

CVXLHsmState CVXLAlbumPickJob::HandedOver(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // When the owner's subflow ends either way, the layout is shown again and the list refetched,
    // because it was released at hand-over.
    case kResumeAfterSubflow:
    case kResumeAbandoned:
        showLayout();
        return transition(&CVXLAlbumPickJob::Refetch);
    case kSignalCloseBack:
    case kSignalCloseExit:
        // A key of the released list, sent before the user interface took
        // the release: the album handed over has answered it. A stop closes.
        if (!run_.stopEvent)
            return handled();
        break;
    }
    return super(&CVXLAlbumPickJob::Root);
}

CVXLHsmState CVXLAlbumPickJob::Work(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalFailed:
        // A network notice skips the error and refetches through ToBrowse.
        if (lastResult_ == kResultNetworkNotice)
            return transition(&CVXLAlbumPickJob::ToBrowse);
        showError(lastResult_);
        return transition(&CVXLAlbumPickJob::ErrorBack);
    case kChildBack:
        // A child's Back cancels what is out to the manager and refetches.
        cancelMediaTraffic();
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Busy);
}

CVXLHsmState CVXLAlbumPickJob::Create(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The layout forgets its albums before the change is sent; success refetches directly and
        // a failure refetches through ErrorBack.
        layout_.clear();
        createRequest_.reset();
        createRequest_.text = layout_.albumName().text();
        createRequest_.answer = CVXLString();
        if (mam_)
            post(mam_, &createRequest_);
        return handled();
    case kSignalExit:
        // On leaving, the name returns to its committed text; after success that text is the empty
        // one committed just before.
        layout_.albumName().setText(layout_.albumName().committedText());
        return handled();
    case kSignalSucceeded:
        layout_.albumName().setText(CVXLString());
        layout_.albumName().commit();
        // The count is raised locally before the refetch.
        layout_.setAlbumCount(layout_.albumCount() + 1);
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Work);
}

CVXLHsmState CVXLAlbumPickJob::Rename(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        CVXLAlbum* album = focusedAlbum();
        layout_.clear();
        renameRequest_.reset();
        renameRequest_.setPayloadAlbum(album);
        // The album's id is kept so that mergeRange focuses the album again after the refetch.
        run_.preselectedId = album ? album->identifier() : CVXLString();
        if (mam_)
            post(mam_, &renameRequest_);
        return handled();
    }
    case kSignalExit:
        // The request holds the album only while Rename is active.
        renameRequest_.setPayloadAlbum(nullptr);
        return handled();
    case kSignalSucceeded:
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Work);
}

CVXLHsmState CVXLAlbumPickJob::Delete(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry: {
        const CVXLAlbum* album = focusedAlbum();
        deleteRequest_.reset();
        // The id is read first because the focused album comes from the layout, which the next
        // step clears.
        deleteRequest_.text = album ? album->identifier() : CVXLString();
        layout_.clear();
        if (mam_)
            post(mam_, &deleteRequest_);
        return handled();
    }
    case kSignalSucceeded:
        // After a delete a resync is sent unless one is still busy; onEvent only finishes its
        // reply.
        if (mam_ && !resyncRequest_.isBusy()) {
            resyncRequest_.reset();
            post(mam_, &resyncRequest_);
        }
        // The count is lowered locally and never goes below 0.
        if (layout_.albumCount() > 0)
            layout_.setAlbumCount(layout_.albumCount() - 1);
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Work);
}

// The list was let go when the change was sent: it is fetched again.
CVXLHsmState CVXLAlbumPickJob::ErrorBack(const CVXLEvent* e)
{
    return childLeave(e, &CVXLAlbumPickJob::refetchAfterError, super(&CVXLAlbumPickJob::Root));
}

// Every answer to the error, its Exit too, fetches the list again.
CVXLHsmState CVXLAlbumPickJob::refetchAfterError(std::int32_t)
{
    return transition(&CVXLAlbumPickJob::Refetch);
}

CVXLHsmState CVXLAlbumPickJob::ToBrowse(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Posting Next defers the refetch to the next event instead of transitioning on entry.
        postSignal(kSignalNext);
        return handled();
    case kSignalNext:
        return transition(&CVXLAlbumPickJob::Refetch);
    }
    return super(&CVXLAlbumPickJob::Root);
}

CVXLHsmState CVXLAlbumPickJob::AfterError(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // A continue retries from OpenList, which first gives back a list the manager took.
    case kChildContinue:
        return transition(&CVXLAlbumPickJob::OpenList);
    case kSignalCloseBack:
        return closeWith(kSignalCloseBack);
    case kSignalCloseExit:
        return closeWith(kSignalCloseExit);
    }
    return super(&CVXLAlbumPickJob::Working);
}

CVXLHsmState CVXLAlbumPickJob::Failed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalCloseBack:
    case kSignalCloseExit:
        // Here either close key closes with Exit.
        return closeWith(kSignalCloseExit);
    }
    return super(&CVXLAlbumPickJob::Acknowledging);
}

// Leaving: the layout goes, and a list the manager took gives it its
// previous list back before the result is told.
CVXLHsmState CVXLAlbumPickJob::Closing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        releaseLayout();
        layout_.clear();
        // With the list taken and no restore out, Closing waits for the restore reply; otherwise
        // kSignalNext moves on at once.
        if (listTaken() && !restoreRequest_.isBusy()) {
            giveListBack();
        } else {
            postSignal(kSignalNext);
        }
        return handled();
    case kReplyRestore:
    case kSignalNext:
        run_.listOpen = false;
        run_.listAsked = false;
        // The close key is posted again according to the leave result, so Closed tells the owner
        // Back or Exit.
        postSignal(leaveResult() == kEvExit ? kSignalCloseExit : kSignalCloseBack);
        return transition(&CVXLAlbumPickJob::Closed);
    }
    return super(&CVXLAlbumPickJob::Leaving);
}

CVXLHsmState CVXLAlbumPickJob::Closed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalCloseBack:
    case kSignalCloseExit:
        // Setting closed lets answerStopWhenIdle finish a held stop; while a stop is held, the
        // owner is not told.
        run_.closed = true;
        if (!run_.stopEvent)
            notifyOwner(signalOf(e) == kSignalCloseBack ? kEvBack : kEvExit);
        return transition(&CVXLAlbumPickJob::Answered);
    }
    return super(&CVXLAlbumPickJob::Leaving);
}
