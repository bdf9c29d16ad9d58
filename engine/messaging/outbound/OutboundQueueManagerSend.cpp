/*
 * Drives sending from the outbound queue. postWakeUp posts the single wakeUp_ event to the manager
 * itself. When nothing else is in progress, onWakeUp either starts a send of the highest-priority
 * queued entry or starts a delete of an entry whose status, displaced flag or missing recipients
 * screen calls for one. A send first saves the state with its attempt counted, then hands the item
 * and audio file names to the sender. onSendResult updates, deletes or saves the entry, and
 * endSend reports failures and chooses between an immediate wake-up and the retry timer.
 * sendState_, sendItemNumber_ and currentIndex_ carry the step between these asynchronous calls.
 */
#include "engine/messaging/outbound/OutboundQueueManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/records/VXLInboundRequests.h"

#include <new>

void COutboundQueueManager::postWakeUp()
{
    // At most one wake-up is queued, because a busy wakeUp_ will already run. Nothing is posted
    // before the manager has started.
    if (!started_ || wakeUp_.isBusy())
        return;
    post(this, &wakeUp_, true);
}

void COutboundQueueManager::finishWakeUpIfPending()
{
    if (isInProgress(&wakeUp_))
        finishEvent(&wakeUp_);
}

void COutboundQueueManager::onWakeUp(CVXLEvent* event)
{
    pruneDeferred();
    bool sentCopyWaiting = false;
    for (CVXLEvent* waiting : deferred_)
        sentCopyWaiting = sentCopyWaiting || waiting->requestCode() == kEventSentCopyReceived;
    // Work starts only when no submit, send or delete step is running, the retry timer is not
    // armed, data communication is allowed, services report no activity, no sent copy is deferred
    // and no entry is with the sender.
    const bool idle = submitState_ == kSubmitIdle && sendState_ == kSendIdle && !retryTimer_.isBusy()
        && dataCommAllowed_ && services_ && services_->hasNoActivity() && !sentCopyWaiting
        && !sendRequest_.isBusy() && findSending() < 0;
    if (!idle)
        return finishEvent(event);
    int chosen = -1;
    bool chosenQueued = false;
    std::int32_t chosenPriority = 0;
    // Queued entries win only by strictly higher priority, so among equals the earliest index
    // stays. A delete candidate is taken only while nothing is chosen or a queued choice has
    // negative priority, and it then counts as priority 0. For example, a delete candidate at
    // index 0 and a queued entry of priority 0 at index 1 give the delete, while priority 3 gives
    // the send.
    for (std::uint32_t i = 0; i < count_; ++i) {
        const COutboundQueueEntry& e = entries_[i];
        const std::uint32_t status = e.status();
        if (status == 1 && !e.displaced) {
            // Without a sender, queued entries are passed over and only deletes can run.
            if (!sender_)
                continue;
            if (chosen < 0 || e.summary.priority > chosenPriority) {
                chosen = static_cast<int>(i);
                chosenQueued = true;
                chosenPriority = e.summary.priority;
            }
        } else if (status == 4 || (e.displaced && status != 2) || (status == 3 && !e.toRecipients)) {
            if (chosen < 0 || chosenPriority < 0) {
                chosen = static_cast<int>(i);
                chosenQueued = false;
                chosenPriority = 0;
            }
        }
    }
    if (chosen < 0) {
        // With nothing to do, the uploader gets a background wake-up that wants no reply.
        if (uploader_) {
            auto* wake = new CVXLEvent(kBackgroundWakeUp, -1);
            if (wake) {
                wake->setReplyWanted(false);
                post(uploader_, wake);
            }
        }
        return finishEvent(event);
    }
    const COutboundQueueEntry& e = entries_[chosen];
    if (chosenQueued)
        return startSend(chosen);
    // The wake-up stays pending until the delete has ended.
    startDelete(e.itemNumber, e.displaced != 0, DeleteCause::WakeUp);
}

