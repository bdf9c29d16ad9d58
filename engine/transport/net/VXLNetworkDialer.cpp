/*
 * Brings up a packet-data connection and opens sockets over it, handing each connected socket to a
 * new CVXLNetworkConnection child. A connect in Offline dials, then opens a socket (resolving a
 * host name first when no address is given), retries while the platform reports the connect under
 * way, and wraps the socket; Online then takes more connects or close requests. A close stops the
 * named child, waits for it to end, shuts its socket and deletes it; with no child left the dialer
 * lingers and hangs up when the linger timer fires unless a connect arrives first. Most states act
 * on a posted step rather than on entry, and a stop the current state does not take is deferred
 * and replayed after the next event. Stopping releases every child in turn, hangs up and ends in
 * Stopped.
 */
#include "engine/transport/net/VXLNetworkDialer.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/core/platform/VXLPlatformFactory.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/transport/net/VXLCloseRequest.h"
#include "engine/transport/net/VXLConnectRequest.h"
#include "engine/transport/net/VXLHttpSettings.h"
#include "engine/transport/net/VXLNetworkConnection.h"

namespace {

// Swaps the two bytes whatever the host order, e.g. 8080 (0x1F90) becomes 0x901F; this yields
// network order on a little-endian host.
std::uint16_t toNetworkOrder(std::uint16_t port)
{
    return static_cast<std::uint16_t>((port >> 8) | (port << 8));
}

} // namespace

CVXLNetworkDialer::CVXLNetworkDialer(CVXLPlatformFactory* factory, const CVXLHttpSettings* settings)
    : CVXLNetworkJob(&CVXLNetworkDialer::initial, settings)
    , callback_(this, kSigDialResult)
    , lookup_(this, kSigResolved)
    , connectReady_(this, kSigConnectReady)
    , factory_(factory)
{
}

CVXLNetworkDialer::~CVXLNetworkDialer()
{
    // Each child is deleted before its socket is destroyed, since the child holds the socket
    // pointer.
    for (std::uint32_t i = 0; i < connectionCount_; ++i) {
        CVXLPlatformConnection* socket = connections_[i]->socket();
        delete connections_[i];
        if (factory_)
            factory_->destroyNetworkConnection(socket);
    }
    connectionCount_ = 0;
    destroyHeldSocket();
    if (dataConnection_) {
        // The data connection is cleaned up, without a callback, only while the dialer counts as
        // online.
        if (online_)
            dataConnection_->cleanup(nullptr);
        if (factory_)
            factory_->destroyNetworkConnection(dataConnection_);
    }
}

void CVXLNetworkDialer::init()
{
    // Made once; later calls keep the existing one. Without it takeConnect answers every connect
    // with kResultConnectFailed.
    if (!dataConnection_ && factory_)
        dataConnection_ = factory_->createNetworkConnection();
}

void CVXLNetworkDialer::childFinished(CVXLEventHandler* child)
{
    // Posted rather than handled here, so AwaitingRelease and StopAwaitRelease get kSigChildEnded
    // as an ordinary event.
    childEnded_.setSubject(child);
    post(this, &childEnded_);
}

// A stop that a state did not take is offered again after the next event.
void CVXLNetworkDialer::afterEvent(CVXLEvent* event)
{
    // The stop event itself is skipped, so a replayed stop that is deferred again waits for a
    // further event rather than being dispatched again at once.
    if (stopDeferred_ && event != &stopEvent()) {
        stopDeferred_ = false;
        dispatch(&stopEvent());
    }
}

bool CVXLNetworkDialer::takesRequests()
{
    // These are the three states with a row for kConnectRequest.
    return isIn(&CVXLNetworkDialer::Offline) || isIn(&CVXLNetworkDialer::Online)
        || isIn(&CVXLNetworkDialer::Lingering);
}

// Answers 90 at once when data traffic is off; otherwise the request becomes
// the current one.
bool CVXLNetworkDialer::takeConnect(const CVXLEvent* e)
{
    auto* request = static_cast<CVXLConnectRequest*>(const_cast<CVXLEvent*>(e));
    if (trafficOff()) {
        answer(request, kResultDataTrafficOff);
        return false;
    }
    if (!dataConnection_) {
        answer(request, kResultConnectFailed);
        return false;
    }
    // Cleared so a connect that later fails carries no connection left from an earlier use of the
    // request.
    request->connection = nullptr;
    current_ = request;
    return true;
}

