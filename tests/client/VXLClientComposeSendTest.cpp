// A composed message sent by the whole engine against tests/peers/vrax_server.py:
// a picture of the phone's store, selected through the Media Access Manager,
// and a recorded voice memo are uploaded by the Media Upload Manager and the
// sender, then the message itself goes to the service.
#include "engine/access/MediaAccessRequests.h"
#include "engine/access/MediaCollection.h"
#include "engine/client/VXLClient.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/messaging/outbound/OutboundSender.h"
#include "engine/records/OutboundQueueRequests.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/StringVoiceMemo.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kReply = 77;
// The one picture of the phone store.
constexpr const char* kSentPhonePicture = "My Documents/My Pictures/Beach.jpg";

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The request document without the writer's line breaks and indents.
std::string compact(const std::string& document)
{
    std::string out;
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (document[i] == '\n') {
            while (i + 1 < document.size() && document[i + 1] == ' ')
                ++i;
            continue;
        }
        out += document[i];
    }
    return out;
}

struct ComposeRig {
    // On a root of its own, or on one a test keeps across engines.
    explicit ComposeRig(TempDeviceRoot* shared = nullptr)
        : own(shared ? nullptr : std::make_unique<TempDeviceRoot>())
        , root(shared ? *shared : *own)
    {
        root.makeFolder("memo");
        picture.resize(7000);
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<char>((i * 13 + i / 7) & 0xFF);
        root.writeFile(kSentPhonePicture, picture);
    }
    ~ComposeRig()
    {
        if (server > 0)
            testStopProcess(server, 2000);
        if (driver.client()) {
            requester.stop();
            driver.runUntilIdle();
        }
    }

    // Gated: the service reads no request before openGate().
    bool start(const char* script, bool gated = false)
    {
        log = root.hostPath("vrax-server.log");
        std::vector<std::string> arguments {script, log, "--announce"};
        if (gated)
            arguments.insert(arguments.end(), {"--gate", log + ".gate"});
        server = testStartPythonPeer("vrax_server.py", arguments, log + ".out", &port);
        return server > 0 && startEngine();
    }

    // The demo's service, which gives every upload a new uid; the engine
    // registers with it as at every start. Held: a request of that element
    // is answered only after releaseHeld().
    bool startDemo(const char* held = nullptr)
    {
        log = root.hostPath("vrax-server.log");
        std::vector<std::string> arguments {"--demo", log};
        if (held)
            arguments.insert(arguments.end(), {"--hold", held, log + ".held"});
        server = testStartPythonPeer("vrax_server.py", arguments, log + ".out", &port);
        return server > 0 && startEngine(false);
    }

    // Takes over the service an earlier rig started; startEngine then
    // starts an engine against it.
    void takeService(ComposeRig& earlier)
    {
        log = earlier.log;
        port = earlier.port;
        server = std::exchange(earlier.server, -1);
    }

    // Registered: the engine takes itself as registered, asking the service
    // nothing before the requests of the test.
    bool startEngine(bool registered = true)
    {
        if (!driver.create())
            return false;
        CVXLClient& client = *driver.client();
        client.settings().setConfigString(kCfgServerUri, testLoopbackUrl(port, "/vrax").c_str());
        client.settings().setPersistentString(kPersVraxId, "D42");
        if (registered)
            client.settings().setPersistentString(kPersVraxRegComplete, "1");
        client.settings().store().set("vrax.max_image_upload_size", "100000");
        client.settings().store().set("vrax.max_audio_upload_size", "100000");
        // Sent messages leave the queue at once.
        client.settings().setConfigString(kCfgOption53, "1");
        if (!driver.startUp())
            return false;
        client.startChild(&requester);
        driver.runUntilIdle();
        return queue().loaded();
    }

    void openGate() { std::ofstream(log + ".gate").put('\n'); }
    void releaseHeld() { std::ofstream(log + ".held").put('\n'); }

    COutboundQueueManager& queue() { return driver.client()->getOutboundQueueManager(); }
    CMediaAccessManager& media() { return driver.client()->getMediaAccessManager(); }

    std::int32_t ask(CVXLEventHandler* to, CVXLEvent& request)
    {
        const std::size_t before = requester.results.size();
        requester.post(to, &request);
        driver.followRealTime([&] { return requester.results.size() > before; }, 5000);
        return requester.results.size() > before ? requester.results.back() : -999;
    }

    // Opens the phone's store and selects its picture.
    bool selectPhonePicture()
    {
        CMediaLocationRequest open(kReply);
        open.setStoreIndex(1);
        if (ask(&media(), open) != 0)
            return false;
        CMediaAccessQuery query(kReply);
        query.bind(0, 1);
        query.setPayload(0);
        const std::int32_t fetched = ask(&media(), query);
        if (fetched != 0 && fetched != kResultLastPage)
            return false;
        const CMediaCollection* list = media().currentCollection();
        const CMediaCollectionEntry* entry = list ? list->at(0) : nullptr;
        if (!entry || !entry->item)
            return false;
        media().toggleSelection(*entry->item);
        return media().countSelected() == 1;
    }

