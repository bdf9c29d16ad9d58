/*
 * Lists stored messages a window at a time, for a box, the outbound queue, the premium inbox or
 * one thread, and either hands the picked message to the program or acts on it. postReload sends a
 * window request to the handler requestTarget picks by layout state, and takeListReply loads what
 * came back. Delete, delete all, save and forward go out as requests whose answers lead back to
 * Loading or to CommandFailed. Change notices that arrive away from Listing only set
 * refreshPending, which Listing's entry turns into one reload. A stop from outside is held in
 * run_.heldStop until every request still out has come back.
 */
#include "engine/screens/jobs/VXLMessageListJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/store/VXLAddressee.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/messaging/threads/VXLThreadEntry.h"
#include "engine/screens/elements/VXLContactListElement.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

// Private signals of the job's own steps.
constexpr std::int32_t kSignalNothingToLoad = 14;
// Posted by ClosingDown's entry; the job ends only when it is dispatched.
constexpr std::int32_t kSignalClosed = 119;
// Another handler's change notice: unlike the reload a resend's answer asks,
// its change may come after the window out was read.
constexpr std::int32_t kSignalListChangeNoticed = 126;
// The queue's notice in a thread: most are a send state saved, which the
// shown rows take without the window being loaded again.
constexpr std::int32_t kSignalQueueChangeNoticed = 127;

// Box types 3 to 5 are the queued ones: such a record is deleted through the outbound queue, and
// is reloaded when the queue no longer holds it.
bool isPending(const CVXLMessageSummary& record)
{
    const std::uint32_t box = CVXLLayoutMessageList::boxTypeOf(record);
    return box >= 3 && box <= 5;
}

// The layout's events and the signals the job posts for them.
constexpr CVXLUiJob::ActionSignal kMessageListSignals[] = {
    {CVXLLayoutMessageList::kAssignMedia, kEvAssignMedia},
    {CVXLLayoutMessageList::kDelete, CVXLMessageListJob::kSignalDelete},
    {CVXLLayoutMessageList::kDeleteAll, CVXLMessageListJob::kSignalDeleteAll},
    {CVXLLayoutMessageList::kForward, kEvForward},
    {CVXLLayoutMessageList::kPrintMedia, kEvPrintMedia},
    {CVXLLayoutMessageList::kReply, kEvReply},
    {CVXLLayoutMessageList::kReplyAll, kEvReplyAll},
    {CVXLLayoutMessageList::kReplyToThread, kEvReplyToThread},
    {CVXLLayoutMessageList::kResend, CVXLMessageListJob::kSignalResend},
    {CVXLLayoutMessageList::kSaveMedia, kEvSaveMedia},
    {CVXLLayoutMessageList::kSaveMessage, CVXLMessageListJob::kSignalSaveMessage},
    {kLayoutActionUpdate, CVXLMessageListJob::kSignalUpdate},
    {CVXLLayoutMessageList::kView, kEvView},
    {CVXLLayoutMessageList::kViewMedia, kEvViewMedia},
    {kLayoutActionBack, CVXLMessageListJob::kSignalKeyBack},
    {kLayoutActionExit, CVXLMessageListJob::kSignalKeyExit},
};

} // namespace

// listMode is the box type sent with list requests and the kind given to a forward. startState is
// the layout state the job opens in; it also picks the job's request and notice handling.
CVXLMessageListJob::CVXLMessageListJob(int typeId, std::uint32_t listMode, std::uint32_t startState)
    : CVXLUiJob(&CVXLMessageListJob::Initial, kFirstExternalCode)
    , typeId_(typeId)
    , listMode_(listMode)
    , startState_(startState)
{
}

CVXLMessageListJob::~CVXLMessageListJob() = default;