void CVXLNetworkDialer::postEntryStep()
{
    postStep(kSigStep, kResultSucceeded);
}

void CVXLNetworkDialer::postStep(std::int32_t code, std::int32_t result)
{
    // One step event is reused for every step, so at most one step can be pending; its codes and
    // result are rewritten on each post, and Dialing and OpeningSocket cancel it when they leave
    // early.
    step_.setRequestCode(code);
    step_.setReplyCode(code);
    step_.setResult(result);
    post(this, &step_);
}

void CVXLNetworkDialer::armTimeout(std::int32_t code, std::uint32_t delay)
{
    // The dial, connect and linger time-outs share this one timer, re-coded on each arm; states
    // cancel it when the phase it guards ends.
    timeoutTimer_.setRequestCode(code);
    timeoutTimer_.setReplyCode(code);
    postDelayed(&timeoutTimer_, delay);
}

void CVXLNetworkDialer::setCallbackCode(std::int32_t code)
{
    callback_.setRequestCode(code);
    callback_.setReplyCode(code);
}

// A socket the factory cannot make fails like a refused connect.
void CVXLNetworkDialer::connectSocket()
{
    auto* request = static_cast<CVXLConnectRequest*>(current_);
    // The socket is kept across retries and made only when none is held.
    if (!socket_ && factory_)
        socket_ = factory_->createNetworkConnection();
    setCallbackCode(kSigConnectResult);
    if (!socket_ || !request) {
        callback_.call(kPlatformConnectFailed);
        return;
    }
    // A host name without an address is resolved first; lookedUp stores the address and calls back
    // here, so the second pass connects.
    if (request->hostName.length() != 0 && request->address == 0)
        return socket_->resolve(request->hostName.c_str(), &lookup_);
    socket_->connect(request->address, toNetworkOrder(request->port), &callback_);
}

// A name that has no address fails like a refused connect.
void CVXLNetworkDialer::lookedUp(std::uint32_t address)
{
    auto* request = static_cast<CVXLConnectRequest*>(current_);
    // An address of zero counts as no address.
    if (address == 0 || !request) {
        setCallbackCode(kSigConnectResult);
        callback_.call(kPlatformConnectFailed);
        return;
    }
    request->address = address;
    connectSocket();
}

void CVXLNetworkDialer::closeDataConnection()
{
    // Used when a dial is cancelled or stopped; its answer comes back as kSigSocketClosed.
    setCallbackCode(kSigSocketClosed);
    dataConnection_->close(&callback_);
}

void CVXLNetworkDialer::hangUp()
{
    // The cleanup's answer comes back as kSigHungUp.
    setCallbackCode(kSigHungUp);
    dataConnection_->cleanup(&callback_);
}

void CVXLNetworkDialer::armLinger()
{
    armTimeout(kSigLingerTimeout, lingerTime_);
}

void CVXLNetworkDialer::closeHeldSocket()
{
    setCallbackCode(kSigSocketClosed);
    // Without a held socket the callback is called at once with kPlatformOk, so the waiting state
    // still gets kSigSocketClosed.
    if (socket_)
        socket_->close(&callback_);
    else
        callback_.call(kPlatformOk);
}

void CVXLNetworkDialer::destroyHeldSocket()
{
    if (socket_ && factory_)
        factory_->destroyNetworkConnection(socket_);
    // Cleared whether or not there was a socket or factory, so later connects make a fresh one.
    socket_ = nullptr;
}

void CVXLNetworkDialer::wrapSocket()
{
    auto* request = static_cast<CVXLConnectRequest*>(current_);
    auto* connection
        = connectionCount_ < kMaxConnections ? new CVXLNetworkConnection(socket_, settings_) : nullptr;
    if (!connection) {
        answerCurrent(kResultConnectFailed);
        closeHeldSocket();
        return;
    }
    // The child now holds the socket; clearing socket_ keeps destroyHeldSocket and the destructor
    // from destroying it twice, while deleteReleased destroys it with its child.
    socket_ = nullptr;
    startChild(connection);
    connections_[connectionCount_++] = connection;
    if (request)
        request->connection = connection;
    answerCurrent(kResultSucceeded);
}

