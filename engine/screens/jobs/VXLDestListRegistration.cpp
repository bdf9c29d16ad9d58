/*
 * Runs a VRAX registration for a UI job as a nested state machine. The job posts the request with
 * send(), then its registering state hands every event to runIn(): entry starts this machine, exit
 * stops it, and the reply, the poll and child-screen answers go through take(). take() returns the
 * Outcome a state recorded with report(). WaitStart shows a spinner and polls every kPollMs until
 * a download total appears, then Progress shows that total, and a cancelled reply moves to
 * Cancelled until the notice is answered. earlier_ holds back a send while an earlier run's
 * request is still out.
 */
#include "engine/screens/jobs/VXLDestListRegistration.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/jobs/VXLUiJob.h"
#include "engine/screens/services/VXLScreenServices.h"

CVXLDestListRegistration::CVXLDestListRegistration(
    CVXLUiJob& job, std::int32_t replyCode, std::int32_t pollCode, const char* who)
    : CVXLHsm(&CVXLDestListRegistration::Initial)
    , job_(job)
    , who_(who)
    , request_(kEventVraxRegister, replyCode)
    , poll_(pollCode)
{
    // request_ is posted again on every send, so it is marked as allowed to repeat.
    request_.repeatPermitted = 1;
    init();
}

bool CVXLDestListRegistration::isRegistered(const CVXLScreenServices* services)
{
    CVXLString version;
    // Null services, a missing key or an empty value all count as not registered.
    return services && services->persistentString(kPersVraxVerId, version) && version.length() != 0;
}

void CVXLDestListRegistration::takeVraxJob()
{
    CVXLScreenServices* screen = job_.services();
    vraxJob_ = screen ? screen->vraxJob() : nullptr;
    // From here, a request still out counts as an earlier run's.
    earlier_.startRun();
}

bool CVXLDestListRegistration::send()
{
    // A busy request that is not an earlier run's is this run's own and still unanswered, so it is
    // not posted twice.
    if (!vraxJob_ || (request_.isBusy() && !earlier_.out())) {
        VXL_LOG_FAILURE("%s: no registration can be sent", who_);
        return false;
    }
    // Deferred: sendWaited posts it once the earlier answer has been finished.
    if (earlier_.out()) {
        earlier_.wait();
        return true;
    }
    // Cleared so that a failure shows only this reply's server code.
    request_.serverErrorCode = 0;
    request_.serverErrorText = CVXLString();
    job_.post(vraxJob_, &request_);
    return true;
}

void CVXLDestListRegistration::cancel()
{
    earlier_.cancelWait();
    job_.cancelEventsWith(vraxJob_);
}

bool CVXLDestListRegistration::takeEarlierAnswer(const CVXLEvent* event)
{
    return earlier_.takeAnswer(event);
}

void CVXLDestListRegistration::sendWaited()
{
    if (earlier_.takeWaiting())
        send();
}

void CVXLDestListRegistration::start()
{
    CVXLEvent event(kSignalStart, 0);
    dispatch(&event);
}

std::optional<CVXLDestListRegistration::Outcome> CVXLDestListRegistration::runIn(const CVXLEvent* event)
{
    switch (signalOf(event)) {
    case kSignalEntry:
        start();
        return Outcome::Going;
    case kSignalExit:
        stop();
        return Outcome::Going;
    }
    const std::int32_t code = signalOf(event);
    // Anything else gives none and stays with the job's own states.
    if (code == request_.replyCode() || code == poll_.requestCode() || CVXLUiJob::childLeaveOf(code))
        return take(event);
    return std::nullopt;
}

CVXLDestListRegistration::Outcome CVXLDestListRegistration::take(const CVXLEvent* event)
{
    // Reset first so that an event no state reports on comes back as Going.
    outcome_ = Outcome::Going;
    dispatch(event);
    return outcome_;
}

void CVXLDestListRegistration::stop()
{
    // exitAll runs the exit rows, taking down the spinner or progress display and cancelling the
    // poll, before init returns to Idle.
    exitAll();
    init();
}

void CVXLDestListRegistration::stopPolling()
{
    job_.cancelEvent(&poll_);
}