void CVXLMessageListJob::init()
{
    CVXLUiJob::init();
    // The run's state is reset, so a reused job starts with nothing pending or held.
    run_ = Run {};
    layout_.releaseRecords();
    layout_.setOwner(this);
    layout_.setState(startState_);
    layout_.setMode(listMode_);
    layout_.reset();
    layout_.setMessageCount(0);
    layout_.setThreadTitle(CVXLString());
    if (services())
        services()->wireMessageService(service_);
    if (startState_ != CVXLLayoutMessageList::kThreadState)
        return;
    // The newest messages of the thread are at its end.
    run_.threadId = property(kPropertyThread).toString();
    CVXLThreadDB* threads = services() ? services()->threadDB() : nullptr;
    const CVXLThreadEntry* thread = threads ? threads->findThread(run_.threadId) : nullptr;
    if (thread) {
        // Example: a thread of 50 messages with a window of 20 starts at 30, showing 30..49; a
        // thread shorter than the window starts at 0.
        const std::int32_t length = layout_.list().length();
        const std::int32_t first = static_cast<std::int32_t>(thread->messages.count()) - length;
        layout_.list().setWindow(first > 0 ? first : 0, length);
        layout_.list().clear();
    }
}

std::int32_t CVXLMessageListJob::onFinished()
{
    const std::int32_t state = CVXLUiJob::onFinished();
    // Records are released after the base has finished.
    layout_.releaseRecords();
    return state;
}

void CVXLMessageListJob::onLayoutAction(std::uint32_t eventId)
{
    postActionSignal(kLayoutMessageList, eventId, kMessageListSignals);
}

void CVXLMessageListJob::onUiRequest(std::int32_t code)
{
    // Notices that arrive while the job is not active are dropped.
    if (!isActive())
        return;
    // The pending list shows the queue's changes, a box the store's; a
    // thread both, its queued messages read from the queue.
    const bool queue = code == kUiOutboxChanged;
    const bool store = code == kUiMessagesChanged || code == kUiMessagesChanged2;
    switch (startState_) {
    case CVXLLayoutMessageList::kPendingState:
        if (queue)
            postSignal(kSignalListChangeNoticed);
        break;
    case CVXLLayoutMessageList::kThreadState:
        if (queue)
            postSignal(kSignalQueueChangeNoticed);
        else if (store)
            postSignal(kSignalListChangeNoticed);
        break;
    default:
        if (store)
            postSignal(kSignalListChangeNoticed);
        break;
    }
}

void CVXLMessageListJob::onEvent(CVXLEvent* event)
{
    // A stop that is itself a reply does not take this path.
    if (event->effectiveCode() == kEventStop && event->kind() != kEventReply) {
        // Stopped from outside: the job's end frees the records a window is
        // filled into, so what is out is called off and the stop answered
        // once it has come back.
        run_.heldStop = event;
        // Closing down has cancelled them already: cancelled again, they
        // would be counted twice and the job left waiting.
        if (!isIn(&CVXLMessageListJob::ClosingDown) && !isIn(&CVXLMessageListJob::Ended))
            cancelRequestsOut();
        // When nothing is out, the stop is answered at once.
        return answerStopWhenIdle();
    }
    // A held stop is checked again after every event the filter takes.
    if (filterEvent(event) != 0)
        return answerStopWhenIdle();
    if (run_.heldStop) {
        // On the way out: an answer is only done with.
        finishEvent(event);
        return answerStopWhenIdle();
    }
    const std::int32_t code = event->effectiveCode();
    if (event->kind() == kEventReply) {
        const CVXLSimpleEvent success(kSignalSucceeded);
        const CVXLSimpleEvent failure(kSignalFailed);
        switch (code) {
        case kReplyList:
            // A failed window is Back.
            if (event->succeeded())
                dispatch(&success);
            else
                postSignal(kSignalKeyBack);
            break;
        case kReplyBack:
            postSignal(kSignalKeyBack);
            break;
        case kReplyResend: {
            // Out beside the other requests: its answer loads the entry's new
            // state and ends no state that waits on another.
            if (!event->succeeded())
                VXL_LOG_INFO("message list %d: resend answered %d", typeId_, event->result());
            const CVXLSimpleEvent reload(kSignalReload);
            dispatch(&reload);
            break;
        }
        case kReplyRowStates:
            // takeRowStates decides for itself whether the states still fit the shown rows.
            takeRowStates();
            break;
        case kReplyDelete:
        case kReplySave:
        case kReplyForward:
            if (!event->succeeded()) {
                VXL_LOG_INFO("message list %d: request answered %d", typeId_, event->result());
                // Kept for CommandFailed's message.
                run_.failedResult = event->result();
                run_.failedText = event->resultText();
            }
            dispatch(event->succeeded() ? &success : &failure);
            break;
        default:
            break;
        }
    } else if (code == kTimerWaiting) {
        // The spinner timer goes to Waiting, which starts the spinner.
        dispatch(event);
    }
    // Every event handled here is finished, replies included.
    finishEvent(event);
}