CVXLNetworkConnection* CVXLNetworkDialer::findConnection(const CVXLEventHandler* face) const
{
    for (std::uint32_t i = 0; i < connectionCount_; ++i) {
        // Matched by handler pointer, so a close naming anything else finds nothing.
        if (static_cast<const CVXLEventHandler*>(connections_[i]) == face)
            return connections_[i];
    }
    return nullptr;
}

void CVXLNetworkDialer::stopReleased()
{
    if (released_)
        released_->stop();
}

void CVXLNetworkDialer::stopFirstConnection()
{
    // Always the first slot; deleteReleased moves the last child into the freed slot, so repeated
    // stops reach every child. Callers must make sure a child exists, as stopNextConnection does.
    released_ = connections_[0];
    stopReleased();
}

void CVXLNetworkDialer::shutReleased()
{
    setCallbackCode(kSigSocketShut);
    // A released child without a socket counts as shut at once.
    CVXLPlatformConnection* socket = released_ ? released_->socket() : nullptr;
    if (socket)
        socket->close(&callback_);
    else
        callback_.call(kPlatformOk);
}

void CVXLNetworkDialer::deleteReleased()
{
    if (!released_)
        return;
    for (std::uint32_t i = 0; i < connectionCount_; ++i) {
        if (connections_[i] != released_)
            continue;
        // Removes by moving the last entry into the gap; e.g. with three children and the first
        // released, slot 0 gets the third and the count drops to 2, so order is not kept.
        connections_[i] = connections_[--connectionCount_];
        connections_[connectionCount_] = nullptr;
        break;
    }
    CVXLPlatformConnection* socket = released_->socket();
    delete released_;
    released_ = nullptr;
    if (factory_)
        factory_->destroyNetworkConnection(socket);
}

// Without the socket of the last connect or release: the packet-data
// connection lingers once no connection is left.
CVXLHsmState CVXLNetworkDialer::leaveWithoutSocket()
{
    return transition(hasConnections() ? &CVXLNetworkDialer::Online : &CVXLNetworkDialer::LingerStart);
}

// Without connections a close names none of ours (a second close, or none):
// left unanswered, its requester would wait for ever.
CVXLHsmState CVXLNetworkDialer::answerUnknownClose(const CVXLEvent* e)
{
    answer(const_cast<CVXLEvent*>(e), kResultSucceeded);
    return handled();
}

CVXLHsmState CVXLNetworkDialer::stopNextConnection()
{
    // StoppingAll leads back here through StopShutSocket, so the loop releases one child per pass
    // until none is left, then hangs up.
    return transition(hasConnections() ? &CVXLNetworkDialer::StoppingAll : &CVXLNetworkDialer::StopHangUp);
}

// The entry posts the step; the step starts the action whose answer next
// waits for, and moves to next.
CVXLHsmState CVXLNetworkDialer::stepThen(const CVXLEvent* e, State next, void (CVXLNetworkDialer::*action)())
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postEntryStep();
        return handled();
    case kSigStep:
        (this->*action)();
        return transition(next);
    }
    // Events other than entry and the step go to Root, so a stop in these states is deferred.
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::initial(const CVXLEvent*)
{
    setState(&CVXLNetworkDialer::Offline);
    return handled();
}

// A stop that arrives between two steps of a state that does not take it is
// kept and offered again after the next event.
CVXLHsmState CVXLNetworkDialer::Root(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        setState(&CVXLNetworkDialer::Offline);
        return handled();
    case kEventStop:
        // Kept until afterEvent replays it once the current state has moved on.
        stopDeferred_ = true;
        return handled();
    }
    return super(&CVXLHsm::top);
}

CVXLHsmState CVXLNetworkDialer::Offline(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Cleared on every return to Offline, so the destructor does not clean up a data
        // connection that is down.
        online_ = false;
        return handled();
    case kConnectRequest:
        if (!takeConnect(e))
            return handled();
        return transition(&CVXLNetworkDialer::Dialing);
    case kCloseRequest:
        return answerUnknownClose(e);
    case kEventStop:
        return transition(&CVXLNetworkDialer::Stopped);
    }
    return super(&CVXLNetworkDialer::Root);
}

