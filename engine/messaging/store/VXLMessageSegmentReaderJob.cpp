/*
 * Serves one segment read request at a time as a chain of asynchronous steps. It opens the named
 * file through the store and probes its size. It then repeatedly reads an 8-byte header and either
 * seeks past the segment or reads it and posts it to the requester, seeking on once the segment
 * comes back. Each step stores its code in callback_ through call() before starting the stream
 * operation, and onCallback dispatches on that code, while reads arrive through dataArrived and
 * complete. Cancel notices, stop events and requests whose requester died set cancelled_ or
 * orphaned_, so that whatever arrives next closes the file.
 */
#include "engine/messaging/store/VXLMessageSegmentReaderJob.h"

#include "engine/core/base/VXLBigEndian.h"
#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformFileStream.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/core/platform/VXLPlatformStore.h"

namespace {

// The store answers an item's size, then its status.
class SizeProbe : public CVXLCallback {
public:
    // The first call is taken as the size and any later one as the status; if itemInfo never calls
    // back, status stays kPlatformNoSuchItem.
    void call(std::uint32_t value) override
    {
        if (calls_++ == 0)
            size = value;
        else
            status = value;
    }
    std::uint32_t size = 0;
    std::uint32_t status = kPlatformNoSuchItem;

private:
    int calls_ = 0;
};

} // namespace

CVXLMessageSegmentReaderJob::CVXLMessageSegmentReaderJob()
    : callback_(this, kOpened)
{
}

CVXLMessageSegmentReaderJob::~CVXLMessageSegmentReaderJob()
{
    // completeRequest and onStop null file_ after closing it, so only a stream still held is
    // closed here.
    if (file_ && store_)
        store_->closeStream(file_);
}

void CVXLMessageSegmentReaderJob::onEvent(CVXLEvent* event)
{
    // Code and result are read before finishEvent, which clears a member event's result, as
    // onSegmentDone notes.
    if (event == &callback_) {
        const std::int32_t code = event->requestCode();
        const auto status = static_cast<std::uint32_t>(event->result());
        finishEvent(event);
        return onCallback(code, status);
    }
    if (event == &segment_)
        return onSegmentDone(event);
    switch (event->requestCode()) {
    case kEventSegmentRead:
        return onRequest(static_cast<CVXLSegmentReadRequest*>(event));
    case kEventCancelNotice:
        return onWithdrawn(event);
    case kEventStop:
        return onStop(event);
    default:
        return finishEvent(event);
    }
}

void CVXLMessageSegmentReaderJob::onRequest(CVXLSegmentReadRequest* request)
{
    if (request_) {
        VXL_LOG_INFO("segment reader: a second request while one runs is refused");
        request->setResult(kResultFailed);
        return finishEvent(request);
    }
    request_ = request;
    offset_ = 0;
    counter_ = 0;
    buffer_.clear();
    result_ = kResultSucceeded;
    cancelled_ = false;
    file_ = store_ ? store_->openStream() : nullptr;
    // Without a store or stream there is no file to close, so the request completes directly with
    // kResultNoStream.
    if (!file_) {
        result_ = kResultNoStream;
        return completeRequest();
    }
    SizeProbe probe;
    store_->itemInfo(request->fileName.c_str(), &probe);
    // With a failed or missing answer fileSize_ is 0, so onHeader finds nothing left and any
    // segment with a non-zero length ends with end-of-data.
    fileSize_ = probe.status == kPlatformOk ? probe.size : 0;
    // The code must be set before open, since the stream reports through callback_ and onCallback
    // dispatches on that code.
    call(kOpened);
    file_->open(request->fileName.c_str(), kStreamRead, &callback_);
}

