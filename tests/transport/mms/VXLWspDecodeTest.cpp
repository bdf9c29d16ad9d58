/*
 * Tests the WSP decode transaction against the in-memory decoder core (CVXLWspPduDecoder): each
 * test encodes or reads a PDU, writes it to a file or buffer, runs a transaction on it and checks
 * the listener's first result. setFileInput points the transaction's input body at a file range.
 * coreDecode and compareWithCore decode the same bytes directly as the reference. describe
 * flattens either PDU into text, so one string comparison covers fields, parameters and parts. The
 * window cases measure against CVXLWspDecode::kReadWindowBytes and kMaxInputBytes, so they keep
 * testing edges if those constants change.
 */
#include "engine/transport/mms/VXLWspDecode.h"

#include "engine/core/platform/VXLPlatformStatus.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLReceivedPdu.h"
#include "engine/transport/mms/VXLSendRequestPdu.h"
#include "engine/transport/mms/VXLWspDecodeTransaction.h"
#include "engine/transport/mms/VXLWspPduDecoder.h"
#include "engine/transport/mms/VXLWspPduEncoder.h"
#include "engine/transport/tasks/VXLTransactionCodes.h"
#include "tests/transport/CodecJobFixture.h"
#include "tests/transport/MmsSamplePdus.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using codecjobs::CodecJobTest;
using mmstest::Bytes;

// Copies byte for byte, zero bytes included, so an encoded PDU can be written as a file or
// compared as text.
std::string asText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Everything a decode gives, in one comparable text: the fields with their
// parameters, then each part's headers, file range and data.
std::string describe(const CVXLMmsPdu& pdu)
{
    std::string out;
    for (std::uint32_t i = 0; i < pdu.headerCount(); ++i) {
        // The name is copied, so the loop below reads values by a name the PDU cannot change under
        // it.
        const CVXLString name = pdu.headerName(static_cast<int>(i));
        for (std::uint32_t n = 0; n < pdu.valueCount(name); ++n) {
            out += std::string(name.c_str()) + "=" + pdu.headerValue(name, static_cast<int>(n)).c_str();
            for (std::uint32_t k = 0; k < pdu.parameterCount(name, static_cast<int>(n)); ++k) {
                const CVXLString parameter
                    = pdu.parameterName(name, static_cast<int>(n), static_cast<int>(k));
                // A parameter with no value comes back null and is written as empty, so both
                // decodes still give the same text.
                const CVXLString* value = pdu.parameter(name, parameter, static_cast<int>(n));
                out += std::string(";") + parameter.c_str() + "=" + (value ? value->c_str() : "");
            }
            out += "\n";
        }
    }
    // A PDU without a multipart body ends with this marker instead of part lines, so such PDUs
    // still compare equal.
    const CVXLMimeEntity* body = pdu.body().get();
    if (!body || body->kind() != CVXLMimeEntity::kMultipart)
        return out + "no multipart body\n";
    out += std::string("body ") + body->contentType().c_str() + "\n";
    // The cast is only reached after kind() has confirmed a multipart body.
    const auto* multipart = static_cast<const CVXLMultipartBody*>(body);
    for (std::uint32_t i = 0; i < multipart->partCount(); ++i) {
        const CVXLMimeEntity* part = multipart->partAt(i).get();
        const CVXLByteBuffer& data = part->bodyBuffer();
        // A part whose data stayed in the file has an empty buffer, so its line shows an empty
        // data= while start and size still locate it.
        out += std::string("part ") + part->contentType().c_str() + " id=" + part->contentId().c_str()
            + " file=" + part->fileName().c_str() + " start=" + std::to_string(part->dataStart())
            + " size=" + std::to_string(part->dataSize())
            + " data=" + std::string(reinterpret_cast<const char*>(data.data()), data.length()) + "\n";
    }
    return out;
}

