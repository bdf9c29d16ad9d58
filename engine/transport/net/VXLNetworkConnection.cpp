/*
 * Runs one socket connection as a state machine that serves a single receive or send request at a
 * time. Idle takes a request, arms its time-out and enters Receiving or Sending, whose entry hands
 * a listener to the platform socket. The listener records progress in the request and posts its
 * own notification back to this job, which answers the request and returns to Idle. A receive that
 * finds no data, or a send that moves no bytes, watches the socket and restarts on kSigReady.
 * Time-outs and cancels close the socket before Idle; a stop passes through a stopping and a
 * closed state to Stopped.
 */
#include "engine/transport/net/VXLNetworkConnection.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/transport/net/VXLReceiveRequest.h"
#include "engine/transport/net/VXLSendRequest.h"

CVXLNetworkConnection::ReceiveListener::ReceiveListener(CVXLNetworkConnection* owner)
    : owner(owner)
{
}

// Nothing is recorded while no request is served, so bytes that arrive after complete or after a
// stop cleared the pointer are dropped.
void CVXLNetworkConnection::ReceiveListener::dataArrived(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!request || !bytes || count == 0)
        return;
    // A receive without a buffer only counts what it dropped.
    if (!request->buffer || request->buffer->append(bytes, count))
        request->received += count;
}

// Returns null when there is nothing to read into, such as a receive without a buffer, so the
// socket must deliver through dataArrived instead.
std::uint8_t* CVXLNetworkConnection::ReceiveListener::roomFor(std::uint32_t size)
{
    if (!request || !request->buffer)
        return nullptr;
    // Taken before extend, which moves the length past the new room.
    roomStart = request->buffer->length();
    return request->buffer->extend(size);
}

void CVXLNetworkConnection::ReceiveListener::roomFilled(std::uint32_t count)
{
    if (!request || !request->buffer)
        return;
    // For example, a buffer of 100 bytes grown by roomFor(512) to 612 with roomStart 100, then
    // roomFilled(40), is cut back to 140 and 40 is added to received.
    request->buffer->truncate(roomStart + count);
    request->received += count;
}

void CVXLNetworkConnection::ReceiveListener::complete(std::uint32_t status)
{
    // A nonzero status wins over any bytes already received; a zero status with nothing received
    // becomes kSigNoData, which Receiving turns into a wait for readability.
    std::int32_t code = kSigReceived;
    if (status != 0)
        code = kSigReceiveFailed;
    else if (!request || request->received == 0)
        code = kSigNoData;
    notification.setRequestCode(code);
    notification.setReplyCode(code);
    notification.setResult(static_cast<std::int32_t>(status));
    // Cleared before the post so data delivered after completion is not added to a request whose
    // answer is on its way.
    request = nullptr;
    owner->post(owner, &notification);
}

CVXLNetworkConnection::SendListener::SendListener(CVXLNetworkConnection* owner)
    : owner(owner)
{
}

// Offers the whole buffer on each attempt; with no request or no buffer the socket sees a null
// pointer and, from getLength, a length of zero.
const std::uint8_t* CVXLNetworkConnection::SendListener::getData()
{
    return request && request->buffer ? request->buffer->data() : nullptr;
}

std::uint32_t CVXLNetworkConnection::SendListener::getLength()
{
    return request && request->buffer ? request->buffer->length() : 0;
}

void CVXLNetworkConnection::SendListener::consume(std::uint32_t count, std::uint32_t error)
{
    // Overwrites rather than adds, so sent holds the count of the latest attempt only; Sending
    // reads it to tell a send that moved nothing.
    if (request)
        request->sent = count;
    // An error of zero is kSigSent even when count is zero.
    const std::int32_t code = error == 0 ? kSigSent : kSigSendFailed;
    notification.setRequestCode(code);
    notification.setReplyCode(code);
    notification.setResult(static_cast<std::int32_t>(error));
    request = nullptr;
    owner->post(owner, &notification);
}

// Starts in initial; each listener and callback event is tied to this job, and ready_ and
// closeCallback_ come back as kSigReady and kSigClosed.
CVXLNetworkConnection::CVXLNetworkConnection(CVXLPlatformConnection* socket, const CVXLHttpSettings* settings)
    : CVXLNetworkJob(&CVXLNetworkConnection::initial, settings)
    , socket_(socket)
    , receiveListener_(this)
    , sendListener_(this)
    , ready_(this, kSigReady)
    , closeCallback_(this, kSigClosed)
{
}

CVXLNetworkConnection::~CVXLNetworkConnection() = default;

bool CVXLNetworkConnection::takesRequests()
{
    // Only Idle reports that it takes requests.
    return isIn(&CVXLNetworkConnection::Idle);
}

