#include "engine/screens/VXLDestListRefreshJob.h"

#include "engine/screens/VXLScreenServices.h"

CVXLDestListRefreshJob::CVXLDestListRefreshJob()
    : CVXLUiJob(&CVXLDestListRefreshJob::Initial, kFirstExternalCode)
{
}

void CVXLDestListRefreshJob::init()
{
    registration_.takeVraxJob();
    cancelResult_ = kEndBack;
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

std::int32_t CVXLDestListRefreshJob::onFinished()
{
    registration_.stopPolling();
    return CVXLUiJob::onFinished();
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
    return transition(&CVXLDestListRefreshJob::Finished);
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
            return finish(kEndRegistered);
        if (!registration_.send()) {
            showError(CVXLDestListRegistration::kErrorRegistration);
            return transition(&CVXLDestListRefreshJob::Failed);
        }
        return transition(&CVXLDestListRefreshJob::WaitStart);
    }
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRefreshJob::Registering(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalExit:
        registration_.stopPolling();
        return handled();
    case kReplyRegister:
        switch (registration_.answer(*e)) {
        case CVXLDestListRegistration::Outcome::Registered:
            return finish(kEndRegistered);
        case CVXLDestListRegistration::Outcome::Cancelled:
            return transition(&CVXLDestListRefreshJob::Cancelled);
        case CVXLDestListRegistration::Outcome::Failed:
            return transition(&CVXLDestListRefreshJob::Failed);
        }
        return handled();
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
    case kChildExit:
        cancelResult_ = signalOf(e) == kChildExit ? kEndExit : kEndBack;
        registration_.cancel();
        postSignal(kSignalCancelled);
        return transition(&CVXLDestListRefreshJob::AfterCancel);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRefreshJob::WaitStart(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        registration_.startWaiting();
        return handled();
    case kSignalExit:
        stopWaitChild();
        return handled();
    case kTimerPoll:
        if (registration_.downloadStarted())
            return transition(&CVXLDestListRefreshJob::Progress);
        return handled();
    }
    return super(&CVXLDestListRefreshJob::Registering);
}

CVXLHsmState CVXLDestListRefreshJob::Progress(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        registration_.showProgress();
        return handled();
    case kSignalExit:
        stopWaitChild();
        return handled();
    }
    return super(&CVXLDestListRefreshJob::Registering);
}

CVXLHsmState CVXLDestListRefreshJob::AfterCancel(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalCancelled:
        return finish(cancelResult_);
    case kReplyRegister:
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRefreshJob::Cancelled(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
    case kChildBack:
    case kChildCancel:
        return finish(kEndBack);
    case kChildExit:
        return finish(kEndExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRefreshJob::Failed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kChildContinue:
        return transition(&CVXLDestListRefreshJob::Check);
    case kChildBack:
    case kChildCancel:
        return finish(kEndBack);
    case kChildExit:
        return finish(kEndExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRefreshJob::Finished(const CVXLEvent* e)
{
    if (signalOf(e) >= kSignalUser)
        return handled();
    return super(&CVXLHsm::top);
}
