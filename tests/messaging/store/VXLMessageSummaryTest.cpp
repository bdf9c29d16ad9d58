/*
 * Checks how a message summary fills its fields from a stored message read. fillFrom builds a read
 * whose four header maps get a case's headers by segment number, optionally hanging a token
 * parameter map on a value, then calls fill with a fixed current time. describe renders one named
 * field as text, so each table case lists only the fields it is about. Further tests cover
 * refilling and clearing addressees, a fresh record's defaults and setters, and how an addressee
 * string is classed by kind.
 */
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/core/jobs/VXLEventHandler.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/messaging/store/VXLStoredMessageRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The current time handed to fill, fixed so expiry and received-time cases give the same answers
// on every run.
constexpr std::uint32_t kSummaryNow = 1700000000;
// Seconds in a day, for expiry offsets.
constexpr std::uint32_t kDay = 86400;

// One stored header: segment 0 summary, 1 content, 2 totals, 3 message. A
// token parameter, when given, goes on the value as the MMS codec stores it.
struct SummaryHeader {
    int segment;
    std::string name;
    std::string value;
    // Empty means no parameter map is attached.
    std::string token = "";
};

// One table row: a label, the headers to store, the fields to check, and the body locator and
// length used by the media cases.
struct DescribeCase {
    const char* what;
    std::vector<SummaryHeader> headers;
    // Field name -> the expected text of describe().
    std::map<std::string, std::string> expected;
    // Copied into the read's bodyLocator; the media cases give it with a body length, and both
    // show up in the rendered media reference.
    std::string locator = "";
    std::uint32_t bodyLength = 0;
};

// Picks the header map for a segment number: 0, 1 and 2 are summary, content and totals; any other
// value, 3 included, is the message map.
CVXLHeaderMap& mapOf(CVXLStoredMessageRead& read, int segment)
{
    switch (segment) {
    case 0:
        return read.summary;
    case 1:
        return read.content;
    case 2:
        return read.totals;
    default:
        return read.message;
    }
}

// Builds the read with a fixed message id and the given read flag, adds every header in order with
// add, so a repeated name gains a second value, then fills the summary at kSummaryNow.
void fillFrom(CVXLMessageSummary& summary, const DescribeCase& c, bool read = false)
{
    CVXLStoredMessageRead source;
    source.messageId = "i1700000000_0";
    source.read = read;
    source.bodyLocator = c.locator.c_str();
    source.bodyLength = c.bodyLength;
    for (const SummaryHeader& h : c.headers) {
        CVXLHeaderMap& map = mapOf(source, h.segment);
        map.add(h.name.c_str(), h.value.c_str());
        // The token goes into a one-entry map keyed "0" on the value just added: valueCount minus
        // one is the index of the last value under that name, so a repeated header gets the token
        // on its newest value.
        if (!h.token.empty()) {
            auto* params = new CVXLHeaderMap;
            params->add("0", h.token.c_str());
            map.setValueObject(h.name.c_str(), static_cast<int>(map.valueCount(h.name.c_str())) - 1, params);
        }
    }
    summary.fill(source, kSummaryNow);
}

// Lists the To or CC addressees as kind:address:displayName joined by " | ", for example
// "1:555-1234:555-1234" in one of the table's rows.
std::string entries(const CVXLMessageSummary& s, bool cc)
{
    std::string out;
    const std::uint32_t n = cc ? s.ccCount() : s.toCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        const CVXLAddressee* a = cc ? s.ccAt(static_cast<int>(i)) : s.toAt(static_cast<int>(i));
        out += (i ? " | " : "") + std::to_string(a->kind()) + ":" + a->address().c_str() + ":"
            + a->displayName().c_str();
    }
    return out;
}

