/*
 * Tests the header-block codec and the stored-message ids. Each block test encodes or decodes with
 * CVXLHeaderBlock, writes the same bytes or JSON to files under a TempDeviceRoot, and runs the
 * msgstore peer on them in one run, requiring both sides to agree case by case. The format seen
 * here is name NUL value NUL pairs, with a value's parameter map placed after it between a \xE0
 * NUL mark and a \xEA NUL mark. The id tests cover the ids CVXLStoredMessageId makes, the kind
 * read from the first byte, and ordering through compare and compareTimes.
 */
#include "engine/messaging/store/VXLHeaderBlock.h"
#include "engine/messaging/store/VXLStoredMessageId.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Holds two C strings so that brace lists of literals can build maps in a given order.
struct Pair {
    const char* name;
    const char* value;
};

// Adds the pairs in order and keeps duplicates of a name as separate values, as the "two values
// repeat the name" case needs.
CVXLHeaderMap mapOf(const std::vector<Pair>& pairs)
{
    CVXLHeaderMap map;
    for (const Pair& p : pairs)
        map.add(p.name, p.value);
    return map;
}

// Builds a map with one value and attaches a new copy of parameters as the object of value 0, so
// blocks with a parameter map can be written.
CVXLHeaderMap withParameters(const char* name, const char* value, CVXLHeaderMap parameters)
{
    CVXLHeaderMap map;
    map.add(name, value);
    map.setValueObject(name, 0, new CVXLHeaderMap(parameters));
    return map;
}

// fact labels each failure, bytes is the exact output of write, and readBack is the jsonOf form:
// one [name, value, parameters-or-null] triple per value.
struct WriteCase {
    const char* fact;
    CVXLHeaderMap map;
    std::string bytes;
    std::string readBack; // as the peer prints it
};

TEST(HeaderBlockTest, WritesEachValueUnderItsNameAndReadsBackTheSameMap)
{
    // Puts q=1 under charset, which gives two levels of parameters for the "parameter maps nest"
    // case.
    CVXLHeaderMap inner = withParameters("charset", "utf-8", mapOf({{"q", "1"}}));
    const std::vector<WriteCase> cases = {
        {"two values repeat the name", mapOf({{"To", "a"}, {"To", "b"}}), "To\0a\0To\0b\0"s,
            R"([["To", "a", null], ["To", "b", null]])"},
        {"a parameter map follows its value",
            withParameters("Content-Type", "image/jpeg", mapOf({{"name", "a.jpg"}})),
            "Content-Type\0image/jpeg\0\xE0\0name\0a.jpg\0\xEA\0"s,
            R"([["Content-Type", "image/jpeg", [["name", "a.jpg", null]]]])"},
        {"a name without a value is left out and shifts nothing", mapOf({{"X", ""}, {"Y", "c"}, {"Z", "d"}}),
            "Y\0c\0Z\0d\0"s, R"([["Y", "c", null], ["Z", "d", null]])"},
        {"an empty value among others is skipped", mapOf({{"To", ""}, {"To", "b"}}), "To\0b\0"s,
            R"([["To", "b", null]])"},
        {"parameter maps nest", withParameters("Content-Type", "text/plain", inner),
            "Content-Type\0text/plain\0\xE0\0charset\0utf-8\0\xE0\0q\0"
            "1\0\xEA\0\xEA\0"s,
            R"([["Content-Type", "text/plain", [["charset", "utf-8", [["q", "1", null]]]]]])"},
        {"an empty name is skipped", mapOf({{"", "x"}, {"A", "b"}}), "A\0b\0"s, R"([["A", "b", null]])"},
        {"a name beginning with a mark byte is left out: it would read back as the mark",
            mapOf({{"A", "b"}, {"\xE0x", "v"}, {"\xEA", "w"}, {"C", "d"}}), "A\0b\0C\0d\0"s,
            R"([["A", "b", null], ["C", "d", null]])"},
        {"a parameter map with nothing to write gets no marks",
            withParameters("Content-Type", "text/plain", mapOf({{"\xE0q", "1"}, {"e", ""}})),
            "Content-Type\0text/plain\0"s, R"([["Content-Type", "text/plain", null]])"},
    };
    TempDeviceRoot root;
    // The peer reads every case's bytes in one run and writes every map in another.
    std::vector<std::string> reads = {"read-each", "block"};
    // Collects each readBack as an element of one JSON array: the first element opens it with "[",
    // later ones add ", ", and the array is closed when it is written out.
    std::string maps;
    for (const WriteCase& c : cases) {
        CVXLByteBuffer out;
        // write must succeed even when every entry of a map, or of its parameter map, is skipped.
        ASSERT_TRUE(CVXLHeaderBlock::write(c.map, out)) << c.fact;
        EXPECT_EQ(stringOf(out), c.bytes) << c.fact;
        CVXLHeaderMap back;
        CVXLHeaderBlock::read(out, 0, out.length(), back);
        EXPECT_EQ(jsonOf(back), c.readBack) << c.fact;

        // reads starts with the two command words, so size minus 2 numbers the files from zero;
        // the first case goes to "block0".
        reads.push_back(root.hostPath("block" + std::to_string(reads.size() - 2)));
        writeHost(reads.back(), c.bytes);
        maps += (maps.empty() ? "[" : ", ") + c.readBack;
    }
    // The peer prints one line per block file, in argument order, so read[i] lines up with
    // cases[i].
    const std::vector<std::string> read = testLines(msgstore(reads));
    ASSERT_EQ(read.size(), cases.size());
    ASSERT_TRUE(root.makeFolder("written"));
    writeHost(root.hostPath("blocks.json"), maps + "]");
    // The peer writes one file per array element, named by its index, into the written folder;
    // these are checked against bytes.
    msgstore({"write-each", "block", root.hostPath("blocks.json"), root.hostPath("written")});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(read[i], cases[i].readBack) << cases[i].fact;
        EXPECT_EQ(readHost(root.hostPath("written/" + std::to_string(i))), cases[i].bytes) << cases[i].fact;
    }
}

