/*
 * Serves one request at a time for the inbound message manager, running at most one relay
 * transaction at a time and sending member events to the store and parser. A request is served
 * only after take() has held it. Its steps end through the callback, which hands each ended
 * transaction to onStep, or to retrieved while a whole-message fetch is retrieving. A
 * whole-message fetch waits for the manager's fetch turn, then runs retrieving, parsing and
 * storing, and deletes its body file when it ends. cancel() withdraws all of it and answers the
 * held request.
 */
#include "engine/messaging/inbound/InboundJob.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLCancelNotice.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/platform/VXLPlatformStore.h"
#include "engine/messaging/inbound/VXLInboundMessageManager.h"
#include "engine/transport/http/VXLHttpTransaction.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mms/VXLMboxViewRequestPdu.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLSimpleRequestPdu.h"
#include "engine/transport/mms/VXLWspTables.h"

#include <cstring>

namespace {

// The body file of a fetch; fetchFile() picks the mailbox file for ids of box 1.
constexpr const char* kMessageFile = "temp_mms.raw";
constexpr const char* kMmboxMessageFile = "temp_mmboxmms.raw";
constexpr const char* kSentFolderFlag = "com.veltmarsh.mmbox.folder=/Sent";
// The codec's field of X-Mms-Retrieve-Status.
constexpr std::int32_t kRetrieveStatusField = 25;

} // namespace

CInboundJob::CInboundJob(CVXLInboundMessageManager& manager)
    : manager_(manager)
{
    // These events are members of the job, not heap objects, so finishing them must not free them.
    callback_.setHeapAllocated(false);
    tempDeleted_.setHeapAllocated(false);
    bodyDeleted_.setHeapAllocated(false);
    parseRequest_.setHeapAllocated(false);
    storeWhole_.setHeapAllocated(false);
    // Only the events in members_ count toward busy(); the callback is covered by the transaction_
    // check instead.
    addMember(&parseRequest_);
    addMember(&storeWhole_);
}

CInboundJob::~CInboundJob()
{
    // A transaction still out when the job goes is deleted with it.
    delete transaction_;
}

void CInboundJob::addMember(CVXLEvent* event)
{
    event->setHeapAllocated(false);
    members_.push_back(event);
}

void CInboundJob::take(CVXLEvent* request)
{
    held_ = request;
    abandoned_ = false;
}

bool CInboundJob::busy() const
{
    // Busy while a request is held, a transaction is out, a fetch is in any state but idle, or any
    // member event is in flight.
    if (held_ || transaction_ || fetch_ != FetchState::kIdle)
        return true;
    for (const CVXLEvent* member : members_) {
        if (member->isBusy())
            return true;
    }
    return false;
}

CVXLEventHandler* CInboundJob::storeTarget() const
{
    return manager_.storeTarget();
}
CInboundServices* CInboundJob::services() const
{
    return manager_.services();
}
std::uint32_t CInboundJob::nowSeconds() const
{
    // Without services, time reads as 0 and the user id and relay URL read as empty.
    return services() ? services()->nowSeconds() : 0;
}
CVXLString CInboundJob::userId() const
{
    return services() ? services()->userId() : CVXLString();
}
CVXLString CInboundJob::relayUrl() const
{
    return services() ? services()->relayUrl() : CVXLString();
}

void CInboundJob::onEvent(CVXLEvent* event)
{
    // The job's own events are matched first. The start and stop events and requests come next.
    // Replies to the parse and store members come after those, and every other reply goes to
    // onReply.
    if (event == &callback_)
        return onTransaction(&callback_);
    if (event == &tempDeleted_ || event == &bodyDeleted_)
        return finishEvent(event);
    if (event->effectiveCode() == kEventStart)
        return finishEvent(event);
    if (event->effectiveCode() == kEventStop) {
        cancel();
        return finishEvent(event);
    }
    if (event->isRequest() && event->requestCode() == kEventCancelNotice)
        return onCancelNotice(event);
    if (event->isRequest()) {
        // Only the request held by take() is begun; any other request is refused as failed.
        if (event == held_)
            return begin(event);
        VXL_LOG_INFO("%s: request %d not handed over, refused", name(), event->requestCode());
        event->setResult(kResultFailed);
        return finishEvent(event);
    }
    if (event == &parseRequest_) {
        const std::int32_t result = event->result();
        const CVXLString text = event->resultText();
        finishEvent(event);
        return parsed(result, text);
    }
    if (event == &storeWhole_) {
        const std::int32_t result = event->result();
        const CVXLString text = event->resultText();
        // Cleared before retrieved_ is reset, because it points into the message that retrieved_
        // keeps alive.
        storeWhole_.message = nullptr;
        finishEvent(event);
        retrieved_.reset();
        return endFetch(result, text);
    }
    onReply(event);
    // onReply may already have finished the reply; it is finished here only if it is still in
    // progress, so it is never finished twice.
    if (isInProgress(event))
        finishEvent(event);
}

