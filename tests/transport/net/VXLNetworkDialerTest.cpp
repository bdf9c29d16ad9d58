/*
 * Drives the network dialer through a job-tree driver whose clock the tests move by hand. Connect
 * and close requests are posted from a trace job, and each answer is read back from that job's
 * record. Connects go either to a loopback server over the real platform factory, or to a scripted
 * factory that decides when the platform's connect answers, so retries, the shared time-out,
 * cancel and stop can be counted in driven milliseconds. The fixture's connect and close helpers
 * each post one request, step timers until it is no longer busy and return the result it carried,
 * so tests can chain requests in order. Socket and packet-data lifetimes are checked through the
 * factories' live counts.
 */
#include "engine/transport/net/VXLNetworkDialer.h"

#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/transport/net/VXLCloseRequest.h"
#include "engine/transport/net/VXLConnectRequest.h"
#include "engine/transport/net/VXLHttpSettings.h"
#include "engine/transport/net/VXLNetworkConnection.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/RefusedPort.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/transport/NetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A dialer and a requester under a driven clock, over the real platform
// factory or a scripted one.
struct DialerFixture {
    // The dialer is given the address of settings, which is declared before it and so built first;
    // the failure cases change dataTrafficOff after construction and expect the dialer to see it.
    explicit DialerFixture(CVXLPlatformFactory* factory)
        : dialer(factory, &settings)
    {
        driver.attach(&dialer);
        driver.attach(&requester);
        driver.runUntilIdle();
    }

    // Steps, moving the clock from deadline to deadline, until done (false
    // when the tree ran out of work first).
    bool runUntil(const std::function<bool()>& done, int maxTimers = 5000)
    {
        // Work that needs no timer runs first, so a request answered without waiting returns true
        // before the clock moves. Each loop turn jumps to the next deadline. When nothing is
        // armed, the result is whatever done() says at that point. The final done() covers the
        // case where maxTimers is used up.
        driver.runUntilIdle();
        for (int i = 0; i < maxTimers && !done(); ++i) {
            if (!driver.runToNextTimer())
                return done();
        }
        return done();
    }
    bool answered(const CVXLEvent& event) { return !event.isBusy(); }
    // The result the reply carried when it reached the requester (finishing
    // a member reply clears it).
    std::int32_t resultOf(const CVXLEvent& event)
    {
        // Scans backwards so the latest record wins: the first test posts one close request twice,
        // and the second close must read the second answer. The i-- > 0 form also stops cleanly on
        // an empty record. -1 means the event never reached the requester.
        for (std::size_t i = requester.events.size(); i-- > 0;) {
            if (requester.events[i] == &event)
                return requester.results[i];
        }
        return -1;
    }

    std::int32_t connect(CVXLConnectRequest& request, std::uint16_t port)
    {
        request.address = htonl(INADDR_LOOPBACK);
        request.port = port;
        requester.post(&dialer, &request);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void; a request left busy fails the test and its result is still read.
        EXPECT_TRUE(runUntil([&] { return answered(request); }));
        return resultOf(request);
    }
    std::int32_t close(CVXLCloseRequest& request, CVXLEventHandler* connection)
    {
        request.connection = connection;
        requester.post(&dialer, &request);
        EXPECT_TRUE(runUntil([&] { return answered(request); }));
        return resultOf(request);
    }

    // Declaration order is construction order: root is built first and destroyed last, and
    // settings exists before the dialer that points at it.
    TempDeviceRoot root;
    JobTreeDriver driver;
    CVXLHttpSettings settings;
    CVXLNetworkDialer dialer;
    TraceJob requester {"requester"};
};

