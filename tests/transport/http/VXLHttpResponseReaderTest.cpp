/*
 * Tests the reader that turns the bytes of an HTTP response head into a bound response object, fed
 * piece by piece. Each feed appends bytes to one receive buffer and calls the reader. The reader
 * answers NeedMore until the blank line has arrived, Done once the status line and headers are
 * parsed into the response, or Malformed. After Done the head has left the buffer and any body
 * bytes behind it remain there, which rest() reads back. The tests check that every way of
 * splitting the input gives one result, how heads are judged into flags and a content length, and
 * that the head and line limits hold exactly.
 */
#include "engine/transport/http/VXLHttpResponseReader.h"

#include "engine/transport/http/VXLHttpResponse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using Feed = CVXLScanResult;

// A reader bound to its own receive buffer and response, as the HTTP job
// holds them.
struct ReaderFixture {
    CVXLByteBuffer buffer;
    CVXLHttpResponse response;
    // The reader works on the fixture's own buffer and response, so each test case builds a fresh
    // fixture and starts with an empty buffer.
    CVXLHttpResponseReader reader;

    // The reader is wired the same way for every test: given its buffer, reset, then bound to the
    // response it fills.
    ReaderFixture()
    {
        reader.setBuffer(&buffer);
        reader.reset();
        reader.bind(&response);
    }
    // Bytes from earlier feeds that the reader has not taken stay in the buffer, so a head split
    // over several calls builds up there.
    Feed feed(const std::string& bytes)
    {
        buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return reader.feed();
    }
    std::string rest() const
    {
        // After Done this holds only what followed the blank line, such as the five bytes "hello"
        // of kRealHead.
        return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
    }
    // expectRealHead asks for names in other letter cases ("x-folded", "VIA"), so the lookup is
    // expected to ignore case.
    std::string header(const char* name) const { return response.header(name).c_str(); }
};

// A head as squid sends it, with a folded line and a body behind it.
const std::string kRealHead = "HTTP/1.1 200 OK\r\n"
                              "Server: squid/5.7\r\n"
                              "Date: Wed, 09 Dec 2026 19:20:38 GMT\r\n"
                              "Content-Type: application/vnd.wap.mms-message\r\n"
                              "X-Folded: first\r\n\tsecond\r\n"
                              "x-lower: yes\r\n"
                              "X-Empty:\r\n"
                              "Via: 1.1 proxy (squid/5.7)\r\n"
                              "Via: 1.1 other\r\n"
                              "Content-Length: 5\r\n"
                              "Connection: keep-alive\r\n"
                              "\r\n"
                              "hello";

// Shared by every test that reads kRealHead, whatever the feeds were, so all of them must reach
// the same response.
void expectRealHead(const ReaderFixture& f)
{
    EXPECT_EQ(200, f.response.statusCode());
    // The reason is expected to keep the carriage return: "OK\r".
    EXPECT_EQ(std::string("OK\r"), f.response.reason().c_str());
    // The folded line "first\r\n\tsecond" reads as "first second"; the line end and the tab
    // collapse into one space.
    EXPECT_EQ("first second", f.header("x-folded"));
    EXPECT_EQ("yes", f.header("X-Lower"));
    EXPECT_EQ("", f.header("X-Empty"));
    // The two Via lines are joined in arrival order with a comma and no space.
    EXPECT_EQ("1.1 proxy (squid/5.7),1.1 other", f.header("VIA"));
    EXPECT_EQ(5u, f.response.contentLength());
    // Keep-alive is flagged from the Connection header, and no close flag is expected.
    EXPECT_EQ(CVXLHttpResponse::kFlagHttp11 | CVXLHttpResponse::kFlagContentLength
            | CVXLHttpResponse::kFlagKeepAlive,
        f.response.flags());
    EXPECT_EQ("hello", f.rest());
}

TEST(HttpResponseReader, ReadsARealHeadWhole)
{
    ReaderFixture f;
    // Fed whole, the head is parsed in one call and the body stays in the buffer.
    ASSERT_EQ(Feed::Done, f.feed(kRealHead));
    expectRealHead(f);
}

// Whatever way the bytes are split across receives, the result is the same;
// until the blank line has arrived the reader asks for more.
TEST(HttpResponseReader, EverySplitPointGivesTheSameResult)
{
    // The offset just past the blank line, because the body "hello" is the last 5 bytes.
    const std::size_t headEnd = kRealHead.size() - 5;
    for (std::size_t split = 0; split <= kRealHead.size(); ++split) {
        ReaderFixture f;
        const Feed first = f.feed(kRealHead.substr(0, split));
        // A split before headEnd leaves the blank line incomplete, so the first feed must ask for
        // more. At headEnd or later the whole head is there and the first feed finishes.
        if (split < headEnd) {
            ASSERT_EQ(Feed::NeedMore, first) << "split at " << split;
            ASSERT_EQ(Feed::Done, f.feed(kRealHead.substr(split))) << split;
        } else {
            ASSERT_EQ(Feed::Done, first) << split;
            // The reader is done, so the rest of the body is appended directly rather than fed.
            // This puts "hello" in the buffer whole for expectRealHead.
            f.buffer.append(kRealHead.data() + split, static_cast<std::uint32_t>(kRealHead.size() - split));
        }
        expectRealHead(f);
    }
}