// Maps each field name to a lambda reading the summary; at() throws for a name not in the map, so
// a misspelt field in a case fails the test instead of being skipped.
std::string describe(const CVXLMessageSummary& s, const std::string& field)
{
    const std::map<std::string, std::function<std::string()>> fields = {
        {"priority", [&] { return std::to_string(s.priority()); }},
        {"total", [&] { return std::to_string(s.getTotalMediaParts()); }},
        {"counts",
            [&] {
                // Counts in the order image, video, text, audio, voice memo, as in the expectation
                // "1,2,0,3,4".
                return std::to_string(s.imageCount()) + "," + std::to_string(s.videoCount()) + ","
                    + std::to_string(s.textCount()) + "," + std::to_string(s.audioCount()) + ","
                    + std::to_string(s.voiceMemoCount());
            }},
        {"alert", [&] { return std::to_string(s.alertStatus()); }},
        {"box", [&] { return std::to_string(s.getBoxType()); }},
        {"hasText", [&] { return std::to_string(s.hasText()); }},
        {"to", [&] { return entries(s, false); }},
        {"cc", [&] { return entries(s, true); }},
        {"toText", [&] { return std::string(s.toText().c_str()); }},
        {"ccText", [&] { return std::string(s.ccText().c_str()); }},
        {"several", [&] { return std::to_string(s.severalAddressees()); }},
        {"from", [&] { return std::string(s.fromAddress().c_str()); }},
        {"display", [&] { return std::string(s.getDisplayAddress().c_str()); }},
        {"subject", [&] { return std::string(s.subject().c_str()); }},
        {"received", [&] { return std::to_string(s.receivedTime()); }},
        {"sent", [&] { return std::to_string(s.sentTime()); }},
        {"expiry", [&] { return std::to_string(s.expiryTime()); }},
        {"soon", [&] { return std::to_string(s.expiresSoon()); }},
        {"locks",
            [&] {
                // Forward flag, save flag, forward count, save count; the row "1,1,0,1" shows a
                // save-locked count setting both flags.
                return std::to_string(s.forwardLocked()) + "," + std::to_string(s.saveLocked()) + ","
                    + std::to_string(s.forwardLockedCount()) + "," + std::to_string(s.saveLockedCount());
            }},
        {"charge", [&] { return std::to_string(s.hasChargeText()) + ":" + s.chargeText().c_str(); }},
        {"media",
            [&] {
                // No reference renders as "none"; otherwise the reference's MIME type, then the
                // first rendition's location, MIME type, size and length hint.
                const CVXLMediaRef* ref = s.mediaRef();
                if (!ref)
                    return std::string("none");
                const CVXLRendition& r = ref->rendition(0);
                return std::string(ref->getMimeType().c_str()) + " " + r.location.c_str() + " "
                    + r.mimeType.c_str() + " " + std::to_string(r.width) + "x" + std::to_string(r.height)
                    + " " + std::to_string(r.lengthHint);
            }},
    };
    return fields.at(field)();
}

std::string text(std::uint32_t n)
{
    return std::to_string(n);
}

// Uppercase hexadecimal without prefix, the form the received-time rows store; 16 bytes hold the 8
// digits of any 32-bit value and the terminator.
std::string hex(std::uint32_t n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", n);
    return buffer;
}

