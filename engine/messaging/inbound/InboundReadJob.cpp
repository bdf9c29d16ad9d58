/*
 * Reads parts of a stored message for a read request, one store read per part, filling the
 * caller's media items and text as each reply comes back. When the store reports the body not
 * stored, it fetches the whole message once from the location in the stored summary and then reads
 * again from the first part. fetched_ and partIndex_ are the state shared by begin, onReply and
 * wholeStored.
 */
#include "engine/messaging/inbound/InboundReadJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/records/VXLInboundRequests.h"

CInboundReadJob::CInboundReadJob(CVXLInboundMessageManager& manager)
    : CInboundJob(manager)
{
    // The part read is a member, so the job stays busy until its last reply is back.
    addMember(&partRead_);
}

void CInboundReadJob::begin(CVXLEvent* request)
{
    auto* read = static_cast<CMessageReadRequest*>(request);
    if (!storeTarget() || !isReadableKind(read->kind)) {
        VXL_LOG_INFO("inbound read: a read of kind %u not served", read->kind);
        return answerAs(kResultFailed);
    }
    // fetched_ allows one whole-message fetch per request; a second body-missing reply after it is
    // answered as a failure.
    fetched_ = false;
    partIndex_ = 0;
    readNextPart();
}

void CInboundReadJob::readNextPart()
{
    auto* read = static_cast<CMessageReadRequest*>(held_);
    // A read of no parts asks for the total only, unless in mode 2.
    partRead_.asText = read->readMode == 3 ? 1 : 0;
    // Parts are read from firstPart on: firstPart 2 with partCount 3 reads parts 2, 3 and 4 into
    // media items 0, 1 and 2.
    partRead_.partIndex = read->firstPart + partIndex_;
    postRead(partRead_, read->partCount == 0 && read->readMode != 2 ? 0 : 5, read->messageId);
}

void CInboundReadJob::onReply(CVXLEvent* reply)
{
    if (!held_)
        return;
    if (reply != &partRead_)
        return CInboundJob::onReply(reply);
    auto* request = static_cast<CMessageReadRequest*>(held_);
    const CVXLStoredMessageRead& read = partRead_.read;
    if (reply->result() == kResultDataComplete && !fetched_) {
        // The body is not stored: fetch it from the stored location, then
        // read again from the first part.
        const CVXLString location = read.summary.value("3");
        // A summary without a location leaves nothing to fetch from.
        if (!location.length())
            return answer(kResultNoContentLocation);
        fetched_ = true;
        return fetchWhole(
            location, request->messageId, CVXLInboundMessageManager::boxOfId(request->messageId));
    }
    if (reply->result() != kResultSucceeded)
        return answer(reply->result(), reply->resultText());
    request->totalMediaParts
        = static_cast<std::uint32_t>(read.totals.value("X-QV-Total-Media-Parts").toInt());
    // A total-only read ends here, with totalMediaParts already set.
    if (partRead_.mode == 0)
        return answer(kResultSucceeded);
    const CVXLString& type = read.content.value(CVXLString("Content-Type"), 0, true);
    if (!request->accepts(type)) {
        VXL_LOG_INFO("inbound read: part %u of %s refused by the media filter", partRead_.partIndex,
            request->messageId.c_str());
        return answer(kResultMessageNotStored);
    }
    if (request->mediaItems) {
        CVXLMediaItem& item = static_cast<CVXLMediaItem*>(request->mediaItems)[partIndex_];
        CVXLString name = read.content.value(CVXLString("Content-Location"), 0, true);
        // The name falls back from Content-Location to Location and may still be empty.
        if (!name.length())
            name = read.content.value(CVXLString("Location"), 0, true);
        item.setName(name);
        item.setIsImage(type.c_str());
        item.setSize(static_cast<std::int32_t>(read.bodyLength));
        CVXLMediaRefHandle handle;
        handle.setMimeType(type.c_str());
        handle.addEntry(
            read.bodyLocator, type, read.bodySource, 0, 0, static_cast<std::int32_t>(read.bodyLength), false);
        item.setMediaRef(handle);
    }
    // Each part read as text overwrites text, so the last one read is what remains.
    if (partRead_.asText)
        request->text = read.text;
    if (++partIndex_ < request->partCount)
        return readNextPart();
    answer(kResultSucceeded);
}

void CInboundReadJob::wholeStored(std::int32_t result, const CVXLString& text)
{
    if (!held_)
        return;
    if (result != kResultSucceeded)
        return answer(result, text);
    // The read starts over from firstPart, so media items filled before the fetch are written
    // again.
    partIndex_ = 0;
    readNextPart();
}