// Answers 90 at once when data traffic is off; otherwise the request becomes
// the current one, watched by its time-out.
bool CVXLNetworkConnection::takeRequest(const CVXLEvent* e, std::int32_t timeoutCode, std::uint32_t timeout)
{
    if (trafficOff()) {
        answer(const_cast<CVXLEvent*>(e), kResultDataTrafficOff);
        return false;
    }
    // The event itself is kept; Receiving and Sending cast it to their request type, so the signal
    // matched in Idle must match the event's type. The one timer is re-coded with this request's
    // time-out signal before each arm.
    current_ = const_cast<CVXLEvent*>(e);
    timeoutTimer_.setRequestCode(timeoutCode);
    timeoutTimer_.setReplyCode(timeoutCode);
    postDelayed(&timeoutTimer_, timeout);
    return true;
}

void CVXLNetworkConnection::cancelTimers()
{
    // Every state that answers the current request calls this first, so no stale readiness event
    // or time-out reaches the next request.
    if (socket_)
        socket_->unwatch();
    cancelEvent(&ready_);
    cancelEvent(&timeoutTimer_);
}

void CVXLNetworkConnection::watchSocket(CVXLPlatformConnection::Readiness what)
{
    // The codes are set again before each watch, so the event always returns as kSigReady.
    ready_.setRequestCode(kSigReady);
    ready_.setReplyCode(kSigReady);
    if (socket_)
        socket_->watch(what, &ready_);
}

void CVXLNetworkConnection::startReceive()
{
    auto* request = static_cast<CVXLReceiveRequest*>(current_);
    // Reset on each attempt, so a retry after kSigNoData counts afresh while the buffer keeps what
    // it holds.
    request->received = 0;
    receiveListener_.request = request;
    if (socket_)
        socket_->receive(&receiveListener_, request->wanted);
    else
        receiveListener_.complete(kResultConnectFailed);
}

void CVXLNetworkConnection::startSend()
{
    sendListener_.request = static_cast<CVXLSendRequest*>(current_);
    if (socket_)
        socket_->send(&sendListener_);
    else
        sendListener_.consume(0, kResultConnectFailed);
}

void CVXLNetworkConnection::closeSocket()
{
    closeCallback_.setRequestCode(kSigClosed);
    closeCallback_.setReplyCode(kSigClosed);
    if (socket_)
        socket_->close(&closeCallback_);
    else
        closeCallback_.call(0);
}

CVXLHsmState CVXLNetworkConnection::initial(const CVXLEvent*)
{
    setState(&CVXLNetworkConnection::Idle);
    return handled();
}

CVXLHsmState CVXLNetworkConnection::Root(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalInit) {
        setState(&CVXLNetworkConnection::Idle);
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLNetworkConnection::Idle(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReceiveRequest:
        // A refused request is already answered by takeRequest, so the job stays in Idle.
        if (!takeRequest(e, kSigReceiveTimeout, receiveTimeout_))
            return handled();
        return transition(&CVXLNetworkConnection::Receiving);
    case kSendRequest:
        if (!takeRequest(e, kSigSendTimeout, sendTimeout_))
            return handled();
        return transition(&CVXLNetworkConnection::Sending);
    case kEventStop:
        return transition(&CVXLNetworkConnection::Stopped);
    }
    return super(&CVXLNetworkConnection::Root);
}

CVXLHsmState CVXLNetworkConnection::Receiving(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startReceive();
        return handled();
    case kSigReceived:
    case kSigReceiveFailed:
        cancelTimers();
        answerCurrent(e->result());
        return transition(&CVXLNetworkConnection::Idle);
    case kSigNoData:
        // A receive without a buffer is answered with success once nothing waits; one with a
        // buffer watches for readability, all under the one time-out armed in Idle.
        if (current_ && !static_cast<CVXLReceiveRequest*>(current_)->buffer) {
            cancelTimers();
            answerCurrent(kResultSucceeded);
            return transition(&CVXLNetworkConnection::Idle);
        }
        watchSocket(CVXLPlatformConnection::Readiness::Readable);
        return handled();
    case kSigReady:
        // Restarts the receive; startReceive resets received again.
        startReceive();
        return handled();
    case kSigReceiveTimeout:
        cancelTimers();
        answerCurrent(kResultTimedOut);
        // A time-out answers the request and closes the socket before the next request is taken.
        return transition(&CVXLNetworkConnection::ClosingAfterReceive);
    case kEventCancelNotice:
        cancelTimers();
        answerCurrent(kResultCancelled);
        // The cancel notice becomes the current event, so the closing state answers it once the
        // socket is closed.
        current_ = const_cast<CVXLEvent*>(e);
        return transition(&CVXLNetworkConnection::ClosingAfterReceive);
    case kEventStop:
        // Answered rather than dropped: its requester would wait for ever.
        cancelTimers();
        // Cleared so a completion or bytes arriving after the stop are not applied to the answered
        // request.
        receiveListener_.request = nullptr;
        answerCurrent(kResultCancelled);
        return transition(&CVXLNetworkConnection::StoppingFromReceive);
    }
    return super(&CVXLNetworkConnection::Root);
}

