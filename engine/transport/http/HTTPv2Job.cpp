/*
 * Runs one HTTP exchange at a time as a hierarchical state machine: each state function handles an
 * event or passes it to its parent through super, ending at CVXLHsm::top. A request taken in Idle
 * is dialled, then its head is sent, then any body (by announced length or in chunks), then the
 * response head is read and posted to the request's source. The body then streams to that source,
 * one acknowledged part at a time. Exchange states sit under Active, and every end of an exchange
 * runs through a Closing state that answers the request and returns to Idle. Follow-up signals go
 * back to the job itself through ring_.
 */
#include "engine/transport/http/HTTPv2Job.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/text/VXLUri.h"
#include "engine/transport/http/VXLHttpRequest.h"
#include "engine/transport/http/VXLHttpRequestComposer.h"

#include <algorithm>

// ring_ is bound to this job and to the four slots_, which are declared before ring_ and so exist
// when it is built; ring_.postSignal therefore signals the job itself.
CHTTPv2Job::CHTTPv2Job(CVXLEventHandler* dialer)
    : CVXLHsm(&CHTTPv2Job::initial)
    , ring_(static_cast<CVXLEventHandler*>(this), slots_, 4)
    , dialer_(dialer)
{
    // The reader and receiveRequest_ share receiveBuffer_, so the bytes a receive brings in are
    // the bytes feed() and framer_.take() later scan.
    reader_.setBuffer(&receiveBuffer_);
    receiveRequest_.buffer = &receiveBuffer_;
    sendRequest_.buffer = &sendBuffer_;
}

CHTTPv2Job::~CHTTPv2Job() = default;

// The machine's initial transition: it always starts in Idle.
CVXLHsmState CHTTPv2Job::initial(const CVXLEvent*)
{
    setState(&CHTTPv2Job::Idle);
    return handled();
}

// Outermost state: kSignalInit re-enters Idle, and anything no inner state took goes on to
// CVXLHsm::top.
CVXLHsmState CHTTPv2Job::Root(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CHTTPv2Job::Idle);
        return handled();
    case kSigTooSlow:
        // Where nothing is outstanding the exchange is ending anyway.
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CHTTPv2Job::Idle(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    if (s == kSignalEntry) {
        connection_ = nullptr;
        onKeptConnection_ = false;
        // stopPending_ is cleared before finishEvent, so a deferred stop is finished at most once
        // per return to Idle.
        if (stopPending_) {
            stopPending_ = false;
            finishEvent(&stopEvent());
        }
        return handled();
    }
    // acceptRequest runs first and resolveTarget only if it succeeds. Either failing answers
    // kResultMalformed and stays in Idle; otherwise connectRequest_ goes to the dialer.
    if (isRequestCode(s)) {
        if (!acceptRequest() || !resolveTarget()) {
            answerRequest(kResultMalformed);
            return handled();
        }
        post(dialer_, &connectRequest_);
        return transition(&CHTTPv2Job::Connecting);
    }
    return super(&CHTTPv2Job::Root);
}

// sendHead runs before the move to SendingHead, so its completion is handled there. Too slow calls
// giveUp before CancellingDial; stop and cancel go straight there.
CVXLHsmState CHTTPv2Job::Connecting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        connection_ = connectRequest_.connection;
        sendHead();
        return transition(&CHTTPv2Job::SendingHead);
    case kSigFailed:
        answerRequest(e->result());
        return transition(&CHTTPv2Job::Idle);
    case kSigTooSlow:
        giveUp();
        return transition(&CHTTPv2Job::CancellingDial);
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CHTTPv2Job::CancellingDial);
    }
    return super(&CHTTPv2Job::Root);
}