// The fixture's helpers build the input the way the transaction expects it, so each test only
// states bytes, path and range.
class WspDecodeTest : public CodecJobTest {
protected:
    // A decode transaction whose input message's body names a file range.
    static void setFileInput(CVXLWspDecodeTransaction& transaction, const std::string& path,
        std::uint32_t start = 0, std::uint32_t size = 0)
    {
        // The entity is put into a CVXLEntityRef before it is filled and handed to the message;
        // the sample tests leave start and size at 0 and still decode the whole file.
        auto* input = new CVXLMimeEntity;
        CVXLEntityRef ref(input);
        input->setFileName(CVXLString(path.c_str()));
        input->setDataStart(start);
        input->setDataSize(size);
        transaction.message().setBody(ref);
    }

    // The path and offset go to the core, so the file names and data starts it records match what
    // the transaction records for the same file.
    static std::string coreDecode(const Bytes& bytes, const std::string& path, std::uint32_t offset = 0)
    {
        CVXLMmsPdu pdu;
        CVXLWspPduDecoder decoder;
        // A failed core decode returns a text no describe() can give, so the comparison fails with
        // a readable message.
        if (!decoder.decode(bytes.data(), static_cast<std::uint32_t>(bytes.size()), pdu,
                CVXLString(path.c_str()), offset))
            return "core decode failed";
        return describe(pdu);
    }
};

// Each sample goes through a file and the transaction, and must come out as the core decodes it
// from memory, with the message type field holding the sample's kind as text.
TEST_F(WspDecodeTest, SamplePdusFromFilesDecodeAsTheCoreDoes)
{
    struct Case {
        const char* file;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"retrieve_conf.mms", kMmsRetrieveConf},
        {"notification_ind.mms", kMmsNotificationInd},
        {"send_conf.mms", kMmsSendConf},
        {"mbox_view_conf.mms", kMmsMboxViewConf},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        ASSERT_TRUE(mmstest::readSample(c.file, bytes));
        const std::string path = writeFile(c.file, asText(bytes));
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        setFileInput(transaction, path);
        run(transaction, listener);
        EXPECT_EQ(listener.results[0], kResultSucceeded) << c.file;
        const CVXLPduRef decoded = transaction.getPdu();
        ASSERT_FALSE(decoded.isEmpty());
        EXPECT_EQ(describe(*decoded.get()), coreDecode(bytes, path)) << c.file;
        EXPECT_EQ(decoded->field(kMmsFieldMessageType), CVXLString(c.kind)) << c.file;
    }
}

TEST_F(WspDecodeTest, RetrievedMessageBecomesItsTypedPdu)
{
    Bytes bytes;
    ASSERT_TRUE(mmstest::readSample("retrieve_conf.mms", bytes));
    const std::string path = writeFile("temp_mms.raw", asText(bytes));
    codecjobs::RecordingListener listener;
    CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
    setFileInput(transaction, path);
    run(transaction, listener);
    ASSERT_EQ(listener.results[0], kResultSucceeded);

    // The decoded PDU is wrapped as a received retrieve confirmation, so the typed getters below
    // read the fields the transaction decoded.
    CVXLPduRef typed(new CVXLReceivedPdu(kMmsRetrieveConf, transaction.getPdu()));
    EXPECT_EQ(typed->pduKind(), kMmsRetrieveConf);
    EXPECT_EQ(typed->transactionId(), "R0001");
    EXPECT_EQ(typed->subject(), "Retrieved subject");
    EXPECT_EQ(typed->fromAddress(), "+15550001111");
    const auto* body = static_cast<const CVXLMultipartBody*>(typed->body().get());
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->partCount(), 2u);
    // The second part names the input file, and its buffer equals the file bytes from dataStart
    // for dataSize bytes, so the recorded range points at that part's own data.
    EXPECT_EQ(body->partAt(1)->fileName(), CVXLString(path.c_str()));
    EXPECT_EQ(asText(Bytes(bytes.begin() + body->partAt(1)->dataStart(),
                  bytes.begin() + body->partAt(1)->dataStart() + body->partAt(1)->dataSize())),
        std::string(reinterpret_cast<const char*>(body->partAt(1)->bodyBuffer().data()),
            body->partAt(1)->bodyBuffer().length()));
}

