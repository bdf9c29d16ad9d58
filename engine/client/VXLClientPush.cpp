#include "engine/client/VXLClient.h"

#include "engine/core/jobs/VXLResultCodes.h"

// The timer wakes the push step at the soonest of what it is asked for; it
// holds the hand-over when any of them did.
void CVXLClient::armPushTimer(std::uint32_t delay, bool holdsHandOver)
{
    const std::uint32_t now = getTickTime();
    if (pushTimer_.isBusy()) {
        pushTimerHoldsHandOver_ = pushTimerHoldsHandOver_ || holdsHandOver;
        const auto left = static_cast<std::int32_t>(pushTimerDue_ - now);
        if (left <= 0 || static_cast<std::uint32_t>(left) <= delay)
            return;
        cancelEvent(&pushTimer_);
    } else {
        pushTimerHoldsHandOver_ = holdsHandOver;
    }
    pushTimerDue_ = now + delay;
    postDelayed(&pushTimer_, delay);
}

// Nothing new is handed over once the shut-down has begun, nor before the
// timer that waited for the queue's load has run. A queue whose last save
// failed is written again first; the pushes are handed on from memory
// meanwhile. The first item not waiting out its retry time goes, and the
// timer wakes the step when the next waiting one is due.
void CVXLClient::processPendingPush()
{
    if (shutdownBegun_)
        return;
    if (!pushesStored_ && !pushTimer_.isBusy())
        wapPushQueue_.save();
    if (!wapPushQueue_.isLoaded()) {
        armPushTimer(kPushLoadWaitMs, true);
        return;
    }
    if (!settings_.isDataCommActive() || pushRequest_.isBusy()
        || (pushTimer_.isBusy() && pushTimerHoldsHandOver_) || !pushReceiver_)
        return;
    const std::uint32_t now = getTickTime();
    const CWapPushItem* item = wapPushQueue_.nextDue(now);
    if (!item) {
        const std::uint32_t wait = wapPushQueue_.nextWait(now);
        if (wait != CWapPushQueue::kNoWait)
            armPushTimer(wait);
        return;
    }
    wapPushQueue_.moveToHead(item);
    pushRequest_.pdu = item->pdu;
    pushRequest_.fetchNow = item->fetchNow;
    pushRequest_.attempts = item->attempts;
    pushRequest_.backAfterCrash = item->backAfterCrash;
    post(pushReceiver_, &pushRequest_);
}

// A hand-over cancelled by the shut-down leaves the head as it was: a clean
// stop does not count as a failed attempt. A failed one waits its retry time
// while the next item is tried.
void CVXLClient::pushHandled(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    pushRequest_.pdu.clear();
    producer_.deliverPushPayload(result);
    if (result == kResultSucceeded || result == kPushResultDropped) {
        wapPushQueue_.popHead(nullptr);
        processPendingPush();
        return;
    }
    if (result == kPushResultKeep || (result == kResultCancelled && shutdownBegun_))
        return;
    wapPushQueue_.retryHead(getTickTime(), kPushRetryMs);
    processPendingPush();
}