// A cancel or stop before the dial began has nothing to undo.
CVXLHsmState CVXLNetworkDialer::Dialing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postEntryStep();
        return handled();
    case kSigStep:
        setCallbackCode(kSigDialResult);
        // Counts each dial started; the result comes back on callback_ as kSigDialResult, guarded
        // by the dial time-out.
        ++dialCount_;
        armTimeout(kSigDialTimeout, dialTimeout_);
        dataConnection_->start(&callback_);
        return transition(&CVXLNetworkDialer::AwaitingDial);
    case kEventCancelNotice:
        answerCurrent(kResultCancelled);
        // Cancelling the pending step means no dial is ever started.
        cancelEvent(&step_);
        return transition(&CVXLNetworkDialer::Offline);
    case kEventStop:
        answerCurrent(kResultCancelled);
        cancelEvent(&step_);
        return transition(&CVXLNetworkDialer::Stopped);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::AwaitingDial(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigDialResult:
        cancelEvent(&timeoutTimer_);
        // The dial result is reposted as a step, and the next rows act on it in a later dispatch.
        if (e->result() == kResultSucceeded)
            postStep(kSigDialed, kResultSucceeded);
        else
            postStep(kSigDialFailed, e->result());
        return handled();
    case kSigDialed:
        // From here on the data connection is up, so the destructor and stop path clean it up.
        online_ = true;
        return transition(&CVXLNetworkDialer::OpeningSocket);
    case kSigDialFailed:
        answerCurrent(e->result());
        return transition(&CVXLNetworkDialer::Offline);
    case kSigDialTimeout:
        // The timer has fired, so only the request needs answering.
        answerCurrent(kResultTimedOut);
        return transition(&CVXLNetworkDialer::Offline);
    case kEventStop:
        cancelEvent(&timeoutTimer_);
        answerCurrent(kResultCancelled);
        return transition(&CVXLNetworkDialer::StopDialing);
    case kEventCancelNotice:
        answerCurrent(kResultCancelled);
        // The cancel notice becomes the current event, so AfterCancelDial answers it once the data
        // connection is closed.
        current_ = const_cast<CVXLEvent*>(e);
        cancelEvent(&timeoutTimer_);
        return transition(&CVXLNetworkDialer::CancelDialing);
    }
    return super(&CVXLNetworkDialer::Root);
}

// Before its step the state has not touched the socket; a cancel, a stop or
// the connect time-out (between retries) is handled as while connecting.
CVXLHsmState CVXLNetworkDialer::OpeningSocket(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postEntryStep();
        return handled();
    case kSigStep:
        // One time-out for the whole connect: were each retry to arm its
        // own, a platform slow to answer would hold a request for up to
        // kMaxRetries time-outs.
        if (retryCount_ == 0)
            armTimeout(kSigConnectTimeout, connectTimeout_);
        connectSocket();
        return transition(&CVXLNetworkDialer::Connecting);
    case kSigConnectTimeout:
    case kEventStop:
    case kEventCancelNotice:
        // The pending step is dropped so no connect starts, and Connecting's rows do the rest.
        cancelEvent(&step_);
        return Connecting(e);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::Connecting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalExit:
        // A pending lookup is dropped on leaving, so a late resolution cannot reach another state.
        cancelEvent(&lookup_);
        return handled();
    case kSigResolved:
        lookedUp(static_cast<std::uint32_t>(e->result()));
        return handled();
    case kSigConnectResult:
        // With a retry limit of 3: retryCount_ rises 0, 1, 2 through RetryWait, the fourth
        // under-way answer finds 3 and fails with kResultConnectFailed.
        if (e->result() == static_cast<std::int32_t>(kPlatformConnectUnderWay) && retryCount_ < retryLimit_)
            return transition(&CVXLNetworkDialer::RetryWait);
        cancelEvent(&timeoutTimer_);
        // The outcome is reposted as a step and acted on below in a later dispatch.
        if (e->result() == static_cast<std::int32_t>(kPlatformOk))
            postStep(kSigConnected, kResultSucceeded);
        else if (e->result() == static_cast<std::int32_t>(kPlatformConnectUnderWay))
            postStep(kSigConnectFailed, kResultConnectFailed);
        else
            postStep(kSigConnectFailed, e->result());
        return handled();
    case kSigConnected:
        retryCount_ = 0;
        wrapSocket();
        return transition(&CVXLNetworkDialer::Online);
    case kSigConnectFailed:
        answerCurrent(e->result());
        // The failed socket is destroyed, so the next connect makes a new one.
        destroyHeldSocket();
        retryCount_ = 0;
        return leaveWithoutSocket();
    case kSigConnectTimeout:
        answerCurrent(kResultTimedOut);
        retryCount_ = 0;
        // ClosingSocket closes the held socket and destroys it once the close is answered.
        return transition(&CVXLNetworkDialer::ClosingSocket);
    case kEventStop:
        cancelEvent(&timeoutTimer_);
        answerCurrent(kResultCancelled);
        retryCount_ = 0;
        return transition(&CVXLNetworkDialer::StopConnecting);
    case kEventCancelNotice:
        cancelEvent(&timeoutTimer_);
        answerCurrent(kResultCancelled);
        // The cancel notice becomes the current event, answered by SocketClosed after the close.
        current_ = const_cast<CVXLEvent*>(e);
        retryCount_ = 0;
        return transition(&CVXLNetworkDialer::ClosingSocket);
    }
    return super(&CVXLNetworkDialer::Root);
}

