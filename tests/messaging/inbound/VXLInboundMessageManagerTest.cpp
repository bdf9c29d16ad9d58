#include "engine/messaging/inbound/VXLInboundMessageManager.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/jobs/VXLUIRequestCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/messaging/premium/PremiumInboxManager.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/transport/http/VXLHttpTransaction.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "engine/transport/mms/VXLMmsSmsTransaction.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLWspPduDecoder.h"
#include "engine/transport/mms/VXLWspPduEncoder.h"
#include "engine/transport/mms/VXLWspTables.h"
#include "engine/transport/tasks/VXLProcessor.h"
#include "engine/transport/tasks/VXLTransactionCodes.h"
#include "tests/messaging/inbound/InboundTestSupport.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The inbound manager between a scripted relay (a processor that answers
// the manager's transactions as the relay would) and a scripted message
// store; the real MIME parser job splits the retrieved message.

namespace {

// How far the driven clock moves between runs of the tree while a test waits
// for an answer.
constexpr std::uint32_t kStepMs = 200;

const std::map<std::string, std::string> kFromPreview = {{"X-QV-From-Address", "+15550001"}};

struct RelayScript {
    RelayScript(std::int32_t decode = kResultSucceeded, std::int32_t mode = 0,
        std::map<std::string, std::string> headers = {}, std::int32_t previewResult_ = kResultSucceeded,
        std::int32_t retrieveResult_ = kResultSucceeded, std::string status = "")
        : decodeResult(decode)
        , retrievalMode(mode)
        , preview(std::move(headers))
        , previewResult(previewResult_)
        , retrieveResult(retrieveResult_)
        , retrieveStatus(std::move(status))
    {
    }
    std::int32_t decodeResult;
    std::int32_t retrievalMode; // 1 manual
    std::map<std::string, std::string> preview; // the preview's response headers
    std::int32_t previewResult;
    std::int32_t retrieveResult;
    std::string retrieveStatus; // numbered value; "" absent
    std::int32_t decodedWithout = 0; // a field code the decoded notification lacks
    std::string location = "http://relay/m?id=42"; // the decoded notification's
    // A delivery or read report decodes instead of a notification.
    std::int32_t decodedReport = 0;
    std::string messageSize; // the decoded notification's X-Mms-Message-Size; "" absent
    // The decoded notification's X-Mms-Expiry ("" absent) and its token (1 relative).
    std::string expiry;
    std::string expiryToken = "0";
    // Relay operations: the conf's status ("" none) and text, as
    // X-Mms-Store-Status for a store conf, else X-Mms-Response-Status.
    std::string responseStatus = "0";
    std::string responseText;
    std::int32_t operationResult = kResultSucceeded;
    // The view conf: X-Mms-Message-Count, X-Mms-Mbox-Totals, descriptors.
    int messageCount = 0;
    int totals = 0;
    int descriptors = 0;
};

// Answers every MMS, MMS-over-SMS and HTTP transaction at once, records
// what it was asked.
class ScriptedRelay : public CVXLProcessor {
public:
    ScriptedRelay() { setProcessorName("ScriptedRelay"); }

    bool acceptsTransaction(CVXLTransaction* t) override
    {
        const CVXLString& type = t->typeName();
        return !isBusy()
            && (type == kMmsTransactionType || type == kMmsSmsTransactionType
                || type == kHttpTransactionType);
    }
    int beginTransaction(CVXLTransaction* t) override
    {
        takeTransaction(t);
        return 1;
    }
    void onEvent(CVXLEvent* event) override
    {
        const bool start = event == &startEvent();
        CVXLProcessor::onEvent(event);
        if (start)
            answer();
    }

    RelayScript script;
    std::vector<std::string> log; // "decode", "GET url", "retrieve url", "notifyresp txid status"
    // The retrieval stays unanswered until cancelled; whenCancelled runs then.
    bool holdRetrieve = false;
    std::function<void()> whenCancelled;
    // Runs with each log line as the transaction is answered, as its reply
    // lands in its file.
    std::function<void(const std::string&)> whenAnswered;

protected:
    void onCancel() override
    {
        if (whenCancelled)
            whenCancelled();
        CVXLProcessor::onCancel();
    }

public:
    std::vector<std::uint32_t> replyLengths; // announced, per MMS transaction

    // Answers the retrieval held, as the script says.
    void releaseRetrieve()
    {
        holdRetrieve = false;
        answerRetrieve(static_cast<CVXLMmsTransaction*>(transaction()));
    }

private:
    void answerRetrieve(CVXLMmsTransaction* mms)
    {
        auto* reply = new CVXLMmsPdu(kMmsRetrieveConf);
        reply->setHeader(kMmsFieldMessageType, "6");
        if (!script.retrieveStatus.empty())
            reply->setHeader(kMmsFieldRetrieveStatus, script.retrieveStatus.c_str());
        mms->setReplyPdu(CVXLPduRef(reply));
        finish(script.retrieveResult);
    }

    void answer()
    {
        CVXLTransaction* t = transaction();
        const std::size_t logged = log.size();
        answerScripted(t);
        if (whenAnswered && log.size() > logged)
            whenAnswered(log.back());
    }

    void answerScripted(CVXLTransaction* t)
    {
        if (t->typeName() == kMmsSmsTransactionType) {
            log.push_back("decode");
            if (script.decodeResult == kResultSucceeded && script.decodedReport) {
                auto* pdu = new CVXLMmsPdu(script.decodedReport);
                pdu->setHeader(kMmsFieldMessageType, CVXLString(script.decodedReport));
                pdu->setHeader(kMmsFieldMessageId, "m-unknown");
                pdu->setHeader(kMmsFieldTo, "+15550001/TYPE=PLMN");
                static_cast<CVXLMmsSmsTransaction*>(t)->setPdu(CVXLPduRef(pdu));
            } else if (script.decodeResult == kResultSucceeded) {
                auto* pdu = new CVXLMmsPdu(kMmsNotificationInd);
                pdu->setHeader(kMmsFieldMessageType, "3");
                if (script.decodedWithout != kMmsFieldTransactionId)
                    pdu->setHeader(kMmsFieldTransactionId, "T-42");
                if (script.decodedWithout != kMmsFieldContentLocation)
                    pdu->setHeader(kMmsFieldContentLocation, script.location.c_str());
                pdu->setHeader(kMmsFieldFrom, "+15550001/TYPE=PLMN");
                pdu->setHeader(kMmsFieldSubject, "hello");
                if (!script.messageSize.empty())
                    pdu->setHeader(kMmsFieldMessageSize, script.messageSize.c_str());
                if (!script.expiry.empty())
                    pdu->setHeader(
                        kMmsFieldExpiry, script.expiry.c_str(), kMmsParamToken, script.expiryToken.c_str());
                if (script.retrievalMode)
                    pdu->setHeader(kMmsFieldRecommendedRetrievalMode, CVXLString(script.retrievalMode));
                static_cast<CVXLMmsSmsTransaction*>(t)->setPdu(CVXLPduRef(pdu));
            }
            return finish(script.decodeResult);
        }
        if (t->typeName() == kHttpTransactionType) {
            auto* get = static_cast<CVXLHttpTransaction*>(t);
            log.push_back("GET " + std::string(get->url().c_str()));
            for (const auto& [name, value] : script.preview)
                get->responseMessage().addHeader(name.c_str(), value.c_str());
            return finish(script.previewResult);
        }
        auto* mms = static_cast<CVXLMmsTransaction*>(t);
        const CVXLMmsPdu* request = mms->requestPdu().get();
        replyLengths.push_back(mms->expectedReplyLength());
        if (request->pduKind() == kMmsRetrieve) {
            log.push_back("retrieve " + std::string(mms->url().c_str()));
            if (holdRetrieve)
                return;
            return answerRetrieve(mms);
        }
        if (request->pduKind() == kMmsNotifyRespInd) {
            log.push_back("notifyresp " + std::string(mms->url().c_str()) + " "
                + request->transactionId().c_str() + " " + request->field(kMmsFieldStatus).c_str());
            return finish(kResultSucceeded);
        }
        // A relay operation: its PDU kept for tshark, a conf of the next kind.
        log.push_back("pdu " + std::to_string(request->pduKind()) + " " + mms->url().c_str());
        CVXLByteBuffer bytes;
        if (request->body().isEmpty())
            CVXLWspPduEncoder::encode(*request, bytes);
        else
            CVXLWspPduEncoder::encodeHeaders(*request, bytes);
        sent.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.length());
        sentPdus.push_back(mms->requestPdu());
        auto* reply = new CVXLMmsPdu(request->pduKind() + 1);
        // A store conf carries its answer in X-Mms-Store-Status, the others
        // in X-Mms-Response-Status.
        const bool storeConf = request->pduKind() == kMmsMboxStoreReq;
        if (!script.responseStatus.empty())
            reply->setHeader(
                storeConf ? kMmsFieldStoreStatus : kMmsFieldResponseStatus, script.responseStatus.c_str());
        if (!script.responseText.empty())
            reply->setHeader(
                storeConf ? kMmsFieldStoreStatusText : kMmsFieldResponseText, script.responseText.c_str());
        if (request->pduKind() == kMmsMboxViewReq) {
            reply->setHeader(kMmsFieldMessageCount, CVXLString(script.messageCount));
            reply->setHeader(kMmsFieldMboxTotals, CVXLString(script.totals));
            auto* body = new CVXLMultipartBody();
            CVXLEntityRef bodyRef(body);
            for (int i = 0; i < script.descriptors; ++i) {
                auto* descriptor = new CVXLMmsPdu(kMmsMboxDescr);
                descriptor->setHeader(
                    kMmsFieldContentLocation, ("http://relay/box?id=" + std::to_string(i)).c_str());
                descriptor->setHeader(kMmsFieldSubject, ("box " + std::to_string(i)).c_str());
                body->appendPart(CVXLEntityRef(descriptor));
            }
            reply->setBody(bodyRef);
        }
        mms->setReplyPdu(CVXLPduRef(reply));
        finish(script.operationResult);
    }

public:
    std::vector<std::string> sent; // encoded PDUs of the relay operations
    std::vector<CVXLPduRef> sentPdus;
};