    // A composing screen with a picture list, recipients, subject and voice
    // annotation, as the screen flow submits it.
    std::int32_t submit(bool withMemo = true)
    {
        screen.setId("__vxl_sendto_recipients");
        screen.setCookie("ck5");
        const struct {
            const char* id;
            const char* type;
            const char* value;
        } fields[] = {{"pics", "images", nullptr}, {"to", "addrList", nullptr}, {"subj", "subj", "Beach"},
            {"voice", "audioAnn", nullptr}};
        for (const auto& f : fields) {
            auto* field = new CScenarioField;
            field->setFieldId(f.id);
            field->fieldDescription().setType(f.type);
            field->setOutgoing(true);
            if (f.value)
                field->values().append(f.value);
            screen.addField(field);
        }
        COutboundSubmitRequest request(kReply);
        request.screen = &screen;
        request.recipients.insertAt("+15550111", 0);
        request.voiceMemo = withMemo ? &memo : nullptr;
        request.priority = 2;
        return ask(&queue(), request);
    }

    std::string kept(int n) const { return log + "." + std::to_string(n) + ".xml"; }

    std::unique_ptr<TempDeviceRoot> own;
    TempDeviceRoot& root;
    EngineDriver driver {&root};
    TraceJob requester {"screen flow"};
    CScenarioLayout screen;
    StringVoiceMemo memo {std::string(9000, 'm') + std::string(3456, '\x01')};
    std::string picture;
    std::string log;
    std::uint16_t port = 0;
    pid_t server = -1;
};

} // namespace

// The picture and the memo are uploaded whole, the message names their uids,
// the sent counter rises by one and the entry leaves the queue.
TEST(VXLClientComposeSend, APictureAndAVoiceMemoAreSentEndToEnd)
{
    TESSEL_REQUIRE_TOOL(testToolXmllint());
    ComposeRig rig;
    ASSERT_TRUE(rig.start("upload-ack,upload-ack2,queued-uri"));
    ASSERT_TRUE(rig.selectPhonePicture());
    const std::int32_t sentBefore = rig.driver.client()->getCounters().get(kCounterMessagesSent);

    ASSERT_EQ(rig.submit(), 0);
    EXPECT_TRUE(rig.driver.followRealTime([&] { return rig.queue().count() == 0; }, 20000));

    const auto received = testFileLines(rig.log);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(holds(received[0], "request=media-xfer")) << received[0];
    EXPECT_TRUE(holds(
        received[0], " attachment=7000 sha256=" + testSha256OfFile(rig.root.hostPath(kSentPhonePicture))))
        << received[0];
    const std::string memoFile = rig.root.hostPath("memo/memo.bin");
    writeHost(memoFile, rig.memo.bytes);
    EXPECT_TRUE(holds(received[1], "request=media-xfer")) << received[1];
    EXPECT_TRUE(holds(received[1], " attachment=12456 sha256=" + testSha256OfFile(memoFile))) << received[1];
    EXPECT_TRUE(holds(received[2], "request=mm-msg-xfer")) << received[2];

    EXPECT_EQ(testRunCommand("xmllint --noout '" + rig.kept(3) + "' 2>&1").status, 0)
        << readHost(rig.kept(3));
    const std::string document = compact(readHost(rig.kept(3)));
    for (const char* part : {"<scenario id=\"__vxl_sendto_recipients\" cookie=\"ck5\">",
             "<field fid=\"pics\"><li>U77</li></field>", "<field fid=\"to\"><li>+15550111</li></field>",
             "<field fid=\"subj\"><li>Beach</li></field>", "<field fid=\"voice\"><li>U78</li></field>"})
        EXPECT_TRUE(holds(document, part)) << part << "\n" << document;

    EXPECT_EQ(rig.driver.client()->getCounters().get(kCounterMessagesSent), sentBefore + 1);
    EXPECT_EQ(readHost(rig.driver.storeFile("state.oq")).substr(5), std::string("\x00\x00\x00\x00\xFF", 5));
    EXPECT_EQ(readHost(rig.driver.storeFile("item_0.oq")), "");
    EXPECT_EQ(readHost(rig.driver.storeFile("audio_0.oq")), "");
}