void CInboundJob::onStep(std::int32_t step, std::int32_t result)
{
    VXL_LOG_INFO("%s: step %d ended with %d", name(), step, result);
}

void CInboundJob::onReply(CVXLEvent* reply)
{
    VXL_LOG_INFO("%s: reply %d dropped", name(), reply->replyCode());
}

void CInboundJob::wholeStored(std::int32_t result, const CVXLString& text)
{
    (void)result;
    (void)text;
}

void CInboundJob::onTransaction(CVXLCallbackEvent* callback)
{
    // Step and result are read before the callback is finished.
    const std::int32_t step = callback->requestCode();
    const std::int32_t result = callback->result();
    finishEvent(callback);
    // current_ keeps the ended transaction for the handler. transaction_ is cleared first, so the
    // handler can submit the next step.
    current_ = transaction_;
    transaction_ = nullptr;
    if (abandoned_) {
        abandoned_ = false;
        VXL_LOG_INFO("%s: a cancelled transaction of step %d ended", name(), step);
        // Its writes may have landed after the cancel removed the file,
        // unless the next fetch has the file by now.
        if (abandonedFile_) {
            if (!manager_.fetchTakenByAnother(this))
                deleteTransferFile(abandonedFile_);
            abandonedFile_ = nullptr;
        }
    } else if (step == kStepRetrieved && fetch_ == FetchState::kRetrieving) {
        retrieved(result);
    } else {
        onStep(step, result);
    }
    // The ended transaction is deleted only after its handler has read its reply.
    delete current_;
    current_ = nullptr;
}

void CInboundJob::cancel()
{
    // Events still out to the store, the producer and the parser are withdrawn.
    if (storeTarget())
        cancelEventsWith(storeTarget());
    if (manager_.producer())
        cancelEventsWith(manager_.producer());
    cancelEventsWith(&manager_.parser());
    if (transaction_) {
        // Marked abandoned so that its ending callback is only logged and does not run a step.
        abandoned_ = true;
        transaction_->cancel();
    }
    if (fetch_ != FetchState::kIdle) {
        // A fetch that had its turn leaves no part of its body behind; one
        // still waiting owns no file (another job's fetch may be writing it).
        if (fetch_ != FetchState::kWaiting) {
            deleteTransferFile(fetchFile());
            // A retrieve still running may write the file again after this delete; the callback
            // deletes it once more when the transaction ends.
            if (fetch_ == FetchState::kRetrieving && transaction_)
                abandonedFile_ = fetchFile();
        }
        fetch_ = FetchState::kIdle;
        retrieved_.reset();
        storeWhole_.message = nullptr;
        // The fetch turn is given back, whether this job held it or was still waiting for it.
        manager_.releaseFetch(this);
    }
    dropSteps();
    if (held_)
        VXL_LOG_INFO("%s: request %d cancelled", name(), held_->requestCode());
    // Does nothing when no request is held.
    answerAs(kResultCancelled);
}

// The request held was called off by its requester, or died with it: its
// steps end, or they would fill the requester's records after it let them
// go. One still alive is answered 24 by cancel(); one gone is let go.
void CInboundJob::onCancelNotice(CVXLEvent* notice)
{
    const CVXLEvent* cancelled = static_cast<CVXLCancelNotice*>(notice)->cancelled();
    finishEvent(notice);
    if (!held_ || cancelled != held_)
        return;
    // A request no longer in progress died with its requester: dropping it here keeps cancel()
    // from answering it.
    if (!isInProgress(held_))
        held_ = nullptr;
    cancel();
}

