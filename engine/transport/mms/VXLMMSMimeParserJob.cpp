/*
 * Runs one MIME parse request at a time. It saves the body's parts, then has the splitter open
 * each container in turn: the related part, then each DRM part. Each container's parser is fed
 * either from the container's body buffer in one loop or window by window through the file source,
 * whose reply comes back as readEvent_. When a container ends, the next one begins; complete then
 * resets all per-request state and answers the request last, putting back the saved parts on any
 * result but success. A cancel or a dead request that meets a window still being read waits for
 * that window, since the source is shared.
 */
#include "engine/transport/mms/VXLMMSMimeParserJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLEventTypes.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mms/VXLMimeParseRequest.h"
#include "engine/transport/mms/VXLMmsPdu.h"

#include <cstdint>

namespace {

// Bound on the start plus size of a window: both go to the source as int32, and this is the
// largest value that type holds.
constexpr std::uint64_t kMaxFileOffset = 0x7FFFFFFF;

// Removing from the end means each call takes the current last index; an empty body is left as it
// is.
void removeAllParts(CVXLMultipartBody& body)
{
    while (body.partCount() != 0)
        body.removePart(body.partCount() - 1);
}

} // namespace

CVXLMMSMimeParserJob::CVXLMMSMimeParserJob()
    : readEvent_(kEventXferRun, kEventXferRunDone)
{
}

CVXLMMSMimeParserJob::~CVXLMMSMimeParserJob()
{
    // A request still held is dropped with this job's queues.
    request_ = nullptr;
    // Closes the stream only while a store is set; otherwise the pointer is just dropped.
    releaseStream();
}

void CVXLMMSMimeParserJob::releaseStream()
{
    if (stream_ && store_)
        store_->closeStream(stream_);
    stream_ = nullptr;
    // The source must not go on reading through a stream that is closed.
    source_.setFileStore(nullptr);
}

void CVXLMMSMimeParserJob::init()
{
    // A stream is opened once and kept across inits; with no store the source gets a null stream,
    // and a file-backed container then fails in beginContainer.
    if (!stream_ && store_)
        stream_ = store_->openStream();
    source_.setFileStore(stream_);
    source_.setDestination(&sink_);
    // The source writes each window it reads into the sink.
    startChild(&sink_);
    startChild(&source_);
}

std::int32_t CVXLMMSMimeParserJob::onFinished()
{
    // Stopped in the middle of a request: its reply may be waiting here,
    // never to be handled.
    cancelEvent(&readEvent_);
    // Answers a request still held, or clears the orphan state, before the stream is closed.
    if (request_ || orphaned_)
        complete(kResultCancelled);
    if (stream_ && store_)
        store_->closeStream(stream_);
    stream_ = nullptr;
    source_.setFileStore(nullptr);
    return CVXLEventHandler::onFinished();
}

void CVXLMMSMimeParserJob::onEvent(CVXLEvent* event)
{
    // The window reply is matched by address before any code, as readEvent_ is reused for every
    // window.
    if (event == &readEvent_)
        return onWindowRead(event);
    switch (event->effectiveCode()) {
    case kEventMimeParse:
        return onRequest(event);
    case kEventCancelNotice:
        return onCancelNotice(event);
    default:
        finishEvent(event);
    }
}

