#include "engine/messaging/inbound/InboundReceiveJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/text/VXLUri.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/push/WapPushQueue.h"
#include "engine/messaging/store/VXLMessageHeaders.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/transport/http/VXLHttpTransaction.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsSmsTransaction.h"
#include "engine/transport/mms/VXLSimpleRequestPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <iterator>
#include <utility>

namespace {

constexpr const char* kPushContentType = "application/vnd.wap.multipart.mixed";
constexpr const char* kPreviewFile = "temp_not.raw";
constexpr const char* kNotifyResponseFile = "not_ind_resp.raw";
// The codec's numbered values: X-Mms-Recommended-Retrieval-Mode Manual,
// X-Mms-Status Retrieved.
constexpr std::int32_t kRetrievalManual = 1;
constexpr std::int32_t kStatusRetrieved = 2;
constexpr std::int32_t kRetrievalModeField = 52;
// How many of the newest messages of each box a push back after a restart
// looks at, and the boxes searched: the inbox and the premium box, whose
// previews go on to their whole message, then the sent box.
constexpr std::uint32_t kCrashLookback = 10;
constexpr std::uint32_t kSearchedBoxes[] = {0, 2, 3};
// The sent box, whose copies end at their preview, is searched only for a
// notification pushed again in the run.
constexpr std::size_t kSearchedBoxesOfRestart = 2;
constexpr std::uint32_t kSentBox = 3;
// Reply codes of the receive's own store requests.
constexpr std::int32_t kReplyDecision = 8;
constexpr std::int32_t kReplyChargedStored = 29;
constexpr std::int32_t kReplyCrashIds = 34;
constexpr std::int32_t kReplyCrashRead = 35;
constexpr std::int32_t kReplyCrashWhole = 36;
// Previews kept for the retries of their notifications: as many as the
// push queue holds.
constexpr std::size_t kStoredPreviewLimit = CWapPushQueue::kMaxHeld;
// The locations of the run's newest notifications, kept to know one pushed
// again.
constexpr std::size_t kTakenLocationLimit = CWapPushQueue::kMaxHeld;

// The store's premium box.
constexpr std::uint32_t kPremiumBox = 2;

// An absolute http URL with a host and a port, on one line: what a GET can
// be made of.
bool isFetchable(const CVXLString& location)
{
    for (const char* c = location.c_str(); *c; ++c) {
        if (*c == '\r' || *c == '\n')
            return false;
    }
    const CVXLUri uri(location);
    return uri.scheme() == "http" && (uri.hasHostName() || uri.hasIpv4Address()) && uri.portNumber() != 0;
}

// A 4xx answer refuses the request itself, and refuses it again; not the
// proxy's demand for credentials, a time-out, nor "too early" or "too many".
bool refusesForGood(int status)
{
    return status >= 400 && status < 500 && status != 407 && status != 408 && status != 425 && status != 429;
}

CVXLString hex(std::uint32_t value)
{
    return CVXLString(static_cast<int>(value), 16);
}

// The notification's X-Mms-Expiry as a time, 0 for none, as a stored
// summary reads it: a relative one (token 1) is a count of seconds from its
// arrival, not a date in 1970. Saturates at the 32-bit range.
std::uint32_t expiryOf(const CVXLMmsPdu& pdu, std::uint32_t arrival)
{
    std::uint64_t at = 0;
    for (const char* digit = pdu.expiry().c_str(); *digit >= '0' && *digit <= '9' && at <= 0xFFFFFFFFu;
         ++digit)
        at = at * 10 + static_cast<std::uint64_t>(*digit - '0');
    const CVXLString* token = pdu.fieldToken(kMmsFieldExpiry);
    if (at != 0 && token && *token == "1")
        at += arrival;
    return at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at);
}

} // namespace