// Worked rows: a sent time of 12 digits keeps its first 9, so 169999999912 becomes 169999999,
// while 13 digits are read as milliseconds. With no total, one image and one text give 1 + 1 + 3 =
// 5. A token "1" makes expiry relative to the received time: 2 days after a time one day before
// now is now plus one day, which is soon; exactly 3 days ahead is still soon, 4 is not. "Visible"
// gives the same alert value as no status at all.
const std::vector<DescribeCase> kCases = {
    {"sent time of 10 digits is seconds", {{0, "X-QV-Message-Sent-Time", "1699999999"}},
        {{"sent", "1699999999"}}},
    {"sent time of 11 digits is used unchanged", {{0, "X-QV-Message-Sent-Time", "01699999999"}},
        {{"sent", "1699999999"}}},
    {"sent time of 12 digits loses 3", {{0, "X-QV-Message-Sent-Time", "169999999912"}},
        {{"sent", "169999999"}}},
    {"sent time of 13 digits is milliseconds", {{0, "X-QV-Message-Sent-Time", "1699999999123"}},
        {{"sent", "1699999999"}}},
    {"no sent time takes the message's Date", {{3, "5", "1690000000"}}, {{"sent", "1690000000"}}},
    {"no total takes the counts plus 3", {{0, "X-QV-Image-Count", "1"}, {0, "X-QV-Text-Count", "1"}},
        {{"total", "5"}, {"counts", "1,0,1,0,0"}}},
    {"a total in segment 2 wins",
        {{2, "X-QV-Total-Media-Parts", "7"}, {0, "X-QV-Image-Count", "1"}, {0, "X-QV-Video-Count", "2"},
            {0, "X-QV-Audio-Count", "3"}, {0, "X-QV-Voicememo-Count", "4"}},
        {{"total", "7"}, {"counts", "1,2,0,3,4"}}},
    {"addressees: quoted e-mail name, empty entry, international number",
        {{0, "X-QV-To-Address-List", "\"Ann Lee\" <ann@example.com>;;+15551234567"}},
        {{"to", "0:\"Ann Lee\" <ann@example.com>:Ann Lee | 1:+15551234567:+15551234567"},
            {"toText", "\"Ann Lee\" <ann@example.com>,+15551234567"}, {"several", "1"}, {"cc", ""}}},
    {"CC and BCC share one list; one To and one CC are several",
        {{0, "X-QV-To-Address-List", "555-1234"}, {0, "X-QV-CC-Address-List", "bob@example.com"},
            {0, "X-QV-BCC-Address-List", "@handle;x"}},
        {{"to", "1:555-1234:555-1234"},
            {"cc", "0:bob@example.com:bob@example.com | 2:@handle:@handle | 2:x:x"},
            {"ccText", "bob@example.com,@handle,x"}, {"several", "1"}}},
    {"one addressee is not several", {{0, "X-QV-To-Address-List", "5551234;"}},
        {{"several", "0"}, {"toText", "5551234"}}},
    {"a quote in a non-e-mail entry is kept", {{0, "X-QV-To-Address-List", "\"Ann\" 555"}},
        {{"to", "2:\"Ann\" 555:\"Ann\" 555"}}},
    {"alert status is exact", {{0, "X-QV-Alert-Status", "Visible"}}, {{"alert", "3"}}},
    {"alert visible", {{0, "X-QV-Alert-Status", "visible"}}, {{"alert", "2"}}},
    {"alert none", {{0, "X-QV-Alert-Status", "none"}}, {{"alert", "0"}}},
    {"no alert status", {},
        {{"alert", "3"}, {"box", "1"}, {"priority", "1"}, {"media", "none"}, {"soon", "0"}}},
    {"priority words in any case", {{0, "X-QV-Message-Priority", "hIGH"}, {3, "15", "1"}},
        {{"priority", "2"}}},
    {"priority low", {{0, "X-QV-Message-Priority", "LOW"}}, {{"priority", "0"}}},
    {"another priority word is normal", {{0, "X-QV-Message-Priority", "urgent"}, {3, "15", "3"}},
        {{"priority", "1"}}},
    {"X-Mms-Priority 1 is low", {{3, "15", "1"}}, {{"priority", "0"}}},
    {"X-Mms-Priority 3 is high", {{3, "15", "3"}}, {{"priority", "2"}}},
    {"sent box, display address is the first To",
        {{0, "X-QV-Message-Type", "SENT"}, {0, "X-QV-To-Address-List", "5551111;5552222"},
            {0, "X-QV-From-Address", "me@example.com"}},
        {{"box", "2"}, {"display", "5551111"}}},
    {"received box, display address is the sender",
        {{0, "X-QV-Message-Type", "Received"}, {0, "X-QV-To-Address-List", "5551111;5552222"},
            {0, "X-QV-From-Address", "5559999"}},
        {{"box", "1"}, {"display", "5559999"}, {"from", "5559999"}}},
    {"subject, received time in hexadecimal, text",
        {{0, "22", "Hello"}, {0, "X-QV-Received-Time", hex(kSummaryNow)},
            {0, "X-QV-MessageText-Summary", "Hi there"}},
        {{"subject", "Hello"}, {"received", text(kSummaryNow)}, {"hasText", "1"}}},
    {"text memo count wins over the summary",
        {{0, "X-QV-Textmemo-Count", "2"}, {0, "X-QV-MessageText-Summary", "Hi"}},
        {{"hasText", "2"}, {"total", "5"}}},
    {"absolute expiry 2 days ahead is soon", {{0, "8", text(kSummaryNow + 2 * kDay), "0"}},
        {{"expiry", text(kSummaryNow + 2 * kDay)}, {"soon", "1"}}},
    {"absolute expiry 4 days ahead is not", {{0, "8", text(kSummaryNow + 4 * kDay), "0"}}, {{"soon", "0"}}},
    {"expiry in the past is soon", {{0, "8", text(kSummaryNow - 10)}}, {{"soon", "1"}}},
    {"expiry exactly 3 days ahead is soon", {{0, "8", text(kSummaryNow + 3 * kDay)}}, {{"soon", "1"}}},
    {"relative expiry counts from the received time",
        {{0, "8", text(2 * kDay), "1"}, {0, "X-QV-Received-Time", hex(kSummaryNow - kDay)}},
        {{"expiry", text(kSummaryNow + kDay)}, {"soon", "1"}}},
    {"relative expiry of a week is not soon",
        {{0, "8", text(7 * kDay), "1"}, {0, "X-QV-Received-Time", hex(kSummaryNow)}},
        {{"expiry", text(kSummaryNow + 7 * kDay)}, {"soon", "0"}}},
    {"relative expiry 0 is none", {{0, "8", "0", "1"}, {0, "X-QV-Received-Time", hex(kSummaryNow)}},
        {{"expiry", "0"}, {"soon", "0"}}},
    {"X-QV-Expires without content is not read", {{0, "X-QV-Expires", text(kSummaryNow + kDay)}},
        {{"expiry", "0"}, {"soon", "0"}}},
    {"X-QV-Expires with content wins",
        {{0, "8", text(kSummaryNow + 9 * kDay)}, {0, "X-QV-Expires", text(kSummaryNow + kDay)},
            {1, "Content-Type", "image/jpeg"}},
        {{"expiry", text(kSummaryNow + kDay)}, {"soon", "1"}}, "i1_0|120|900", 900},
    {"content segment gives the media reference",
        {{1, "Content-Type", "image/jpeg"}, {1, "X-QV-Image-Width", "640"}, {1, "X-QV-Image-Height", "480"}},
        {{"media", "image/jpeg i1_0|120|900 image/jpeg 640x480 900"}}, "i1_0|120|900", 900},
    {"save lock sets both flags", {{0, "X-QV-Save-Locked-Count", "1"}, {0, "X-QV-Forward-Locked-Count", "0"}},
        {{"locks", "1,1,0,1"}}},
    {"forward lock alone", {{0, "X-QV-Forward-Locked-Count", "2"}}, {{"locks", "1,0,2,0"}}},
    {"charge text", {{0, "X-QV-Message-Charge-Text", "$1.99"}}, {{"charge", "1:$1.99"}}},
    {"decimal values take their leading digits",
        {{0, "X-QV-Image-Count", "3x"}, {0, "X-QV-Video-Count", "v"}}, {{"counts", "3,0,0,0,0"}}},
};

