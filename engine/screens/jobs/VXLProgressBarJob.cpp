/*
 * Shows a progress bar in layout state 2 when Showing is entered and otherwise leaves the job's
 * owner to end it. Incoming events are finished unless the base filter takes them, and onFinished
 * releases the bar before the base finishes.
 */
#include "engine/screens/jobs/VXLProgressBarJob.h"

#include "engine/core/jobs/VXLEventCodes.h"

CVXLProgressBarJob::CVXLProgressBarJob()
    : CVXLUiJob(&CVXLProgressBarJob::Initial, kFirstExternalCode)
{
}

CVXLHsmState CVXLProgressBarJob::Initial(const CVXLEvent*)
{
    setState(&CVXLProgressBarJob::Showing);
    return handled();
}

CVXLHsmState CVXLProgressBarJob::Showing(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalEntry) {
        layout_.setState(kLayoutState);
        layout_.setOwner(this);
        showLayout();
        return handled();
    }
    return super(&CVXLProgressBarJob::Working);
}

void CVXLProgressBarJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) == 0)
        finishEvent(event);
}

std::int32_t CVXLProgressBarJob::onFinished()
{
    releaseLayout();
    return CVXLUiJob::onFinished();
}
