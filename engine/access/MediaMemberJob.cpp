/*
 * Serves one CMediaAccessRequest at a time for a subclass, routing start, stop, cancel notices,
 * replies and new requests to onStarted, onCancel, onReply and onRequest. The subclass answers
 * through complete or answerFetch, and sends its own requests to the media manager with ask, which
 * records them in out_. When a request ends by cancel, the requests still out are copied to late_.
 * The job then waits until each of their replies has come back, and only then resumes.
 */
#include "engine/access/MediaMemberJob.h"

#include "engine/access/MediaAccessRequests.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"

#include <algorithm>

namespace {

bool takeOut(std::vector<CVXLEvent*>& list, const CVXLEvent* event)
{
    const auto at = std::find(list.begin(), list.end(), event);
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

} // namespace

void CMediaMemberJob::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    if (code == kEventStart) {
        current_ = nullptr;
        out_.clear();
        // A restart forgets pending late replies and lifts the wait they held.
        if (!late_.empty()) {
            late_.clear();
            resume();
        }
        onStarted();
        event->setResult(kResultSucceeded);
        return finishEvent(event);
    }
    if (code == kEventStop) {
        if (mediaManager_)
            cancelEventsWith(mediaManager_);
        if (current_)
            complete(kResultCancelled);
        return CVXLEventHandler::onEvent(event);
    }
    if (code == kEventCancelNotice) {
        const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(event)->cancelled();
        finishEvent(event);
        // A current request no longer in progress died with its requester, and a live one gets
        // onCancel. A notice for anything else only stops the traffic with the media manager.
        if (current_ && cancelled == current_ && !isInProgress(current_))
            dropDeadRequest();
        else if (current_ && cancelled == current_)
            onCancel();
        else if (mediaManager_)
            cancelEventsWith(mediaManager_);
        return;
    }
    if (event->kind() == kEventReply) {
        takeOut(out_, event);
        const bool late = takeOut(late_, event);
        onReply(event);
        // Resumes only once the last late reply is back; a reply not in late_ leaves the wait as
        // it is.
        if (late && late_.empty())
            resume();
        return;
    }
    auto* request = dynamic_cast<CMediaAccessRequest*>(event);
    // A second request while one is current is failed at once, not queued.
    if (!request || current_) {
        VXL_LOG_INFO("%s: request %x not served", name(), static_cast<unsigned>(event->requestCode()));
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    current_ = request;
    onRequest(request);
}

void CMediaMemberJob::onCancel()
{
    if (mediaManager_)
        cancelEventsWith(mediaManager_);
    // Their answers still come back; the next request waits for them.
    late_ = out_;
    if (!late_.empty())
        setWaiting(true);
    complete(kResultCancelled);
}

// The request died with its requester: it is dropped unanswered, and the
// job ends its traffic as for a cancel. What is out still comes back, and
// the next request waits for it (a walk put off by onCancel asks nothing
// more once it is cancelled).
void CMediaMemberJob::dropDeadRequest()
{
    current_ = nullptr;
    late_ = out_;
    if (!late_.empty())
        setWaiting(true);
    onCancel();
}

void CMediaMemberJob::complete(std::int32_t result, const CVXLString& text)
{
    CMediaAccessRequest* request = current_;
    // current_ is cleared before the answer goes out, so a repeated complete does nothing.
    current_ = nullptr;
    if (!request)
        return;
    request->setResult(result, text);
    finishEvent(request);
}

bool CMediaMemberJob::ask(CVXLEvent* request)
{
    if (!mediaManager_) {
        VXL_LOG_INFO("%s: no media manager to ask", name());
        complete(kResultFailed);
        return false;
    }
    // Re-sending a request already out does not add it twice.
    if (std::find(out_.begin(), out_.end(), request) == out_.end())
        out_.push_back(request);
    post(mediaManager_, request);
    return true;
}

CMediaAccessRequest* CMediaMemberJob::originOf(CMediaAccessRequest* request)
{
    auto* job = dynamic_cast<CMediaAccessBasicRequest*>(request);
    return job ? job->origin() : nullptr;
}

CMediaFetchRequest* CMediaMemberJob::takeFetch(
    CMediaAccessRequest* request, bool opened, std::int32_t notOpened)
{
    auto* fetch = dynamic_cast<CMediaFetchRequest*>(request);
    if (!fetch)
        complete(kResultFailed);
    else if (!opened)
        complete(notOpened);
    // Example: a fetch with opened false is answered with notOpened and null comes back; a request
    // of another class is answered with failed.
    return fetch && opened ? fetch : nullptr;
}

CVXLMediaItem* CMediaMemberJob::itemToSave(CMediaAccessRequest* request)
{
    CMediaAccessRequest* origin = originOf(request);
    if (!origin || !origin->payloadItem()) {
        complete(kResultFailed);
        return nullptr;
    }
    return origin->payloadItem();
}

void CMediaMemberJob::answerFetch(CVXLMediaItem* item, std::int32_t result, const CVXLString& text)
{
    // Ownership of the item passes to the fetch; with no current fetch it is deleted here.
    if (auto* fetch = dynamic_cast<CMediaFetchRequest*>(current()))
        fetch->item = item;
    else
        delete item;
    complete(result, text);
}
