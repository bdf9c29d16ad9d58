#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/outbound/OutboundSender.h"
#include "tests/messaging/inbound/InboundTestSupport.h"
#include "tests/messaging/outbound/OutboundSenderStandIns.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/MmsRelayPeer.h"
#include "tests/support/SquidProxy.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

// A prepared MMS sent end to end: the sender reads its item from the real
// file store and hands it to the real inbound manager, which reads the
// stored message's parts and posts the m-send-req through a real squid to
// tests/peers/mms_relay.py. tshark reads what the relay received.

namespace {

// The stored message's file name. storeMessage writes the message under it and each test's
// prepared item names it.
constexpr const char* kStoredId = "s1700000001";
constexpr const char* kText = "Hello from Tessel";
constexpr const char* kPicture = "GIF89a\x01\x00\x01\x00\x80\x00\x00;";
// The picture literal holds embedded NUL bytes, so its length is given here instead of taken from
// strlen. The stored part and the expected CRC both use these 14 bytes.
constexpr std::size_t kPictureBytes = 14;

class OutboundSendRelayEndToEnd : public RelayThroughSquidTest {
protected:
    void SetUp() override
    {
        RelayThroughSquidTest::SetUp();
        // When the relay setup failed or skipped there are no peers, so the wiring and the stored
        // message are skipped too.
        if (HasFatalFailure() || IsSkipped())
            return;
        files.setFileStore(&fileStore);
        sender.setFileStoreManager(&files);
        sender.setUploadManager(&uploads);
        sender.setInboundManager(&rig.manager);
        uploads.sender = queue.sender = &sender;
        driver.attach(&files);
        driver.attach(&uploads);
        driver.attach(&queue);
        driver.attach(&sender);
        // Lets every attached handler start before the message store is written.
        driver.runUntilIdle();
        storeMessage();
    }

    // The composed MMS as the phone's composer left it in the message
    // store: summary, content, totals and message maps, then two parts.
    void storeMessage()
    {
        // Each segment is [header list, hex body]. The first four carry only headers; the last two
        // carry the text and picture bytes as hex, which msgstore.py turns into the stored file.
        const std::string json = std::string("[")
            + "[[[\"3\", \"http://relay.example/sent/1\", null]], \"\"],"
            + "[[[\"Content-Type\", \"application/vnd.wap.multipart.mixed\", null]], \"\"],"
            + "[[[\"X-QV-Total-Media-Parts\", \"2\", null]], \"\"],"
            + "[[[\"Subject\", \"Holiday\", null]], \"\"],"
            + "[[[\"Content-Type\", \"text/plain\", null], [\"Content-Location\", \"text.txt\", null]], \""
            + testHex(kText) + "\"],"
            + "[[[\"Content-Type\", \"image/gif\", null], [\"Content-Location\", \"dot.gif\", null]], \""
            + testHex(std::string(kPicture, kPictureBytes)) + "\"]]";
        const std::string jsonPath = root.hostPath("message.json");
        std::ofstream(jsonPath) << json;
        CVXLString folder;
        // The Python writer needs the host path of the rig's message store folder, so the message
        // lands where the inbound manager reads it.
        ASSERT_TRUE(platformHostPath(rig.messageStore.folder(), &folder));
        const TestCommandResult written
            = testRunCommand(testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/msgstore.py message-write '"
                + jsonPath + "' '" + folder.c_str() + "/" + kStoredId + "'");
        // A non-zero exit from the writer fails SetUp with its output.
        ASSERT_EQ(written.status, 0) << written.output;
    }