// Pending rows come from the outbound queue and premium rows from the premium inbox; every other
// state uses the job's own service. Without services the first two give null, and postReload then
// sends nothing.
CVXLEventHandler* CVXLMessageListJob::requestTarget()
{
    switch (layout_.state()) {
    case CVXLLayoutMessageList::kPendingState:
        return services() ? services()->outboundQueue() : nullptr;
    case CVXLLayoutMessageList::kPremiumState:
        return services() ? services()->premiumInbox() : nullptr;
    default:
        return &service_;
    }
}

bool CVXLMessageListJob::postReload()
{
    // A row-states answer still out predates this window; marked stale, it is dropped by
    // takeRowStates.
    run_.rowStatesStale = rowStatesRequest_.isBusy();
    run_.rowStatesAgain = false;
    layout_.releaseRecords();
    layout_.setLoading(true);
    CVXLListModel& list = layout_.list();
    // An empty window sends nothing, and Loading then shows the list as it is.
    if (list.length() <= 0)
        return false;
    list.clear();
    CVXLMessageSummary* records = layout_.records();
    CVXLEventHandler* target = requestTarget();
    if (!records || !target) {
        VXL_LOG_INFO(
            "message list %d: no %s for the window", typeId_, records ? "request target" : "records");
        return false;
    }
    // A negative first index is asked as 0, and the index asked is kept so takeListReply can check
    // it.
    const auto first = static_cast<std::uint32_t>(list.first() > 0 ? list.first() : 0);
    run_.askedFirst = first;
    // The request fills the layout's record array, which is recordCount entries long.
    const std::uint32_t length = layout_.recordCount();
    switch (layout_.state()) {
    case CVXLLayoutMessageList::kThreadState:
        threadRequest_.results.clear();
        threadRequest_.setTarget(records);
        threadRequest_.start = first;
        threadRequest_.size = length;
        threadRequest_.total = 0;
        threadRequest_.threadAddress = run_.threadId;
        threadRequest_.displayAddress = CVXLString();
        post(target, &threadRequest_);
        return true;
    case CVXLLayoutMessageList::kPendingState:
        outboxRequest_.offset = first;
        outboxRequest_.window = length;
        outboxRequest_.records.clear();
        // The queue fills records through one pointer per slot.
        for (std::uint32_t i = 0; i < length; ++i)
            outboxRequest_.records.push_back(&records[i]);
        outboxRequest_.filled = 0;
        outboxRequest_.total = 0;
        post(target, &outboxRequest_);
        return true;
    default:
        listRequest_.reset();
        listRequest_.start = first;
        listRequest_.size = length;
        listRequest_.count = length;
        listRequest_.boxType = listMode_;
        listRequest_.records = records;
        post(target, &listRequest_);
        return true;
    }
}

