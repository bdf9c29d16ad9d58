/*
 * Carries out a UI job's destination-list registration. It posts one reusable VRAX request, and
 * defers a send behind an earlier run's request that is still unanswered. It then polls the
 * persistent download total every kPollMs until that total is nonzero, and turns the reply into an
 * outcome with its notice or error screen. The owning job routes its replies and polls here and
 * keeps its own states.
 */
#include "engine/screens/VXLDestListRegistration.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/VXLScreenServices.h"
#include "engine/screens/VXLUiJob.h"

CVXLDestListRegistration::CVXLDestListRegistration(
    CVXLUiJob& job, std::int32_t replyCode, std::int32_t pollCode, const char* who)
    : job_(job)
    , who_(who)
    , request_(kEventVraxRegister, replyCode)
    , poll_(pollCode)
{
    request_.repeatPermitted = 1;
}

bool CVXLDestListRegistration::isRegistered(const CVXLScreenServices* services)
{
    CVXLString version;
    return services && services->persistentString(kPersVraxVerId, version) && version.length() != 0;
}

void CVXLDestListRegistration::takeVraxJob()
{
    CVXLScreenServices* screen = job_.services();
    vraxJob_ = screen ? screen->vraxJob() : nullptr;
    earlier_.startRun();
}

bool CVXLDestListRegistration::send()
{
    // A busy request that is not an earlier run's can only be this run's own send, still out, so a
    // second send is refused.
    if (!vraxJob_ || (request_.isBusy() && !earlier_.out())) {
        VXL_LOG_FAILURE("%s: no registration can be sent", who_);
        return false;
    }
    // The earlier run's request is still out: the send is only remembered, and sendWaited() makes
    // it once that answer has been taken.
    if (earlier_.out()) {
        earlier_.wait();
        return true;
    }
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

void CVXLDestListRegistration::startWaiting()
{
    job_.startChild43();
    job_.postDelayed(&poll_, kPollMs);
}

bool CVXLDestListRegistration::downloadStarted()
{
    CVXLScreenServices* screen = job_.services();
    CVXLString total;
    // The total key stays absent, empty or "0" until the download names its size: "0" arms the
    // poll again, while "12" ends the polling.
    if (screen && screen->persistentString(kPersDestlistProgressTotal, total) && total.length() != 0
        && total.toInt() != 0)
        return true;
    job_.postDelayed(&poll_, kPollMs);
    return false;
}

void CVXLDestListRegistration::stopPolling()
{
    job_.cancelEvent(&poll_);
}

void CVXLDestListRegistration::showProgress()
{
    job_.showProgress(kProgressState, kPersDestlistProgressCurrent, kPersDestlistProgressTotal, false);
}

CVXLDestListRegistration::Outcome CVXLDestListRegistration::answer(const CVXLEvent& reply)
{
    if (reply.succeeded())
        return Outcome::Registered;
    if (reply.result() == kResultCancelled) {
        job_.showInfo(kNoticeCancelled, 0, 1);
        return Outcome::Cancelled;
    }
    VXL_LOG_INFO("%s: registration answered %d (%d)", who_, reply.result(), request_.serverErrorCode);
    showFailure(reply.result(), kErrorRegistration, kFailedText);
    return Outcome::Failed;
}

void CVXLDestListRegistration::showFailure(std::int32_t result, std::int32_t errorCode, std::uint32_t textId)
{
    // Only a network notice carries the server's detail code, which is appended as in "text (7)";
    // any other result shows the error alone.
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
