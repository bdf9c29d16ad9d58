/*
 * Tests the HTTP body framer, which separates a response body from the framing around it in one of
 * three modes: a fixed length, chunked coding, or reading until the connection closes. The frame
 * helper feeds input in pieces and offers again whatever the framer left untaken. It collects the
 * body bytes and the leftover bytes it was given. Each table case runs at its own split points,
 * then whole, then byte by byte, and all three runs must agree. Further tests check that the
 * trailer limit counts every byte and that bodyAhead reports how much body is known to follow.
 */
#include "engine/transport/http/VXLHttpBodyFramer.h"

#include "engine/transport/http/VXLHttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Picks which start call is made on the framer; only Length reads the case's length field.
enum class Framing { Length, Chunks, UntilClose };

struct FramerOutcome {
    std::string body;
    // take replaces this value; Done or Malformed ends the feeding loop.
    CVXLScanResult result = CVXLScanResult::NeedMore;
    std::string rest; // shown but not taken: what follows the body
};

// Exactly one of the three start calls is made on each framer.
void start(CVXLHttpBodyFramer& framer, Framing framing, std::uint32_t length)
{
    if (framing == Framing::Length)
        framer.frameByLength(length);
    else if (framing == Framing::Chunks)
        framer.frameByChunks();
    else
        framer.frameUntilClose();
}

// Shows the framer the pieces one after the other, each time with what it
// left of the pieces before, as the HTTP job does with its receive buffer.
FramerOutcome frame(Framing framing, std::uint32_t length, const std::vector<std::string>& pieces,
    std::uint32_t maxTrailer = CVXLHttpResponseReader::kMaxHeadLength)
{
    CVXLHttpBodyFramer framer;
    // The default limit skips setMaxTrailerLength, so the default-limit runs of the trailer test
    // rely on the framer's own default being kMaxHeadLength.
    if (maxTrailer != CVXLHttpResponseReader::kMaxHeadLength)
        framer.setMaxTrailerLength(maxTrailer);
    start(framer, framing, length);
    FramerOutcome out;
    // A length of 0 leaves the framer done before any input, so nothing is taken and every byte
    // stays in rest, as the "length 0" case expects.
    out.result = framer.done() ? CVXLScanResult::Done : CVXLScanResult::NeedMore;
    for (const std::string& piece : pieces) {
        out.rest += piece;
        // One piece can hold several chunks, so take is called repeatedly on what is left until
        // rest is empty or the framer stops asking for more.
        while (out.result == CVXLScanResult::NeedMore && !out.rest.empty()) {
            CVXLHttpBodyFramer::Taken taken;
            out.result = framer.take(reinterpret_cast<const std::uint8_t*>(out.rest.data()),
                static_cast<std::uint32_t>(out.rest.size()), &taken);
            // The test reads Taken as framing bytes first, then body bytes directly after them;
            // their sum is how much of the front of rest was consumed.
            const std::size_t used = static_cast<std::size_t>(taken.framing) + taken.body;
            EXPECT_LE(used, out.rest.size());
            // Framing seen is taken at once, so nothing is ever shown twice.
            if (out.result == CVXLScanResult::NeedMore && taken.body == 0) {
                EXPECT_EQ(used, out.rest.size()) << "framing left untaken";
            }
            out.body += out.rest.substr(taken.framing, taken.body);
            // Erasing only the used bytes leaves rest holding exactly what the framer did not
            // consume, which is compared with the case's rest.
            out.rest.erase(0, used);
        }
    }
    return out;
}

// Cuts input at the offsets in splits, which must ascend and stay within input, giving one more
// piece than offsets; "hello" at {1, 3} gives "h", "el", "lo".
std::vector<std::string> splitAt(const std::string& input, const std::vector<std::size_t>& splits)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at : splits) {
        pieces.push_back(input.substr(from, at - from));
        from = at;
    }
    pieces.push_back(input.substr(from));
    return pieces;
}