// Stores under "i1700000001_0"; answers the other requests from its fields.
class ScriptedStore : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        if (!event->isRequest())
            return finishEvent(event);
        switch (event->requestCode()) {
        case kEventStoreMessage: {
            auto* store = static_cast<CStoreMessageRequest*>(event);
            log.push_back(
                "store " + std::to_string(store->fullMessage) + " box " + std::to_string(store->targetBox));
            if (store->fullMessage == 0) {
                store->messageId
                    = store->targetBox == 1 ? ("m" + std::to_string(++mmboxStored)).c_str() : "i1700000001_0";
                receivedTime = store->message->messageHeaders().value("X-QV-Received-Time").c_str();
                keptRetrievalMode = store->message->messageHeaders().contains(
                    CVXLString(kMmsFieldRecommendedRetrievalMode));
            }
            event->setResult(store->fullMessage == 1 && deleted.count(store->messageId.c_str())
                    ? kResultNotFound
                    : storeResult);
            break;
        }
        case kEventStoreCount: {
            auto* count = static_cast<CStoreCountQuery*>(event);
            log.push_back("count " + std::to_string(count->kind));
            count->count = static_cast<std::uint32_t>(ids.size());
            count->newCount = 1;
            event->setResult(kResultSucceeded);
            break;
        }
        case kEventStoreIdList: {
            auto* list = static_cast<CStoreIdListQuery*>(event);
            log.push_back("ids " + std::to_string(list->kind));
            const std::vector<std::string>& listed
                = list->kind == 2 ? premiumIds : (list->kind == 3 ? sentIds : ids);
            for (std::size_t i = 0; i < listed.size(); ++i)
                list->ids.insertAt(listed[i].c_str(), static_cast<int>(i));
            list->count = static_cast<std::uint32_t>(listed.size());
            event->setResult(kResultSucceeded);
            break;
        }
        case kEventStoreRead: {
            auto* read = static_cast<CStoreReadRequest*>(event);
            log.push_back(
                "read " + std::string(read->read.messageId.c_str()) + " mode " + std::to_string(read->mode));
            if (deleted.count(read->read.messageId.c_str())) {
                event->setResult(kResultNotFound);
                break;
            }
            read->read.summary.add("X-QV-From-Address", "+15550001");
            if (!charge.empty())
                read->read.summary.add("X-QV-Message-Charge-Text", charge.c_str());
            if (read->mode == 0 && !wholeStored) {
                event->setResult(kResultDataComplete);
                break;
            }
            if (!noLocation) {
                const auto found = locations.find(read->read.messageId.c_str());
                read->read.summary.add(
                    "3", found == locations.end() ? "http://relay/m?id=7" : found->second.c_str());
            }
            if (bodyMissing && read->mode == 5) {
                bodyMissing = false;
                event->setResult(kResultDataComplete);
                break;
            }
            if (read->mode == 5 && read->partIndex >= storedParts) {
                event->setResult(kResultDataComplete);
                break;
            }
            read->read.totals.add("X-QV-Total-Media-Parts", "2");
            if (read->mode == 5) {
                read->read.bodyLocator
                    = ("s1|" + std::to_string(100 * (read->partIndex + 1)) + "|40").c_str();
                read->read.content.add("Content-Type", read->partIndex ? "text/plain" : "image/jpeg");
                read->read.content.add(
                    "Content-Location", ("part" + std::to_string(read->partIndex)).c_str());
                read->read.bodyLength = 40;
            }
            event->setResult(kResultSucceeded);
            break;
        }
        case kEventStoreDelete:
            log.push_back(
                "delete " + std::string(static_cast<CStoreDeleteRequest*>(event)->messageId.c_str()));
            event->setResult(kResultSucceeded);
            break;
        case kEventStoreMmboxPurge:
            log.push_back("purge");
            event->setResult(kResultSucceeded);
            break;
        case kEventStoreParts:
            log.push_back("parts");
            event->setResult(partsResult);
            break;
        case kEventStoreSummaryRewrite: {
            auto* rewrite = static_cast<CStoreSummaryRewriteRequest*>(event);
            log.push_back(std::string("rewrite charge ")
                + (rewrite->headers.contains("X-QV-Message-Charge-Text", true) ? "kept" : "removed"));
            event->setResult(kResultSucceeded);
            break;
        }
        default:
            event->setResult(kResultFailed);
        }
        finishEvent(event);
    }

    std::vector<std::string> log;
    std::vector<std::string> ids;
    std::vector<std::string> premiumIds;
    std::vector<std::string> sentIds;
    std::int32_t storeResult = kResultSucceeded;
    std::int32_t partsResult = kResultSucceeded;
    std::string charge;
    bool noLocation = false;
    bool bodyMissing = false;
    bool wholeStored = true;
    // Reads of parts from this index on find no segment.
    std::uint32_t storedParts = 0xFFFFFFFFu;
    std::map<std::string, std::string> locations;
    // Ids the subscriber deleted: read and stored over as missing files.
    std::set<std::string> deleted;
    int mmboxStored = 0;
    std::string receivedTime;
    bool keptRetrievalMode = false;
};

// Records what the manager tells the Producer and the outbound queue; the
// Producer answers a decision with its scripted choice.
class Recorder : public CVXLEventHandler {
public:
    void onEvent(CVXLEvent* event) override
    {
        if (!event->isRequest())
            return finishEvent(event);
        if (event->requestCode() == kEventMessageDecision) {
            auto* decision = static_cast<CMessageDecisionEvent*>(event);
            log.push_back("decide " + std::string(decision->summary->subject().c_str()) + " from "
                + decision->summary->fromAddress().c_str());
            decidedExpiry = decision->summary->expiryTime();
            decision->decision = choice;
            if (hold) {
                held = event;
                return;
            }
        } else if (event->requestCode() == kEventMessageArrived) {
            auto* arrived = static_cast<CMessageArrivedEvent*>(event);
            log.push_back("arrived " + std::string(arrived->messageId.c_str()) + " "
                + std::to_string(arrived->value()));
        } else if (event->requestCode() == kEventSentCopyReceived) {
            log.push_back("sent copy "
                + std::string(static_cast<CSentCopyReceivedEvent*>(event)->clientMessageId.c_str()));
        }
        finishEvent(event);
    }
    void release()
    {
        if (held)
            finishEvent(held);
        held = nullptr;
    }
    std::vector<std::string> log;
    std::uint32_t choice = CMessageDecisionEvent::kFetch;
    std::uint32_t decidedExpiry = 0;
    // Keeps the decision unanswered until release.
    bool hold = false;
    CVXLEvent* held = nullptr;
};

class Services : public CInboundServices {
public:
    CVXLString relayUrl() override { return relay.c_str(); }
    CVXLString userId() override { return user.c_str(); }
    std::uint32_t nowSeconds() override { return now; }
    void pushUIRequestCode(std::int32_t code) override { uiCodes.push_back(code); }
    void processPendingPush() override { ++pendingPushes; }
    void setStage(std::uint32_t stage) override { lastStage = stage; }
    std::string relay = "http://relay/mms";
    std::string user = "4711";
    std::uint32_t now = 0x6500000A;
    std::vector<std::int32_t> uiCodes;
    int pendingPushes = 0;
    std::uint32_t lastStage = 0;
};

class InboundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setStoreTarget(&store);
        manager.setProducer(&producer);
        manager.setOutboundQueue(&queue);
        manager.setServices(&services);
        manager.setPremiumInbox(&premium);
        // Ahead of the manager's own processors: it takes every transaction.
        manager.taskProcessor().registerProcessor(&relay);
        driver.attach(&store);
        driver.attach(&producer);
        driver.attach(&queue);
        driver.attach(&requester);
        driver.attach(&premium);
        driver.attach(&manager);
        driver.runUntilIdle();
    }

    // Posts the request and runs the tree, on a driven clock, until it is
    // answered.
    std::int32_t send(CVXLEvent& request)
    {
        request.setHeapAllocated(false);
        const std::size_t before = requester.answers.size();
        requester.post(&manager, &request);
        for (int i = 0; i < 100 && requester.answers.size() == before; ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        driver.runUntilIdle();
        return requester.answers.size() == before ? -99 : requester.answers.back();
    }

    // Posts a notification with manual retrieval and runs until the Producer
    // holds the subscriber's decision.
    bool waitForDecision(CPushRequest& request)
    {
        relay.script = RelayScript(kResultSucceeded, 1, kFromPreview);
        producer.hold = true;
        request.setHeapAllocated(false);
        requester.post(&manager, &request);
        for (int i = 0; i < 50 && !producer.held; ++i) {
            driver.advance(kStepMs);
            driver.runUntilIdle();
        }
        return producer.held != nullptr;
    }

    // Cancels the notification that waits for its decision (UI request
    // code 8); how many answers the requester has by then.
    std::size_t cancelTheDecision()
    {
        manager.onUiRequest(8);
        for (int i = 0; i < 20 && requester.answers.empty(); ++i) {
            driver.advance(kStepMs);
            driver.runUntilIdle();
        }
        return requester.answers.size();
    }

    std::int32_t push(std::uint32_t fetchNow = 0)
    {
        CPushRequest request;
        request.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
        request.fetchNow = fetchNow;
        return send(request);
    }

    JobTreeDriver driver;
    ScriptedRelay relay;
    ScriptedStore store;
    Recorder producer;
    Recorder queue;
    Services services;
    InboundRequester requester;
    CPremiumInboxManager premium;
    CVXLInboundMessageManager manager;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

// One row per way a notification goes: what the relay and the store do,
// what the manager asks them, and what it tells the Producer.
TEST_F(InboundManagerTest, NotificationRoads)
{
    const struct {
        const char* name;
        RelayScript script;
        std::uint32_t fetchNow;
        std::uint32_t choice;
        std::string relayUrl;
        std::int32_t result;
        const char* relayLog;
        const char* storeLog;
        const char* producerLog;
        const char* queueLog;
    } rows[] = {
        // The run's first push: the store is searched for it first.
        {"fetched at once", {kResultSucceeded, 0, kFromPreview}, 0, 2, "http://relay/mms", kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2",
            "ids 0 | ids 2 | store 0 box 0 | store 1 box 0", "arrived i1700000001_0 0", ""},
        {"manual retrieval, subscriber fetches", {kResultSucceeded, 1, kFromPreview}, 0, 2,
            "http://relay/mms", kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2",
            "store 0 box 0 | store 1 box 0", "decide hello from +15550001 | arrived i1700000001_0 0", ""},
        {"manual retrieval, subscriber declines", {kResultSucceeded, 1, kFromPreview}, 0, 0,
            "http://relay/mms", kResultSucceeded, "decode", "", "decide hello from +15550001", ""},
        {"manual retrieval with fetchNow", {kResultSucceeded, 1, kFromPreview}, 1, 0, "http://relay/mms",
            kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2",
            "store 0 box 0 | store 1 box 0", "arrived i1700000001_0 0", ""},
        {"copy of a sent message",
            {kResultSucceeded, 0,
                {{"X-QV-Message-Type", "Sent"}, {"X-QV-To-Address-List", "+15550002"},
                    {"X-QV-Client-Message-Id", "c-9"}}},
            0, 2, "http://relay/mms", kResultSucceeded, "decode | GET http://relay/m?id=42&thumbnail=true",
            "store 0 box 3", "", "sent copy c-9"},
        // Only a preview for the premium box is offered to the premium
        // inbox: a sent copy's folder is no premium descriptor.
        {"copy of a sent message with a folder",
            {kResultSucceeded, 0,
                {{"X-QV-Message-Type", "Sent"}, {"X-QV-To-Address-List", "+15550002"},
                    {"X-QV-Client-Message-Id", "c-9"}, {"X-QV-Folder", "<premium control=\"stop\"/>"}}},
            0, 2, "http://relay/mms", kResultSucceeded, "decode | GET http://relay/m?id=42&thumbnail=true",
            "store 0 box 3", "", "sent copy c-9"},
        {"premium descriptor refused",
            {kResultSucceeded, 0,
                {{"X-QV-From-Address", "a"}, {"X-QV-Folder", "<premium control=\"stop\"/>"}}},
            0, 2, "http://relay/mms", kResultSucceeded, "decode | GET http://relay/m?id=42&thumbnail=true",
            "store 0 box 2 | delete i1700000001_0", "", ""},
        {"sent preview without addresses", {kResultSucceeded, 0, {{"X-QV-Message-Type", "Sent"}}}, 0, 2,
            "http://relay/mms", kResultMmsTransport, "decode | GET http://relay/m?id=42&thumbnail=true", "",
            "", ""},
        {"preview without a sender", {kResultSucceeded, 0, {}}, 0, 2, "http://relay/mms", kResultMmsTransport,
            "decode | GET http://relay/m?id=42&thumbnail=true", "", "", ""},
        {"charged preview",
            {kResultSucceeded, 0, {{"X-QV-From-Address", "a"}, {"X-QV-Message-Charge-Text", "1 EUR"}}}, 0, 2,
            "http://relay/mms", kResultSucceeded, "decode | GET http://relay/m?id=42&thumbnail=true",
            "store 0 box 0", "arrived i1700000001_0 0", ""},
        {"premium folder", {kResultSucceeded, 0, {{"X-QV-From-Address", "a"}, {"X-QV-Folder", "club"}}}, 0, 2,
            "http://relay/mms", kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2",
            "store 0 box 2 | store 1 box 2", "arrived i1700000001_0 0", ""},
        // A whole message that does not come answers the push with the
        // failure: the queue tries it again.
        {"retrieve status not Ok",
            {kResultSucceeded, 0, kFromPreview, kResultSucceeded, kResultSucceeded, "4"}, 0, 2,
            "http://relay/mms", kResultMmsRelayStatus,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42",
            "store 0 box 0", "", ""},
        {"retrieve status Ok", {kResultSucceeded, 0, kFromPreview, kResultSucceeded, kResultSucceeded, "0"},
            0, 2, "http://relay/mms", kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2",
            "store 0 box 0 | store 1 box 0", "arrived i1700000001_0 0", ""},
        {"relay down at the preview: the queue tries again",
            {kResultSucceeded, 0, kFromPreview, kResultTransactionFailed}, 0, 2, "http://relay/mms",
            kResultTransactionFailed, "decode | GET http://relay/m?id=42&thumbnail=true", "", "", ""},
        {"relay down at the retrieve",
            {kResultSucceeded, 0, kFromPreview, kResultSucceeded, kResultTransactionFailed}, 0, 2,
            "http://relay/mms", kResultTransactionFailed,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42",
            "store 0 box 0", "", ""},
        {"undecodable push", {kResultTransactionFailed}, 0, 2, "http://relay/mms", kResultMmsTransport,
            "decode", "", "", ""},
        {"no relay URL: stored, not acknowledged", {kResultSucceeded, 0, kFromPreview}, 0, 2, "",
            kResultSucceeded,
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42",
            "store 0 box 0 | store 1 box 0", "arrived i1700000001_0 0", ""},
    };
    // Each row is a notification of its own: the relay names the rows'
    // location "id=42" each time by another.
    int number = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.script = row.script;
        relay.script.location = "http://relay/m?id=" + std::to_string(++number);
        relay.log.clear();
        store.log.clear();
        producer.log.clear();
        queue.log.clear();
        producer.choice = row.choice;
        services.relay = row.relayUrl;
        EXPECT_EQ(push(row.fetchNow), row.result);
        std::string relayLog = row.relayLog;
        for (std::size_t at = relayLog.find("id=42"); at != std::string::npos; at = relayLog.find("id=42"))
            relayLog.replace(at, 5, "id=" + std::to_string(number));
        EXPECT_EQ(joined(relay.log), relayLog);
        EXPECT_EQ(joined(store.log), row.storeLog);
        EXPECT_EQ(joined(producer.log), row.producerLog);
        EXPECT_EQ(joined(queue.log), row.queueLog);
        EXPECT_FALSE(manager.notificationBusy());
    }
    // The stored preview: the received time in hexadecimal, without the
    // notification's retrieval mode.
    EXPECT_EQ(store.receivedTime, "6500000A");
    EXPECT_FALSE(store.keptRetrievalMode);
}

// A delivery or read report, for a message sent from here or one nobody
// knows, names no message to fetch: it is taken as it is, and nothing goes
// to the relay nor into the store.
TEST_F(InboundManagerTest, AReportIsTakenWithoutFetchingAnything)
{
    for (const std::int32_t kind : {kMmsDeliveryInd, kMmsReadOrigInd}) {
        for (const std::uint32_t attempts : {0u, 1u}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", attempts " + std::to_string(attempts));
            relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
            relay.script.decodedReport = kind;
            relay.log.clear();
            store.log.clear();
            producer.log.clear();
            CPushRequest request;
            request.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x86"), 2);
            request.attempts = attempts;
            EXPECT_EQ(send(request), kResultSucceeded);
            EXPECT_EQ(joined(relay.log), "decode");
            EXPECT_EQ(joined(store.log), "");
            EXPECT_EQ(joined(producer.log), "");
            EXPECT_FALSE(manager.notificationBusy());
        }
    }
}