CInboundReceiveJob::CInboundReceiveJob(CVXLInboundMessageManager& manager)
    : CInboundJob(manager)
    , crashIds_(kReplyCrashIds)
    , crashRead_(kReplyCrashRead)
    , crashWhole_(kReplyCrashWhole)
{
    for (CVXLEvent* member :
        std::initializer_list<CVXLEvent*> {&storePreview_, &crashIds_, &crashRead_, &crashWhole_})
        addMember(member);
}

CInboundReceiveJob::~CInboundReceiveJob() = default;

void CInboundReceiveJob::setStage(std::uint32_t value)
{
    if (services())
        services()->setStage(value);
}

void CInboundReceiveJob::answerPush(std::int32_t result, const CVXLString& text)
{
    notification_.reset();
    answer(result, text);
}

void CInboundReceiveJob::tellArrived(const CVXLString& id, std::int32_t box)
{
    CVXLEventHandler* producer = manager().producer();
    if (!producer)
        return;
    auto* arrived = new CMessageArrivedEvent();
    arrived->messageId = id;
    arrived->setValue(box);
    post(producer, arrived);
}

void CInboundReceiveJob::dropSteps()
{
    // A decision still out is let go: its late answer, cancelled, may come
    // once the next push is handed over.
    decision_ = nullptr;
    notification_.reset();
    stored_ = CVXLMessage();
    storePreview_.message = nullptr;
}

void CInboundReceiveJob::begin(CVXLEvent* request)
{
    auto* pushRequest = dynamic_cast<CPushRequest*>(request);
    if (!pushRequest || !storeTarget())
        return answerAs(kResultFailed);
    setStage(CVXLInboundMessageManager::kStageAccepted);
    firstOfRun_ = !std::exchange(pushTaken_, true);
    pushed_ = pushRequest->pdu;
    messageId_.clear();
    auto* entity = new CVXLMimeEntity();
    entity->setContentType(kPushContentType);
    entity->setBodyBuffer(pushed_);
    CVXLMessage message;
    message.setBody(CVXLEntityRef(entity));
    auto* decode = new CVXLMmsSmsTransaction(listener());
    decode->setMessage(message);
    if (!submit(kStepDecoded, decode))
        answerPush(kResultStoreFull);
}

void CInboundReceiveJob::onStep(std::int32_t step, std::int32_t result)
{
    switch (step) {
    case kStepDecoded:
        return decoded(result);
    case kStepPreview:
        return previewReceived(result);
    case kStepNotifyResponse:
        return notifyResponded(result);
    default:
        CInboundJob::onStep(step, result);
    }
}

void CInboundReceiveJob::onReply(CVXLEvent* reply)
{
    if (reply->replyCode() == kReplyDecision)
        return onDecision(reply);
    if (reply == &storePreview_)
        return reply->replyCode() == kReplyChargedStored ? onChargedStored(reply) : onPreviewStored(reply);
    if (reply == &crashIds_)
        return onCrashIds(reply);
    if (reply == &crashRead_)
        return onCrashRead(reply);
    if (reply == &crashWhole_)
        return onCrashWhole(reply);
    CInboundJob::onReply(reply);
}

