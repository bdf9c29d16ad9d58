/*
 * Checks the WSP binary encoding of MMS PDUs at three levels. Single header fields are compared
 * against exact byte strings, multipart body and part headers against hand-counted bytes, and
 * whole sample PDUs against what tshark and our own decoder read back. Most tests build a PDU with
 * setHeader, run it through CVXLWspPduEncoder, and either compare bytes or decode them with
 * CVXLWspPduDecoder and compare the result. The tshark tests first encode a whole batch, then pass
 * it to mmstest::runOracleAll in one call. They read its results back by index, so the encoded
 * vector and the case table must stay in the same order. Those tests begin with
 * TESSEL_REQUIRE_TOOL on tshark.
 */
#include "engine/transport/mms/VXLWspPduEncoder.h"

#include "engine/transport/mms/VXLPduRef.h"
#include "engine/transport/mms/VXLWspPduDecoder.h"
#include "tests/transport/MmsSamplePdus.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mmstest::Bytes;

// Encodes only the header list of pdu. A failed encoding returns an empty vector, and whatever was
// written to the local buffer before the failure is discarded. That is why an empty expected in
// ValueCase stands for failure: no successful encoding of a field is empty.
Bytes encodeOne(CVXLMmsPdu& pdu)
{
    CVXLByteBuffer out;
    if (!CVXLWspPduEncoder::encodeHeaders(pdu, out))
        return {};
    // Copies exactly length() bytes from the start of the buffer.
    return Bytes(out.data(), out.data() + out.length());
}

// One header field on an otherwise empty PDU, and the bytes it becomes.
struct ValueCase {
    // Label streamed into a failing EXPECT so the report names the row.
    const char* what;
    // Internal field code. setHeader takes it as is, and mmsFieldKind takes it as decimal text;
    // the wire byte is 0x80 plus this code.
    std::int32_t code;
    // Header value as text; numeric fields take decimal digits only.
    const char* value;
    const char* parameter; // token or charset, by the field's kind
    Bytes expected; // empty: the encoding fails
};