void CVXLMessageSegmentReaderJob::onCallback(std::int32_t code, std::uint32_t status)
{
    // A late callback after the request has finished, with no orphaned file, is dropped.
    if (!request_ && !orphaned_)
        return;
    // Once cancelled, whatever step finishes next turns into a close with kResultCancelled; the
    // close's own callback passes through to completeRequest.
    if (cancelled_ && code != kClosed) {
        cancelled_ = false;
        return closeFile(kResultCancelled);
    }
    switch (code) {
    case kOpened:
    case kSought:
        if (status != kPlatformOk)
            return closeFile(static_cast<std::int32_t>(status));
        readingHeader_ = true;
        buffer_.clear();
        return readBytes(kHeaderBytes);
    // complete chooses this code only for a successful short read; buffer_ keeps what came, and
    // only the rest of wanted_ is asked for.
    case kReadRest:
        return file_->read(this, wanted_ - buffer_.length());
    case kRead:
        if (status != kPlatformOk)
            return closeFile(static_cast<std::int32_t>(status));
        return readingHeader_ ? onHeader() : onData();
    case kClosed:
        return completeRequest();
    }
}

void CVXLMessageSegmentReaderJob::onHeader()
{
    offset_ += kHeaderBytes;
    const std::uint32_t first = vxlUInt32BEAt(buffer_.data());
    const std::uint32_t second = vxlUInt32BEAt(buffer_.data() + 4);
    // The two lengths are summed in 64 bits, so lengths near 2^32 cannot wrap to a small total.
    const std::uint64_t both = std::uint64_t(first) + second;
    const std::uint64_t left = fileSize_ > offset_ ? fileSize_ - offset_ : 0;
    // Example: fileSize_ 100, offset_ 8 after the first header, lengths 50 and 50: both is 100 and
    // left is 92, so the read ends with end-of-data, 8 bytes past.
    if (both > left) {
        VXL_LOG_INFO("segment reader: segment %u of %s runs %llu bytes past the end", counter_,
            request_->fileName.c_str(), static_cast<unsigned long long>(both - left));
        return closeFile(static_cast<std::int32_t>(kPlatformEndOfData));
    }
    const std::uint32_t index = counter_++;
    // Example: lengths 10 and 6 without bothParts read only 10 bytes.
    const std::uint32_t count = request_->bothParts ? static_cast<std::uint32_t>(both) : first;
    // Example: with firstSegment 2, segments 0 and 1 are passed by after their headers; a
    // passed-by segment whose header makes counter_ exceed lastSegment ends the request with
    // success.
    if (index < request_->firstSegment || count == 0) {
        // Passed by: before the first wanted, or nothing to hand over.
        if (counter_ > request_->lastSegment)
            return closeFile(kResultSucceeded);
        return seekTo(offset_ + static_cast<std::uint32_t>(both));
    }
    segment_.index = index;
    segment_.fileName = request_->fileName;
    segment_.secondPartOffset = offset_ + first;
    segment_.firstLength = first;
    segment_.secondLength = second;
    // nextIndex starts at 0; a requester that sets it moves firstSegment forward in onSegmentDone.
    segment_.nextIndex = 0;
    readingHeader_ = false;
    buffer_.clear();
    readBytes(count);
}

void CVXLMessageSegmentReaderJob::onData()
{
    offset_ += buffer_.length();
    segment_.firstPart.clear();
    segment_.secondPart.clear();
    // When only the first part was read, buffer_ holds exactly firstLength bytes, so the second
    // part stays empty.
    bool stored = segment_.firstPart.append(buffer_.data(), segment_.firstLength);
    if (request_->bothParts)
        stored = segment_.secondPart.append(buffer_.data() + segment_.firstLength, segment_.secondLength)
            && stored;
    buffer_.clear();
    if (!stored)
        return closeFile(static_cast<std::int32_t>(kPlatformNoBuffer));
    segment_.setRequestCode(request_->deliveryCode);
    segment_.setResult(kResultSucceeded);
    segmentOut_ = true;
    post(request_->source(), &segment_);
}

void CVXLMessageSegmentReaderJob::onSegmentDone(CVXLEvent* reply)
{
    // Finishing a member event clears its result: read it first.
    const std::int32_t result = reply->result();
    finishEvent(reply);
    segmentOut_ = false;
    if (!request_ && !orphaned_)
        return;
    // A cancel that came while the segment was out wins over the segment's result.
    if (cancelled_) {
        cancelled_ = false;
        return closeFile(kResultCancelled);
    }
    if (result != kResultSucceeded)
        return closeFile(result);
    // Example: nextIndex 7 raises firstSegment to 7, so later segments below 7 are passed by after
    // their headers are read.
    if (segment_.nextIndex != 0)
        request_->firstSegment = segment_.nextIndex;
    if (counter_ > request_->lastSegment)
        return closeFile(kResultSucceeded);
    // Seeks past the whole segment, second part included, even when only the first part was read.
    seekTo(segment_.secondPartOffset + segment_.secondLength);
}

