/*
 * Checks the outbound record formats against a peer program reached through msgstore, and against
 * the engine's own reader. The records are the outbound item file (a composed message or a
 * prepared MMS), the summary derived from an item, and the media upload request. The JSON helpers
 * print each record the way the peer prints it, so the engine's reading and the peer's reading
 * compare as plain strings. The fill helpers build the items that the byte, damage, heap and
 * list-length tests share. The last test drives a counting iterator through an upload request to
 * check how often each selection is given back.
 */
#include "engine/records/MediaUploadRequest.h"
#include "engine/records/OutboundItem.h"
#include "engine/records/OutboundSummary.h"
#include "tests/messaging/MessagingTestSupport.h"
#include "tests/support/HeapGate.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// JSON as the peer prints it (json.dumps, sorted keys); printable ASCII texts.
std::string q(const CVXLString& s)
{
    // Only quote and backslash are escaped, which is enough for printable ASCII. For example, a"b
    // becomes "a\"b", with the surrounding quotes included.
    std::string out = "\"";
    for (const char* c = s.c_str(); *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

std::string identityJson(const CVXLMediaIdentity& id)
{
    // The number is cast to unsigned 32 bits so that it prints as the peer's non-negative integer.
    // For example, CVXLMediaIdentity(0x00070003, "IMG_1.jpg", ...) prints as [458755, "IMG_1.jpg",
    // ...], with the folder's backslashes doubled.
    return "[" + std::to_string(static_cast<std::uint32_t>(id.number())) + ", " + q(id.first()) + ", "
        + q(id.second()) + "]";
}

std::string partJson(const COutboundMediaPart& part)
{
    return "[" + identityJson(part.identity) + ", " + q(part.mimeType) + "]";
}

std::string listJson(const CVXLStringArray& texts)
{
    // An empty array prints as [], which the empty "msg_list" group relies on.
    std::string out = "[";
    for (std::uint32_t i = 0; i < texts.count(); ++i)
        out += (i ? ", " : "") + q(texts.at(static_cast<int>(i)));
    return out + "]";
}

std::string itemJson(const COutboundItem& item)
{
    // Only the prepared-MMS branch uses this head. Its keys are already in sorted order, ahead of
    // "strings" and "value".
    const std::string head = "\"created\": " + std::to_string(item.createdTime) + ", \"kind\": "
        + std::to_string(item.kind) + ", \"location\": " + std::to_string(item.mediaLocation);
    // A prepared MMS prints only its fixed texts and value. The composed branch below prints every
    // list, with its keys written in alphabetical order: audio, cookie, created, groups, id, kind,
    // location, main, parts, priority, recipients, scenario.
    if (item.kind == COutboundItem::kKindPreparedMms) {
        std::string texts;
        for (int i = 0; i < COutboundItem::kPreparedTexts; ++i)
            texts += (i ? ", " : "") + q(item.texts[i]);
        return "{" + head + ", \"strings\": [" + texts + "], \"value\": " + std::to_string(item.value) + "}";
    }
    std::string parts, groups;
    for (std::uint32_t i = 0; i < item.partCount(); ++i)
        parts += (i ? ", " : "") + partJson(*item.partAt(static_cast<int>(i)));
    for (std::uint32_t i = 0; i < item.fieldGroupCount(); ++i) {
        // Each field group prints as [fieldId, listType, values], so a group with no values still
        // shows its id and type.
        const COutboundFieldGroup* g = item.fieldGroupAt(static_cast<int>(i));
        groups += (i ? ", " : "")
            + ("[" + q(g->fieldId) + ", " + std::to_string(g->listType) + ", " + listJson(g->values) + "]");
    }
    return "{\"audio\": " + q(item.audioName) + ", \"cookie\": " + q(item.cookie)
        + ", \"created\": " + std::to_string(item.createdTime) + ", \"groups\": [" + groups
        + "], \"id\": " + q(item.messageId) + ", \"kind\": " + std::to_string(item.kind)
        + ", \"location\": " + std::to_string(item.mediaLocation) + ", \"main\": " + partJson(item.mainMedium)
        + ", \"parts\": [" + parts + "], \"priority\": " + std::to_string(item.priority)
        + ", \"recipients\": " + listJson(item.recipients) + ", \"scenario\": " + q(item.scenarioId) + "}";
}

std::string summaryJson(const COutboundSummary& s)
{
    // The keys are hand-ordered alphabetically to match the peer's sorted output. Reordering them
    // would make every summary comparison fail.
    return "{\"created\": " + std::to_string(s.createdTime) + ", \"extra\": " + std::to_string(s.extra)
        + ", \"id\": " + q(s.messageId) + ", \"identity\": " + identityJson(s.identity) + ", \"images\": "
        + std::to_string(s.imageCount) + ", \"location\": " + std::to_string(s.mediaLocation)
        + ", \"mime\": " + q(s.mediaMimeType) + ", \"priority\": " + std::to_string(s.priority)
        + ", \"recipients\": " + q(s.recipients) + ", \"text\": " + q(s.text) + ", \"videos\": "
        + std::to_string(s.videoCount) + ", \"voice\": " + std::to_string(s.hasVoice) + "}";
}

CVXLStringArray textsOf(const std::vector<const char*>& texts)
{
    CVXLStringArray array;
    for (const char* t : texts)
        array.insertAt(CVXLString(t), -1);
    return array;
}

// A composed message with every list filled.
void fillComposed(COutboundItem& item)
{
    item.kind = COutboundItem::kKindComposed;
    item.createdTime = 1700000000;
    // The parts are an image, a video and an audio clip, in that order. The summary therefore
    // takes image/jpeg as its main medium and 0x00020004, the last part's number, as its location.
    item.addMediaPart(
        CVXLMediaIdentity(0x00070003, "IMG_1.jpg", "\\My Documents\\My Pictures"), "image/jpeg");
    item.addMediaPart(CVXLMediaIdentity(1, "clip", "album 9"), "video/3gpp");
    item.addMediaPart(CVXLMediaIdentity(0x00020004, "memo.wav", ""), "audio/wav");
    item.recipients = textsOf({"+15550001", "ann@example.com"});
    item.scenarioId = "__vxl_sendto_recipients";
    item.cookie = "c42";
    // Only list type 4 is read as text. The summary joins this group's values into "Hello there",
    // while type 2 and the empty type 9 contribute nothing.
    item.addFieldGroup("msg_text", 4, textsOf({"Hello ", "there"}));
    item.addFieldGroup("msg_choice", 2, textsOf({"dropped"}));
    item.addFieldGroup("msg_list", 9, textsOf({}));
    item.audioName = "voice1";
    item.messageId = "o1700000000_3";
    item.priority = 2;
}

// texts must hold at least kPreparedTexts entries, because each entry is read by index without a
// bounds check.
void fillPrepared(COutboundItem& item, std::vector<const char*> texts, std::uint32_t value)
{
    item.kind = COutboundItem::kKindPreparedMms;
    item.createdTime = 5;
    item.mediaLocation = 6;
    for (int i = 0; i < COutboundItem::kPreparedTexts; ++i)
        item.texts[i] = texts[static_cast<std::size_t>(i)];
    item.value = value;
}

// The peer prints one line per record, in the order of its arguments. The result is indexed the
// same way as the records.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A failed save is reported through EXPECT_TRUE, but whatever bytes were written are still
// returned for comparison.
std::string saved(const COutboundItem& item)
{
    CVXLByteBuffer out;
    EXPECT_TRUE(item.save(out));
    return stringOf(out);
}

TEST(OutboundItemTest, PreparedMmsOfEmptyTextsIsThirtyNineBytes)
{
    COutboundItem item;
    fillPrepared(item, {"", "", "", "", ""}, 0x01020304);
    // Each empty text is written as five bytes.
    const std::string empty = "\x01\0\0\0\0"s;
    // The expected bytes are two leading bytes, then created 5 and location 6 as little-endian
    // 32-bit values, then five empty texts, then the value 0x01020304 little-endian. That gives 2
    // + 4 + 4 + 25 + 4 = 39 bytes.
    EXPECT_EQ(saved(item),
        "\x0B\x02\x05\0\0\0\x06\0\0\0"s + empty + empty + empty + empty + empty + "\x04\x03\x02\x01"s);
    EXPECT_EQ(saved(item).size(), 39u);
}

// Each record is written by the engine and read by the peer, written by the
// peer and read by the engine: same fields, same bytes. One peer run each way.
TEST(OutboundItemTest, EngineAndPeerReadEachOthersItemsFieldForField)
{
    std::vector<COutboundItem*> items;
    fillComposed(*items.emplace_back(new COutboundItem()));
    // A default item is saved and read with every list empty.
    items.emplace_back(new COutboundItem()); // a composed message with nothing in it
    fillPrepared(*items.emplace_back(new COutboundItem()), {"", "", "", "", ""}, 0);
    // These cover the largest value and a text that holds a comma.
    fillPrepared(
        *items.emplace_back(new COutboundItem()), {"m1", "+1555,+1556", "x", "y", "Subject"}, 0xFFFFFFFF);

    TempDeviceRoot root;
    std::string json = "[", files;
    for (std::size_t i = 0; i < items.size(); ++i) {
        json += (i ? ", " : "") + itemJson(*items[i]);
        // The engine's bytes go into files c0..c3, which the peer reads in the second run.
        writeHost(root.hostPath("c" + std::to_string(i)), saved(*items[i]));
        files += " " + root.hostPath("c" + std::to_string(i));
    }
    writeHost(root.hostPath("items.json"), json + "]");
    // From the JSON, the peer writes its own item files, named by index under the root. Empty
    // output means it wrote all of them.
    ASSERT_EQ(msgstore({"write-each", "item", root.hostPath("items.json"), root.hostPath("")}), "");

    std::vector<std::string> args = {"read-each", "item"};
    for (std::size_t i = 0; i < items.size(); ++i)
        args.push_back(root.hostPath("c" + std::to_string(i)));
    const std::vector<std::string> peerRead = lines(msgstore(args));
    ASSERT_EQ(peerRead.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string expected = itemJson(*items[i]);
        EXPECT_EQ(peerRead[i], expected) << "peer reads engine item " << i;
        const std::string peerBytes = readHost(root.hostPath(std::to_string(i)));
        // The peer's file must be byte-identical to the engine's, not just equal field for field.
        EXPECT_EQ(peerBytes, saved(*items[i])) << "same bytes, item " << i;
        COutboundItem back;
        // The engine reads the peer's bytes, and the result must print as the JSON that was given.
        ASSERT_TRUE(back.load(bytesOf(peerBytes))) << i;
        EXPECT_EQ(itemJson(back), expected) << "engine reads peer item " << i;
        // Each item is freed only after its last use in this loop.
        delete items[i];
    }
}

TEST(OutboundItemTest, DamagedItemsAreRefusedWhole)
{
    COutboundItem full;
    fillComposed(full);
    const std::string bytes = saved(full);

    struct Case {
        const char* fact;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"another format byte", "\x0A"s + bytes.substr(1)},
        {"recipient count beyond the bytes", ""},
        {"a string longer than the file", ""},
    };
    // The recipient count is a 16-bit field that sits just before the first recipient's 4-byte
    // length, which is why the offset is the found position minus 2.
    const std::size_t recipientCount = bytes.find("\x0A\0\0\0+15550001"s) - 2;
    // 0xFFFF claims 65535 recipients, far more than the bytes hold.
    cases[2].bytes = bytes.substr(0, recipientCount) + "\xFF\xFF"s + bytes.substr(recipientCount + 2);
    // The first recipient's length becomes 0x7FFFFFFF little-endian, which is longer than the
    // whole file.
    cases[3].bytes
        = bytes.substr(0, recipientCount + 2) + "\xFF\xFF\xFF\x7F"s + bytes.substr(recipientCount + 6);
    // Every strict prefix is tried, from 0 bytes up to one byte short of the full file.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        cases.push_back({"a prefix", bytes.substr(0, n)});
    // An item file holds one item and nothing after it.
    COutboundItem prepared;
    fillPrepared(prepared, {"m1", "+1555", "x", "y", "Subject"}, 7);
    // Trailing data is refused even when the item before it is complete.
    cases.push_back({"a byte after the last field", bytes + "\0"s});
    cases.push_back({"a second item after the first", bytes + bytes});
    cases.push_back({"a prepared MMS with a byte after its value", saved(prepared) + "\x01"s});

    TempDeviceRoot root;
    std::vector<std::string> args = {"read-each", "item"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        COutboundItem item;
        EXPECT_FALSE(item.load(bytesOf(cases[i].bytes))) << cases[i].fact << " " << cases[i].bytes.size();
        // A refused load must leave the lists empty, with no partly read recipients or parts.
        EXPECT_EQ(item.recipients.count(), 0u) << cases[i].fact << " " << cases[i].bytes.size();
        EXPECT_EQ(item.partCount(), 0u) << cases[i].fact;
        writeHost(root.hostPath("d" + std::to_string(i)), cases[i].bytes);
        args.push_back(root.hostPath("d" + std::to_string(i)));
    }
    const std::vector<std::string> peer = lines(msgstore(args));
    ASSERT_EQ(peer.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(peer[i].rfind("bad", 0), 0u) << "the peer refuses it too: " << cases[i].fact << " " << i;

    COutboundItem reused;
    fillComposed(reused);
    EXPECT_FALSE(reused.load(bytesOf(bytes.substr(0, bytes.size() - 1))));
    // The item was filled before the failed load. It must end equal to a default item, so no field
    // of the old item survives.
    EXPECT_EQ(itemJson(reused), itemJson(COutboundItem())) << "a refused load leaves nothing of the old item";
}

// An item whose blocks the heap refused (its lists, parts, groups, texts) is
// told apart from a damaged one, so that the sender spends none of the
// message's attempts on it; either way nothing of it is kept.
TEST(OutboundItemTest, ALoadTheHeapRefusesIsToldApartFromDamage)
{
    if (!kHeapGated)
        GTEST_SKIP() << "the sanitizer's allocator is not gated";
    COutboundItem full;
    fillComposed(full);
    const CVXLByteBuffer bytes = bytesOf(saved(full));
    // Each pass refuses heap requests from number `from` onward. The loop stops at the first pass
    // in which nothing was refused, meaning the load made fewer requests than `from`.
    for (std::uint64_t from = 0;; ++from) {
        SCOPED_TRACE("refused from request " + std::to_string(from));
        COutboundItem item;
        bool noMemory = false;
        const auto [whole, refused] = testRefusingFrom(from, [&] { return item.load(bytes, &noMemory); });
        // A load either succeeds without flagging noMemory, or fails and flags it. A failure
        // without the flag would count as damage.
        EXPECT_NE(whole, noMemory);
        // The item is either the full item or a default one, never partly filled.
        EXPECT_EQ(itemJson(item), whole ? itemJson(full) : itemJson(COutboundItem()));
        if (!refused)
            break;
    }
}

// The item file counts each list in 16 bits: a longer list cannot be
// written, and saving it must say so rather than write a count that wraps.
TEST(OutboundItemTest, AListLongerThanItsCountCanSayIsNeverSaved)
{
    // 0x10000 is 65536, one more than a 16-bit count can hold.
    constexpr std::uint32_t kOneTooMany = 0x10000;
    struct Case {
        const char* list;
        void (*grow)(COutboundItem&);
    };
    const Case cases[] = {
        {"recipients",
            [](COutboundItem& item) {
                item.recipients.reserveMore(kOneTooMany);
                for (std::uint32_t i = 0; i < kOneTooMany; ++i)
                    item.recipients.insertAt("+15550001", -1);
            }},
        {"values of a field",
            [](COutboundItem& item) {
                CVXLStringArray values;
                values.reserveMore(kOneTooMany);
                for (std::uint32_t i = 0; i < kOneTooMany; ++i)
                    values.insertAt("v", -1);
                item.addFieldGroup("msg_text", 4, values);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        COutboundItem item;
        fillComposed(item);
        c.grow(item);
        CVXLByteBuffer out;
        // The "kept" prefix shows that a refused save appends nothing, not even a partial record.
        out.append("kept", 4);
        EXPECT_FALSE(item.save(out));
        EXPECT_EQ(out.length(), 4u) << "nothing is appended";
    }

    COutboundItem longest;
    fillComposed(longest);
    longest.recipients.clear();
    // kMaxListCount recipients is the longest list that still saves.
    longest.recipients.reserveMore(COutboundItem::kMaxListCount);
    for (std::uint32_t i = 0; i < COutboundItem::kMaxListCount; ++i)
        longest.recipients.insertAt("+15550001", -1);
    CVXLByteBuffer out;
    ASSERT_TRUE(longest.save(out));
    COutboundItem read;
    ASSERT_TRUE(read.load(out));
    EXPECT_EQ(read.recipients.count(), COutboundItem::kMaxListCount);
    // After a maximum-length list, another field still reads back equal.
    EXPECT_EQ(read.scenarioId, longest.scenarioId);
}

struct SummaryCase {
    const char* fact;
    void (*build)(COutboundItem&);
    const char* recipients;
    const char* text;
    const char* mime;
    int images;
    int videos;
    int voice;
    std::uint32_t location;
};

TEST(OutboundSummaryTest, SummaryOfAnItem)
{
    // The expected location is the number of the last part added: 0x00020004, 8, 4 and 3 in the
    // first four cases.
    const std::vector<SummaryCase> cases = {
        {"a full message", fillComposed, "+15550001, ann@example.com", "Hello there", "image/jpeg", 1, 1, 1,
            0x00020004},
        {"parts neither image nor video give no main medium",
            [](COutboundItem& i) {
                // The voice flag stays 0 here even though there is an audio part.
                i.addMediaPart(CVXLMediaIdentity(7, "a", "b"), "audio/amr");
                i.addMediaPart(CVXLMediaIdentity(8, "c", "d"), "text/plain");
            },
            "", "", "", 0, 0, 0, 8},
        {"a picture then a video: the picture is main, the location the video's",
            [](COutboundItem& i) {
                // The first image or video part becomes the main medium, whichever comes first.
                i.addMediaPart(CVXLMediaIdentity(3, "p", ""), "image/gif");
                i.addMediaPart(CVXLMediaIdentity(4, "v", ""), "video/mp4");
            },
            "", "", "image/gif", 1, 1, 0, 4},
        {"a video first is main",
            [](COutboundItem& i) {
                i.addMediaPart(CVXLMediaIdentity(4, "v", ""), "video/mp4");
                i.addMediaPart(CVXLMediaIdentity(3, "p", ""), "image/gif");
            },
            "", "", "video/mp4", 1, 1, 0, 3},
        {"\"image/\" must begin the type",
            [](COutboundItem& i) { i.addMediaPart(CVXLMediaIdentity(3, "p", ""), "x-image/gif"); }, "", "",
            "", 0, 0, 0, 3},
        {"one recipient, no separator", [](COutboundItem& i) { i.recipients = textsOf({"+1"}); }, "+1", "",
            "", 0, 0, 0, 0},
        {"the first text group only",
            [](COutboundItem& i) {
                // Only the first group with list type 4 gives the text, and its values are joined
                // without a separator.
                i.addFieldGroup("a", 3, textsOf({"not text"}));
                i.addFieldGroup("b", 4, textsOf({"one", "two"}));
                i.addFieldGroup("c", 4, textsOf({"three"}));
            },
            "", "onetwo", "", 0, 0, 0, 0},
        {"a list type without texts keeps none",
            [](COutboundItem& i) { i.addFieldGroup("a", 5, textsOf({"x"})); }, "", "", "", 0, 0, 0, 0},
    };
    for (const SummaryCase& c : cases) {
        COutboundItem item;
        c.build(item);
        COutboundSummary summary;
        // extra is set to 9 to show that fromItem resets it to 0.
        summary.extra = 9;
        ASSERT_TRUE(summary.fromItem(item)) << c.fact;
        EXPECT_EQ(std::string(summary.recipients.c_str()), c.recipients) << c.fact;
        EXPECT_EQ(std::string(summary.text.c_str()), c.text) << c.fact;
        EXPECT_EQ(std::string(summary.mediaMimeType.c_str()), c.mime) << c.fact;
        EXPECT_EQ(summary.imageCount, c.images) << c.fact;
        EXPECT_EQ(summary.videoCount, c.videos) << c.fact;
        EXPECT_EQ(summary.hasVoice, c.voice) << c.fact;
        EXPECT_EQ(summary.mediaLocation, c.location) << c.fact;
        EXPECT_EQ(summary.extra, 0u) << c.fact;
    }
    COutboundItem other;
    // An item of kind 3 is refused, and the summary's text stays "kept".
    other.kind = 3;
    COutboundSummary untouched;
    untouched.text = "kept";
    EXPECT_FALSE(untouched.fromItem(other));
    EXPECT_EQ(std::string(untouched.text.c_str()), "kept");
}

// "state.oq" keeps each count in one byte: a message of more images or
// videos than a byte holds is listed with the most it can say, never a
// count that wrapped (256 pictures as none).
TEST(OutboundSummaryTest, MediaCountsPastAByteStayAtTheMostItHolds)
{
    struct Case {
        std::uint32_t images;
        std::uint32_t videos;
        int shownImages;
        int shownVideos;
    } cases[] = {
        {255, 0, 255, 0},
        {256, 1, 255, 1},
        {2, 257, 2, 255},
        {511, 300, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.images) + " images, " + std::to_string(c.videos) + " videos");
        COutboundItem item;
        for (std::uint32_t i = 0; i < c.images; ++i)
            item.addMediaPart(CVXLMediaIdentity(3, "p", ""), "image/jpeg");
        for (std::uint32_t i = 0; i < c.videos; ++i)
            item.addMediaPart(CVXLMediaIdentity(4, "v", ""), "video/mp4");
        COutboundSummary summary;
        ASSERT_TRUE(summary.fromItem(item));
        EXPECT_EQ(summary.imageCount, c.shownImages);
        EXPECT_EQ(summary.videoCount, c.shownVideos);
        CVXLByteStream out;
        ASSERT_TRUE(summary.save(out));
        // The stream round trip must keep the saturated counts.
        CVXLByteStream in(bytesOf(stringOf(out)));
        COutboundSummary back;
        ASSERT_TRUE(back.load(in));
        EXPECT_EQ(summaryJson(back), summaryJson(summary));
    }
}

TEST(OutboundSummaryTest, EngineAndPeerReadEachOthersSummaries)
{
    COutboundItem item;
    fillComposed(item);
    std::vector<COutboundSummary> summaries(3);
    summaries[0].fromItem(item);
    // A negative priority must survive both the engine and the peer.
    summaries[0].priority = -1;
    // This summary leaves every field empty except the id.
    summaries[1].messageId = "o1_1"; // all else empty
    summaries[2].fromItem(item);
    summaries[2].extra = 0xFFFFFFFF;
    // extra and createdTime use their high bits, which checks that neither side treats them as
    // signed or narrower.
    summaries[2].createdTime = 0x80000000;

    TempDeviceRoot root;
    std::string json = "[";
    std::vector<std::string> args = {"read-each", "summary"};
    std::vector<std::string> engineBytes;
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        json += (i ? ", " : "") + summaryJson(summaries[i]);
        CVXLByteStream out;
        ASSERT_TRUE(summaries[i].save(out));
        engineBytes.push_back(stringOf(out));
        writeHost(root.hostPath("s" + std::to_string(i)), engineBytes.back());
        args.push_back(root.hostPath("s" + std::to_string(i)));
    }
    writeHost(root.hostPath("s.json"), json + "]");
    // The peer writes its own summary files, named by index, from the JSON.
    ASSERT_EQ(msgstore({"write-each", "summary", root.hostPath("s.json"), root.hostPath("")}), "");
    const std::vector<std::string> peer = lines(msgstore(args));
    ASSERT_EQ(peer.size(), summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        EXPECT_EQ(peer[i], summaryJson(summaries[i])) << i;
        const std::string peerBytes = readHost(root.hostPath(std::to_string(i)));
        EXPECT_EQ(peerBytes, engineBytes[i]) << i;
        CVXLByteStream in(bytesOf(peerBytes));
        COutboundSummary back;
        ASSERT_TRUE(back.load(in)) << i;
        EXPECT_EQ(summaryJson(back), summaryJson(summaries[i])) << i;
    }

    // Inside "state.oq" a summary is followed by more; a cut one is refused.
    for (std::size_t n = 0; n < engineBytes[0].size(); ++n) {
        CVXLByteStream in(bytesOf(engineBytes[0].substr(0, n)));
        COutboundSummary back;
        back.text = "before";
        EXPECT_FALSE(back.load(in)) << n;
        EXPECT_EQ(std::string(back.text.c_str()), "before") << n;
    }
    // Two summaries are placed back to back in one stream. A load consumes exactly one record, so
    // the second load starts at the second summary.
    CVXLByteStream two(bytesOf(engineBytes[0] + engineBytes[1]));
    COutboundSummary first, second;
    EXPECT_TRUE(first.load(two) && second.load(two));
    EXPECT_EQ(summaryJson(second), summaryJson(summaries[1]));
}

TEST(OutboundSummaryTest, ClearingKeepsLocationAndId)
{
    COutboundItem item;
    fillComposed(item);
    COutboundSummary summary;
    summary.fromItem(item);
    summary.extra = 4;
    // clear() resets every field except mediaLocation and messageId. extra was set to 4 so that
    // its reset shows up.
    summary.clear();
    COutboundSummary expected;
    expected.mediaLocation = item.mediaLocation;
    expected.messageId = item.messageId;
    EXPECT_EQ(summaryJson(summary), summaryJson(expected));
}

// A selection walked into an upload request: every item from the start, the
// iterator kept, and given back exactly once (by reset, by a new selection,
// or when the request goes).
class CountingSelection : public CMediaItemIterator {
public:
    // The iterator counts release() calls instead of freeing anything, so the test can see how
    // many times each selection is given back.
    explicit CountingSelection(std::vector<CMediaUploadItem> all)
        : items(std::move(all))
    {
    }
    void reset() override { at = 0; }
    bool done() const override { return at >= items.size(); }
    CMediaUploadItem current() const override { return items[at]; }
    void next() override { ++at; }
    void release() override { ++released; }

    std::vector<CMediaUploadItem> items;
    std::size_t at = 0;
    int released = 0;
};

TEST(MediaUploadRequestTest, ASelectionIsWalkedWholeAndGivenBackOnce)
{
    // The first field of each item is its location and the third its identity, as checked below.
    CountingSelection first({{0x10003, "u1", "a.jpg"}, {0x10004, "", "b.jpg"}});
    CountingSelection second({{1, "u9", "c.jpg"}});
    {
        CMediaUploadRequest request;
        // With the cursor moved to 1, both items are still copied, which shows that addSelection
        // resets the iterator before walking it.
        first.at = 1; // walked from its start, wherever it stood
        request.addSelection(&first);
        ASSERT_EQ(request.items.size(), 2u);
        EXPECT_EQ(request.items[0].location, 0x10003u);
        EXPECT_EQ(std::string(request.items[1].identity.c_str()), "b.jpg");
        EXPECT_EQ(first.released, 0);

        // Adding a second selection gives back the first one and appends the new item, making
        // three items in all.
        request.addSelection(&second);
        EXPECT_EQ(first.released, 1);
        EXPECT_EQ(request.items.size(), 3u);

        // reset() empties the items and gives back the current selection. A second reset gives
        // back nothing more.
        request.reset();
        EXPECT_TRUE(request.items.empty());
        EXPECT_EQ(second.released, 1);
        request.reset();
        EXPECT_EQ(second.released, 1);

        // The first selection is added again and given back when the request is destroyed at the
        // end of this scope, which brings its count to 2.
        request.addSelection(&first);
    }
    EXPECT_EQ(first.released, 2);
    EXPECT_EQ(second.released, 1);
}

} // namespace