TEST(HttpResponseReader, ByteByByteAndRandomChunksGiveTheSameResult)
{
    // A fixed seed makes the chunk sizes the same on every run, so a failing round can be
    // repeated.
    std::mt19937 random(20261209);
    for (int round = 0; round < 200; ++round) {
        ReaderFixture f;
        std::size_t at = 0;
        Feed result = Feed::NeedMore;
        // Done comes once the blank line arrives, which can be before the body bytes are fed, so
        // at may stop short of the end.
        while (result == Feed::NeedMore && at < kRealHead.size()) {
            // Round 0 feeds one byte at a time, and the other rounds take pieces of 1 to 17 bytes.
            const std::size_t step = round == 0 ? 1 : 1 + random() % 17;
            const std::string piece = kRealHead.substr(at, step);
            at += piece.size();
            result = f.feed(piece);
        }
        ASSERT_EQ(Feed::Done, result) << round;
        // Whatever the last piece left unfed, from the body, is appended so that rest() still sees
        // "hello".
        f.buffer.append(kRealHead.data() + at, static_cast<std::uint32_t>(kRealHead.size() - at));
        expectRealHead(f);
    }
}

// One head, fed whole in a single call, with the result it should give.
struct ReaderCase {
    const char* head;
    Feed result;
    std::uint32_t flags; // checked when the head is complete
    std::uint32_t length; // content length, when flagged
};

// The table sets out the rules for judging a head. Only a single plain "chunked" coding counts as
// chunked; any other coding list, or an empty one, is flagged unknown. A Transfer-Encoding
// together with a length, or chunked under HTTP/1.0, adds the close flag and leaves the length
// unflagged. A status code must be exactly three digits followed by a space or the line end. Only
// versions 1.0 and 1.1 pass. Repeated lengths must agree and fit in 32 bits.
TEST(HttpResponseReader, JudgesHeads)
{
    using R = CVXLHttpResponse;
    const ReaderCase cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", Feed::Done, R::kFlagHttp10, 0},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagChunked, 0},
        // We ask for no coding: a body still coded cannot be stored as it is.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagUnknownCoding, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagUnknownCoding, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagUnknownCoding, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n\r\n", Feed::Done, R::kFlagHttp11 | R::kFlagUnknownCoding,
            0},
        // Transfer-Encoding decides the framing, before or after the length;
        // framed two ways, or chunked by HTTP/1.0, the connection is not kept.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagChunked | R::kFlagConnectionClose, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: x-odd\r\nContent-Length: 5\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagUnknownCoding | R::kFlagConnectionClose, 0},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n", Feed::Done,
            R::kFlagHttp10 | R::kFlagKeepAlive | R::kFlagChunked | R::kFlagConnectionClose, 0},
        {"HTTP/1.1 204\r\n\r\n", Feed::Done, R::kFlagHttp11, 0},
        {"HTTP/1.1 20 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 2000 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/2.0 200 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/0.9 200 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive, CLOSE\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagConnectionClose | R::kFlagKeepAlive, 0},
        {"HTTP/1.1 200 OK\r\ncontent-length: 42\r\n\r\n", Feed::Done, R::kFlagHttp11 | R::kFlagContentLength,
            42},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagContentLength, 7},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n", Feed::Done,
            R::kFlagHttp11 | R::kFlagContentLength, 4294967295u},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", Feed::Malformed, 0, 0},
        {"\r\nHTTP/1.1 200 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"Server: x\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nHTTP/1.1 200 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 OK\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nnot a header\r\n\r\n", Feed::Malformed, 0, 0},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n", Feed::NeedMore, 0, 0},
    };
    // Every case gets its own fixture, so no bytes or flags carry over from the case before.
    for (const ReaderCase& c : cases) {
        ReaderFixture f;
        const Feed result = f.feed(c.head);
        EXPECT_EQ(c.result, result) << c.head;
        // On Malformed or NeedMore the response's contents are not checked.
        if (result == Feed::Done) {
            EXPECT_EQ(c.flags, f.response.flags()) << c.head;
            EXPECT_EQ(c.length, f.response.contentLength()) << c.head;
        }
    }
}

