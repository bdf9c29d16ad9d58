/*
 * Runs the HTTP job through a locally started squid proxy to a test peer. The fixture starts the
 * peer and then the proxy. Each test drives a request through the fixture `f` with the proxy's URI
 * and checks the result code, the HTTP status and the delivered body. Bodies are compared with
 * `proxyPattern`, and the proxy's access log is inspected for the proxy user name. The keep-alive
 * test drives the fixture's clock instead of waiting, and counts dialled connections and created
 * sockets around the keep-alive limit.
 */
#include "engine/core/jobs/VXLResultCodes.h"
#include "tests/support/HttpTestPeer.h"
#include "tests/support/SquidProxy.h"
#include "tests/transport/HttpJobFixture.h"

#include <gtest/gtest.h>

// The HTTP job through a real squid on 127.0.0.1 to tests/peers/http_peer.py:
// absolute-URI request lines and Basic proxy authentication with the NAI as
// the user name.

namespace {

// Builds a string of exactly n characters by repeating the ten digits. For example, n = 12 gives
// "012345678901", and n = 0 gives an empty string. The tests expect the peer's `/bytes` and
// `/chunked` bodies and the echoed POST bodies to equal this pattern.
std::string proxyPattern(std::size_t n)
{
    std::string text;
    // The loop may overshoot by up to nine characters, so the `substr` below trims it. For
    // example, n = 25 builds 30 characters and keeps 25.
    while (text.size() < n)
        text += "0123456789";
    return text.substr(0, n);
}

class HttpJobProxy : public ::testing::Test {
protected:
    // The squid tool is required before anything is started. An ASSERT failing here ends the test
    // before its body runs, and a failed proxy start prints `squid.error()`.
    void SetUp() override
    {
        TESSEL_REQUIRE_TOOL(testToolSquid());
        ASSERT_TRUE(peer.start());
        ASSERT_TRUE(squid.start()) << squid.error();
    }
    // The no-argument URI is used for the accepted cases; the wrong-password test builds its own
    // URI with explicit credentials.
    std::string proxy() const { return squid.proxyUri(); }