// ValueEncodings runs each row on a fresh PDU. Every non-empty expected starts with the field's
// wire byte, e.g. Date is 0x85 and Subject 0x96. Long-integer rows then give a length byte and the
// value in big-endian bytes with leading zeros dropped: 300 is 0x012C, so 0x02 0x01 0x2C; 2^24
// needs four bytes, 0x01 0x00 0x00 0x00. Integer-value rows under 128 become one byte with the
// high bit set, so 3 becomes 0x83. The value-length of an encoded string counts the charset byte,
// the text and its NUL: "Hi" in utf-8 is 0x04.
const ValueCase kValueCases[] = {
    // Dates and sizes are Long-integers at any value.
    {"small date", kMmsFieldDate, "5", nullptr, {0x85, 0x01, 0x05}},
    {"date 300", kMmsFieldDate, "300", nullptr, {0x85, 0x02, 0x01, 0x2C}},
    {"date 2^24", kMmsFieldDate, "16777216", nullptr, {0x85, 0x04, 0x01, 0x00, 0x00, 0x00}},
    {"small message size", kMmsFieldMessageSize, "100", nullptr, {0x8E, 0x01, 0x64}},
    {"message count stays Integer-value", kMmsFieldMessageCount, "3", nullptr, {0xAD, 0x83}},
    // Every 64-bit value a Long-integer carries goes back out, 20 digits too.
    {"largest date", kMmsFieldDate, "18446744073709551615", nullptr,
        {0x85, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"message size 10^19", kMmsFieldMessageSize, "10000000000000000000", nullptr,
        {0x8E, 0x08, 0x8A, 0xC7, 0x23, 0x04, 0x89, 0xE8, 0x00, 0x00}},
    {"date past 64 bits", kMmsFieldDate, "18446744073709551616", nullptr, {}},
    {"date of 21 digits", kMmsFieldDate, "100000000000000000000", nullptr, {}},
    {"date with letters", kMmsFieldDate, "12a", nullptr, {}},
    {"negative date", kMmsFieldDate, "-5", nullptr, {}},
    {"message type", kMmsFieldMessageType, "1", nullptr, {0x8C, 0x80}},
    {"version text", kMmsFieldMmsVersion, "1.2", nullptr, {0x8D, 0x92}},
    {"version number", kMmsFieldMmsVersion, "0", nullptr, {0x8D, 0x92}},
    {"version number outside the table", kMmsFieldMmsVersion, "3", nullptr, {}},
    {"subject utf-8", kMmsFieldSubject, "Hi", "utf-8", {0x96, 0x04, 0xEA, 'H', 'i', 0x00}},
    {"subject plain", kMmsFieldSubject, "Hi", nullptr, {0x96, 'H', 'i', 0x00}},
    // A registered number the table lacks travels as "#N" and goes back as N.
    {"subject unlisted charset", kMmsFieldSubject, "Hi", "#2259",
        {0x96, 0x06, 0x02, 0x08, 0xD3, 'H', 'i', 0x00}},
    {"subject charset beyond 127", kMmsFieldSubject, "Hi", "big5",
        {0x96, 0x06, 0x02, 0x07, 0xEA, 'H', 'i', 0x00}},
    // A charset with no number is left out rather than written as 0xFF.
    {"subject unknown charset", kMmsFieldSubject, "Hi", "klingon", {0x96, 'H', 'i', 0x00}},
    {"from insert address", kMmsFieldFrom, "", "3", {0x89, 0x01, 0x81}},
    {"from address", kMmsFieldFrom, "ab", "2", {0x89, 0x04, 0x80, 'a', 'b', 0x00}},
    {"from unknown token", kMmsFieldFrom, "ab", "9", {}},
    // A relative expiry of 0 keeps its value; relative times are Long-integers
    // at any value, as absolute ones.
    {"expiry relative 0", kMmsFieldExpiry, "0", "1", {0x88, 0x03, 0x81, 0x01, 0x00}},
    {"expiry relative 60", kMmsFieldExpiry, "60", "1", {0x88, 0x03, 0x81, 0x01, 0x3C}},
    {"delivery time relative 1", kMmsFieldDeliveryTime, "1", "1", {0x87, 0x03, 0x81, 0x01, 0x01}},
    {"deadline relative 100", kMmsFieldReplyChargingDeadline, "100", "1", {0x9D, 0x03, 0x81, 0x01, 0x64}},
    {"mbox totals stay Integer-value", kMmsFieldMboxTotals, "5", "4", {0xAA, 0x02, 0x80, 0x85}},
    {"expiry relative day", kMmsFieldExpiry, "86400", "1", {0x88, 0x05, 0x81, 0x03, 0x01, 0x51, 0x80}},
    {"expiry absolute small", kMmsFieldExpiry, "5", "0", {0x88, 0x03, 0x80, 0x01, 0x05}},
    // Text-string quote 0x7F before a first byte of 0x80 or above.
    {"text 0x80", kMmsFieldTransactionId, "\x80x", nullptr, {0x98, 0x7F, 0x80, 'x', 0x00}},
    {"text 0x81", kMmsFieldTransactionId, "\x81x", nullptr, {0x98, 0x7F, 0x81, 'x', 0x00}},
    {"text ascii", kMmsFieldTransactionId, "T1", nullptr, {0x98, 'T', '1', 0x00}},
    // A first byte of 0x7F would be taken for the quote, a control byte for a
    // length: both need the quote as well.
    {"text 0x7F", kMmsFieldTransactionId, "\x7Fx", nullptr, {0x98, 0x7F, 0x7F, 'x', 0x00}},
    {"subject tab", kMmsFieldSubject, "\tHi", nullptr, {0x96, 0x7F, 0x09, 'H', 'i', 0x00}},
    {"subject control byte utf-8", kMmsFieldSubject, "\x05Hi", "utf-8",
        {0x96, 0x06, 0xEA, 0x7F, 0x05, 'H', 'i', 0x00}},
    // A leading 0x22 before a byte of 0x80 or above reads as a quote to drop:
    // such a text goes behind 0x7F too; before ASCII it stays bare.
    {"text quote then 0xA9", kMmsFieldTransactionId, "\"\xA9t", nullptr, {0x98, 0x7F, 0x22, 0xA9, 't', 0x00}},
    {"text quote then ascii", kMmsFieldTransactionId, "\"T\"", nullptr, {0x98, 0x22, 'T', 0x22, 0x00}},
    {"subject quote then utf-8", kMmsFieldSubject, "\"\xC2\xA1", "utf-8",
        {0x96, 0x06, 0xEA, 0x7F, 0x22, 0xC2, 0xA1, 0x00}},
    {"attributes", kMmsFieldAttributes, "22", nullptr, {0xA8, 0x96}},
    {"attributes unknown field", kMmsFieldAttributes, "99", nullptr, {}},
    {"stored is yes/no", kMmsFieldStored, "0", nullptr, {0xA7, 0x80}},
    {"enumerated text", kMmsFieldMessageClass, "auto-ish", nullptr,
        {0x8A, 'a', 'u', 't', 'o', '-', 'i', 's', 'h', 0x00}},
    {"content field", kMmsFieldContent, "x", nullptr, {}},
};

TEST(WspPduEncoder, ValueEncodings)
{
    for (const ValueCase& c : kValueCases) {
        CVXLMmsPdu pdu;
        const CVXLString value = c.value;
        // For encoded-string fields, by the kind table, the parameter goes as a charset; for every
        // other field it goes as a token. So Subject rows carry charsets, and From and Expiry rows
        // carry tokens.
        if (c.parameter)
            pdu.setHeader(c.code, value,
                mmsFieldKind(CVXLString(c.code), true) == kMmsKindEncodedString ? kMmsParamCharset
                                                                                : kMmsParamToken,
                c.parameter);
        else
            pdu.setHeader(c.code, value);
        // An unexpected success or failure shows up as a byte mismatch against the empty vector.
        EXPECT_EQ(encodeOne(pdu), c.expected) << c.what;
    }
}

// The value here is one charset byte, 29 letters and the NUL, 31 bytes in all. That is one more
// than a single length byte below 0x1F can state, so the length goes as the quote 0x1F followed by
// the uintvar 0x1F. With 28 letters the second byte would be the length 0x1E itself, with no
// quote.
TEST(WspPduEncoder, LongEncodedStringUsesUintvarLength)
{
    CVXLMmsPdu pdu;
    pdu.setHeader(kMmsFieldSubject, std::string(29, 'a').c_str(), kMmsParamCharset, "utf-8");
    const Bytes bytes = encodeOne(pdu);
    // Guards the slice below against an empty or short result from a failed encoding.
    ASSERT_GE(bytes.size(), 4u);
    // 31 bytes follow: the charset, 29 letters, the NUL.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes {0x96, 0x1F, 0x1F, 0xEA}));
}

TEST(WspPduEncoder, EmptyHeaderListFails)
{
    CVXLMmsPdu pdu;
    CVXLByteBuffer out;
    // A PDU with no header fields at all makes the full encode fail, not produce an empty message.
    EXPECT_FALSE(CVXLWspPduEncoder::encode(pdu, out));
}

// The body header is traced as follows. 0x84 is the content-type field and 0x1B is a length of 27.
// That length covers 0xB3 (well-known type 51 with the high bit), 0x89 and "application/smil" with
// its NUL (18 bytes), and 0x8A and "<smil>" with its NUL (8 bytes). The trailing 0x03 is the part
// count.
TEST(WspPduEncoder, BodyHeaderAndParts)
{
    CVXLPduRef ref(mmstest::sendRequest());
    CVXLByteBuffer out;
    ASSERT_TRUE(CVXLWspPduEncoder::encodeBodyHeader(*ref->body().get(), out));
    // Content-Type in general form with type and start, then three parts.
    const Bytes expected = {0x84, 0x1B, 0xB3, 0x89, 'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n',
        '/', 's', 'm', 'i', 'l', 0x00, 0x8A, '<', 's', 'm', 'i', 'l', '>', 0x00, 0x03};
    EXPECT_EQ(Bytes(out.data(), out.data() + out.length()), expected);

    // The video part has no Content-ID or Content-Location, and video/mpeg has no well-known wire
    // code, so it is written as text.
    CVXLEntityRef video = mmstest::makePart("video/mpeg", nullptr, nullptr, "xyz");
    CVXLEntityRef jpeg = mmstest::makePart("image/jpeg", "<a>", "a.jpg", "xyz");
    CVXLByteBuffer part;
    // The 3 passed here equals the length of the part data "xyz" and appears as the second byte of
    // each part header.
    ASSERT_TRUE(CVXLWspPduEncoder::encodePartHeader(*video.get(), 3, part));
    // 0x0B is 11, the bytes of "video/mpeg" plus its NUL that follow the 0x03.
    EXPECT_EQ(Bytes(part.data(), part.data() + part.length()),
        (Bytes {0x0B, 0x03, 'v', 'i', 'd', 'e', 'o', '/', 'm', 'p', 'e', 'g', 0x00}));
    part.clear();
    ASSERT_TRUE(CVXLWspPduEncoder::encodePartHeader(*jpeg.get(), 3, part));
    // 0x0E is 14. The bytes are 0x9E (image/jpeg), then 0xC0 (Content-ID) with 0x22, "<a>" and a
    // NUL, then 0x8E (Content-Location) with "a.jpg" and a NUL: 1 + 6 + 1 + 6 = 14.
    EXPECT_EQ(Bytes(part.data(), part.data() + part.length()),
        (Bytes {0x0E, 0x03, 0x9E, 0xC0, 0x22, '<', 'a', '>', 0x00, 0x8E, 'a', '.', 'j', 'p', 'g', 0x00}));

    CVXLMultipartBody empty;
    out.clear();
    // A multipart body with no parts cannot yield a body header.
    EXPECT_FALSE(CVXLWspPduEncoder::encodeBodyHeader(empty, out));
}

TEST(WspPduEncoder, TypedConstructorsSetTheLeadingFields)
{
    // A send request starts with the fields 12, 24 and 13 in that order, reported by headerName as
    // decimal text. These are the message-type, transaction-id and version fields: their wire
    // bytes are 0x8C, 0x98 and 0x8D in kValueCases.
    CVXLPduRef numeric(new CVXLSendRequestPdu(kMmsSendReq, "17"));
    EXPECT_EQ(numeric->headerName(0), "12");
    EXPECT_EQ(numeric->headerName(1), "24");
    EXPECT_EQ(numeric->headerName(2), "13");
    // An id of digits only gets the QV-MMS- prefix.
    EXPECT_EQ(numeric->transactionId(), "QV-MMS-17");
    CVXLPduRef letters(new CVXLSendRequestPdu(kMmsSendReq, "abc17"));
    // An id with letters is kept as given.
    EXPECT_EQ(letters->transactionId(), "abc17");
    CVXLPduRef none(new CVXLSendRequestPdu(kMmsSendReq, ""));
    // An empty id adds no transaction-id field at all, rather than an empty one.
    EXPECT_EQ(none->fieldCount(kMmsFieldTransactionId), 0u);
}

// The lines tshark is expected to print for one sample, in tshark's order. The whole vector is
// compared, so order and count both matter.
struct EncoderOracleCase {
    const char* name;
    std::vector<std::string> expected;
};

// Rows are matched to mmstest::kEncodedSamples by name, so their order here is free, but every
// sample needs a row. Message types appear as wire bytes, e.g. 0x80 for send_req, the byte of
// internal type 1. Fields tshark shows as raw bytes appear with a "raw" prefix. Each list ends
// with the malformed flag tshark reports.
const EncoderOracleCase kEncoderOracleCases[] = {
    {"send_req",
        {"header X-Mms-Message-Type: 0x80", "header X-Mms-Transaction-ID: QV-MMS-17",
            "header X-Mms-MMS-Version: 1.2", "header Date: 1700000000", "header From: <insert address>",
            "header To: +15552223333/TYPE=PLMN", "header To: alice@example.com",
            "header Subject: Greetings from Bern", "header X-Mms-Message-Class: 0x80",
            "header X-Mms-Expiry: 0", "header X-Mms-Delivery-Report: 0x81", "header X-Mms-Read-Report: 0x80",
            "header X-Mms-Priority: 0x81", "content-type: application/vnd.wap.multipart.related",
            "param type: application/smil", "param start: <smil>", "part 1 content-type: application/smil",
            "part 1 content-id: \"<smil>\"", "part 1 content-location: smil.xml", "part 1 data: 71 945d5a4f",
            "part 2 content-type: image/jpeg", "part 2 param name: photo1.jpg",
            "part 2 content-id: \"<img1>\"", "part 2 content-location: photo1.jpg",
            "part 2 data: 300 2d88d112", "part 3 content-type: text/plain", "part 3 param charset: UTF-8",
            "part 3 content-id: \"<text>\"", "part 3 content-location: text.txt", "part 3 data: 9 6d7e3a80",
            "malformed: no"}},
    {"notifyresp_ind",
        {"header X-Mms-Message-Type: 0x83", "header X-Mms-Transaction-ID: N0001",
            "header X-Mms-MMS-Version: 1.2", "header Status: 0x81", "header X-Mms-Report-Allowed: 0x81",
            "malformed: no"}},
    {"acknowledge_ind",
        {"header X-Mms-Message-Type: 0x85", "header X-Mms-Transaction-ID: \xC3\xA9t\xC3\xA9-1",
            "header X-Mms-MMS-Version: 1.1", "header X-Mms-Report-Allowed: 0x80", "malformed: no"}},
    {"mbox_view_req",
        {"header X-Mms-Message-Type: 0x8d", "header X-Mms-Transaction-ID: MMS-user",
            "header X-Mms-MMS-Version: 1.2",
            "header X-Mms-MM-Flags: raw "
            "a4:1a:80:63:6f:6d:2e:65:78:61:6d:70:6c:65:2e:66:6f:6c:64:65:72:3d:2f:53:65:6e:74:00",
            "header X-Mms-Attributes: raw 129", "header X-Mms-Attributes: raw 130",
            "header X-Mms-Attributes: raw 133", "header X-Mms-Attributes: raw 137",
            "header X-Mms-Attributes: raw 150", "header X-Mms-Start: raw 129",
            "header X-Mms-Limit: raw b3:01:c8", "header X-Mms-Totals: raw 128", "malformed: no"}},
    {"mbox_delete_req",
        {"header X-Mms-Message-Type: 0x91", "header X-Mms-Transaction-ID: MMS-user",
            "header X-Mms-MMS-Version: 1.2",
            "header X-Mms-Content-Location: http://127.0.0.1:8080/mms?id=abc",
            "header X-Mms-Content-Location: http://127.0.0.1:8080/mms?id=def", "malformed: no"}},
    {"forward_req",
        {"header X-Mms-Message-Type: 0x89", "header X-Mms-Transaction-ID: QV-MMS-42",
            "header X-Mms-MMS-Version: 1.2", "header Date: 5", "header To: bob@example.com",
            "header From: +15550001111/TYPE=PLMN", "header X-Mms-Expiry: 1800000000",
            "header X-Mms-Delivery-Time: 3600", "header X-Mms-Delivery-Report: 0x80",
            "header X-Mms-Content-Location: http://127.0.0.1:8080/mms?id=xyz", "malformed: no"}},
    {"notification_ind",
        {"header X-Mms-Message-Type: 0x82", "header X-Mms-Transaction-ID: T1",
            "header X-Mms-MMS-Version: 1.2", "header X-Mms-Message-Class: 0x81",
            "header X-Mms-Message-Size: 100", "header X-Mms-Expiry: 86400", "header Subject: \xC2\xA1Hola!",
            "header X-Mms-Content-Location: http://127.0.0.1:8080/mms?id=abc", "malformed: no"}},
};

// tshark reads every kind of PDU the encoder writes field by field as it was
// built, with no malformed flag; our decoder reads the same bytes as tshark.
TEST(WspPduEncoder, TsharkReadsWhatWasEncoded)
{
    TESSEL_REQUIRE_TOOL(testToolTshark());
    std::vector<Bytes> encoded;
    // All samples are encoded before tshark runs so that runOracleAll can take them in one batch;
    // oracle[i] belongs to encoded[i].
    for (const mmstest::SamplePdu& sample : mmstest::kEncodedSamples) {
        CVXLPduRef pdu(sample.build());
        CVXLByteBuffer out;
        ASSERT_TRUE(CVXLWspPduEncoder::encode(*pdu.get(), out)) << sample.name;
        encoded.emplace_back(out.data(), out.data() + out.length());
    }
    const std::vector<std::vector<std::string>> oracle = mmstest::runOracleAll(encoded);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const mmstest::SamplePdu& sample = mmstest::kEncodedSamples[i];
        const Bytes& bytes = encoded[i];
        const std::vector<std::string>& seen = oracle[i];
        const EncoderOracleCase* expected = nullptr;
        // Linear search by name; a later row with the same name would win.
        for (const EncoderOracleCase& c : kEncoderOracleCases) {
            if (std::string(c.name) == sample.name)
                expected = &c;
        }
        // A sample with no row here fails loudly instead of being skipped.
        ASSERT_NE(expected, nullptr) << sample.name;
        EXPECT_EQ(seen, expected->expected) << sample.name;

        CVXLMmsPdu decoded;
        CVXLWspPduDecoder decoder;
        // The same bytes go through our decoder. The size is narrowed to the decoder's 32-bit
        // length.
        ASSERT_TRUE(decoder.decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), decoded))
            << sample.name;
        // Both sides pass through sortedNormalised, so only the set of described lines must agree,
        // not their order.
        EXPECT_EQ(
            mmstest::sortedNormalised(mmstest::describeForTshark(decoded)), mmstest::sortedNormalised(seen))
            << sample.name;
    }
}