void CVXLMessageListJob::takeListReply()
{
    // Each kind reports its total and the number of rows filled in its own fields.
    std::uint32_t received = 0;
    if (layout_.state() == CVXLLayoutMessageList::kThreadState) {
        layout_.setMessageCount(threadRequest_.total);
        layout_.setThreadTitle(
            threadRequest_.displayAddress.length() > 0 ? threadRequest_.displayAddress : run_.threadId);
        received = static_cast<std::uint32_t>(threadRequest_.results.size());
    } else if (layout_.state() == CVXLLayoutMessageList::kPendingState) {
        layout_.setMessageCount(outboxRequest_.total);
        received = outboxRequest_.filled;
    } else {
        layout_.setMessageCount(listRequest_.total);
        received = listRequest_.filled;
    }
    // A window moved while it was out is not given the rows of another: it
    // is loaded again.
    const std::int32_t first = layout_.list().first();
    if (run_.askedFirst != static_cast<std::uint32_t>(first > 0 ? first : 0))
        received = 0;
    // Example: a window asked from 40 that now starts at 60 loads no rows.
    layout_.loadWindow(received);
    layout_.setLoading(false);
}

// True when the list's window had to move to fit the message count, for example after the count
// shrank; the cleared window is then loaded again from Listing.
bool CVXLMessageListJob::moveWindowInside()
{
    CVXLListModel& list = layout_.list();
    if (!list.moveWindowInside(layout_.messageCount()))
        return false;
    list.clear();
    return true;
}

void CVXLMessageListJob::showOrUpdate()
{
    layout_.setLoading(false);
    refreshLayout();
}

// The selected record's pointer and the title go to the program as properties before the owner is
// told.
void CVXLMessageListJob::tellProgram(std::int32_t signal)
{
    releaseLayout();
    setProperty(kPropertySummary, CVXLVariant(static_cast<const void*>(layout_.selectedRecord())));
    setProperty(kPropertyTitle, CVXLVariant(layout_.getTitle()));
    notifyOwner(signal);
}

CVXLHsmState CVXLMessageListJob::handOver(std::int32_t signal)
{
    tellProgram(signal);
    return transition(&CVXLMessageListJob::WaitingForProgram);
}

void CVXLMessageListJob::postDelete()
{
    CVXLMessageSummary* record = layout_.selectedRecord();
    if (!record)
        return;
    // The selection is saved so a failed delete can restore it. The record is then marked, and the
    // selection is moved before the marked rows while the request is out.
    run_.selectionBeforeDelete = layout_.selectedIndex();
    record->setMarkedForDeletion(true);
    layout_.setSelectedIndex(layout_.selectBeforeMarked());
    run_.pendingId = record->messageId();
    // A queued message is removed through the outbound queue; with no queue, nothing is posted.
    if (isPending(*record)) {
        itemRequest_.messageId = run_.pendingId;
        itemRequest_.kind = 0;
        itemRequest_.text = CVXLString();
        itemRequest_.displaced = 0;
        CVXLEventHandler* queue = services() ? services()->outboundQueue() : nullptr;
        if (queue)
            post(queue, &itemRequest_);
        return;
    }
    deleteRequest_.text = run_.pendingId;
    // In a thread the delete carries the thread id; in a box the key is empty.
    deleteRequest_.key
        = layout_.state() == CVXLLayoutMessageList::kThreadState ? run_.threadId : CVXLString();
    post(&service_, &deleteRequest_);
}

// Undoes the marks of a failed delete on every shown row and restores the selection.
void CVXLMessageListJob::unmarkDeleted()
{
    const CVXLListModel& list = layout_.list();
    for (std::int32_t i = 0; i < list.length(); ++i) {
        CVXLElement* item = list.itemAt(list.first() + i);
        if (CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr)
            record->setMarkedForDeletion(false);
    }
    layout_.setSelectedIndex(run_.selectionBeforeDelete);
}