// Parent of every exchange state. kSigCloseAfterCancel comes from the Cancelling states; a
// kSigFailed that no child consumed calls fail and stays. Stop and cancel are absorbed here once
// the waiting groups below have passed them on.
CVXLHsmState CHTTPv2Job::Active(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigError:
        closeConnection();
        return transition(&CHTTPv2Job::ClosingAfterError);
    case kSigCloseAfterCancel:
        closeConnection();
        return transition(&CHTTPv2Job::ClosingAfterDone);
    case kSigExchangeDone:
        // A kept connection records the target's host and port and answers the request now, before
        // KeptAlive. Otherwise the answer waits until the close completes.
        if (keepConnection()) {
            keptHostPort_ = request_->target().hostPort();
            answerRequest();
            return transition(&CHTTPv2Job::KeptAlive);
        }
        closeConnection();
        return transition(&CHTTPv2Job::ClosingAfterDone);
    case kSigFailed:
        fail(e->result());
        return handled();
    case kEventStop:
    case kEventCancelNotice:
        return handled();
    }
    return super(&CHTTPv2Job::Root);
}

// The states below wait for the connection: a stop or a cancellation
// notice first takes back what is outstanding with it.
CVXLHsmState CHTTPv2Job::WaitingForConnection(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigTooSlow:
        giveUp();
        return transition(&CHTTPv2Job::CancellingConnection);
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CHTTPv2Job::CancellingConnection);
    }
    return super(&CHTTPv2Job::Active);
}

// The states below wait for the requester's answer.
CVXLHsmState CHTTPv2Job::WaitingForRequester(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigTooSlow:
        giveUp();
        return transition(&CHTTPv2Job::CancellingRequester);
    case kEventStop:
    case kEventCancelNotice:
        return transition(&CHTTPv2Job::CancellingRequester);
    }
    return super(&CHTTPv2Job::Active);
}

CVXLHsmState CHTTPv2Job::SendingHead(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        // A non-POST, or a POST with neither the chunked flag nor a length, reads the reply at
        // once. A POST with contentLength 5000 and no chunked flag owes 5000 bytes; a chunked POST
        // asks for chunks instead.
        if (request_->requestCode() != CVXLHttpRequest::kPost
            || (!request_->hasFlag(CVXLHttpRequest::kFlagChunkedBody) && request_->contentLength() == 0)) {
            prepareToReadResponse();
            return transition(&CHTTPv2Job::ReadingHead);
        }
        if (!request_->hasFlag(CVXLHttpRequest::kFlagChunkedBody)) {
            bodyRequest_.remaining = request_->contentLength();
            askForBodyPart();
            return transition(&CHTTPv2Job::AwaitingBodyPart);
        }
        sendBuffer_.clear();
        askForBodyPart();
        return transition(&CHTTPv2Job::AwaitingChunk);
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::AwaitingBodyPart(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case CVXLHttpBodyRequest::kReply: {
        if (failedReply(e))
            return handled();
        const CVXLByteBuffer* part = bodyRequest_.part;
        // An empty or missing part would leave remaining unchanged and the loop without end, so it
        // fails with kResultMissingLength.
        if (!part || part->length() == 0) {
            fail(kResultMissingLength);
            return handled();
        }
        // Never more than the length announced in the head.
        std::uint32_t n = part->length();
        // Example: with 300 bytes still owed, a 1000-byte part sends only its first 300 bytes, and
        // the rest of the part is dropped.
        if (n > bodyRequest_.remaining)
            n = bodyRequest_.remaining;
        sendBuffer_.clear();
        sendBuffer_.append(part->data(), n);
        // totalSent_ restarts at zero for each new sendBuffer_ handed to postSend.
        totalSent_ = 0;
        postSend();
        return transition(&CHTTPv2Job::SendingBodyPart);
    }
    }
    return super(&CHTTPv2Job::WaitingForRequester);
}

