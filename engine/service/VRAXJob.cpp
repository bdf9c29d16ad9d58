/*
 * Runs server requests one at a time through a hierarchical state machine: onEvent takes a request
 * into held_, turns HTTP job events, replies and self-posted ring_ signals into dispatches, and
 * the states move between sending, reading and completing. An operation is a triple of send,
 * receive and completion states in operations_. When the device is not registered, a management
 * exchange in slot 0 runs first and the caller's operation waits in slot 2, while slot 1 holds the
 * choice response sent after an alert. Each send state builds a document and posts httpRequest_ to
 * the HTTP job; checkReplyHeaders then takes the multipart boundary, and replyStep feeds each
 * reply part to the state's parser. Every path ends in complete, which answers the held request
 * and any held stop, resets writers and readers, and calls resume if the requester had gone.
 */
#include "engine/service/VRAXJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/text/VXLRegex.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/service/VRAXJobRequest.h"
#include "engine/service/VRAXPageRequest.h"
#include "engine/transport/http/VXLHttpBodyData.h"
#include "engine/transport/http/VXLHttpBodyRequest.h"
#include "engine/transport/http/VXLHttpResponse.h"
#include "engine/transport/net/VXLHttpSettings.h"

// Each writer and reader is built on the shared environment; ring_ posts private signals back to
// this handler through the four slots_ events.
CVRAXJob::CVRAXJob(CVRAXEnvironment& environment)
    : CVXLHsm(&CVRAXJob::initial)
    , environment_(environment)
    , choiceResponse_(environment)
    , listRequest_(environment)
    , containerRequest_(environment)
    , mgmtRequest_(environment)
    , messageXferRequest_(environment)
    , queuedMessageRequest_(environment)
    , mediaXferRequest_(environment)
    , mediaListRequest_(environment)
    , mediaRequest_(environment)
    , contentsReply_(environment)
    , mgmtReply_(environment)
    , messageXferReply_(environment)
    , uriReply_(environment)
    , containerReply_(environment)
    , uploadReply_(environment)
    , lookupReply_(environment)
    , mediaXferReply_(environment)
    , mediaReply_(environment)
    , errorInfoReply_(environment)
    , listReplyParser_(environment)
    , choiceAckReply_(environment)
    , ring_(static_cast<CVXLEventHandler*>(this), slots_, 4)
{
    // The reply part reads from receiveBuffer_, which checkReplyHeaders later makes the HTTP
    // response's sink, so reply bytes land where the part reader looks.
    replyPart_.attach(&receiveBuffer_);
    fileWrite_.buffer = &fileBuffer_;
    // The choice prompt points at listReplyParser_, which replyOutcome fills from an alert reply
    // before the prompt is shown.
    choicePrompt_.list = &listReplyParser_;
    // The container reply is linked to the container request it answers.
    containerReply_.setRequest(&containerRequest_);
    // Each sink write carries its own byte buffer, so a write left out at a dead slot keeps its
    // bytes while a spare write is used.
    for (SinkWrite& write : sinkWrites_)
        write.request.buffer = &write.bytes;
    // Every fetch-over notice carries the same request code, and kReplyFetchOver as its reply
    // code, so a slot's answer comes back as a reply.
    for (CVXLEvent& over : fetchOver_) {
        over.setRequestCode(kFetchOverCode);
        over.setReplyCode(kReplyFetchOver);
    }
}

CVRAXJob::~CVRAXJob() = default;

// Pseudo-state run by CVXLHsm::init on kEventStart; it enters Idle with nothing held.
CVXLHsmState CVRAXJob::initial(const CVXLEvent*)
{
    setState(&CVRAXJob::Idle);
    return handled();
}

// Events of the HTTP job are its exchange with us: they go to the own queue,
// beside the held request that keeps the incoming queue.
void CVRAXJob::receive(CVXLEvent* event)
{
    // The source is swapped only for the call to the base receive, which picks the queue by
    // source; restoring it keeps onEvent's check on http_ true.
    if (event->kind() != kEventReply && event->source() == &http_) {
        event->setSource(this);
        CVXLEventHandler::receive(event);
        event->setSource(&http_);
        return;
    }
    CVXLEventHandler::receive(event);
}