void CVXLMessageListJob::postDeleteAll()
{
    run_.selectionBeforeDelete = layout_.selectedIndex();
    // Delete all names the thread when in a thread, and nothing when in a box.
    deleteAllRequest_.text
        = layout_.state() == CVXLLayoutMessageList::kThreadState ? run_.threadId : CVXLString();
    deleteAllRequest_.key = CVXLString();
    post(&service_, &deleteAllRequest_);
}

bool CVXLMessageListJob::postRowStates()
{
    // Only one request is out at a time: a notice that arrives while one is out asks for another
    // pass when it returns, and the caller stays in Listing.
    if (rowStatesRequest_.isBusy()) {
        run_.rowStatesAgain = true;
        return true;
    }
    // A message added or removed changes the thread's ids: the window is
    // loaded again.
    CVXLThreadDB* threads = services() ? services()->threadDB() : nullptr;
    const CVXLThreadEntry* thread = threads ? threads->findThread(run_.threadId) : nullptr;
    CVXLEventHandler* queue = services() ? services()->outboundQueue() : nullptr;
    const CVXLListModel& list = layout_.list();
    // No thread, no queue, a message count that differs from the thread's, or a negative first
    // index gives false, and the caller reloads the window.
    if (!thread || !queue || thread->messages.count() != layout_.messageCount() || list.first() < 0)
        return false;
    rowStates_.clear();
    rowStatesRequest_.records.clear();
    for (std::int32_t i = 0; i < list.length(); ++i) {
        CVXLElement* item = list.itemAt(list.first() + i);
        const CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
        const CVXLThreadMessageEntry* entry = thread->messageAt(list.first() + i);
        // Rows and thread entries run out together at the window's end. A row without an entry, an
        // entry without a row, or differing ids mean the thread changed.
        if (!record && !entry)
            break;
        if (!record || !entry || !(record->messageId() == entry->messageId))
            return false;
        // Each copy carries only the id. rowStates_ owns the copies, and the request holds
        // pointers to them until takeRowStates clears it.
        auto copy = std::make_unique<CVXLMessageSummary>();
        copy->setMessageId(record->messageId());
        // Left as it is for an id the queue does not hold.
        copy->setOutboundState(-1);
        rowStatesRequest_.records.push_back(copy.get());
        rowStates_.push_back(std::move(copy));
    }
    run_.rowStatesAgain = false;
    run_.rowStatesStale = false;
    post(queue, &rowStatesRequest_);
    return true;
}

void CVXLMessageListJob::takeRowStates()
{
    rowStatesRequest_.records.clear();
    // The flags are read and reset before any return, so a dropped answer leaves neither set.
    const bool again = run_.rowStatesAgain;
    const bool stale = run_.rowStatesStale;
    run_.rowStatesAgain = false;
    run_.rowStatesStale = false;
    // A window asked meanwhile has read the states itself.
    if (stale || layout_.isLoading())
        return;
    // Out of the list (a notice shown, the program asked): loaded on return.
    if (!isListing()) {
        run_.refreshPending = 1;
        return;
    }
    // Rows and answers are matched by position; a differing id reloads the window.
    bool changed = false;
    const CVXLListModel& list = layout_.list();
    for (std::int32_t i = 0; i < list.length(); ++i) {
        CVXLElement* item = list.itemAt(list.first() + i);
        CVXLMessageSummary* record = item ? item->asMessageSummary() : nullptr;
        const CVXLMessageSummary* state
            = i < static_cast<std::int32_t>(rowStates_.size()) ? rowStates_[i].get() : nullptr;
        if (!record && !state)
            break;
        if (!record || !state || !(state->messageId() == record->messageId()))
            return postSignal(kSignalListChangeNoticed);
        if (state->outboundState() < 0) {
            // A queued message the queue no longer holds is loaded afresh.
            if (isPending(*record))
                return postSignal(kSignalListChangeNoticed);
            continue;
        }
        // The layout is redrawn only when a state or value differs.
        changed = changed || record->outboundState() != state->outboundState()
            || record->outboundValue() != state->outboundValue();
        record->setOutboundState(state->outboundState());
        record->setOutboundValue(state->outboundValue());
    }
    if (changed)
        updateLayout();
    // A notice that came while this request was out starts another pass.
    if (again)
        postSignal(kSignalQueueChangeNoticed);
}