CVXLHsmState CHTTPv2Job::SendingBodyPart(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded: {
        const std::uint32_t sent = sendRequest_.sent;
        // Subtracts the count reported sent, clamped so remaining cannot wrap below zero. From
        // 5000 owed, 1000 sent leaves 4000 and asks for another part; 300 sent from 300 owed gives
        // 0 and the reply is read.
        bodyRequest_.remaining -= sent < bodyRequest_.remaining ? sent : bodyRequest_.remaining;
        if (bodyRequest_.remaining == 0) {
            prepareToReadResponse();
            return transition(&CHTTPv2Job::ReadingHead);
        }
        askForBodyPart();
        return transition(&CHTTPv2Job::AwaitingBodyPart);
    }
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::AwaitingChunk(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case CVXLHttpBodyRequest::kReply: {
        if (failedReply(e))
            return handled();
        const CVXLByteBuffer* part = bodyRequest_.part;
        // Unlike the length-announced path, an empty part is valid here: it is the last chunk.
        // Only a missing part is malformed.
        if (!part) {
            fail(kResultMalformed);
            return handled();
        }
        CVXLString line;
        // The size line is the part's length in base 16: a 4096-byte part gives "1000\r\n", and an
        // empty part gives "0\r\n\r\n", the last chunk with an empty trailer.
        line.appendNumber(part->length(), 16, false);
        line += part->length() == 0 ? "\r\n\r\n" : "\r\n";
        sendBuffer_.clear();
        sendBuffer_.append(line.c_str(), line.length());
        totalSent_ = 0;
        postSend();
        return transition(&CHTTPv2Job::SendingChunkHead);
    }
    }
    return super(&CHTTPv2Job::WaitingForRequester);
}