// Each row fills a fresh summary and checks its listed fields, plus what every fill must give: the
// stored origin and the message id taken from the read.
TEST(MessageSummary, FillTable)
{
    for (const DescribeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CVXLMessageSummary summary;
        fillFrom(summary, c);
        for (const auto& [field, value] : c.expected)
            EXPECT_EQ(describe(summary, field), value) << field;
        EXPECT_EQ(summary.origin(), CVXLMessageSummary::kOriginStored);
        EXPECT_STREQ(summary.messageId().c_str(), "i1700000000_0");
    }
}

// Filling twice with the same two addressees leaves two, not four, so a fill replaces the lists;
// the read flag comes from the read, and index 2, one past the last, yields nullptr.
// clearAddressees then empties the list, its text and the several flag.
TEST(MessageSummary, RefillReplacesAddresseesAndKeepsReadFlag)
{
    const DescribeCase c {"", {{0, "X-QV-To-Address-List", "5551111;5552222"}}, {}};
    CVXLMessageSummary summary;
    fillFrom(summary, c, true);
    fillFrom(summary, c, true);
    EXPECT_EQ(summary.toCount(), 2u);
    EXPECT_STREQ(summary.toText().c_str(), "5551111,5552222");
    EXPECT_TRUE(summary.isRead());
    EXPECT_EQ(summary.toAt(2), nullptr);

    summary.clearAddressees();
    EXPECT_EQ(summary.toCount(), 0u);
    EXPECT_FALSE(summary.severalAddressees());
    EXPECT_STREQ(summary.toText().c_str(), "");
}

// A new summary reports element type 11 and no alert status; a bare address gives no from name, a
// null status string leaves the status unset, and pictureAndVideoCount adds image and video
// counts, 2 + 3 = 5.
TEST(MessageSummary, FreshRecordAndSetters)
{
    CVXLMessageSummary summary;
    EXPECT_EQ(summary.elementType(), 11u);
    EXPECT_EQ(summary.alertStatus(), CVXLMessageSummary::kAlertNotGiven);
    summary.setFromAddress("a@b.example");
    EXPECT_STREQ(summary.fromName().c_str(), "");
    summary.setAlertStatus(nullptr);
    EXPECT_EQ(summary.alertStatus(), CVXLMessageSummary::kAlertNotGiven);
    summary.setImageCount(2);
    summary.setVideoCount(3);
    EXPECT_EQ(summary.pictureAndVideoCount(), 5);
}

// Classification from the text alone: text before an @ makes e-mail, "+1@x" included; a leading @
// is other; "+44 20 7946" and "555-1234" are phone numbers while "555 1234" is other; empty is
// other.
TEST(Addressee, KindOfTable)
{
    const struct {
        const char* text;
        std::int32_t kind;
    } cases[] = {
        {"ann@example.com", CVXLAddressee::kEmail},
        {"@example.com", CVXLAddressee::kOther},
        {"+44 20 7946", CVXLAddressee::kPhone},
        {"555-1234", CVXLAddressee::kPhone},
        {"555 1234", CVXLAddressee::kOther},
        {"+1@x", CVXLAddressee::kEmail},
        {"", CVXLAddressee::kOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVXLAddressee::kindOf(c.text), c.kind) << c.text;
}

} // namespace