// The view confirmation's parts are descriptors lying in the received file;
// each is decoded from its file range as an MMbox descriptor.
TEST_F(WspDecodeTest, MboxDescriptorDecodedFromItsRangeOfTheFile)
{
    Bytes bytes;
    ASSERT_TRUE(mmstest::readSample("mbox_view_conf.mms", bytes));
    const std::string path = writeFile("temp_mmboxmsg.raw", asText(bytes));
    codecjobs::RecordingListener viewListener;
    CVXLWspDecodeTransaction view {CVXLTransactionListenerRef(&viewListener)};
    setFileInput(view, path);
    run(view, viewListener);
    ASSERT_EQ(viewListener.results[0], kResultSucceeded);
    const auto* body = static_cast<const CVXLMultipartBody*>(view.getPdu()->body().get());
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->partCount(), 2u);

    for (std::uint32_t i = 0; i < body->partCount(); ++i) {
        const CVXLEntityRef part = body->partAt(i);
        // A descriptor lies after the view confirmation's headers, so its range never starts at 0.
        ASSERT_GT(part->dataStart(), 0u);
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction descriptor {
            CVXLTransactionListenerRef(&listener), kWspDecodeMboxDescTransactionType};
        EXPECT_EQ(descriptor.typeName(), "WSPDECODEMMBOXDESCTRANSACTION");
        // The part entity, carrying its file name and range, becomes the input body of a
        // transaction typed to decode an MMbox descriptor.
        descriptor.message().setBody(part);
        run(descriptor, listener);
        EXPECT_EQ(listener.results[0], kResultSucceeded) << i;
        const CVXLPduRef decoded = descriptor.getPdu();
        EXPECT_EQ(decoded->field(kMmsFieldMessageType), "21") << i;
        const Bytes range(
            bytes.begin() + part->dataStart(), bytes.begin() + part->dataStart() + part->dataSize());
        // The core gets only the range's bytes, with the part's start as offset, so both decodes
        // record the same file positions.
        EXPECT_EQ(describe(*decoded.get()), coreDecode(range, path, part->dataStart())) << i;
        CVXLPduRef typed(new CVXLReceivedPdu(kMmsMboxDescr, decoded));
        EXPECT_EQ(typed->pduKind(), kMmsMboxDescr) << i;
        EXPECT_NE(typed->field(kMmsFieldMessageId), "") << i;
    }
}

// Encoded bytes of a send request with images of the given size.
Bytes encodedMessage(CVXLMmsPdu* built)
{
    // The handle adopts the built PDU, so it is deleted when this function returns.
    CVXLPduRef source(built);
    CVXLByteBuffer encoded;
    EXPECT_TRUE(CVXLWspPduEncoder::encode(*source.get(), encoded));
    return Bytes(encoded.data(), encoded.data() + encoded.length());
}

// A part decoded from a file window by window carries what the decoder core
// gives from memory, except that data passing its window stay in the file:
// each part is "mem" or "file" in the order of the parts.
std::string compareWithCore(
    const CVXLMmsPdu& windowed, const Bytes& bytes, const std::string& path, std::uint32_t offset = 0)
{
    CVXLMmsPdu core;
    CVXLWspPduDecoder decoder;
    // The core is given the bytes from the offset on, with the offset as the file position, as the
    // transaction sees the range.
    if (!decoder.decode(bytes.data() + offset, static_cast<std::uint32_t>(bytes.size()) - offset, core,
            CVXLString(path.c_str()), offset))
        return "core decode failed";
    const auto* a = static_cast<const CVXLMultipartBody*>(windowed.body().get());
    const auto* b = static_cast<const CVXLMultipartBody*>(core.body().get());
    if (!a || !b || a->partCount() != b->partCount())
        return "part counts differ";
    std::string places;
    for (std::uint32_t i = 0; i < a->partCount(); ++i) {
        const CVXLMimeEntity& got = *a->partAt(i).get();
        const CVXLMimeEntity& want = *b->partAt(i).get();
        // The type, id, file name and range of each part must match exactly, whether its data are
        // in memory or not.
        if (got.contentType() != want.contentType() || got.contentId() != want.contentId()
            || got.fileName() != want.fileName() || got.dataStart() != want.dataStart()
            || got.dataSize() != want.dataSize())
            return "part " + std::to_string(i) + " differs";
        // An empty windowed body means the data were left in the file; this part is counted as
        // "file" without comparing data.
        if (got.bodyLength() == 0) {
            places += "file ";
            continue;
        }
        if (got.bodyLength() != want.bodyLength()
            || std::memcmp(got.bodyData(), want.bodyData(), want.bodyLength()) != 0)
            return "part " + std::to_string(i) + " data differ";
        // A copy of its own, not a range of a window.
        if (got.bodySource().length() != 0)
            return "part " + std::to_string(i) + " holds a window";
        places += "mem ";
    }
    // Only the text before the body lines is compared, since file parts differ from the core in
    // their data lines.
    std::string fields = describe(windowed), coreFields = describe(core);
    fields.resize(fields.find("body "));
    coreFields.resize(coreFields.find("body "));
    if (fields != coreFields)
        return "fields differ";
    // The placement list, e.g. "mem file file mem " for two images larger than a window between
    // two parts held in memory.
    return places;
}

