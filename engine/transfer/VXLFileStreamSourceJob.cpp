/*
 * Reads a file through the platform file store as the source side of a stream transfer. onOpen
 * sets the byte budget and opens the file, and the open callback, after a seek to the window start
 * when there is one, calls begin. Each chunk request then reads at most the remaining budget, with
 * dataArrived collecting bytes and complete sending, ending or failing. One callback event serves
 * open, seek and close, told apart by the request code set before each call, and onSourceFinished
 * closes the file before the source completes.
 */
#include "engine/transfer/VXLFileStreamSourceJob.h"

#include "engine/core/platform/VXLPlatformStatus.h"

CVXLFileStreamSourceJob::CVXLFileStreamSourceJob()
    : callback_(this, kOpened)
{
}

void CVXLFileStreamSourceJob::setReadWindow(std::int32_t start, std::int32_t length)
{
    // Negative arguments clamp to 0, so the window never starts before the file or asks for a
    // negative count.
    windowStart_ = start < 0 ? 0 : start;
    windowLength_ = length < 0 ? 0 : length;
    windowSet_ = true;
}

void CVXLFileStreamSourceJob::restart()
{
    windowSet_ = false;
    windowStart_ = 0;
    windowLength_ = 0;
}

void CVXLFileStreamSourceJob::onEvent(CVXLEvent* event)
{
    if (event != &callback_)
        return CVXLStreamJob::onEvent(event);
    const std::int32_t code = event->requestCode();
    const std::int32_t status = event->result();
    // Finished before the next platform call, which may report at once.
    finishEvent(event);
    onCallback(code, status);
}

void CVXLFileStreamSourceJob::onCallback(std::int32_t code, std::int32_t status)
{
    switch (code) {
    case kOpened:
        if (status != kResultSucceeded) {
            fileOpen_ = false;
            return fail(status);
        }
        // Only a window that starts past byte 0 needs a seek; the seek's answer comes back here as
        // kSought and begins the same way.
        if (windowSet_ && windowStart_ != 0) {
            callback_.setRequestCode(kSought);
            callback_.setReplyCode(kSought);
            return fileStore()->seek(windowStart_, false, &callback_);
        }
        return begin(announcedTotal());
    case kSought:
        if (status != kResultSucceeded)
            return fail(status);
        return begin(announcedTotal());
    case kClosed:
        return completeSource();
    }
}

void CVXLFileStreamSourceJob::onOpen()
{
    remaining_ = windowSet_ ? windowLength_ : announcedTotal();
    // One byte past the limit is asked for, so that a file longer than a
    // transfer carries is told from one that ends there.
    sizeUnknown_ = remaining_ < 0;
    if (sizeUnknown_)
        remaining_ = kXferUnknownSizeLimit + 1;
    callback_.setRequestCode(kOpened);
    callback_.setReplyCode(kOpened);
    if (!fileStore()) {
        fail(kPlatformNotOpen);
        return;
    }
    fileOpen_ = true;
    fileStore()->open(path().c_str(), kStreamRead, &callback_);
}

void CVXLFileStreamSourceJob::produceChunk(std::int32_t size)
{
    if (remaining_ <= 0)
        return sendEnd();
    if (size <= 0)
        size = kXferSinkChunkSize;
    readData_.clear();
    readFailed_ = false;
    const std::int32_t n = remaining_ < size ? remaining_ : size;
    fileStore()->read(this, static_cast<std::uint32_t>(n));
}

void CVXLFileStreamSourceJob::dataArrived(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!readData_.append(bytes, count)) {
        readFailed_ = true;
        return;
    }
    remaining_ -= static_cast<std::int32_t>(count);
}

void CVXLFileStreamSourceJob::complete(std::uint32_t status)
{
    if (readFailed_)
        return fail(kPlatformNoBuffer);
    // With a limit L, remaining_ starts at L+1: a read that brings it to 0 got L+1 bytes, so the
    // file exceeds L and fails, while a file of exactly L bytes leaves 1 and the next read reports
    // the end.
    if (status == kPlatformOk && sizeUnknown_ && remaining_ <= 0)
        return fail(kResultStorageFailed);
    if (status == kPlatformOk)
        return sendChunk(readData_);
    if (status == kPlatformEndOfData)
        return sendEnd();
    fail(static_cast<std::int32_t>(status));
}

void CVXLFileStreamSourceJob::onSourceFinished(bool)
{
    readData_.clear();
    windowSet_ = false;
    // With no file open or no store there is nothing to close and the source completes at once;
    // otherwise it completes on the kClosed callback.
    if (!fileOpen_ || !fileStore())
        return completeSource();
    fileOpen_ = false;
    callback_.setRequestCode(kClosed);
    callback_.setReplyCode(kClosed);
    fileStore()->close(&callback_);
}
