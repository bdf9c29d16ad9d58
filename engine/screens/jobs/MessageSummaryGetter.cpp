/*
 * Runs a screenless job as a small state machine. Initial enters Fetching, whose entry starts the
 * owned message service job and posts it a one-record request for the id read from "message_id" at
 * init. onEvent routes the kReplySummary reply into the machine. Fetching then either publishes
 * the summary and folder and tells the owner kEvDone, or shows the error and moves to Failed. In
 * Delivered, a resume after the subflow, or after it is abandoned, finishes with kEvBack.
 */
#include "engine/screens/jobs/MessageSummaryGetter.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/messaging/store/VXLStoredMessageId.h"
#include "engine/screens/services/VXLScreenServices.h"

CMessageSummaryGetter::CMessageSummaryGetter()
    : CVXLUiJob(&CMessageSummaryGetter::Initial, kFirstExternalCode)
{
}

CMessageSummaryGetter::~CMessageSummaryGetter() = default;

// An empty id has no kind to look up, so it maps straight to -1; any store kind not listed also
// gives -1.
std::int32_t CMessageSummaryGetter::folderOf(const CVXLString& messageId)
{
    if (messageId.length() == 0)
        return -1;
    switch (CVXLStoredMessageId::kindOf(messageId)) {
    case VXLMessageStoreKind::Inbox:
        return kFolderInbox;
    case VXLMessageStoreKind::Sent:
        return kFolderSent;
    case VXLMessageStoreKind::Mailbox:
        return kFolderSaved;
    case VXLMessageStoreKind::Premium:
        return kFolderPremium;
    default:
        return -1;
    }
}

void CMessageSummaryGetter::init()
{
    CVXLUiJob::init();
    // The run state is reset so that no id from an earlier run survives into this one.
    run_ = Run {};
    run_.messageId = property(kPropertyId).toString();
    // Without services the service job is left unwired.
    if (CVXLScreenServices* screen = services())
        screen->wireMessageService(service_);
}

void CMessageSummaryGetter::onEvent(CVXLEvent* event)
{
    // A nonzero filter result ends handling here, without finishEvent.
    if (filterEvent(event) != 0)
        return;
    // Only the summary reply is dispatched; every event that passed the filter, dispatched or not,
    // is finished afterwards.
    if (event->kind() == kEventReply && event->effectiveCode() == kReplySummary)
        dispatch(event);
    finishEvent(event);
}

CVXLHsmState CMessageSummaryGetter::finish(std::int32_t result)
{
    notifyOwner(result);
    return transition(&CMessageSummaryGetter::Ended);
}

CVXLHsmState CMessageSummaryGetter::Initial(const CVXLEvent*)
{
    setState(&CMessageSummaryGetter::Fetching);
    return handled();
}

CVXLHsmState CMessageSummaryGetter::Fetching(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        startChild(&service_);
        // The request is reset before each use and asks for exactly one record, written straight
        // into summary_.
        request_.reset();
        request_.boxType = kServiceBoxPremiumIds;
        request_.ids.insertAt(run_.messageId, -1);
        request_.size = 1;
        request_.count = 1;
        request_.records = &summary_;
        post(&service_, &request_);
        return handled();
    case kReplySummary:
        // A reply that succeeded but filled no record counts as a failure too.
        if (!e->succeeded() || request_.filled == 0) {
            VXL_LOG_INFO("summary getter: no summary of \"%s\" (%d)", run_.messageId.c_str(), e->result());
            showEventError(*e);
            return transition(&CMessageSummaryGetter::Failed);
        }
        // The property holds a pointer to the member summary_, so it points into this job.
        setProperty(kPropertySummary, CVXLVariant(static_cast<const void*>(&summary_)));
        setProperty(kPropertyFolder, CVXLVariant(static_cast<int>(folderOf(run_.messageId))));
        notifyOwner(kEvDone);
        return transition(&CMessageSummaryGetter::Delivered);
    }
    return super(&CMessageSummaryGetter::Working);
}

CVXLHsmState CMessageSummaryGetter::Delivered(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
    case kResumeAbandoned:
        return finish(kEvBack);
    }
    return super(&CMessageSummaryGetter::Working);
}

CVXLHsmState CMessageSummaryGetter::Failed(const CVXLEvent*)
{
    // Every event goes to Acknowledging; per the header, the error's answer ends in
    // acknowledged(), which finishes with kEvFailed.
    return super(&CMessageSummaryGetter::Acknowledging);
}
