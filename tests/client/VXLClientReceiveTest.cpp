#include "engine/client/VXLClient.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/platform/VXLPlatform.h"
#include "engine/core/platform/VXLPlatformConnection.h"
#include "engine/core/settings/VXLConfigItem.h"
#include "tests/support/EngineDriver.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/MmsRelayPeer.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/PushPortFile.h"
#include "tests/support/SquidProxy.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestProcess.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// The whole engine receiving a pushed notification: the relay's datagram on
// the push port of device.conf, the push queue, the inbound manager through
// a real squid to tests/peers/mms_relay.py, and the message store, read back
// by tests/peers/msgstore.py; and the same engine killed with SIGKILL while
// it receives, then started again.

namespace {

const std::string kPeers = TESSEL_SOURCE_DIR "/tests/peers/";
const char kQueueFile[] = "Application Data/Tessel/state.wq";

// Every engine here binds a push port the system picks.
const char kPickedPushPort[] = "push.port = 0\n";

// Creates and starts the engine with the relay's MMS URL, the proxy and the
// user, and runs it past the start's wait for the push queue's load (on the
// driven clock).
bool startEngine(
    EngineDriver& driver, const std::string& mmsUrl, const std::string& proxyUri, const char* user)
{
    if (!driver.create())
        return false;
    CVXLClient& client = *driver.client();
    client.settings().setConfigString(kCfgMmscUri, mmsUrl.c_str());
    client.settings().setConfigString(kCfgProxyUri, proxyUri.c_str());
    client.settings().setConfigString(kCfgUserIdentity, user);
    if (!driver.startUp())
        return false;
    for (int i = 0; i < 100 && client.pushTimerArmed(); ++i)
        driver.runToNextTimer();
    return true;
}

// Starts the engine as startEngine does on a device.conf whose push port
// the system picks, and gives the port it bound.
void startPushEngine(EngineDriver& driver, const std::string& mmsUrl, const std::string& proxyUri,
    const char* user, std::uint16_t* pushPort)
{
    driver.root().writeDeviceConf(kPickedPushPort);
    ASSERT_TRUE(startEngine(driver, mmsUrl, proxyUri, user));
    *pushPort = driver.client()->getWapPushSource().boundPort();
    ASSERT_NE(*pushPort, 0);
}

// The relay pushes the notification of `location` to the push port.
TestCommandResult relayPush(std::uint16_t pushPort, const std::string& tid, const std::string& location)
{
    return testRunCommand(testPython() + " '" + kPeers + "mms_relay.py' push " + std::to_string(pushPort)
        + " " + tid + " --location '" + location + "'");
}

// A real squid and the relay behind it.
struct ReceivePeers {
    SquidProxy squid;
    MmsRelayPeer relay;