CVXLHsmState CVXLNetworkConnection::Sending(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startSend();
        return handled();
    case kSigSent: {
        // Nothing sent: the HTTP job would offer the same bytes again at once
        // and spin; the request waits for room instead, watched by its
        // time-out, which no attempt re-arms.
        auto* request = static_cast<CVXLSendRequest*>(current_);
        // For example, a 300-byte buffer with sent 0 waits for room; a send of 120 of those bytes,
        // an empty buffer or a missing socket is answered at once with the result.
        if (request && request->sent == 0 && request->buffer && request->buffer->length() != 0 && socket_) {
            watchSocket(CVXLPlatformConnection::Readiness::Writable);
            return handled();
        }
        cancelTimers();
        answerCurrent(e->result());
        return transition(&CVXLNetworkConnection::Idle);
    }
    case kSigSendFailed:
        cancelTimers();
        answerCurrent(e->result());
        return transition(&CVXLNetworkConnection::Idle);
    case kSigReady:
        startSend();
        return handled();
    case kSigSendTimeout:
        cancelTimers();
        answerCurrent(kResultTimedOut);
        return transition(&CVXLNetworkConnection::ClosingAfterSend);
    case kEventCancelNotice:
        cancelTimers();
        answerCurrent(kResultCancelled);
        current_ = const_cast<CVXLEvent*>(e);
        return transition(&CVXLNetworkConnection::ClosingAfterSend);
    case kEventStop:
        cancelTimers();
        sendListener_.request = nullptr;
        answerCurrent(kResultCancelled);
        return transition(&CVXLNetworkConnection::StoppingFromSend);
    }
    return super(&CVXLNetworkConnection::Root);
}

// Late notifications of the request that ended are finished on arrival (see
// onEvent) and otherwise ignored here.
CVXLHsmState CVXLNetworkConnection::closing(const CVXLEvent* e, bool afterReceive)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        closeSocket();
        return handled();
    case kSigClosed:
        // After a cancel the current event is the cancel notice, answered here once the close
        // completes.
        answerCurrent(kResultSucceeded);
        return transition(&CVXLNetworkConnection::Idle);
    case kEventStop:
        // A stop while closing answers the current event and waits in a closed state for
        // kSigClosed, which leads to Stopped.
        answerCurrent(kResultSucceeded);
        return afterReceive ? transition(&CVXLNetworkConnection::ClosedFromReceive)
                            : transition(&CVXLNetworkConnection::ClosedFromSend);
    }
    return super(&CVXLNetworkConnection::Root);
}

CVXLHsmState CVXLNetworkConnection::ClosingAfterReceive(const CVXLEvent* e)
{
    return closing(e, true);
}

CVXLHsmState CVXLNetworkConnection::ClosingAfterSend(const CVXLEvent* e)
{
    return closing(e, false);
}

CVXLHsmState CVXLNetworkConnection::stopping(const CVXLEvent* e, bool fromReceive)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // The close starts on a posted step, after the entry has returned, and then the closed
        // state waits for kSigClosed.
        post(this, &stopStep_);
        return handled();
    case kSigStopStep:
        closeSocket();
        return fromReceive ? transition(&CVXLNetworkConnection::ClosedFromReceive)
                           : transition(&CVXLNetworkConnection::ClosedFromSend);
    }
    return super(&CVXLNetworkConnection::Root);
}

CVXLHsmState CVXLNetworkConnection::StoppingFromReceive(const CVXLEvent* e)
{
    return stopping(e, true);
}

CVXLHsmState CVXLNetworkConnection::StoppingFromSend(const CVXLEvent* e)
{
    return stopping(e, false);
}

CVXLHsmState CVXLNetworkConnection::closed(const CVXLEvent* e, bool)
{
    // Only kSigClosed moves on; everything else goes to Root, so late listener notifications are
    // passed up unanswered.
    if (signalOf(e) == kSigClosed) {
        answerCurrent(kResultSucceeded);
        return transition(&CVXLNetworkConnection::Stopped);
    }
    return super(&CVXLNetworkConnection::Root);
}

CVXLHsmState CVXLNetworkConnection::ClosedFromReceive(const CVXLEvent* e)
{
    return closed(e, true);
}

CVXLHsmState CVXLNetworkConnection::ClosedFromSend(const CVXLEvent* e)
{
    return closed(e, false);
}

CVXLHsmState CVXLNetworkConnection::Stopped(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalEntry) {
        // Finishing the stop event tells its sender the connection has stopped.
        finishEvent(&stopEvent());
        return handled();
    }
    return super(&CVXLNetworkConnection::Root);
}
