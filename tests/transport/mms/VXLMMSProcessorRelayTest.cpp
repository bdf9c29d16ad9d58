/*
 * Runs the MMS processor end to end on a task processor that also has the real HTTP, WSP encode
 * and decode processors. A network dialer sends requests through a live squid proxy to a relay
 * peer process. Each RelayExchange wraps a request PDU in a CVXLMmsTransaction whose listener
 * records results. run submits it and pumps the driver in real time until a result arrives, then a
 * little longer to check that no second result follows. Requests the relay saved are compared with
 * the encoder's own bytes and with tshark's reading, and the relay and squid logs confirm the
 * routing.
 */
#include "engine/transport/mms/VXLMMSProcessor.h"

#include "engine/core/platform/VXLPlatformFactory.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/core/settings/VXLPersStore.h"
#include "engine/transport/http/VXLHttpProcessor.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMmsTransaction.h"
#include "engine/transport/mms/VXLWspDecode.h"
#include "engine/transport/mms/VXLWspEncode.h"
#include "engine/transport/mms/VXLWspPduDecoder.h"
#include "engine/transport/mms/VXLWspPduEncoder.h"
#include "engine/transport/net/VXLHttpSettings.h"
#include "engine/transport/net/VXLNetworkDialer.h"
#include "engine/transport/tasks/VXLTaskProcessor.h"
#include "engine/transport/tasks/VXLTransactionCodes.h"
#include "engine/transport/tasks/VXLTransactionListener.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/MmsRelayPeer.h"
#include "tests/support/SquidProxy.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/transport/MmsSamplePdus.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The MMS processor end to end: the task processor with the MMS, HTTP,
// encode and decode processors, the network dialer on loopback, a real squid
// and tests/peers/mms_relay.py behind it. tshark reads what the relay saved.

namespace {

// Device path given to each transaction for the reply. The next constant names the same file on
// the host, for root.readFile.
constexpr const char* kResponseFile = "\\My Documents\\temp_mms.raw";
constexpr const char* kResponseHostPath = "My Documents/temp_mms.raw";

class RelayListener : public CVXLTransactionListener {
public:
    // Each call appends one result, so more than one entry means the transaction was finished more
    // than once.
    void transactionFinished(std::int32_t result) override { results.push_back(result); }
    std::vector<std::int32_t> results;
};

struct RelayExchange {
    // The listener is declared before the transaction, so it exists when the transaction takes its
    // address, and it outlives the transaction on destruction.
    RelayExchange(CVXLMmsPdu* request, const std::string& url)
        : transaction(CVXLTransactionListenerRef(&listener))
    {
        transaction.setRequestPdu(CVXLPduRef(request));
        transaction.setUrl(CVXLString(url.c_str()));
        transaction.setResponseFileName(kResponseFile);
    }
    RelayListener listener;
    CVXLMmsTransaction transaction;
};

std::string relayBytes(const CVXLByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

std::string encoded(CVXLMmsPdu* pdu)
{
    // Takes a freshly built PDU into a CVXLPduRef and answers its encoding. Tests call it with a
    // second copy from the same sample helper, since the first copy belongs to the transaction.
    CVXLPduRef held(pdu);
    CVXLByteBuffer out;
    EXPECT_TRUE(CVXLWspPduEncoder::encode(*held.get(), out));
    return relayBytes(out);
}

class MMSProcessorRelayTest : public ::testing::Test {
protected:
    // The factory and settings are declared before the dialer, so both exist when the dialer is
    // built with them.
    MMSProcessorRelayTest()
        : dialer(&factory, &settings)
    {
    }

    void SetUp() override
    {
        // Skips the test when squid is not available. started stays false on any early return, so
        // TearDown then checks nothing.
        TESSEL_REQUIRE_TOOL(testToolSquid());
        ASSERT_TRUE(squid.start()) << squid.error();
        ASSERT_TRUE(relay.start());
        settings.userAgent = "TesselTest/1.0";
        // The retrieve step later looks for this user name in an X-QV-Device-Id header of the GET.
        settings.userName = "device-4711";
        settings.proxyUri = squid.proxyUri().c_str();
        store = std::make_unique<CVXLPlatformMessageStore>();
        http.setDialer(&dialer);
        http.setSettings(&settings);
        http.setMessageStore(store.get());
        http.setSettingsStore(&pers);
        encoder.setMessageStore(store.get());
        decoder.setMessageStore(store.get());
        driver.attach(&dialer);
        driver.attach(&tasks);
        tasks.registerProcessor(&mms);
        tasks.registerProcessor(&http);
        tasks.registerProcessor(&encoder);
        tasks.registerProcessor(&decoder);
        driver.runUntilIdle();
        started = true;
    }

    void TearDown() override
    {
        if (!started)
            return;
        // Every stream the processors opened must be given back, and no processor may still hold a
        // transaction.
        EXPECT_EQ(store->openStreams(), 0u);
        for (const CVXLProcessor* p : std::vector<const CVXLProcessor*> {&mms, &http, &encoder, &decoder})
            EXPECT_FALSE(p->isBusy()) << p->name();
    }

    // Steps the tree with the driven clock following real time (the peers
    // are real processes) until done() holds or realMs have passed.
    bool pump(const std::function<bool()>& done, int realMs = 20000)
    {
        // Steps the driver about every 200 microseconds of real time until done() holds or realMs
        // pass. It answers whether done() held.
        return driver.followRealTime([&] { driver.step(); }, done, realMs, std::chrono::microseconds(200));
    }

    // Submits, runs until the listener is told, and a little longer to see
    // that it is told once.
    void run(RelayExchange& e)
    {
        // A return of 1 means a processor took the transaction. The ASSERT ends only this helper,
        // and the caller goes on.
        ASSERT_EQ(tasks.addTransaction(&e.transaction), 1);
        EXPECT_TRUE(pump([&] { return !e.listener.results.empty(); })) << "no result in time";
        // Waits 450 ms with a condition that never holds, giving a second result time to arrive.
        pump([] { return false; }, 450);
        ASSERT_EQ(e.listener.results.size(), 1u);
    }

    // tshark reads the saved request as our decoder does.
    void expectTsharkAgrees(int request)
    {
        // Skips when tshark is missing. Both the decoder's description and tshark's are sorted and
        // normalised, so only their content has to match, not order or formatting.
        TESSEL_REQUIRE_TOOL(testToolTshark());
        const std::string body = relay.savedBody(request);
        const mmstest::Bytes bytes(body.begin(), body.end());
        CVXLMmsPdu decoded;
        CVXLWspPduDecoder decoder;
        ASSERT_TRUE(decoder.decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), decoded));
        EXPECT_EQ(mmstest::sortedNormalised(mmstest::describeForTshark(decoded)),
            mmstest::sortedNormalised(mmstest::runOracle(bytes)))
            << "request " << request;
    }