std::int32_t CInboundJob::transportResult(std::int32_t result)
{
    // Only a failed transaction is mapped, to the MMS transport result; any other result passes
    // through unchanged.
    return result == kResultTransactionFailed ? kResultMmsTransport : result;
}

void CInboundJob::answer(std::int32_t result, const CVXLString& text)
{
    answerAs(transportResult(result), text);
}

void CInboundJob::answerAs(std::int32_t result, const CVXLString& text)
{
    if (!held_)
        return;
    CVXLEvent* event = held_;
    held_ = nullptr;
    // The text is set only when it is not empty.
    if (text.length())
        event->setResult(result, text);
    else
        event->setResult(result);
    finishEvent(event);
}

void CInboundJob::postToStore(CVXLEvent* event)
{
    post(storeTarget(), event);
}

void CInboundJob::postRead(CStoreReadRequest& read, std::uint32_t mode, const CVXLString& id)
{
    read.mode = mode;
    read.read = CVXLStoredMessageRead();
    read.read.messageId = id;
    postToStore(&read);
}

CVXLTransactionListenerRef CInboundJob::listener()
{
    return CVXLTransactionListenerRef(&callback_);
}

bool CInboundJob::submit(std::int32_t step, CVXLTransaction* transaction)
{
    // One transaction at a time, and the callback must be finished from the last one. A refused
    // transaction is deleted, so the caller never keeps it.
    if (transaction_ || callback_.isBusy()) {
        VXL_LOG_INFO("%s: step %d while a transaction is still out", name(), step);
        delete transaction;
        return false;
    }
    callback_.setRequestCode(step);
    callback_.setReplyCode(step);
    transaction_ = transaction;
    // The manager accepts with 1; on any other value the transaction is deleted and the step
    // fails.
    if (manager_.submitTransaction(transaction) == 1)
        return true;
    transaction_ = nullptr;
    delete transaction;
    return false;
}

bool CInboundJob::submitGet(std::int32_t step, const CVXLString& location, const char* file)
{
    auto* get = new CVXLHttpTransaction(listener());
    get->setMethod(CVXLHttpTransaction::kMethodGet);
    // The relay's locations carry a query; one without gets it started.
    CVXLString url = location;
    url += std::strchr(location.c_str(), '?') ? "&thumbnail=true" : "?thumbnail=true";
    get->setUrl(url);
    auto* sink = new CVXLMimeEntity();
    sink->setFileName(file);
    get->responseMessage().setBody(CVXLEntityRef(sink));
    return submit(step, get);
}

bool CInboundJob::submitMms(
    std::int32_t step, CVXLMmsPdu* pdu, const CVXLString& url, const char* file, std::uint32_t replyLength)
{
    auto* transaction = new CVXLMmsTransaction(listener());
    transaction->setRequestPdu(CVXLPduRef(pdu));
    transaction->setUrl(url);
    transaction->setResponseFileName(file);
    transaction->setOwner(&manager_);
    transaction->setExpectedReplyLength(replyLength);
    return submit(step, transaction);
}

bool CInboundJob::submitMmboxView(std::uint32_t kind, std::uint32_t start, std::uint32_t size)
{
    auto* pdu = new CVXLMboxViewRequestPdu(manager_.nextTransactionId("MMS-"));
    // Kind 1 views the sent folder and kind 2 the personal folder; other kinds set no folder flag.
    if (kind == 1)
        pdu->setMmFlags(kSentFolderFlag, kFlagAdd);
    else if (kind == 2)
        pdu->setMmFlags(kPersonalFolderFlag, kFlagAdd);
    for (std::int32_t field : {kMmsFieldBcc, kMmsFieldCc, kMmsFieldDate, kMmsFieldFrom, kMmsFieldPriority,
             kMmsFieldSubject, kMmsFieldTo})
        pdu->setAttributes(field);
    // The view's start is sent one higher, so start 0 is sent as 1. With size 0, as the count job
    // asks, only the totals are wanted.
    pdu->setStart(start + 1);
    pdu->setLimit(size);
    pdu->setTotals(kYes);
    CVXLString url = relayUrl();
    const char* text = url.c_str();
    if (!url.length() || text[url.length() - 1] != '/')
        url += "/";
    url += "?sua=";
    url += userId();
    return submitMms(kStepMmboxView, pdu, url, kRelayReplyFile);
}

