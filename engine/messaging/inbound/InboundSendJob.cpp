/*
 * Builds and sends an MMS send request from a stored outbound item. begin queries the item's
 * parts. Each part is then read one at a time, and every read adds a MIME entity to a multipart
 * body, pointing into a file by start and size. Once partCount_ parts are in, the send PDU is
 * built with recipients, sender, date and subject and handed to the relay. onStep answers with the
 * relay's result. Any failure drops the body being built.
 */
#include "engine/messaging/inbound/InboundSendJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLSendRequestPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

CInboundSendJob::CInboundSendJob(CVXLInboundMessageManager& manager)
    : CInboundJob(manager)
{
    addMember(&partsQuery_);
    addMember(&partRead_);
}

// Releases the partly built body before answering, so a failed send keeps no parts.
void CInboundSendJob::fail(std::int32_t result, const CVXLString& text)
{
    body_.reset();
    answer(result, text);
}

void CInboundSendJob::begin(CVXLEvent* request)
{
    auto* send = static_cast<CMmsSendRequest*>(request);
    // A single log line covers all three refusals: no store target, a failed incoming request, or
    // an unreadable kind.
    if (!storeTarget() || send->result() != kResultSucceeded || !isReadableKind(send->kind)) {
        VXL_LOG_INFO("inbound send: a send of kind %u not served", send->kind);
        return answerAs(kResultFailed);
    }
    // The query only shows a part is stored; the parts are read one at a
    // time below. One map serves whatever count the request names (it comes
    // from the outbound item's file), where a map per part could be billions.
    parts_.assign(send->partCount ? 1 : 0, CVXLHeaderMap());
    partsQuery_.messageId = send->messageId;
    partsQuery_.partCount = static_cast<std::uint32_t>(parts_.size());
    // With a part count of zero, no map is assigned and the query gets a null parts pointer.
    partsQuery_.parts = parts_.empty() ? nullptr : parts_.data();
    postToStore(&partsQuery_);
}

void CInboundSendJob::onReply(CVXLEvent* reply)
{
    if (!held_)
        return;
    if (reply == &partsQuery_)
        return onPartsOpened(reply);
    if (reply == &partRead_)
        return onPartRead(reply);
    CInboundJob::onReply(reply);
}

void CInboundSendJob::onPartsOpened(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    auto* send = static_cast<CMmsSendRequest*>(held_);
    auto* body = new CVXLMultipartBody();
    body->setContentType("application/vnd.wap.multipart.mixed");
    body_ = CVXLEntityRef(body);
    partIndex_ = 0;
    // The count comes from the request, not the query. A count of zero therefore sends an empty
    // multipart body straight away.
    partCount_ = send->partCount;
    readNextPart();
}

namespace {

// The subject is the user's own text, held as UTF-8: labelled "us-ascii"
// while it is only that, or a reader would garble the rest.
const char* subjectCharset(const CVXLString& subject)
{
    // The bytes are read as unsigned so that a high byte compares against 0x80. For example,
    // "Café" holds bytes of 0x80 and above, so it is labelled "utf-8".
    const auto* text = reinterpret_cast<const unsigned char*>(subject.c_str());
    for (std::uint32_t i = 0; i < subject.length(); ++i)
        if (text[i] >= 0x80)
            return "utf-8";
    return "us-ascii";
}

} // namespace

void CInboundSendJob::readNextPart()
{
    auto* send = static_cast<CMmsSendRequest*>(held_);
    // Each part read comes back through onPartRead, which calls this again. Once partIndex_
    // reaches partCount_, the PDU is sent.
    if (partIndex_ < partCount_) {
        partRead_.partIndex = partIndex_;
        return postRead(partRead_, 5, send->messageId);
    }
    auto* pdu = new CVXLSendRequestPdu(kMmsSendReq, manager().nextTransactionId("001"));
    CVXLInboundMessageManager::addRecipients(pdu, send->toList, send->ccList, send->bccList);
    pdu->setFrom(userId(), kFromPresent);
    pdu->setDate(nowSeconds());
    pdu->setSubject(send->subject, subjectCharset(send->subject));
    pdu->setBody(body_);
    if (!submitMms(kStepSend, pdu, relayUrl(), kRelayReplyFile))
        fail(kResultStoreFull);
}

void CInboundSendJob::onPartRead(CVXLEvent* reply)
{
    if (reply->result() != kResultSucceeded)
        return fail(reply->result(), reply->resultText());
    const CVXLStoredMessageRead& read = partRead_.read;
    // One part with no "3" summary value fails the whole send.
    if (!read.summary.value("3").length())
        return fail(kResultNoContentLocation);
    // "file|start|size"
    const CVXLString& locator = read.bodyLocator;
    // For example, "a.bin|120|3400" gives bar 5 and bar2 9. The file is "a.bin", the start is
    // substr(6, 3) = 120, and the size is substr(10, 14 - 9 - 1) = 3400.
    const int bar = locator.findChar('|');
    const int bar2 = bar < 0 ? -1 : locator.findChar('|', bar + 1);
    // A missing second bar fails the send as kResultNotFound. A missing first bar gives bar2 -1,
    // so it fails the same way.
    if (bar2 < 0) {
        VXL_LOG_INFO("inbound send: part %u of %s has no body", partIndex_, read.messageId.c_str());
        return fail(kResultNotFound);
    }
    auto* part = new CVXLMimeEntity();
    part->setHeaders(read.content);
    part->setFileName(locator.substr(0, static_cast<std::uint32_t>(bar)));
    part->setDataStart(static_cast<std::uint32_t>(
        locator.substr(bar + 1, static_cast<std::uint32_t>(bar2 - bar - 1)).toInt()));
    part->setDataSize(static_cast<std::uint32_t>(
        locator.substr(bar2 + 1, locator.length() - static_cast<std::uint32_t>(bar2) - 1).toInt()));
    static_cast<CVXLMultipartBody*>(body_.get())->appendPart(CVXLEntityRef(part));
    ++partIndex_;
    readNextPart();
}

void CInboundSendJob::onStep(std::int32_t step, std::int32_t result)
{
    if (step != kStepSend)
        return CInboundJob::onStep(step, result);
    CVXLString text;
    relayReply(result, text);
    // The body is released once the relay has replied, even when the request is no longer held.
    body_.reset();
    if (!held_)
        return;
    answer(result, text);
}