// The service refuses the message with sub-code 273: a permanent refusal,
// so the entry is rejected with its attempts used up and never sent again;
// it leaves the queue once the subscriber is idle.
TEST(VXLClientComposeSend, ARefusalWithSubCode273RejectsTheEntry)
{
    ComposeRig rig;
    ASSERT_TRUE(rig.start("upload-ack,upload-ack2,error-info273", true));
    ASSERT_TRUE(rig.selectPhonePicture());
    const std::int32_t sentBefore = rig.driver.client()->getCounters().get(kCounterMessagesSent);

    ASSERT_EQ(rig.submit(), 0);
    ASSERT_EQ(rig.queue().count(), 1u);
    ASSERT_TRUE(rig.driver.followRealTime([&] { return rig.queue().entryAt(0).sending != 0; }, 5000));
    // The subscriber is busy from now on: the wake-up after the result
    // leaves the refused entry where it is. The service has read nothing
    // yet, so the result cannot come before.
    rig.driver.client()->beginActivity();
    rig.openGate();
    EXPECT_TRUE(rig.driver.followRealTime([&] { return rig.queue().entryAt(0).rejected != 0; }, 20000));
    rig.driver.runUntilIdle();

    ASSERT_EQ(testFileLines(rig.log).size(), 3u);
    EXPECT_EQ(rig.driver.client()->getCounters().get(kCounterMessagesSent), sentBefore);
    const std::string folder
        = rig.driver.storeFile("state.oq").substr(0, rig.driver.storeFile("state.oq").rfind('/'));
    int status = -1;
    const std::string read = msgstore({"queue-read", folder}, &status);
    ASSERT_EQ(status, 0) << read;
    EXPECT_TRUE(holds(read, "\"rejected\": 1")) << read;
    EXPECT_TRUE(holds(read, "\"attempts\": 3")) << read;
    ASSERT_EQ(rig.queue().count(), 1u);
    EXPECT_EQ(rig.queue().entryAt(0).status(), 4u);

    rig.driver.client()->endActivity();
    EXPECT_TRUE(rig.driver.followRealTime([&] { return rig.queue().count() == 0; }, 5000));
    EXPECT_EQ(testFileLines(rig.log).size(), 3u);
    EXPECT_EQ(readHost(rig.driver.storeFile("item_0.oq")), "");
    EXPECT_EQ(readHost(rig.driver.storeFile("audio_0.oq")), "");
}

// A crash after the message went to the service, before its answer was
// taken: the queue's files as they were then, in a new engine, send it
// again. The service cannot tell a copy (its protocol has no message id),
// so the copy must be the same request: the item kept the picture as it is
// on the server, under the uid of its upload, and the message names it
// again without a second upload. The clock is held, so the two documents
// differ only in the envelope's seq, which counts the requests since the
// start. The service holds its answer to the message until the queue's
// files are copied.
TEST(VXLClientComposeSend, AMessageSentAgainAfterACrashIsTheSameRequest)
{
    namespace fs = std::filesystem;
    TempDeviceRoot root;
    auto first = std::make_unique<ComposeRig>(&root);
    ASSERT_TRUE(first->startDemo("mm-msg-xfer"));
    const std::string log = first->log;
    ASSERT_TRUE(first->selectPhonePicture());
    ASSERT_EQ(first->submit(false), 0);
    const COutboundSender& sender = first->driver.client()->getOutboundSender();
    ASSERT_TRUE(first->driver.followSockets(
        [&] { return sender.sendStep() == COutboundSender::kSendingToService; }, 20000));
    const fs::path folder = fs::path(first->driver.storeFile("state.oq")).parent_path();
    const fs::path crashed = root.hostPath("crashed");
    fs::create_directories(crashed);
    const char* const queueFiles[] = {"state.oq", "item_0.oq"};
    for (const char* file : queueFiles)
        fs::copy_file(folder / file, crashed / file);
    first->releaseHeld();
    ASSERT_TRUE(first->driver.followSockets([&] { return first->queue().count() == 0; }, 20000));

    // The documents of the service's requests of a kind, in order.
    const auto received = [&](const char* kind) {
        std::vector<std::string> documents;
        for (const std::string& line : testFileLines(log)) {
            if (line.rfind("request ", 0) == 0 && holds(line, std::string("request=") + kind + " "))
                documents.push_back(
                    readHost(log + "." + std::to_string(std::atoi(line.c_str() + 8)) + ".xml"));
        }
        return documents;
    };
    ASSERT_EQ(received("mm-msg-xfer").size(), 1u);
    const std::string sent = received("mm-msg-xfer")[0];
    ASSERT_TRUE(holds(compact(sent), "<field fid=\"pics\"><li>U77</li></field>")) << sent;

    ComposeRig second(&root);
    second.takeService(*first);
    first.reset();
    for (const char* file : queueFiles)
        fs::copy_file(crashed / file, folder / file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(second.startEngine(false));
    ASSERT_TRUE(second.driver.followSockets([&] { return second.queue().count() == 0; }, 20000))
        << readHost(log);
    EXPECT_EQ(received("media-xfer").size(), 1u) << "the picture was uploaded again";
    ASSERT_EQ(received("mm-msg-xfer").size(), 2u);
    const auto withoutSeq = [](std::string document) {
        const std::size_t at = document.find(" seq=\"");
        const std::size_t end = at == std::string::npos ? at : document.find('"', at + 6);
        return end == std::string::npos ? document : document.erase(at, end + 1 - at);
    };
    EXPECT_EQ(withoutSeq(received("mm-msg-xfer")[1]), withoutSeq(sent));
}