// Stop, cancel and the connect time-out are handled as while connecting.
CVXLHsmState CVXLNetworkDialer::RetryWait(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        // Waits for whichever comes first, the retry delay or the socket becoming writable; the
        // exit cancels both and the watch.
        postDelayed(&retryTimer_, retryDelay_);
        if (socket_)
            socket_->watch(CVXLPlatformConnection::Readiness::Writable, &connectReady_);
        return handled();
    case kSignalExit:
        cancelEvent(&retryTimer_);
        cancelEvent(&connectReady_);
        if (socket_)
            socket_->unwatch();
        return handled();
    case kSigConnectReady:
    case kSigRetryTimer:
        ++retryCount_;
        return transition(&CVXLNetworkDialer::OpeningSocket);
    case kSigConnectTimeout:
    case kEventStop:
    case kEventCancelNotice:
        return Connecting(e);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::ClosingSocket(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::SocketClosed, &CVXLNetworkDialer::closeHeldSocket);
}

CVXLHsmState CVXLNetworkDialer::SocketClosed(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSocketClosed:
        answerCurrent(kResultSucceeded);
        // Destroyed only once its close is answered.
        destroyHeldSocket();
        return leaveWithoutSocket();
    case kEventStop:
        answerCurrent(kResultSucceeded);
        return transition(&CVXLNetworkDialer::StopAfterSocket);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::Online(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kConnectRequest:
        if (!takeConnect(e))
            return handled();
        // The data connection is already up, so a further connect goes straight to opening a
        // socket.
        return transition(&CVXLNetworkDialer::OpeningSocket);
    case kCloseRequest:
        // The close request becomes current and is read by Releasing's step.
        current_ = const_cast<CVXLEvent*>(e);
        return transition(&CVXLNetworkDialer::Releasing);
    case kEventStop:
        return transition(&CVXLNetworkDialer::StoppingAll);
    }
    return super(&CVXLNetworkDialer::Root);
}