// Lines taken by one feed leave the buffer together when it returns: a head
// of exactly the limit, its last lines in a second feed, is still read, and
// one byte more is not, wherever the feeds split. A limit set lower holds
// the same way.
TEST(HttpResponseReader, TheHeadLimitCountsEachByteOnce)
{
    // The status line is 17 bytes.
    const std::string status = "HTTP/1.1 200 OK\r\n";
    for (const std::uint32_t limit : {CVXLHttpResponseReader::kMaxHeadLength, 600u}) {
        for (const std::uint32_t extra : {0u, 1u}) {
            std::string head = status;
            // The head is padded with 16-byte lines, leaving 2 bytes for the blank line. At a
            // limit of 600 that is (600 - 17 - 2) / 16 = 36 lines, so the head reaches 593 bytes.
            const std::uint32_t lines = (limit - status.size() - 2) / 16;
            for (std::uint32_t i = 0; i < lines; ++i)
                head += "X-Line: 123456\r\n";
            // "Y: " and "\r\n\r\n" add 7 bytes, so the filler brings the head to exactly limit +
            // extra. At 600 with extra 0 the filler is 600 - 593 - 7 = 0 bytes, and with extra 1
            // it is 1 byte.
            head += "Y: " + std::string(limit + extra - head.size() - 7, 'v') + "\r\n\r\n";
            ASSERT_EQ(limit + extra, head.size());
            // The splits fall mid-head, 40 bytes from the end among the last lines, and just
            // before the final line feed.
            for (const std::size_t split : {head.size() / 2, head.size() - 40, head.size() - 1}) {
                ReaderFixture f;
                // A lower head limit is set only for the second limit, and the line limit is kept
                // at its constant.
                if (limit != CVXLHttpResponseReader::kMaxHeadLength)
                    f.reader.setLimits(limit, CVXLHttpHeadTokenizer::kMaxLineLength);
                Feed result = f.feed(head.substr(0, split));
                // The second feed carries the rest of the head plus "body". That tail must be left
                // in the buffer after Done, so the reader takes only the head.
                if (result == Feed::NeedMore)
                    result = f.feed(head.substr(split) + "body");
                EXPECT_EQ(extra == 0 ? Feed::Done : Feed::Malformed, result)
                    << limit << " + " << extra << " at " << split;
                if (result == Feed::Done) {
                    EXPECT_EQ("body", f.rest());
                }
            }
        }
    }
}

// A line counts with its line end and its folds: one of exactly the limit
// is read, one byte more is not, whether it arrives whole or a byte at a
// time, at the product's limit and at one set lower.
TEST(HttpResponseReader, TheLineLimitCountsTheWholeLine)
{
    for (const std::uint32_t limit : {CVXLHttpHeadTokenizer::kMaxLineLength, 100u}) {
        for (const std::uint32_t extra : {0u, 1u}) {
            // A 12-byte first line and its fold, so the limit is measured over the folded line as
            // a whole.
            const std::string folded = "X-Long: a\r\n\t";
            // 12 + (limit + extra - 14) + 2 bytes, which is limit + extra. At a limit of 100 that
            // is 86 filler bytes for extra 0.
            const std::string line = folded + std::string(limit + extra - folded.size() - 2, 'v') + "\r\n";
            ASSERT_EQ(limit + extra, line.size());
            const std::string head = "HTTP/1.1 200 OK\r\n" + line + "\r\n";
            for (const bool byByte : {false, true}) {
                ReaderFixture f;
                if (limit != CVXLHttpHeadTokenizer::kMaxLineLength)
                    f.reader.setLimits(CVXLHttpResponseReader::kMaxHeadLength, limit);
                Feed result = Feed::NeedMore;
                // A whole feed runs once. Byte by byte the loop stops at the first result other
                // than NeedMore.
                for (std::size_t at = 0; result == Feed::NeedMore && at < head.size();
                     at += byByte ? 1 : head.size())
                    result = f.feed(head.substr(at, byByte ? 1 : head.size()));
                EXPECT_EQ(extra == 0 ? Feed::Done : Feed::Malformed, result)
                    << limit << " + " << extra << (byByte ? " a byte at a time" : " whole");
            }
        }
    }
}

TEST(HttpResponseReader, AnEndlessHeadIsMalformed)
{
    ReaderFixture f;
    Feed result = f.feed("HTTP/1.1 200 OK\r\n");
    // The loop offers at most 10000 lines of 40 bytes each. The head limit has to stop the reader
    // before that, or the result stays NeedMore and the check fails.
    for (int i = 0; i < 10000 && result == Feed::NeedMore; ++i)
        result = f.feed("X-Header-Line: some value that repeats\r\n");
    EXPECT_EQ(Feed::Malformed, result);
}

} // namespace
