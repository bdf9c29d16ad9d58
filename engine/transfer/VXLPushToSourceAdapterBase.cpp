/*
 * Turns the blocks a producer pushes into chunks for the sink, one block at a time. push stores a
 * block and either begins the transfer or feeds a sink already waiting. produceChunk answers each
 * sink request from what is left of the block, parks the request when nothing is pushed, and
 * reports a drained block to the producer only at the sink's next request.
 */
#include "engine/transfer/VXLPushToSourceAdapterBase.h"

#include "engine/core/platform/VXLPlatformStatus.h"

#include <algorithm>

void CVXLPushToSourceAdapterBase::onOpen()
{
    endPushed_ = false;
    consumedUnreported_ = false;
    phase_ = kNotBegun;
}

void CVXLPushToSourceAdapterBase::push(const CVXLByteBuffer& data, std::int32_t total)
{
    pushed_ = data;
    remaining_ = data.length();
    const PushPhase phase = phase_;
    phase_ = kDataAvailable;
    if (phase == kNotBegun)
        begin(total);
    else if (phase == kSinkWaiting)
        sendPushed(waitingSize_);
}

void CVXLPushToSourceAdapterBase::produceChunk(std::int32_t size)
{
    if (consumedUnreported_) {
        consumedUnreported_ = false;
        // The producer may push its next block or the end from here.
        onPushConsumed();
        if (phase_ == kDataAvailable)
            return sendPushed(size);
    }
    // What is left of a block goes out before an end said meanwhile.
    if (phase_ == kDataAvailable && remaining_ > 0)
        return sendPushed(size);
    if (endPushed_)
        return sendEnd();
    if (phase_ == kDrained || phase_ == kNotBegun) {
        waitingSize_ = size;
        phase_ = kSinkWaiting;
        return;
    }
    sendPushed(size);
}

void CVXLPushToSourceAdapterBase::sendPushed(std::int32_t size)
{
    // Example: a 10000-byte block asked for in chunks of 4096 goes out as 4096, 4096 and 1808
    // bytes from offsets 0, 4096 and 8192; a size of 0 or less sends all that is left.
    const std::uint32_t wanted = size > 0 ? static_cast<std::uint32_t>(size) : remaining_;
    const std::uint32_t n = std::min(remaining_, wanted);
    const std::uint32_t start = pushed_.length() - remaining_;
    const CVXLByteBuffer chunk = n == pushed_.length() ? pushed_ : CVXLByteBuffer(pushed_, start, n);
    // A part the heap refused would go out empty and the block pass as sent.
    if (chunk.length() != n)
        return fail(kPlatformNoBuffer);
    sendChunk(chunk);
    remaining_ -= n;
    if (remaining_ == 0) {
        pushed_ = CVXLByteBuffer();
        phase_ = kDrained;
        consumedUnreported_ = true;
    }
}

void CVXLPushToSourceAdapterBase::endOfPush()
{
    if (endPushed_)
        return;
    endPushed_ = true;
    // Otherwise the end goes out from produceChunk once the sink asks again.
    if (phase_ == kSinkWaiting)
        sendEnd();
}

void CVXLPushToSourceAdapterBase::onPushConsumed()
{
}

void CVXLPushToSourceAdapterBase::onSourceFinished(bool)
{
    pushed_ = CVXLByteBuffer();
    remaining_ = 0;
    consumedUnreported_ = false;
    completeSource();
}
