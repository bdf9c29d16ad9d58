/*
 * Gives simple one-screen jobs their event handling and their notice keys. filterEvent restarts
 * the current child on a child answer and refreshes on a resume refresh, and onEvent finishes
 * whatever filterEvent left. answerKey maps a layout action to a child answer and hands it to
 * answerAndEnd, which releases the layout, posts the answer to the parent and stops, in that
 * order.
 */
#include "engine/screens/jobs/VXLScreenJob.h"

#include "engine/screens/layouts/VXLLayout.h"

void CVXLScreenJob::onEvent(CVXLEvent* event)
{
    if (filterEvent(event) == 0)
        finishEvent(event);
}

int CVXLScreenJob::filterEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // A child answer (Continue to Exit) restarts the current child, and the 0 returned lets
    // onEvent finish the event.
    if (code >= kChildContinue && code <= kChildExit) {
        startCurrentChild();
        return 0;
    }
    if (code == kResumeRefresh) {
        onRefresh();
        finishEvent(event);
        return 1;
    }
    return 0;
}

std::int32_t CVXLScreenJob::answerOf(std::uint32_t eventId)
{
    // Only the low 16 bits name the action, so the same key gives the same answer whatever layout
    // type the high bits carry.
    switch (eventId & 0xFFFFu) {
    case kLayoutActionContinue:
        return kChildContinue;
    case kLayoutActionBack:
        return kChildBack;
    case kLayoutActionCancel:
        return kChildCancel;
    case kLayoutActionExit:
        return kChildExit;
    default:
        return -1;
    }
}

// A notice ending (answered, or taken down) answers no key: a second key can
// come before the user interface took the release.
void CVXLScreenJob::answerKey(std::uint32_t eventId)
{
    if (stopRequested())
        return;
    const std::int32_t answer = answerOf(eventId);
    if (answer >= 0)
        answerAndEnd(answer);
}

void CVXLScreenJob::showOwnLayout()
{
    if (CVXLLayout* layout = getLayout()) {
        layout->setOwner(this);
        showLayout();
    }
}

void CVXLScreenJob::answerAndEnd(std::int32_t answer)
{
    releaseLayout();
    notifyOwner(answer);
    stop();
}
