/*
 * Deletes outbound queue entries for a received sent copy, a single-item delete or a delete-all,
 * and for deletes started by the send and wake-up paths. Each delete is a chain of asynchronous
 * steps. startDelete stores the item number, the thread choice and the cause in members that
 * onDeleteStep, onStateAfterDelete and endDelete read back, so only one delete may be in flight at
 * a time. An entry the sender still holds is only flagged displaced and left for its send result.
 * endDelete answers the held request, goes on with a delete-all and wakes the queue.
 */
#include "engine/messaging/outbound/OutboundQueueManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/records/VXLInboundRequests.h"

void COutboundQueueManager::onSentCopy(CVXLEvent* event)
{
    // When no entry has the copy's client id there is nothing to delete, and the event is simply
    // answered.
    const int index = findById(static_cast<CSentCopyReceivedEvent*>(event)->clientMessageId);
    if (index < 0)
        return finishEvent(event);
    // An entry still with the sender is only flagged, and the flag is saved. onSendResult deletes
    // it when the result arrives.
    if (entries_[index].sending) {
        entries_[index].displaced = 1;
        saveState(kReplyStateNoted);
        return finishEvent(event);
    }
    deleteRequest_ = event;
    startDelete(entries_[index].itemNumber, true, DeleteCause::SentCopy);
}

void COutboundQueueManager::onItemDelete(CVXLEvent* event)
{
    auto* request = static_cast<CMessageItemRequest*>(event);
    const int index = findById(request->messageId);
    // Unlike a sent copy, a delete for an unknown id is answered as a failed transaction.
    if (index < 0) {
        event->setResult(kResultTransactionFailed);
        return finishEvent(event);
    }
    COutboundQueueEntry& e = entries_[index];
    if (e.sending) {
        e.displaced = 1;
        // The requester learns that the entry was flagged rather than deleted yet.
        request->displaced = 1;
        saveState(kReplyStateNoted);
        refreshCounters();
        return finishEvent(event);
    }
    // The request carries the entry's displaced flag back to the requester. It is then held in
    // deleteRequest_ until endDelete answers it.
    request->displaced = e.displaced;
    deleteRequest_ = event;
    startDelete(e.itemNumber, true, DeleteCause::ItemRequest);
}

void COutboundQueueManager::onDeleteAll(CVXLEvent* event)
{
    deleteRequest_ = event;
    nextDeleteAll();
}

// Entries being sent are marked and go after their result.
void COutboundQueueManager::nextDeleteAll()
{
    // Each call deletes at most one entry, the first one not being sent. endDelete calls back here
    // while the request is still wanted, and the scan restarts at index 0 because the deleted
    // entry has left the array. Sending entries are flagged once, so the state is saved only when
    // a flag was newly set.
    bool marked = false;
    for (std::uint32_t i = 0; i < count_; ++i) {
        COutboundQueueEntry& e = entries_[i];
        if (!e.sending)
            return startDelete(e.itemNumber, true, DeleteCause::All);
        if (!e.displaced) {
            e.displaced = 1;
            marked = true;
        }
    }
    if (marked)
        saveState(kReplyStateNoted);
    // This is reached only when every remaining entry is being sent, or none is left.
    CVXLEvent* request = takeHeld(deleteRequest_);
    refreshCounters();
    if (request)
        finishEvent(request);
    postWakeUp();
    runDeferred();
}

// The thread database first (when asked), then "state.oq" without the entry,
// then its files: a cut anywhere leaves no entry without its item file.
void COutboundQueueManager::startDelete(std::uint32_t itemNumber, bool withThreads, DeleteCause cause)
{
    deleteItemNumber_ = itemNumber;
    deleteWithThreads_ = withThreads;
    deleteCause_ = cause;
    const int index = findByItemNumber(itemNumber);
    // The thread step runs only when it is asked for, a thread database exists and the entry is
    // still held. Its reply comes back to onDeleteStep as kReplyThreadRemove.
    if (withThreads && threads_ && index >= 0) {
        sendState_ = kSendWritingAfterResult;
        threadRemove_.reset();
        threadRemove_.messageId = entries_[index].summary.messageId;
        post(threads_, &threadRemove_);
        return;
    }
    sendState_ = kSendWritingAfterRemoval;
    removeEntry(itemNumber);
    saveState(kReplyStateAfterDelete);
}

void COutboundQueueManager::removeEntry(std::uint32_t itemNumber)
{
    const int index = findByItemNumber(itemNumber);
    if (index < 0)
        return;
    // Later entries shift down one slot, keeping their order. For example, with count 3, removing
    // index 1 copies entries[1] = entries[2], resets slot 2 and leaves count 2.
    for (std::uint32_t i = static_cast<std::uint32_t>(index); i + 1 < count_; ++i)
        entries_[i] = entries_[i + 1];
    entries_[--count_] = COutboundQueueEntry();
    // currentIndex_ follows its entry: with index 1 removed, 2 becomes 1, while 1 itself becomes
    // -1.
    if (currentIndex_ > index)
        --currentIndex_;
    else if (currentIndex_ == index)
        currentIndex_ = -1;
    refreshCounters();
}

void COutboundQueueManager::onDeleteStep(CVXLEvent* reply)
{
    // The thread step's result is not checked; the delete goes on either way.
    const std::int32_t code = reply->replyCode();
    finishEvent(reply);
    switch (code) {
    case kReplyThreadRemove:
        sendState_ = kSendWritingAfterRemoval;
        removeEntry(deleteItemNumber_);
        return saveState(kReplyStateAfterDelete);
    // After the item file, the audio file is deleted whatever the item delete returned. Any other
    // reply, such as the audio delete's, ends the delete.
    case kReplyDeleteItem:
        sendState_ = kSendDeletingAudio;
        return postFileDelete(audioFileName(deleteItemNumber_), kReplyDeleteAudio);
    default:
        return endDelete(nullptr);
    }
}

void COutboundQueueManager::onStateAfterDelete(std::int32_t result)
{
    if (services_)
        services_->pushUIRequestCode(kUIRequestOutboxChanged);
    if (result != kResultSucceeded) {
        // The old file still names the entry: its files stay with it.
        VXL_LOG_FAILURE("outbound queue: %s not written for a delete (%d); files of item %u kept",
            kStateFileName, result, deleteItemNumber_);
        return endDelete(nullptr);
    }
    // The files go only once the saved state no longer names the entry. The item file's reply
    // returns to onDeleteStep.
    sendState_ = kSendWritingAfterResult;
    postFileDelete(itemFileName(deleteItemNumber_), kReplyDeleteItem);
}

void COutboundQueueManager::endDelete(CVXLEvent*)
{
    sendState_ = kSendIdle;
    const DeleteCause cause = deleteCause_;
    if (services_)
        services_->pushUIRequestCode(kUIRequestMessagesChanged);
    // A cancelled delete-all stops after the entry it was deleting.
    if (cause == DeleteCause::All && stillWanted(deleteRequest_))
        return nextDeleteAll();
    CVXLEvent* request = takeHeld(deleteRequest_);
    // Deletes started by a wake-up or a send result answer no request here. A pending wake-up is
    // finished just below instead.
    if (request && cause != DeleteCause::WakeUp && cause != DeleteCause::SendResult)
        finishEvent(request);
    finishWakeUpIfPending();
    postWakeUp();
    runDeferred();
}