void CVXLMessageListJob::stopSpinner()
{
    // Only a spinner that is shown has a child to stop.
    if (!run_.spinnerShown)
        return;
    run_.spinnerShown = false;
    stopCurrentChild();
}

bool CVXLMessageListJob::requestsOut() const
{
    // All ten requests count, the row-states request included.
    for (const CVXLEvent* request : {static_cast<const CVXLEvent*>(&listRequest_),
             static_cast<const CVXLEvent*>(&threadRequest_), static_cast<const CVXLEvent*>(&outboxRequest_),
             static_cast<const CVXLEvent*>(&itemRequest_), static_cast<const CVXLEvent*>(&deleteRequest_),
             static_cast<const CVXLEvent*>(&deleteAllRequest_), static_cast<const CVXLEvent*>(&saveRequest_),
             static_cast<const CVXLEvent*>(&resendRequest_), static_cast<const CVXLEvent*>(&forwardRequest_),
             static_cast<const CVXLEvent*>(&rowStatesRequest_)}) {
        // A cancelled one is still with its receiver until it comes back.
        if (request->isBusy() || request->status() == kEventCancelledByPeer)
            return true;
    }
    return false;
}

void CVXLMessageListJob::cancelRequestsOut()
{
    if (!requestsOut())
        return;
    // Each handler once: a second cancel counts the same requests again,
    // and their answers would never make up the count waited for.
    CVXLEventHandler* target = requestTarget();
    CVXLEventHandler* queue = services() ? services()->outboundQueue() : nullptr;
    cancelEventsWith(&service_);
    // The target can be the job's own service or the queue itself; each distinct handler is
    // cancelled once.
    if (target != &service_)
        cancelEventsWith(target);
    if (queue != target)
        cancelEventsWith(queue);
}

void CVXLMessageListJob::answerStopWhenIdle()
{
    // Cleared before finishing, so the stop is answered only once.
    if (!run_.heldStop || requestsOut())
        return;
    CVXLEvent* stop = run_.heldStop;
    run_.heldStop = nullptr;
    finishEvent(stop);
}

CVXLHsmState CVXLMessageListJob::closeDown(std::int32_t result)
{
    releaseLayout();
    // What is still out is answered cancelled before the job ends.
    cancelRequestsOut();
    return leaveThrough(result, &CVXLMessageListJob::ClosingDown);
}

CVXLHsmState CVXLMessageListJob::leaveWith(std::int32_t result)
{
    // Going forward too waits for what is out: its records are freed at the end.
    if (result == kEvBack && property(kPropertyGoForward).toInt() != 0)
        return closeDown(kEvBackGoForward);
    return closeDown(result);
}

CVXLHsmState CVXLMessageListJob::Initial(const CVXLEvent*)
{
    setState(&CVXLMessageListJob::Top);
    return handled();
}

CVXLHsmState CVXLMessageListJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        // The job's own service is started as a child before the first window is asked from it.
        startChild(&service_);
        setState(&CVXLMessageListJob::Loading);
        return handled();
    case kResumeBack:
        // A program's Back goes through leaveWith, so go_forward can turn it into
        // kEvBackGoForward; Exit closes directly.
        return leaveWith(kEvBack);
    case kResumeExit:
        return closeDown(kEvExit);
    case kSignalReload:
    case kSignalListChangeNoticed:
    case kSignalQueueChangeNoticed:
        // Outside Listing, a reload or notice is only remembered; Listing's entry turns any number
        // of them into one reload.
        run_.refreshPending = 1;
        return handled();
    }
    return super(&CVXLMessageListJob::Working);
}