// The finest split: every framer state is crossed at a piece boundary.
std::vector<std::string> byteByByte(const std::string& input)
{
    std::vector<std::string> pieces;
    for (char c : input)
        pieces.emplace_back(1, c);
    return pieces;
}

// One table row: input, split offsets, and the expected body, result and leftover.
struct Case {
    const char* what;
    Framing framing;
    std::uint32_t length; // for Framing::Length
    std::string input;
    std::vector<std::size_t> splits;
    std::string body;
    CVXLScanResult result;
    std::string rest; // not checked when malformed
};

const std::string k26(26, 'A');
// Twice the chunk-line limit of bare LFs, so line ends that come before any size must still count
// against that limit.
const std::string kEndlessLineEnds(2 * CVXLHttpBodyFramer::kMaxChunkLineLength, '\n');
// The size has one digit but the line runs past the limit, so the whole line is bounded, extension
// included, and not just its digits.
const std::string kLongExtension
    = "1;" + std::string(CVXLHttpBodyFramer::kMaxChunkLineLength + 8, 'e') + "\r\n";
// Trailer bytes beyond the head limit with no line end ever arriving.
const std::string kEndlessTrailer = "0\r\n" + std::string(CVXLHttpResponseReader::kMaxHeadLength + 8, 'x');

TEST(HttpBodyFramer, FramesBodiesHoweverTheBytesAreSplit)
{
    using R = CVXLScanResult;
    // Sizes are hex: "1A" is 26, so k26 fills that chunk exactly. Eight significant digits is the
    // most, so FFFFFFFF is accepted and 100000000 is malformed, with leading zeros not counted.
    // The split offsets of the second chunk case fall inside the size, between CR and LF, inside
    // the data and within the last line ends.
    const Case cases[] = {
        {"length: whole", Framing::Length, 5, "hello", {}, "hello", R::Done, ""},
        {"length: split", Framing::Length, 5, "hello", {1, 3}, "hello", R::Done, ""},
        {"length: what follows is not taken", Framing::Length, 5, "hello HTTP/1.1", {2}, "hello", R::Done,
            " HTTP/1.1"},
        {"length: short so far", Framing::Length, 10, "hello", {}, "hello", R::NeedMore, ""},
        {"length 0: done before any byte", Framing::Length, 0, "extra", {}, "", R::Done, "extra"},

        {"chunk 1A with 26 bytes", Framing::Chunks, 0, "1A\r\n" + k26 + "\r\n0\r\n\r\n", {}, k26, R::Done,
            ""},
        {"chunk split in the size, the line end, the data and the last line", Framing::Chunks, 0,
            "1A\r\n" + k26 + "\r\n0\r\n\r\n", {1, 3, 10, 31, 33, 35}, k26, R::Done, ""},
        {"line ends before the size, lower-case digits", Framing::Chunks, 0,
            "\r\n1a\r\n" + k26 + "\r\n0\r\n\r\n", {}, k26, R::Done, ""},
        {"an extension is ignored", Framing::Chunks, 0, "1A;name=value\r\n" + k26 + "\r\n0;last\r\n\r\n", {7},
            k26, R::Done, ""},
        {"blanks after the size", Framing::Chunks, 0, "3 \t\r\nabc\r\n0\r\n\r\n", {}, "abc", R::Done, ""},
        {"two chunks", Framing::Chunks, 0, "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", {5, 12}, "abcdefg", R::Done,
            ""},
        {"a trailer is read up to its blank line; the next response is left", Framing::Chunks, 0,
            "3\r\nabc\r\n0\r\nExpires: never\r\nX: y\r\n\r\nHTTP/1.1 200", {20}, "abc", R::Done,
            "HTTP/1.1 200"},
        {"a bare LF ends the trailer", Framing::Chunks, 0, "0\r\n\n", {}, "", R::Done, ""},
        {"a folded trailer field", Framing::Chunks, 0, "0\r\nX: a\r\n b\r\n\r\nnext", {6}, "", R::Done,
            "next"},
        {"bare LFs end the size lines and the trailer", Framing::Chunks, 0,
            "3\nabc\n4;e\ndefg\n0\nX: y\n\nnext", {2, 9, 15}, "abcdefg", R::Done, "next"},
        {"trailer not ended yet", Framing::Chunks, 0, "0\r\nExpires: never\r\n", {}, "", R::NeedMore, ""},
        {"last line end half there", Framing::Chunks, 0, "0\r\n\r", {}, "", R::NeedMore, ""},
        {"largest size", Framing::Chunks, 0, "FFFFFFFF\r\nabc", {}, "abc", R::NeedMore, ""},
        {"leading zeros add no digit to the size", Framing::Chunks, 0,
            "0000000003\r\nabc\r\n00000000000\r\n\r\n", {4}, "abc", R::Done, ""},
        {"largest size behind zeros", Framing::Chunks, 0, "00FFFFFFFF\r\nabc", {}, "abc", R::NeedMore, ""},
        {"size line not ended", Framing::Chunks, 0, "1A", {}, "", R::NeedMore, ""},
        {"size line ends in CR so far", Framing::Chunks, 0, "1A\r", {}, "", R::NeedMore, ""},
        {"extension not ended", Framing::Chunks, 0, "1A;ext", {}, "", R::NeedMore, ""},

        {"nine digits", Framing::Chunks, 0, "100000000\r\n", {}, "", R::Malformed, ""},
        {"nine digits behind zeros", Framing::Chunks, 0, "00100000000\r\n", {}, "", R::Malformed, ""},
        {"not a hex digit", Framing::Chunks, 0, "1G\r\n", {}, "", R::Malformed, ""},
        {"no size at all", Framing::Chunks, 0, "\r\nx\r\n", {}, "", R::Malformed, ""},
        {"CR without LF", Framing::Chunks, 0, "1A\rx", {}, "", R::Malformed, ""},
        {"a CR in a trailer's blank line", Framing::Chunks, 0, "0\r\n\r\r\n", {}, "", R::Malformed, ""},
        {"a NUL in a trailer field", Framing::Chunks, 0, std::string("0\r\nX: a\0b\r\n\r\n", 13), {}, "",
            R::Malformed, ""},
        {"a trailer field without a name", Framing::Chunks, 0, "0\r\n: y\r\n\r\n", {}, "", R::Malformed, ""},
        {"a trailer line without a colon", Framing::Chunks, 0, "0\r\nnot a field\r\n\r\n", {}, "",
            R::Malformed, ""},
        {"a trailer field's lone CR", Framing::Chunks, 0, "0\r\nX: a\rb\r\n\r\n", {}, "", R::Malformed, ""},
        {"text after the size", Framing::Chunks, 0, "1A x\r\n", {}, "", R::Malformed, ""},
        {"data longer than its size: the body so far, then the fault", Framing::Chunks, 0, "3\r\nabcX\r\n",
            {}, "abc", R::Malformed, ""},
        {"data longer than its size, going on in hex digits", Framing::Chunks, 0, "3\r\nabcdef\r\n0\r\n\r\n",
            {}, "abc", R::Malformed, ""},
        {"a lone CR after the data", Framing::Chunks, 0, "3\r\nabc\r4\r\ndefg\r\n0\r\n\r\n", {}, "abc",
            R::Malformed, ""},
        {"endless line ends", Framing::Chunks, 0, kEndlessLineEnds, {}, "", R::Malformed, ""},
        {"endless extension", Framing::Chunks, 0, kLongExtension, {}, "", R::Malformed, ""},
        {"endless trailer", Framing::Chunks, 0, kEndlessTrailer, {}, "", R::Malformed, ""},

        {"until close: every byte is body", Framing::UntilClose, 0, "3\r\nabc\r\n0\r\n\r\n", {4},
            "3\r\nabc\r\n0\r\n\r\n", R::NeedMore, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FramerOutcome split = frame(c.framing, c.length, splitAt(c.input, c.splits));
        EXPECT_EQ(c.result, split.result);
        EXPECT_EQ(c.body, split.body);
        // After Malformed the leftover has no expected value, so rest is compared only between the
        // three runs below.
        if (c.result != CVXLScanResult::Malformed) {
            EXPECT_EQ(c.rest, split.rest);
        }
        // The same input whole and byte by byte must give the same result, body and rest as the
        // chosen split, so the outcome cannot depend on how reads arrive.
        for (const auto& pieces : {std::vector<std::string> {c.input}, byteByByte(c.input)}) {
            const FramerOutcome other = frame(c.framing, c.length, pieces);
            EXPECT_EQ(split.result, other.result) << pieces.size() << " pieces";
            EXPECT_EQ(split.body, other.body) << pieces.size() << " pieces";
            EXPECT_EQ(split.rest, other.rest) << pieces.size() << " pieces";
        }
    }
}

// Every byte after the last size line counts, its blank line too: a trailer
// of exactly the limit is read and one byte more is not, however it is
// split, at the product's limit and at one set lower.
TEST(HttpBodyFramer, TheTrailerLimitCountsEveryByte)
{
    // Checks the default limit and a lower one, each at exactly the limit and one byte over.
    for (const std::uint32_t limit : {CVXLHttpResponseReader::kMaxHeadLength, 100u}) {
        for (const std::uint32_t extra : {0u, 1u}) {
            // "X: a\r\n b" is 8 bytes and the closing "\r\n\r\n" is 4, hence the minus 12, making
            // the trailer limit + extra bytes long. The folded line checks that a continuation
            // counts too.
            const std::string trailer = "X: a\r\n b" + std::string(limit + extra - 12, 'v') + "\r\n\r\n";
            ASSERT_EQ(limit + extra, trailer.size());
            const std::string input = "3\r\nabc\r\n0\r\n" + trailer + "next";
            for (const auto& pieces : {std::vector<std::string> {input}, byteByByte(input)}) {
                // Passing kMaxHeadLength leaves the framer at its default limit.
                const FramerOutcome out = frame(Framing::Chunks, 0, pieces, limit);
                SCOPED_TRACE(std::to_string(limit) + " + " + std::to_string(extra) + " in "
                    + std::to_string(pieces.size()) + " pieces");
                EXPECT_EQ(extra == 0 ? CVXLScanResult::Done : CVXLScanResult::Malformed, out.result);
                EXPECT_EQ("abc", out.body);
                // The leftover is only defined when the trailer was accepted.
                if (extra == 0) {
                    EXPECT_EQ("next", out.rest);
                }
            }
        }
    }
}

// The HTTP job sizes its reads by it, so the bytes after a body arrive apart.
TEST(HttpBodyFramer, TellsHowMuchBodyIsKnownToFollow)
{
    struct AheadCase {
        const char* what;
        Framing framing;
        std::uint32_t length;
        std::string shown;
        std::uint32_t ahead;
    } cases[] = {
        {"rest of the length", Framing::Length, 10, "abc", 7},
        {"length reached", Framing::Length, 3, "abc", 0},
        {"rest of the chunk", Framing::Chunks, 0, "5\r\nab", 3},
        {"within a size line", Framing::Chunks, 0, "5\r", 0},
        {"chunk ended: a size line comes next", Framing::Chunks, 0, "2\r\nab", 0},
        {"until close: unknown", Framing::UntilClose, 0, "abc", 0},
    };
    // Each case shows one buffer to a fresh framer, then asks bodyAhead.
    for (const AheadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CVXLHttpBodyFramer framer;
        start(framer, c.framing, c.length);
        CVXLHttpBodyFramer::Taken taken;
        (void)framer.take(reinterpret_cast<const std::uint8_t*>(c.shown.data()),
            static_cast<std::uint32_t>(c.shown.size()), &taken);
        // "5\r\nab" has 3 of its 5 chunk bytes still to come. "2\r\nab" has its chunk complete, so
        // a size line follows and nothing is known. Until close never knows, so it reports 0.
        EXPECT_EQ(c.ahead, framer.bodyAhead());
    }
}

} // namespace