// A notification that decodes but names no message or no transaction can
// never be fetched nor answered: answered 74, so the queue drops it at once
// instead of trying it again.
TEST_F(InboundManagerTest, ANotificationWithoutItsLocationOrTransactionIsDroppedAtOnce)
{
    const struct {
        const char* missing;
        std::int32_t field;
    } rows[] = {{"location", kMmsFieldContentLocation}, {"transaction", kMmsFieldTransactionId}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.missing);
        relay.log.clear();
        relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
        relay.script.decodedWithout = row.field;
        EXPECT_EQ(push(), kResultMmsTransport);
        EXPECT_EQ(joined(relay.log), "decode");
        EXPECT_FALSE(manager.notificationBusy());
    }
}

// The retrieval of the whole message carries the size its notification
// announced, so that a large one has the time it needs; the notification
// response carries none.
TEST_F(InboundManagerTest, TheRetrievalAnnouncesTheNotificationsMessageSize)
{
    const struct {
        const char* size;
        std::uint32_t announced;
    } rows[] = {{"307200", 307200}, {"", 0}, {"99999999999", 0xFFFFFFFFu}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        relay.log.clear();
        relay.replyLengths.clear();
        relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
        relay.script.messageSize = row.size;
        EXPECT_EQ(push(), kResultSucceeded);
        EXPECT_EQ(joined(relay.log),
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2");
        EXPECT_EQ(relay.replyLengths, (std::vector<std::uint32_t> {row.announced, 0}));
    }
}

// The expiry shown with the subscriber's decision is a time: a relative one
// counts from the notification's arrival, not from 1970.
TEST_F(InboundManagerTest, TheDecisionsExpiryCountsARelativeOneFromArrival)
{
    const struct {
        const char* name;
        const char* expiry;
        const char* token;
        std::uint32_t shown;
    } rows[] = {
        {"relative, three days", "259200", "1", 0x6500000Au + 259200},
        {"absolute", "1800000000", "0", 1800000000},
        {"none", "", "0", 0},
        {"relative past the clock's range", "4294967295", "1", 0xFFFFFFFFu},
    };
    producer.choice = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.script = RelayScript(kResultSucceeded, 1, kFromPreview);
        relay.script.expiry = row.expiry;
        relay.script.expiryToken = row.token;
        producer.log.clear();
        producer.decidedExpiry = 12345;
        EXPECT_EQ(push(), kResultSucceeded);
        EXPECT_EQ(joined(producer.log), "decide hello from +15550001");
        EXPECT_EQ(producer.decidedExpiry, row.shown);
    }
}

// A second notification while one is received is answered 78 at once and
// the first goes on.
TEST_F(InboundManagerTest, ASecondNotificationWhileOneIsBusy)
{
    CPushRequest first;
    ASSERT_TRUE(waitForDecision(first));
    EXPECT_EQ(push(), kResultNotificationBusy);
    ASSERT_EQ(requester.answers.size(), 1u);
    producer.release();
    for (int i = 0; i < 50 && manager.notificationBusy(); ++i) {
        driver.advance(kStepMs);
        driver.runUntilIdle();
    }
    EXPECT_FALSE(manager.notificationBusy());
    ASSERT_EQ(requester.answers.size(), 2u);
    EXPECT_EQ(requester.answers.back(), kResultSucceeded);
    EXPECT_EQ(joined(store.log), "ids 0 | ids 2 | store 0 box 0 | store 1 box 0");
}

// The cancel (UI request code 8) ends the notification that waits for the
// subscriber's decision: it is answered, and the next one is taken.
TEST_F(InboundManagerTest, CancelAnswersTheNotificationInProgress)
{
    CPushRequest first;
    ASSERT_TRUE(waitForDecision(first));
    ASSERT_EQ(cancelTheDecision(), 1u);
    EXPECT_EQ(requester.answers[0], kResultCancelled);
    // The Producer lets go of the cancelled decision; its late answer is
    // not taken for the next notification.
    producer.release();
    driver.runUntilIdle();
    EXPECT_FALSE(manager.notificationBusy());
    producer.hold = false;
    producer.choice = 0;
    EXPECT_EQ(push(), kResultSucceeded);
}

// The late answer of a cancelled decision that comes while the next push is
// taken is let go: that push goes its own road.
TEST_F(InboundManagerTest, ACancelledDecisionsLateAnswerLeavesTheNextPush)
{
    CPushRequest first;
    ASSERT_TRUE(waitForDecision(first));
    ASSERT_EQ(cancelTheDecision(), 1u);
    EXPECT_EQ(requester.answers[0], kResultCancelled);
    producer.hold = false;
    relay.log.clear();
    CPushRequest second;
    second.fetchNow = 1;
    second.setHeapAllocated(false);
    requester.post(&manager, &second);
    // The Producer lets go of the cancelled decision as the next push comes.
    producer.release();
    for (int i = 0; i < 100 && requester.answers.size() == 1; ++i) {
        driver.runUntilIdle();
        driver.advance(kStepMs);
    }
    ASSERT_EQ(requester.answers.size(), 2u);
    EXPECT_EQ(requester.answers[1], kResultSucceeded);
    EXPECT_EQ(joined(relay.log),
        "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
        "http://relay/mms T-42 2");
}

// A decision left with the Producer after a cancel still holds its own
// pushed bytes when the push they came from is gone and the next pushes
// are taken.
TEST_F(InboundManagerTest, ACancelledDecisionKeepsItsPushedBytes)
{
    const std::string firstBytes(64, 'A');
    auto first = std::make_unique<CPushRequest>();
    first->pdu.append(firstBytes.data(), static_cast<std::uint32_t>(firstBytes.size()));
    ASSERT_TRUE(waitForDecision(*first));
    auto* decision = static_cast<CMessageDecisionEvent*>(producer.held);
    ASSERT_EQ(cancelTheDecision(), 1u);
    first.reset();
    producer.hold = false;
    CPushRequest second;
    const std::string secondBytes(64, 'B');
    second.pdu.append(secondBytes.data(), static_cast<std::uint32_t>(secondBytes.size()));
    second.fetchNow = 1;
    EXPECT_EQ(send(second), kResultSucceeded);
    // The next push's bytes, in whatever room the first push's left.
    CPushRequest third;
    const std::string thirdBytes(64, 'C');
    third.pdu.append(thirdBytes.data(), static_cast<std::uint32_t>(thirdBytes.size()));
    ASSERT_EQ(decision->pushedLength, firstBytes.size());
    ASSERT_NE(decision->pushedData, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(decision->pushedData), decision->pushedLength), firstBytes);
    producer.release();
    driver.runUntilIdle();
}

// A whole-message fetch cancelled while its body arrives leaves no part of
// it on the device: the file goes at the cancel, and again when the
// retrieval ends, so a write that lands after the cancel goes too.
class InboundFetchCancelTest : public InboundManagerTest {
protected:
    void SetUp() override
    {
        InboundManagerTest::SetUp();
        manager.setMessageStore(&messageStore);
        CVXLString folder;
        platformHostPath(messageStore.folder(), &folder);
        storeFolder = folder.c_str();
        std::filesystem::create_directories(storeFolder);
    }
    void TearDown() override { manager.releaseMessageStore(); }

    void writeBody(const char* file, const char* bytes)
    {
        std::ofstream(storeFolder + "/" + file, std::ios::binary) << bytes;
    }
    bool bodyLeft(const char* file) const { return std::filesystem::exists(storeFolder + "/" + file); }

    TempDeviceRoot root;
    CVXLPlatformMessageStore messageStore;
    std::string storeFolder;
};