CVXLHsmState CVXLMessageListJob::Listing(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
        if (run_.refreshPending) {
            run_.refreshPending = 0;
            postSignal(kSignalReload);
        }
        return handled();
    case kEvAssignMedia:
    case kEvPrintMedia:
    case kEvSaveMedia:
    case kEvView:
    case kEvViewMedia:
        return handOver(s);
    case kEvReply:
    case kEvReplyAll:
    case kEvReplyToThread: {
        // Reply recipients are filled from the selected record, using the user's own identity and
        // the list's title; with no contact container or no selection, the program is told anyway.
        CVXLContactListElement* contacts = globalContactContainer();
        const CVXLMessageSummary* record = layout_.selectedRecord();
        if (contacts && record) {
            CVXLString own;
            if (services())
                services()->configString(kCfgUserIdentity, own);
            fillReplyRecipients(*contacts, *record, s, own, layout_.getTitle());
        }
        return handOver(s);
    }
    case kEvForward: {
        const COutboundQueueManager* queue = services() ? services()->outboundQueue() : nullptr;
        // A full queue shows a notice instead of forwarding.
        if (queue && queue->isFull())
            return transition(&CVXLMessageListJob::QueueFull);
        const CVXLMessageSummary* record = layout_.selectedRecord();
        // The forward request is filled now but posted only after the program's subflow returns,
        // in ForwardChosen. Its subject is the forward prefix followed by the message's subject.
        forwardRequest_.messageId = record ? record->messageId() : CVXLString();
        forwardRequest_.kind = listMode_;
        forwardRequest_.subject = screenText(kTextForwardPrefix);
        if (record)
            forwardRequest_.subject += record->subject();
        tellProgram(s);
        return transition(&CVXLMessageListJob::ForwardChosen);
    }
    case kSignalDelete:
        // Delete and save need a selected record; delete all does not.
        if (!layout_.selectedRecord())
            return handled();
        postDelete();
        return transition(&CVXLMessageListJob::Deleting);
    case kSignalDeleteAll:
        postDeleteAll();
        return transition(&CVXLMessageListJob::Deleting);
    case kSignalSaveMessage:
        if (!layout_.selectedRecord())
            return handled();
        postSave();
        return transition(&CVXLMessageListJob::CommandOut);
    case kSignalResend:
        postResend();
        // The resend runs beside everything else: its answer dispatches a reload, which Listing
        // takes.
        return handled();
    case kSignalUpdate:
        // Only a window that really moved is committed and reloaded.
        if (!layout_.list().isChanged())
            return handled();
        layout_.list().commit();
        return transition(&CVXLMessageListJob::Loading);
    case kSignalQueueChangeNoticed:
        // Row states that were sent or queued keep the list as it is; otherwise the whole window
        // is loaded again.
        if (postRowStates())
            return handled();
        return transition(&CVXLMessageListJob::Loading);
    case kSignalReload:
    case kSignalListChangeNoticed:
        return transition(&CVXLMessageListJob::Loading);
    }
    return super(&CVXLMessageListJob::Top);
}

CVXLHsmState CVXLMessageListJob::WaitingForProgram(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
    case kResumeAbandoned:
        // Either resume loads the window again.
        return transition(&CVXLMessageListJob::Loading);
    }
    return super(&CVXLMessageListJob::WaitingForResume);
}

CVXLHsmState CVXLMessageListJob::QueueFull(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        showInfo(kNoticeQueueFull, 0, 1);
        return handled();
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // Any answer to the notice redraws the layout and returns to the list.
        updateLayout();
        return transition(&CVXLMessageListJob::Listing);
    }
    return super(&CVXLMessageListJob::Top);
}

