#include "engine/messaging/service/MessageServiceJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/messaging/threads/VXLThreadEntry.h"

#include <initializer_list>
#include <iterator>
#include <utility>

const CMessageServiceJob::Row CMessageServiceJob::kRequests[] = {
    {kInboundRequestOpen, &CMessageServiceJob::onOpen},
    {kInboundRequestRead, &CMessageServiceJob::onReadParts},
    {kInboundRequestNetworkMessage, &CMessageServiceJob::onInbound},
    {kInboundRequestMmsSend, &CMessageServiceJob::onInbound},
    {kInboundRequestMmboxStore, &CMessageServiceJob::onInbound},
    {kServiceRequestListWindow, &CMessageServiceJob::onListWindow},
    {kServiceRequestThreadList, &CMessageServiceJob::onThreadList},
    {kServiceRequestDeleteThread, &CMessageServiceJob::onDeleteThread},
    {kServiceRequestThreadWindow, &CMessageServiceJob::onThreadWindow},
    {kServiceRequestRemoveFromThread, &CMessageServiceJob::onRemoveFromThread},
    {kServiceRequestDeleteAll, &CMessageServiceJob::onDeleteAll},
    {kEventMessageItem, &CMessageServiceJob::onDeleteOne},
    {kEventCancelNotice, &CMessageServiceJob::onCancel},
};

const CMessageServiceJob::ReplyRow CMessageServiceJob::kReplies[] = {
    {kListRead, &CMessageServiceJob::onListRead},
    {kInboundListed, &CMessageServiceJob::onInboundListed},
    {kStoredRangeDone, &CMessageServiceJob::onStoredRangeDone},
    {kQueuedRangeDone, &CMessageServiceJob::onQueuedRangeDone},
    {kLatestStoredRead, &CMessageServiceJob::onLatestStoredRead},
    {kLatestRead, &CMessageServiceJob::onLatestRead},
    {kLatestFromQueue, &CMessageServiceJob::onLatestRead},
    {kThreadDeleted, &CMessageServiceJob::onThreadDeleted},
    {kQueueCleared, &CMessageServiceJob::onDeleteAllStep},
    {kAllThreadsDeleted, &CMessageServiceJob::onDeleteAllStep},
    {kStoreCleared, &CMessageServiceJob::onDeleteAllStep},
    {kRemovedFromThread, &CMessageServiceJob::onRemovedFromThread},
    {kRemovedDeleted, &CMessageServiceJob::onRemovedDeleted},
    {kThreadMessageDeleted, &CMessageServiceJob::onThreadMessageDeleted},
    {kOpened, &CMessageServiceJob::onOpened},
    {kPartRead, &CMessageServiceJob::onPartRead},
    {kSingleDeleted, &CMessageServiceJob::onSingleDeleted},
    {kBoxCounted, &CMessageServiceJob::onBoxCounted},
    {kBoxIdsListed, &CMessageServiceJob::onBoxIdsListed},
};

CMessageServiceJob::CMessageServiceJob()
{
    inboundList_.setReplyCode(kInboundListed);
    clearNewCounts_.setReplyWanted(false);
    for (CVXLEvent* member : members())
        member->setHeapAllocated(false);
}

CMessageServiceJob::~CMessageServiceJob() = default;

void CMessageServiceJob::onEvent(CVXLEvent* event)
{
    if (event == &stopEvent()) {
        // What is out points into this job and into the requests it holds:
        // it is called off, and the stop answered once it has come back.
        heldStop_ = event;
        cancelSentOut();
        return answerStopWhenIdle();
    }
    if (heldStop_) {
        // On the way out: a request is refused, an answer only done with.
        if (event->isRequest())
            event->setResult(kResultCancelled);
        finishEvent(event);
        return answerStopWhenIdle();
    }
    const std::int32_t code = event->effectiveCode();
    if (event->isRequest()) {
        for (const Row& row : kRequests) {
            if (row.code == code)
                return (this->*row.handler)(event);
        }
    } else {
        for (const ReplyRow& row : kReplies) {
            if (row.code != code)
                continue;
            // Finished before its step, which may post the same event again;
            // left in progress it would count as out for ever.
            const Returned reply {event, event->result(), event->resultText()};
            finishEvent(event);
            (this->*row.handler)(reply);
            // The steps of a request gone with its requester are back.
            if (waiting() && !sentOut())
                resume();
            return;
        }
    }
    // Start, stop and the requests it has nothing to do for (6, 8, 9, 15,
    // 21 among them) are finished at once; so are stray replies.
    if (event->isRequest())
        event->setResult(kResultSucceeded);
    finishEvent(event);
}

// ---------------------------------------------------------------- stop