TEST_F(WspDecodeTest, AFileRangeIsDecodedWindowByWindow)
{
    const std::uint32_t window = CVXLWspDecode::kReadWindowBytes;
    Bytes manyTo;
    {
        CVXLMmsPdu* pdu = mmstest::sendRequest(1, 2000);
        // Header fields three windows long: the first window grows.
        for (int i = 0; i < 6000; ++i)
            static_cast<CVXLSendRequestPdu*>(pdu)->addTo(("+1555" + std::to_string(1000000 + i)).c_str());
        manyTo = encodedMessage(pdu);
    }
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t offset; // where the PDU starts in the file
        const char* places;
    };
    const Case cases[] = {
        {"images larger than a window", encodedMessage(mmstest::sendRequest(2, 3 * window)), 0,
            "mem file file mem "},
        {"images that fit", encodedMessage(mmstest::sendRequest(4, 20000)), 0, "mem mem mem mem mem mem "},
        {"a range inside a file", encodedMessage(mmstest::sendRequest(2, 3 * window)), 777,
            "mem file file mem "},
        {"header fields longer than a window", manyTo, 0, "mem mem mem "},
    };
    for (const Case& c : cases) {
        // Every encoding is longer than one window, so each case needs more than one read.
        ASSERT_GT(c.bytes.size(), window) << c.what;
        // The range starts after c.offset filler bytes; with offset 777 the PDU begins at file
        // position 777 and parts must record starts shifted by that much.
        Bytes file(c.offset, 'x');
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        // The bytes after the range are never read.
        const std::string path = writeFile("big.raw", asText(file) + "junk after the PDU");
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        setFileInput(transaction, path, c.offset, static_cast<std::uint32_t>(c.bytes.size()));
        run(transaction, listener);
        ASSERT_EQ(listener.results[0], kResultSucceeded) << c.what;
        EXPECT_EQ(compareWithCore(*transaction.getPdu().get(), file, path, c.offset), c.places) << c.what;
    }
}

// An image entry about one window long: it is read from a window of its
// own, which ends inside its data, right after them or inside the next
// entry's lengths or headers; only an entry longer than the window leaves
// its data in the file.
TEST_F(WspDecodeTest, WindowEdgesFallAnywhereNearAnEntry)
{
    const std::uint32_t window = CVXLWspDecode::kReadWindowBytes;
    const Bytes probe = encodedMessage(mmstest::sendRequest(1, 40000));
    CVXLMmsPdu core;
    CVXLWspPduDecoder decoder;
    // A one-image probe measures the entry layout; the decode is from memory at offset 0.
    ASSERT_TRUE(decoder.decode(probe.data(), static_cast<std::uint32_t>(probe.size()), core));
    const auto* parts = static_cast<const CVXLMultipartBody*>(core.body().get());
    // Part 1's entry begins where part 0's data end.
    const std::uint32_t entryStart = parts->partAt(0)->dataStart() + parts->partAt(0)->dataSize();
    // entryHead is the count of bytes between that start and part 1's data: the entry's lengths
    // and headers.
    const std::uint32_t entryHead = parts->partAt(1)->dataStart() - entryStart;
    // Entries from 40 bytes under a window to 8 over it, 49 sizes; each image gets entry -
    // entryHead bytes, so the whole entry has exactly that size.
    for (std::uint32_t entry = window - 40; entry <= window + 8; ++entry) {
        const Bytes bytes = encodedMessage(mmstest::sendRequest(1, entry - entryHead));
        const std::string path = writeFile("edge.raw", asText(bytes));
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        setFileInput(transaction, path, 0, static_cast<std::uint32_t>(bytes.size()));
        run(transaction, listener);
        ASSERT_EQ(listener.results[0], kResultSucceeded) << entry;
        // With entry = window the entry still fits one window and stays in memory; at window + 1
        // its data stay in the file.
        EXPECT_EQ(compareWithCore(*transaction.getPdu().get(), bytes, path),
            entry <= window ? "mem mem mem " : "mem file mem ")
            << entry;
    }
}

