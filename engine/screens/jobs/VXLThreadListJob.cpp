/*
 * Runs a conversation list as a state machine fed by its own message service job. Loading shows a
 * spinner and posts a window request, Listing shows the rows and turns keys into signals, Deleting
 * and DeleteFailed handle removal, WaitingForProgram waits for the program to come back, and
 * LeavingAfterReply waits for a fetch still out before ending. Layout actions map through a table
 * to signals, and message change requests post an update. An update that arrives while a request
 * is out is kept in run_.updateAfterAnswer and replayed when Listing is entered. items_ owns
 * copies of the reply's items, which the layout shows, and is cleared before every reload and at
 * the end of a run.
 */
#include "engine/screens/jobs/VXLThreadListJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/records/VXLMessageListItem.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

// Each row maps a layout action, matched together with the thread list layout type, to the signal
// onLayoutAction posts; the first match wins.
constexpr struct {
    std::uint32_t action;
    std::int32_t signal;
} kThreadListSignals[] = {
    {kLayoutActionContinue, CVXLThreadListJob::kSignalContinue},
    {kLayoutActionUpdate, CVXLThreadListJob::kSignalUpdate},
    {0x6D, CVXLThreadListJob::kSignalCompose},
    {0x6F, CVXLThreadListJob::kSignalDelete},
    {0x8A, CVXLThreadListJob::kSignalDeleteAll},
    {kLayoutActionBack, CVXLThreadListJob::kSignalKeyBack},
    {kLayoutActionExit, CVXLThreadListJob::kSignalKeyExit},
};

} // namespace

CVXLThreadListJob::CVXLThreadListJob()
    : CVXLUiJob(&CVXLThreadListJob::Initial, kFirstExternalCode)
{
    // The cancel notice is a member of the job, so it is marked as not heap-allocated.
    cancelNotice_.setHeapAllocated(false);
}

CVXLThreadListJob::~CVXLThreadListJob()
{
    clearItems();
}

void CVXLThreadListJob::init()
{
    CVXLUiJob::init();
    // Each run starts with nothing shown, the layout in state 0 and no rows, and the service job
    // is wired to the screen's message service before Top starts it.
    run_ = Run {};
    layout_.setOwner(this);
    layout_.setState(0);
    clearItems();
    layout_.reset();
    layout_.setItemCount(0);
    if (CVXLScreenServices* screen = services())
        screen->wireMessageService(service_);
}

// The replies come below the job's first external code: the base hands
// them to the machine.
void CVXLThreadListJob::onEvent(CVXLEvent* event)
{
    // Only events that filterEvent did not take, those from the first external code on, are
    // finished here.
    if (filterEvent(event) != 0)
        return;
    finishEvent(event);
}

std::int32_t CVXLThreadListJob::onFinished()
{
    const std::int32_t state = CVXLUiJob::onFinished();
    // Rows are dropped after the base ends the run, so the next run starts with none.
    clearItems();
    return state;
}

void CVXLThreadListJob::clearItems()
{
    // The layout lets go of the rows before items_ deletes them, so it never holds a deleted item.
    layout_.clear();
    items_.deleteAll();
}

void CVXLThreadListJob::onLayoutAction(std::uint32_t eventId)
{
    for (const auto& entry : kThreadListSignals) {
        // Actions compare as full ids that include the thread list layout type, so an action of
        // another layout posts nothing.
        if (layoutEventId(kLayoutThreadList, entry.action) == eventId) {
            postSignal(entry.signal);
            return;
        }
    }
}

void CVXLThreadListJob::onUiRequest(std::int32_t code)
{
    // Change requests are dropped while the job is not active.
    if (isActive() && (code == kUiMessagesChanged || code == kUiMessagesChanged2))
        postSignal(kSignalUpdate);
}

void CVXLThreadListJob::postList()
{
    // The two requests alternate: nextList_ flips 0, 1, 0, so each fetch takes the request the
    // previous fetch did not.
    CThreadListRequest& list = lists_[nextList_];
    nextList_ ^= 1;
    // A negative window start or length is sent as 0.
    list.start = static_cast<std::uint32_t>(layout_.list().first() > 0 ? layout_.list().first() : 0);
    list.size = static_cast<std::uint32_t>(layout_.list().length() > 0 ? layout_.list().length() : 0);
    list.total = 0;
    post(&service_, &list);
}

void CVXLThreadListJob::takeList(const CThreadListRequest& reply)
{
    // The window can reach past the last thread. With total 12, first 10 and 5 items in the reply,
    // left is 2, so only two rows are taken, as rows 10 and 11.
    clearItems();
    layout_.setItemCount(reply.total);
    const std::int64_t first = layout_.list().first();
    const std::int64_t left = static_cast<std::int64_t>(reply.total) - first;
    const std::int64_t take
        = left < static_cast<std::int64_t>(reply.items.count()) ? left : reply.items.count();
    for (std::int64_t i = 0; i < take; ++i) {
        const CVXLMessageListItem* from = reply.itemAt(static_cast<int>(i));
        // A missing item in the reply is skipped.
        auto* item = from ? new CVXLMessageListItem : nullptr;
        if (!item)
            continue;
        item->copyFrom(*from);
        // An item that items_ does not take is deleted here, since nothing else holds it.
        if (!items_.insertAt(item, -1)) {
            delete item;
            continue;
        }
        if (!layout_.addItem(item, static_cast<std::int32_t>(first + i)))
            VXL_LOG_INFO("thread list: thread %lld is outside the window", static_cast<long long>(first + i));
    }
}

bool CVXLThreadListJob::moveWindowInside()
{
    // When the total now ends before the window's start, the window is moved and the rows dropped;
    // Loading then sets an update so the moved window is fetched.
    if (!layout_.list().moveWindowInside(layout_.itemCount()))
        return false;
    clearItems();
    return true;
}

