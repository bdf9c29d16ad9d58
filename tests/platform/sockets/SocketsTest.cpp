/*
 * Exercises the non-blocking socket wrappers over real loopback connections: connecting, sending
 * and receiving without waiting, a refused connect, a reset peer, name resolution, and a wait that
 * signals keep breaking into. Each client comes from socketOpenTcp and socketSetNonBlocking, so an
 * operation that cannot finish at once returns WouldBlock. pollUntil then waits for the readable,
 * writable or error state that socketPoll reports before the next call. LoopbackServer and
 * RefusedPort supply the peer and the port. The server end is driven with raw recv, send,
 * setsockopt and close, so only the client side goes through the wrappers under test.
 */
#include "platform/sockets/Sockets.h"
#include "tests/support/CaughtSignal.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RefusedPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tessel::sockets {
namespace {

// Held in network byte order, so it compares directly with what socketResolve returns and can be
// handed to socketConnect unchanged.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Polls (bounded by 5 s) until the predicate holds for the socket's state.
template <typename Predicate> bool pollUntil(int s, Predicate predicate)
{
    // 2500 rounds with a 2 ms sleep each give the 5 s bound. A round in which socketPoll fails
    // counts the same as one where the predicate is not yet true.
    for (int i = 0; i < 2500; ++i) {
        SocketPoll state;
        if (socketPoll(s, &state) && predicate(state))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Returning false instead of waiting on leaves the caller's EXPECT or ASSERT to report the
    // time-out.
    return false;
}

// Starts a connect and waits for the socket to turn writable, which is when a non-blocking connect
// has finished. socketConnectError of 0 then shows that it succeeded. The checks are EXPECT
// because an ASSERT cannot appear in a function that returns a value.
int connectedClient(LoopbackServer& listener)
{
    int s = socketOpenTcp();
    EXPECT_TRUE(socketSetNonBlocking(s));
    SocketIo started = socketConnect(s, kLoopback, htons(listener.port()));
    // Over loopback the connect may finish at once (Done) or still be under way (WouldBlock), so
    // either is accepted.
    EXPECT_TRUE(started == SocketIo::WouldBlock || started == SocketIo::Done);
    EXPECT_TRUE(pollUntil(s, [](const SocketPoll& p) { return p.writable; }));
    EXPECT_EQ(socketConnectError(s), 0);
    return s;
}

TEST(Sockets, ConnectSendAndReceiveOverLoopbackWithoutWaiting)
{
    LoopbackServer listener;
    int client = connectedClient(listener);
    int server = listener.acceptSocket();
    ASSERT_GE(server, 0);

    char buffer[64];
    // Starting at 99 shows that socketReceive sets the count to 0 on WouldBlock rather than
    // leaving it untouched.
    std::size_t count = 99;
    EXPECT_EQ(socketReceive(client, buffer, sizeof buffer, &count), SocketIo::WouldBlock)
        << "no data yet is not a close";
    EXPECT_EQ(count, 0u);

    std::size_t sent = 0;
    ASSERT_EQ(socketSend(client, "GET / HTTP/1.1\r\n", 16, &sent), SocketIo::Done);
    EXPECT_EQ(sent, 16u);
    // Plain recv on the accepted socket confirms that all 16 bytes crossed.
    EXPECT_EQ(::recv(server, buffer, sizeof buffer, 0), 16);

    ASSERT_EQ(::send(server, "HTTP/1.1 200 OK\r\n", 17, 0), 17);
    ASSERT_TRUE(pollUntil(client, [](const SocketPoll& p) { return p.readable; }));
    // A 5-byte buffer takes only "HTTP/". The next call gets the other 12 of the 17 bytes, so a
    // short read leaves the rest queued.
    EXPECT_EQ(socketReceive(client, buffer, 5, &count), SocketIo::Done);
    EXPECT_EQ(std::string(buffer, count), "HTTP/");
    EXPECT_EQ(socketReceive(client, buffer, sizeof buffer, &count), SocketIo::Done);
    EXPECT_EQ(std::string(buffer, count), "1.1 200 OK\r\n");

    ::close(server);
    // After the server closes, the client turns readable for the end of the stream. The receive
    // then reports PeerClosed with a count of 0, which is distinct from the WouldBlock of an empty
    // queue.
    ASSERT_TRUE(pollUntil(client, [](const SocketPoll& p) { return p.readable; }));
    EXPECT_EQ(socketReceive(client, buffer, sizeof buffer, &count), SocketIo::PeerClosed);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(socketClose(client));
    // Closing kNoSocket reports false.
    EXPECT_FALSE(socketClose(kNoSocket));
}

TEST(Sockets, ARefusedConnectShowsItsErrorOnceFinished)
{
    RefusedPort refused;
    // RefusedPort yields a port with nothing listening; a port of 0 stops the test here.
    ASSERT_NE(refused.port(), 0);
    const std::uint16_t port = htons(refused.port());

    int s = socketOpenTcp();
    ASSERT_NE(s, kNoSocket);
    ASSERT_TRUE(socketSetNonBlocking(s));
    SocketIo started = socketConnect(s, kLoopback, port);
    // A refusal may show up later through the socket's state or at once from socketConnect, and
    // both paths are accepted.
    if (started == SocketIo::WouldBlock) {
        // A failed connect may be flagged as writable, as an error, or as both, so the wait takes
        // either.
        ASSERT_TRUE(pollUntil(s, [](const SocketPoll& p) { return p.writable || p.error; }));
        EXPECT_NE(socketConnectError(s), 0);
    } else {
        EXPECT_EQ(started, SocketIo::Failed);
    }
    socketClose(s);
}

TEST(Sockets, SendingToAPeerThatHasGoneFailsWithoutASignal)
{
    LoopbackServer listener;
    int client = connectedClient(listener);
    int server = listener.acceptSocket();
    // Linger 0: the close resets the connection.
    linger reset {1, 0};
    ::setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(server);
    // After the reset, the client may show up as in error or as readable.
    ASSERT_TRUE(pollUntil(client, [](const SocketPoll& p) { return p.error || p.readable; }));
    char buffer[8];
    std::size_t count = 0;
    // A reset reads as Failed, which keeps it apart from the PeerClosed of an orderly close.
    EXPECT_EQ(socketReceive(client, buffer, sizeof buffer, &count), SocketIo::Failed)
        << "a reset is no orderly close";

    std::string chunk(4096, 'x');
    SocketIo result = SocketIo::Done;
    // The first sends may still be taken into the local buffer, so up to 100 chunks of 4096 bytes
    // are tried until one fails. A send on a reset connection can raise SIGPIPE, whose default
    // action ends the process, so reaching the check below shows that the wrapper kept the signal
    // from ending it.
    for (int i = 0; i < 100 && result != SocketIo::Failed; ++i) {
        std::size_t sent = 0;
        result = socketSend(client, chunk.data(), chunk.size(), &sent);
    }
    EXPECT_EQ(result, SocketIo::Failed); // and the process is still here
    socketClose(client);
}

TEST(Sockets, ResolvesIPv4NamesAndFormatsDottedAddresses)
{
    EXPECT_EQ(socketResolve("127.0.0.1"), kLoopback);
    EXPECT_EQ(socketResolve("localhost"), kLoopback);
    // Both an empty name and a null pointer resolve to 0.
    EXPECT_EQ(socketResolve(""), 0u);
    EXPECT_EQ(socketResolve(nullptr), 0u);
    EXPECT_EQ(socketDottedAddress(kLoopback), "127.0.0.1");
    // The host-order value goes through htonl first, because socketDottedAddress takes its address
    // in network order just as kLoopback is.
    EXPECT_EQ(socketDottedAddress(htonl(0xC0A80A01)), "192.168.10.1");
}

// A caught signal (the terminal front end's are caught without restarting
// calls) breaks into the wait; the wait goes on for what is left of its
// time, never the whole time again, so signals coming more often than the
// time-out must not keep it waiting.
TEST(Sockets, AWaitBrokenIntoBySignalsStillEndsAtItsTime)
{
    int pair[2];
    // Nothing ever writes to pair[1], so the wait on pair[0] can end only by its time-out.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    TestCaughtSignal signal;
    // The test stops if TestCaughtSignal could not install its handler for kSignal.
    ASSERT_TRUE(signal.installed());

    using Clock = std::chrono::steady_clock;
    constexpr auto kTimeout = std::chrono::milliseconds(200);
    // A signal every 10 ms or more, 300 of them: the storm outlasts the
    // time-out many times over, so a wait that started its time again at
    // each signal ends only with the storm.
    constexpr int kStormSignals = 300;
    // The signals are aimed at this thread, which is the one that waits.
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> waited {false};
    int sent = 0;
    const auto start = Clock::now();
    std::thread signals([&] {
        // The loop stops once waited is set or after kStormSignals. sent is read only after the
        // join, so the count is final when it is checked.
        for (; !waited && sent < kStormSignals; ++sent) {
            ::pthread_kill(waiter, TestCaughtSignal::kSignal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Watches pair[0] with both request flags off. The wait still sets ready when the socket
    // becomes ready.
    SocketWatch watch {pair[0], false, false};
    // A true result with ready still false means that the 200 ms ran out, rather than the wait
    // failing or data arriving.
    const bool ok = socketWaitAny(&watch, 1, static_cast<std::uint32_t>(kTimeout.count()));
    const auto elapsed = Clock::now() - start;
    waited = true;
    signals.join();
    ::close(pair[0]);
    ::close(pair[1]);

    EXPECT_TRUE(ok);
    EXPECT_FALSE(watch.ready);
    // An elapsed time below the time-out would mean a signal ended the wait early.
    EXPECT_GE(elapsed, kTimeout);
    // With at least 10 ms between signals, 300 of them last at least 3 s. Fewer than 300 sent
    // means the wait returned, and waited stopped the thread, while the storm was still going.
    EXPECT_LT(sent, kStormSignals) << "the wait ended while the signals still came";
}

} // namespace
} // namespace tessel::sockets