void CInboundJob::deleteRelayTransferFile()
{
    CVXLPlatformStore* store = manager_.platformStore();
    // A second delete is skipped while the notice of the first is still out.
    if (store && !tempDeleted_.isBusy())
        store->deleteItem(kRelayReplyFile, &tempDeleted_);
}

CVXLPduRef CInboundJob::relayReply(std::int32_t& result, CVXLString& text)
{
    // The reply file is deleted first, whatever the result.
    deleteRelayTransferFile();
    auto* mms = static_cast<CVXLMmsTransaction*>(transaction());
    const CVXLPduRef reply = mms ? mms->replyPdu() : CVXLPduRef();
    // A transaction that succeeded without a reply PDU counts as a transport failure.
    if (result == kResultSucceeded && reply.isEmpty())
        result = kResultMmsTransport;
    if (result != kResultSucceeded)
        return reply;
    // A store conf answers in X-Mms-Store-Status, the others in
    // X-Mms-Response-Status.
    const bool storeConf = reply->pduKind() == kMmsMboxStoreConf;
    const CVXLString& status = storeConf ? reply->field(kMmsFieldStoreStatus) : reply->responseStatus();
    // A non-zero status fails the step as a relay status, carrying the relay's text.
    if (status.toInt() != 0) {
        result = kResultMmsRelayStatus;
        text = storeConf ? reply->field(kMmsFieldStoreStatusText) : reply->responseText();
    }
    return reply;
}

std::uint32_t CInboundJob::relayTotals(const CVXLMmsPdu& reply)
{
    // A negative total is logged and counted as 0.
    const int totals = reply.mboxTotals().toInt();
    if (totals >= 0)
        return static_cast<std::uint32_t>(totals);
    VXL_LOG_FAILURE("relay folder total %d refused: counted as 0", totals);
    return 0;
}

void CInboundJob::copyHeaders(const CVXLMessage& from, CVXLMessage& to)
{
    for (std::uint32_t i = 0; i < from.headerCount(); ++i) {
        const CVXLString name = from.headerName(static_cast<int>(i));
        for (std::uint32_t n = 0; n < from.valueCount(name); ++n) {
            // A value the target refuses is skipped together with its parameters.
            if (!to.addHeader(name, from.headerValue(name, static_cast<int>(n))))
                continue;
            // The parameters too: an expiry without its token reads as absolute.
            const int added = static_cast<int>(to.valueCount(name)) - 1;
            for (std::uint32_t k = 0; k < from.parameterCount(name, static_cast<int>(n)); ++k) {
                const CVXLString parameter
                    = from.parameterName(name, static_cast<int>(n), static_cast<int>(k));
                if (const CVXLString* value = from.parameter(name, parameter, static_cast<int>(n)))
                    to.addParameter(name, added, parameter, *value);
            }
        }
    }
}

// ---------------------------------------------------------------- the whole message

void CInboundJob::fetchWhole(
    const CVXLString& url, const CVXLString& id, std::uint32_t targetBox, std::uint32_t announcedSize)
{
    fetchUrl_ = url;
    fetchId_ = id;
    fetchBox_ = targetBox;
    fetchSize_ = announcedSize;
    fetchStatus_ = 0;
    storedMeanwhile_ = false;
    // The fetch runs only once the manager grants the turn through fetchGranted().
    fetch_ = FetchState::kWaiting;
    manager_.requestFetch(this);
}

void CInboundJob::storedWholeMeanwhile(const CVXLString& id)
{
    // Only a waiting fetch of the same id is marked; it then ends without fetching.
    if (fetch_ == FetchState::kWaiting && id == fetchId_)
        storedMeanwhile_ = true;
}

