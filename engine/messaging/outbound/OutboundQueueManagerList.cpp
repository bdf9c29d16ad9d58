/*
 * Serves the outbox's retry, list and refresh requests on the outbound queue. A retry clears an
 * entry's attempts and rejection and saves the state. A list request pages entries into the
 * caller's records, newest first. A refresh re-fills records that are already shown. fillRecord,
 * shared by list and refresh, turns an entry's status, attempts and summary into the message
 * summary the outbox displays.
 */
#include "engine/messaging/outbound/OutboundQueueManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/records/VXLInboundRequests.h"

#include <algorithm>

void COutboundQueueManager::onRetry(CVXLEvent* event)
{
    const int index = findById(static_cast<COutboundRetryRequest*>(event)->messageId);
    if (index < 0) {
        event->setResult(kResultTransactionFailed);
        return finishEvent(event);
    }
    // Attempts and rejection are cleared before the state write. The request waits in
    // pendingSubmit_ until onStateAfterRetry, so it shares the submit's state slot.
    entries_[index].attempts = 0;
    entries_[index].rejected = 0;
    submitState_ = kSubmitWritingRetry;
    pendingSubmit_ = event;
    saveState(kReplyStateAfterRetry);
}

void COutboundQueueManager::onStateAfterRetry(std::int32_t result)
{
    // A failed write is only logged. The in-memory reset stands, and the request is answered
    // without a failure result.
    if (result != kResultSucceeded)
        VXL_LOG_FAILURE("outbound queue: %s not written for a retry (%d)", kStateFileName, result);
    submitState_ = kSubmitIdle;
    CVXLEvent* request = takeHeld(pendingSubmit_);
    refreshCounters();
    if (services_)
        services_->pushUIRequestCode(kUIRequestOutboxChanged);
    if (request)
        finishEvent(request);
    // The timer is cancelled because a busy retry timer keeps onWakeUp from sending, so the
    // retried entry can go at once.
    if (retryTimer_.isBusy())
        cancelEvent(&retryTimer_);
    postWakeUp();
    runDeferred();
}

void COutboundQueueManager::fillRecord(
    const COutboundQueueEntry& e, CVXLMessageSummary& record, bool refresh) const
{
    const COutboundSummary& s = e.summary;
    record.setToText(s.recipients);
    record.setCcText(CVXLString());
    record.setSubject(s.text);
    record.setReceivedTime(0xFFFFFFFFu);
    record.setSentTime(s.createdTime);
    record.setExpiryTime(0xFFFFFFFFu);
    std::int32_t state = 0;
    // Status maps to the shown state as follows: 2 gives 4, 3 and 4 give 5, 1 gives 3, and 5 gives
    // 2 only on a refresh with sent messages deleted, else 3. Any other status gives 0.
    switch (e.status()) {
    case 2:
        state = 4;
        break;
    case 3:
    case 4:
        state = 5;
        break;
    case 1:
        // Queued, a retried one among them: never shown as sent.
        state = 3;
        break;
    case 5:
        state = refresh && services_ && services_->deleteSentMessages() ? 2 : 3;
        break;
    default:
        state = 0;
        break;
    }
    record.setOutboundState(state);
    // The shown outbound value is the attempt count.
    record.setOutboundValue(static_cast<std::int32_t>(e.attempts));
    record.setVideoCount(s.videoCount);
    record.setImageCount(s.imageCount);
    record.setVoiceMemoCount(s.hasVoice);
    record.setPriority(s.priority);
    record.setBoxType(CVXLMessageSummary::kSent);
    record.setMediaRef(s.mediaRef(onlineMedia_, localMedia_, config()));
    // A refresh finds its records by their id, so only a list sets it.
    if (!refresh)
        record.setMessageId(s.messageId);
}

void COutboundQueueManager::onList(CVXLEvent* event)
{
    auto* request = static_cast<COutboxListRequest*>(event);
    // This is the number of records that can be filled, the smaller of the window and the array.
    // For example, a window of 10 with 4 records gives 4.
    const std::uint32_t room
        = std::min<std::uint32_t>(request->window, static_cast<std::uint32_t>(request->records.size()));
    std::uint32_t seen = 0;
    std::uint32_t filled = 0;
    std::uint32_t total = 0;
    // The walk runs from the last entry to the first, so the most recently appended entries come
    // first. Only kinds 1 and 2 are listed.
    for (int i = static_cast<int>(count_) - 1; i >= 0; --i) {
        const COutboundQueueEntry& e = entries_[i];
        if (e.kind != 1 && e.kind != 2)
            continue;
        // total counts only non-displaced entries, while offset and filling count displaced ones
        // too. Trace: with 5 listed entries, offset 2 and room 2, the first two seen are skipped,
        // the next two are filled and the fifth is skipped, leaving filled at 2.
        total += !e.displaced;
        if (seen++ < request->offset || filled >= room)
            continue;
        // A null slot is skipped but still uses up a place.
        if (CVXLMessageSummary* record = request->records[filled])
            fillRecord(e, *record, false);
        ++filled;
    }
    request->filled = filled;
    request->total = total;
    finishEvent(event);
}

void COutboundQueueManager::onRefresh(CVXLEvent* event)
{
    auto* request = static_cast<COutboundRefreshRequest*>(event);
    // Records whose id no longer names an entry are left as they were.
    for (CVXLMessageSummary* record : request->records) {
        if (!record)
            continue;
        const int index = findById(record->messageId());
        if (index >= 0)
            fillRecord(entries_[index], *record, true);
    }
    finishEvent(event);
}