CVXLHsmState CHTTPv2Job::SendingChunkHead(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded: {
        const CVXLByteBuffer* part = bodyRequest_.part;
        // bodyRequest_.part is read again after the size line has gone out, so it must still be
        // valid here. After the final zero-size line there is nothing to send and the reply is
        // read.
        if (!part || part->length() == 0) {
            prepareToReadResponse();
            return transition(&CHTTPv2Job::ReadingHead);
        }
        sendBuffer_.clear();
        sendBuffer_.append(part->data(), part->length());
        sendBuffer_.append("\r\n", 2);
        totalSent_ = 0;
        postSend();
        return transition(&CHTTPv2Job::SendingChunkData);
    }
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

// Each chunk's data sent, the next chunk is asked for; only an empty part ends the loop.
CVXLHsmState CHTTPv2Job::SendingChunkData(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        askForBodyPart();
        return transition(&CHTTPv2Job::AwaitingChunk);
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::ReadingHead(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        // NeedMore asks for another kHeadReadSize (1024) bytes and stays in this state until the
        // reader reports Done or Malformed.
        switch (reader_.feed()) {
        case CVXLScanResult::NeedMore:
            askForBytes(kHeadReadSize);
            return handled();
        case CVXLScanResult::Malformed:
            fail(kResultMalformed);
            return handled();
        case CVXLScanResult::Done:
            break;
        }
        if (response_.statusCode() >= 100 && response_.statusCode() < 200) {
            // The counter is raised before the test, so the 17th interim head fails the exchange,
            // while 16 are tolerated.
            if (++interimHeads_ > kMaxInterimHeads) {
                VXL_LOG_INFO("HTTP reply refused: more than %u interim heads", kMaxInterimHeads);
                fail(kResultMalformed);
                return handled();
            }
            // An interim head: what came after it belongs to the final one.
            restartHead();
            goOnOrAskForBytes(kHeadReadSize);
            return handled();
        }
        if (refusedHead()) {
            fail(kResultMalformed);
            return handled();
        }
        // The final head goes to the request's source, and nothing more is read until that source
        // acknowledges it.
        post(request_->source(), &response_);
        return transition(&CHTTPv2Job::AwaitingHeadAck);
    case kSigFailed:
        // A kept connection that the server has closed or reset meanwhile:
        // the request goes once more over a new connection. A time-out or an
        // interim head means the server has it, and a second sending would
        // make it twice; so might a POST, which the server may have acted on
        // before it closed.
        if (onKeptConnection_ && !resent_ && request_->requestCode() != CVXLHttpRequest::kPost
            && buffered() == 0 && response_.statusText().length() == 0 && interimHeads_ == 0
            && (e->result() == static_cast<std::int32_t>(kPlatformPeerClosed)
                || e->result() == static_cast<std::int32_t>(kPlatformReceiveFailed))) {
            // resent_ is set before the close, so a second such failure on the new connection
            // fails normally. ClosingForNewHost re-posts the request code.
            resent_ = true;
            closeConnection();
            return transition(&CHTTPv2Job::ClosingForNewHost);
        }
        if (e->result() == static_cast<std::int32_t>(kPlatformPeerClosed)) {
            // A broken exchange, not a connection that is down.
            VXL_LOG_INFO("HTTP reply cut short: the peer closed inside its head");
            fail(kResultTransactionFailed);
            return handled();
        }
        // Any other failure falls through to Active, which calls fail with the event's result.
        break;
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::AwaitingHeadAck(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case CVXLHttpResponse::kReplyCode:
        if (failedReply(e))
            return handled();
        // afterHeadAck picks the next state, and its outcome is this event's outcome.
        return afterHeadAck();
    }
    return super(&CHTTPv2Job::WaitingForRequester);
}

CVXLHsmState CHTTPv2Job::ReadingBody(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded: {
        CVXLHttpBodyFramer::Taken taken;
        const CVXLScanResult result = framer_.take(receiveBuffer_.data(), buffered(), &taken);
        if (result == CVXLScanResult::Malformed) {
            fail(kResultMalformed);
            return handled();
        }
        // The framing bytes the framer counted are removed from the front of receiveBuffer_ before
        // the body bytes are handed on.
        receiveBuffer_.remove(0, taken.framing);
        // One body part is delivered at a time, and reading waits in AwaitingBodyAck until it is
        // acknowledged.
        if (taken.body != 0) {
            deliverBody(taken.body);
            return transition(&CHTTPv2Job::AwaitingBodyAck);
        }
        if (result == CVXLScanResult::Done) {
            // Chunks end with an empty part of their own.
            dropTrailingBytes();
            bodyData_.finalPart = true;
            post(request_->source(), &bodyData_);
            return transition(&CHTTPv2Job::AwaitingLastAck);
        }
        // Neither body bytes nor the end: more bytes are asked for, sized by readSize.
        askForBytes(readSize());
        return handled();
    }
    case kSigFailed:
        // A body framed by the close of the connection ends normally when the peer closes; any
        // other framing treats the close as a cut reply.
        if (framer_.endsAtClose() && e->result() == static_cast<std::int32_t>(kPlatformPeerClosed)) {
            ring_.postSignal(kSigExchangeDone);
            return handled();
        }
        if (e->result() == static_cast<std::int32_t>(kPlatformPeerClosed)) {
            VXL_LOG_INFO("HTTP reply cut short: the peer closed after %llu bytes of its body",
                static_cast<unsigned long long>(bodyData_.delivered));
            fail(kResultTransactionFailed);
            return handled();
        }
        break;
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::AwaitingBodyAck(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case CVXLHttpBodyData::kReply:
        if (failedReply(e))
            return handled();
        // A framed end reached with the last delivered part completes the exchange here, without
        // the separate final part of AwaitingLastAck.
        if (framer_.done()) {
            ring_.postSignal(kSigExchangeDone);
            return handled();
        }
        goOnOrAskForBytes(readSize());
        return transition(&CHTTPv2Job::ReadingBody);
    }
    return super(&CHTTPv2Job::WaitingForRequester);
}

CVXLHsmState CHTTPv2Job::AwaitingLastAck(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case CVXLHttpBodyData::kReply:
        // Only a successful acknowledgement of the final part ends the exchange; a failed one is
        // left to failedReply.
        if (!failedReply(e))
            ring_.postSignal(kSigExchangeDone);
        return handled();
    }
    return super(&CHTTPv2Job::WaitingForRequester);
}

CVXLHsmState CHTTPv2Job::KeptAlive(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSignalEntry:
        // The keep-alive timer runs for kKeepAliveMs (13000 ms) from entry. Exit cancels it and
        // forgets the host and port, whichever way the state is left.
        postDelayed(&keepAliveTimer_, kKeepAliveMs);
        return handled();
    case kSignalExit:
        keptHostPort_.clear();
        cancelEvent(&keepAliveTimer_);
        return handled();
    case kSigKeepAliveTimer:
        closeConnection();
        return transition(&CHTTPv2Job::ClosingAfterIdle);
    // A stop while idle closes the kept connection; a cancellation notice goes on to Active, which
    // absorbs it.
    case kEventStop:
        closeConnection();
        return transition(&CHTTPv2Job::ClosingAfterIdle);
    }
    if (isRequestCode(s)) {
        if (!acceptRequest()) {
            answerRequest(kResultMalformed);
            return handled();
        }
        // Only the same host and port reuses the connection, and only after lookForStrayInput. A
        // different target closes it, and ClosingForNewHost re-posts the request.
        if (request_->target().hostPort() == keptHostPort_) {
            lookForStrayInput();
            return transition(&CHTTPv2Job::CheckingKept);
        }
        closeConnection();
        return transition(&CHTTPv2Job::ClosingForNewHost);
    }
    return super(&CHTTPv2Job::Active);
}

