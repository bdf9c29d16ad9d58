/*
 * Serves forward, save and delete requests for a stored message. Forward, save and relay-kind
 * deletes first read the message's stored headers, take the relay location from the summary's "3"
 * value, and build one MMS request PDU carrying that location. The PDU goes to the relay, and the
 * relay's reply comes back through onStep as the answer. Deletes of local item kinds skip the
 * relay: they go straight to the store, and a success there also asks the services to process any
 * pending push.
 */
#include "engine/messaging/inbound/InboundRelayJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLSendRequestPdu.h"
#include "engine/transport/mms/VXLSimpleRequestPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

namespace {

// The encoded forward subject is appended to this prefix, and the result is added as an MM flag on
// the forward request.
constexpr const char* kForwardSubjectFlag = "com.veltmarsh.mmforward.subject=";
constexpr const char* kForwardClientIdFlag = "X-QV-Client-Message-Id=Unavailable";

// Kinds 1 and 2 are deleted through the relay. Kinds 0, 4, 5 and 6 are deleted in the store only.
// Any other kind is refused.
bool isRelayKind(std::uint32_t kind)
{
    return kind == 1 || kind == 2;
}
bool isLocalItemKind(std::uint32_t kind)
{
    return kind == 0 || kind == 4 || kind == 5 || kind == 6;
}

} // namespace

CInboundRelayJob::CInboundRelayJob(CVXLInboundMessageManager& manager, Operation operation)
    : CInboundJob(manager)
    , operation_(operation)
{
    addMember(&headersRead_);
    addMember(&deleteRequest_);
}

const char* CInboundRelayJob::name() const
{
    switch (operation_) {
    case kForward:
        return "Inbound Forward";
    case kSave:
        return "Inbound Save";
    default:
        return "Inbound Delete";
    }
}

void CInboundRelayJob::begin(CVXLEvent* request)
{
    // Without a store target, every operation fails before anything is read or sent.
    if (!storeTarget())
        return answerAs(kResultFailed);
    switch (operation_) {
    case kForward: {
        auto* forward = static_cast<CNetworkMessageRequest*>(request);
        if (!isReadableKind(forward->kind)) {
            VXL_LOG_INFO("inbound forward: a forward of kind %u not served", forward->kind);
            return answerAs(kResultFailed);
        }
        return postRead(headersRead_, 1, forward->messageId);
    }
    case kSave:
        return postRead(headersRead_, 1, static_cast<CMmboxStoreRequest*>(request)->messageId);
    case kDelete: {
        auto* item = static_cast<CMessageItemRequest*>(request);
        if (isRelayKind(item->kind))
            return postRead(headersRead_, 1, item->messageId);
        if (!isLocalItemKind(item->kind)) {
            VXL_LOG_INFO("inbound delete: an item request of kind %u not served", item->kind);
            return answerAs(kResultFailed);
        }
        deleteRequest_.messageId = item->messageId;
        return postToStore(&deleteRequest_);
    }
    }
}

void CInboundRelayJob::onReply(CVXLEvent* reply)
{
    // A reply that arrives after the held request is gone is dropped unanswered.
    if (!held_)
        return;
    if (reply == &headersRead_)
        return onHeaders(reply);
    if (reply != &deleteRequest_)
        return CInboundJob::onReply(reply);
    // The pending push is processed only after a successful local delete, and only when services
    // exist. The delete's own result is answered either way.
    if (reply->result() == kResultSucceeded && services())
        services()->processPendingPush();
    answer(reply->result(), reply->resultText());
}

void CInboundRelayJob::onHeaders(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    const CVXLString location = headersRead_.read.summary.value("3");
    // An empty location ends the job with kResultNoContentLocation, and nothing is sent to the
    // relay.
    if (!location.length()) {
        VXL_LOG_INFO("%s: %s has no relay location", name(), headersRead_.read.messageId.c_str());
        return answer(kResultNoContentLocation);
    }
    CVXLMmsPdu* pdu = nullptr;
    std::int32_t step = 0;
    if (operation_ == kForward) {
        auto* forward = static_cast<CNetworkMessageRequest*>(held_);
        // The forward PDU names the request's to, cc and bcc lists, the user as sender and the
        // current time. It asks the relay to store a copy and carries two MM flags: the encoded
        // subject and the client id flag.
        pdu = new CVXLSendRequestPdu(kMmsForwardReq, manager().nextTransactionId("MMS-"));
        pdu->setContentLocation(location);
        CVXLInboundMessageManager::addRecipients(pdu, forward->toList, forward->ccList, forward->bccList);
        pdu->setFrom(userId(), kFromPresent);
        pdu->setDate(nowSeconds());
        pdu->setStore(kYes);
        CVXLString subjectFlag(kForwardSubjectFlag);
        subjectFlag += CVXLInboundMessageManager::encodeForwardSubject(forward->subject);
        pdu->setMmFlags(subjectFlag, kFlagAdd);
        pdu->setMmFlags(kForwardClientIdFlag, kFlagAdd);
        step = kStepForward;
    } else if (operation_ == kSave) {
        pdu = new CVXLSimpleRequestPdu(kMmsMboxStoreReq, manager().nextTransactionId("MMS-"));
        pdu->setContentLocation(location);
        pdu->setMmFlags(kPersonalFolderFlag, kFlagAdd);
        step = kStepMmboxStore;
    } else {
        pdu = new CVXLSimpleRequestPdu(kMmsMboxDeleteReq, manager().nextTransactionId("MMS-"));
        pdu->setContentLocation(location);
        step = kStepRelayDelete;
    }
    // A PDU that could not be submitted is answered as kResultStoreFull.
    if (!submitMms(step, pdu, relayUrl(), kRelayReplyFile))
        answer(kResultStoreFull);
}

void CInboundRelayJob::onStep(std::int32_t step, std::int32_t result)
{
    // Steps other than the three relay steps belong to the base job.
    if (step != kStepForward && step != kStepMmboxStore && step != kStepRelayDelete)
        return CInboundJob::onStep(step, result);
    CVXLString text;
    relayReply(result, text);
    // held_ is checked only after relayReply has run, so no answer is given once the request is no
    // longer held.
    if (!held_)
        return;
    // Only a forward reports the relay's text.
    answer(result, step == kStepForward ? text : CVXLString());
}