TEST(HeaderBlockTest, ReadingStopsAtTheBlocksEndForEveryLength)
{
    // Mixes a parameter map with a repeated name, so the prefixes end inside names, values and
    // both marks.
    const std::string block = "Content-Type\0image/jpeg\0\xE0\0name\0a.jpg\0\xEA\0To\0a\0To\0b\0"s;
    // The block sits inside a larger buffer whose later bytes must not be read.
    const std::string tail = "Evil\0value\0"s;
    TempDeviceRoot root;
    // The peer reads every prefix in one run.
    std::vector<std::string> read;
    std::vector<std::string> peer = {"read-each", "block"};
    // Lengths run from 0 up to the full size, covering the empty block and the complete block.
    for (std::size_t length = 0; length <= block.size(); ++length) {
        CVXLHeaderMap map;
        // The "xx" prefix tests a non-zero start offset, and the trailing "Evil" pair would show
        // up in the map if the read ran past length.
        CVXLHeaderBlock::read(bytesOf("xx" + block + tail), 2, static_cast<std::uint32_t>(length), map);
        EXPECT_FALSE(map.contains("Evil")) << length;
        read.push_back(jsonOf(map));
        peer.push_back(root.hostPath("prefix" + std::to_string(length)));
        // The peer gets the prefix alone, with no tail, so its JSON must equal the read made
        // inside the larger buffer.
        writeHost(peer.back(), block.substr(0, length));
    }
    const std::vector<std::string> readByPeer = testLines(msgstore(peer));
    ASSERT_EQ(readByPeer.size(), read.size());
    for (std::size_t length = 0; length < read.size(); ++length)
        EXPECT_EQ(read[length], readByPeer[length]) << length;
}