TEST(NetworkDialer, DialsOnceLingersAndHangsUpAfterFifteenSeconds)
{
    CVXLPlatformFactory factory;
    DialerFixture f(&factory);
    LoopbackServer server;
    CVXLConnectRequest first, second;
    // Both connects go to the same server. The first dials and opens a socket; the second finds
    // the packet-data connection up and opens only its own socket, so the dial count stays 1 while
    // two connections are tracked.
    ASSERT_EQ(kResultSucceeded, f.connect(first, server.port()));
    ASSERT_EQ(kResultSucceeded, f.connect(second, server.port()));
    EXPECT_EQ(1u, f.dialer.dialCount()) << "the second connect only opens a socket";
    EXPECT_EQ(2u, f.dialer.connectionCount());
    ASSERT_NE(nullptr, first.connection);
    ASSERT_NE(nullptr, second.connection);
    EXPECT_NE(first.connection, second.connection);
    EXPECT_EQ(3, factory.liveConnections()) << "the packet-data object and two sockets";

    // One close request serves both closes, and resultOf reads its latest answer. Afterwards only
    // the packet-data object is still live.
    CVXLCloseRequest close;
    EXPECT_EQ(kResultSucceeded, f.close(close, first.connection));
    EXPECT_EQ(kResultSucceeded, f.close(close, second.connection));
    EXPECT_EQ(0u, f.dialer.connectionCount());
    EXPECT_EQ(1, factory.liveConnections());

    // Within the linger time the packet-data connection is reused.
    f.driver.advance(CVXLNetworkDialer::kLingerMs - 1);
    CVXLConnectRequest third;
    ASSERT_EQ(kResultSucceeded, f.connect(third, server.port()));
    EXPECT_EQ(1u, f.dialer.dialCount());
    EXPECT_EQ(kResultSucceeded, f.close(close, third.connection));

    // The clock is read after the third close, so an exact kLingerMs gap shows that the linger
    // restarts from the latest release, not from the first one.
    const std::uint32_t releasedAt = f.driver.now();
    ASSERT_TRUE(f.runUntil([&] { return !f.dialer.online(); }));
    EXPECT_EQ(CVXLNetworkDialer::kLingerMs, f.driver.now() - releasedAt);
    CVXLConnectRequest fourth;
    ASSERT_EQ(kResultSucceeded, f.connect(fourth, server.port()));
    EXPECT_EQ(2u, f.dialer.dialCount()) << "after hanging up the next connect dials again";
}

// A loopback connect ends at once and a host name is looked up off the engine
// thread: the answer comes from the host's wait, with no retry delay on the
// driven clock.
TEST(NetworkDialer, ConnectsAtOnceByAddressOrLookedUpName)
{
    // answeredWithinTheStep says whether a single idle pass is enough. An empty name uses the
    // given address and the numeric name is answered in the same pass, while localhost is answered
    // only after its lookup comes back.
    struct Case {
        const char* hostName;
        bool answeredWithinTheStep;
    } cases[] = {
        {"", true},
        {"127.0.0.1", true},
        {"localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostName);
        CVXLPlatformFactory factory;
        DialerFixture f(&factory);
        LoopbackServer server;
        CVXLConnectRequest request;
        request.hostName = c.hostName;
        // A non-empty name leaves the address 0, so success can only come from the name.
        request.address = *c.hostName ? 0 : htonl(INADDR_LOOPBACK);
        request.port = server.port();
        const std::uint32_t start = f.driver.now();
        f.requester.post(&f.dialer, &request);
        f.driver.runUntilIdle();
        EXPECT_EQ(c.answeredWithinTheStep, f.answered(request));
        // Waits on the platform's sockets rather than the driven clock, up to 100 times, each wait
        // followed by a pass of the tree to take in the lookup's answer.
        for (int i = 0; i < 100 && !f.answered(request); ++i) {
            CVXLPlatformConnection::waitForSockets(100);
            f.driver.runUntilIdle();
        }
        ASSERT_TRUE(f.answered(request));
        EXPECT_EQ(kResultSucceeded, f.resultOf(request));
        EXPECT_EQ(0u, f.driver.now() - start) << "no retry delay";
        EXPECT_EQ(1u, f.dialer.connectionCount());
    }
}

TEST(NetworkDialer, ConnectFailuresAnswerWithTheirCodes)
{
    struct Case {
        const char* what;
        const char* deviceConf;
        bool refusedPort;
        bool trafficOff;
        std::int32_t result;
    } cases[] = {
        {"refused port", "", true, false, kResultConnectFailed},
        {"data traffic off", "", false, true, kResultDataTrafficOff},
        {"packet-data refused", "connection = refuse\n", false, false, 9},
    };
    // Every case builds both a loopback server and a refused port and picks one; the chosen port
    // alone makes the refused-port case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLPlatformFactory factory;
        DialerFixture f(&factory);
        // Both the device configuration and dataTrafficOff are set after the fixture exists, so
        // they only need to be in place before the connect is posted.
        f.root.writeDeviceConf(c.deviceConf);
        f.settings.dataTrafficOff = c.trafficOff;
        LoopbackServer server;
        RefusedPort refused;
        const std::uint16_t port = c.refusedPort ? refused.port() : server.port();
        CVXLConnectRequest request;
        EXPECT_EQ(c.result, f.connect(request, port));
        EXPECT_EQ(nullptr, request.connection);
        // Whatever the failure, the request gets no connection and the factory is left with one
        // live object.
        EXPECT_EQ(1, factory.liveConnections()) << "no socket is left behind";
    }
}