CVXLHsmState CVXLThreadListJob::Initial(const CVXLEvent*)
{
    setState(&CVXLThreadListJob::Top);
    return handled();
}

CVXLHsmState CVXLThreadListJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // The service job is started once per run here; later updates go straight to Loading.
    case kSignalInit:
        startChild(&service_);
        setState(&CVXLThreadListJob::Loading);
        return handled();
    case kSignalUpdate:
        return transition(&CVXLThreadListJob::Loading);
    case kReplyList:
    case kReplyDelete:
        // An answer nobody waits for any more.
        return handled();
    }
    // Every other signal falls to Working, which turns child answers and the leave keys into
    // leaving.
    return super(&CVXLThreadListJob::Working);
}

CVXLHsmState CVXLThreadListJob::Loading(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Entry clears any pending update, starts the spinner child and posts a window request.
        run_.updateAfterAnswer = false;
        startChild43();
        postList();
        return handled();
    case kSignalExit:
        // Any way out of Loading stops the current child, the spinner started on entry.
        stopCurrentChild();
        return handled();
    case kReplyList:
        // A failed fetch keeps the rows already held and goes on to the list.
        if (!e->succeeded()) {
            VXL_LOG_INFO("thread list: the window was answered %d", e->result());
            return transition(&CVXLThreadListJob::Listing);
        }
        takeList(*static_cast<const CThreadListRequest*>(e));
        if (moveWindowInside())
            run_.updateAfterAnswer = true;
        return transition(&CVXLThreadListJob::Listing);
    case kSignalUpdate:
        // The notice's change may have come after the service job read the
        // window, from a handler whose notice overtook that answer.
        run_.updateAfterAnswer = true;
        return handled();
    }
    // RequestOut makes Back, Cancel and Exit while the fetch is out wait for its answer before
    // leaving.
    return super(&CVXLThreadListJob::RequestOut);
}

CVXLHsmState CVXLThreadListJob::Listing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The first entry of a run shows the layout, and later entries update it.
        if (run_.shown) {
            updateLayout();
        } else {
            run_.shown = true;
            showLayout();
        }
        if (run_.updateAfterAnswer) {
            run_.updateAfterAnswer = false;
            postSignal(kSignalUpdate);
        }
        return handled();
    case kSignalContinue: {
        const CVXLMessageListItem* thread = layout_.selectedItem();
        // With no selection, or a thread without an id, the list is loaded again instead of
        // answering.
        if (!thread || thread->id().length() == 0)
            return transition(&CVXLThreadListJob::Loading);
        // The thread id is set before the answer is posted, so the program can read it when the
        // answer arrives.
        setProperty(kPropertyThread, CVXLVariant(thread->id()));
        notifyOwner(kEvDone);
        releaseLayout();
        run_.shown = false;
        return transition(&CVXLThreadListJob::WaitingForProgram);
    }
    case kSignalCompose:
        releaseLayout();
        run_.shown = false;
        notifyOwner(kEvCompose);
        return transition(&CVXLThreadListJob::WaitingForProgram);
    case kSignalDelete: {
        const CVXLMessageListItem* thread = layout_.selectedItem();
        if (!thread || thread->id().length() == 0)
            return handled();
        // One thread's id is sent as the text of the delete request.
        deleteRequest_.text = thread->id();
        deleteRequest_.key = CVXLString();
        post(&service_, &deleteRequest_);
        return transition(&CVXLThreadListJob::Deleting);
    }
    case kSignalDeleteAll:
        // Delete All posts the same request with an empty text.
        deleteRequest_.text = CVXLString();
        deleteRequest_.key = CVXLString();
        post(&service_, &deleteRequest_);
        return transition(&CVXLThreadListJob::Deleting);
    }
    return super(&CVXLThreadListJob::Top);
}

CVXLHsmState CVXLThreadListJob::WaitingForProgram(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // The program's return, or an abandoned subflow, loads the list again.
    case kResumeAfterSubflow:
    case kResumeAbandoned:
        return transition(&CVXLThreadListJob::Loading);
    case kSignalUpdate:
        // The program has the screen; its return loads the list anyway.
        return handled();
    }
    return super(&CVXLThreadListJob::WaitingForResume);
}

CVXLHsmState CVXLThreadListJob::Deleting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyDelete:
        // A successful delete loads the list again; a failed one shows the reply's error as a
        // child notice over the list.
        if (e->succeeded())
            return transition(&CVXLThreadListJob::Loading);
        VXL_LOG_INFO("thread list: a delete was answered %d", e->result());
        showEventError(*e);
        return transition(&CVXLThreadListJob::DeleteFailed);
    case kSignalUpdate:
        return handled();
    }
    return super(&CVXLThreadListJob::Top);
}

CVXLHsmState CVXLThreadListJob::DeleteFailed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // Continue, Back and Cancel of the error notice go back to the list; Exit falls through Top to
    // Working, which leaves.
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // The threads are as they were: the rows shown are still the list's.
        return transition(&CVXLThreadListJob::Listing);
    case kSignalUpdate:
        // Loaded on the way back.
        run_.updateAfterAnswer = true;
        return handled();
    }
    return super(&CVXLThreadListJob::Top);
}

CVXLHsmState CVXLThreadListJob::LeavingAfterReply(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The service job drops what it still asks of others for the fetch.
        if (!cancelNotice_.isBusy())
            post(&service_, &cancelNotice_);
        return handled();
    case kReplyList:
        // The fetch's answer ends the job with the result kept when leaving began.
        return endJob(leaveResult());
    case kSignalUpdate:
        return handled();
    }
    return super(&CVXLThreadListJob::Leaving);
}