CVXLHsmState CVXLMessageListJob::ForwardChosen(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
        // Only a completed subflow sends the forward; an abandoned one returns to the list without
        // it.
        postForward();
        return transition(&CVXLMessageListJob::CommandOut);
    case kResumeAbandoned:
        showLayout();
        return transition(&CVXLMessageListJob::Listing);
    }
    return super(&CVXLMessageListJob::WaitingForProgram);
}

CVXLHsmState CVXLMessageListJob::Waiting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The spinner appears only if the wait outlasts kWaitBeforeSpinnerMs; leaving the wait
        // cancels the timer and stops any spinner shown.
        run_.spinnerShown = false;
        postDelayed(&timer_, kWaitBeforeSpinnerMs);
        return handled();
    case kSignalExit:
        cancelEvent(&timer_);
        stopSpinner();
        return handled();
    case kTimerWaiting:
        startChild43();
        run_.spinnerShown = true;
        return handled();
    }
    return super(&CVXLMessageListJob::Top);
}

CVXLHsmState CVXLMessageListJob::Loading(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // With no request sent, the list is shown as it stands.
        if (!postReload())
            postSignal(kSignalNothingToLoad);
        return handled();
    case kSignalSucceeded:
        // The answer is loaded first; moveWindowInside then checks the window against the new
        // count.
        takeListReply();
        if (moveWindowInside()) {
            // Loaded again from Listing: this answer is still being taken.
            run_.refreshPending = 1;
            return transition(&CVXLMessageListJob::Listing);
        }
        showOrUpdate();
        return transition(&CVXLMessageListJob::Listing);
    case kSignalNothingToLoad:
        showOrUpdate();
        return transition(&CVXLMessageListJob::Listing);
    case kSignalReload:
        // A resend's, asked before this window and answered before it is
        // read.
        return handled();
    case kSignalUpdate:
        // The window moved after it was asked for: loaded again once this
        // answer is taken.
        if (layout_.list().isChanged()) {
            layout_.list().commit();
            run_.refreshPending = 1;
        }
        return handled();
    case kSignalListChangeNoticed:
    case kSignalQueueChangeNoticed:
        // Its notice can overtake the answer of a window read before the
        // change: loaded again once, after the answer is shown.
        run_.refreshPending = 1;
        return handled();
    }
    return super(&CVXLMessageListJob::Waiting);
}

CVXLHsmState CVXLMessageListJob::CommandOut(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalSucceeded:
        // A command that succeeded reloads the window to show its effect.
        return transition(&CVXLMessageListJob::Loading);
    case kSignalFailed:
        return transition(&CVXLMessageListJob::CommandFailed);
    }
    return super(&CVXLMessageListJob::Waiting);
}

CVXLHsmState CVXLMessageListJob::Deleting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalFailed:
        // The marks and selection set before the request are undone first; success falls through
        // to CommandOut's reload.
        unmarkDeleted();
        return transition(&CVXLMessageListJob::CommandFailed);
    }
    return super(&CVXLMessageListJob::CommandOut);
}

CVXLHsmState CVXLMessageListJob::CommandFailed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        showResultError(run_.failedResult, run_.failedText);
        return handled();
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        // Nothing changed: the rows shown are still the list's.
        refreshLayout();
        return transition(&CVXLMessageListJob::Listing);
    }
    return super(&CVXLMessageListJob::Top);
}

CVXLHsmState CVXLMessageListJob::ClosingDown(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Taken once the cancelled requests are answered.
        postSignal(kSignalClosed);
        return handled();
    case kSignalClosed:
        // The owner is told leaveResult before the job ends.
        notifyOwner(leaveResult());
        return transition(&CVXLMessageListJob::Ended);
    case kResumeBack:
    case kResumeExit:
    case kSignalReload:
    case kSignalListChangeNoticed:
    case kSignalQueueChangeNoticed:
        // Already on the way out.
        return handled();
    }
    return super(&CVXLMessageListJob::Leaving);
}