// Routes in a fixed order: the registration timer, a lost sink write coming back, replies, HTTP
// job events, cancel notices, self-posted signals, start and stop, and last a new request, taken
// only when none is held.
void CVRAXJob::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    // The timer expiry reaches the states as kSigRegistrationTimer; Idle handles it by clearing
    // the registration flag and the stored server URL.
    if (event == &registrationTimer_) {
        finishEvent(event);
        CVXLSimpleEvent signal(kSigRegistrationTimer);
        dispatch(&signal);
        return;
    }
    // A lost write that comes back is only marked usable again and finished; it never reaches the
    // states.
    for (SinkWrite& write : sinkWrites_) {
        if (event == &write.request && write.lost) {
            write.lost = false;
            finishEvent(event);
            return;
        }
    }
    if (event->kind() == kEventReply) {
        // Failures of the HTTP exchange and of the file writer reach the
        // machine as one failure signal.
        const std::int32_t result = event->result();
        // Example: a reply with code 22 (kSigHttpDone, above kLastPlainReply 21) and a failed
        // result becomes kSigFailure; the same code with success stays kSigHttpDone, and a failed
        // reply with code 16 keeps its own code.
        CVXLSimpleEvent signal(result != kResultSucceeded && code > kLastPlainReply ? kSigFailure : code);
        signal.setResult(result);
        // Set on every reply, true only for the reply of httpRequest_ itself.
        httpEnded_ = event == &httpRequest_;
        // The reply is finished before dispatch, so the states act on the copied signal, which
        // carries the result.
        finishEvent(event);
        dispatch(&signal);
        return;
    }
    if (event->source() == &http_) {
        // The data is last when the HTTP job flags the final part or a known length has no bytes
        // remaining; dataEnded_ lets needMoreReply tell a cut reply from one still arriving.
        if (code == kEventHttpBodyData) {
            const auto* data = static_cast<const CVXLHttpBodyData*>(event);
            if (data->finalPart || (data->lengthKnown && data->remaining == 0))
                dataEnded_ = true;
        }
        // httpEvent_ is how states reach the event's own data, such as the response headers in
        // checkReplyHeaders or the body request's part pointer.
        httpEvent_ = event;
        dispatch(event);
        if (httpEvent_)
            answerHttpEvent(kResultSucceeded);
        return;
    }
    // Ahead of the own events: the notice for a request that dies here is
    // queued by this job itself.
    if (code == kEventCancelNotice) {
        // Only a notice for the held request is dispatched; a notice for any other request is just
        // finished.
        if (held_ && static_cast<CVXLCancelNotice*>(event)->cancelled() == held_) {
            // The request died with its requester: the states cancel as for a
            // live one but find nothing held, and the next request waits
            // until the exchange has wound down.
            if (!isInProgress(held_)) {
                held_ = nullptr;
                // A fetch's batch went with its request.
                batch_ = nullptr;
                // requestGone_ makes Idle still complete on a stop or notice, and makes complete
                // call resume.
                requestGone_ = true;
                // New requests wait until complete clears requestGone_ and resumes.
                setWaiting(true);
            }
            // The notice is still dispatched so the current state cancels the exchange.
            dispatch(event);
        }
        finishEvent(event);
        return;
    }
    // Signals this job posted to itself through ring_ arrive here; the posted event is finished
    // and its code dispatched as a simple event.
    if (event->source() == static_cast<CVXLEventHandler*>(this)) {
        finishEvent(event);
        // The repost of the held request runs it again from Idle.
        if (held_ && isInProgress(held_) && held_->effectiveCode() == code) {
            // Dispatching held_ itself, not a copy, lets Idle match e == held_ and call
            // takeRequest again, as RepostRequest arranges.
            dispatch(held_);
            return;
        }
        CVXLSimpleEvent signal(code);
        dispatch(&signal);
        return;
    }
    switch (code) {
    // Start brings up the HTTP job and the file writer before the machine enters Idle.
    case kEventStart:
        startChild(&http_);
        startChild(&fileWriter_);
        CVXLHsm::init();
        finishEvent(event);
        return;
    case kEventStop:
        // A stop while a request is held and isIn reports Idle is kept in pendingStop_ and
        // answered by complete; otherwise it is answered at once.
        if (held_ && isIn(&CVRAXJob::Idle)) {
            pendingStop_ = event;
            dispatch(event);
            return;
        }
        finishEvent(event);
        return;
    default:
        break;
    }
    // Only one request is served; a second is refused with kResultFailed, not queued.
    if (held_) {
        VXL_LOG_INFO("VRAX job: request %x refused while another is served", static_cast<unsigned>(code));
        event->setResult(kResultFailed);
        finishEvent(event);
        return;
    }
    held_ = event;
    // Earlier server error details are cleared; an online upload is no CVRAXJobRequest, so only
    // its status value is reset.
    if (CVRAXJobRequest* request = heldRequest()) {
        request->serverErrorCode = 0;
        request->serverErrorText.clear();
    } else if (code == kEventOnlineUpload) {
        static_cast<CVXLOnlineUploadRequest*>(event)->statusValue = 0;
    }
    dispatch(event);
}

