#include "engine/screens/jobs/VXLMessageSummaryJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLEventCodes.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/screens/services/VXLScreenServices.h"

namespace {

constexpr struct {
    std::uint32_t action;
    std::int32_t signal;
} kSummarySignals[] = {
    {0x7D, CVXLMessageSummaryJob::kSignalRetrieve},
    {0x84, CVXLMessageSummaryJob::kSignalKeyView},
    {0x6F, CVXLMessageSummaryJob::kSignalDelete},
    {0x70, CVXLMessageSummaryJob::kSignalFollowUrl},
    {kLayoutActionBack, CVXLMessageSummaryJob::kSignalKeyBack},
    {kLayoutActionExit, CVXLMessageSummaryJob::kSignalKeyExit},
};

// An arrival names the store's box of the message: the premium inbox's
// messages are in box 2 (the premium location's value is 4).
constexpr std::uint32_t kPremiumStoreBox = 2;

// The summary box that holds a stored message of any kind.
constexpr std::uint32_t kAnyStoredKind = 5;

} // namespace

CVXLMessageSummaryJob::CVXLMessageSummaryJob()
    : CVXLUiJob(&CVXLMessageSummaryJob::Initial, kFirstExternalCode)
{
    summaryRequest_.setReplyCode(kReplySummary);
    key_.setHeapAllocated(false);
}

CVXLMessageSummaryJob::~CVXLMessageSummaryJob() = default;

void CVXLMessageSummaryJob::init()
{
    CVXLUiJob::init();
    run_ = Run {};
    layout_.setOwner(this);
    layout_.setState(0);
    layout_.setCurrentElement(nullptr);
    if (services())
        services()->wireMessageService(service_);
}

std::int32_t CVXLMessageSummaryJob::onFinished()
{
    // A stop answers the held event too: it must not wait for ever.
    answerConsent(kDecisionNotNow);
    const std::int32_t state = CVXLUiJob::onFinished();
    layout_.setCurrentElement(nullptr);
    return state;
}

void CVXLMessageSummaryJob::onLayoutAction(std::uint32_t eventId)
{
    for (const auto& entry : kSummarySignals) {
        if (layoutEventId(kLayoutMessageSummary, entry.action) != eventId)
            continue;
        // While the consent event is held, nothing else comes in: the key
        // goes through the job's own queue.
        if (run_.consent && !key_.isBusy()) {
            key_.setRequestCode(kOwnOffset + entry.signal);
            key_.setReplyCode(kOwnOffset + entry.signal);
            post(this, &key_);
        } else {
            postSignal(entry.signal);
        }
        return;
    }
}

void CVXLMessageSummaryJob::onUiRequest(std::int32_t code)
{
    if (!isActive())
        return;
    // Through the job's own queue: they must reach it while its progress
    // child runs.
    if (code == kUiProgressStart)
        postSignal(kOwnOffset + kSignalUiProgressStart);
    else if (code == kUiProgress)
        postSignal(kOwnOffset + kSignalUiProgress);
    else if (code == kUiPushHandled)
        postSignal(kOwnOffset + kSignalPushHandled);
}

// The engine's events come below the job's first external code from
// outside the job's tree: the machine takes them here, and the consent
// event stays unanswered while the user is asked.
void CVXLMessageSummaryJob::onEvent(CVXLEvent* event)
{
    const std::int32_t code = event->effectiveCode();
    const bool engineEvent = event->kind() != kEventReply && event->source() != this
        && (code == kEventNamedMessage || code == kEventArrived || code == kEventConsent
            || code == kResumePushPayload);
    if (engineEvent) {
        inHand_ = event;
        dispatch(event);
        inHand_ = nullptr;
        if (event != run_.consent)
            finishEvent(event);
        return;
    }
    if (event->source() == this && code >= kOwnOffset) {
        const CVXLSimpleEvent signal(code - kOwnOffset);
        dispatch(&signal);
        finishEvent(event);
        return;
    }
    if (filterEvent(event) != 0)
        return;
    if (event->kind() == kEventReply && (code == kReplySummary || code == kReplyDelete))
        dispatch(event);
    finishEvent(event);
}

void CVXLMessageSummaryJob::answerConsent(std::uint32_t decision)
{
    CMessageDecisionEvent* pending = run_.consent;
    run_.consent = nullptr;
    if (!pending)
        return;
    pending->decision = decision;
    pending->setResult(kResultSucceeded);
    // The event being handled is finished by onEvent.
    if (pending != inHand_)
        finishEvent(pending);
}

void CVXLMessageSummaryJob::fetchSummary(const CVXLString& messageId, std::uint32_t kind)
{
    run_.messageId = messageId;
    run_.kind = kind;
    layout_.setState(1);
    ids_.clear();
    ids_.insertAt(messageId, -1);
    summaryRequest_.kind = kAnyStoredKind;
    summaryRequest_.idArray = &ids_;
    summaryRequest_.summaries = &summary_;
    summaryRequest_.size = 1;
    summaryRequest_.start = 0;
    summaryRequest_.count = 0;
    summaryRequest_.total = 0;
    CVXLEventHandler* inbound = services() ? services()->inboundManager() : nullptr;
    if (inbound)
        post(inbound, &summaryRequest_);
    else
        VXL_LOG_INFO("message summary: no inbound manager for %s", messageId.c_str());
}