void COutboundQueueManager::startSend(int index)
{
    COutboundQueueEntry& e = entries_[index];
    // The attempt is counted before the state is saved, so the count on disk includes this send.
    // onStateBeforeSend takes it back if the write fails.
    ++e.attempts;
    currentIndex_ = index;
    sendItemNumber_ = e.itemNumber;
    // The same reply code serves the writes before and after the send, and sendState_ marks this
    // one as before.
    sendState_ = kSendWritingBeforeSend;
    saveState(kReplyStateAfterSend);
}

void COutboundQueueManager::onStateBeforeSend(std::int32_t result)
{
    // The entry is found again by item number because the index it had before the write may no
    // longer hold it.
    const int index = findByItemNumber(sendItemNumber_);
    if (result != kResultSucceeded || index < 0) {
        VXL_LOG_FAILURE("outbound queue: %s not written before a send (%d)", kStateFileName, result);
        // Nothing went out: the attempt is not counted, or storage trouble
        // alone would use up the message's attempts.
        if (index >= 0 && entries_[index].attempts > 0)
            --entries_[index].attempts;
        return endSend(result != kResultSucceeded ? result : kResultFailed, CVXLString(), 0);
    }
    COutboundQueueEntry& e = entries_[index];
    sendRequest_.reset();
    sendRequest_.itemFile = itemFileName(e.itemNumber);
    sendRequest_.audioFile = e.summary.hasVoice ? audioFileName(e.itemNumber) : CVXLString();
    // From here findSending finds this entry. sendState_ goes idle while the sender works, and the
    // sending flag keeps onWakeUp from starting another send.
    e.sending = 1;
    currentIndex_ = -1;
    sendState_ = kSendIdle;
    refreshCounters();
    finishWakeUpIfPending();
    post(sender_.get(), &sendRequest_);
    runDeferred();
}

void COutboundQueueManager::onSendResult(CVXLEvent* event)
{
    auto* result = static_cast<COutboundSendResult*>(event);
    const int index = findSending();
    // The result, text and flags are copied before the event is finished.
    const std::int32_t code = event->result();
    const CVXLString text = event->resultText();
    const std::uint8_t permanent = result->permanent;
    const bool noMemory = result->noMemory != 0;
    finishEvent(event);
    if (index < 0) {
        VXL_LOG_INFO("outbound queue: a send result (%d) for no entry being sent", code);
        return;
    }
    COutboundQueueEntry& e = entries_[index];
    e.sending = 0;
    // currentIndex_ and sendItemNumber_ point at the entry for the state write and for endSend.
    currentIndex_ = index;
    sendItemNumber_ = e.itemNumber;
    resultCode_ = code;
    resultText_ = text;
    // An entry whose delete was asked for while it was sent goes now, whatever
    // the result: a failure is neither retried nor reported (a sent copy from
    // the relay says it went).
    if (e.displaced) {
        currentIndex_ = -1;
        return startDelete(e.itemNumber, true, DeleteCause::SendResult);
    }
    switch (code) {
    case kResultSucceeded:
        // A success is deleted at once, without the thread step, when sent messages are not kept
        // or the entry had no recipients screen. Otherwise it is flagged as kept and saved, and
        // onStateAfterResult only wakes the queue.
        if ((services_ && services_->deleteSentMessages()) || !e.toRecipients) {
            currentIndex_ = -1;
            return startDelete(e.itemNumber, false, DeleteCause::SendResult);
        }
        e.sentKept = 1;
        sendState_ = kSendWritingAfterResult;
        saveState(kReplyStateAfterSend);
        currentIndex_ = -1;
        refreshCounters();
        finishWakeUpIfPending();
        return;
    case kResultMediaNotResolved:
        // With attempts at the maximum the entry is not resent. The save ends in endSend with
        // kReasonMediaMissing.
        e.attempts = kMaxAttempts;
        sendState_ = kSendWritingAfterFailure;
        return saveState(kReplyStateAfterSend);
    case kResultNetworkNotice:
        // A network notice always marks the entry rejected, but only a permanent one also uses up
        // its attempts.
        e.rejected = 1;
        if (permanent)
            e.attempts = kMaxAttempts;
        sendState_ = kSendWritingAfterRejection;
        return saveState(kReplyStateAfterSend);
    case kResultChoiceDeclined:
        e.attempts = kMaxAttempts;
        e.rejected = 1;
        sendState_ = kSendWritingAfterRejection;
        return saveState(kReplyStateAfterSend);
    default:
        // As for a state write that failed before the send: the heap alone
        // must not use up the message's attempts.
        if (noMemory && e.attempts > 0)
            --e.attempts;
        // Other failures go straight to endSend with no reason, which arms the retry timer.
        return endSend(code, text, 0);
    }
}

