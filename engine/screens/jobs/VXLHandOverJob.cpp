/*
 * Runs the work of a subclass through hooks. onEvent completes the start event and then calls
 * onStart, passes replies to onReply, and lets onStop keep a stop event in heldStop_ until
 * finishHeldStop. Running passes every signal at or above kSignalUser to onSignal. awaitingResume_
 * is set by endWith and cleared by a start or by kResumeAfterSubflow; while it is set, screen
 * actions are dropped.
 */
#include "engine/screens/jobs/VXLHandOverJob.h"

#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/screens/layouts/VXLLayout.h"

CVXLHandOverJob::CVXLHandOverJob()
    : CVXLUiJob(&CVXLHandOverJob::Initial, kFirstExternalCode)
{
}

CVXLHsmState CVXLHandOverJob::Initial(const CVXLEvent*)
{
    setState(&CVXLHandOverJob::Running);
    return handled();
}

CVXLHsmState CVXLHandOverJob::Running(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    if (s >= kSignalUser) {
        // Cleared before onSignal so the subclass's handling of the resume can take screen actions
        // again.
        if (s == kResumeAfterSubflow)
            awaitingResume_ = false;
        onSignal(s);
        return handled();
    }
    return super(&CVXLHandOverJob::Working);
}

void CVXLHandOverJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) != 0)
        return;
    if (event == &startEvent()) {
        finishEvent(event);
        awaitingResume_ = false;
        onStart();
        return;
    }
    if (event->kind() == kEventReply) {
        onReply(event);
        return;
    }
    if (event->effectiveCode() == kEventStop) {
        // A second stop while one is held is neither kept nor completed.
        if (heldStop_)
            return;
        if (onStop()) {
            heldStop_ = event;
            return;
        }
    }
    finishEvent(event);
}

void CVXLHandOverJob::onLayoutAction(std::uint32_t eventId)
{
    if (!awaitingResume_)
        onScreenAction(eventId);
}

void CVXLHandOverJob::finishHeldStop()
{
    CVXLEvent* stop = heldStop_;
    heldStop_ = nullptr;
    if (stop)
        finishEvent(stop);
}

std::int32_t CVXLHandOverJob::onFinished()
{
    heldStop_ = nullptr;
    return CVXLUiJob::onFinished();
}

void CVXLHandOverJob::present(CVXLLayout* layout)
{
    if (!layout)
        return;
    layout->setOwner(this);
    if (isLayoutShown())
        updateLayout();
    else
        showLayout();
}

void CVXLHandOverJob::endWith(std::int32_t result)
{
    releaseLayout();
    notifyOwner(result);
    awaitingResume_ = true;
}