// The platform's connect is asked again every 100 ms while it is under way.
TEST(NetworkDialer, RetriesAnUnfinishedConnectAHundredAndFiftyTimes)
{
    // underWay is how many times the scripted connect reports under way before it succeeds. With
    // 4, the first call plus four retries 100 ms apart give 5 calls and 400 ms. With kForever, the
    // first call plus 150 retries give 151 calls, and 150 gaps of 100 ms give 15000 ms before the
    // failure.
    struct Case {
        int underWay;
        std::int32_t result;
        std::uint32_t elapsedMs;
        int connectCalls;
    } cases[] = {
        {4, kResultSucceeded, 400, 5},
        {ScriptedConnection::kForever, kResultConnectFailed, 15000, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underWay);
        ScriptedFactory factory;
        factory.script.underWay = c.underWay;
        DialerFixture f(&factory);
        CVXLConnectRequest request;
        const std::uint32_t start = f.driver.now();
        EXPECT_EQ(c.result, f.connect(request, 80));
        EXPECT_EQ(c.elapsedMs, f.driver.now() - start);
        EXPECT_EQ(c.connectCalls, factory.connectCalls);
        // A success leaves one more live object than a failure; retryCount is back at 0 either
        // way.
        EXPECT_EQ(c.result == kResultSucceeded ? 2 : 1, factory.live());
        EXPECT_EQ(0u, f.dialer.retryCount());
    }
}

TEST(NetworkDialer, AConnectThatNeverAnswersTimesOutAndItsSocketIsClosed)
{
    ScriptedFactory factory;
    // A silent script never answers the connect, so only the connect time-out can end it, exactly
    // kConnectTimeoutMs after the post.
    factory.script.silent = true;
    DialerFixture f(&factory);
    CVXLConnectRequest request;
    const std::uint32_t start = f.driver.now();
    EXPECT_EQ(kResultTimedOut, f.connect(request, 80));
    EXPECT_EQ(CVXLNetworkDialer::kConnectTimeoutMs, f.driver.now() - start);
    // Counted after a further idle pass, so work still queued when the answer arrived has run.
    f.driver.runUntilIdle();
    EXPECT_EQ(1, factory.live()) << "the timed-out socket is destroyed";
}

// A platform whose connect says "under way" only after 100 s each time: the
// retries share the one connect time-out, which ends the request 120 s after
// its first attempt rather than at the last of its retries.
TEST(NetworkDialer, RetriesOfASlowConnectKeepItsOneTimeOut)
{
    constexpr std::uint32_t kAnswerEveryMs = 100000;
    ScriptedFactory factory;
    factory.script.silent = true;
    DialerFixture f(&factory);
    CVXLConnectRequest request;
    request.port = 80;
    const std::uint32_t start = f.driver.now();
    f.requester.post(&f.dialer, &request);
    f.driver.runUntilIdle();
    std::uint32_t answerAt = start + kAnswerEveryMs;
    // Each turn either runs the dialer's next timer, when it is due no later than the next
    // scripted answer, or jumps the clock to that answer and makes the held connect report under
    // way. Trace: the first attempt is held from 0. At 100 s it reports under way and the retry
    // 100 ms later is held again. The next answer would be due at 200 s, but the one time-out
    // fires at 120 s, so there are two connect calls.
    for (int i = 0; i < 2000 && !f.answered(request); ++i) {
        // answerAt - now is unsigned but never wraps, because a timer only runs when it is due no
        // later than answerAt, so the clock never passes it.
        if (f.driver.nextTimeout() <= answerAt - f.driver.now()) {
            f.driver.runToNextTimer();
            continue;
        }
        f.driver.advance(answerAt - f.driver.now());
        ASSERT_NE(nullptr, factory.last->heldConnect);
        factory.last->heldConnect->call(kPlatformConnectUnderWay);
        f.driver.runUntilIdle();
        answerAt += kAnswerEveryMs;
    }
    ASSERT_TRUE(f.answered(request));
    EXPECT_EQ(kResultTimedOut, f.resultOf(request));
    EXPECT_EQ(CVXLNetworkDialer::kConnectTimeoutMs, f.driver.now() - start);
    EXPECT_EQ(2, factory.connectCalls) << "the first attempt and one retry";
    f.driver.runUntilIdle();
    EXPECT_EQ(1, factory.live()) << "the timed-out socket is destroyed";
}