// One relative time field, its value, and the line tshark must print for it.
struct RelativeTimeCase {
    std::int32_t code;
    const char* value;
    const char* expected;
};

// Each value is under 128; 127 is the largest such.
const RelativeTimeCase kRelativeTimeCases[] = {
    {kMmsFieldExpiry, "60", "header X-Mms-Expiry: 60"},
    {kMmsFieldExpiry, "127", "header X-Mms-Expiry: 127"},
    {kMmsFieldDeliveryTime, "1", "header X-Mms-Delivery-Time: 1"},
    {kMmsFieldReplyChargingDeadline, "100", "header X-Mms-Reply-Charging-Deadline: 100"},
};

// A relative time under 128 s reaches tshark with its value, not as 0 s.
TEST(WspPduEncoder, TsharkReadsShortRelativeTimes)
{
    TESSEL_REQUIRE_TOOL(testToolTshark());
    std::vector<Bytes> encoded;
    for (const RelativeTimeCase& c : kRelativeTimeCases) {
        // Each case gets its own send request with one recipient. Token "1" marks the time as
        // relative, as in the Expiry rows of kValueCases, where "1" gives 0x81 and "0" gives 0x80.
        CVXLPduRef pdu(new CVXLSendRequestPdu(kMmsSendReq, "9"));
        pdu->addTo("bob@example.com");
        pdu->setHeader(c.code, c.value, kMmsParamToken, "1");
        CVXLByteBuffer out;
        ASSERT_TRUE(CVXLWspPduEncoder::encodeHeaders(*pdu.get(), out)) << c.expected;
        encoded.emplace_back(out.data(), out.data() + out.length());
    }
    const std::vector<std::vector<std::string>> oracle = mmstest::runOracleAll(encoded);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const RelativeTimeCase& c = kRelativeTimeCases[i];
        const std::vector<std::string>& seen = oracle[i];
        // The expected line may sit anywhere among tshark's lines; on failure all of them are
        // printed.
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.expected), seen.end())
            << ::testing::PrintToString(seen);
        // A misjudged value length would also show as a malformed flag, checked apart from the
        // value.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "malformed: no"), seen.end()) << c.expected;
    }
}