std::array<CVXLEvent*, 20> CMessageServiceJob::members()
{
    return {&partsQuery_, &partRead_, &boxCount_, &boxIds_, &listRead_, &inboundList_, &storedRange_,
        &queuedRefresh_, &clearNewCounts_, &latestRead_, &latestStoredRead_, &latestRefresh_, &threadDelete_,
        &threadMessageDelete_, &threadRemove_, &removedDelete_, &storeDelete_, &queueClear_, &allThreads_,
        &storeWipe_};
}

bool CMessageServiceJob::sentOut()
{
    for (const CVXLEvent* member : members()) {
        // One that wants no answer never comes back to end a wait.
        if (!member->replyWanted())
            continue;
        // A cancelled one is still with its receiver until it comes back; a
        // request to itself that the job is serving stays in progress here.
        const CVXLEventStatus status = member->status();
        if (status == kEventCancelledByPeer || status == kEventQueued
            || (status == kEventInProgress && member->isRequest() && !isInProgress(member)))
            return true;
    }
    return false;
}

void CMessageServiceJob::cancelSentOut()
{
    if (!sentOut())
        return;
    CVXLEventHandler* const peers[] = {store_, inbound_, queue_, threadDB_};
    for (std::size_t i = 0; i < std::size(peers); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j)
            seen = seen || peers[j] == peers[i];
        if (peers[i] && !seen)
            cancelEventsWith(peers[i]);
    }
}

void CMessageServiceJob::answerStopWhenIdle()
{
    if (!heldStop_ || sentOut())
        return;
    answer(openRequest_, kResultCancelled);
    answer(readRequest_, kResultCancelled);
    answer(listRequest_, kResultCancelled);
    answer(windowRequest_, kResultCancelled);
    answer(threadListRequest_, kResultCancelled);
    answer(deleteThreadRequest_, kResultCancelled);
    answer(removeRequest_, kResultCancelled);
    answer(itemRequest_, kResultCancelled);
    answer(deleteAllRequest_, kResultCancelled);
    // A request it posted to itself answers back here first.
    if (sentOut())
        return;
    CVXLEvent* stop = heldStop_;
    heldStop_ = nullptr;
    finishEvent(stop);
}

// ---------------------------------------------------------------- helpers

bool CMessageServiceJob::isQueuedId(const CVXLString& id)
{
    return id.length() && id.c_str()[0] == 'o';
}

std::uint32_t CMessageServiceJob::now() const
{
    return services_ ? services_->nowSeconds() : 0;
}

CVXLThreadEntry* CMessageServiceJob::shownThread(const CVXLString& address) const
{
    if (!threadDB_ || !address.length())
        return nullptr;
    for (std::uint32_t i = 0; i < threadDB_->shownCount(); ++i) {
        CVXLThreadEntry* thread = threadDB_->shownAt(static_cast<int>(i));
        if (thread && thread->address == address)
            return thread;
    }
    return nullptr;
}

void CMessageServiceJob::refuse(CVXLEvent* request, const char* what)
{
    VXL_LOG_INFO("message service job: no %s for request %d", what, request->requestCode());
    request->setResult(kResultFailed);
    finishEvent(request);
}

bool CMessageServiceJob::postOrFail(
    CVXLEventHandler* target, CVXLEvent* event, CVXLEvent* request, const char* what)
{
    if (!target) {
        refuse(request, what);
        return false;
    }
    post(target, event);
    return true;
}

void CMessageServiceJob::forwardOrFail(CVXLEventHandler* target, CVXLEvent* request, const char* what)
{
    if (target)
        return forward(target, request);
    refuse(request, what);
}

// ---------------------------------------------------------------- list window

void CMessageServiceJob::onListWindow(CVXLEvent* event)
{
    auto* list = static_cast<CMessageListRequest*>(event);
    const bool local = list->boxType == kServiceBoxInbox || list->boxType == kServiceBoxPremium
        || list->boxType == kServiceBoxPremiumIds;
    listRequest_ = list;
    list->filled = 0;
    if (!local) {
        inboundList_.kind = list->boxType;
        inboundList_.size = list->size;
        inboundList_.summaries = list->records;
        inboundList_.start = list->start;
        inboundList_.count = 0;
        inboundList_.total = 0;
        inboundList_.idArray = nullptr;
        if (!postOrFail(inbound_, &inboundList_, event, "inbound manager"))
            listRequest_ = nullptr;
        return;
    }
    if (list->ids.count())
        return readListed();
    boxCount_.kind = list->boxType == kServiceBoxInbox ? 0 : 2;
    if (!postOrFail(store_, &boxCount_, event, "message store"))
        listRequest_ = nullptr;
}