// ---- States

CVXLHsmState CVRAXJob::Idle(const CVXLEvent* e)
{
    // Idle is also the parent of Exchange, so its stop, cancel and timer rows apply under every
    // exchange state that does not catch them first.
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
    case kSignalExit:
        return handled();
    case kSigRegistrationTimer:
        setSetting(kPersVraxRegComplete, "0");
        setSetting(kPersVraxUrl, "");
        return handled();
    case kEventStop:
    case kEventCancelNotice:
        // A stop or notice handled here completes a held or dead request as cancelled; with
        // neither, nothing happens.
        if (held_ || requestGone_)
            complete(kResultCancelled);
        return handled();
    }
    // Only the held request itself starts an operation; a repost through ring_ arrives as held_
    // too.
    if (held_ && e == held_)
        return takeRequest(s);
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::Exchange(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigFailure:
    case kSigHttpDone:
        // An exchange that ends while bytes are still owed is cut short,
        // never a success.
        return fail(e->result() != kResultSucceeded ? e->result() : kResultVraxReplyCut);
    // An alert sets up slot 1 to send the user's choice and await its acknowledgment, with
    // ChoicePrompt as completion, then moves to the prompt; AwaitExchangeEnd posts it once the
    // exchange is over.
    case kSigAlert:
        operations_[1] = {toHandler(&CVRAXJob::SendChoiceResponse), toHandler(&CVRAXJob::AwaitChoiceAck),
            toHandler(&CVRAXJob::ChoicePrompt)};
        currentOperation_ = 1;
        return transition(&CVRAXJob::ChoicePrompt);
    // Posted by AwaitExchangeEnd after an error reply that asks for the password again.
    case kSigReauthenticate:
        return transition(&CVRAXJob::PasswordPrompt);
    case kEventStop:
    case kEventCancelNotice:
        return cancel();
    }
    return super(&CVRAXJob::Idle);
}

CVXLHsmState CVRAXJob::SendWait(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::CancelHttp);
    case kSigHttpDone:
        held_->setResult(kResultStorageFailed);
        return transition(&CVRAXJob::Finish);
    }
    return super(&CVRAXJob::Exchange);
}

// Parent of the Await*Reply states; stop or cancel goes through CancelHttp so the HTTP job's
// events are cancelled first.
CVXLHsmState CVRAXJob::Receiving(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::CancelHttp);
    }
    return super(&CVRAXJob::Exchange);
}

// The send states differ only in the writer whose document sendState posts.
CVXLHsmState CVRAXJob::SendMgmtRequest(const CVXLEvent* e)
{
    return sendState(e, mgmtRequest_);
}
CVXLHsmState CVRAXJob::SendListRequest(const CVXLEvent* e)
{
    return sendState(e, listRequest_);
}
CVXLHsmState CVRAXJob::SendContainerRequest(const CVXLEvent* e)
{
    return sendState(e, containerRequest_);
}
CVXLHsmState CVRAXJob::SendMediaXfer(const CVXLEvent* e)
{
    return sendState(e, mediaXferRequest_);
}
CVXLHsmState CVRAXJob::SendMessageXfer(const CVXLEvent* e)
{
    return sendState(e, messageXferRequest_);
}
CVXLHsmState CVRAXJob::SendQueuedMessage(const CVXLEvent* e)
{
    return sendState(e, queuedMessageRequest_);
}
CVXLHsmState CVRAXJob::SendChoiceResponse(const CVXLEvent* e)
{
    return sendState(e, choiceResponse_);
}

CVXLHsmState CVRAXJob::SendMediaList(const CVXLEvent* e)
{
    return sendState(e, mediaListRequest_);
}
CVXLHsmState CVRAXJob::SendMediaRequest(const CVXLEvent* e)
{
    return sendState(e, mediaRequest_);
}

CVXLHsmState CVRAXJob::AwaitReplyHeaders(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    // A body request arriving here is answered with the cleared send buffer as its part.
    case kEventHttpBodyRequest:
        sendBuffer_.clear();
        static_cast<CVXLHttpBodyRequest*>(httpEvent_)->part = &sendBuffer_;
        answerHttpEvent(kResultSucceeded);
        return handled();
    case kEventHttpResponse:
        return checkReplyHeaders();
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CVRAXJob::CancelHttp);
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::AwaitMgmtReply(const CVXLEvent* e)
{
    CVXLHsmState answer;
    // A read management reply goes on to onMgmtReplyRead instead of the operation's completion.
    if (!replyStep(e, mgmtReply_, &answer))
        return answer;
    return onMgmtReplyRead();
}

