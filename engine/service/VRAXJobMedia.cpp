#include "engine/service/VRAXJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/service/VRAXJobRequest.h"
#include "engine/transport/http/VXLHttpBodyData.h"

// The document may be followed by the closing line alone (the server left
// every item out): what comes after it is peeked as after a part.
CVXLHsmState CVRAXJob::AwaitMediaReply(const CVXLEvent* e)
{
    CVXLHsmState answer;
    if (!replyStep(e, mediaReply_, &answer))
        return answer;
    batch_->cursor = 0;
    ring_.postSignal(kSigGo);
    return transition(&CVRAXJob::NextMediaPart);
}

CVXLHsmState CVRAXJob::ReadMediaPart(const CVXLEvent* e)
{
    if (signalOf(e) == kSignalEntry) {
        ring_.postSignal(kSigGo);
        return handled();
    }
    return mediaPartStep(e, &CVRAXJob::readMediaPart);
}

CVXLHsmState CVRAXJob::DeliverMediaBytes(const CVXLEvent* e)
{
    return mediaPartStep(e, &CVRAXJob::deliverMediaBytes);
}

// The reply data may end while a slot takes its bytes: what is left in the
// receive buffer is read after the slot's answer.
CVXLHsmState CVRAXJob::AwaitSinkWrite(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyPushWrite:
    case kSigSkip:
        return afterSinkWrite();
    case kSigFailure:
        // A broken exchange shows once the bytes already here are used up.
        if (httpEnded_ && e->result() != kResultCancelled)
            return handled();
        return fail(e->result());
    case kSigHttpDone:
    case kEventHttpBodyData:
        return handled();
    case kEventStop:
    case kEventCancelNotice:
        return stopAfterSinkWrite();
    }
    return super(&CVRAXJob::Exchange);
}

// The slot's job of a request that died with its requester went with it, or
// is no longer stepped: its write may never come back, so it is left out
// and its reply, should it come, dropped.
CVXLHsmState CVRAXJob::stopAfterSinkWrite()
{
    if (!requestGone_ || !sinkWrite_->request.isBusy())
        return transition(&CVRAXJob::StopAfterReply);
    sinkWrite_->lost = true;
    return cancel();
}

bool CVRAXJob::takeSpareSinkWrite()
{
    for (SinkWrite& write : sinkWrites_) {
        if (!write.lost && !write.request.isBusy()) {
            sinkWrite_ = &write;
            return true;
        }
    }
    return false;
}

CVXLHsmState CVRAXJob::NextMediaPart(const CVXLEvent* e)
{
    return mediaPartStep(e, &CVRAXJob::nextMediaPart);
}

// The headers of the next media part, then the slot it belongs to: the
// slots are searched once from the cursor.
CVXLHsmState CVRAXJob::readMediaPart()
{
    const std::int32_t step = replyPart_.step();
    if (step == CVRAXReplyPart::kNeedMore)
        return needMoreReply(dataEnded_ || !httpInProgress());
    if (step != CVRAXReplyPart::kPartRead || replyPart_.isVraxDocument())
        return fail(kResultVraxFraming);
    if (sinkWrite_->lost && !takeSpareSinkWrite()) {
        VXL_LOG_INFO("VRAX job: every write is left out with a dead request; the fetch fails");
        return fail(kResultFailed);
    }
    transferRemaining_ = replyPart_.contentLength();
    sinkWrite_->request.expectedTotal = static_cast<std::int32_t>(transferRemaining_);
    const std::int32_t count = batch_->slotCount();
    if (batch_->cursor < 0 || batch_->cursor >= count)
        batch_->cursor = 0;
    batch_->mark = -1;
    for (std::int32_t looked = 0; looked < count && batch_->mark < 0; ++looked) {
        const std::int32_t slot = batch_->cursor;
        batch_->cursor = slot + 1 >= count ? 0 : slot + 1;
        const CVRAXFetchBatch::Slot& candidate = batch_->slots[slot];
        if (candidate.target && !candidate.done && candidate.contentId == replyPart_.contentId())
            batch_->mark = slot;
    }
    // A part repeated by a broken server or proxy: its slot was told its
    // fetch is over and its reader may have gone, so the part is skipped.
    for (std::int32_t slot = 0; slot < count && batch_->mark < 0; ++slot) {
        if (batch_->slots[slot].done && batch_->slots[slot].contentId == replyPart_.contentId()) {
            VXL_LOG_INFO("VRAX job: a media part \"%s\" repeated for an item already done; skipped",
                replyPart_.contentId().c_str());
            batch_->mark = slot;
        }
    }
    if (batch_->mark < 0) {
        VXL_LOG_INFO(
            "VRAX job: a media part \"%s\" matches no item of the batch", replyPart_.contentId().c_str());
        return fail(kResultMissingItem);
    }
    return deliverMediaBytes();
}

