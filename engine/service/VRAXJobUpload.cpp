/*
 * Sends a media item to the server as the attachment of a multipart document, streaming its bytes
 * from the held request's source in reads of at most kUploadReadMax. takeUpload chooses between a
 * lookup first and a direct transfer, and SendUpload checks the size against the limit for its
 * type before posting the document. After that, each HTTP body request is held in bodyRequest_
 * until a source read fills sendBuffer_, and handOutBody answers it with that buffer.
 * transferRemaining_ counts the item's bytes still owed. When it starts at zero, or reaches zero
 * on a DataComplete read, kSigNoData appends the multipart trailer to the last buffer handed out.
 */
#include "engine/service/VRAXJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/service/VRAXEnvironment.h"
#include "engine/transport/http/VXLHttpBodyRequest.h"

#include <cstring>

// The size check comes before anything is sent.
CVXLHsmState CVRAXJob::SendUpload(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        ring_.postSignal(kSigGo);
        return handled();
    case kSigGo:
        break;
    default:
        return super(&CVRAXJob::Exchange);
    }
    CVXLOnlineUploadRequest* upload = mediaListRequest_.upload();
    // A negative size is refused here because it is cast to unsigned just below.
    if (!upload || !upload->item || upload->size < 0) {
        VXL_LOG_INFO("VRAX job: an upload without an item or a size; refused");
        return fail(kResultFailed);
    }
    const CVXLString mimeType = environment_.mediaFacts(*upload->item).mimeType;
    const std::uint32_t size = static_cast<std::uint32_t>(upload->size);
    // A type with no limit, or a limit setting that is absent or not numeric, yields 0, so only an
    // empty item passes.
    if (uploadLimit(mimeType) < size) {
        VXL_LOG_INFO(
            "VRAX job: an upload of %u bytes is over the limit of its type", static_cast<unsigned>(size));
        return fail(kResultUploadTooLarge);
    }
    // The writer is reset each time, so the attachment is described with this item's type and
    // size.
    multipartWriter_.reset();
    multipartWriter_.setAttachment(mimeType, CVRAXMultipartWriter::kEncoding8bit, size);
    postDocument(mediaListRequest_);
    return transition(&CVRAXJob::AwaitUploadBodyRequest);
}

CVXLHsmState CVRAXJob::AwaitBodyRequest(const CVXLEvent* e)
{
    if (signalOf(e) == kEventHttpBodyRequest) {
        // This plain path answers the body request at once with the whole document in sendBuffer_;
        // uploads use AwaitUploadBodyRequest instead.
        static_cast<CVXLHttpBodyRequest*>(httpEvent_)->part = &sendBuffer_;
        answerHttpEvent(kResultSucceeded);
        return transition(&CVRAXJob::AwaitReplyHeaders);
    }
    return super(&CVRAXJob::SendWait);
}

CVXLHsmState CVRAXJob::AwaitUploadBodyRequest(const CVXLEvent* e)
{
    if (signalOf(e) != kEventHttpBodyRequest)
        return super(&CVRAXJob::SendWait);
    transferRemaining_ = static_cast<std::uint32_t>(mediaListRequest_.upload()->size);
    // The body request moves out of httpEvent_ into bodyRequest_, where handOutBody or
    // dropBodyRequest later answers it.
    bodyRequest_ = httpEvent_;
    httpEvent_ = nullptr;
    // With nothing to send, the framing and the trailer go out together.
    if (transferRemaining_ == 0) {
        // A full ring fails the job, since without kSigNoData nothing would answer the held
        // request.
        if (!ring_.postSignal(kSigNoData))
            return fail(kResultFailed);
        return transition(&CVRAXJob::SendUploadData);
    }
    handOutBody();
    return transition(&CVRAXJob::SendUploadData);
}

CVXLHsmState CVRAXJob::SendUploadData(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kEventHttpBodyRequest:
        bodyRequest_ = httpEvent_;
        httpEvent_ = nullptr;
        // Each read asks for the bytes still owed, capped at kUploadReadMax. With 0 owed it asks
        // for 0, and only a DataComplete answer with no bytes then ends the body.
        sourceRead_.size = static_cast<std::int32_t>(
            transferRemaining_ < kUploadReadMax ? transferRemaining_ : kUploadReadMax);
        sourceRead_.buffer.clear();
        sourceRead_.setResult(kResultSucceeded);
        post(held_->source(), &sourceRead_);
        return transition(&CVRAXJob::AwaitSourceData);
    case kSigNoData:
        // The trailer goes after whatever sendBuffer_ holds: the framing when the item is empty,
        // otherwise the item's last chunk, all in one answer to the held request.
        const CVXLByteBuffer trailer = multipartWriter_.trailerBytes();
        sendBuffer_.append(trailer.data(), trailer.length());
        handOutBody();
        return transition(&CVRAXJob::AwaitReplyHeaders);
    }
    return super(&CVRAXJob::SendWait);
}