// The reader keeps the names stored blocks carry most (and the MMS field
// codes) made once; every name reads back as its own bytes all the same.
TEST(HeaderBlockTest, NamesReadBackAsTheirBytesWhetherTheReaderKnowsThemOrNot)
{
    // Near-miss spellings, a different letter case and digit strings sit beside the common names,
    // so no name may be read back as a known name it only resembles.
    const std::string names[] = {"Content-Type", "X-QV-From-Address", "X-QV-Image-Height", "3", "0", "255",
        "256", "03", "3a", "Content-Typ", "Content-Typex", "content-type", "X-QV-From-Addresz", "Subject"};
    TempDeviceRoot root;
    // The peer reads every name's block in one run.
    std::vector<std::string> peer = {"read-each", "block"};
    std::vector<std::string> expectedByPeer;
    for (const std::string& name : names) {
        // Writing the name twice must give one name with two values, which the nameCount and
        // valueCount checks below confirm.
        const std::string block = name + "\0v\0"s + name + "\0w\0"s;
        const std::string expected = "[[\"" + name + "\", \"v\", null], [\"" + name + "\", \"w\", null]]";
        // The second round reads again after the first round changed its copy of the name, so a
        // shared stored name would show the "!".
        for (int round = 0; round < 2; ++round) {
            CVXLHeaderMap map;
            CVXLHeaderBlock::read(bytesOf(block), 0, static_cast<std::uint32_t>(block.size()), map);
            ASSERT_EQ(map.nameCount(), 1u) << name;
            EXPECT_EQ(jsonOf(map), expected) << name;
            EXPECT_EQ(map.valueCount(name.c_str()), 2u) << name;
            // A change of a copy of the name never reaches the next read.
            CVXLString copy = map.nameAt(0);
            copy += "!";
            EXPECT_EQ(std::string(map.nameAt(0).c_str()), name) << name;
        }
        peer.push_back(root.hostPath("names" + std::to_string(expectedByPeer.size())));
        writeHost(peer.back(), block);
        expectedByPeer.push_back(expected);
    }
    const std::vector<std::string> readByPeer = testLines(msgstore(peer));
    ASSERT_EQ(readByPeer.size(), expectedByPeer.size());
    for (std::size_t i = 0; i < expectedByPeer.size(); ++i)
        EXPECT_EQ(readByPeer[i], expectedByPeer[i]) << names[i];
}

TEST(HeaderBlockTest, ParameterMapsTooDeepAreReadWithoutRecursingFurther)
{
    std::string block;
    // Each pair is followed by an opening mark with no closing mark, so every repetition nests one
    // level deeper, 100000 in all; read must return and keep the top-level n.
    for (int i = 0; i < 100000; ++i)
        block += "n\0v\0\xE0\0"s;
    CVXLHeaderMap map;
    CVXLHeaderBlock::read(bytesOf(block), 0, static_cast<std::uint32_t>(block.size()), map);
    EXPECT_TRUE(map.contains("n"));
}

// Each id in an index file ends with one NUL byte.
TEST(HeaderBlockTest, IndexFilesListIdsEachWithOneNul)
{
    struct Case {
        const char* fact;
        std::string bytes;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"three ids", "i1_0\0i1_1\0s2_0\0"s, {"i1_0", "i1_1", "s2_0"}},
        {"empty strings between ids are no ids", "\0\0a\0\0b\0"s, {"a", "b"}},
        {"a last id without its NUL still counts", "a\0b"s, {"a", "b"}},
    };
    TempDeviceRoot root;
    for (const Case& c : cases) {
        CVXLHeaderMap ids;
        CVXLHeaderBlock::readIndex(bytesOf(c.bytes), ids);
        ASSERT_EQ(ids.nameCount(), c.ids.size()) << c.fact;
        std::string json = "[";
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(ids.nameAt(static_cast<int>(i)), c.ids[i].c_str()) << c.fact;
            json += (i ? ", \"" : "\"") + c.ids[i] + "\"";
        }
        // Every case overwrites the same index file before the peer reads it.
        writeHost(root.hostPath("index"), c.bytes);
        EXPECT_EQ(msgstore({"index-read", root.hostPath("index")}), json + "]") << c.fact;
    }
    CVXLHeaderMap ids;
    // writeIndex writes only the names, in order, each followed by a NUL; the empty values add
    // nothing.
    for (const char* id : {"mms.new", "mms.notyet", "i5_0"})
        ids.add(id, "");
    CVXLByteBuffer out;
    CVXLHeaderBlock::writeIndex(ids, out);
    EXPECT_EQ(stringOf(out), "mms.new\0mms.notyet\0i5_0\0"s);
}

