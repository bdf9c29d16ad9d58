/*
 * Answers a message count request held by the job. Kinds 1 and 2 ask the relay for a folder's
 * totals through a mailbox view of no messages. Kinds 0 and 4 go to the store as a count query.
 * The store's reply fills count, new count and free budget of the held request; the relay's reply
 * fills only the count.
 */
#include "engine/messaging/inbound/InboundCountJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/records/VXLInboundRequests.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsTransaction.h"

CInboundCountJob::CInboundCountJob(CVXLInboundMessageManager& manager)
    : CInboundJob(manager)
{
    // Registered as a member so busy() reports the job busy while the query is out at the store.
    addMember(&countQuery_);
}

void CInboundCountJob::begin(CVXLEvent* request)
{
    auto* count = dynamic_cast<CMessageCountRequest*>(request);
    if (count && (count->kind == 1 || count->kind == 2)) {
        // The relay's folder count: a view of no messages with the totals.
        if (!submitMmboxView(count->kind, 0, 0))
            answer(kResultStoreFull);
        return;
    }
    if (!count || !storeTarget() || (count->kind != 0 && count->kind != 4)) {
        VXL_LOG_INFO("inbound count: a count request not served");
        return answerAs(kResultFailed);
    }
    // Kind 4 is asked of the store as query kind 2.
    countQuery_.kind = count->kind == 0 ? 0 : 2;
    postToStore(&countQuery_);
}

void CInboundCountJob::onReply(CVXLEvent* reply)
{
    if (reply != &countQuery_)
        return CInboundJob::onReply(reply);
    // The request was already answered, for example cancelled, so the counts have nowhere to go.
    if (!held_)
        return;
    auto* count = static_cast<CMessageCountRequest*>(held_);
    count->count = countQuery_.count;
    count->newCount = countQuery_.newCount;
    count->freeBudget = countQuery_.freeBudget;
    answer(reply->result(), reply->resultText());
}

void CInboundCountJob::onStep(std::int32_t step, std::int32_t result)
{
    if (step != kStepMmboxView)
        return CInboundJob::onStep(step, result);
    CVXLString text;
    // Called before the held check so the relay's reply file is deleted even when no request
    // waits.
    const CVXLPduRef reply = relayReply(result, text);
    if (!held_)
        return;
    static_cast<CMessageCountRequest*>(held_)->count
        = result == kResultSucceeded ? relayTotals(*reply.get()) : 0;
    answer(result, text);
}