CVXLHsmState CVXLMessageSummaryJob::finish(std::int32_t result, bool release)
{
    if (release)
        releaseLayout();
    notifyOwner(result);
    return transition(&CVXLMessageSummaryJob::Ended);
}

CVXLHsmState CVXLMessageSummaryJob::Initial(const CVXLEvent*)
{
    setState(&CVXLMessageSummaryJob::Top);
    return handled();
}

CVXLHsmState CVXLMessageSummaryJob::Top(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalInit:
        startChild(&service_);
        setState(&CVXLMessageSummaryJob::Idle);
        return handled();
    case kResumePushPayload:
        return handled();
    }
    return super(&CVXLMessageSummaryJob::Working);
}

CVXLHsmState CVXLMessageSummaryJob::Idle(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kEventArrived: {
        const auto* arrived = dynamic_cast<const CMessageArrivedEvent*>(e);
        fetchSummary(arrived ? arrived->messageId : CVXLString(),
            arrived ? static_cast<std::uint32_t>(arrived->value()) : 0);
        return transition(&CVXLMessageSummaryJob::Fetching);
    }
    case kEventNamedMessage:
        fetchSummary(services() ? services()->eventText(*e) : CVXLString(), 0);
        return transition(&CVXLMessageSummaryJob::Fetching);
    case kEventConsent: {
        auto* consent = dynamic_cast<CMessageDecisionEvent*>(const_cast<CVXLEvent*>(e));
        if (!consent) {
            // Nothing waits for an answer: the program must not wait either.
            VXL_LOG_FAILURE("message summary: data charge notice without a decision to take, ended");
            return finish(kEvDone, false);
        }
        layout_.setState(2);
        CVXLByteBuffer bytes;
        if (consent->pushedData && consent->pushedLength)
            bytes.append(consent->pushedData, consent->pushedLength);
        layout_.setSummary(bytes);
        run_.consent = consent;
        if (configNumber(kConfigAskBeforeCharge, 0) == 0) {
            answerConsent(kDecisionRetrieve);
            return finish(kEvDone, false);
        }
        layout_.setCurrentElement(consent->summary);
        showLayout();
        return transition(&CVXLMessageSummaryJob::Consent);
    }
    }
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::Fetching(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplySummary:
        if (!e->succeeded() || summaryRequest_.count == 0) {
            showEventError(*e);
            return transition(&CVXLMessageSummaryJob::NoticeShown);
        }
        layout_.setCurrentElement(&summary_);
        setProperty(kPropertySummary, CVXLVariant(static_cast<const void*>(&summary_)));
        showLayout();
        return transition(&CVXLMessageSummaryJob::Summary);
    }
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::Summary(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalKeyView:
        releaseLayout();
        notifyOwner(run_.kind == 4 || run_.kind == kPremiumStoreBox ? kEvViewPremium : kEvViewInbox);
        return transition(&CVXLMessageSummaryJob::WaitingForProgram);
    case kSignalDelete:
        startChild43();
        deleteRequest_.text = run_.messageId;
        deleteRequest_.key = CVXLString();
        post(&service_, &deleteRequest_);
        return transition(&CVXLMessageSummaryJob::Deleting);
    case kSignalFollowUrl:
        return handled();
    }
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::WaitingForProgram(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kResumeAfterSubflow:
    case kResumeAbandoned:
        showLayout();
        return transition(&CVXLMessageSummaryJob::Summary);
    }
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::Deleting(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kReplyDelete:
        stopCurrentChild();
        releaseLayout();
        if (e->succeeded())
            showInfo(kNoticeDeleted, 0, 1);
        else
            showEventError(*e);
        return transition(&CVXLMessageSummaryJob::NoticeShown);
    }
    // The delete is out; its answer is awaited.
    return super(&CVXLMessageSummaryJob::WaitShown);
}

CVXLHsmState CVXLMessageSummaryJob::NoticeShown(const CVXLEvent*)
{
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::Consent(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalRetrieve:
        releaseLayout();
        answerConsent(kDecisionRetrieve);
        return transition(&CVXLMessageSummaryJob::Retrieving);
    case kSignalKeyBack:
    case kSignalKeyExit:
        answerConsent(kDecisionNotNow);
        return finish(kEvDone);
    }
    return super(&CVXLMessageSummaryJob::Top);
}

CVXLHsmState CVXLMessageSummaryJob::Retrieving(const CVXLEvent* e)
{
    switch (signalOf(e)) {
    case kSignalEntry:
        run_.progressShown = false;
        startChild43();
        return handled();
    case kSignalUiProgress:
        // The bar takes the spinner's place once the fetch has begun.
        if (!run_.progressShown) {
            run_.progressShown = true;
            stopCurrentChild();
            showProgress(3, kPersProgressCurrent, kPersProgressTotal, true);
        }
        return handled();
    case kSignalPushHandled:
        // The push held for the user's consent is the one in hand until its
        // message is fetched: its end is the end of the fetch.
        stopCurrentChild();
        return finish(kEvDone, false);
    case kChildContinue:
        // The bar reached its end: the push's end is the fetch's.
        return handled();
    }
    return super(&CVXLMessageSummaryJob::Acknowledging);
}

// A key of the retrieval's spinner or bar: the fetch goes on without the
// screen. The child only reports the key: it leaves the screen when the job
// stops it.
CVXLHsmState CVXLMessageSummaryJob::acknowledged()
{
    stopCurrentChild();
    if (services())
        services()->pushUIRequestCode(kUiRequestBack);
    return finish(kEvDone, false);
}