TEST(StoredMessageIdTest, NumbersIdsWithinOneSecondAndTellsTheKindByTheFirstByte)
{
    // One maker numbers ids across kinds within a second: both ids at 100 get _0 and _1, and 101
    // starts again at _0.
    CVXLStoredMessageId maker;
    EXPECT_EQ(maker.make(VXLMessageStoreKind::Inbox, 100), "i100_0");
    EXPECT_EQ(maker.make(VXLMessageStoreKind::Sent, 100), "s100_1");
    EXPECT_EQ(maker.make(VXLMessageStoreKind::Premium, 101), "p101_0");
    // Kind 9 is not a named kind and is made with 'i'; it still advances the counter for second
    // 101 to _1.
    EXPECT_EQ(maker.make(static_cast<VXLMessageStoreKind>(9), 101), "i101_1");
    struct Case {
        const char* name;
        VXLMessageStoreKind kind;
    };
    // An unknown first byte ("x") and the empty string both count as Inbox.
    for (const Case& c : {Case {"i1_0", VXLMessageStoreKind::Inbox},
             Case {"m1_0", VXLMessageStoreKind::Mailbox}, Case {"p1_0", VXLMessageStoreKind::Premium},
             Case {"s1_0", VXLMessageStoreKind::Sent}, Case {"t1_0", VXLMessageStoreKind::Temporary},
             Case {"x", VXLMessageStoreKind::Inbox}, Case {"", VXLMessageStoreKind::Inbox}})
        EXPECT_EQ(CVXLStoredMessageId::kindOf(c.name), c.kind) << c.name;
}

// Ids order as they were made, past ten in one second and across a digit
// more in the clock; names made elsewhere order by their bytes.
TEST(StoredMessageIdTest, IdsOrderAsTheyWereMade)
{
    struct Case {
        const char* older;
        const char* newer;
    };
    // Seconds and counters compare as numbers, not as text: _9 comes before _10, 999999999 before
    // 1000000000, and 0017 before 18. Names that are not made ids, such as "i17_" or
    // "i1700000000_1x", sort after made ids and compare by their bytes among themselves.
    const Case cases[] = {
        {"i1700000000_9", "i1700000000_10"},
        {"i1700000000_99", "i1700000000_100"},
        {"i1700000000_105", "i1700000001_0"},
        {"i999999999_7", "i1000000000_0"},
        {"i1700000000_0", "p1600000000_0"}, // the first byte decides across kinds
        {"i0017_1", "i18_0"},
        {"iabc", "iabd"},
        {"i1700000000_10", "i1700000000_1x"}, // made ids before other names
        {"i1700000000_9", "i17_"},
        {"i17_", "i17_0x"},
        {"", "i"},
    };
    // Each pair is checked in both directions and against itself, so compare must be antisymmetric
    // and return 0 on equal input.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
        EXPECT_LT(CVXLStoredMessageId::compare(c.older, c.newer), 0);
        EXPECT_GT(CVXLStoredMessageId::compare(c.newer, c.older), 0);
        EXPECT_EQ(CVXLStoredMessageId::compare(c.older, c.older), 0);
    }
    // Past the kind letter only, as the limit compares the lists.
    EXPECT_LT(CVXLStoredMessageId::compareTimes("p1700000000_9", "i1700000000_10"), 0);
    EXPECT_EQ(CVXLStoredMessageId::compareTimes("p1700000000_9", "i1700000000_9"), 0);
}

} // namespace