void COutboundQueueManager::onStateAfterResult(std::int32_t result)
{
    // A failed write is only logged, and the outcome is reported all the same.
    if (result != kResultSucceeded)
        VXL_LOG_FAILURE("outbound queue: %s not written after a send (%d)", kStateFileName, result);
    const std::int32_t state = sendState_;
    if (state == kSendWritingAfterFailure)
        return endSend(resultCode_, resultText_, kReasonMediaMissing);
    if (state == kSendWritingAfterRejection)
        return endSend(resultCode_, resultText_, kReasonRefused);
    // A kept success ends here: the queue is idle again and is woken.
    sendState_ = kSendIdle;
    postWakeUp();
    runDeferred();
}

void COutboundQueueManager::endSend(std::int32_t result, const CVXLString& text, std::uint8_t reason)
{
    currentIndex_ = -1;
    sendState_ = kSendIdle;
    // A report is made only for an entry still held. Trace: after media not resolved, attempts
    // equal kMaxAttempts and the entry is not rejected, so the third branch reports
    // kReasonMediaMissing. A non-permanent notice leaves the entry rejected with attempts left, so
    // the second branch reports it.
    const int index = findByItemNumber(sendItemNumber_);
    if (index >= 0) {
        const COutboundQueueEntry& e = entries_[index];
        if (result == kResultMmsRelayStatus) {
            report(CFailedMessageReport::kKindRelay, e, kReasonRelay, text);
        } else if (reason == kReasonRefused && e.rejected) {
            // A refused message is deleted at the next wake-up: it is
            // reported, or it would vanish without a word.
            report(CFailedMessageReport::kKindOther, e, kReasonRefused, text);
        } else if (!e.rejected && !e.sending && e.attempts >= kMaxAttempts) {
            report(CFailedMessageReport::kKindOther, e, reason ? reason : kReasonAttemptsUsed, text);
        }
    }
    if (services_)
        services_->pushUIRequestCode(kUIRequestOutboxChanged);
    finishWakeUpIfPending();
    // The two permanent reasons wake the queue at once. Any other failure arms the timer unless it
    // is already busy, and the busy timer keeps onWakeUp from sending until it fires after
    // kRetryDelayMs.
    if (reason == kReasonMediaMissing || reason == kReasonRefused) {
        ++permanentFailures_;
        postWakeUp();
    } else {
        if (!retryTimer_.isBusy())
            postDelayed(&retryTimer_, kRetryDelayMs);
        ++transientFailures_;
    }
    refreshCounters();
    runDeferred();
}

void COutboundQueueManager::report(
    std::uint8_t kind, const COutboundQueueEntry& e, std::uint8_t reason, const CVXLString& text)
{
    VXL_LOG_INFO(
        "outbound queue: %s not sent (reason %u): \"%s\"", e.summary.messageId.c_str(), reason, text.c_str());
    // Without a producer, the failure is only logged.
    if (!producer_)
        return;
    // The entry stays in the outbox, shown with its status.
    auto* report = new CFailedMessageReport;
    if (report) {
        // push_back may throw bad_alloc. The report is then freed, and the failure is logged
        // below.
        try {
            report->records.push_back({e.summary.messageId, e.summary.recipients, e.summary.text,
                e.summary.createdTime, e.attempts, reason});
        } catch (const std::bad_alloc&) {
            delete report;
            report = nullptr;
        }
    }
    if (!report) {
        VXL_LOG_FAILURE("outbound queue: %s not reported: no memory", e.summary.messageId.c_str());
        return;
    }
    report->kind = kind;
    report->text = text;
    post(producer_, report);
}