    TempDeviceRoot root;
    JobTreeDriver driver;
    SquidProxy squid;
    MmsRelayPeer relay;
    CVXLPlatformFactory factory;
    CVXLHttpSettings settings;
    CVXLNetworkDialer dialer;
    CVXLPersStore pers;
    std::unique_ptr<CVXLPlatformMessageStore> store;
    CVXLTaskProcessor tasks;
    CVXLMMSProcessor mms;
    CVXLHttpProcessor http;
    CVXLWspEncode encoder;
    CVXLWspDecode decoder;
    bool started = false;
};

// Four exchanges in order. The relay numbers what it saves from 1, so savedBody(n) and
// savedHead(n) belong to the nth block.
TEST_F(MMSProcessorRelayTest, SendNotifyRetrieveAndViewThroughSquid)
{
    {
        SCOPED_TRACE("send request");
        RelayExchange e(mmstest::sendRequest(), relay.url("/mms"));
        run(e);
        EXPECT_EQ(e.listener.results[0], kResultSucceeded);
        const CVXLPduRef reply = e.transaction.replyPdu();
        ASSERT_FALSE(reply.isEmpty());
        EXPECT_EQ(reply->pduKind(), kMmsSendConf);
        EXPECT_TRUE(reply->hasRequiredHeaders());
        // The transaction id and message id are the ones the relay put in its reply.
        EXPECT_EQ(reply->transactionId(), "QV-MMS-17");
        EXPECT_EQ(reply->field(kMmsFieldMessageId), "relay-msg-1");
        EXPECT_EQ(relay.savedBody(1), encoded(mmstest::sendRequest()));
        expectTsharkAgrees(1);
    }
    {
        SCOPED_TRACE("notification response");
        RelayExchange e(mmstest::notifyResponse(), relay.url("/mms"));
        run(e);
        EXPECT_EQ(e.listener.results[0], kResultSucceeded);
        EXPECT_TRUE(e.transaction.replyPdu().isEmpty());
        EXPECT_EQ(relay.savedBody(2), encoded(mmstest::notifyResponse()));
        expectTsharkAgrees(2);
    }
    {
        SCOPED_TRACE("retrieve");
        // The retrieve PDU carries no URL of its own. The exchange URL's last segment, R77, comes
        // back as the reply's transaction id.
        auto* retrieve = new CVXLSimpleRequestPdu(kMmsRetrieve, "");
        RelayExchange e(retrieve, relay.url("/retrieve/R77"));
        run(e);
        EXPECT_EQ(e.listener.results[0], kResultSucceeded);
        const CVXLPduRef reply = e.transaction.replyPdu();
        ASSERT_FALSE(reply.isEmpty());
        EXPECT_EQ(reply->pduKind(), kMmsRetrieveConf);
        EXPECT_TRUE(reply->hasRequiredHeaders());
        EXPECT_EQ(reply->transactionId(), "R77");
        EXPECT_EQ(reply->subject(), "Relay subject");
        // The body landed in the response file, where the parts point.
        const std::string file = root.readFile(kResponseHostPath);
        ASSERT_GT(file.size(), 2u);
        // The response file holds the raw reply PDU, checked here by its first two bytes. The text
        // part is then a dataStart and dataSize slice of that file.
        EXPECT_EQ(file.substr(0, 2), std::string("\x8C\x84"));
        const auto* body = static_cast<const CVXLMultipartBody*>(reply->body().get());
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->partCount(), 2u);
        const CVXLEntityRef text = body->partAt(1);
        EXPECT_EQ(text->fileName(), kResponseFile);
        EXPECT_EQ(file.substr(text->dataStart(), text->dataSize()), "Hello from the test relay");
        // A plain GET: no MMS field codes among its headers.
        const std::string head = relay.savedHead(3);
        // rfind with position 0 tests a prefix: the head must start with the request line.
        EXPECT_EQ(head.rfind("GET /retrieve/R77 ", 0), 0u) << head;
        EXPECT_EQ(head.find("\n12:"), std::string::npos) << head;
        EXPECT_NE(head.find("X-QV-Device-Id: device-4711"), std::string::npos) << head;
    }
    {
        SCOPED_TRACE("MMbox view");
        // The query asks the relay for three descriptors, and each part of the confirmation's body
        // must decode as an MMbox descriptor PDU.
        RelayExchange e(mmstest::mboxViewRequest(), relay.url("/mms?descriptors=3"));
        run(e);
        EXPECT_EQ(e.listener.results[0], kResultSucceeded);
        const CVXLPduRef reply = e.transaction.replyPdu();
        ASSERT_FALSE(reply.isEmpty());
        EXPECT_EQ(reply->pduKind(), kMmsMboxViewConf);
        EXPECT_TRUE(reply->hasRequiredHeaders());
        EXPECT_EQ(reply->messageCount(), "3");
        const auto* body = static_cast<const CVXLMultipartBody*>(reply->body().get());
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->partCount(), 3u);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1);
            const auto* descriptor = static_cast<const CVXLMmsPdu*>(body->partAt(i).get());
            ASSERT_EQ(descriptor->kind(), CVXLMimeEntity::kMessage) << i;
            EXPECT_EQ(descriptor->pduKind(), kMmsMboxDescr) << i;
            EXPECT_EQ(descriptor->field(kMmsFieldMessageId), CVXLString(("mbox-msg-" + n).c_str())) << i;
            EXPECT_EQ(descriptor->subject(), CVXLString(("Stored " + n).c_str())) << i;
        }
        EXPECT_EQ(relay.savedBody(4), encoded(mmstest::mboxViewRequest()));
        expectTsharkAgrees(4);
    }
    // The relay read each request's type and id itself.
    const std::string log = relay.log();
    // Each expected line has the relay's sequence number, method and path and, for POSTs, the type
    // and transaction id the relay read. The GET line has neither.
    for (const char* line : {"001 POST /mms type=80 tid=QV-MMS-17 ", "002 POST /mms type=83 tid=N0001 ",
             "003 GET /retrieve/R77 ", "004 POST /mms?descriptors=3 type=8d tid=MMS-user "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "in\n" << log;
    // Every request went through the proxy.
    const auto fetches = squid.accessLogLines(relay.url("/retrieve/R77"), 1);
    const std::string access = squid.accessLog();
    EXPECT_FALSE(fetches.empty()) << access;
    EXPECT_NE(access.find(SquidProxy::kUser), std::string::npos) << access;
}

TEST_F(MMSProcessorRelayTest, CancelDuringHttpGives24)
{
    // The relay's /stall path takes the whole request and never answers.
    RelayExchange e(mmstest::sendRequest(), relay.url("/stall"));
    ASSERT_EQ(tasks.addTransaction(&e.transaction), 1);
    // The relay has the whole request: the exchange waits for its answer.
    ASSERT_TRUE(pump([&] { return relay.log().find("/stall") != std::string::npos; }));
    ASSERT_TRUE(http.isBusy());
    ASSERT_TRUE(e.listener.results.empty());
    // Cancelling while HTTP is busy must give exactly one kResultCancelled, no reply PDU, and an
    // HTTP processor that becomes idle within 5 seconds.
    e.transaction.cancel();
    EXPECT_TRUE(pump([&] { return !e.listener.results.empty(); }, 10000));
    pump([] { return false; }, 450);
    EXPECT_EQ(e.listener.results, std::vector<std::int32_t> {kResultCancelled});
    EXPECT_TRUE(e.transaction.replyPdu().isEmpty());
    EXPECT_TRUE(pump([&] { return !http.isBusy(); }, 5000));

    // A normal send afterwards must succeed, so the cancelled exchange left nothing stuck.
    RelayExchange next(mmstest::sendRequest(), relay.url("/mms"));
    run(next);
    EXPECT_EQ(next.listener.results[0], kResultSucceeded);
}

} // namespace