    void start()
    {
        ASSERT_TRUE(squid.start()) << squid.error();
        ASSERT_TRUE(relay.start());
    }
};

// The image's size: a part read into memory, and one several read windows
// long that the store copies from the received file.
class VXLClientReceive : public ::testing::TestWithParam<int> { };

TEST_P(VXLClientReceive, APushedNotificationIsFetchedThroughSquidStoredAndAcknowledged)
{
    const std::string size = std::to_string(GetParam());
    TESSEL_REQUIRE_TOOL(testToolSquid());
    TESSEL_REQUIRE_TOOL(testToolTshark());
    ReceivePeers peers;
    ASSERT_NO_FATAL_FAILURE(peers.start());
    SquidProxy& squid = peers.squid;
    MmsRelayPeer& relay = peers.relay;

    EngineDriver driver;
    std::uint16_t pushPort = 0;
    ASSERT_NO_FATAL_FAILURE(
        startPushEngine(driver, relay.url("/mms"), squid.proxyUri(), SquidProxy::kUser, &pushPort));
    CVXLClient& client = *driver.client();
    ASSERT_TRUE(client.getWapPushQueue().isLoaded());
    ASSERT_FALSE(client.pushTimerArmed());

    // The relay pushes the notification of a message with an image part.
    const TestCommandResult pushed = relayPush(pushPort, "T-5", relay.url("/msg/R5?size=" + size));
    ASSERT_EQ(pushed.status, 0) << pushed.output;

    CMessageStoreManager& store = client.getMessageStoreManager();
    const auto stored = [&] {
        return store.boxCount(0) == 1 && !client.pushInProgress() && client.getWapPushQueue().count() == 0;
    };
    ASSERT_TRUE(driver.followRealTime(stored, 30000)) << relay.log();
    driver.runUntilIdle();

    // The preview and the retrieval, then the notification response.
    const std::vector<std::string> requests = testLines(relay.log());
    ASSERT_EQ(requests.size(), 3u) << relay.log();
    EXPECT_NE(requests[0].find("GET /msg/R5?size=" + size + "&thumbnail=true"), std::string::npos)
        << requests[0];
    EXPECT_NE(requests[1].find("GET /msg/R5?size=" + size + " "), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("POST /mms type=83 tid=T-5"), std::string::npos) << requests[2];
    const std::string oracle = mmstest::oracleText(relay.savedBody(3));
    EXPECT_NE(oracle.find("header X-Mms-Message-Type: 0x83"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("header X-Mms-Transaction-ID: T-5"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("header Status: 0x81"), std::string::npos) << oracle;

    // squid served both GETs under the NAI.
    const auto gets = squid.accessLogLines("GET " + relay.url("/msg/R5"), 2);
    EXPECT_EQ(gets.size(), 2u) << squid.accessLog();
    for (const std::string& line : gets)
        EXPECT_NE(line.find(SquidProxy::kUser), std::string::npos) << line;

    // Python reads the stored message: each part the relay served is one
    // segment's body, byte for byte.
    CVXLString folder;
    ASSERT_TRUE(platformHostPath(client.getMessageStore()->folder(), &folder));
    const std::string file = std::string(folder.c_str()) + "/" + store.boxIdAt(0, 0).c_str();
    const TestCommandResult segments
        = testRunCommand(testPython() + " '" + kPeers + "msgstore.py' segments '" + file + "'");
    ASSERT_EQ(segments.status, 0) << segments.output;
    const TestCommandResult served
        = testRunCommand(testPython() + " -c \"import sys; sys.path.insert(0, '" + kPeers
            + "'); import mms_relay as r; print(r.SMIL.hex()); print(r.TEXT.hex());"
              " print(r.big_part("
            + size + ")[-" + size + ":].hex())\"");
    ASSERT_EQ(served.status, 0) << served.output;
    const std::vector<std::string> parts = testLines(served.output);
    ASSERT_EQ(parts.size(), 3u);
    for (const std::string& part : parts)
        EXPECT_NE(segments.output.find("\"" + part + "\""), std::string::npos) << part.substr(
            0, 40) << "\n" << segments.output.substr(0, 2000);

    // The push queue popped the notification: its file holds no item.
    EXPECT_EQ(driver.root().readFile(kQueueFile), std::string("\x02\x00\x00\x00\x00", 5));
}

INSTANTIATE_TEST_SUITE_P(ImageSizes, VXLClientReceive, ::testing::Values(3000, 120000));

// The relay answers the whole message's retrieval with a status after its
// preview. A 4xx that will answer the same again gives the push up at once,
// logged, its preview kept as what arrived; one that may pass later (a
// time-out, "too many requests") keeps it for its retry, as a 5xx does.
TEST(VXLClientReceiveRetry, AWholeFetchRefusedForGoodIsGivenUpAtOnce)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    ReceivePeers peers;
    ASSERT_NO_FATAL_FAILURE(peers.start());
    MmsRelayPeer& relay = peers.relay;
    const struct {
        int status;
        bool givenUp;
    } cases[] = {{404, true}, {400, true}, {408, false}, {429, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EngineDriver driver;
        std::uint16_t pushPort = 0;
        ASSERT_NO_FATAL_FAILURE(
            startPushEngine(driver, relay.url("/mms"), peers.squid.proxyUri(), SquidProxy::kUser, &pushPort));
        CVXLClient& client = *driver.client();

        const std::string path = "/msg/R8?fail=" + std::to_string(c.status) + "&size=3000";
        const TestCommandResult pushed = relayPush(pushPort, "T-8", relay.url(path));
        ASSERT_EQ(pushed.status, 0) << pushed.output;

        // The preview and the retrieval of this row's location.
        const auto requests = [&] {
            std::vector<std::string> mine;
            for (const std::string& line : testLines(relay.log())) {
                if (line.find("GET " + path) != std::string::npos)
                    mine.push_back(line);
            }
            return mine;
        };
        // The clock is held: nothing waits out a retry time meanwhile.
        const auto answered = [&] { return requests().size() == 2 && !client.pushInProgress(); };
        ASSERT_TRUE(driver.followSockets(answered, 30000)) << relay.log();
        driver.runUntilIdle();
        EXPECT_EQ(client.getWapPushQueue().count(), c.givenUp ? 0u : 1u);
        EXPECT_EQ(client.pushTimerArmed(), !c.givenUp);
        EXPECT_EQ(client.getMessageStoreManager().boxCount(0), 1u);
        const std::string log = driver.root().readFile("log/engine.log");
        EXPECT_EQ(log.find("was refused (" + std::to_string(c.status) + ")") != std::string::npos, c.givenUp)
            << log;
        EXPECT_NE(requests().at(1).find("GET " + path + " "), std::string::npos) << requests().at(1);
    }
}

// The relay fails the whole message once after its preview: the push is
// answered with the failure and stays queued, the Client tries it again
// two minutes later, and the retry goes on from the stored preview: one
// preview fetched and stored, the message stored once, acknowledged once.
TEST(VXLClientReceiveRetry, AWholeFetchThatFailsAfterItsPreviewIsTriedAgainFromThePreview)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    ReceivePeers peers;
    ASSERT_NO_FATAL_FAILURE(peers.start());
    MmsRelayPeer& relay = peers.relay;
    EngineDriver driver;
    std::uint16_t pushPort = 0;
    ASSERT_NO_FATAL_FAILURE(
        startPushEngine(driver, relay.url("/mms"), peers.squid.proxyUri(), SquidProxy::kUser, &pushPort));
    CVXLClient& client = *driver.client();

    const std::string path = "/msg/R7?failonce=1&size=3000";
    const TestCommandResult pushed = relayPush(pushPort, "T-7", relay.url(path));
    ASSERT_EQ(pushed.status, 0) << pushed.output;

    // The first attempt: the preview is stored, the whole message is not.
    CMessageStoreManager& store = client.getMessageStoreManager();
    const auto failedOnce = [&] {
        return testLines(relay.log()).size() == 2 && !client.pushInProgress() && client.pushTimerArmed();
    };
    ASSERT_TRUE(driver.followRealTime(failedOnce, 30000)) << relay.log();
    EXPECT_EQ(client.getWapPushQueue().count(), 1u);
    EXPECT_EQ(store.boxCount(0), 1u);

    // Two minutes later the retry.
    for (int i = 0; i < 130 && client.pushTimerArmed(); ++i) {
        driver.advance(1000);
        driver.runUntilIdle();
    }
    ASSERT_FALSE(client.pushTimerArmed());
    const auto stored = [&] { return !client.pushInProgress() && client.getWapPushQueue().count() == 0; };
    ASSERT_TRUE(driver.followRealTime(stored, 30000)) << relay.log();
    driver.runUntilIdle();

    const std::vector<std::string> requests = testLines(relay.log());
    ASSERT_EQ(requests.size(), 4u) << relay.log();
    EXPECT_NE(requests[0].find("GET " + path + "&thumbnail=true"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("GET " + path + " "), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("GET " + path + " "), std::string::npos) << requests[2];
    EXPECT_NE(requests[3].find("POST /mms type=83 tid=T-7"), std::string::npos) << requests[3];
    ASSERT_EQ(store.boxCount(0), 1u);

    // The one stored message holds the relay's image part whole.
    CVXLString folder;
    ASSERT_TRUE(platformHostPath(client.getMessageStore()->folder(), &folder));
    const std::string file = std::string(folder.c_str()) + "/" + store.boxIdAt(0, 0).c_str();
    const TestCommandResult segments
        = testRunCommand(testPython() + " '" + kPeers + "msgstore.py' segments '" + file + "'");
    ASSERT_EQ(segments.status, 0) << segments.output;
    const TestCommandResult served = testRunCommand(testPython() + " -c \"import sys; sys.path.insert(0, '"
        + kPeers + "'); import mms_relay as r; print(r.big_part(3000)[-3000:].hex())\"");
    ASSERT_EQ(served.status, 0) << served.output;
    EXPECT_NE(segments.output.find("\"" + testLines(served.output).at(0) + "\""), std::string::npos)
        << segments.output.substr(0, 2000);
    EXPECT_EQ(driver.root().readFile(kQueueFile), std::string("\x02\x00\x00\x00\x00", 5));
}

// The child engine: argv is the relay's MMS URL, the proxy URI and the user.
// It prints "ready FOLDER" (the message store's host folder) once the push
// queue is loaded and the push port bound, then runs until it is killed.
TESSEL_TEST_CHILD(receiveEngine)
{
    if (argc != 3)
        return 2;
    const char* rootPath = std::getenv("TESSEL_ROOT");
    if (rootPath == nullptr)
        return 2;
    TempDeviceRoot root {std::string(rootPath)};
    EngineDriver driver(&root);
    // The clock runs on across a restart, as a device's does. Started again
    // at the same second, a run's stored messages could get ids older than
    // an earlier run's, and a push back after a kill looks for its preview
    // among the newest ids only: it would be stored a second time.
    driver.clock().epochSeconds = static_cast<std::uint32_t>(std::time(nullptr));
    if (!startEngine(driver, argv[0], argv[1], argv[2]))
        return 3;
    CVXLClient& client = *driver.client();
    const auto ready = [&] {
        return client.getWapPushQueue().isLoaded() && !client.pushTimerArmed()
            && client.getWapPushSource().boundPort() != 0;
    };
    if (!driver.followRealTime(ready, 10000))
        return 5;
    CVXLString folder;
    if (!platformHostPath(client.getMessageStore()->folder(), &folder))
        return 6;
    std::printf("ready %s\n", folder.c_str());
    std::fflush(stdout);
    driver.followRealTime([] { return false; }, 120000);
    return 0;
}

// Polls a condition on files the child writes; the child works in real time,
// so this wait is real (bounded).
template <class Condition> bool waitFor(Condition condition, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Sends datagrams to a port on 127.0.0.1 from a socket of the test's own.
class DatagramSender {
public:
    explicit DatagramSender(std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~DatagramSender() { ::close(fd_); }
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;

    bool send(const std::string& datagram)
    {
        return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                   sizeof to_)
            == static_cast<ssize_t>(datagram.size());
    }

private:
    int fd_;
    sockaddr_in to_ {};
};

// The relay's datagram announcing `location`, as bytes.
std::string relayDatagram(const std::string& location, const std::string& tid)
{
    const TestCommandResult made = testRunCommand(testPython() + " -c \"import sys; sys.path.insert(0, '"
        + kPeers + "'); import mms_relay as r; print(r.wsp_push(1, r.notification_ind('" + location + "', '"
        + tid + "')).hex())\"");
    const std::vector<std::string> lines = testLines(made.output);
    std::string bytes;
    for (std::size_t i = 0; !lines.empty() && i + 1 < lines[0].size(); i += 2)
        bytes += static_cast<char>(std::stoi(lines[0].substr(i, 2), nullptr, 16));
    return bytes;
}

// The WSP push header the relay writes: transaction, push, headers length
// 3, the MMS content type and the application id.
constexpr std::size_t kWspHeader = 6;

// A valid notification mutated so that it can never be fetched: cut and
// followed by bytes that are no field code nor a text's end, a field the
// notification requires given a code no field has, or a value length that
// runs past the end.
std::string mutated(const std::string& datagram, std::mt19937& random)
{
    std::string out = datagram;
    const std::size_t body = datagram.size() - kWspHeader;
    switch (random() % 3) {
    case 0: {
        out.resize(kWspHeader + random() % body);
        for (std::size_t n = random() % 12; n > 0; --n)
            out += static_cast<char>(0x20 + random() % 0x5f);
        break;
    }
    case 1: {
        // Message type, transaction, size and location codes.
        const char required[] = {'\x8c', '\x98', '\x8e', '\x83'};
        const char code = required[random() % 4];
        const std::size_t at = out.find(code, kWspHeader);
        if (at != std::string::npos)
            out[at] = static_cast<char>(0xc0 + random() % 0x40);
        break;
    }
    default: {
        // The expiry's value length.
        const std::size_t at = out.find('\x88', kWspHeader);
        out.replace(at + 1, 1, std::string("\x1f\x7f", 2));
        break;
    }
    }
    return out;
}

// Sends the datagrams in bursts of `burst`, each followed by one wait of the
// host on the sockets (the burst is there by then) and a run of the engine.
void sendInBursts(
    EngineDriver& driver, std::uint16_t port, const std::vector<std::string>& datagrams, std::size_t burst)
{
    DatagramSender sender(port);
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        ASSERT_TRUE(sender.send(datagrams[i])) << i;
        if ((i + 1) % burst == 0 || i + 1 == datagrams.size()) {
            CVXLPlatformConnection::waitForSockets(1000);
            driver.runUntilIdle();
        }
    }
}

// A flood of every prefix of a valid push and of pushes whose notification
// was mutated, then one valid push: each bad one is refused at the door (so
// none fills the queue), the valid one is fetched and stored at once, and
// the queue file a restart loads holds nothing refused.
TEST(VXLClientPushFlood, BadPushesAreRefusedAndTheNextValidOneIsFetched)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    ReceivePeers peers;
    ASSERT_NO_FATAL_FAILURE(peers.start());
    TempDeviceRoot root;
    const std::string emptyQueue("\x02\x00\x00\x00\x00", 5);
    {
        EngineDriver driver(&root);
        std::uint16_t pushPort = 0;
        ASSERT_NO_FATAL_FAILURE(startPushEngine(
            driver, peers.relay.url("/mms"), peers.squid.proxyUri(), SquidProxy::kUser, &pushPort));
        CVXLClient& client = *driver.client();
        const std::string valid = relayDatagram(peers.relay.url("/msg/BAD"), "T-BAD");
        ASSERT_GT(valid.size(), kWspHeader + 40);
        std::vector<std::string> flood;
        for (std::size_t n = 0; n < valid.size(); ++n)
            flood.push_back(valid.substr(0, n));
        std::mt19937 random(46);
        for (int i = 0; i < 400; ++i)
            flood.push_back(mutated(valid, random));
        ASSERT_NO_FATAL_FAILURE(sendInBursts(driver, pushPort, flood, 50));
        EXPECT_EQ(client.getWapPushSource().refused(), flood.size());
        EXPECT_EQ(client.getWapPushSource().taken(), 0u);
        EXPECT_EQ(client.getWapPushQueue().count(), 0u);

        const std::string good = relayDatagram(peers.relay.url("/msg/GOOD"), "T-GOOD");
        ASSERT_NO_FATAL_FAILURE(sendInBursts(driver, pushPort, {good}, 1));
        CMessageStoreManager& store = client.getMessageStoreManager();
        const auto stored = [&] {
            return store.boxCount(0) == 1 && !client.pushInProgress()
                && client.getWapPushQueue().count() == 0;
        };
        ASSERT_TRUE(driver.followRealTime(stored, 30000)) << peers.relay.log();
        const std::vector<std::string> requests = testLines(peers.relay.log());
        ASSERT_EQ(requests.size(), 3u) << peers.relay.log();
        for (const std::string& request : requests)
            EXPECT_EQ(request.find("BAD"), std::string::npos) << request;
        EXPECT_NE(requests[2].find("POST /mms type=83 tid=T-GOOD"), std::string::npos) << requests[2];
        ASSERT_TRUE(driver.shutDown());
    }
    EXPECT_EQ(root.readFile(kQueueFile), emptyQueue);
    EngineDriver again(&root);
    ASSERT_TRUE(startEngine(again, peers.relay.url("/mms"), peers.squid.proxyUri(), SquidProxy::kUser));
    EXPECT_TRUE(again.client()->getWapPushQueue().isLoaded());
    EXPECT_EQ(again.client()->getWapPushQueue().count(), 0u);
    EXPECT_EQ(again.client()->getMessageStoreManager().boxCount(0), 1u);
}

// Random datagrams, half of them behind a valid WSP push header: every one
// refused and logged, nothing queued, and the engine's memory stays where
// it was.
TEST(VXLClientPushFlood, RandomDatagramsAreRefusedLoggedAndHoldNoMemory)
{
    EngineDriver driver;
    std::uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(startPushEngine(driver, "http://127.0.0.1:9/mms", "", "", &port));
    CVXLClient& client = *driver.client();
    std::mt19937 random(3000);
    const auto datagrams = [&](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            std::string bytes = i % 2 ? std::string("\x01\x06\x03\xbe\xaf\x84", kWspHeader) : std::string();
            for (std::size_t k = random() % 600; k > 0; --k)
                bytes += static_cast<char>(random());
            out.push_back(bytes);
        }
        return out;
    };
    // A first round settles what the engine allocates once.
    ASSERT_NO_FATAL_FAILURE(sendInBursts(driver, port, datagrams(200), 100));
    const long before = testResidentKilobytes();
    ASSERT_NO_FATAL_FAILURE(sendInBursts(driver, port, datagrams(3000), 100));
    const long after = testResidentKilobytes();
    testExpectRiseBelow(before, after, 4096);
    EXPECT_EQ(client.getWapPushSource().refused(), 3200u);
    EXPECT_EQ(client.getWapPushSource().taken(), 0u);
    EXPECT_EQ(client.getWapPushQueue().count(), 0u);
    CVXLLog::flush();
    EXPECT_EQ(count(driver.root().readFile("log/engine.log"), "push source: a datagram of"), 3200u);
    EXPECT_EQ(driver.root().readFile(kQueueFile), "");
}

// The relay's datagrams announcing each location (with transaction T-n for
// the n-th), from one run of the peer.
std::vector<std::string> relayDatagrams(const std::vector<std::string>& locations)
{
    std::string list;
    for (const std::string& location : locations)
        list += "'" + location + "',";
    const TestCommandResult made
        = testRunCommand(testPython() + " -c \"import sys; sys.path.insert(0, '" + kPeers
            + "'); import mms_relay as r; [print(r.wsp_push(1, r.notification_ind(l, 'T-%d' % n)).hex()) "
            + "for n, l in enumerate([" + list + "])]\"");
    std::vector<std::string> datagrams;
    for (const std::string& line : testLines(made.output)) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2)
            bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        datagrams.push_back(bytes);
    }
    return datagrams;
}