void CVXLMessageSegmentReaderJob::onWithdrawn(CVXLEvent* notice)
{
    const auto* cancel = static_cast<CVXLCancelNotice*>(notice);
    const bool ours = request_ && cancel->cancelled() == request_;
    finishEvent(notice);
    if (!ours)
        return;
    if (!isInProgress(request_))
        return dropDeadRequest();
    if (!file_) {
        result_ = kResultCancelled;
        return completeRequest();
    }
    // A segment held by the requester comes back marked cancelled; whatever
    // arrives next ends the request with 24.
    cancelEventsWith(request_->source());
    cancelled_ = true;
}

// A stop ends the read under way with 24 and closes its file at once: a
// finished job is not stepped again to close it on a callback.
void CVXLMessageSegmentReaderJob::onStop(CVXLEvent* event)
{
    if (request_ && !isInProgress(request_))
        request_ = nullptr;
    if (request_ && segmentOut_)
        cancelEventsWith(request_->source());
    if (request_ || orphaned_) {
        // A file already closing keeps the read's own result.
        if (callback_.requestCode() != kClosed)
            result_ = kResultCancelled;
        cancelled_ = false;
        completeRequest();
    } else if (file_ && store_) {
        store_->closeStream(file_);
        file_ = nullptr;
    }
    finishEvent(event);
}

// The request died with its requester: it is not touched again, and the next
// one waits until the file is closed. A segment the requester held died with
// it and never comes back, so the file is closed at once; otherwise whatever
// is out comes back and closes it.
void CVXLMessageSegmentReaderJob::dropDeadRequest()
{
    request_ = nullptr;
    if (!file_)
        return;
    // orphaned_ keeps onCallback and onSegmentDone going after request_ is cleared, and makes
    // completeRequest call resume instead of finishing a request.
    orphaned_ = true;
    setWaiting(true);
    if (segmentOut_ && !segment_.isBusy()) {
        segmentOut_ = false;
        return closeFile(kResultCancelled);
    }
    // This is needed because request_ is now null: the next callback or returning segment goes to
    // closeFile instead of onHeader or onData, which read request_.
    cancelled_ = true;
}

void CVXLMessageSegmentReaderJob::readBytes(std::uint32_t count)
{
    wanted_ = count;
    readFailed_ = false;
    file_->read(this, count);
}

void CVXLMessageSegmentReaderJob::seekTo(std::uint32_t offset)
{
    offset_ = offset;
    call(kSought);
    file_->seek(static_cast<std::int32_t>(offset), false, &callback_);
}

void CVXLMessageSegmentReaderJob::closeFile(std::int32_t result)
{
    result_ = result;
    call(kClosed);
    file_->close(&callback_);
}

void CVXLMessageSegmentReaderJob::completeRequest()
{
    if (file_ && store_)
        store_->closeStream(file_);
    // Nulled so that the destructor and onStop do not close the stream again.
    file_ = nullptr;
    buffer_.clear();
    if (orphaned_) {
        orphaned_ = false;
        return resume();
    }
    CVXLSegmentReadRequest* request = request_;
    request_ = nullptr;
    request->setResult(result_);
    finishEvent(request);
}

void CVXLMessageSegmentReaderJob::call(std::int32_t code)
{
    callback_.setRequestCode(code);
    callback_.setReplyCode(code);
}

void CVXLMessageSegmentReaderJob::dataArrived(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!buffer_.append(bytes, count))
        readFailed_ = true;
}

void CVXLMessageSegmentReaderJob::complete(std::uint32_t status)
{
    if (readFailed_)
        status = kPlatformNoBuffer;
    // Example: wanted_ 8 with 5 bytes in and an OK status gives kReadRest, and onCallback asks for
    // 3 more; a failed status always goes as kRead, so onCallback closes.
    const bool short_ = status == kPlatformOk && buffer_.length() < wanted_;
    call(short_ ? kReadRest : kRead);
    callback_.call(status);
}