TEST_F(InboundFetchCancelTest, ACancelledFetchLeavesNoPartialBody)
{
    const struct {
        const char* name;
        const char* messageId; // "" a push fetched at once, else a read of it
        const char* file;
        bool writeAfterCancel;
    } rows[] = {
        {"push, inbox", "", "temp_mms.raw", false},
        {"push, a write lands after the cancel", "", "temp_mms.raw", true},
        {"read of a relay-box message", "m5", "temp_mmboxmms.raw", false},
        {"read, a write lands after the cancel", "m5", "temp_mmboxmms.raw", true},
    };
    relay.holdRetrieve = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.log.clear();
        relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
        relay.script.location = std::string("http://relay/m?id=") + row.name;
        relay.whenCancelled = [&] {
            if (row.writeAfterCancel)
                writeBody(row.file, "late");
        };
        store.bodyMissing = true;
        CPushRequest push;
        push.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
        push.fetchNow = 1;
        CVXLMediaItem items[2];
        CMessageReadRequest read(3);
        read.messageId = row.messageId;
        read.kind = 0;
        read.partCount = 2;
        read.mediaFilter = 7;
        read.mediaItems = items;
        CVXLEvent& request = *row.messageId ? static_cast<CVXLEvent&>(read) : push;
        request.setHeapAllocated(false);
        const std::size_t before = requester.answers.size();
        requester.post(&manager, &request);
        for (int i = 0; i < 50 && relay.log.empty(); ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        for (int i = 0; i < 50 && (relay.log.empty() || relay.log.back().rfind("retrieve", 0) != 0); ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        ASSERT_FALSE(relay.log.empty());
        ASSERT_EQ(relay.log.back().rfind("retrieve", 0), 0u) << joined(relay.log);
        writeBody(row.file, "part of a body");
        manager.onUiRequest(kUIRequestScreenFlowNotice);
        for (int i = 0; i < 50 && (requester.answers.size() == before || relay.isBusy()); ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        driver.runUntilIdle();
        ASSERT_EQ(requester.answers.size(), before + 1);
        EXPECT_EQ(requester.answers.back(), kResultCancelled);
        EXPECT_FALSE(bodyLeft(row.file));
    }
}

// A receive leaves none of its transfer files once its exchange ends: the
// whole message once stored, the notification response once sent, and the
// preview of a notification that is dropped.
TEST_F(InboundFetchCancelTest, AReceiveLeavesNoTransferFile)
{
    const struct {
        const char* name;
        RelayScript script;
        std::int32_t result;
    } rows[] = {
        {"stored whole and acknowledged", {kResultSucceeded, 0, kFromPreview}, kResultSucceeded},
        {"preview without a sender", {kResultSucceeded, 0, {}}, kResultMmsTransport},
        {"retrieve status not Ok",
            {kResultSucceeded, 0, kFromPreview, kResultSucceeded, kResultSucceeded, "4"},
            kResultMmsRelayStatus},
    };
    relay.whenAnswered = [&](const std::string& line) {
        if (line.rfind("GET ", 0) == 0)
            writeBody("temp_not.raw", "preview");
        else if (line.rfind("retrieve ", 0) == 0)
            writeBody("temp_mms.raw", "message");
        else if (line.rfind("notifyresp ", 0) == 0)
            writeBody("not_ind_resp.raw", "");
    };
    services.relay = "http://relay/mms";
    int number = 300;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.script = row.script;
        relay.script.location = "http://relay/m?id=" + std::to_string(++number);
        for (const char* file : {"temp_not.raw", "temp_mms.raw", "not_ind_resp.raw"})
            std::filesystem::remove(storeFolder + "/" + file);
        EXPECT_EQ(push(), row.result);
        driver.runUntilIdle();
        // The stored preview's body file is the store's to delete.
        const bool previewStored = row.result != kResultMmsTransport;
        for (const char* file : {"temp_not.raw", "temp_mms.raw", "not_ind_resp.raw"}) {
            if (!previewStored || std::string(file) != "temp_not.raw") {
                EXPECT_FALSE(bodyLeft(file)) << file;
            }
        }
    }
}

// A push back after an unclean end, or a retry after a restart (the run
// that stored its preview is gone): the newest stored messages of the inbox
// and the premium box are searched for its location, and the receive goes
// on from the one found, so nothing is stored twice.
TEST_F(InboundManagerTest, APushBackAfterARestartContinuesFromTheStoredMessage)
{
    const struct {
        const char* name;
        const char* location;
        bool premium;
        bool wholeStored;
        const char* storeLog;
        const char* relayLog;
    } rows[] = {
        {"whole message stored", "http://relay/m?id=42", false, true,
            "ids 0 | read i3 mode 1 | read i2 mode 1 | read i2 mode 0",
            "decode | notifyresp http://relay/mms T-42 2"},
        {"preview stored", "http://relay/m?id=42", false, false,
            "ids 0 | read i3 mode 1 | read i2 mode 1 | read i2 mode 0 | store 1 box 0",
            "decode | retrieve http://relay/m?id=42 | notifyresp http://relay/mms T-42 2"},
        {"preview stored in the premium box", "http://relay/m?id=42", true, false,
            "ids 0 | read i3 mode 1 | read i2 mode 1 | ids 2 | read p4 mode 1 | read p4 mode 0 | store 1 box "
            "2",
            "decode | retrieve http://relay/m?id=42 | notifyresp http://relay/mms T-42 2"},
        // Every row pushes the same notification, so this one was also taken
        // before in the run: the sent copies are searched too.
        {"not stored", "http://relay/m?id=8", false, true,
            "ids 0 | read i3 mode 1 | read i2 mode 1 | ids 2 | ids 3 | store 0 box 0 | store 1 box 0",
            "decode | GET http://relay/m?id=42&thumbnail=true | retrieve http://relay/m?id=42 | notifyresp "
            "http://relay/mms T-42 2"},
    };
    store.ids = {"i3", "i2"};
    relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
    for (const bool crashed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (crashed ? ", after an unclean end" : ", a retry"));
            store.log.clear();
            relay.log.clear();
            store.locations.clear();
            store.locations[row.premium ? "p4" : "i2"] = row.location;
            store.premiumIds = row.premium ? std::vector<std::string> {"p4"} : std::vector<std::string> {};
            store.wholeStored = row.wholeStored;
            CPushRequest request;
            request.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
            request.backAfterCrash = crashed;
            request.attempts = crashed ? 0 : 1;
            EXPECT_EQ(send(request), kResultSucceeded);
            EXPECT_EQ(joined(store.log), row.storeLog);
            EXPECT_EQ(joined(relay.log), row.relayLog);
        }
    }
    // A fresh notification later in the run is not searched for.
    store.log.clear();
    relay.script.location = "http://relay/m?id=43";
    EXPECT_EQ(push(), kResultSucceeded);
    EXPECT_EQ(joined(store.log), "store 0 box 0 | store 1 box 0");
}

// A charged preview found after a restart ends as one stored in this run
// does: its whole message waits for the subscriber to accept the charge.
TEST_F(InboundManagerTest, AChargedPreviewFoundAfterARestartIsNotFetched)
{
    store.ids = {"i3", "i2"};
    store.locations["i2"] = "http://relay/m?id=42";
    store.wholeStored = false;
    store.charge = "1 EUR";
    relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
    for (const bool crashed : {true, false}) {
        SCOPED_TRACE(crashed ? "after an unclean end" : "a retry");
        store.log.clear();
        relay.log.clear();
        producer.log.clear();
        CPushRequest request;
        request.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
        request.backAfterCrash = crashed;
        request.attempts = crashed ? 0 : 1;
        EXPECT_EQ(send(request), kResultSucceeded);
        EXPECT_EQ(joined(store.log), "ids 0 | read i3 mode 1 | read i2 mode 1");
        EXPECT_EQ(joined(relay.log), "decode");
        EXPECT_EQ(joined(producer.log), "arrived i2 0");
    }
}

// A clean end after the preview was stored leaves the push at the head of
// the saved queue, its attempts still 0 and no unclean end counted: as the
// next run's first push it goes on from the stored preview instead of
// storing a second one. A push that arrives later in the run is not searched
// for.
TEST_F(InboundManagerTest, APushLeftByACleanEndContinuesFromTheStoredPreview)
{
    store.ids = {"i3", "i2"};
    store.locations["i2"] = "http://relay/m?id=42";
    store.wholeStored = false;
    relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
    EXPECT_EQ(push(), kResultSucceeded);
    EXPECT_EQ(joined(store.log), "ids 0 | read i3 mode 1 | read i2 mode 1 | read i2 mode 0 | store 1 box 0");
    EXPECT_EQ(
        joined(relay.log), "decode | retrieve http://relay/m?id=42 | notifyresp http://relay/mms T-42 2");

    store.log.clear();
    relay.log.clear();
    relay.script.location = "http://relay/m?id=43";
    EXPECT_EQ(push(), kResultSucceeded);
    EXPECT_EQ(joined(store.log), "store 0 box 0 | store 1 box 0");
}

// The network may push a notification again. The same notification a
// second time in one run is looked for among the stored messages: the relay
// is answered again and nothing is stored twice.
TEST_F(InboundManagerTest, ANotificationPushedAgainInTheSameRunIsNotStoredTwice)
{
    relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
    EXPECT_EQ(push(), kResultSucceeded);
    const struct {
        const char* name;
        bool wholeStored;
        const char* storeLog;
        const char* relayLog;
    } rows[] = {
        {"stored whole", true, "ids 0 | read i1700000001_0 mode 1 | read i1700000001_0 mode 0",
            "decode | notifyresp http://relay/mms T-42 2"},
        {"only its preview stored", false,
            "ids 0 | read i1700000001_0 mode 1 | read i1700000001_0 mode 0 | store 1 box 0",
            "decode | retrieve http://relay/m?id=42 | notifyresp http://relay/mms T-42 2"},
    };
    store.ids = {"i1700000001_0"};
    store.locations["i1700000001_0"] = "http://relay/m?id=42";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.wholeStored = row.wholeStored;
        store.log.clear();
        relay.log.clear();
        EXPECT_EQ(push(), kResultSucceeded);
        EXPECT_EQ(joined(store.log), row.storeLog);
        EXPECT_EQ(joined(relay.log), row.relayLog);
    }
    // A copy of a sent message ends at its preview: pushed again, it is found
    // among the sent ones and nothing more is fetched.
    relay.script = RelayScript(
        kResultSucceeded, 0, {{"X-QV-Message-Type", "Sent"}, {"X-QV-To-Address-List", "+15550002"}});
    relay.script.location = "http://relay/m?id=44";
    EXPECT_EQ(push(), kResultSucceeded);
    store.ids.clear();
    store.sentIds = {"s1"};
    store.locations["s1"] = "http://relay/m?id=44";
    store.log.clear();
    relay.log.clear();
    queue.log.clear();
    EXPECT_EQ(push(), kResultSucceeded);
    EXPECT_EQ(joined(store.log), "ids 0 | ids 2 | ids 3 | read s1 mode 1");
    EXPECT_EQ(joined(relay.log), "decode");
    EXPECT_EQ(joined(queue.log), "");
}