void CInboundReceiveJob::decoded(std::int32_t result)
{
    setStage(CVXLInboundMessageManager::kStageDecoded);
    auto* decode = static_cast<CVXLMmsSmsTransaction*>(transaction());
    CVXLPduRef pdu = decode ? decode->getPdu() : CVXLPduRef();
    if (!held_)
        return;
    if (result != kResultSucceeded || pdu.isEmpty()) {
        if (result == kResultSucceeded)
            result = kResultMalformed;
        VXL_LOG_FAILURE("inbound receive: a pushed notification was not decoded (%d)", result);
        return answerPush(result);
    }
    // A notification that names no message or no transaction can never be
    // fetched nor answered: dropped at once (74) rather than tried again.
    if (pdu->pduKind() == kMmsNotificationInd
        && (!pdu->contentLocation().length() || !pdu->transactionId().length())) {
        VXL_LOG_FAILURE("inbound receive: a pushed notification without its location or transaction dropped");
        return answerPush(kResultMmsTransport);
    }
    if (pdu->pduKind() == kMmsNotificationInd && !isFetchable(pdu->contentLocation())) {
        VXL_LOG_FAILURE("inbound receive: a pushed notification whose location no request can reach dropped");
        return answerPush(kResultMmsTransport);
    }
    // A delivery or read report names no message to fetch: nothing is
    // stored for it nor acknowledged, whatever message it speaks of.
    if (pdu->pduKind() != kMmsNotificationInd) {
        VXL_LOG_INFO("inbound receive: a pushed report (type %d) taken", pdu->pduKind());
        return answerPush(kResultSucceeded);
    }
    notification_ = pdu;
    // A retry whose preview is stored goes on from it, once the store shows
    // it is still there. The previews kept here are this run's: a retry after
    // a restart, a push back after an unclean end, and the run's first push
    // (the saved queue's head, which a clean end leaves with its attempts
    // unchanged) search the store for what the last run stored; so does a
    // notification the network pushed again.
    if (push()->attempts > 0 && takeStoredPreview(notification_->contentLocation()))
        return postRead(crashWhole_, 0, messageId_);
    repeated_ = takenBefore(notification_->contentLocation());
    if (push()->attempts > 0 || push()->backAfterCrash || firstOfRun_ || repeated_)
        return searchStored(0);
    continueNotification();
}

// Lists the newest messages of the box-th searched box, or goes on with the
// notification when every box has been searched.
void CInboundReceiveJob::searchStored(std::size_t box)
{
    if (box >= (repeated_ ? std::size(kSearchedBoxes) : kSearchedBoxesOfRestart))
        return continueNotification();
    crashBox_ = box;
    crashIds_.kind = kSearchedBoxes[box];
    crashIds_.start = 0;
    crashIds_.size = kCrashLookback;
    crashIds_.ids.clear();
    crashIds_.count = 0;
    postToStore(&crashIds_);
}

bool CInboundReceiveJob::takenBefore(const CVXLString& location)
{
    for (const CVXLString& taken : taken_) {
        if (taken == location)
            return true;
    }
    if (taken_.size() >= kTakenLocationLimit)
        taken_.erase(taken_.begin());
    taken_.push_back(location);
    return false;
}

bool CInboundReceiveJob::takeStoredPreview(const CVXLString& location)
{
    for (auto it = previews_.begin(); location.length() && it != previews_.end(); ++it) {
        if (it->location != location)
            continue;
        messageId_ = it->id;
        targetBox_ = it->targetBox;
        previews_.erase(it);
        VXL_LOG_INFO("inbound receive: the preview %s is stored, its whole message is fetched again",
            messageId_.c_str());
        return true;
    }
    return false;
}

void CInboundReceiveJob::continueNotification()
{
    const CVXLPduRef pdu = notification_;
    CVXLEventHandler* producer = manager().producer();
    if (pdu->field(kRetrievalModeField).toInt() == kRetrievalManual && push()->fetchNow != 1 && producer) {
        // A decision still out after a cancel is left to the Producer.
        decision_ = new CMessageDecisionEvent(kReplyDecision);
        auto* summary = new CVXLMessageSummary();
        summary->setSubject(pdu->subject());
        CVXLString from = pdu->fromAddress();
        const int type = from.find("/TYPE");
        if (type >= 0)
            from = from.substr(0, static_cast<std::uint32_t>(type));
        summary->setFromAddress(from);
        summary->setExpiryTime(expiryOf(*pdu.get(), nowSeconds()));
        decision_->summary = summary;
        if (decision_->pushed.append(pushed_.data(), pushed_.length())) {
            decision_->pushedData = decision_->pushed.data();
            decision_->pushedLength = decision_->pushed.length();
        }
        return post(producer, decision_);
    }
    requestPreview();
}