void CMessageServiceJob::onBoxCounted(const Returned& reply)
{
    CMessageListRequest* list = listRequest_;
    if (!list)
        return;
    if (reply.result != kResultSucceeded)
        return answer(listRequest_, reply.result, reply.text);
    list->total = boxCount_.count;
    if (list->start >= boxCount_.count || list->size == 0)
        return answer(listRequest_, kResultSucceeded);
    boxIds_.kind = boxCount_.kind;
    boxIds_.start = list->start;
    boxIds_.size = boxCount_.count - list->start < list->size ? boxCount_.count - list->start : list->size;
    post(store_, &boxIds_);
}

void CMessageServiceJob::onBoxIdsListed(const Returned& reply)
{
    CMessageListRequest* list = listRequest_;
    if (!list)
        return;
    if (reply.result != kResultSucceeded)
        return answer(listRequest_, reply.result, reply.text);
    for (std::uint32_t i = 0; i < boxIds_.ids.count(); ++i)
        list->ids.insertAt(boxIds_.ids.at(static_cast<int>(i)), -1);
    readListed();
}

void CMessageServiceJob::readListed()
{
    CMessageListRequest* list = listRequest_;
    listIndex_ = 0;
    if (!list->ids.count() || list->size == 0)
        return answer(listRequest_, kResultSucceeded);
    if (!list->records) {
        VXL_LOG_INFO("message service job: a list window without records");
        return answer(listRequest_, kResultFailed);
    }
    if (!store_)
        return answer(listRequest_, kResultFailed);
    listRead_.mode = 4;
    listRead_.read.messageId = list->ids.at(0);
    post(store_, &listRead_);
}

void CMessageServiceJob::onListRead(const Returned& reply)
{
    CMessageListRequest* list = listRequest_;
    if (!list)
        return;
    if (reply.result != kResultSucceeded && reply.result != kResultDataComplete)
        return answer(listRequest_, reply.result, reply.text);
    list->records[listIndex_].fill(listRead_.read, now());
    ++listIndex_;
    ++list->filled;
    if (listIndex_ < list->size && listIndex_ < list->ids.count()) {
        listRead_.read.messageId = list->ids.at(static_cast<int>(listIndex_));
        return post(store_, &listRead_);
    }
    answer(listRequest_, kResultSucceeded);
}

void CMessageServiceJob::onInboundListed(const Returned& reply)
{
    CMessageListRequest* list = listRequest_;
    if (!list)
        return;
    list->filled = inboundList_.count;
    list->total = inboundList_.total;
    answer(listRequest_, reply.result, reply.text);
}

// ---------------------------------------------------------------- cancel

// Without it the inbound manager would go on filling the parts or media
// items of a request whose requester has let them go.
std::int32_t CMessageServiceJob::cancelCount(CVXLEventHandler* other)
{
    if (!other || !inbound_ || other == inbound_)
        return 0;
    return other->cancelEventsWith(inbound_);
}

// What the job has out at each peer is called off there, so a queued step
// of a cancelled request is never served: a thread window's queued run at
// the outbound queue and a thread delete at the thread database as much as
// a read at the store. A request that died with its requester is no longer
// in progress here: its slot lets go of it unanswered, and the next request
// waits until its steps are back, since they use the same member events.
void CMessageServiceJob::onCancel(CVXLEvent* event)
{
    const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(event)->cancelled();
    if (cancelled && !isInProgress(cancelled)) {
        // A thread window's stored run not yet taken would read into the
        // records of the request that is gone.
        if (windowRequest_ == cancelled)
            cancelEvent(&storedRange_);
        const auto forget = [cancelled](auto*& slot) {
            if (slot == cancelled)
                slot = nullptr;
        };
        forget(openRequest_);
        forget(readRequest_);
        forget(listRequest_);
        forget(windowRequest_);
        forget(threadListRequest_);
        forget(deleteThreadRequest_);
        forget(removeRequest_);
        forget(itemRequest_);
        forget(deleteAllRequest_);
    }
    const auto busy = [](std::initializer_list<CVXLEvent*> members) {
        for (const CVXLEvent* member : members) {
            if (member->isBusy())
                return true;
        }
        return false;
    };
    const std::pair<CVXLEventHandler*, bool> peers[] = {
        {store_,
            busy({&partsQuery_, &partRead_, &boxCount_, &boxIds_, &listRead_, &latestRead_,
                &latestStoredRead_, &storeDelete_, &storeWipe_})},
        {inbound_, busy({&inboundList_, &threadMessageDelete_})},
        {queue_,
            busy({&queuedRefresh_, &latestRefresh_, &threadMessageDelete_, &removedDelete_, &queueClear_})},
        {threadDB_, busy({&threadDelete_, &threadRemove_})},
    };
    for (std::size_t i = 0; i < std::size(peers); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j)
            seen = seen || (peers[j].first == peers[i].first && peers[j].second);
        if (peers[i].first && peers[i].second && !seen)
            cancelEventsWith(peers[i].first);
    }
    if (cancelled && !isInProgress(cancelled) && sentOut())
        setWaiting(true);
    finishEvent(event);
}