// A close request for a connection that is not ours has nothing to release.
CVXLHsmState CVXLNetworkDialer::Releasing(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        postEntryStep();
        return handled();
    case kSigStep: {
        auto* request = static_cast<CVXLCloseRequest*>(current_);
        released_ = request ? findConnection(request->connection) : nullptr;
        if (!released_) {
            answerCurrent(kResultSucceeded);
            return transition(&CVXLNetworkDialer::Online);
        }
        // The child's end comes back as kSigChildEnded through childFinished.
        stopReleased();
        return transition(&CVXLNetworkDialer::AwaitingRelease);
    }
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::AwaitingRelease(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigChildEnded:
        return transition(&CVXLNetworkDialer::ShuttingSocket);
    case kEventCancelNotice:
        // The cancel notice is answered but the release goes on.
        answer(const_cast<CVXLEvent*>(e), kResultSucceeded);
        return handled();
    case kEventStop:
        answerCurrent(kResultSucceeded);
        // The close is answered here; the stop path still waits for the child to end.
        return transition(&CVXLNetworkDialer::StopAwaitRelease);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::ShuttingSocket(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::SocketShut, &CVXLNetworkDialer::shutReleased);
}

CVXLHsmState CVXLNetworkDialer::SocketShut(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSocketShut:
        // Deleted before the close is answered, so a close for the same child finds nothing.
        deleteReleased();
        answerCurrent(kResultSucceeded);
        return leaveWithoutSocket();
    case kEventCancelNotice:
        answer(const_cast<CVXLEvent*>(e), kResultSucceeded);
        return handled();
    case kEventStop:
        answerCurrent(kResultSucceeded);
        // The close is answered; the stop path waits for the shut and goes on to the other
        // children.
        return transition(&CVXLNetworkDialer::StopShutSocket);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::LingerStart(const CVXLEvent* e)
{
    // The linger timer is armed on a step, after the entry has returned.
    return stepThen(e, &CVXLNetworkDialer::Lingering, &CVXLNetworkDialer::armLinger);
}

CVXLHsmState CVXLNetworkDialer::Lingering(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kConnectRequest:
        if (!takeConnect(e))
            return handled();
        // The linger ends and the socket opens on the data connection that is still up.
        cancelEvent(&timeoutTimer_);
        return transition(&CVXLNetworkDialer::OpeningSocket);
    case kCloseRequest:
        return answerUnknownClose(e);
    case kSigLingerTimeout:
        // No connect came in the linger time, so the data connection is hung up and the dialer
        // goes Offline.
        return transition(&CVXLNetworkDialer::HangingUp);
    case kEventStop:
        cancelEvent(&timeoutTimer_);
        // The linger timer is dropped before the stop's hang-up.
        return transition(&CVXLNetworkDialer::StopHangUp);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::HangingUp(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::AwaitingHangUp, &CVXLNetworkDialer::hangUp);
}

CVXLHsmState CVXLNetworkDialer::AwaitingHangUp(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigHungUp:
        // Offline's entry clears online_.
        return transition(&CVXLNetworkDialer::Offline);
    case kEventStop:
        return transition(&CVXLNetworkDialer::StopAwaitHangUp);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::CancelDialing(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::AfterCancelDial, &CVXLNetworkDialer::closeDataConnection);
}

CVXLHsmState CVXLNetworkDialer::AfterCancelDial(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSigSocketClosed:
        answerCurrent(kResultSucceeded);
        // The current event here is the cancel notice stored in AwaitingDial.
        return transition(&CVXLNetworkDialer::Offline);
    case kEventStop:
        answerCurrent(kResultSucceeded);
        return transition(&CVXLNetworkDialer::StopAfterDial);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::StopDialing(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::StopAfterDial, &CVXLNetworkDialer::closeDataConnection);
}

CVXLHsmState CVXLNetworkDialer::StopAfterDial(const CVXLEvent* e)
{
    if (signalOf(e) == kSigSocketClosed)
        return transition(&CVXLNetworkDialer::Stopped);
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::StopConnecting(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::StopAfterSocket, &CVXLNetworkDialer::closeHeldSocket);
}

CVXLHsmState CVXLNetworkDialer::StopAfterSocket(const CVXLEvent* e)
{
    if (signalOf(e) == kSigSocketClosed) {
        // The held socket goes first, then each child in turn.
        destroyHeldSocket();
        return stopNextConnection();
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::StoppingAll(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::StopAwaitRelease, &CVXLNetworkDialer::stopFirstConnection);
}

CVXLHsmState CVXLNetworkDialer::StopAwaitRelease(const CVXLEvent* e)
{
    // The first child has ended; its socket is shut next.
    if (signalOf(e) == kSigChildEnded)
        return transition(&CVXLNetworkDialer::StopShutting);
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::StopShutting(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::StopShutSocket, &CVXLNetworkDialer::shutReleased);
}

CVXLHsmState CVXLNetworkDialer::StopShutSocket(const CVXLEvent* e)
{
    if (signalOf(e) == kSigSocketShut) {
        deleteReleased();
        return stopNextConnection();
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::StopHangUp(const CVXLEvent* e)
{
    return stepThen(e, &CVXLNetworkDialer::StopAwaitHangUp, &CVXLNetworkDialer::hangUp);
}

CVXLHsmState CVXLNetworkDialer::StopAwaitHangUp(const CVXLEvent* e)
{
    if (signalOf(e) == kSigHungUp) {
        // Cleared here because Stopped, unlike Offline, does not clear it on entry, so the
        // destructor skips the cleanup.
        online_ = false;
        return transition(&CVXLNetworkDialer::Stopped);
    }
    return super(&CVXLNetworkDialer::Root);
}

CVXLHsmState CVXLNetworkDialer::Stopped(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalEntry) {
        // Finishing the stop event tells its sender the dialer has stopped.
        finishEvent(&stopEvent());
        return handled();
    }
    return super(&CVXLNetworkDialer::Root);
}