// Hands what has arrived of the part to its slot, or drops it for a slot
// whose reader has gone.
CVXLHsmState CVRAXJob::deliverMediaBytes()
{
    CVXLByteBuffer& sinkBuffer = sinkWrite_->bytes;
    sinkBuffer.clear();
    const CVXLScanResult taken = replyPart_.takeContent(sinkBuffer);
    if (taken == CVXLScanResult::Malformed)
        return fail(kResultVraxFraming);
    if (sinkBuffer.length() > transferRemaining_)
        sinkBuffer.truncate(transferRemaining_);
    transferRemaining_ -= sinkBuffer.length();
    // A base64 part's length counts its encoded bytes: more than it decodes to.
    if (taken == CVXLScanResult::Done)
        transferRemaining_ = 0;
    if (sinkBuffer.length() == 0 && transferRemaining_ != 0) {
        if (dataEnded_ || !httpInProgress())
            return fail(kResultVraxReplyCut);
        return transition(&CVRAXJob::DeliverMediaBytes);
    }
    CVRAXFetchBatch::Slot& slot = batch_->slots[batch_->mark];
    if (slot.done) {
        ring_.postSignal(kSigSkip);
        return transition(&CVRAXJob::AwaitSinkWrite);
    }
    if (!slot.target) {
        VXL_LOG_INFO("VRAX job: the slot of media part \"%s\" is gone", replyPart_.contentId().c_str());
        return fail(kResultMissingItem);
    }
    if (!slot.opened || sinkBuffer.length() == 0) {
        if (!slot.opened && batch_->allIdle)
            return cancel();
        ring_.postSignal(kSigSkip);
        return transition(&CVRAXJob::AwaitSinkWrite);
    }
    sinkWrite_->request.setResult(kResultSucceeded);
    post(slot.target, &sinkWrite_->request);
    return transition(&CVRAXJob::AwaitSinkWrite);
}

CVXLHsmState CVRAXJob::afterSinkWrite()
{
    if (transferRemaining_ != 0) {
        if (receiveBuffer_.length() != 0)
            ring_.postSignal(kSigGo);
        else if (dataEnded_ || !httpInProgress())
            return fail(kResultVraxReplyCut);
        return transition(&CVRAXJob::DeliverMediaBytes);
    }
    CVRAXFetchBatch::Slot& slot = batch_->slots[batch_->mark];
    if (slot.target && !slot.done && !fetchOver_[batch_->mark].isBusy()) {
        slot.done = true;
        fetchOver_[batch_->mark].setResult(kResultSucceeded);
        post(slot.target, &fetchOver_[batch_->mark]);
    }
    ring_.postSignal(kSigGo);
    return transition(&CVRAXJob::NextMediaPart);
}

// Another part is read; the closing boundary leaves the items that did not
// come cancelled. Data that ends before the closing boundary while items are
// still owed is a cut reply, not a server that left them out.
CVXLHsmState CVRAXJob::nextMediaPart()
{
    switch (replyPart_.peekBoundary()) {
    case 0:
        replyPart_.reset();
        return transition(&CVRAXJob::ReadMediaPart);
    case 2:
        // The next delimiter line is still to come: held to the bound.
        if (!dataEnded_ && httpInProgress())
            return needMoreReply(false);
        for (std::int32_t i = 0; i < batch_->slotCount(); ++i) {
            if (batch_->slots[i].target && !batch_->slots[i].done)
                return fail(kResultVraxReplyCut);
        }
        break;
    default:
        break;
    }
    endFetches(kResultCancelled);
    return go(operations_[currentOperation_].completion);
}

// Runs the reading step of a media part on new data or a go signal, and on
// the end of the exchange, well or not: the bytes received then decide, so a
// reply cut inside a part fails with kResultVraxReplyCut.
CVXLHsmState CVRAXJob::mediaPartStep(const CVXLEvent* e, CVXLHsmState (CVRAXJob::*step)())
{
    switch (signalOf(e)) {
    case kSigGo:
    case kEventHttpBodyData:
        return (this->*step)();
    case kSigFailure:
        if (!httpEnded_ || e->result() == kResultCancelled)
            break;
        [[fallthrough]];
    case kSigHttpDone:
        dataEnded_ = true;
        return (this->*step)();
    }
    return super(&CVRAXJob::Receiving);
}

void CVRAXJob::endFetches(std::int32_t result)
{
    if (!batch_)
        return;
    for (std::int32_t i = 0; i < batch_->slotCount(); ++i) {
        CVRAXFetchBatch::Slot& slot = batch_->slots[i];
        if (!slot.target || slot.done || fetchOver_[i].isBusy())
            continue;
        slot.done = true;
        fetchOver_[i].setResult(result);
        post(slot.target, &fetchOver_[i]);
    }
}