// The decision goes with its reply, its summary with it.
void CInboundReceiveJob::onDecision(CVXLEvent* reply)
{
    auto* decision = static_cast<CMessageDecisionEvent*>(reply);
    delete decision->summary;
    decision->summary = nullptr;
    const bool current = decision == decision_;
    if (current)
        decision_ = nullptr;
    const std::int32_t result = decision->result();
    const std::uint32_t choice = decision->decision;
    const CVXLString text = decision->resultText();
    if (!current || !held_)
        return;
    if (result != kResultSucceeded)
        return answerPush(result, text);
    if (choice != CMessageDecisionEvent::kFetch)
        return answerPush(kResultSucceeded);
    requestPreview();
}

void CInboundReceiveJob::requestPreview()
{
    setStage(CVXLInboundMessageManager::kStagePreviewRequested);
    if (!submitGet(kStepPreview, notification_->contentLocation(), kPreviewFile))
        answerPush(kResultStoreFull);
}

void CInboundReceiveJob::previewReceived(std::int32_t result)
{
    setStage(CVXLInboundMessageManager::kStagePreviewReceived);
    auto* get = static_cast<CVXLHttpTransaction*>(transaction());
    CVXLMessage response;
    if (get)
        response.assign(get->responseMessage());
    if (!held_)
        return;
    // Only a stored preview hands its file to the store.
    if (result != kResultSucceeded)
        deleteTransferFile(kPreviewFile);
    if (result == kResultHttpStatus && get && refusesForGood(get->statusCode())) {
        VXL_LOG_FAILURE("inbound receive: the preview of %s was refused (%d): its notification dropped",
            notification_->contentLocation().c_str(), get->statusCode());
        return answerPush(kResultMmsTransport);
    }
    if (result == kResultTransactionFailed) {
        // A relay out of reach now may answer later: the queue keeps the push
        // for another attempt, where 74 would drop it.
        notification_.reset();
        return answerAs(kResultTransactionFailed);
    }
    if (result != kResultSucceeded)
        return answerPush(result);
    CVXLMessageHeaders headers;
    headers.messageHeaders = response.messageHeaders();
    const bool sent = headers.getMessageType() == "Sent";
    const bool addressed = sent ? (headers.getToAddressList().length() || headers.getCcAddressList().length()
                               || headers.getBccAddressList().length())
                                : headers.getFromAddress().length() != 0;
    if (!addressed) {
        // Not a preview (a relay that ignores "thumbnail" answers with the
        // message itself): the notification is dropped.
        VXL_LOG_FAILURE("inbound receive: the preview of %s (%s) names no %s: its notification dropped",
            notification_->contentLocation().c_str(),
            response.messageHeaders().value("Content-Type", 0, true).c_str(), sent ? "recipient" : "sender");
        deleteTransferFile(kPreviewFile);
        return answerPush(kResultMmsTransport);
    }
    // The notification's fields first, then the preview's own headers.
    stored_ = CVXLMessage();
    copyHeaders(*notification_.get(), stored_);
    stored_.addHeader("X-QV-Received-Time", hex(nowSeconds()));
    copyHeaders(response, stored_);
    stored_.headers().remove(CVXLString(kRetrievalModeField));
    stored_.setBody(response.body());
    const CVXLString folder = response.messageHeaders().value("X-QV-Folder", 0, true);
    folder_ = folder;
    notValidBefore_ = static_cast<std::uint32_t>(
        response.messageHeaders().value("X-QV-Not-Valid-Before", 0, true).toInt(16));
    targetBox_ = sent ? 3 : (folder.length() && folder.compare(CVXLString("Inbox"), false) != 0 ? 2 : 0);
    setStage(CVXLInboundMessageManager::kStageStored);
    storePreview_.setReplyCode(
        headers.getChargeText().length() ? kReplyChargedStored : std::int32_t {kEventStoreMessageDone});
    storePreview_.messageId = CVXLString();
    storePreview_.fullMessage = 0;
    storePreview_.message = &stored_;
    storePreview_.notValidBefore = notValidBefore_;
    storePreview_.fromMmbox = 0;
    storePreview_.targetBox = targetBox_;
    postToStore(&storePreview_);
}