// Larger than any range read whole: only the window is ever in memory.
TEST_F(WspDecodeTest, AMessageLargerThanTheMemoryBoundDecodesFromItsFile)
{
    // The image alone is 1000 bytes over the bound on input read whole, so only windowed reading
    // can decode it.
    const std::uint32_t imageSize = CVXLWspDecode::kMaxInputBytes + 1000;
    const Bytes bytes = encodedMessage(mmstest::sendRequest(1, imageSize));
    const std::string path = writeFile("huge.raw", asText(bytes));
    codecjobs::RecordingListener listener;
    CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
    setFileInput(transaction, path, 0, static_cast<std::uint32_t>(bytes.size()));
    run(transaction, listener);
    ASSERT_EQ(listener.results[0], kResultSucceeded);
    // The image part stays in the file; the other two parts are in memory.
    EXPECT_EQ(compareWithCore(*transaction.getPdu().get(), bytes, path), "mem file mem ");
}

TEST_F(WspDecodeTest, AFileRangeThatEndsTooSoonFails)
{
    const std::uint32_t window = CVXLWspDecode::kReadWindowBytes;
    const Bytes bytes = encodedMessage(mmstest::sendRequest(2, 3 * window));
    struct Case {
        const char* what;
        std::uint32_t fileBytes; // of the PDU that are in the file
        std::uint32_t size; // the range's stated size
    };
    // whole is the full encoded size; each case cuts either the file or the stated range below it.
    const auto whole = static_cast<std::uint32_t>(bytes.size());
    const Case cases[] = {
        {"range cut inside the last image", whole, whole - 100},
        {"file cut inside the last image", whole - 100, whole},
        {"file cut inside the header fields", 40, whole},
        {"file cut after the first window", window, whole},
    };
    for (const Case& c : cases) {
        const std::string path
            = writeFile("cut.raw", asText(Bytes(bytes.begin(), bytes.begin() + c.fileBytes)));
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        setFileInput(transaction, path, 0, c.size);
        run(transaction, listener);
        // Each cut, whether in the range or in the file, in the headers or in an image, must fail
        // the transaction instead of giving a shorter PDU.
        EXPECT_EQ(listener.results[0], kResultTransactionFailed) << c.what;
    }
}

// A body that is no multipart runs to the end of the range: a file that ends
// before the range does is cut inside it.
TEST_F(WspDecodeTest, ASingleBodyWhoseFileEndsTooSoonFails)
{
    const std::uint32_t window = CVXLWspDecode::kReadWindowBytes;
    struct Case {
        const char* what;
        std::uint32_t bodySize;
        std::uint32_t cutBy; // bytes of the PDU missing from the file
    };
    const Case cases[] = {
        {"cut inside the first window", 500, 100},
        {"cut after the first window", 3 * window, 2 * window},
        {"cut at the first window's end", 3 * window, 2 * window + 1000},
    };
    for (const Case& c : cases) {
        CVXLMmsPdu* pdu = new CVXLSendRequestPdu(kMmsSendReq, "5");
        pdu->addTo("bob@example.com");
        // A single text/plain part is the whole body, so its data run to the end of the stated
        // range.
        pdu->setBody(mmstest::makePart("text/plain", nullptr, nullptr, std::string(c.bodySize, 'b')));
        const Bytes bytes = encodedMessage(pdu);
        const auto whole = static_cast<std::uint32_t>(bytes.size());
        // The file lacks cutBy bytes while the range below still states the full size.
        const std::string path = writeFile("cut.raw", asText(Bytes(bytes.begin(), bytes.end() - c.cutBy)));
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        setFileInput(transaction, path, 0, whole);
        run(transaction, listener);
        EXPECT_EQ(listener.results[0], kResultTransactionFailed) << c.what;
    }
}