void CVXLMMSMimeParserJob::onRequest(CVXLEvent* event)
{
    auto* request = static_cast<CVXLMimeParseRequest*>(event);
    // A second request while one is held, or one without a message, is answered at once as failed,
    // leaving the current request untouched.
    if (request_ || request->message.isEmpty()) {
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    request_ = request;
    message_ = request->message;
    cancelling_ = false;
    // Emptied first, in case an earlier request left parts in it.
    removeAllParts(saved_);
    bodyRef_ = message_->body();
    // Only a multipart body has parts to save; each one is appended to saved_ so restoreBody can
    // put the original list back.
    if (!bodyRef_.isEmpty() && bodyRef_->kind() == CVXLMimeEntity::kMultipart) {
        const auto* body = static_cast<const CVXLMultipartBody*>(bodyRef_.get());
        for (std::uint32_t i = 0; i < body->partCount(); ++i) {
            if (!saved_.appendPart(body->partAt(i)))
                return complete(kResultFailed);
        }
    }
    // With no related container, containerEnded still runs with Done so that the DRM parts are
    // tried.
    if (splitter_.beginRelated(*message_.get()))
        return beginContainer();
    containerEnded(CVXLScanResult::Done);
}

void CVXLMMSMimeParserJob::onCancelNotice(CVXLEvent* event)
{
    auto* notice = static_cast<CVXLCancelNotice*>(event);
    // A notice for another request, or with no request held, is only finished.
    const bool ours = request_ && notice->cancelled() == request_;
    finishEvent(event);
    if (!ours)
        return;
    // A request no longer in progress is dropped unanswered.
    if (!isInProgress(request_))
        return dropDeadRequest();
    // A notice that arrives while a cancel is already pending does nothing.
    if (cancelling_)
        return;
    // A window being read comes back with 24 and ends the request then.
    if (readEvent_.isBusy()) {
        // cancelling_ makes onWindowRead complete as cancelled whatever result the window brings.
        cancelling_ = true;
        cancelEventsWith(&source_);
        return;
    }
    complete(kResultCancelled);
}

// The request died with its requester: it is not answered, and the next one
// waits until a window still being read comes back, as it shares the source.
void CVXLMMSMimeParserJob::dropDeadRequest()
{
    request_ = nullptr;
    // With no window in flight, state is reset at once; complete finds request_ null and answers
    // nothing.
    if (!readEvent_.isBusy())
        return complete(kResultCancelled);
    orphaned_ = true;
    setWaiting(true);
    // Events are cancelled only once, even when several notices arrive.
    if (!cancelling_)
        cancelEventsWith(&source_);
    cancelling_ = true;
}

void CVXLMMSMimeParserJob::beginContainer()
{
    const CVXLMimeEntity& container = *splitter_.container().get();
    // A container without a file name has its bytes in memory.
    if (container.fileName().length() == 0)
        return feedFromMemory();
    // A file container needs the stream opened in init.
    if (!stream_)
        return complete(kResultFailed);
    readWindow();
}

void CVXLMMSMimeParserJob::readWindow()
{
    CVXLMimeMultipartParser& parser = splitter_.parser();
    const CVXLMimeEntity& container = *splitter_.container().get();
    // Summed in 64 bits so that the start, offset and size cannot wrap before the check; for
    // example, 0x7FFFFF00 plus 0x80 plus a size of 0x100 exceeds the bound and fails.
    const std::uint64_t start = static_cast<std::uint64_t>(container.dataStart()) + parser.readOffset();
    // Kept to cap what onWindowRead takes from the sink.
    requested_ = parser.readSize();
    if (start + requested_ > kMaxFileOffset)
        return complete(kResultFailed);
    source_.setPath(container.fileName());
    source_.setReadWindow(static_cast<std::int32_t>(start), static_cast<std::int32_t>(requested_));
    post(&source_, &readEvent_);
}

void CVXLMMSMimeParserJob::onWindowRead(CVXLEvent* reply)
{
    const std::int32_t result = reply->result();
    finishEvent(reply);
    // An orphaned window only resets state and lets the waiting requests in.
    if (orphaned_) {
        complete(kResultCancelled);
        return resume();
    }
    // A reply that comes after the request was completed some other way is dropped.
    if (!request_)
        return;
    if (cancelling_ || result == kResultCancelled)
        return complete(kResultCancelled);
    // A missing or unreadable file.
    if (result != kResultSucceeded)
        return complete(kResultFailed);
    const CVXLByteBuffer bytes = sink_.data();
    // The sink may hold more than was asked for; only up to requested_ bytes are fed, e.g. 300
    // held against 256 asked feeds 256.
    const std::uint32_t length = bytes.length() < requested_ ? bytes.length() : requested_;
    // No bytes where the container has more: the file ends inside it, and
    // the parser would take its end there, cutting the last part short.
    if (length == 0 && requested_ != 0) {
        VXL_LOG_INFO("MIME container refused: its file ends after %u of its %u bytes",
            splitter_.parser().readOffset(), splitter_.container()->dataSize());
        return complete(kResultFailed);
    }
    // NeedMore asks for the next window at the parser's new offset; any other status ends the
    // container.
    const CVXLScanResult status = splitter_.parser().feed(bytes.data(), length);
    if (status == CVXLScanResult::NeedMore)
        return readWindow();
    containerEnded(status);
}

void CVXLMMSMimeParserJob::feedFromMemory()
{
    CVXLMimeMultipartParser& parser = splitter_.parser();
    const CVXLByteBuffer bytes = splitter_.container()->bodyBuffer();
    // Starts from the parser's status, so a container that is already done or malformed feeds
    // nothing.
    CVXLScanResult status = parser.status();
    while (status == CVXLScanResult::NeedMore) {
        const std::uint32_t at = parser.readOffset();
        // Past the end of the buffer n is 0 and a null pointer is fed, so the parser sees the end
        // of its input; e.g. a length of 1000 at offset 1000 gives 0.
        std::uint32_t n = at < bytes.length() ? bytes.length() - at : 0;
        if (n > parser.readSize())
            n = parser.readSize();
        status = parser.feed(n ? bytes.data() + at : nullptr, n);
    }
    containerEnded(status);
}

void CVXLMMSMimeParserJob::containerEnded(CVXLScanResult status)
{
    // A container that cannot be parsed to its end fails the request rather
    // than leave a part whose size is unknown.
    if (status == CVXLScanResult::Malformed)
        return complete(kResultFailed);
    // The ended container is closed before the splitter looks for the next DRM part; beginDrm
    // returning true loops back through beginContainer.
    splitter_.endContainer();
    if (splitter_.beginDrm())
        return beginContainer();
    complete(kResultSucceeded);
}

void CVXLMMSMimeParserJob::restoreBody()
{
    // Nothing was saved for a body that is not multipart, so there is nothing to put back.
    if (bodyRef_.isEmpty() || bodyRef_->kind() != CVXLMimeEntity::kMultipart)
        return;
    auto* body = static_cast<CVXLMultipartBody*>(bodyRef_.get());
    removeAllParts(*body);
    for (std::uint32_t i = 0; i < saved_.partCount(); ++i)
        body->appendPart(saved_.partAt(i));
}

void CVXLMMSMimeParserJob::complete(std::int32_t result)
{
    CVXLMimeParseRequest* request = request_;
    // On success the split parts and DRM marks stay; on any other result both are undone.
    if (result != kResultSucceeded) {
        splitter_.unmarkDrm();
        restoreBody();
    }
    splitter_.clear();
    removeAllParts(saved_);
    bodyRef_.reset();
    message_.reset();
    request_ = nullptr;
    cancelling_ = false;
    orphaned_ = false;
    // State is reset even with no request, which is how onFinished and an orphaned window clear
    // up.
    if (!request)
        return;
    // Last: a heap request is deleted by this call.
    request->setResult(result);
    finishEvent(request);
}