// 25 notifications that cannot be fetched, then a real one, on the driven
// clock held still: the real one is fetched, stored and acknowledged on its
// first try, with no timer run out, whatever holds the others. A location
// the relay refuses (400) or that names no host is given up at once and
// logged; one whose port is closed waits its own retry time, the bound of
// the queue kept by dropping the failed ones beyond it.
TEST(VXLClientPushHoldBack, UnfetchablePushesNeverHoldBackTheNextOne)
{
    struct Case {
        const char* what;
        std::string location; // %s: the relay's URL
        std::size_t requests; // what the relay received
        std::uint32_t waiting; // unfetchable ones held after the real one is stored
        const char* logged;
    };
    const Case cases[] = {
        // The queue's bound with the real one gone.
        {"a closed port", "http://127.0.0.1:9/msg/C", 3, CWapPushQueue::kMaxItems - 1,
            "push queue: full, a push tried 1 times dropped for a new one"},
        {"refused by the relay", "%s/status/400", 25 + 3, 0, "was refused (400): its notification dropped"},
        {"no host", "http:///msg/C", 3, 0, "whose location no request can reach dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MmsRelayPeer relay;
        ASSERT_TRUE(relay.start());
        EngineDriver driver;
        std::uint16_t pushPort = 0;
        ASSERT_NO_FATAL_FAILURE(startPushEngine(driver, relay.url("/mms"), "", "", &pushPort));
        CVXLClient& client = *driver.client();
        std::string location = c.location;
        if (const std::size_t at = location.find("%s"); at != std::string::npos)
            location.replace(at, 2, relay.url(""));
        std::vector<std::string> locations(25, location);
        locations.push_back(relay.url("/msg/REAL"));
        const std::vector<std::string> datagrams = relayDatagrams(locations);
        ASSERT_EQ(datagrams.size(), 26u);
        ASSERT_NO_FATAL_FAILURE(sendInBursts(driver, pushPort, datagrams, 26));
        EXPECT_EQ(client.getWapPushSource().taken(), 26u);

        CMessageStoreManager& store = client.getMessageStoreManager();
        const auto acknowledged
            = [&] { return store.boxCount(0) == 1 && testLines(relay.log()).size() >= c.requests; };
        ASSERT_TRUE(driver.followSockets(acknowledged, 60000)) << relay.log();
        const auto settled = [&] { return !client.pushInProgress(); };
        ASSERT_TRUE(driver.followSockets(settled, 60000));
        EXPECT_EQ(testLines(relay.log()).size(), c.requests) << relay.log();
        std::vector<std::string> real;
        for (const std::string& line : testLines(relay.log())) {
            if (line.find("REAL") != std::string::npos || line.find("tid=T-25") != std::string::npos)
                real.push_back(line);
        }
        ASSERT_EQ(real.size(), 3u) << relay.log();
        EXPECT_NE(real[0].find("GET /msg/REAL?thumbnail=true"), std::string::npos) << real[0];
        EXPECT_NE(real[2].find("POST /mms type=83 tid=T-25"), std::string::npos) << real[2];
        EXPECT_EQ(client.getWapPushQueue().count(), c.waiting);
        if (c.waiting) {
            // Each failed once, at the time the clock is held at.
            EXPECT_TRUE(client.pushTimerArmed());
            EXPECT_EQ(client.getWapPushQueue().peekHead()->attempts, 1u);
        }
        CVXLLog::flush();
        EXPECT_NE(driver.root().readFile("log/engine.log").find(c.logged), std::string::npos)
            << driver.root().readFile("log/engine.log");
    }
}

TEST(VXLClientReceiveCrash, KillsDuringReceivesLeaveEveryMessageStoredExactlyOnce)
{
    TESSEL_REQUIRE_TOOL(testToolSquid());
    ReceivePeers peers;
    ASSERT_NO_FATAL_FAILURE(peers.start());
    SquidProxy& squid = peers.squid;
    MmsRelayPeer& relay = peers.relay;

    TempDeviceRoot root;
    root.writeDeviceConf(kPickedPushPort);
    const std::string output = root.hostPath("child.out");
    const std::vector<std::string> child = {testChildProgram(), testChildFlag("receiveEngine"),
        relay.url("/mms"), squid.proxyUri(), SquidProxy::kUser};
    const std::string emptyQueue("\x02\x00\x00\x00\x00", 5);

    std::string folder;
    // Each child binds a port of its own, which it writes before "ready".
    std::uint16_t pushPort = 0;
    int started = 0;
    // Starts the child and waits for its "ready" line.
    const auto start = [&]() -> pid_t {
        const pid_t pid = testSpawn(child, output);
        ++started;
        const bool ready = waitFor(
            [&] { return count(root.readFile("child.out"), "ready ") == std::size_t(started); }, 20000);
        if (!ready) {
            testStopProcess(pid, 1000);
            return -1;
        }
        const std::string text = root.readFile("child.out");
        const std::size_t at = text.rfind("ready ");
        folder = text.substr(at + 6, text.find('\n', at) - at - 6);
        pushPort = testPushPort(root);
        return pid;
    };
    // No file yet, or one that holds no item.
    const auto drained = [&] {
        const std::string queue = root.readFile(kQueueFile);
        return queue.empty() || queue == emptyQueue;
    };

    // The relay answers each retrieval a second late, longer than any wait
    // before a kill, so every kill falls before a round's second message is
    // in; the first comes in near the later kills.
    std::mt19937 random(20261210);
    std::vector<std::string> pushed;
    int interrupted = 0;
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = start();
        ASSERT_GT(pid, 0) << "round " << round << ": " << root.readFile("child.out");
        ASSERT_NE(pushPort, 0) << "round " << round;
        // What an earlier kill left is processed first, so no notification is
        // at the head through two kills (the queue would drop it).
        ASSERT_TRUE(waitFor(drained, 30000)) << "round " << round << "\n" << relay.log();
        for (int k = 0; k < 2; ++k) {
            const std::string id = "R" + std::to_string(round) + "x" + std::to_string(k);
            const TestCommandResult sent
                = relayPush(pushPort, "T-" + id, relay.url("/msg/" + id + "?size=60000&late=1000"));
            ASSERT_EQ(sent.status, 0) << sent.output;
            // Taken: in the queue file, or already fetched.
            ASSERT_TRUE(waitFor(
                [&] {
                    return root.readFile(kQueueFile).find("/msg/" + id) != std::string::npos
                        || relay.log().find("/msg/" + id) != std::string::npos;
                },
                10000))
                << id;
            pushed.push_back(id);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 900));
        if (!drained())
            ++interrupted;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    // Most kills fell while notifications were still being received.
    EXPECT_GE(interrupted, 3);

    // A last run takes what is left, then stops.
    const pid_t last = start();
    ASSERT_GT(last, 0) << root.readFile("child.out");
    ASSERT_TRUE(waitFor(drained, 30000)) << relay.log();
    testStopProcess(last, 5000);

    // Python reads the store: each pushed message's id in exactly one stored
    // message, and nothing else in the inbox.
    const TestCommandResult store
        = testRunCommand(testPython() + " '" + kPeers + "msgstore.py' store-read '" + folder + "'");
    ASSERT_EQ(store.status, 0) << store.output;
    std::map<std::string, int> seen;
    std::size_t inbox = 0;
    const std::size_t listStart = store.output.find("[[");
    const std::size_t listEnd = store.output.find(']', listStart);
    ASSERT_NE(listStart, std::string::npos) << store.output;
    const std::string inboxList = store.output.substr(listStart + 2, listEnd - listStart - 2);
    for (std::size_t at = inboxList.find('"'); at != std::string::npos; at = inboxList.find('"', at + 1)) {
        const std::size_t end = inboxList.find('"', at + 1);
        const std::string id = inboxList.substr(at + 1, end - at - 1);
        at = end;
        ++inbox;
        const TestCommandResult segments = testRunCommand(
            testPython() + " '" + kPeers + "msgstore.py' segments '" + folder + "/" + id + "'");
        ASSERT_EQ(segments.status, 0) << id << ": " << segments.output;
        for (const std::string& message : pushed)
            if (segments.output.find("relay-msg-" + message + "\"") != std::string::npos)
                ++seen[message];
    }
    for (const std::string& message : pushed)
        EXPECT_EQ(seen[message], 1) << message << "\n" << store.output;
    EXPECT_EQ(inbox, pushed.size()) << store.output;
}

} // namespace