TEST_F(WspDecodeTest, InputHeldInMemory)
{
    Bytes bytes;
    ASSERT_TRUE(mmstest::readSample("notification_ind.mms", bytes));
    // The input entity holds the PDU in its body buffer and names no file.
    auto* input = new CVXLMimeEntity;
    CVXLEntityRef ref(input);
    CVXLByteBuffer buffer;
    buffer.append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    input->setBodyBuffer(buffer);
    CVXLMessage pushed;
    pushed.setBody(ref);

    codecjobs::RecordingListener listener;
    CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
    // setMessage replaces the transaction's message with one whose body is the buffer.
    transaction.setMessage(pushed);
    run(transaction, listener);
    EXPECT_EQ(listener.results[0], kResultSucceeded);
    // The core is given an empty path, matching an input that has no file name.
    EXPECT_EQ(describe(*transaction.getPdu().get()), coreDecode(bytes, ""));
}

TEST_F(WspDecodeTest, InputsThatFailCleanly)
{
    Bytes sample;
    ASSERT_TRUE(mmstest::readSample("retrieve_conf.mms", sample));
    struct Case {
        const char* what;
        // With no file set, the transaction runs with no input body at all.
        const char* file; // null: no input at all
        std::string contents; // written unless `file` is missing
        bool write;
        std::int32_t result;
    };
    const Case cases[] = {
        {"missing file", "absent.raw", "", false, static_cast<std::int32_t>(kPlatformOpenFailed)},
        {"empty file", "empty.raw", "", true, kResultTransactionFailed},
        {"cut off inside the first part", "cut.raw", asText(Bytes(sample.begin(), sample.begin() + 200)),
            true, kResultTransactionFailed},
        {"not a PDU", "text.raw", "\x1F\x1F\x1F\x1F", true, kResultTransactionFailed},
        {"no input", nullptr, "", false, kResultNotFound},
    };
    for (const Case& c : cases) {
        codecjobs::RecordingListener listener;
        CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
        if (c.file) {
            const std::string path = "\\My Documents\\" + std::string(c.file);
            // Only cases with write set create the file, so "absent.raw" is never there.
            if (c.write)
                writeFile(c.file, c.contents);
            setFileInput(transaction, path);
        }
        run(transaction, listener);
        EXPECT_EQ(listener.results[0], c.result) << c.what;
    }
    // The decoder takes the next transaction as usual.
    codecjobs::RecordingListener listener;
    CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
    // After every failure above, a fresh transaction on a good file must still succeed, so
    // failures leave the decoder able to take more work.
    setFileInput(transaction, writeFile("good.raw", asText(sample)));
    run(transaction, listener);
    EXPECT_EQ(listener.results[0], kResultSucceeded);
}

TEST_F(WspDecodeTest, CancelWhileReadingReportsCancelled)
{
    // Six windows of image data make the read take several steps, leaving room to cancel mid-read.
    CVXLPduRef source(mmstest::sendRequest(1, 6 * CVXLWspDecode::kReadWindowBytes));
    CVXLByteBuffer encoded;
    ASSERT_TRUE(CVXLWspPduEncoder::encode(*source.get(), encoded));
    codecjobs::RecordingListener listener;
    CVXLWspDecodeTransaction transaction {CVXLTransactionListenerRef(&listener)};
    setFileInput(transaction,
        writeFile("big.raw", std::string(reinterpret_cast<const char*>(encoded.data()), encoded.length())));
    startOnly(transaction);
    for (int i = 0; i < 3; ++i)
        driver.step();
    // After three steps no result is reported yet and one stream is open: the read is still under
    // way.
    ASSERT_TRUE(listener.results.empty());
    EXPECT_EQ(store->openStreams(), 1u);
    transaction.cancel();
    driver.runUntilIdle();
    // The listener gets exactly one result, the cancellation, and the decoder is no longer busy.
    EXPECT_EQ(listener.results, std::vector<std::int32_t> {kResultCancelled});
    EXPECT_FALSE(decoder.isBusy());
}

} // namespace
