/*
 * Reads WSP push datagrams from the push router and posts each accepted MMS notification to the
 * queue as a new request. The start opens the given port, or device.conf's, and polls at once.
 * Each poll reads what the socket holds and watches the descriptor again, so the next readable
 * event polls once more. takeDatagram checks each datagram in turn and counts it as taken or
 * refused.
 */
#include "engine/messaging/push/WapPushSource.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/messaging/push/WapPushRequest.h"
#include "engine/transport/mms/VXLMMSSmsProcessor.h"
#include "platform/push/WspPushReader.h"

#include <optional>

void CWapPushSource::onEvent(CVXLEvent* event)
{
    switch (event->requestCode()) {
    case kEventStart: {
        std::optional<std::uint16_t> port = port_;
        // With no port set, configuredPort fills `port`; false is read as a heap refusal. True
        // with no port leaves the source idle.
        if (!port_ && !tessel::push::PushRouter::configuredPort(&port)) {
            VXL_LOG_FAILURE("push source: device.conf not read: no memory; no push router this run");
            return finishEvent(event);
        }
        if (port) {
            if (router_.open(*port))
                poll();
            else
                VXL_LOG_FAILURE("push source: port %u not opened: %s", *port, router_.error().c_str());
        }
        return finishEvent(event);
    }
    case kEventStop:
        // The watch goes first and the pending readable event is called off, so no poll follows
        // the close.
        watch_.unwatch();
        cancelEvent(&readable_);
        router_.close();
        return finishEvent(event);
    case kReadable:
        // Finished before polling, since poll hands this same event to the watch again.
        finishEvent(event);
        return poll();
    default:
        return finishEvent(event);
    }
}

void CWapPushSource::poll()
{
    using Received = tessel::push::PushRouter::Received;
    std::string datagram;
    for (int n = 0; n < kMaxPerPoll; ++n) {
        const Received received = router_.receive(&datagram);
        if (received == Received::Nothing)
            break;
        if (received == Received::Datagram) {
            takeDatagram(datagram);
            continue;
        }
        // Any result other than Nothing or Datagram is logged as a drop for lack of memory.
        ++refused_;
        VXL_LOG_FAILURE("push source: a datagram dropped: no memory");
    }
    if (router_.isOpen() && !stopRequested())
        watch_.watchDescriptor(router_.fd(), &readable_);
}

bool CWapPushSource::takeDatagram(const std::string& datagram)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(datagram.data());
    tessel::push::WspPush push;
    tessel::push::WspPushStatus status = tessel::push::WspPushStatus::TooShort;
    // An oversized datagram is never decoded; its refusal is picked first below.
    if (datagram.size() <= tessel::push::PushRouter::kMaxDatagram)
        status = tessel::push::readWspPush(bytes, datagram.size(), &push);
    const char* refusal = nullptr;
    if (datagram.size() > tessel::push::PushRouter::kMaxDatagram)
        refusal = "longer than a datagram may be";
    else if (status != tessel::push::WspPushStatus::Ok)
        refusal = tessel::push::wspPushStatusText(status);
    else if (!tessel::push::isMmsContentType(push.contentType))
        refusal = "not an MMS notification";
    else if (push.bodyLength == 0)
        refusal = "no data";
    else
        refusal = CVXLMMSSmsProcessor::pushedRefusal(
            bytes + push.bodyOffset, static_cast<std::uint32_t>(push.bodyLength));
    // No request when refused or with no queue; a failed PDU copy also drops it, logged as "no
    // queue or no room".
    auto* request = refusal || !queue_ ? nullptr : new CWapPushRequest;
    if (request) {
        request->setReplyWanted(false);
        request->item.fetchNow = 0;
        request->item.attempts = 0;
        if (!request->item.pdu.append(bytes + push.bodyOffset, static_cast<std::uint32_t>(push.bodyLength))) {
            delete request;
            request = nullptr;
        }
    }
    if (!request) {
        ++refused_;
        VXL_LOG_FAILURE("push source: a datagram of %zu bytes dropped: %s", datagram.size(),
            refusal ? refusal : "no queue or no room");
        return false;
    }
    ++taken_;
    post(queue_, request);
    return true;
}