void CInboundReceiveJob::onPreviewStored(CVXLEvent* reply)
{
    storePreview_.message = nullptr;
    if (!held_)
        return;
    if (reply->result() != kResultSucceeded)
        return answerPush(reply->result(), reply->resultText());
    if (services())
        services()->pushUIRequestCode(kUIRequestNotificationStored);
    if (refusedByPremiumInbox(storePreview_.messageId))
        return answerPush(kResultSucceeded);
    if (targetBox_ == 3) {
        CVXLMessageHeaders headers;
        headers.messageHeaders = stored_.messageHeaders();
        if (CVXLEventHandler* queue = manager().outboundQueue()) {
            auto* copy = new CSentCopyReceivedEvent();
            copy->clientMessageId = headers.getClientMessageId();
            post(queue, copy);
        }
        setStage(CVXLInboundMessageManager::kStageDone);
        return answerPush(kResultSucceeded);
    }
    messageId_ = storePreview_.messageId;
    fetchMessage();
}

// A preview for the premium box whose descriptor the premium inbox does not
// take is deleted again. Only the premium box's previews are offered: a sent
// copy's folder names no premium group.
bool CInboundReceiveJob::refusedByPremiumInbox(const CVXLString& id)
{
    CPremiumInboxManager* premium = manager().premiumInbox();
    if (!premium || targetBox_ != kPremiumBox)
        return false;
    if (!premium->routeMessage(id, folder_))
        return false;
    VXL_LOG_INFO("inbound receive: %s refused by the premium inbox, deleted", id.c_str());
    auto* remove = new CStoreDeleteRequest;
    remove->messageId = id;
    remove->setReplyWanted(false);
    postToStore(remove);
    return true;
}

void CInboundReceiveJob::onChargedStored(CVXLEvent* reply)
{
    storePreview_.message = nullptr;
    if (!held_)
        return;
    const std::int32_t result = reply->result();
    const CVXLString text = reply->resultText();
    if (result == kResultSucceeded && services())
        services()->pushUIRequestCode(kUIRequestNotificationStored);
    if (result == kResultSucceeded && refusedByPremiumInbox(storePreview_.messageId))
        return answerPush(kResultSucceeded);
    messageId_ = storePreview_.messageId;
    answerPush(result, text);
    if (result == kResultSucceeded)
        tellArrived(messageId_, static_cast<std::int32_t>(targetBox_));
}

void CInboundReceiveJob::fetchMessage()
{
    setStage(CVXLInboundMessageManager::kStageWholeRequested);
    fetchWhole(notification_->contentLocation(), messageId_, targetBox_, notification_->messageSize());
}

void CInboundReceiveJob::wholeStored(std::int32_t result, const CVXLString& text)
{
    if (!held_)
        return;
    if (result == kResultSucceeded)
        return sendNotifyResponse();
    // A relay that refuses the retrieval for good refuses it again: the
    // push is given up now, and its preview is what arrived.
    if (result == kResultHttpStatus && refusesForGood(fetchStatus())) {
        VXL_LOG_FAILURE("inbound receive: the whole message of %s was refused (%d): its push given up, "
                        "its preview kept",
            messageId_.c_str(), fetchStatus());
        answerPush(kResultMmsTransport);
        return tellArrived(
            messageId_, static_cast<std::int32_t>(CVXLInboundMessageManager::boxOfId(messageId_)));
    }
    // The preview stays stored: the push is answered with the failure, so
    // the queue tries it again, and the retry goes on from the preview. On
    // its last attempt the preview is what arrived.
    if (previews_.size() >= kStoredPreviewLimit)
        previews_.erase(previews_.begin());
    previews_.push_back({notification_->contentLocation(), messageId_, targetBox_});
    const bool last = push()->attempts >= CWapPushQueue::kLastAttempt;
    notification_.reset();
    answerAs(result, text);
    if (last)
        tellArrived(messageId_, static_cast<std::int32_t>(CVXLInboundMessageManager::boxOfId(messageId_)));
}