// A retry goes on from the preview its failed fetch left, while the preview
// is stored: one the subscriber deleted in between is not fetched again, and
// the push ends there.
TEST_F(InboundManagerTest, ARetryFetchesTheWholeMessageOnlyWhileItsPreviewIsStored)
{
    const struct {
        const char* name;
        bool deleted;
        const char* storeLog;
        const char* relayLog;
        const char* producerLog;
    } rows[] = {
        {"preview stored", false, "read i1700000001_0 mode 0 | store 1 box 0",
            "decode | retrieve http://relay/m?id=51 | notifyresp http://relay/mms T-42 2",
            "arrived i1700000001_0 0"},
        {"preview deleted", true, "read i1700000001_0 mode 0", "decode", ""},
    };
    store.wholeStored = false;
    int number = 50;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.deleted.clear();
        relay.script
            = RelayScript(kResultSucceeded, 0, kFromPreview, kResultSucceeded, kResultTransactionFailed);
        relay.script.location = "http://relay/m?id=" + std::to_string(++number);
        EXPECT_EQ(push(), kResultTransactionFailed);
        if (row.deleted)
            store.deleted.insert("i1700000001_0");
        relay.script.retrieveResult = kResultSucceeded;
        store.log.clear();
        relay.log.clear();
        producer.log.clear();
        CPushRequest retry;
        retry.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
        retry.attempts = 1;
        EXPECT_EQ(send(retry), kResultSucceeded);
        EXPECT_EQ(joined(store.log), row.storeLog);
        EXPECT_EQ(joined(relay.log), row.relayLog);
        EXPECT_EQ(joined(producer.log), row.producerLog);
    }
}