CVXLHsmState CVRAXJob::AwaitSourceData(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplySourceData:
        break;
    case kEventStop:
    case kEventCancelNotice:
        // A read held by a requester that died went with it and never comes
        // back.
        if (!sourceRead_.isBusy())
            return cancel();
        // A read still out with the source is waited for before stopping.
        return transition(&CVRAXJob::StopAfterReply);
    default:
        return super(&CVRAXJob::Exchange);
    }
    const std::int32_t result = e->result();
    // Only Succeeded and DataComplete carry data; any other result fails the job with that result.
    if (result != kResultSucceeded && result != kResultDataComplete)
        return fail(result);
    sendBuffer_ = sourceRead_.buffer;
    // A source that gives more than is owed would overrun the size announced in the attachment, so
    // the job fails.
    if (sendBuffer_.length() > transferRemaining_) {
        VXL_LOG_INFO("VRAX job: the upload source gave %u bytes where %u were owed",
            static_cast<unsigned>(sendBuffer_.length()), static_cast<unsigned>(transferRemaining_));
        return fail(kResultFailed);
    }
    // With 300 bytes owed, a DataComplete read of 300 ends the body, and one of 200 fails as 100
    // bytes early.
    if (result == kResultDataComplete) {
        // A source that ended before the announced length would leave the
        // body short of its Content-Length.
        if (sendBuffer_.length() != transferRemaining_) {
            VXL_LOG_INFO("VRAX job: the upload source ended %u bytes early",
                static_cast<unsigned>(transferRemaining_ - sendBuffer_.length()));
            return fail(kResultFailed);
        }
        transferRemaining_ = 0;
        if (!ring_.postSignal(kSigNoData))
            return fail(kResultFailed);
        return transition(&CVRAXJob::SendUploadData);
    }
    // A Succeeded read with no bytes would leave transferRemaining_ unchanged and the body stuck,
    // so the job fails.
    if (sendBuffer_.length() == 0) {
        VXL_LOG_INFO("VRAX job: the upload source answered a read with no bytes");
        return fail(kResultFailed);
    }
    transferRemaining_ -= sendBuffer_.length();
    handOutBody();
    return transition(&CVRAXJob::SendUploadData);
}

CVXLHsmState CVRAXJob::takeUpload()
{
    auto* upload = static_cast<CVXLOnlineUploadRequest*>(held_);
    upload->lookup = false;
    // A refusal here completes the held request but leaves the state as it is.
    if (!upload->item || !held_->source()) {
        VXL_LOG_INFO("VRAX job: an upload without an item or a source; refused");
        complete(kResultFailed);
        return handled();
    }
    // The writer keeps its mode over a rerun: a lookup done is not repeated.
    if (mediaListRequest_.upload() != upload) {
        mediaListRequest_.reset();
        mediaListRequest_.setUpload(upload);
    }
    mediaXferReply_.setUpload(upload);
    // An upload that needs no lookup is transferred at once; otherwise a media list lookup runs
    // first, with its own reply state.
    if (mediaListRequest_.needsNoLookup()) {
        mediaListRequest_.setMode(CVRAXMediaListRequest::kTransfer);
        return startOperation(toHandler(&CVRAXJob::SendUpload), toHandler(&CVRAXJob::AwaitUploadReply));
    }
    mediaListRequest_.setMode(CVRAXMediaListRequest::kLookup);
    return startOperation(toHandler(&CVRAXJob::SendMediaList), toHandler(&CVRAXJob::AwaitLookupReply));
}

// The limit of the item's kind of media; any other kind may send nothing.
std::uint32_t CVRAXJob::uploadLimit(const CVXLString& mimeType) const
{
    static const struct {
        const char* prefix;
        const char* key;
    } kLimits[] = {
        {"image", "vrax.max_image_upload_size"},
        {"video", "vrax.max_video_upload_size"},
        {"audio", "vrax.max_audio_upload_size"},
    };
    for (const auto& limit : kLimits) {
        // Only the first five characters are compared, which is the length of each prefix.
        if (std::strncmp(mimeType.c_str(), limit.prefix, 5) != 0)
            continue;
        const CVXLString value = setting(limit.key);
        std::uint32_t n = 0;
        // Leading digits are read, the rest is ignored, and the value saturates at 0xFFFFFFFF:
        // "2000000" gives 2000000, "12MB" gives 12, and "99999999999" gives 4294967295.
        for (std::size_t i = 0; i < value.length(); ++i) {
            const char c = value.c_str()[i];
            if (c < '0' || c > '9')
                break;
            const std::uint64_t next = std::uint64_t(n) * 10 + std::uint64_t(c - '0');
            n = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(next);
        }
        return n;
    }
    return 0;
}

void CVRAXJob::handOutBody()
{
    CVXLEvent* event = bodyRequest_;
    // bodyRequest_ is cleared before the event is finished, so the same request is never answered
    // twice.
    bodyRequest_ = nullptr;
    if (!event)
        return;
    static_cast<CVXLHttpBodyRequest*>(event)->part = &sendBuffer_;
    event->setResult(kResultSucceeded);
    finishEvent(event);
}

// A held body request answered with a failure closes the exchange.
void CVRAXJob::dropBodyRequest(std::int32_t result)
{
    CVXLEvent* event = bodyRequest_;
    bodyRequest_ = nullptr;
    if (!event)
        return;
    // The held request is finished with the given result instead of a buffer.
    event->setResult(result);
    finishEvent(event);
}
