/*
 * Shows the spinner when it starts, passes the user's Back, Cancel or Exit to the parent without
 * ending, and ends with answer 10 when event 10 arrives.
 */
#include "engine/screens/jobs/VXLSpinnerJob.h"

void CVXLSpinnerJob::init()
{
    CVXLScreenJob::init();
    showOwnLayout();
}

void CVXLSpinnerJob::onLayoutAction(std::uint32_t eventId)
{
    const std::int32_t answer = answerOf(eventId);
    if (answer >= 0 && answer != kChildContinue)
        notifyOwner(answer);
}

int CVXLSpinnerJob::filterEvent(CVXLEvent* event)
{
    if (event->effectiveCode() != kEvDone)
        return CVXLScreenJob::filterEvent(event);
    finishEvent(event);
    answerAndEnd(kEvDone);
    return 1;
}
