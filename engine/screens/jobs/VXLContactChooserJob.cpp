/*
 * Shows the contact chooser unless the has-contact property is 1, which ends the job at once with
 * Done; the layout's Back, Exit and Continue actions end the job with matching results.
 */
#include "engine/screens/jobs/VXLContactChooserJob.h"

void CVXLContactChooserJob::onStart()
{
    if (hasProperty(kPropertyHasContact) && property(kPropertyHasContact).toInt() == 1) {
        notifyOwner(kEvDone);
        return;
    }
    layout_.setState(0);
    layout_.setOwner(this);
    layout_.prepare();
    showAgain();
}

void CVXLContactChooserJob::showAgain()
{
    if (showAgain_ || !isLayoutShown()) {
        showAgain_ = false;
        showLayout();
    } else {
        updateLayout();
    }
}

void CVXLContactChooserJob::onSignal(std::int32_t signal)
{
    if (signal == kResumeAfterSubflow)
        showAgain();
}

void CVXLContactChooserJob::onScreenAction(std::uint32_t eventId)
{
    std::int32_t result;
    switch (eventId & 0xFFFFu) {
    case kLayoutActionBack:
        result = kEvBack;
        break;
    case kLayoutActionExit:
        result = kEvExit;
        break;
    case kLayoutActionContinue:
        result = kEvDone;
        break;
    default:
        return;
    }
    // Set before ending so that a later resume shows the layout anew instead of updating one that
    // was taken down.
    showAgain_ = true;
    endWith(result);
}