// Texts that begin with 0x7F or a control byte reach tshark whole, and the
// field after them still reads.
TEST(WspPduEncoder, TsharkReadsTextsBehindTheQuote)
{
    TESSEL_REQUIRE_TOOL(testToolTshark());
    const char* const subjects[] = {"\177abc", "\tHi", "\"\xC2\xA1Hola"};
    // As the lines come back, 0x7F appears as the escape \x7f and the tab as a second space; the
    // leading quote stays in the text.
    const char* const expected[]
        = {"header Subject: \\x7fabc", "header Subject:  Hi", "header Subject: \"\xC2\xA1Hola"};
    std::vector<Bytes> encoded;
    for (const char* subject : subjects) {
        CVXLPduRef pdu(new CVXLSendRequestPdu(kMmsSendReq, "9"));
        pdu->addTo("bob@example.com");
        pdu->setHeader(kMmsFieldSubject, subject);
        // Read-Report is set after Subject, so a subject that was misread would spoil this next
        // field. Its 0x80 line below shows parsing went on past the subject.
        pdu->setHeader(kMmsFieldReadReport, "0");
        CVXLByteBuffer out;
        ASSERT_TRUE(CVXLWspPduEncoder::encodeHeaders(*pdu.get(), out)) << subject;
        encoded.emplace_back(out.data(), out.data() + out.length());
    }
    const std::vector<std::vector<std::string>> oracle = mmstest::runOracleAll(encoded);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const std::vector<std::string>& seen = oracle[i];
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected[i]), seen.end())
            << ::testing::PrintToString(seen);
        EXPECT_NE(std::find(seen.begin(), seen.end(), "header X-Mms-Read-Report: 0x80"), seen.end())
            << ::testing::PrintToString(seen);
        EXPECT_NE(std::find(seen.begin(), seen.end(), "malformed: no"), seen.end()) << expected[i];
    }
}