CVXLHsmState CVRAXJob::AwaitListReply(const CVXLEvent* e)
{
    CVXLHsmState answer;
    if (!replyStep(e, contentsReply_, &answer))
        return answer;
    // The reader marks a last page (68) or an empty album (23).
    const CVRAXJobRequest* request = heldRequest();
    // The page's result is copied to the held request, so the reader's mark reaches the requester
    // as its result.
    if (request && request->page && held_)
        held_->setResult(request->page->result);
    return go(operations_[currentOperation_].completion);
}

CVXLHsmState CVRAXJob::AwaitContainerReply(const CVXLEvent* e)
{
    return receiveState(e, containerReply_);
}

CVXLHsmState CVRAXJob::AwaitMediaXferReply(const CVXLEvent* e)
{
    return receiveState(e, uploadReply_);
}

// A lookup that found no item uploads an empty part.
CVXLHsmState CVRAXJob::AwaitLookupReply(const CVXLEvent* e)
{
    CVXLHsmState answer;
    if (!replyStep(e, lookupReply_, &answer))
        return answer;
    // The media list request is put in looked-up mode, and RerunRequest reposts the held request's
    // code once the HTTP job lets go, so Idle takes it again.
    mediaListRequest_.setMode(CVRAXMediaListRequest::kLookedUp);
    if (!lookupReply_.sawItem()) {
        mediaListRequest_.upload()->size = 0;
        mediaListRequest_.upload()->lookup = true;
    }
    return transition(&CVRAXJob::RerunRequest);
}

CVXLHsmState CVRAXJob::AwaitUploadReply(const CVXLEvent* e)
{
    return receiveState(e, mediaXferReply_);
}

CVXLHsmState CVRAXJob::AwaitMessageXferReply(const CVXLEvent* e)
{
    return receiveState(e, messageXferReply_);
}

CVXLHsmState CVRAXJob::AwaitQueuedMessageReply(const CVXLEvent* e)
{
    return receiveState(e, uriReply_);
}

CVXLHsmState CVRAXJob::AwaitExchangeEnd(const CVXLEvent* e)
{
    // Holds an alert or reauthentication until the HTTP exchange ends, then reposts pendingSignal_
    // so Exchange acts on it with nothing on the wire; body data meanwhile is discarded.
    switch (signalOf(e)) {
    case kSigHttpDone:
        ring_.postSignal(pendingSignal_);
        return handled();
    case kEventHttpBodyData:
        receiveBuffer_.clear();
        return handled();
    }
    return super(&CVRAXJob::Exchange);
}