void CInboundJob::fetchGranted()
{
    // The fetch was cancelled or ended while waiting, so the turn is handed straight back.
    if (fetch_ != FetchState::kWaiting)
        return manager_.releaseFetch(this);
    if (storedMeanwhile_) {
        VXL_LOG_INFO(
            "%s: %s was stored whole while this fetch waited, not fetched again", name(), fetchId_.c_str());
        // The fetch is still waiting here, so endFetch neither deletes a file nor reports the
        // message stored again.
        return endFetch(kResultSucceeded, CVXLString());
    }
    fetch_ = FetchState::kRetrieving;
    if (services())
        services()->pushUIRequestCode(kUIRequestFetchStarted);
    // A transaction the manager refuses ends the fetch as store full.
    if (!submitMms(
            kStepRetrieved, new CVXLSimpleRequestPdu(kMmsRetrieve, ""), fetchUrl_, fetchFile(), fetchSize_))
        endFetch(kResultStoreFull, CVXLString());
}

void CInboundJob::retrieved(std::int32_t result)
{
    auto* retrieve = static_cast<CVXLMmsTransaction*>(current_);
    CVXLPduRef reply = retrieve ? retrieve->replyPdu() : CVXLPduRef();
    // The HTTP status is kept even when the retrieval fails.
    fetchStatus_ = retrieve ? retrieve->httpStatus() : 0;
    CVXLString text;
    if (result == kResultSucceeded && reply.isEmpty())
        result = kResultMalformed;
    // Only a status other than Ok (0) fails the retrieval.
    if (result == kResultSucceeded && reply->field(kRetrieveStatusField).length()
        && reply->retrieveStatus() != 0) {
        result = kResultMmsRelayStatus;
        text = reply->retrieveText();
    }
    if (result != kResultSucceeded) {
        VXL_LOG_INFO("%s: the whole message of %s was not fetched (%d)", name(), fetchId_.c_str(), result);
        return endFetch(result, text);
    }
    fetchStage(CVXLInboundMessageManager::kStageStored);
    fetch_ = FetchState::kParsing;
    // retrieved_ keeps the reply alive through parsing and storing.
    retrieved_ = reply;
    parseRequest_.message = reply;
    post(&manager_.parser(), &parseRequest_);
}

void CInboundJob::parsed(std::int32_t result, const CVXLString& text)
{
    parseRequest_.message.reset();
    // A parse answer arriving after a cancel or an end is ignored.
    if (fetch_ != FetchState::kParsing)
        return;
    if (result != kResultSucceeded)
        return endFetch(result, text);
    fetchStage(CVXLInboundMessageManager::kStageParsed);
    fetch_ = FetchState::kStoring;
    storeWhole_.messageId = fetchId_;
    storeWhole_.fullMessage = 1;
    // Points into retrieved_, so it is cleared before retrieved_ is reset.
    storeWhole_.message = retrieved_.get();
    storeWhole_.notValidBefore = 0;
    storeWhole_.fromMmbox = 0;
    storeWhole_.targetBox = fetchBox_;
    postToStore(&storeWhole_);
}

const char* CInboundJob::fetchFile() const
{
    // Ids of box 1 use their own file, so a mailbox fetch and an inbox fetch never write the same
    // file.
    return CVXLInboundMessageManager::boxOfId(fetchId_) == 1 ? kMmboxMessageFile : kMessageFile;
}

void CInboundJob::deleteTransferFile(const char* file)
{
    CVXLPlatformStore* store = manager_.platformStore();
    // While the notice of an earlier delete is out, the file is deleted without a notice.
    if (store)
        store->deleteItem(file, bodyDeleted_.isBusy() ? nullptr : &bodyDeleted_);
}

void CInboundJob::endFetch(std::int32_t result, const CVXLString& text)
{
    // A second end, for example after a cancel, has no effect.
    if (fetch_ == FetchState::kIdle)
        return;
    // A fetch that received its body leaves no file behind, whether the
    // message is stored or the body did not decode, parse or store.
    const bool received = fetch_ != FetchState::kWaiting;
    fetch_ = FetchState::kIdle;
    retrieved_.reset();
    if (received)
        deleteTransferFile(fetchFile());
    // Only a fetch that received its body and stored it is reported to the manager as stored
    // whole.
    if (result == kResultSucceeded && received)
        manager_.fetchStoredWhole(fetchId_);
    manager_.releaseFetch(this);
    // The subclass hook runs last, after the turn is released; the base does nothing with it.
    wholeStored(result, text);
}
