/*
 * Checks the byte stream and its big-endian helpers against byte layouts written out by hand.
 * Scalar writers emit little-endian bytes. Strings and buffers are counted forms led by a
 * four-byte little-endian length, and each reader returns what the matching writer stored. Reads
 * that run short return zero or empty, set a sticky bad flag and never move the cursor past the
 * data; an overlong count leaves the cursor just after its length. Death tests cap the address
 * space in a child process to check that a refused allocation sets the out-of-memory flag and
 * leaves no partial counted item.
 */
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/base/VXLBigEndian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a buffer's bytes into a vector for comparison. A zero length gives an empty vector
// without reading through data().
Bytes streamBytesOf(const CVXLByteBuffer& b)
{
    return b.length() ? Bytes(b.data(), b.data() + b.length()) : Bytes();
}

// Appends only for non-empty input, so an empty vector gives a default-constructed buffer. The
// cast to 32 bits holds for every size used here, the largest being 64 MiB.
CVXLByteBuffer bufferOf(const Bytes& bytes)
{
    CVXLByteBuffer b;
    if (!bytes.empty())
        b.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return b;
}

// Copies the characters without the terminating NUL, so bufferOf("abc") holds three bytes. A
// buffer round trip therefore compares against the text alone.
CVXLByteBuffer bufferOf(const std::string& text)
{
    return bufferOf(Bytes(text.begin(), text.end()));
}