// A read or an open of a preview whose whole message the receive is still
// fetching waits for that fetch, then takes what it stored: the message is
// fetched once, not a second time after the relay was answered.
TEST_F(InboundManagerTest, AReadOfAPreviewBeingFetchedTakesTheWholeMessageStored)
{
    const struct {
        const char* name;
        bool open;
    } rows[] = {{"a read of its parts", false}, {"an open from the network", true}};
    int number = 60;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string location = "http://relay/m?id=" + std::to_string(++number);
        relay.script = RelayScript(kResultSucceeded, 0, kFromPreview);
        relay.script.location = location;
        relay.holdRetrieve = true;
        relay.log.clear();
        store.locations["i1700000001_0"] = location;
        CPushRequest push;
        push.pdu.append(reinterpret_cast<const std::uint8_t*>("\x8c\x82"), 2);
        push.fetchNow = 1;
        push.setHeapAllocated(false);
        requester.answers.clear();
        requester.post(&manager, &push);
        for (int i = 0; i < 50 && (relay.log.empty() || relay.log.back().rfind("retrieve", 0) != 0); ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        ASSERT_EQ(relay.log.back(), "retrieve " + location) << joined(relay.log);

        store.bodyMissing = true;
        CVXLMediaItem items[1];
        CMessageReadRequest read(3);
        read.messageId = "i1700000001_0";
        read.partCount = 1;
        read.mediaItems = items;
        CVXLHeaderMap parts[1];
        CMessageOpenRequest open(2);
        open.messageId = "i1700000001_0";
        open.fromNetwork = 1;
        open.partCount = 1;
        open.partArray = parts;
        CVXLEvent& request = row.open ? static_cast<CVXLEvent&>(open) : read;
        request.setHeapAllocated(false);
        requester.post(&manager, &request);
        for (int i = 0; i < 5; ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        ASSERT_TRUE(requester.answers.empty());
        relay.releaseRetrieve();
        for (int i = 0; i < 50 && requester.answers.size() < 2; ++i) {
            driver.runUntilIdle();
            driver.advance(kStepMs);
        }
        EXPECT_EQ(requester.answers, (std::vector<std::int32_t> {kResultSucceeded, kResultSucceeded}));
        EXPECT_EQ(std::count_if(relay.log.begin(), relay.log.end(),
                      [](const std::string& line) { return line.rfind("retrieve", 0) == 0; }),
            1)
            << joined(relay.log);
        store.bodyMissing = false;
    }
}

// Requests on the local store, and requests no step serves: each answered.
TEST_F(InboundManagerTest, LocalRequestsAndUnservedOnesAreAnswered)
{
    store.ids = {"i3", "i2"};
    {
        CVXLMessageSummary summaries[2];
        CMessageBoxListRequest list;
        list.kind = 0;
        list.size = 2;
        list.summaries = summaries;
        EXPECT_EQ(send(list), kResultSucceeded);
        EXPECT_EQ(list.count, 2u);
        EXPECT_EQ(list.total, 2u);
        EXPECT_EQ(summaries[1].fromAddress(), "+15550001");
        EXPECT_EQ(joined(store.log), "count 0 | ids 0 | read i3 mode 4 | read i2 mode 4");
    }
    {
        store.log.clear();
        CVXLStringArray none;
        CMessageBoxListRequest list;
        list.kind = 4;
        list.idArray = &none;
        EXPECT_EQ(send(list), kResultSucceeded);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(joined(store.log), "");
    }
    {
        CMessageCountRequest count(3);
        count.kind = 4;
        EXPECT_EQ(send(count), kResultSucceeded);
        EXPECT_EQ(count.count, 2u);
        EXPECT_EQ(count.newCount, 1u);
    }
    {
        CMessageItemRequest item(34);
        item.kind = 6;
        item.messageId = "p5";
        store.log.clear();
        EXPECT_EQ(send(item), kResultSucceeded);
        EXPECT_EQ(joined(store.log), "delete p5");
        EXPECT_EQ(services.pendingPushes, 1);
    }
    {
        CMessageOpenRequest open(5);
        open.messageId = "i9";
        store.partsResult = kResultDataComplete;
        EXPECT_EQ(send(open), kResultMessageNotStored);
    }
    const struct {
        const char* name;
        std::int32_t code;
        std::uint32_t kind;
    } unserved[] = {{"count of kind 3", 1, 3}, {"list of kind 6", kEventMessageBoxList, 6},
        {"item of kind 7", kEventMessageItem, 7}, {"an unlisted code", 77, 0}};
    for (const auto& row : unserved) {
        SCOPED_TRACE(row.name);
        if (row.code == 1) {
            CMessageCountRequest count(3);
            count.kind = row.kind;
            EXPECT_EQ(send(count), kResultFailed);
        } else if (row.code == kEventMessageBoxList) {
            CMessageBoxListRequest list;
            list.kind = row.kind;
            EXPECT_EQ(send(list), kResultFailed);
        } else if (row.code == kEventMessageItem) {
            CMessageItemRequest item(34);
            item.kind = row.kind;
            EXPECT_EQ(send(item), kResultFailed);
        } else {
            CVXLEvent other(row.code, 3);
            EXPECT_EQ(send(other), kResultFailed);
        }
    }
}

// An open from the relay: a charge not yet accepted comes back as 77 with
// its text; accepted, the charge leaves the stored headers and the message
// is fetched from the stored location.
TEST_F(InboundManagerTest, OpeningAChargedMessage)
{
    store.charge = "2 EUR";
    CMessageOpenRequest open(5);
    open.messageId = "i7";
    open.fromNetwork = 1;
    EXPECT_EQ(send(open), kResultMessageCharged);
    EXPECT_EQ(open.chargeText, "2 EUR");
    EXPECT_TRUE(relay.log.empty());

    CMessageOpenRequest accepted(5);
    accepted.messageId = "i7";
    accepted.fromNetwork = 1;
    accepted.chargeAccepted = 1;
    EXPECT_EQ(send(accepted), kResultSucceeded);
    EXPECT_EQ(joined(relay.log), "retrieve http://relay/m?id=7");
    EXPECT_EQ(joined(store.log),
        "read i7 mode 2 | read i7 mode 2 | rewrite charge removed | store 1 box 0 | parts");
}

// Relay operations on a stored message and the relay's folders: what goes
// out, and how the relay's answer answers the request.
TEST_F(InboundManagerTest, RelayOperations)
{
    enum Op { kForward, kSave, kRelayDelete, kList, kCount, kSend };
    const struct {
        const char* name;
        Op op;
        std::uint32_t kind;
        RelayScript script;
        bool noLocation;
        std::int32_t result;
        const char* text;
        const char* relayLog;
        std::uint32_t count; // list and count: what the request holds
    } rows[] = {
        {"forward", kForward, 1, {}, false, kResultSucceeded, "", "pdu 11 http://relay/mms", 0},
        {"forward refused by the relay", kForward, 2,
            [] {
                RelayScript r;
                r.responseStatus = "4";
                r.responseText = "no";
                return r;
            }(),
            false, kResultMmsRelayStatus, "no", "pdu 11 http://relay/mms", 0},
        {"forward of a message without location", kForward, 0, {}, true, kResultNoContentLocation, "", "", 0},
        {"forward, relay down", kForward, 1,
            [] {
                RelayScript r;
                r.operationResult = kResultTransactionFailed;
                return r;
            }(),
            false, kResultMmsTransport, "", "pdu 11 http://relay/mms", 0},
        {"save to the Personal Folder", kSave, 1, {}, false, kResultSucceeded, "", "pdu 13 http://relay/mms",
            0},
        {"save refused", kSave, 1,
            [] {
                RelayScript r;
                r.responseStatus = "3";
                r.responseText = "folder full";
                return r;
            }(),
            false, kResultMmsRelayStatus, "", "pdu 13 http://relay/mms", 0},
        {"relay delete", kRelayDelete, 2, {}, false, kResultSucceeded, "", "pdu 19 http://relay/mms", 0},
        {"list of the Sent folder, more descriptors than the count", kList, 1,
            [] {
                RelayScript r;
                r.messageCount = 2;
                r.totals = 9;
                r.descriptors = 3;
                r.responseStatus = "";
                return r;
            }(),
            false, kResultSucceeded, "",
            "pdu 15 http://relay/mms/?sua=4711 | GET http://relay/box?id=0&thumbnail=true | GET "
            "http://relay/box?id=1&thumbnail=true",
            2},
        {"list, fewer descriptors than the count", kList, 2,
            [] {
                RelayScript r;
                r.messageCount = 5;
                r.totals = 5;
                r.descriptors = 1;
                return r;
            }(),
            false, kResultSucceeded, "",
            "pdu 15 http://relay/mms/?sua=4711 | GET http://relay/box?id=0&thumbnail=true", 1},
        {"list of an empty folder", kList, 2,
            [] {
                RelayScript r;
                r.totals = 0;
                return r;
            }(),
            false, kResultSucceeded, "", "pdu 15 http://relay/mms/?sua=4711", 0},
        {"list refused by the relay", kList, 1,
            [] {
                RelayScript r;
                r.responseStatus = "1";
                r.responseText = "busy";
                r.descriptors = 1;
                r.messageCount = 1;
                return r;
            }(),
            false, kResultMmsRelayStatus, "busy", "pdu 15 http://relay/mms/?sua=4711", 0},
        {"count of the Personal Folder", kCount, 2,
            [] {
                RelayScript r;
                r.totals = 7;
                return r;
            }(),
            false, kResultSucceeded, "", "pdu 15 http://relay/mms/?sua=4711", 7},
        {"send", kSend, 0, {}, false, kResultSucceeded, "", "pdu 1 http://relay/mms", 0},
        {"send refused", kSend, 0,
            [] {
                RelayScript r;
                r.responseStatus = "2";
                r.responseText = "full";
                return r;
            }(),
            false, kResultMmsRelayStatus, "full", "pdu 1 http://relay/mms", 0},
        {"send of a part without location", kSend, 0, {}, true, kResultNoContentLocation, "", "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.script = row.script;
        relay.log.clear();
        store.log.clear();
        store.noLocation = row.noLocation;
        std::string text;
        std::int32_t result = -1;
        std::uint32_t count = 0;
        switch (row.op) {
        case kForward: {
            CNetworkMessageRequest forward(3);
            forward.messageId = "m1";
            forward.kind = row.kind;
            forward.toList = "a@example.com, +15550002";
            forward.subject = "Hi there";
            result = send(forward);
            text = forward.resultText().c_str();
            break;
        }
        case kSave: {
            CMmboxStoreRequest save(3);
            save.messageId = "m1";
            save.kind = row.kind;
            result = send(save);
            break;
        }
        case kRelayDelete: {
            CMessageItemRequest item(34);
            item.messageId = "m1";
            item.kind = row.kind;
            result = send(item);
            break;
        }
        case kList: {
            CVXLMessageSummary summaries[4];
            CMessageBoxListRequest list;
            list.kind = row.kind;
            list.size = 4;
            list.summaries = summaries;
            result = send(list);
            text = list.resultText().c_str();
            count = list.count;
            if (result == kResultSucceeded) {
                EXPECT_EQ(list.total, static_cast<std::uint32_t>(row.script.totals));
                std::string expected = "purge";
                for (std::uint32_t i = 0; i < count; ++i)
                    expected += " | store 0 box 1";
                for (std::uint32_t i = 0; i < count; ++i)
                    expected += " | read m" + std::to_string(store.mmboxStored - count + i + 1) + " mode 2";
                EXPECT_EQ(joined(store.log), expected);
            }
            break;
        }
        case kCount: {
            CMessageCountRequest countRequest(3);
            countRequest.kind = row.kind;
            result = send(countRequest);
            count = countRequest.count;
            break;
        }
        case kSend: {
            CMmsSendRequest sendRequest(7);
            sendRequest.messageId = "s1";
            sendRequest.partCount = 2;
            sendRequest.toList = "+15550002";
            sendRequest.ccList = "c@example.com,d@example.com";
            sendRequest.bccList = "e@example.com";
            sendRequest.subject = "Holiday";
            result = send(sendRequest);
            text = sendRequest.resultText().c_str();
            if (row.result == kResultSucceeded) {
                EXPECT_EQ(joined(store.log), "parts | read s1 mode 5 | read s1 mode 5");
                const CVXLMmsPdu& pdu = *relay.sentPdus.back().get();
                auto* body = static_cast<CVXLMultipartBody*>(pdu.body().get());
                ASSERT_NE(body, nullptr);
                ASSERT_EQ(body->partCount(), 2u);
                EXPECT_EQ(body->partAt(1)->fileName(), "s1");
                EXPECT_EQ(body->partAt(1)->dataStart(), 200u);
                EXPECT_EQ(body->partAt(1)->dataSize(), 40u);
                EXPECT_EQ(body->partAt(1)->contentType(), "text/plain");
            }
            break;
        }
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(joined(relay.log), row.relayLog);
    }
}

// A relay that answers a negative folder total has no messages there: the
// total is never taken as unsigned, where it would read as billions.
TEST_F(InboundManagerTest, ANegativeRelayTotalCountsAsNone)
{
    TempDeviceRoot logRoot;
    const struct {
        const char* name;
        bool list;
        int totals;
        int descriptors;
        std::uint32_t total; // what the list's total or the count holds
    } rows[] = {
        {"list, total -5, one message listed", true, -5, 1, 1},
        {"list, total -1, nothing listed", true, -1, 0, 0},
        {"count, total -7", false, -7, 0, 0},
        {"count, the most negative total", false, -2147483647 - 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        relay.script = RelayScript();
        relay.script.totals = row.totals;
        relay.script.messageCount = row.descriptors;
        relay.script.descriptors = row.descriptors;
        std::uint32_t total = 12345;
        if (row.list) {
            CVXLMessageSummary summaries[4];
            CMessageBoxListRequest list;
            list.kind = 2;
            list.size = 4;
            list.summaries = summaries;
            EXPECT_EQ(send(list), kResultSucceeded);
            EXPECT_EQ(list.count, static_cast<std::uint32_t>(row.descriptors));
            total = list.total;
        } else {
            CMessageCountRequest count(3);
            count.kind = 2;
            EXPECT_EQ(send(count), kResultSucceeded);
            total = count.count;
        }
        EXPECT_EQ(total, row.total);
        CVXLLog::flush();
        EXPECT_NE(logRoot.readFile("log/engine.log").find("total " + std::to_string(row.totals)),
            std::string::npos);
    }
}

// What tshark reads in each relay PDU that the manager sends: recipients
// one per entry, the sender, the subject's charset, the folder flags, and a
// transaction id that never repeats: numbered from the clock's seconds at
// the run's first id, times a thousand.
TEST_F(InboundManagerTest, TsharkReadsTheRelayPdus)
{
    TESSEL_REQUIRE_TOOL(testToolTshark());
    {
        CNetworkMessageRequest forward(3);
        forward.messageId = "m1";
        forward.kind = 1;
        forward.toList = "a@example.com, +15550002";
        forward.ccList = "c@example.com";
        forward.subject = "Hi there/\xE2\x82\xAC";
        ASSERT_EQ(send(forward), kResultSucceeded);
        CMmboxStoreRequest save(3);
        save.messageId = "m1";
        save.kind = 1;
        ASSERT_EQ(send(save), kResultSucceeded);
        CMessageItemRequest item(34);
        item.messageId = "m1";
        item.kind = 2;
        ASSERT_EQ(send(item), kResultSucceeded);
        CMessageBoxListRequest list;
        list.kind = 1;
        list.size = 3;
        list.start = 10;
        ASSERT_EQ(send(list), kResultSucceeded);
        CMmsSendRequest sendRequest(7);
        sendRequest.messageId = "s1";
        sendRequest.partCount = 1;
        sendRequest.toList = "+15550002";
        sendRequest.ccList = "c@example.com,d@example.com";
        sendRequest.bccList = "e@example.com";
        sendRequest.subject = "Holiday";
        ASSERT_EQ(send(sendRequest), kResultSucceeded);
    }
    ASSERT_EQ(relay.sent.size(), 5u);
    std::vector<mmstest::Bytes> sent;
    for (const std::string& pdu : relay.sent)
        sent.emplace_back(pdu.begin(), pdu.end());
    const std::vector<std::vector<std::string>> oracle = mmstest::runOracleAll(sent);
    const std::string forward = mmstest::joinedLines(oracle[0]);
    const std::string save = mmstest::joinedLines(oracle[1]);
    const std::string remove = mmstest::joinedLines(oracle[2]);
    const std::string view = mmstest::joinedLines(oracle[3]);
    const std::string sendReq = mmstest::joinedLines(oracle[4]);
    for (const char* line :
        {"header X-Mms-Message-Type: 0x89", "header X-Mms-Transaction-ID: MMS-4711-1694498826001",
            "header X-Mms-Content-Location: http://relay/m?id=7", "header To: a@example.com",
            "header To: +15550002", "header Cc: c@example.com", "header From: 4711", "header X-Mms-MM-Flags"})
        EXPECT_NE(forward.find(line), std::string::npos) << line << "\n" << forward;
    for (const char* line :
        {"header X-Mms-Message-Type: 0x8b", "header X-Mms-Transaction-ID: MMS-4711-1694498826002",
            "header X-Mms-Content-Location: http://relay/m?id=7", "header X-Mms-MM-Flags"})
        EXPECT_NE(save.find(line), std::string::npos) << line << "\n" << save;
    for (const char* line :
        {"header X-Mms-Message-Type: 0x91", "header X-Mms-Transaction-ID: MMS-4711-1694498826003",
            "header X-Mms-Content-Location: http://relay/m?id=7"})
        EXPECT_NE(remove.find(line), std::string::npos) << line << "\n" << remove;
    for (const char* line :
        {"header X-Mms-Message-Type: 0x8d", "header X-Mms-Transaction-ID: MMS-4711-1694498826004",
            "header X-Mms-MM-Flags", "header X-Mms-Start", "header X-Mms-Limit", "header X-Mms-Totals"})
        EXPECT_NE(view.find(line), std::string::npos) << line << "\n" << view;
    for (const char* line :
        {"header X-Mms-Message-Type: 0x80", "header X-Mms-Transaction-ID: QV-MMS-0014711-1694498826005",
            "header To: +15550002", "header Cc: c@example.com", "header Cc: d@example.com",
            "header Bcc: e@example.com", "header From: 4711", "header Subject: Holiday"})
        EXPECT_NE(sendReq.find(line), std::string::npos) << line << "\n" << sendReq;
    // Our decoder reads each as tshark does.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const mmstest::Bytes& bytes = sent[i];
        CVXLMmsPdu decoded;
        CVXLWspPduDecoder decoder;
        if (!decoder.decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), decoded))
            continue; // the send's headers alone lack the content type
        EXPECT_EQ(mmstest::sortedNormalised(mmstest::describeForTshark(decoded)),
            mmstest::sortedNormalised(oracle[i]))
            << "request " << i;
    }
}

// The part count of a send comes from the outbound item's file: one that
// names more parts than the message has ends at the first missing part,
// however many it names, and nothing goes to the relay.
TEST_F(InboundManagerTest, ASendNamingMorePartsThanStoredEndsAtTheFirstMissingOne)
{
    store.storedParts = 2;
    for (std::uint32_t partCount : {3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(partCount);
        store.log.clear();
        relay.log.clear();
        CMmsSendRequest sendRequest(7);
        sendRequest.messageId = "s1";
        sendRequest.partCount = partCount;
        sendRequest.toList = "+15550002";
        EXPECT_EQ(send(sendRequest), kResultDataComplete);
        EXPECT_EQ(joined(store.log), "parts | read s1 mode 5 | read s1 mode 5 | read s1 mode 5");
        EXPECT_EQ(joined(relay.log), "");
    }
}

// A send's subject is the user's own text, held as UTF-8: its charset says
// so once it holds more than ASCII (tshark reads either as ASCII, so the
// bytes on the wire are the check: Subject, value length, charset, text).
TEST_F(InboundManagerTest, ASendsSubjectIsLabelledWithTheCharsetItIsWrittenIn)
{
    struct Case {
        std::string subject;
        std::string encoded;
    };
    const Case cases[] = {
        {"Holiday", std::string("\x96\x09\x83Holiday", 10) + '\0'},
        {"Caf\xC3\xA9 \xE2\x82\xAC", std::string("\x96\x0B\xEA") + "Caf\xC3\xA9 \xE2\x82\xAC" + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        relay.sent.clear();
        CMmsSendRequest sendRequest(7);
        sendRequest.messageId = "s1";
        sendRequest.partCount = 1;
        sendRequest.toList = "+15550002";
        sendRequest.subject = c.subject.c_str();
        ASSERT_EQ(send(sendRequest), kResultSucceeded);
        ASSERT_EQ(relay.sent.size(), 1u);
        EXPECT_NE(relay.sent.back().find(c.encoded), std::string::npos);
    }
}

// Reading parts into media items: the filter, and a body that is not stored
// yet, fetched from the stored location and then read from its first part.
TEST_F(InboundManagerTest, ReadingPartsIntoMediaItems)
{
    const struct {
        const char* name;
        std::uint32_t kind;
        std::uint32_t filter;
        bool bodyMissing;
        std::int32_t result;
        const char* storeLog;
        const char* relayLog;
    } rows[] = {
        {"both parts, no filter", 0, 7, false, kResultSucceeded, "read i5 mode 5 | read i5 mode 5", ""},
        {"a text part under an image filter", 4, 1, false, kResultMessageNotStored,
            "read i5 mode 5 | read i5 mode 5", ""},
        {"body fetched first", 1, 7, true, kResultSucceeded,
            "read i5 mode 5 | store 1 box 0 | read i5 mode 5 | read i5 mode 5",
            "retrieve http://relay/m?id=7"},
        {"kind 3", 3, 7, false, kResultFailed, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store.log.clear();
        relay.log.clear();
        store.bodyMissing = row.bodyMissing;
        CVXLMediaItem items[2];
        CMessageReadRequest read(3);
        read.messageId = "i5";
        read.kind = row.kind;
        read.partCount = 2;
        read.mediaFilter = row.filter;
        read.mediaItems = items;
        EXPECT_EQ(send(read), row.result);
        EXPECT_EQ(joined(store.log), row.storeLog);
        EXPECT_EQ(joined(relay.log), row.relayLog);
        if (row.result == kResultSucceeded) {
            EXPECT_EQ(read.totalMediaParts, 2u);
            EXPECT_EQ(items[0].name(), "part0");
            EXPECT_TRUE(items[0].isImage());
            EXPECT_EQ(items[1].name(), "part1");
            EXPECT_NE(items[1].mediaRef().get(), nullptr);
        }
    }
}

// A run started later, even one second, numbers its transactions above
// every number an earlier run gave (at most a thousand a second).
TEST(InboundManagerTransactionIds, ALaterRunNeverRepeatsAnId)
{
    Services services;
    std::vector<std::string> ids;
    for (std::uint32_t start : {1700000000u, 1700000001u, 1700000500u}) {
        services.now = start;
        CVXLInboundMessageManager run;
        run.setServices(&services);
        for (int i = 0; i < 1000; ++i) {
            services.now = start + static_cast<std::uint32_t>(i / 100);
            ids.push_back(run.nextTransactionId("MMS-").c_str());
        }
    }
    EXPECT_EQ(ids.front(), "MMS-4711-1700000000001");
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(InboundManagerForwardSubject, EncodedAndCut)
{
    const std::string euro = "\xE2\x82\xAC";
    std::string cut(497, 'a');
    cut += euro; // bytes 498..500: the character would pass 499
    const struct {
        std::string subject;
        std::string encoded;
    } rows[] = {
        {"Hi there", "Hi%20there"},
        {"a\"#$%&+,/:;<=>?@[\\]^`{|}~b",
            "a%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7Eb"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"tab\there", "tab%09here"},
        {std::string(600, 'x'), std::string(499, 'x')},
        {cut, std::string(497, 'a')},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CVXLInboundMessageManager::encodeForwardSubject(row.subject.c_str()).c_str(), row.encoded)
            << row.subject.substr(0, 40);
}

TEST(InboundManagerAddresses, ClassifyAddress)
{
    const struct {
        const char* address;
        std::int32_t kind;
    } rows[] = {
        {"a@b.example", 0}, {"@b", 2}, {"+44 20", 1}, {"555-0100", 1}, {"5550100", 1}, {"", 2}, {"Ann", 2}};
    for (const auto& row : rows)
        EXPECT_EQ(CVXLInboundMessageManager::classifyAddress(row.address), row.kind) << row.address;
}

} // namespace
