#include "engine/core/base/VXLLog.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/platform/VXLPlatformStatus.h"
#include "tests/support/ScriptedNetwork.h"
#include "tests/transport/HttpJobFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

// The HTTP job against peers that misbehave, on the scripted network and the
// driven clock: each row is one exchange, with the result it must end in,
// when (driven ms) it must have ended, and what the requester got. Whatever
// the result, the job ends idle with every connection closed, nothing held
// and no timer armed, and a failed body is never reported complete.

namespace {

using Net = ScriptedNetwork;
using namespace std::string_literals;

constexpr std::uint32_t kReadSize = 65536;
constexpr std::uint64_t kHundredMegabytes = 100ull * 1024 * 1024;
constexpr std::uint32_t kWindow = CHTTPv2Job::kLowSpeedWindowMs;
// A slow phone link.
constexpr std::uint32_t kSlowLinkBytesPerSecond = 2048;
constexpr std::uint32_t kThreeHundredKilobytes = 300 * 1024;
// Enough rounds for a body read 64 KB at a time and for a trickle.
constexpr int kMaxRounds = 100000;

const std::string kGetX = "GET /x HTTP/1.1\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string kByLength300K = "HTTP/1.1 200 OK\r\nContent-Length: 307200\r\n\r\n";
// What of kByLength300K's body comes in the first 90 s of a slow link.
const std::size_t kNinetySecondsOfBody = 90 * kSlowLinkBytesPerSecond - kByLength300K.size();

// How a POST body's length reaches the job.
enum class Length { Set, HeaderOnly, None };

struct Row {
    std::string what;
    std::vector<Net::Step> script;
    std::int32_t result;
    std::uint32_t endsAt; // driven ms
    int status = 0; // 0: the requester never saw a head
    std::uint64_t bodyBytes = 0;
    std::string proxy = "";
    std::string header = ""; // "Name: value" the request carries
    std::vector<std::string> parts = {}; // a POST body by length, as the requester hands it out
    std::uint32_t maxExchangeMs = 0; // the settings' bound of a reply of unknown length
    std::string logged = ""; // what the engine log must say
    std::uint32_t announced = 0; // the reply length the request announces
    Length length = Length::Set; // for a POST body (None: sent in chunks)
};

// Dialled and sent, then the reads, then the job's close.
std::vector<Net::Step> opened(std::vector<Net::Step> reads)
{
    std::vector<Net::Step> steps = {Net::dial("a.example:80"), Net::write(kGetX)};
    steps.insert(steps.end(), reads.begin(), reads.end());
    steps.push_back(Net::close());
    return steps;
}

// The bytes one at a time, `pause` driven ms apart after `from`, as many as
// come before `until`; the read after them waits.
std::vector<Net::Step> trickled(
    const std::string& bytes, std::uint32_t pause, std::uint32_t from = 0, std::uint32_t until = kWindow)
{
    std::vector<Net::Step> steps;
    for (std::size_t i = 0; i < bytes.size() && from + (i + 1) * pause < until; ++i)
        steps.push_back(Net::read(bytes.substr(i, 1), from + static_cast<std::uint32_t>(i + 1) * pause));
    steps.push_back(Net::stall());
    return steps;
}

// The bytes `perSecond` at a time, one read at the end of each driven second.
std::vector<Net::Step> atRate(const std::string& bytes, std::uint32_t perSecond)
{
    std::vector<Net::Step> steps;
    for (std::size_t i = 0; i * perSecond < bytes.size(); ++i)
        steps.push_back(
            Net::read(bytes.substr(i * perSecond, perSecond), static_cast<std::uint32_t>(i + 1) * 1000));
    return steps;
}

// A trickle of 1.5 KB a minute: 25 bytes at the end of every driven second
// before `until`, each read made by `read`; then the peer waits.
std::vector<Net::Step> steadyTrickle(const std::function<std::string(std::string)>& read, std::uint32_t until)
{
    std::vector<Net::Step> steps;
    for (std::uint32_t at = 1000; at < until; at += 1000)
        steps.push_back(Net::read(read(std::string(25, 'x')), at));
    steps.push_back(Net::stall());
    return steps;
}

// The total bound of an exchange whose reply is `length` bytes long.
constexpr std::uint32_t boundOf(std::uint32_t length)
{
    return CHTTPv2Job::kTotalBaseMs + length * 1000ull / CHTTPv2Job::kSlowestBytesPerSecond;
}

// When the last of `bytes` has come at `perSecond` (atRate), in driven ms.
std::uint32_t endOfRate(const std::string& bytes, std::uint32_t perSecond)
{
    return static_cast<std::uint32_t>((bytes.size() + perSecond - 1) / perSecond * 1000);
}

// `body` in chunks of `size` bytes, the last one empty.
std::string chunked(const std::string& body, std::size_t size)
{
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string chunk = body.substr(at, size);
        std::ostringstream line;
        line << std::hex << chunk.size() << "\r\n";
        out += line.str() + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// 300 KB in the parts a slow link takes each second.
std::vector<std::string> slowUpload()
{
    return std::vector<std::string>(
        kThreeHundredKilobytes / kSlowLinkBytesPerSecond, std::string(kSlowLinkBytesPerSecond, 'u'));
}

// `count` parts of 1 KB, and the empty part that ends a body sent in chunks.
std::vector<std::string> kilobyteParts(std::size_t count, bool inChunks)
{
    std::vector<std::string> parts(count, std::string(1024, 'u'));
    if (inChunks)
        parts.push_back("");
    return parts;
}

// A POST whose parts the peer takes one a driven second, each as it is or
// in a chunk of its own; then a short reply.
std::vector<Net::Step> uploadedEachSecond(const std::vector<std::string>& parts, bool inChunks)
{
    std::vector<Net::Step> steps = {Net::dial("a.example:80"), Net::write("POST /x HTTP/1.1\r\n")};
    std::uint32_t at = 0;
    for (const std::string& part : parts) {
        if (!inChunks) {
            steps.push_back(Net::write(part, at += 1000));
        } else if (part.empty()) {
            steps.push_back(Net::write("0\r\n\r\n"));
        } else {
            steps.push_back(Net::write("400\r\n"));
            steps.push_back(Net::write(part + "\r\n", at += 1000));
        }
    }
    steps.push_back(Net::read("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    steps.push_back(Net::close());
    return steps;
}

std::vector<Net::Step> joined(std::vector<Net::Step> first, const std::vector<Net::Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string headWithHeaders(int count)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-Field-" + std::to_string(i) + ": value\r\n";
    return head + "Content-Length: 2\r\n\r\nok";
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Outcome {
    Exchange exchange;
    std::uint32_t endedAt = 0;
    std::string leftOver;
};

struct FaultyPeer : HttpJobAndRequester {
    FaultyPeer()
    {
        attach(network.dialer());
        readSize = kReadSize;
        keepBody = false;
    }

    // Runs everything that can run now, however many steps it takes, so
    // that the clock moves only when the tree waits for it.
    void settle()
    {
        while (driver.runUntilIdle(100000) >= 100000) { }
    }

    Outcome run(const Row& row)
    {
        network.setScript(row.script);
        settings.maxExchangeMs = row.maxExchangeMs;
        const std::uint32_t start = driver.now();
        const std::int32_t method = row.parts.empty() ? CVXLHttpRequest::kGet : CVXLHttpRequest::kPost;
        CVXLHttpRequest& request = this->start(method, "http://a.example/x", row.proxy);
        request.setExpectedReplyLength(row.announced);
        if (!row.parts.empty()) {
            setParts(row.parts);
            std::uint32_t length = 0;
            for (const std::string& part : row.parts)
                length += static_cast<std::uint32_t>(part.size());
            if (row.length == Length::Set)
                request.setContentLength(length);
            else if (row.length == Length::HeaderOnly)
                request.setHeader("Content-Length", CVXLString(std::to_string(length).c_str()));
        }
        if (!row.header.empty()) {
            const std::size_t colon = row.header.find(':');
            request.setHeader(CVXLString(row.header.substr(0, colon).c_str()),
                CVXLString(row.header.substr(colon + 2).c_str()));
        }
        settle();
        for (int round = 0; round < kMaxRounds && current.result == -1 && driver.runToNextTimer(); ++round)
            settle();
        Outcome out;
        out.exchange = current;
        out.endedAt = driver.now() - start;
        out.leftOver = network.mismatches();
        if (!network.allUsed())
            out.leftOver += "script not used up\n";
        if (!job.isIn(&CHTTPv2Job::Idle))
            out.leftOver += "job not idle\n";
        if (network.openConnections() != 0)
            out.leftOver += "a connection left open\n";
        if (network.heldRequests() != 0)
            out.leftOver += "a request left with the network\n";
        if (driver.nextTimeout() != kNoDeadline)
            out.leftOver += "a timer left armed\n";
        return out;
    }

    ScriptedNetwork network {driver};
};

TEST(HttpJobFaults, EachFaultEndsInItsResultInBoundedTimeLeavingNothingOpen)
{
    const std::string kSlowChunked300K = kChunked + chunked(std::string(kThreeHundredKilobytes, 'x'), 4096);
    const Row rows[] = {
        {"the proxy refuses the connection", {Net::fail(kResultConnectFailed)}, kResultConnectFailed, 0, 0, 0,
            "http://proxy.example:3128"},
        {"407 for wrong proxy credentials: the requester judges the status",
            {Net::dial("proxy.example:3128"), Net::write("GET http://a.example/x HTTP/1.1\r\n"),
                Net::read(
                    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                    "Content-Length: 6\r\n\r\ndenied"),
                Net::close()},
            kResultSucceeded, 0, 407, 6, "http://someone:wrong@proxy.example:3128"},
        // A cut reply is a broken exchange, not a connection that is down (17).
        {"truncated by length",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"), Net::peerClose(30)}),
            kResultTransactionFailed, 30, 200, 5},
        {"truncated in chunks", opened({Net::read(kChunked + "5\r\nhello\r\n"), Net::peerClose(30)}),
            kResultTransactionFailed, 30, 200, 5},
        {"truncated inside the head",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Le"), Net::peerClose(30)}),
            kResultTransactionFailed, 30},
        // Trickles that pass every window end at the exchange's total bound.
        {"100 KB promised, trickled at 1.5 KB a minute",
            opened(joined({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 102400\r\n\r\n")},
                steadyTrickle([](std::string bytes) { return bytes; }, boundOf(102400)))),
            kResultTimedOut, boundOf(102400), 200, (boundOf(102400) / 1000 - 1) * 25, "", "", {}, 0,
            "total bound passed"},
        {"chunks that never end, 1.5 KB a minute: the settings' bound",
            opened(joined({Net::read(kChunked)},
                steadyTrickle([](std::string bytes) { return "19\r\n" + bytes + "\r\n"; }, 300000))),
            kResultTimedOut, 300000, 200, 299 * 25, "", "", {}, 300000, "total bound passed"},
        // An upload's bound counts its body, however its length is given; one
        // in chunks has the bound of a reply of unknown length.
        {"150 KB POSTed at 1 KB/s, its length only in a header",
            uploadedEachSecond(kilobyteParts(150, false), false), kResultSucceeded, 150000, 200, 2, "", "",
            kilobyteParts(150, false), 0, "", 0, Length::HeaderOnly},
        {"150 KB POSTed in chunks at 1 KB/s", uploadedEachSecond(kilobyteParts(150, true), true),
            kResultSucceeded, 150000, 200, 2, "", "", kilobyteParts(150, true), 0, "", 0, Length::None},
        // A reply of unknown length whose size was announced before (a
        // notification's message size) has the time that size takes, when
        // that is longer than the settings' bound; a known length rules.
        {"300 KB announced, in chunks at 300 B/s: past the settings' bound, within its own",
            opened(atRate(kSlowChunked300K, 300)), kResultSucceeded, endOfRate(kSlowChunked300K, 300), 200,
            kThreeHundredKilobytes, "", "", {}, 0, "", kThreeHundredKilobytes},
        {"300 KB announced, chunks that never end at 1.5 KB a minute: its own bound",
            opened(joined({Net::read(kChunked)},
                steadyTrickle([](std::string bytes) { return "19\r\n" + bytes + "\r\n"; },
                    boundOf(kThreeHundredKilobytes)))),
            kResultTimedOut, boundOf(kThreeHundredKilobytes), 200,
            (boundOf(kThreeHundredKilobytes) / 1000 - 1) * 25, "", "", {}, 0,
            "(bound " + std::to_string(boundOf(kThreeHundredKilobytes)) + " ms)", kThreeHundredKilobytes},
        {"1 KB announced, chunks that never end: the settings' bound",
            opened(joined({Net::read(kChunked)},
                steadyTrickle([](std::string bytes) { return "19\r\n" + bytes + "\r\n"; },
                    CHTTPv2Job::kDefaultMaxExchangeMs))),
            kResultTimedOut, CHTTPv2Job::kDefaultMaxExchangeMs, 200,
            (CHTTPv2Job::kDefaultMaxExchangeMs / 1000 - 1) * 25, "", "", {}, 0,
            "(bound " + std::to_string(CHTTPv2Job::kDefaultMaxExchangeMs) + " ms)", 1024},
        {"300 KB announced, 100 KB by length trickled: the length's bound",
            opened(joined({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 102400\r\n\r\n")},
                steadyTrickle([](std::string bytes) { return bytes; }, boundOf(102400)))),
            kResultTimedOut, boundOf(102400), 200, (boundOf(102400) / 1000 - 1) * 25, "", "", {}, 0,
            "(bound " + std::to_string(boundOf(102400)) + " ms)", kThreeHundredKilobytes},
        {"twice the length that comes, then nothing",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n\r\n" + std::string(1024, 'x')),
                Net::stall()}),
            kResultTimedOut, 2 * kWindow, 200, 1024, "", "", {}, 0, "fewer than 1024 bytes"},
        {"the connection fails mid-body",
            opened({Net::read(kChunked + "a\r\nhello"), Net::fail(kResultTimedOut, 20)}), kResultTimedOut, 20,
            200, 5},
        {"100 MB by length, read and handed on part by part",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n"),
                Net::readRepeated('x', kHundredMegabytes)}),
            kResultSucceeded, 0, 200, kHundredMegabytes},
        {"3000 header lines", opened({Net::read(headWithHeaders(3000))}), kResultSucceeded, 0, 200, 2},
        // Refused with the first read that takes the head past its limit.
        {"header lines past the head limit",
            opened({Net::read(headWithHeaders(5000).substr(
                0, CVXLHttpResponseReader::kMaxHeadLength + CHTTPv2Job::kHeadReadSize))}),
            kResultMalformed, 0},
        {"a body trickling a byte a second would end after 100 s",
            opened(joined({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")},
                trickled(std::string(100, 'x'), 1000))),
            kResultTimedOut, kWindow, 200, kWindow / 1000 - 1},
        {"a head trickling a byte every 1.5 s",
            opened(trickled("HTTP/1.1 200 OK\r\nServer: slow\r\nContent-Length: 5\r\n\r\nhello", 1500)),
            kResultTimedOut, kWindow},
        {"interim heads back to back, never a final one",
            opened({Net::read(repeated("HTTP/1.1 100 Continue\r\n\r\n", CHTTPv2Job::kMaxInterimHeads + 1))}),
            kResultMalformed, 0},
        {"an interim head every 5 s, never a final one", opened([] {
             std::vector<Net::Step> steps;
             for (std::uint32_t at = 5000; at < kWindow; at += 5000)
                 steps.push_back(Net::read("HTTP/1.1 102 Processing\r\n\r\n", at));
             steps.push_back(Net::stall());
             return steps;
         }()),
            kResultTimedOut, kWindow},
        // A slow link takes minutes, but every window moves far more than the
        // least: reads of 2 KB a second, the last one at 151 s.
        {"300 KB by length at 2 KB/s",
            opened(atRate(kByLength300K + std::string(kThreeHundredKilobytes, 'x'), kSlowLinkBytesPerSecond)),
            kResultSucceeded, 151000, 200, kThreeHundredKilobytes},
        {"300 KB in chunks at 2 KB/s",
            opened(atRate(
                kChunked + chunked(std::string(kThreeHundredKilobytes, 'x'), 4096), kSlowLinkBytesPerSecond)),
            kResultSucceeded, 151000, 200, kThreeHundredKilobytes},
        // Nothing is received for minutes: what is sent keeps it going.
        {"a POST body of 300 KB sent at 2 KB/s",
            [] {
                std::vector<Net::Step> steps
                    = {Net::dial("a.example:80"), Net::write("POST /x HTTP/1.1\r\n")};
                const std::vector<std::string> parts = slowUpload();
                for (std::size_t i = 0; i < parts.size(); ++i)
                    steps.push_back(Net::write(parts[i], static_cast<std::uint32_t>(i + 1) * 1000));
                steps.push_back(Net::read("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
                steps.push_back(Net::close());
                return steps;
            }(),
            kResultSucceeded, 150000, 200, 2, "", "", slowUpload()},
        // The window to 120 s still holds 30 s of the link; the one to 180 s
        // only the trickle, which has brought 89 bytes from 91 s on.
        {"2 KB/s for 90 s, then a byte a second",
            opened(joined(
                atRate(kByLength300K + std::string(kNinetySecondsOfBody, 'x'), kSlowLinkBytesPerSecond),
                trickled(std::string(kWindow, 'x'), 1000, 90000, 3 * kWindow))),
            kResultTimedOut, 3 * kWindow, 200, kNinetySecondsOfBody + 89},
        {"the most interim heads, then the final one",
            opened({Net::read(repeated("HTTP/1.1 100 Continue\r\n\r\n", CHTTPv2Job::kMaxInterimHeads)
                + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}),
            kResultSucceeded, 0, 200, 2},
        {"a chunk size of nine digits", opened({Net::read(kChunked + "100000000\r\n")}), kResultMalformed, 0,
            200},
        {"a chunk size that is not hex", opened({Net::read(kChunked + "-5\r\nhello\r\n0\r\n\r\n")}),
            kResultMalformed, 0, 200},
        {"a chunk size line of blanks only", opened({Net::read(kChunked + " \r\nhello\r\n")}),
            kResultMalformed, 0, 200},
        {"chunk data longer than its size", opened({Net::read(kChunked + "3\r\nhello\r\n0\r\n\r\n")}),
            kResultMalformed, 0, 200, 3},
        {"Content-Length and chunks: the chunks are the body",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "5\r\nhello\r\n5\r\nworld\r\n0\r\n\r\n")}),
            kResultSucceeded, 0, 200, 10},
        {"a coding we did not ask for in front of chunked",
            opened({Net::read(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")}),
            kResultMalformed, 0},
        {"an unknown coding is not read by the length beside it",
            opened(
                {Net::read("HTTP/1.1 200 OK\r\nTransfer-Encoding: x-odd\r\nContent-Length: 5\r\n\r\nhello")}),
            kResultMalformed, 0},
        {"chunked, then another coding on a second line",
            opened({Net::read(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n")}),
            kResultMalformed, 0},
        {"a status of two digits", opened({Net::read("HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n")}),
            kResultMalformed, 0},
        {"a status of four digits", opened({Net::read("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n")}),
            kResultMalformed, 0},
        {"a status run into its reason", opened({Net::read("HTTP/1.1 200OK\r\nContent-Length: 0\r\n\r\n")}),
            kResultMalformed, 0},
        {"major version 2", opened({Net::read("HTTP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n")}),
            kResultMalformed, 0},
        {"bare LF ends the head, the size lines and the trailer",
            opened({Net::read(
                "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n5;x=1\nworld\n0\nX: y\n\n")}),
            kResultSucceeded, 0, 200, 10},
        {"a NUL in a trailer field", opened({Net::read(kChunked + "5\r\nhello\r\n0\r\nX: a\0b\r\n\r\n"s)}),
            kResultMalformed, 0, 200, 5},
        {"a trailer line without a name", opened({Net::read(kChunked + "0\r\n: y\r\n\r\n")}),
            kResultMalformed, 0, 200},
        // More than the framing announced: the surplus is read, dropped and
        // logged, and the body is what the framing says.
        {"9 bytes past a length of 5",
            opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), Net::read("hello123456789")}),
            kResultSucceeded, 0, 200, 5, "", "", {}, 0, "HTTP reply input dropped: 9 bytes"},
        {"bytes past the last chunk", opened({Net::read(kChunked + "5\r\nhello\r\n0\r\n\r\nstray")}),
            kResultSucceeded, 0, 200, 5, "", "", {}, 0, "HTTP reply input dropped: 5 bytes"},
        {"bytes past a length of 0", opened({Net::read("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nstray")}),
            kResultSucceeded, 0, 200, 0, "", "", {}, 0, "HTTP reply input dropped: 5 bytes"},
        {"a CR LF in a request header: nothing is dialled or sent", {}, kResultMalformed, 0, 0, 0, "",
            "X-Note: a\r\nHost: elsewhere.example"},
        {"a bare LF in a request header", {}, kResultMalformed, 0, 0, 0, "", "X-Note: a\nb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FaultyPeer peer;
        const Outcome out = peer.run(row);
        EXPECT_EQ(row.result, out.exchange.result);
        EXPECT_EQ(row.endsAt, out.endedAt);
        EXPECT_EQ(row.status, out.exchange.status);
        EXPECT_EQ(row.bodyBytes, out.exchange.bodyBytes);
        EXPECT_EQ("", out.leftOver);
        // Memory stays bounded: the job holds no more than one read.
        EXPECT_LE(out.exchange.largestPart, kReadSize);
        if (row.result != kResultSucceeded) {
            EXPECT_FALSE(out.exchange.finalPart);
        }
        // The log says why a broken exchange ended.
        CVXLLog::flush();
        const std::string log = peer.root.readFile("log/engine.log");
        if (row.result == kResultTransactionFailed) {
            EXPECT_NE(log.find("HTTP reply cut short"), std::string::npos) << log;
        }
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    }
}

} // namespace