void CInboundReceiveJob::sendNotifyResponse()
{
    setStage(CVXLInboundMessageManager::kStageDone);
    const CVXLString relay = relayUrl();
    if (!relay.length()) {
        // Nothing to acknowledge to: the message is stored.
        VXL_LOG_INFO(
            "inbound receive: no relay URL, %s stored without a notification response", messageId_.c_str());
        answerPush(kResultSucceeded);
        return tellArrived(
            messageId_, static_cast<std::int32_t>(CVXLInboundMessageManager::boxOfId(messageId_)));
    }
    auto* pdu = new CVXLSimpleRequestPdu(kMmsNotifyRespInd, notification_->transactionId());
    pdu->setStatus(kStatusRetrieved);
    if (!submitMms(kStepNotifyResponse, pdu, relay, kNotifyResponseFile))
        answerPush(kResultStoreFull);
}

void CInboundReceiveJob::notifyResponded(std::int32_t result)
{
    // The relay's answer to the response is not read.
    deleteTransferFile(kNotifyResponseFile);
    if (!held_)
        return;
    if (result != kResultSucceeded)
        VXL_LOG_INFO(
            "inbound receive: the notification response for %s failed (%d)", messageId_.c_str(), result);
    answerPush(kResultSucceeded);
    tellArrived(messageId_, static_cast<std::int32_t>(CVXLInboundMessageManager::boxOfId(messageId_)));
}

// ---------------------------------------------------------------- after an unclean end

void CInboundReceiveJob::onCrashIds(CVXLEvent* reply)
{
    if (!held_)
        return;
    crashIndex_ = 0;
    if (reply->result() != kResultSucceeded || crashIds_.ids.count() == 0)
        return searchStored(crashBox_ + 1);
    postRead(crashRead_, 1, crashIds_.ids.at(0));
}

void CInboundReceiveJob::onCrashRead(CVXLEvent* reply)
{
    if (!held_)
        return;
    const CVXLString location = notification_->contentLocation();
    if (reply->result() == kResultSucceeded && location.length()
        && crashRead_.read.summary.value("3") == location) {
        // Found: its whole message is asked for next (mode 0 reads it).
        messageId_ = crashRead_.read.messageId;
        targetBox_ = kSearchedBoxes[crashBox_];
        VXL_LOG_INFO("inbound receive: %s is stored already", messageId_.c_str());
        if (targetBox_ == kSentBox)
            return answerPush(kResultSucceeded);
        // A charged preview ends as one stored in this run: its whole
        // message waits for the subscriber to accept the charge.
        CVXLMessageHeaders headers;
        headers.messageHeaders = crashRead_.read.summary;
        if (headers.getChargeText().length()) {
            answerPush(kResultSucceeded);
            return tellArrived(messageId_, static_cast<std::int32_t>(targetBox_));
        }
        return postRead(crashWhole_, 0, messageId_);
    }
    if (++crashIndex_ < crashIds_.ids.count())
        return postRead(crashRead_, 1, crashIds_.ids.at(static_cast<int>(crashIndex_)));
    searchStored(crashBox_ + 1);
}

void CInboundReceiveJob::onCrashWhole(CVXLEvent* reply)
{
    if (!held_)
        return;
    // The whole message is stored: only the acknowledgement is left.
    if (reply->result() == kResultSucceeded)
        return sendNotifyResponse();
    // The subscriber deleted the preview: its message is not fetched again.
    if (reply->result() == kResultNotFound) {
        VXL_LOG_INFO("inbound receive: %s was deleted before its whole message came", messageId_.c_str());
        return answerPush(kResultSucceeded);
    }
    fetchMessage();
}