// Bytes that came on the kept connection while it was unused would be read
// as the start of the reply: such a connection is closed and the request
// dialled anew, as is one the peer closed meanwhile.
CVXLHsmState CHTTPv2Job::CheckingKept(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        // No stray bytes: the exchange is marked as running on a kept connection, which makes a
        // later close or reset in ReadingHead eligible for one resend.
        if (strayRequest_.received == 0) {
            onKeptConnection_ = true;
            sendHead();
            return transition(&CHTTPv2Job::ResendingOnKept);
        }
        VXL_LOG_INFO("HTTP reply input dropped: %u bytes came on the kept connection while unused; it is "
                     "closed",
            strayRequest_.received);
        closeConnection();
        return transition(&CHTTPv2Job::ClosingForNewHost);
    case kSigFailed:
        closeConnection();
        return transition(&CHTTPv2Job::ClosingForNewHost);
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::ResendingOnKept(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalExit:
        return handled();
    case kSigSucceeded:
        // The head's success is posted again through ring_, so SendingHead handles it just as it
        // would after Connecting.
        ring_.postSignal(kSigSucceeded);
        return transition(&CHTTPv2Job::SendingHead);
    case kSigFailed:
        // A head that fails on the kept connection is sent once more over a new one; resent_ stops
        // a second resend.
        resent_ = true;
        closeConnection();
        return transition(&CHTTPv2Job::ClosingForNewHost);
    }
    return super(&CHTTPv2Job::WaitingForConnection);
}

CVXLHsmState CHTTPv2Job::CancellingConnection(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        markCancelled();
        // A count of zero means no event is outstanding with the connection to come back, so
        // kSigCancelDone is posted instead.
        if (cancelEventsWith(connection_) == 0)
            ring_.postSignal(kSigCancelDone);
        return handled();
    case CVXLHttpResponse::kReplyCode:
    case kSigCancelDone:
    case kSigFailed:
    case kSigSucceeded:
        // Whatever comes first, the cancelled reply or kSigCancelDone, posts kSigCloseAfterCancel.
        // Active then closes and moves to ClosingAfterDone.
        ring_.postSignal(kSigCloseAfterCancel);
        return handled();
    }
    return super(&CHTTPv2Job::Active);
}

CVXLHsmState CHTTPv2Job::CancellingRequester(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        markCancelled();
        // With no request, nothing can be outstanding with its source, and the cancellation counts
        // as done at once.
        if (!request_ || cancelEventsWith(request_->source()) == 0)
            ring_.postSignal(kSigCancelDone);
        return handled();
    case CVXLHttpBodyData::kReply:
    case CVXLHttpBodyRequest::kReply:
    case CVXLHttpResponse::kReplyCode:
    case kSigCancelDone:
    case kSigFailed:
        ring_.postSignal(kSigCloseAfterCancel);
        return handled();
    }
    return super(&CHTTPv2Job::Active);
}