void CVXLDestListRegistration::showFailure(std::int32_t result, std::int32_t errorCode, std::uint32_t textId)
{
    if (result != kResultNetworkNotice) {
        job_.showError(errorCode);
        return;
    }
    CVXLString text = job_.screenText(textId);
    text += " (";
    text += CVXLString(request_.serverErrorCode);
    text += ")";
    job_.showErrorText(errorCode, text);
}

std::int32_t CVXLDestListRegistration::signalIn(const CVXLEvent* event) const
{
    const std::int32_t code = signalOf(event);
    if (code == request_.replyCode())
        return kSignalReply;
    if (code == poll_.requestCode())
        return kSignalPoll;
    // Zero means no leave; Exit maps to the by-exit signal, and any other leave maps to the plain
    // one.
    if (const std::int32_t leave = CVXLUiJob::childLeaveOf(code))
        return leave == kEvExit ? kSignalLeftByExit : kSignalLeft;
    return code;
}

bool CVXLDestListRegistration::downloadStarted() const
{
    CVXLScreenServices* screen = job_.services();
    CVXLString total;
    // An empty or zero total keeps the spinner up.
    return screen && screen->persistentString(kPersDestlistProgressTotal, total) && total.length() != 0
        && total.toInt() != 0;
}

// Shows the notice of a reply the user cancelled, the registration's error
// screen of a failed one.
CVXLHsmState CVXLDestListRegistration::answer(const CVXLEvent& reply)
{
    if (reply.succeeded())
        return report(Outcome::Registered);
    if (reply.result() == kResultCancelled) {
        job_.showInfo(kNoticeCancelled, 0, 1);
        return transition(&CVXLDestListRegistration::Cancelled);
    }
    VXL_LOG_INFO("%s: registration answered %d (%d)", who_, reply.result(), request_.serverErrorCode);
    showFailure(reply.result(), kErrorRegistration, kFailedText);
    return report(Outcome::Failed);
}

CVXLHsmState CVXLDestListRegistration::report(Outcome outcome, bool byExit)
{
    outcome_ = outcome;
    byExit_ = byExit;
    return handled();
}

CVXLHsmState CVXLDestListRegistration::Initial(const CVXLEvent*)
{
    setState(&CVXLDestListRegistration::Idle);
    return handled();
}

CVXLHsmState CVXLDestListRegistration::Idle(const CVXLEvent* e)
{
    switch (signalIn(e)) {
    case kSignalStart:
        return transition(&CVXLDestListRegistration::WaitStart);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRegistration::Registering(const CVXLEvent* e)
{
    switch (signalIn(e)) {
    case kSignalExit:
        // Leaving the parent stops the poll, whichever child state was active.
        stopPolling();
        return handled();
    case kSignalReply:
        return answer(*e);
    case kSignalLeft:
    case kSignalLeftByExit:
        cancel();
        return report(Outcome::Withdrawn, signalIn(e) == kSignalLeftByExit);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLDestListRegistration::WaitStart(const CVXLEvent* e)
{
    switch (signalIn(e)) {
    case kSignalEntry:
        job_.startChild43();
        // The poll rearms itself at each tick until the download names its size.
        job_.postDelayed(&poll_, kPollMs);
        return handled();
    case kSignalExit:
        job_.stopWaitChild();
        return handled();
    case kSignalPoll:
        if (downloadStarted())
            return transition(&CVXLDestListRegistration::Progress);
        job_.postDelayed(&poll_, kPollMs);
        return handled();
    }
    return super(&CVXLDestListRegistration::Registering);
}

CVXLHsmState CVXLDestListRegistration::Progress(const CVXLEvent* e)
{
    switch (signalIn(e)) {
    case kSignalEntry:
        job_.showProgress(kProgressState, kPersDestlistProgressCurrent, kPersDestlistProgressTotal, false);
        return handled();
    case kSignalExit:
        job_.stopWaitChild();
        return handled();
    }
    return super(&CVXLDestListRegistration::Registering);
}

// A second answer finds nothing waiting for it.
CVXLHsmState CVXLDestListRegistration::Cancelled(const CVXLEvent* e)
{
    switch (signalIn(e)) {
    case kSignalLeft:
    case kSignalLeftByExit:
        // The request was already answered, so nothing is cancelled here.
        return report(Outcome::Left, signalIn(e) == kSignalLeftByExit);
    }
    return super(&CVXLHsm::top);
}