// Texts that begin with a quote (before a byte of 0x80 or above too), 0x7F or
// a control byte read back as they were written.
TEST(WspPduEncoder, TextsReadBackAsWritten)
{
    struct Case {
        std::int32_t code;
        const char* value;
        const char* charset;
    };
    // Quote-first texts in a Text field, in Content-Location and in Subject, with and without a
    // charset. The last two put a quote after 0x7F or a tab, so that quote is the second byte, not
    // the first.
    const Case cases[] = {
        {kMmsFieldTransactionId, "\"\xA9t", nullptr},
        {kMmsFieldTransactionId, "\"T\"", nullptr},
        {kMmsFieldContentLocation, "\"\xC3\xA9t\xC3\xA9\"", nullptr},
        {kMmsFieldSubject, "\"\xC2\xA1Hola!\"", nullptr},
        {kMmsFieldSubject, "\"\xC2\xA1Hola!\"", "utf-8"},
        {kMmsFieldSubject, "\x7F\"", "utf-8"},
        {kMmsFieldSubject, "\t\"", nullptr},
    };
    for (const Case& c : cases) {
        CVXLMmsPdu pdu;
        if (c.charset)
            pdu.setHeader(c.code, c.value, kMmsParamCharset, c.charset);
        else
            pdu.setHeader(c.code, c.value);
        const Bytes bytes = encodeOne(pdu);
        // An empty result means encoding failed, and decoding nothing would prove nothing.
        ASSERT_FALSE(bytes.empty()) << c.value;
        CVXLMmsPdu decoded;
        CVXLWspPduDecoder decoder;
        ASSERT_TRUE(decoder.decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), decoded))
            << c.value;
        // field() is compared as a C string, so the check reads up to the first NUL; the printed
        // bytes show what was encoded.
        EXPECT_EQ(std::string(decoded.field(c.code).c_str()), c.value) << ::testing::PrintToString(bytes);
    }
}

// Decoding what the encoder wrote and encoding it again gives the same bytes.
TEST(WspPduEncoder, RoundTripIsStable)
{
    // The first and second encodings are compared as bytes. The decoded PDU may differ in memory
    // from the built one, as long as it encodes back the same way.
    for (const mmstest::SamplePdu& sample : mmstest::kEncodedSamples) {
        CVXLPduRef pdu(sample.build());
        CVXLByteBuffer first, second;
        ASSERT_TRUE(CVXLWspPduEncoder::encode(*pdu.get(), first)) << sample.name;
        CVXLMmsPdu decoded;
        CVXLWspPduDecoder decoder;
        // first.length() goes straight to the decoder's length argument.
        ASSERT_TRUE(decoder.decode(first.data(), first.length(), decoded)) << sample.name;
        ASSERT_TRUE(CVXLWspPduEncoder::encode(decoded, second)) << sample.name;
        EXPECT_EQ(Bytes(first.data(), first.data() + first.length()),
            Bytes(second.data(), second.data() + second.length()))
            << sample.name;
    }
}

} // namespace
