/*
 * Shows a failure event on an error screen and can walk the ids of its report, posting one resend
 * or delete to the outbound queue at a time. onReply moves to the next id after each success, or
 * stops at a refusal and shows its error, whose answer onSignal turns into the job's end.
 */
#include "engine/screens/jobs/VXLFailureJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/outbound/OutboundQueueManager.h"
#include "engine/records/FailedMessageReport.h"

void CVXLFailureJob::copyFailure(const CVXLEvent* failed)
{
    // Without an event the screen shows the generic failed code and no text.
    run_.code = failed ? failed->result() : kResultFailed;
    run_.text = failed ? failed->resultText() : CVXLString();
    run_.ids.clear();
    // Only a failed-message report carries ids; any other event leaves the list empty, so a walk
    // never starts for it.
    if (const auto* report = dynamic_cast<const CFailedMessageReport*>(failed)) {
        for (const CFailedMessageRecord& record : report->records)
            run_.ids.push_back(record.messageId);
        if (run_.text.length() == 0)
            run_.text = report->text;
        // The report's own result is success: the first message's reason is
        // the error it shows.
        if (run_.code == kResultSucceeded && !report->records.empty())
            run_.code = report->records.front().reason;
    }
}

void CVXLFailureJob::onStart()
{
    // Each run starts from a blank Run, so no ids or refusal carry over from an earlier run.
    run_ = Run {};
    copyFailure(static_cast<const CVXLEvent*>(
        dynamic_cast<CVXLEvent*>(static_cast<CVXLObject*>(property(kPropertyEvent).reference()))));
    layout_.setErrorCode(static_cast<std::uint32_t>(run_.code));
    if (run_.text.length() > 0)
        layout_.setErrorText(run_.text);
    layout_.setState(kLayoutState);
    present(&layout_);
}

void CVXLFailureJob::onScreenAction(std::uint32_t eventId)
{
    // Keys are ignored while a walk is under way or its refusal is shown; only the error's answer
    // ends the job then.
    if (run_.walk != Walk::None || run_.refused)
        return;
    // Only the low 16 bits name the action.
    switch (eventId & 0xFFFFu) {
    case kLayoutActionBack:
        endWith(kEvBack);
        return;
    case kLayoutActionExit:
        endWith(kEvExit);
        return;
    case kLayoutActionContinue:
        if (!retry_) {
            endWith(kEvBack);
            return;
        }
        if (run_.ids.empty()) {
            endWith(kEvExit);
            return;
        }
        startWalk(Walk::Resend);
        return;
    case kLayoutActionCancel: {
        CVXLScreenServices* screen = services();
        if (!screen || !screen->configOption53()) {
            endWith(kEvBack);
            return;
        }
        if (run_.ids.empty()) {
            endWith(kEvExit);
            return;
        }
        startWalk(Walk::Delete);
        return;
    }
    default:
        return;
    }
}

void CVXLFailureJob::startWalk(Walk walk)
{
    run_.walk = walk;
    run_.position = 0;
    postCurrent();
}

void CVXLFailureJob::postCurrent()
{
    CVXLScreenServices* screen = services();
    COutboundQueueManager* queue = screen ? screen->outboundQueue() : nullptr;
    if (!queue) {
        VXL_LOG_INFO("failure job: no outbound queue");
        run_.walk = Walk::None;
        run_.refused = true;
        showError(kResultFailed);
        return;
    }
    if (run_.walk == Walk::Resend) {
        resend_.messageId = run_.ids[run_.position];
        post(queue, &resend_);
    } else {
        delete_.messageId = run_.ids[run_.position];
        delete_.displaced = 0;
        post(queue, &delete_);
    }
}

void CVXLFailureJob::onReply(CVXLEvent* reply)
{
    // Finishing the reply clears its result: it is read first.
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    finishEvent(reply);
    // A held stop ends only once both requests are answered, since the queue writes into them
    // until then.
    if (stopHeld()) {
        if (!resend_.isBusy() && !delete_.isBusy())
            finishHeldStop();
        return;
    }
    // Replies to other requests, or arriving after the walk stopped, are finished and dropped.
    if ((reply != &resend_ && reply != &delete_) || run_.walk == Walk::None)
        return;
    if (result != kResultSucceeded) {
        VXL_LOG_INFO("failure job: %s of \"%s\" refused (%d)",
            run_.walk == Walk::Resend ? "resend" : "delete", run_.ids[run_.position].c_str(), result);
        run_.walk = Walk::None;
        run_.refused = true;
        showResultError(result, text);
        return;
    }
    // With three ids, the replies at positions 0 and 1 post the next id; the third ends the job.
    if (++run_.position < run_.ids.size()) {
        postCurrent();
        return;
    }
    const Walk walk = run_.walk;
    run_.walk = Walk::None;
    endWith(walk == Walk::Resend ? kEvDone : kEvExit);
}

void CVXLFailureJob::onSignal(std::int32_t signal)
{
    // Only signals from kChildContinue to kChildExit count, and only while a refusal is shown;
    // Exit maps to Exit, the rest to Back.
    if (!run_.refused || signal < kChildContinue || signal > kChildExit)
        return;
    run_.refused = false;
    endWith(signal == kChildExit ? kEvExit : kEvBack);
}

// The queue writes into a request until it answers: the stop waits for it.
bool CVXLFailureJob::onStop()
{
    run_.ids.clear();
    run_.walk = Walk::None;
    return resend_.isBusy() || delete_.isBusy();
}