// Each row writes one item into a fresh stream and must produce exactly the
// given bytes, written down by hand from the file format.
TEST(VXLByteStream, WritersProduceTheFileFormatBytes)
{
    // One row per writer: a label for failure messages, the call to make and the exact bytes it
    // must leave in an empty stream.
    struct Case {
        const char* what;
        std::function<bool(CVXLByteStream&)> write;
        Bytes expected;
    };
    // In "string abc" the count 4 covers three letters plus the NUL, so an empty string still
    // counts 1. The be24 row drops the top byte 0x01 of 0x01020304. The put at offset 2 on an
    // empty stream grows it to six bytes, with zeros in front of the value.
    const Case cases[] = {
        {"byte", [](CVXLByteStream& s) { return s.writeByte(0xAB); }, {0xAB}},
        {"uint16", [](CVXLByteStream& s) { return s.writeUInt16(0x0102); }, {0x02, 0x01}},
        {"uint32", [](CVXLByteStream& s) { return s.writeUInt32(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {"bool true", [](CVXLByteStream& s) { return s.writeBool(true); }, {0x01}},
        {"bool false", [](CVXLByteStream& s) { return s.writeBool(false); }, {0x00}},
        {"string abc", [](CVXLByteStream& s) { return s.writeString("abc"); },
            {0x04, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"empty string", [](CVXLByteStream& s) { return s.writeString(""); }, {0x01, 0, 0, 0, 0}},
        {"buffer",
            [](CVXLByteStream& s) {
                return s.writeBuffer(bufferOf(Bytes {0, 0xFF, 7}));
            },
            {0x03, 0, 0, 0, 0, 0xFF, 7}},
        {"empty buffer", [](CVXLByteStream& s) { return s.writeBuffer(CVXLByteBuffer()); }, {0, 0, 0, 0}},
        {"be16", [](CVXLByteStream& s) { return vxlAppendUInt16BE(s, 0x0102); }, {0x01, 0x02}},
        {"be24 keeps the low 24 bits", [](CVXLByteStream& s) { return vxlAppendUInt24BE(s, 0x01020304); },
            {0x02, 0x03, 0x04}},
        {"be32", [](CVXLByteStream& s) { return vxlAppendUInt32BE(s, 0x01020304); },
            {0x01, 0x02, 0x03, 0x04}},
        {"put be32 past the end", [](CVXLByteStream& s) { return vxlPutUInt32BE(s, 2, 0x01020304); },
            {0, 0, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case& c : cases) {
        // A fresh stream per row makes its bytes start at offset 0, so the whole content is
        // compared against the row.
        CVXLByteStream s;
        ASSERT_TRUE(c.write(s)) << c.what;
        EXPECT_EQ(streamBytesOf(s), c.expected) << c.what;
        EXPECT_FALSE(s.isBad()) << c.what;
    }
}

TEST(VXLByteStream, ScalarsAndCountedFormsRoundTrip)
{
    // The values sit at the signed/unsigned boundaries (0x7FFF/0x8000, 0x7FFFFFFF/0x80000000) and
    // at the maxima, where a sign or width slip would show.
    const std::uint16_t u16s[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
    const std::uint32_t u32s[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x01020304};
    // The 300-character text needs a count of 301 = 0x12D, stored as 0x2D, 0x01, 0, 0. This
    // exercises the length's second byte, which the shorter texts leave zero.
    const std::string texts[] = {"", "a", "hello world", std::string(300, 'x')};

    CVXLByteStream out;
    for (int b = 0; b < 256; ++b)
        out.writeByte(static_cast<std::uint8_t>(b));
    for (std::uint16_t v : u16s)
        out.writeUInt16(v);
    for (std::uint32_t v : u32s)
        out.writeUInt32(v);
    out.writeBool(true);
    out.writeBool(false);
    for (const std::string& t : texts) {
        out.writeString(t.c_str());
        out.writeBuffer(bufferOf(t));
    }
    // Embedded NULs go only through writeBuffer, since readString would end the text at the first
    // one.
    const Bytes binary = {0, 1, 0, 0xFF, 0};
    out.writeBuffer(bufferOf(binary));
    ASSERT_FALSE(out.isBad());

    // The reader is built from the writer and starts at position 0 over the same block, without a
    // copy of the bytes.
    CVXLByteStream in(out);
    EXPECT_TRUE(in.sharesWith(out)) << "a reader shares the block it reads";
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(in.readByte(), b);
    for (std::uint16_t v : u16s)
        EXPECT_EQ(in.readUInt16(), v);
    for (std::uint32_t v : u32s)
        EXPECT_EQ(in.readUInt32(), v);
    EXPECT_TRUE(in.readBool());
    EXPECT_FALSE(in.readBool());
    for (const std::string& t : texts) {
        EXPECT_EQ(std::string(in.readString().c_str()), t);
        EXPECT_EQ(streamBytesOf(in.readBuffer()), Bytes(t.begin(), t.end()));
    }
    EXPECT_EQ(streamBytesOf(in.readBuffer()), binary);
    // Zero remaining shows that the readers consumed exactly what the writers produced, with no
    // leftover or skipped bytes.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_FALSE(in.isBad());
}

TEST(VXLByteStream, ReadersInterpretBytesAsTheFormatSays)
{
    // Bytes traced: 0xFF 0xFF as int16 gives -1, the next pair as uint16 gives 65535, 0x80 as char
    // gives -128, 0x02 as bool is false and 0x01 is true.
    CVXLByteStream signedBytes(bufferOf(Bytes {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x02, 0x01}));
    EXPECT_EQ(signedBytes.readInt16(), -1);
    EXPECT_EQ(signedBytes.readUInt16(), 65535);
    EXPECT_EQ(signedBytes.readChar(), -128);
    EXPECT_FALSE(signedBytes.readBool()) << "only 1 is true";
    EXPECT_TRUE(signedBytes.readBool());

    // The text ends at the first NUL inside the counted bytes.
    CVXLByteStream text(bufferOf(Bytes {4, 0, 0, 0, 'a', 0, 'b', 0}));
    // The count 4 covers 'a', NUL, 'b', NUL, and the text stops at the first NUL. A NUL inside the
    // count is not damage, so the flag stays clear.
    EXPECT_EQ(text.readString(), "a");
    EXPECT_FALSE(text.isBad());

    // A counted form without any NUL keeps all its bytes.
    CVXLByteStream unterminated(bufferOf(Bytes {2, 0, 0, 0, 'o', 'k'}));
    EXPECT_EQ(unterminated.readString(), "ok");
}

// Each count claims more than the four bytes that follow it. 0xFFFFFFFF added to the cursor 4
// wraps to 3 in 32 bits, which a plain sum check would accept. 2^31 is negative if read as signed.
TEST(VXLByteStream, OverlongCountReadsEmptyAndResumesAfterTheLength)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"one byte short", {5, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"length near 2^32 must not wrap", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}},
        {"length 2^31", {0, 0, 0, 0x80, 'a', 'b', 'c', 'd'}},
    };
    for (const Case& c : cases) {
        for (const bool text : {false, true}) {
            SCOPED_TRACE(text ? "readString" : "readBuffer");
            CVXLByteStream in(bufferOf(c.bytes));
            // Both readers must return empty, flag the stream, leave the cursor at 4 and let the
            // next read take 'a'. The flag stays set after that good read.
            EXPECT_EQ(text ? in.readString().length() : in.readBuffer().length(), 0u) << c.what;
            EXPECT_TRUE(in.isBad()) << c.what;
            EXPECT_EQ(in.position(), 4u) << c.what;
            EXPECT_EQ(in.readByte(), 'a') << c.what << ": the next read starts after the length";
            EXPECT_TRUE(in.isBad()) << c.what << ": the flag stays set";
        }
    }
}

// A string kept by the caller and read over again and again reads each
// text, cursor and flag as a fresh string would, and keeps one block once
// it has room.
TEST(VXLByteStream, ReadingOverAKeptStringReadsAsAFreshOne)
{
    struct Case {
        const char* what;
        Bytes bytes; // counted strings, one after another
    };
    const Case cases[] = {
        {"longer, shorter, empty, longer again",
            {6, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 2, 0, 0, 0, 'x', 0, 0, 0, 0, 0, 4, 0, 0, 0, 'p', 'q',
                'r', 0}},
        {"a NUL inside ends the text", {5, 0, 0, 0, 'a', 0, 'b', 'c', 0, 3, 0, 0, 0, 0, 'z', 0}},
        {"unterminated bytes", {3, 0, 0, 0, 'o', 'k', '!', 1, 0, 0, 0, 'y'}},
        {"an overlong count after a text", {2, 0, 0, 0, 'a', 0, 9, 0, 0, 0, 'b', 'c'}},
    };
    for (const Case& c : cases) {
        // The same bytes are read twice: once into new strings and once into one reused string.
        // Text, length, cursor and flag must agree after every step.
        CVXLByteStream fresh(bufferOf(c.bytes));
        CVXLByteStream over(bufferOf(c.bytes));
        CVXLString kept;
        // The loop ends on exhaustion or on the first bad read. In the last row the count 9 with
        // two bytes left ends it, after the flags have been compared once.
        while (fresh.remaining() > 0 && !fresh.isBad()) {
            const CVXLString text = fresh.readString();
            over.readString(kept);
            EXPECT_EQ(std::string(kept.c_str()), std::string(text.c_str())) << c.what;
            EXPECT_EQ(kept.length(), text.length()) << c.what;
            EXPECT_EQ(over.position(), fresh.position()) << c.what;
            EXPECT_EQ(over.isBad(), fresh.isBad()) << c.what;
        }
    }
    // The first text "abcd" takes five bytes with its NUL and the second "e" takes two. Keeping
    // the block pointer shows that the shorter read reuses storage rather than allocating.
    CVXLByteStream in(bufferOf(Bytes {5, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 2, 0, 0, 0, 'e', 0}));
    CVXLString kept;
    in.readString(kept);
    const std::uint8_t* block = kept.buffer().data();
    in.readString(kept);
    EXPECT_EQ(kept, "e");
    EXPECT_EQ(kept.buffer().data(), block) << "a shorter text goes into the same block";
}

TEST(VXLByteStream, ScalarReadsPastTheEndYieldZero)
{
    CVXLByteStream in(bufferOf(Bytes {1, 2, 3}));
    // Only three bytes exist for four, so the result is 0 and the flag is set. Remaining drops to
    // 0, and later reads give 0 and false.
    EXPECT_EQ(in.readUInt32(), 0u);
    EXPECT_TRUE(in.isBad());
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(in.readByte(), 0);
    EXPECT_FALSE(in.readBool());

    // An empty default stream behaves like a truncated one: zero, an empty text and a bad flag.
    CVXLByteStream empty;
    EXPECT_EQ(empty.readUInt16(), 0);
    EXPECT_EQ(empty.readString(), "");
    EXPECT_TRUE(empty.isBad());
}

// A record in the shape of a state file: each field is read back from every
// truncation of it. Fields wholly before the cut keep their values, the
// reader ends bad, and nothing reads outside the truncated buffer.
TEST(VXLByteStream, EveryTruncationOfARecordIsDetected)
{
    CVXLByteStream out;
    out.writeByte(0x42);
    out.writeString("settings");
    out.writeUInt16(0xBEEF);
    out.writeUInt32(0xCAFEF00D);
    out.writeBool(true);
    out.writeBuffer(bufferOf(Bytes {9, 8, 7, 6, 5}));
    out.writeString("");
    out.writeByte(0x7F);
    // The record is 36 bytes: byte 1, "settings" 4+9, uint16 2, uint32 4, bool 1, buffer 4+5,
    // empty string 4+1, byte 1.
    const Bytes full = streamBytesOf(out);

    // Returns each field as text. It pushes the cursor after each field into ends, so a field
    // counts as intact for a cut when its full end is at or before the cut.
    auto readAll = [](CVXLByteStream& in, std::vector<std::uint32_t>& ends) {
        std::vector<std::string> fields;
        fields.push_back(std::to_string(in.readByte()));
        ends.push_back(in.position());
        fields.push_back(in.readString().c_str());
        ends.push_back(in.position());
        fields.push_back(std::to_string(in.readUInt16()));
        ends.push_back(in.position());
        fields.push_back(std::to_string(in.readUInt32()));
        ends.push_back(in.position());
        fields.push_back(std::to_string(in.readBool()));
        ends.push_back(in.position());
        const Bytes b = streamBytesOf(in.readBuffer());
        fields.push_back(std::string(b.begin(), b.end()));
        ends.push_back(in.position());
        fields.push_back(in.readString().c_str());
        ends.push_back(in.position());
        fields.push_back(std::to_string(in.readByte()));
        ends.push_back(in.position());
        return fields;
    };

    std::vector<std::uint32_t> fullEnds;
    CVXLByteStream whole(out);
    const std::vector<std::string> expected = readAll(whole, fullEnds);
    ASSERT_FALSE(whole.isBad());

    // Every cut is shorter than the record, so the final byte is always lost and each reader must
    // end bad.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        CVXLByteStream in(bufferOf(Bytes(full.begin(), full.begin() + cut)));
        std::vector<std::uint32_t> ends;
        const std::vector<std::string> got = readAll(in, ends);
        EXPECT_TRUE(in.isBad()) << "cut at " << cut;
        // Truncation is damage, not a refused allocation, so the out-of-memory flag must stay
        // clear.
        EXPECT_FALSE(in.noMemory()) << "cut at " << cut;
        // Example: cut 14 keeps the byte (end 1) and "settings" (end 14) and compares only those
        // two fields.
        for (std::size_t i = 0; i < expected.size() && fullEnds[i] <= cut; ++i)
            EXPECT_EQ(got[i], expected[i]) << "field " << i << " cut at " << cut;
        for (std::uint32_t end : ends)
            EXPECT_LE(end, cut) << "the cursor never passes the end";
    }
}

TEST(VXLBigEndian, GettersReadInRangeAndFlagOutOfRange)
{
    // Five bytes: 0x01 to 0x04, then 0xFF at offset 4, so a read in range must end at or before
    // offset 5.
    const CVXLByteBuffer b = bufferOf(Bytes {0x01, 0x02, 0x03, 0x04, 0xFF});
    struct Case {
        const char* what;
        std::function<std::uint32_t(bool*)> get;
        std::uint32_t expected;
        bool bad;
    };
    // Offset 0xFFFFFFFE plus four wraps to 2 in 32 bits, which a sum check would accept. It must
    // still be flagged and read as 0.
    const Case cases[] = {
        {"u8 first", [&](bool* bad) { return vxlGetUInt8(b, 0, bad); }, 0x01, false},
        {"u8 last", [&](bool* bad) { return vxlGetUInt8(b, 4, bad); }, 0xFF, false},
        {"u8 at the end", [&](bool* bad) { return vxlGetUInt8(b, 5, bad); }, 0, true},
        {"u16", [&](bool* bad) { return vxlGetUInt16BE(b, 0, bad); }, 0x0102, false},
        {"u16 last pair", [&](bool* bad) { return vxlGetUInt16BE(b, 3, bad); }, 0x04FF, false},
        {"u16 one short", [&](bool* bad) { return vxlGetUInt16BE(b, 4, bad); }, 0, true},
        {"u24", [&](bool* bad) { return vxlGetUInt24BE(b, 1, bad); }, 0x020304, false},
        {"u24 one short", [&](bool* bad) { return vxlGetUInt24BE(b, 3, bad); }, 0, true},
        {"u32", [&](bool* bad) { return vxlGetUInt32BE(b, 0, bad); }, 0x01020304, false},
        {"u32 at 1", [&](bool* bad) { return vxlGetUInt32BE(b, 1, bad); }, 0x020304FF, false},
        {"u32 one short", [&](bool* bad) { return vxlGetUInt32BE(b, 2, bad); }, 0, true},
        {"offset that would wrap", [&](bool* bad) { return vxlGetUInt32BE(b, 0xFFFFFFFE, bad); }, 0, true},
    };
    for (const Case& c : cases) {
        bool bad = false;
        EXPECT_EQ(c.get(&bad), c.expected) << c.what;
        EXPECT_EQ(bad, c.bad) << c.what;
    }
    EXPECT_EQ(vxlGetUInt32BE(CVXLByteBuffer(), 0), 0u) << "no flag pointer is fine";

    // The flag starts true to show that getters only ever set it, never clear it.
    bool sticky = true;
    vxlGetUInt8(b, 0, &sticky);
    EXPECT_TRUE(sticky) << "a good read never clears the flag";

    // Offset 4 has one byte left where three are needed, so the read gives 0 and sets the stream's
    // own bad flag.
    CVXLByteStream stream(b);
    EXPECT_EQ(vxlGetUInt16BE(stream, 1), 0x0203);
    EXPECT_FALSE(stream.isBad());
    EXPECT_EQ(vxlGetUInt24BE(stream, 4), 0u);
    EXPECT_TRUE(stream.isBad()) << "the stream forms set the reader's flag";
}

TEST(VXLBigEndian, PutStoresInPlaceInsideTheLength)
{
    CVXLByteBuffer b = bufferOf(Bytes {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    // The copy shares b's block, so it observes the in-place store below.
    CVXLByteBuffer sharer(b);
    ASSERT_TRUE(vxlPutUInt32BE(b, 1, 0x01020304));
    EXPECT_EQ(streamBytesOf(b), (Bytes {0xAA, 0x01, 0x02, 0x03, 0x04, 0xFF}));
    EXPECT_EQ(streamBytesOf(sharer), streamBytesOf(b))
        << "a write inside the length stores into the shared block";
    // Offset 4 plus four bytes passes the length 6. The buffer grows to 8 and overwrites the old
    // bytes at offsets 4 and 5.
    ASSERT_TRUE(vxlPutUInt32BE(b, 4, 0x05060708));
    EXPECT_EQ(streamBytesOf(b), (Bytes {0xAA, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08}));
}

#if !defined(TESSEL_ASAN)
// With the address space capped after the stream has room for a length but
// not for the bytes, a refused write leaves no length behind: a loader would
// read the next item's bytes as the missing ones.
TEST(VXLByteStreamDeathTest, ARefusedCountedWriteLeavesTheStreamAsItWas)
{
    // The stream reserves 16 MiB and holds 8 MiB, so a 64 MiB item's length would fit but its
    // bytes cannot. A write counts as correct only if it fails, flags out of memory and leaves the
    // length at 8 MiB.
    struct Case {
        const char* what;
        std::function<bool(CVXLByteStream&, const CVXLByteBuffer&, const CVXLString&)> write;
    } cases[] = {
        {"buffer",
            [](CVXLByteStream& s, const CVXLByteBuffer& big, const CVXLString&) {
                return s.writeBuffer(big);
            }},
        {"string",
            [](CVXLByteStream& s, const CVXLByteBuffer&, const CVXLString& big) {
                return s.writeString(big);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_EXIT runs the body in a child process, so the address-space cap never reaches the
        // parent. _Exit reports the result without running destructors under the cap.
        EXPECT_EXIT(
            {
                // Large enough that no block of this size is left free in
                // the heap once new mappings fail.
                constexpr std::uint32_t kKept = 8u << 20;
                CVXLByteStream stream;
                stream.reserve(2 * kKept);
                const std::string kept(kKept, 'k');
                stream.append(kept.data(), kKept);
                const std::string bigText(64u << 20, 'x');
                const CVXLByteBuffer big = bufferOf(bigText);
                const CVXLString bigString(bigText.c_str());
                rlimit cap {};
                getrlimit(RLIMIT_AS, &cap);
                cap.rlim_cur = 0; // every new mapping now fails
                setrlimit(RLIMIT_AS, &cap);
                const bool ok = !c.write(stream, big, bigString) && stream.isBad() && stream.noMemory()
                    && stream.length() == kKept;
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
// A counted item whose bytes the heap refuses to copy is a failed read: a
// loader that reads into a kept string must not take the text it held for the
// one in the file. It is told apart from damage, so that the file is kept.
TEST(VXLByteStreamDeathTest, ARefusedCountedReadMarksTheStreamOutOfMemory)
{
    // Each gives the length of what it read.
    struct Case {
        // Each reader returns the length it produced. It is compared against the 64 MiB text,
        // which the capped heap cannot copy.
        const char* what;
        std::function<std::uint32_t(CVXLByteStream&, CVXLString&)> read;
    } cases[] = {
        {"into a kept string",
            [](CVXLByteStream& s, CVXLString& kept) {
                s.readString(kept);
                return kept.length();
            }},
        {"as a new string", [](CVXLByteStream& s, CVXLString&) { return s.readString().length(); }},
        {"as a buffer", [](CVXLByteStream& s, CVXLString&) { return s.readBuffer().length(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 64 MiB text is written before the cap. The read must then fail with both flags set,
        // so a loader can tell a refused copy apart from a damaged file.
        EXPECT_EXIT(
            {
                // Larger than any block left free once new mappings fail.
                const std::string bigText(64u << 20, 'x');
                CVXLByteStream stream;
                stream.writeString(CVXLString(bigText.c_str()));
                CVXLString kept("old");
                rlimit cap {};
                getrlimit(RLIMIT_AS, &cap);
                cap.rlim_cur = 0; // every new mapping now fails
                setrlimit(RLIMIT_AS, &cap);
                const std::uint32_t read = c.read(stream, kept);
                const bool ok = read != bigText.size() && stream.isBad() && stream.noMemory();
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
#endif

} // namespace
