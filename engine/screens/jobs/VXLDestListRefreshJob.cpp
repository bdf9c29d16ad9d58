#include "engine/screens/jobs/VXLDestListRefreshJob.h"

#include "engine/screens/services/VXLScreenServices.h"

CVXLDestListRefreshJob::CVXLDestListRefreshJob()
    : CVXLUiJob(&CVXLDestListRefreshJob::Initial, kFirstExternalCode)
{
}

void CVXLDestListRefreshJob::init()
{
    registration_.takeVraxJob();
    CVXLUiJob::init();
}

// The reply and the poll come at or above the first external code: the
// base leaves them to the job. The poll is done with before it is armed
// again. The answer to a registration of an earlier run is never this
// run's: it is done with, and a registration of this run that waited for it
// goes now.
void CVXLDestListRefreshJob::onEvent(CVXLEvent* event)
{
    const bool earlier = registration_.takeEarlierAnswer(event);
    if (filterEvent(event) != 0)
        return;
    if (earlier) {
        finishEvent(event);
        registration_.sendWaited();
        return;
    }
    const std::int32_t code = event->effectiveCode();
    if (event->kind() == kEventTimer) {
        finishEvent(event);
        if (code == kTimerPoll)
            dispatch(event);
        return;
    }
    if (code == kReplyRegister)
        dispatch(event);
    finishEvent(event);
}

// A registration of a run stopped from outside is still with the VRAX job,
// which answers into it.
bool CVXLDestListRefreshJob::hasRequestsOut() const
{
    return isWithReceiver(registration_.request());
}

CVXLHsmState CVXLDestListRefreshJob::finish(std::int32_t result)
{
    notifyOwner(result);
    return transition(&CVXLDestListRefreshJob::Answered);
}

// A cancelled request ends the job once its traffic is gone.
CVXLHsmState CVXLDestListRefreshJob::follow(CVXLDestListRegistration::Outcome outcome)
{
    const std::int32_t left = registration_.leftByExit() ? kEvExit : kEvBack;
    switch (outcome) {
    case CVXLDestListRegistration::Outcome::Going:
        return handled();
    case CVXLDestListRegistration::Outcome::Registered:
        return finish(kEvDone);
    case CVXLDestListRegistration::Outcome::Failed:
        return transition(&CVXLDestListRefreshJob::Failed);
    case CVXLDestListRegistration::Outcome::Withdrawn:
        postSignal(kSignalRegistrationCancelled);
        return leaveThrough(left, &CVXLDestListRefreshJob::AfterCancel);
    case CVXLDestListRegistration::Outcome::Left:
        return finish(left);
    }
    return handled();
}

CVXLHsmState CVXLDestListRefreshJob::Initial(const CVXLEvent*)
{
    setState(&CVXLDestListRefreshJob::Check);
    return handled();
}

// While the configuration is being read again the check is made again at
// the job's next turn, so the other jobs go on meanwhile.
CVXLHsmState CVXLDestListRefreshJob::Check(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postSignal(kSignalCheck);
        return handled();
    case kSignalCheck: {
        CVXLScreenServices* screen = services();
        if (screen && screen->scenarioReloading()) {
            postSignal(kSignalCheck);
            return handled();
        }
        if (CVXLDestListRegistration::isRegistered(screen))
            return finish(kEvDone);
        if (!registration_.send()) {
            showError(CVXLDestListRegistration::kErrorRegistration);
            return transition(&CVXLDestListRefreshJob::Failed);
        }
        return transition(&CVXLDestListRefreshJob::Registering);
    }
    }
    return super(&CVXLDestListRefreshJob::Working);
}

// The registration runs as a machine of its own; the job follows what it
// comes to.
CVXLHsmState CVXLDestListRefreshJob::Registering(const CVXLEvent* e)
{
    if (const auto outcome = registration_.runIn(e))
        return follow(*outcome);
    return super(&CVXLDestListRefreshJob::Working);
}

CVXLHsmState CVXLDestListRefreshJob::AfterCancel(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRegistrationCancelled:
        return finish(leaveResult());
    case kReplyRegister:
        return handled();
    }
    return super(&CVXLDestListRefreshJob::Leaving);
}

CVXLHsmState CVXLDestListRefreshJob::Failed(const CVXLEvent* e)
{
    if (signalOf(e) == kChildContinue)
        return transition(&CVXLDestListRefreshJob::Check);
    return super(&CVXLDestListRefreshJob::Working);
}