// Goes on to `next` once the HTTP job has let go of the exchange.
CVXLHsmState CVRAXJob::afterHttpLetsGo(const CVXLEvent* e, CVXLHsmState (CVRAXJob::*next)(const CVXLEvent*))
{
    // Entry posts kSigGo rather than moving at once, so the transition runs outside the entry
    // action; while the HTTP request is busy it waits for kSigHttpDone.
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        if (!httpInProgress())
            return transition(next);
        return handled();
    case kSigHttpDone:
        return transition(next);
    case kEventHttpBodyData:
        // Nothing after the last part is read: it is not held either.
        receiveBuffer_.clear();
        return handled();
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::Done(const CVXLEvent* e)
{
    return afterHttpLetsGo(e, &CVRAXJob::Finish);
}

CVXLHsmState CVRAXJob::Finish(const CVXLEvent* e)
{
    // Finish's parent is top, so the stop and cancel rows of Exchange and Idle no longer apply;
    // the held result, or success with nothing held, completes the request.
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        complete(held_ ? held_->result() : kResultSucceeded);
        return transition(&CVRAXJob::Idle);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::AwaitHttpEnd(const CVXLEvent* e)
{
    // fail comes here while the HTTP request is busy; the failure result is already set, so any
    // end of the exchange just leads to Finish.
    switch (signalOf(e)) {
    case kSigFailure:
    case kSigHttpDone:
        return transition(&CVRAXJob::Finish);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::RerunRequest(const CVXLEvent* e)
{
    return afterHttpLetsGo(e, &CVRAXJob::RepostRequest);
}

CVXLHsmState CVRAXJob::RepostRequest(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        // A request that died during the wait completes as cancelled.
        if (!held_) {
            complete(kResultCancelled);
            return transition(&CVRAXJob::Idle);
        }
        // Writers and readers are reset so the rerun starts clean; the held request's code is
        // posted to the own queue, where onEvent dispatches held_ and Idle takes it.
        resetWritersAndReaders();
        ring_.postSignal(held_->effectiveCode());
        return transition(&CVRAXJob::Idle);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::CancelHttp(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // cancelEventsWith reports how many HTTP events were cancelled; with none there is nothing
        // to wait for, so kSigGo moves on to cancel.
        if (cancelEventsWith(&http_) == 0)
            ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
    case kSigFailure:
    case kSigHttpDone:
    case kEventHttpBodyRequest:
    case kEventHttpResponse:
        return cancel();
    case kEventStop:
    case kEventCancelNotice:
    // Repeated stops, notices and late body data are ignored while the cancel waits.
    case kEventHttpBodyData:
        return handled();
    }
    return super(&CVRAXJob::Exchange);
}

CVXLHsmState CVRAXJob::Stopping(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    // Waits until the HTTP request is no longer busy before StopDone; body data arriving meanwhile
    // is refused with kResultStorageFailed.
    case kSigGo:
        if (!httpInProgress())
            return transition(&CVRAXJob::StopDone);
        return handled();
    case kSigFailure:
    case kSigHttpDone:
        return transition(&CVRAXJob::StopDone);
    // A cancel notice completes at once without waiting for the HTTP job.
    case kEventCancelNotice:
        complete(kResultCancelled);
        return transition(&CVRAXJob::Idle);
    case kEventHttpBodyData:
        answerHttpEvent(kResultStorageFailed);
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::StopDone(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        complete(kResultCancelled);
        return transition(&CVRAXJob::Idle);
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVRAXJob::StopAfterReply(const CVXLEvent* e)
{
    // Any answer from a sink, the file writer, the upload source or the reload, a skip, or the end
    // of the exchange, turns into the cancel.
    switch (signalOf(e)) {
    case kReplyPushOpen:
    case kReplyPushWrite:
    case kReplyPushClose:
    case kReplyScenarioReload:
    case kReplySourceData:
    case kSigSkip:
    case kSigFailure:
    case kSigHttpDone:
        return cancel();
    case kEventHttpBodyData:
        answerHttpEvent(kResultStorageFailed);
        return handled();
    case kEventCancelNotice:
        // When the requester is gone and the current sink write is still out, stopAfterSinkWrite
        // deals with that write before stopping.
        if (requestGone_ && sinkWrite_->request.isBusy())
            return stopAfterSinkWrite();
        return handled();
    case kEventStop:
        return handled();
    }
    return super(&CVRAXJob::Exchange);
}

// ---- Row actions

CVXLHsmState CVRAXJob::takeRequest(std::int32_t code)
{
    // Online uploads take their own path; every other request must be a CVRAXJobRequest.
    if (code == kEventOnlineUpload)
        return takeUpload();
    CVRAXJobRequest* request = heldRequest();
    if (!request) {
        VXL_LOG_INFO("VRAX job: request %x is not served here", static_cast<unsigned>(code));
        complete(kResultFailed);
        return handled();
    }
    switch (code) {
    case kEventVraxAlbumList:
    case kEventVraxAlbumContents:
        // A request without the data its kind needs breaks out to the refusal after the switch.
        if (!request->page)
            break;
        if (code == kEventVraxAlbumList) {
            listRequest_.setAlbumList(request->page);
            contentsReply_.setAlbumList(request->page);
        } else {
            listRequest_.setAlbumContents(request->page);
            contentsReply_.setAlbumContents(request->page);
        }
        return startOperation(toHandler(&CVRAXJob::SendListRequest), toHandler(&CVRAXJob::AwaitListReply));
    case kEventVraxRegister:
        setSetting(kPersVraxRegComplete, "0");
        return startOperation(toHandler(&CVRAXJob::SendMgmtRequest), toHandler(&CVRAXJob::AwaitMgmtReply));
    case kEventVraxMessageXfer:
        if (!request->message)
            break;
        messageXferRequest_.setMessage(request->message);
        return startOperation(
            toHandler(&CVRAXJob::SendMessageXfer), toHandler(&CVRAXJob::AwaitMessageXferReply));
    case kEventVraxQueuedMessage:
        if (!request->message)
            break;
        queuedMessageRequest_.setMessage(request->message);
        return startOperation(
            toHandler(&CVRAXJob::SendQueuedMessage), toHandler(&CVRAXJob::AwaitQueuedMessageReply));
    case kEventVraxContainerOperation:
    case kEventVraxItemOperation:
        if (!request->operation)
            break;
        if (code == kEventVraxContainerOperation)
            containerRequest_.setContainerOperation(request->operation);
        else
            containerRequest_.setItemOperation(request->operation);
        return startOperation(
            toHandler(&CVRAXJob::SendContainerRequest), toHandler(&CVRAXJob::AwaitContainerReply));
    case kEventVraxFetchMedia:
        // A batch with no slots is refused; batch_ keeps the batch for the fetch and for the
        // cancel notice path, which clears it.
        if (!request->batch || request->batch->slotCount() == 0)
            break;
        batch_ = request->batch;
        mediaRequest_.setBatch(batch_);
        return startOperation(toHandler(&CVRAXJob::SendMediaRequest), toHandler(&CVRAXJob::AwaitMediaReply));
    case kEventVraxMediaRecord:
        if (!request->item)
            break;
        mediaXferRequest_.setItem(request->item);
        uploadReply_.setItem(request->item);
        return startOperation(toHandler(&CVRAXJob::SendMediaXfer), toHandler(&CVRAXJob::AwaitMediaXferReply));
    default:
        break;
    }
    VXL_LOG_INFO("VRAX job: request %x refused: nothing to send", static_cast<unsigned>(code));
    complete(kResultFailed);
    return handled();
}

CVXLHsmState CVRAXJob::startOperation(CVXLStateHandler send, CVXLStateHandler receive)
{
    // An empty stored URL is filled from the configured server URI, since postDocument posts to
    // the stored URL.
    if (setting(kPersVraxUrl).length() == 0)
        setSetting(kPersVraxUrl, environment_.configItem(kCfgServerUri));
    // Example: a list request while unregistered sets currentOperation_ to 0, runs the management
    // exchange in slot 0 with Idle as completion, and leaves the list operation in slot 2 with
    // Done as completion.
    if (isRegistered()) {
        operations_[currentOperation_] = {send, receive, toHandler(&CVRAXJob::Done)};
    } else {
        setSetting(kPersVraxContext, "");
        cancelEvent(&registrationTimer_);
        // The timer is restarted on each registration attempt, so kSigRegistrationTimer comes
        // kRegistrationLifetimeMs (one hour) after the latest one.
        postDelayed(&registrationTimer_, kRegistrationLifetimeMs);
        operations_[0] = {toHandler(&CVRAXJob::SendMgmtRequest), toHandler(&CVRAXJob::AwaitMgmtReply),
            toHandler(&CVRAXJob::Idle)};
        operations_[2] = {send, receive, toHandler(&CVRAXJob::Done)};
        currentOperation_ = 0;
    }
    return go(operations_[currentOperation_].send);
}

CVXLHsmState CVRAXJob::sendState(const CVXLEvent* e, CVRAXRequest& writer)
{
    switch (signalOf(e)) {
    // Entry posts kSigGo so the post happens after entry; other signals go to Exchange.
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        break;
    default:
        return super(&CVRAXJob::Exchange);
    }
    // The multipart writer is reset before each post so the document starts a fresh body.
    multipartWriter_.reset();
    postDocument(writer);
    return transition(&CVRAXJob::AwaitBodyRequest);
}

void CVRAXJob::postDocument(CVRAXRequest& writer)
{
    // Each post takes the next sequence number.
    ++sequence_;
    writer.setSequence(sequence_);
    multipartWriter_.setDocument(writer.buildDocument());
    // Only the multipart head goes into the send buffer here, while Content-Length gives the whole
    // body's total length.
    sendBuffer_ = multipartWriter_.head();

    httpRequest_.reset(environment_.configItem(kCfgProxyUri));
    httpRequest_.setUrl(setting(kPersVraxUrl));
    CVXLString length;
    length.setUnsigned(multipartWriter_.totalLength());
    httpRequest_.setHeader("Content-Length", length);
    httpRequest_.setHeader("Content-Type", CVRAXMultipartWriter::kContentType);
    httpRequest_.setHeader("x-vxl-ver", CVXLHttpSettings::kEngineVersion);
    httpRequest_.setHeader("User-Agent", environment_.configItem(kCfgHttpUserAgent));
    httpRequest_.setHeader("Accept", "*/*");
    httpRequest_.setHeader("Cache-Control", "no-transform, private");
    // Reply state is cleared before the post so no bytes of an earlier exchange reach this one's
    // reader.
    replyPart_.reset();
    receiveBuffer_.clear();
    dataEnded_ = false;
    post(&http_, &httpRequest_);
}

// The receive state of the kinds whose success ends the operation.
CVXLHsmState CVRAXJob::receiveState(const CVXLEvent* e, CVRAXReplyParser& reader)
{
    CVXLHsmState answer;
    if (!replyStep(e, reader, &answer))
        return answer;
    return go(operations_[currentOperation_].completion);
}

CVXLHsmState CVRAXJob::checkReplyHeaders()
{
    auto* response = static_cast<CVXLHttpResponse*>(httpEvent_);
    if (response->statusCode() != 200)
        return fail(kResultHttpStatus);
    const CVXLString type = response->header("Content-Type");
    // Group 1 takes the leading dashes and group 2 the rest, which alone becomes the boundary.
    // Example: "boundary=--abc" gives "abc"; a boundary with no leading dash does not match and
    // fails with kResultVraxNoBoundary.
    CVXLRegex pattern = CVXLRegex::fromPattern(kBoundaryPattern);
    if (!pattern.exec(type.c_str()))
        return fail(kResultVraxNoBoundary);
    replyPart_.setBoundary(pattern.group(2, type));
    sendBuffer_.clear();
    receiveBuffer_.clear();
    // From here the body bytes go to receiveBuffer_, which replyPart_ reads.
    response->setSink(&receiveBuffer_);
    answerHttpEvent(kResultSucceeded);
    return go(operations_[currentOperation_].receive);
}

CVXLHsmState CVRAXJob::needMoreReply(bool ended)
{
    if (ended)
        return fail(kResultVraxReplyCut);
    // Example: with exactly 1048576 bytes held the state waits; one byte more clears the buffer
    // and fails with kResultVraxFraming.
    if (receiveBuffer_.length() <= kMaxReplyHeld)
        return handled();
    VXL_LOG_FAILURE("VRAX job: a reply part runs past %u bytes: refused", kMaxReplyHeld);
    receiveBuffer_.clear();
    return fail(kResultVraxFraming);
}

bool CVRAXJob::replyStep(const CVXLEvent* e, CVRAXReplyParser& reader, CVXLHsmState* answer)
{
    // Only body data advances the part reader; other signals go to Receiving.
    if (signalOf(e) != kEventHttpBodyData) {
        *answer = super(&CVRAXJob::Receiving);
        return false;
    }
    const std::int32_t step = replyPart_.step();
    if (step == CVRAXReplyPart::kNeedMore) {
        *answer = needMoreReply(dataEnded_);
        return false;
    }
    // A complete part that is not a service document is a framing error.
    if (step != CVRAXReplyPart::kPartRead || !replyPart_.isVraxDocument()) {
        *answer = fail(kResultVraxFraming);
        return false;
    }
    const std::int32_t parsed = reader.parse(replyPart_.body());
    // On success the part is reset for the next one; otherwise replyOutcome runs before the reset,
    // since it parses the same body again.
    if (parsed == kVraxReplyDone) {
        replyPart_.reset();
        return true;
    }
    *answer = replyOutcome(parsed);
    replyPart_.reset();
    return false;
}

CVXLHsmState CVRAXJob::replyOutcome(std::int32_t parsed)
{
    // An alert body is parsed again as a choice list for the prompt; the alert waits in
    // pendingSignal_ until the exchange ends.
    if (parsed == kVraxReplyAlert) {
        listReplyParser_.reset();
        if (listReplyParser_.parse(replyPart_.body()) != kVraxReplyDone)
            return fail(kResultVraxBadChoiceList);
        pendingSignal_ = kSigAlert;
        return transition(&CVRAXJob::AwaitExchangeEnd);
    }
    if (parsed == kVraxReplyError) {
        errorInfoReply_.reset();
        if (errorInfoReply_.parse(replyPart_.body()) != kVraxReplyDone)
            return fail(kResultVraxBadErrorInfo);
        // This error id leads to the password prompt instead of a failure.
        if (errorInfoReply_.errorId() == 266) {
            pendingSignal_ = kSigReauthenticate;
            return transition(&CVRAXJob::AwaitExchangeEnd);
        }
        // An upload carries the service's error id as its status value.
        if (held_ && held_->effectiveCode() == kEventOnlineUpload)
            static_cast<CVXLOnlineUploadRequest*>(held_)->statusValue = errorInfoReply_.errorId();
        CVRAXJobRequest* request = heldRequest();
        // The requester gets kResultNetworkNotice with the server's error id and message in its
        // fields.
        const CVXLHsmState answer = fail(kResultNetworkNotice);
        if (request) {
            request->serverErrorCode = errorInfoReply_.errorId();
            request->serverErrorText = errorInfoReply_.message();
        }
        return answer;
    }
    if (parsed == kVraxReplyFraming)
        return fail(kResultVraxFraming);
    if (parsed == kVraxReplyUndecided || parsed == 4)
        return fail(kResultVraxNoResult);
    // Any other parse result fails with kResultStorageFailed.
    return fail(kResultStorageFailed);
}

CVXLHsmState CVRAXJob::fail(std::int32_t result)
{
    // The result is set on the held request, the environment and any HTTP event being dispatched,
    // so a later answer keeps it.
    if (held_)
        held_->setResult(result);
    environment_.setErrorCode(result);
    stopFileWriter();
    dropBodyRequest(result);
    endFetches(result);
    if (httpEvent_)
        httpEvent_->setResult(result);
    // The completion slot is overwritten, so a failed operation never reaches its own Done; it
    // waits in AwaitHttpEnd while the HTTP request is busy.
    operations_[currentOperation_].completion
        = httpInProgress() ? toHandler(&CVRAXJob::AwaitHttpEnd) : toHandler(&CVRAXJob::Finish);
    return go(operations_[currentOperation_].completion);
}

CVXLHsmState CVRAXJob::cancel()
{
    if (held_)
        held_->setResult(kResultCancelled);
    environment_.setErrorCode(kResultCancelled);
    stopFileWriter();
    dropBodyRequest(kResultCancelled);
    endFetches(kResultCancelled);
    // Unlike fail, it waits in Stopping, which completes with kResultCancelled once the HTTP
    // request is no longer busy.
    return transition(&CVRAXJob::Stopping);
}

void CVRAXJob::complete(std::int32_t result)
{
    // A fetch may end before any part is read (a prompt refused, a stop
    // while it was asked): a slot not told would wait for bytes for ever.
    endFetches(result);
    // held_ is cleared before the request is finished, with its result set on the request and the
    // environment.
    if (held_) {
        CVXLEvent* request = held_;
        held_ = nullptr;
        request->setResult(result);
        environment_.setErrorCode(result);
        finishEvent(request);
    }
    // A stop held back in Idle is answered only after the request it waited for.
    if (pendingStop_) {
        CVXLEvent* stopEvent = pendingStop_;
        pendingStop_ = nullptr;
        finishEvent(stopEvent);
    }
    resetWritersAndReaders();
    mediaListRequest_.reset();
    mediaRequest_.setBatch(nullptr);
    batch_ = nullptr;
    // A dead request's wind-down ends here, releasing the waiting set by the cancel notice.
    if (requestGone_) {
        requestGone_ = false;
        resume();
    }
}

void CVRAXJob::resetWritersAndReaders()
{
    // mediaListRequest_ and mediaRequest_ are not in these lists; complete resets them apart, so a
    // rerun through RepostRequest keeps the looked-up media list.
    for (CVRAXRequest* writer :
        std::initializer_list<CVRAXRequest*> {&choiceResponse_, &listRequest_, &containerRequest_,
            &mgmtRequest_, &messageXferRequest_, &queuedMessageRequest_, &mediaXferRequest_})
        writer->reset();
    for (CVRAXReplyParser* reader : std::initializer_list<CVRAXReplyParser*> {&contentsReply_, &mgmtReply_,
             &messageXferReply_, &uriReply_, &containerReply_, &uploadReply_, &errorInfoReply_,
             &listReplyParser_, &lookupReply_, &mediaXferReply_, &mediaReply_})
        reader->reset();
    multipartWriter_.reset();
}

void CVRAXJob::answerHttpEvent(std::int32_t result)
{
    // httpEvent_ is cleared first, so onEvent does not answer the event again; a failure result
    // already set, as by fail, is kept over the one given.
    CVXLEvent* event = httpEvent_;
    httpEvent_ = nullptr;
    if (!event)
        return;
    if (event->result() == kResultSucceeded)
        event->setResult(result);
    finishEvent(event);
}

CVRAXJobRequest* CVRAXJob::heldRequest() const
{
    if (!held_)
        return nullptr;
    // Codes from kEventVraxAlbumList through kEventVraxMediaRecord are job requests, except the
    // two online-upload codes in that range.
    const std::int32_t code = held_->effectiveCode();
    if (code < kEventVraxAlbumList || code > kEventVraxMediaRecord || code == kEventOnlineUpload
        || code == kEventOnlineUploadData)
        return nullptr;
    return static_cast<CVRAXJobRequest*>(held_);
}