    HttpTestPeer peer;
    SquidProxy squid;
    // Owns the job under test together with its driver, dialer and socket factory, which the tests
    // read directly.
    HttpJobFixture f;
};

TEST_F(HttpJobProxy, RepliesByLengthAndInChunksArriveWithTheNaiAccepted)
{
    struct Case {
        const char* path;
        std::size_t length;
    } cases[] = {{"/bytes/30000", 30000}, {"/chunked/12345", 12345}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The trace names the path, so a failure shows which framing, length or chunked, went
        // wrong.
        const Exchange e = f.run(CVXLHttpRequest::kGet, peer.url(c.path), proxy());
        EXPECT_EQ(kResultSucceeded, e.result);
        EXPECT_EQ(200, e.status);
        EXPECT_EQ(proxyPattern(c.length), e.body);
    }
    // The proxy logged the requests under the NAI, with the absolute URI.
    const auto fetches = squid.accessLogLines(peer.url("/bytes/30000"), 1);
    const std::string log = squid.accessLog();
    // The user name must appear somewhere in the access log. The preceding lookup must also have
    // found at least one line for the 30000-byte fetch.
    EXPECT_NE(std::string::npos, log.find(std::string(SquidProxy::kUser))) << log;
    EXPECT_FALSE(fetches.empty()) << log;
}

TEST_F(HttpJobProxy, AWrongPasswordGets407)
{
    const Exchange e
        = f.run(CVXLHttpRequest::kGet, peer.url("/bytes/10"), squid.proxyUri(SquidProxy::kUser, "wrong"));
    // The job reports transport success: a 407 arrives as an ordinary reply whose status is left
    // to the caller.
    EXPECT_EQ(kResultSucceeded, e.result) << "the job does not judge the status";
    EXPECT_EQ(407, e.status);
    // The check expects `header()` to yield "<absent>" for a missing header, so any other value
    // means the proxy sent a challenge.
    EXPECT_NE("<absent>", e.header("Proxy-Authenticate"));
}

TEST_F(HttpJobProxy, PostsByLengthAndChunkedReachThePeerWhole)
{
    const std::string body = proxyPattern(20000);
    // The 20000-byte body goes in two parts of 8000 and 12000, announced by the content length set
    // before pumping.
    f.setParts({body.substr(0, 8000), body.substr(8000)});
    CVXLHttpRequest& byLength = f.start(CVXLHttpRequest::kPost, peer.url("/echo"), proxy());
    byLength.setContentLength(20000);
    // Pumps until the request is no longer busy. A false return means the pump gave up, and the
    // ASSERT stops the test.
    ASSERT_TRUE(f.pump([&] { return !byLength.isBusy(); }));
    EXPECT_EQ(kResultSucceeded, f.current.result);
    EXPECT_EQ(200, f.current.status);
    ASSERT_GE(f.current.body.size(), body.size());
    // Only the tail is compared: the echo may carry more than the body, so its last 20000 bytes
    // must equal the body sent.
    EXPECT_EQ(body, f.current.body.substr(f.current.body.size() - body.size()));

    // With no content length the parts go chunked. The trailing empty part ends the chunked body,
    // as in the script test's chunked POST row.
    f.setParts({body.substr(0, 5000), body.substr(5000), ""});
    const Exchange e = f.run(CVXLHttpRequest::kPost, peer.url("/echo"), proxy());
    EXPECT_EQ(kResultSucceeded, e.result);
    EXPECT_EQ(200, e.status);
    ASSERT_GE(e.body.size(), body.size());
    EXPECT_EQ(body, e.body.substr(e.body.size() - body.size()));
}

// On a driven clock: a kept connection is reused 12,999 ms later and given
// back 13,000 ms after the last exchange.
TEST_F(HttpJobProxy, AKeptConnectionLivesThirteenSeconds)
{
    const std::uint32_t keep = CVXLHttpRequest::kFlagKeepConnection;
    Exchange e = f.run(CVXLHttpRequest::kGet, peer.url("/bytes/100"), proxy(), keep);
    ASSERT_EQ(kResultSucceeded, e.result);
    ASSERT_EQ(1u, f.dialer.connectionCount());
    // The socket count after the first exchange is the baseline for the reuse and re-dial checks.
    const int sockets = f.factory.created;

    // One millisecond short of the keep-alive limit, so the kept connection is still usable.
    f.driver.advance(CHTTPv2Job::kKeepAliveMs - 1);
    e = f.run(CVXLHttpRequest::kGet, peer.url("/chunked/100"), proxy(), keep);
    EXPECT_EQ(kResultSucceeded, e.result);
    EXPECT_EQ(proxyPattern(100), e.body);
    // An unchanged socket count shows the second request went over the kept connection.
    EXPECT_EQ(sockets, f.factory.created) << "no new socket within 13 s";
    EXPECT_TRUE(f.job.isIn(&CHTTPv2Job::KeptAlive));

    // The limit runs again from the second exchange: 12,999 ms later the connection is still
    // counted as open.
    f.driver.advance(CHTTPv2Job::kKeepAliveMs - 1);
    f.driver.runUntilIdle();
    EXPECT_EQ(1u, f.dialer.connectionCount());
    // The final millisecond reaches the limit, so the job closes the connection and returns to
    // Idle.
    f.driver.advance(1);
    f.driver.runUntilIdle();
    EXPECT_TRUE(f.job.isIn(&CHTTPv2Job::Idle));
    EXPECT_EQ(0u, f.dialer.connectionCount());

    e = f.run(CVXLHttpRequest::kGet, peer.url("/bytes/10"), proxy(), keep);
    EXPECT_EQ(kResultSucceeded, e.result);
    // Exactly one new socket is created for the third request once the kept connection is gone.
    EXPECT_EQ(sockets + 1, f.factory.created) << "after 13 s a new connection is made";
}

} // namespace