// A cancel (the requester ends its traffic) or a stop while the connect is
// under way answers the request with 24 and closes the socket.
TEST(NetworkDialer, CancelOrStopWhileConnectingAnswersCancelled)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "cancel");
        ScriptedFactory factory;
        factory.script.underWay = ScriptedConnection::kForever;
        DialerFixture f(&factory);
        CVXLConnectRequest request;
        request.port = 80;
        f.requester.post(&f.dialer, &request);
        f.driver.runUntilIdle();
        // Two timer steps carry the request through two of its retry timers, so it is still busy
        // with a connect under way when it is cancelled or stopped.
        f.driver.runToNextTimer();
        f.driver.runToNextTimer();
        ASSERT_TRUE(request.isBusy());
        if (stop)
            f.dialer.stop();
        else
            f.requester.cancelEventsWith(&f.dialer);
        ASSERT_TRUE(f.runUntil([&] { return f.answered(request); }));
        EXPECT_EQ(kResultCancelled, f.resultOf(request));
        // Steps up to 200 more timers with a predicate that never holds, only so the socket's
        // close and destruction can run; the false result is ignored.
        f.runUntil([&] { return false; }, 200);
        EXPECT_EQ(1, factory.live()) << "the socket is closed and destroyed";
        // Only a stop leaves the dialer finished; after a cancel it is not.
        EXPECT_EQ(stop, f.dialer.runState() == kHandlerFinished);
    }
}

// A close request for a connection that is not (or no longer) the dialer's
// has nothing to release and is answered at once, in whichever state takes
// requests; the packet-data connection keeps lingering.
TEST(NetworkDialer, ACloseOfAConnectionThatIsNotOursIsAnsweredAtOnce)
{
    struct Case {
        const char* what;
        bool connectFirst;
        bool online;
    } cases[] = {
        {"offline, nothing ever connected", false, false},
        {"lingering, the connection already closed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLPlatformFactory factory;
        DialerFixture f(&factory);
        LoopbackServer server;
        // nullptr stands for a connection never handed out. In the second case the pointer is to a
        // connection already closed, and it is only passed, never dereferenced.
        CVXLEventHandler* stale = nullptr;
        if (c.connectFirst) {
            CVXLConnectRequest request;
            ASSERT_EQ(kResultSucceeded, f.connect(request, server.port()));
            stale = request.connection;
            CVXLCloseRequest first;
            ASSERT_EQ(kResultSucceeded, f.close(first, stale));
        }
        CVXLCloseRequest again;
        again.connection = stale;
        f.requester.post(&f.dialer, &again);
        // A single idle pass, with no timer run, is what answered at once means here.
        f.driver.runUntilIdle();
        ASSERT_TRUE(f.answered(again));
        EXPECT_EQ(kResultSucceeded, f.resultOf(again));
        // online holds only in the lingering case, so the stray close did not end the linger.
        EXPECT_EQ(c.online, f.dialer.online());
        EXPECT_EQ(0u, f.dialer.connectionCount());
    }
}

TEST(NetworkDialer, StopReleasesEveryConnectionThenHangsUpThenAnswers)
{
    CVXLPlatformFactory factory;
    DialerFixture f(&factory);
    LoopbackServer server;
    CVXLConnectRequest first, second;
    ASSERT_EQ(kResultSucceeded, f.connect(first, server.port()));
    ASSERT_EQ(kResultSucceeded, f.connect(second, server.port()));
    // Stopped with two connections open and the line up. The run ends when the dialer reports
    // finished, by which point both sockets are gone and it is offline.
    f.dialer.stop();
    ASSERT_TRUE(f.runUntil([&] { return f.dialer.runState() == kHandlerFinished; }));
    EXPECT_EQ(0u, f.dialer.connectionCount());
    EXPECT_FALSE(f.dialer.online());
    EXPECT_EQ(1, factory.liveConnections()) << "only the packet-data object, released with the dialer";
}

} // namespace