CVXLHsmState CHTTPv2Job::CancellingDial(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        if (cancelEventsWith(dialer_) == 0)
            ring_.postSignal(kSigCancelDone);
        return handled();
    case kSigCancelDone:
    case kSigFailed:
        // A connect the dialer had already answered before the cancel reached
        // it carries 24 now, but its connection was handed out: give it back.
        if (connectRequest_.connection) {
            giveBackConnection();
            return transition(&CHTTPv2Job::ClosingAfterError);
        }
        // With no connection handed out, the request is answered with the recorded abort result,
        // or kResultCancelled when none was recorded.
        answerRequest(abortResult_ != 0 ? abortResult_ : kResultCancelled);
        return transition(&CHTTPv2Job::Idle);
    case kSigSucceeded:
        // The connect finished before the cancel reached the dialer: give
        // the connection back, then answer.
        giveBackConnection();
        return transition(&CHTTPv2Job::ClosingAfterError);
    }
    return super(&CHTTPv2Job::Active);
}

CVXLHsmState CHTTPv2Job::ClosingAfterDone(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
        // A clean close answers with the result already stored on the request, or 0 without one; a
        // failed close answers with the close's own result.
        answerRequest(request_ ? request_->result() : 0);
        return transition(&CHTTPv2Job::Idle);
    case kSigFailed:
        answerRequest(e->result());
        return transition(&CHTTPv2Job::Idle);
    case kEventStop:
        return handled();
    case kEventCancelNotice:
        // A cancellation during the close changes the answer to kResultCancelled; a stop changes
        // nothing, since the job is about to be idle anyway.
        if (request_)
            request_->setResult(kResultCancelled);
        return handled();
    }
    return super(&CHTTPv2Job::Root);
}

CVXLHsmState CHTTPv2Job::ClosingAfterError(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
    case kSigFailed:
        // Either outcome of the close answers with the result stored on the request before it, not
        // with the close's own result.
        answerRequest(request_ ? request_->result() : 0);
        return transition(&CHTTPv2Job::Idle);
    case kEventStop:
    case kEventCancelNotice:
        return handled();
    }
    return super(&CHTTPv2Job::Root);
}

CVXLHsmState CHTTPv2Job::ClosingAfterIdle(const CVXLEvent* e)
{
    const std::int32_t s = signalOf(e);
    switch (s) {
    case kSigSucceeded:
    case kSigFailed:
        // No request is pending here, so either outcome of the close simply returns to Idle.
        return transition(&CHTTPv2Job::Idle);
    case kEventStop:
    case kEventCancelNotice:
        return handled();
    }
    // A request while the unused connection closes goes over a new one once
    // the close is done.
    if (isRequestCode(s)) {
        if (!acceptRequest()) {
            answerRequest(kResultMalformed);
            return handled();
        }
        return transition(&CHTTPv2Job::ClosingForNewHost);
    }
    return super(&CHTTPv2Job::Root);
}

CVXLHsmState CHTTPv2Job::ClosingForNewHost(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSucceeded:
    case kSigFailed:
        // A request stopped, cancelled or given up as too slow meanwhile is
        // answered, not sent again: a stopped job would never serve it, a
        // cancelled one must not.
        if (request_ && abortResult_ != 0) {
            answerRequest(abortResult_);
            return transition(&CHTTPv2Job::Idle);
        }
        // Re-posting the request code makes Idle take the same request again after this transition
        // and dial a new connection.
        if (request_)
            ring_.postSignal(request_->requestCode());
        return transition(&CHTTPv2Job::Idle);
    case kSigTooSlow:
        // Too slow during the close is recorded by giveUp but not acted on, so that the check
        // above answers it once the close completes.
        giveUp();
        return handled();
    case kEventStop:
    case kEventCancelNotice:
        // Marked here so that, per the check above, the request is answered rather than sent again
        // once the close completes.
        markCancelled();
        return handled();
    }
    return super(&CHTTPv2Job::Root);
}