    void writeItem(const std::string& bytes)
    {
        CVXLString folder;
        ASSERT_TRUE(platformHostPath(fileStore.folder(), &folder));
        std::ofstream(std::string(folder.c_str()) + "/item_3.oq", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Sends item_3.oq; false when no answer came in time (the peers are
    // real processes, so the tree follows real time).
    bool send()
    {
        // One request object serves every send; clearing the audio file leaves only the item to
        // read.
        request.itemFile = "item_3.oq";
        request.audioFile = "";
        queue.post(&sender, &request);
        return driver.followRealTime([&] { driver.step(); }, [&] { return !queue.answers.empty(); }, 30000,
            std::chrono::microseconds(200));
    }

    CVXLPlatformFileStore fileStore;
    CVXLFileStoreManager files;
    UploadStandIn uploads;
    QueueStandIn queue;
    COutboundSender sender;
    COutboundSendRequest request {9};
};

TEST_F(OutboundSendRelayEndToEnd, TheRelayReceivesTheToListSubjectAndParts)
{
    // Two recipients joined by a comma in the item must reach the relay as two To headers.
    writeItem(preparedItem(kStoredId, "+15550111,+15550222", "Holiday", 2));
    ASSERT_TRUE(send()) << relay.log();
    ASSERT_EQ(queue.reports.size(), 1u);
    EXPECT_EQ(queue.reports[0].result, kResultSucceeded) << queue.reports[0].text << "\n" << relay.log();
    EXPECT_EQ(queue.reports[0].permanent, 0);

    const std::string log = relay.log();
    EXPECT_NE(log.find("001 POST /mms type=80"), std::string::npos) << log;
    // One POST for the relay's /mms URL in squid's access log shows the request went through the
    // proxy.
    EXPECT_EQ(squid.accessLogLines("POST " + relay.url("/mms"), 1).size(), 1u) << squid.accessLog();

    // Without tshark the part checks below are skipped; the checks above still count.
    TESSEL_REQUIRE_TOOL(testToolTshark());
    const std::string lines = mmstest::oracleText(relay.savedBody(1));
    char textData[64];
    // Each part is expected as "data: <length> <crc32 in eight hex digits>", so the relay's saved
    // bytes must match the stored text exactly.
    std::snprintf(textData, sizeof textData, "data: %zu %08x", std::string(kText).size(),
        mmstest::crc32(reinterpret_cast<const std::uint8_t*>(kText), std::string(kText).size()));
    char pictureData[64];
    std::snprintf(pictureData, sizeof pictureData, "data: %zu %08x", kPictureBytes,
        mmstest::crc32(reinterpret_cast<const std::uint8_t*>(kPicture), kPictureBytes));
    // "malformed: no" is tshark finding nothing broken in the body.
    for (const std::string& line : {std::string("header X-Mms-Message-Type: 0x80"),
             std::string("header To: +15550111"), std::string("header To: +15550222"),
             std::string("header Subject: Holiday"), std::string("part 1 content-type: text/plain"),
             std::string("part 1 ") + textData, std::string("part 2 content-type: image/gif"),
             std::string("part 2 ") + pictureData, std::string("malformed: no")})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    // The two texts the item keeps beside them are not sent.
    EXPECT_EQ(lines.find("unused"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("header Cc"), std::string::npos) << lines;
}

TEST_F(OutboundSendRelayEndToEnd, ARelayStatusE1IsReportedAs75WithTheRelaysText)
{
    // The status query makes the relay answer the send with status 97.
    rig.services.relay = relay.url("/mms?status=97");
    writeItem(preparedItem(kStoredId, "+15550111", "Holiday", 2));
    ASSERT_TRUE(send()) << relay.log();
    ASSERT_EQ(queue.reports.size(), 1u);
    EXPECT_EQ(queue.reports[0].result, kResultMmsRelayStatus) << relay.log();
    // The report carries the relay's own text, and its permanent flag stays 0.
    EXPECT_EQ(queue.reports[0].text, "refused 97");
    EXPECT_EQ(queue.reports[0].permanent, 0);
    EXPECT_NE(relay.log().find("001 POST /mms?status=97 type=80"), std::string::npos) << relay.log();
}

} // namespace
