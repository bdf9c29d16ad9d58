#include "engine/transfer/VXLOemXferSourceAdapter.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"

CVXLOemXferSourceAdapter::CVXLOemXferSourceAdapter()
    : callback_(this, kOpenAnswered)
{
}

void CVXLOemXferSourceAdapter::setSource(CVXLOemXferSource* source)
{
    source_ = source;
    size_ = source ? source->getSize() : 0;
    read_ = 0;
}

void CVXLOemXferSourceAdapter::onEvent(CVXLEvent* event)
{
    if (event->effectiveCode() != kOpenAnswered)
        return CVXLXferJobBase::onEvent(event);
    const std::int32_t openStatus = event->result();
    finishEvent(event);
    if (openStatus != kResultSucceeded) {
        VXL_LOG_INFO("transfer source could not be opened: %d", static_cast<int>(openStatus));
        return fail(openStatus);
    }
    // A size of 0 is an unknown size: the data is read until its end.
    begin(size_ > 0 ? size_ : -1);
}

void CVXLOemXferSourceAdapter::onOpen()
{
    endSeen_ = false;
    read_ = 0;
    if (!source_)
        return fail(kResultFailed);
    source_->open(&callback_);
}

void CVXLOemXferSourceAdapter::produceChunk(std::int32_t size)
{
    if (endSeen_ || (size_ > 0 && read_ >= size_))
        return sendEnd();
    buffer_.clear();
    bytesLost_ = false;
    source_->read(this, size);
}

void CVXLOemXferSourceAdapter::data(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!count)
        return;
    if (buffer_.append(bytes, count))
        read_ += static_cast<std::int32_t>(count);
    else
        bytesLost_ = true;
}

void CVXLOemXferSourceAdapter::status(std::int32_t code)
{
    // Bytes dropped from the chunk would pass a short copy as whole.
    if (bytesLost_) {
        bytesLost_ = false;
        VXL_LOG_INFO("transfer source bytes could not be kept");
        return fail(kResultStorageFailed);
    }
    if (code == CVXLOemXferSource::kReadEnd) {
        // A source reports a read error as the end too: short of a known
        // size, the copy would pass as whole.
        if (size_ > 0 && read_ < size_) {
            VXL_LOG_INFO(
                "transfer source ended at %d of %d bytes", static_cast<int>(read_), static_cast<int>(size_));
            return fail(kResultStorageFailed);
        }
        // What came with the end is sent before it.
        endSeen_ = true;
        if (buffer_.length() == 0)
            return sendEnd();
        return sendChunk(buffer_);
    }
    if (code != CVXLOemXferSource::kReadMore) {
        VXL_LOG_INFO("transfer source read failed: %d", static_cast<int>(code));
        // "Not open" is a source closed under the transfer (its owner called
        // it off); any other status is a read that failed.
        return fail(code == CVXLOemXferSource::kNotOpen ? kResultCancelled : kResultStorageFailed);
    }
    sendChunk(buffer_);
}

void CVXLOemXferSourceAdapter::onSourceFinished(bool)
{
    buffer_.clear();
    size_ = 0;
    read_ = 0;
    endSeen_ = false;
    if (CVXLOemXferSource* source = source_) {
        source_ = nullptr;
        source->close();
    }
    completeSource();
}
