/*
 * Tests the MMS MIME parser job by driving it, an owner trace job and a platform message store
 * through a JobTreeDriver. The job gets a CVXLMimeParseRequest holding a retrieved PDU, and the
 * owner records each kEventMimeParseDone result. Received builds a multipart.mixed body whose
 * container part points into a file written under the temporary device root. After a parse, the
 * body's parts are compared with what mimeoracle expects, or checked to be the two parts the
 * message arrived with. SetUp needs the job to have opened exactly one stream before any request,
 * and TearDown stops the job and expects that stream returned.
 */
#include "engine/transport/mms/VXLMMSMimeParserJob.h"

#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/transport/mime/VXLMimeEntity.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "engine/transport/mms/VXLMimeParseRequest.h"
#include "engine/transport/mms/VXLMmsPdu.h"
#include "tests/support/JobTreeDriver.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/transport/MimeOracle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Offset in the received file where the container's bytes begin. Filler fills everything before
// it, so a parser that ignored dataStart would read the wrong bytes.
constexpr std::uint32_t kContainerStart = 1000;
const char* const kRelated = "application/vnd.wap.multipart.related";
const char* const kDrm = "application/vnd.oma.drm.message";

// Deterministic filler of the given length for a seed. The other arguments, including the list of
// delimiter-like fragments, go unchanged to mimeoracle::filler.
std::string filler(std::uint32_t length, std::uint32_t seed)
{
    return mimeoracle::filler(length, seed, 7, 50, {"\r\n--", "\r\n--bnd", "x--bnd-7\r\n"});
}

// A retrieved multipart.mixed message of a text part and a container part
// whose bytes lie in a received file at kContainerStart, with other bytes
// around them that are no business of the parser.
struct Received {
    // The PDU owns the body through the CVXLEntityRef made in the constructor. The raw body
    // pointer is kept only so tests can inspect and edit its parts.
    CVXLPduRef pdu {new CVXLMmsPdu};
    CVXLMultipartBody* body = new CVXLMultipartBody;
    CVXLEntityRef text;
    CVXLEntityRef container;
    std::string fileName;
    std::string file;

    // The file is kContainerStart filler bytes, then the container bytes, then a delimiter line
    // and a trailing part. A parser that reads past dataSize would pick up that "not ours" part.
    Received(const char* type, const std::string& boundary, const std::string& bytes, const std::string& name)
        : fileName("\\My Documents\\" + name)
        , file(filler(kContainerStart, 3) + bytes + "\r\n--" + boundary + "\r\nX: trailing\r\n\r\nnot ours")
    {
        body->setContentType("application/vnd.wap.multipart.mixed");
        pdu->setBody(CVXLEntityRef(body));
        text = CVXLEntityRef(new CVXLMimeEntity);
        text->setContentType("text/plain");
        body->appendPart(text);
        container = CVXLEntityRef(new CVXLMimeEntity);
        container->setContentType(type);
        container->addHeader("Content-ID", "<c1>");
        container->addHeader("Content-Location", "c1.dm");
        // The boundary is stored quoted, so "abc" becomes "\"abc\"" and the parser has to strip
        // the quotes to match the delimiter lines.
        container->addHeader("boundary", ("\"" + boundary + "\"").c_str());
        container->setFileName(fileName.c_str());
        container->setDataStart(kContainerStart);
        container->setDataSize(static_cast<std::uint32_t>(bytes.size()));
        body->appendPart(container);
    }

    // Resolves a part's bytes wherever they live. A part with an empty file name is in memory and
    // read from bodyBuffer. Any other part must name this message's file and lie wholly inside it,
    // and its bytes are sliced from the test's own copy of the file.
    std::string dataOf(const CVXLMimeEntity& part) const
    {
        if (part.fileName().length() == 0)
            return std::string(
                reinterpret_cast<const char*>(part.bodyBuffer().data()), part.bodyBuffer().length());
        EXPECT_EQ(std::string(part.fileName().c_str()), fileName);
        EXPECT_LE(part.dataStart() + part.dataSize(), file.size());
        return file.substr(part.dataStart(), part.dataSize());
    }

    // Pointers to the body's parts from index from to the end. Skipping index 0 leaves out the
    // text part that was never split.
    std::vector<const CVXLMimeEntity*> parts(std::uint32_t from) const
    {
        std::vector<const CVXLMimeEntity*> out;
        for (std::uint32_t i = from; i < body->partCount(); ++i)
            out.push_back(body->partAt(i).get());
        return out;
    }

    std::string describe(std::uint32_t from) const
    {
        // Hands dataOf to the oracle's describe, so a part is described by its bytes whether the
        // parser left it in the file or copied it into memory.
        return mimeoracle::describe(parts(from), [this](const CVXLMimeEntity& part) { return dataOf(part); });
    }

    // The body is the one the message arrived with.
    bool untouched() const
    {
        // Compares entity identity, not content: a parser that rebuilt equal parts would still
        // count as touching the body.
        return body->partCount() == 2 && body->partAt(0).get() == text.get()
            && body->partAt(1).get() == container.get();
    }
};

class MimeParserJobTest : public ::testing::Test {
protected:
    // The store must be set before the job is attached. Running to idle lets the job start and
    // open its single stream, which the assertion checks.
    void SetUp() override
    {
        store = new CVXLPlatformMessageStore;
        job.setMessageStore(store);
        driver.attach(&owner);
        driver.attach(&job);
        driver.runUntilIdle();
        ASSERT_EQ(store->openStreams(), 1u);
    }

    void TearDown() override
    {
        // Stops the job and runs it out, so a request still held is answered before the stream
        // count is checked.
        job.stop();
        driver.runUntilIdle();
        EXPECT_EQ(job.runState(), kHandlerFinished);
        // The job gives its stream back when it ends.
        EXPECT_EQ(store->openStreams(), 0u);
        delete store;
    }

    // Maps the device path to the host path by the name after the last backslash. For example,
    // "\\My Documents\\m3.dat" becomes "My Documents/m3.dat" under the temporary root.
    void write(const Received& received)
    {
        root.writeFile(
            "My Documents/" + received.fileName.substr(received.fileName.rfind('\\') + 1), received.file);
    }

    // Reuses the one fixture request, so this helper serves a single request in flight at a time.
    void post(const Received& received)
    {
        request.message = received.pdu;
        owner.post(&job, &request);
    }

    // The results of every parse reply the owner got.
    std::vector<std::int32_t> replies() const { return owner.resultsOf(kEventMimeParseDone); }

    // Counts replies before posting and allows up to 1000000 steps. It then expects exactly one
    // new reply. It returns -1 when the count is off, so the caller's comparison fails instead of
    // reading an older reply.
    std::int32_t parse(const Received& received)
    {
        const std::size_t before = replies().size();
        post(received);
        driver.runUntilIdle(1000000);
        const std::vector<std::int32_t> results = replies();
        EXPECT_EQ(results.size(), before + 1);
        return results.size() == before + 1 ? results.back() : -1;
    }

    TempDeviceRoot root;
    JobTreeDriver driver;
    CVXLPlatformMessageStore* store = nullptr;
    TraceJob owner {"owner"};
    CVXLMMSMimeParserJob job;
    CVXLMimeParseRequest request;
};

// One container to split. drm picks the DRM message type over related, and bytes are the
// container's content as laid out in the file.
struct OracleCase {
    std::string name;
    bool drm;
    std::string boundary;
    std::string bytes;
};

// The fixed cases first, then 120 edge cases: three window edges with 40 offsets each.
std::vector<OracleCase> oracleCases()
{
    const std::string b = "bnd-7";
    std::vector<OracleCase> cases = {
        {"related SMIL and image", false, "mms-rel",
            "--mms-rel\r\nContent-Type: application/smil; name=\"s.smil\"\r\nContent-ID: <smil>\r\n\r\n"
            "<smil><body><par><img src=\"p.jpg\"/></par></body></smil>\r\n"
            "--mms-rel\r\nContent-Type: image/jpeg; name=p.jpg\r\nContent-Location: p.jpg\r\n\r\n"
            "\xFF\xD8\xFF\xE0--\r\n-\x00\x01--mms-rel\r\n\r\n--mms-relX\r\n\xFF\xD9\r\n--mms-rel--\r\n"},
        {"LF line ends", false, "abc",
            "--abc\nContent-Type: text/plain\n\nline one\nline two\n\n--abc\nContent-ID: "
            "<2>\n\nx\n--abc--\n"},
        {"no closing delimiter", false, "abc",
            "--abc\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--abc\r\nContent-Type: text/plain\r\n\r\nto "
            "the end"},
        {"header block longer than a header window", false, "abc",
            "--abc\r\nContent-Type: text/plain\r\nX-Long: " + std::string(600, 'h')
                + "\r\n\r\nbody\r\n--abc--\r\n"},
        {"DRM message, binary", true, "boundary-1",
            "--boundary-1\r\nContent-type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            "\xFF\xD8\x00\r\n--boundary\r\n\xFF\xD9\r\n--boundary-1--\r\n"},
        {"DRM message, base64", true, "dm1",
            "--dm1\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "aGVsbG8sIHdv\r\ncmxkIQ==\r\n--dm1--\r\n"},
        {"large binary parts", false, b,
            "--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n" + filler(30000, 1) + "\r\n--" + b
                + "\r\nContent-Type: application/octet-stream\r\n\r\n" + filler(17000, 2) + "\r\n--" + b
                + "--\r\n"},
    };
    // A delimiter line and the next header block across each edge of the
    // windows read from the file: 256 bytes first, then 5,120 at a time.
    const std::string head = "--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string tail
        = "\r\n--" + b + "\r\nContent-Type: text/plain; name=t.txt\r\n\r\nsecond\r\n--" + b + "--\r\n";
    // head plus filler ends k bytes before the edge, so the edge falls inside the tail's delimiter
    // line or its header block. For edge 256 and k = 1, head is 51 bytes, so fill = 256 - 1 - 51 =
    // 204.
    for (std::uint32_t edge : {256u, 256u + 5120u, 256u + 2 * 5120u}) {
        for (std::uint32_t k = 1; k <= 40; ++k) {
            const std::uint32_t fill = edge - k - static_cast<std::uint32_t>(head.size());
            cases.push_back({"edge " + std::to_string(edge) + " - " + std::to_string(k), false, b,
                head + filler(fill, k) + tail});
        }
    }
    return cases;
}

// The oracle computes all expected descriptions in one call, before any case runs. Each case then
// gets its own file name, so no case reads another's file.
TEST_F(MimeParserJobTest, SplitsContainersReadFromTheFileAsTheOracleDoes)
{
    const std::vector<OracleCase> cases = oracleCases();
    std::vector<mimeoracle::Container> containers;
    for (const OracleCase& c : cases)
        containers.push_back({c.bytes, c.boundary, c.drm});
    // One expected description per case, in case order. The size check guards the indexing below.
    const std::vector<std::string> expected = mimeoracle::oracleParts(containers);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OracleCase& c = cases[i];
        Received received(c.drm ? kDrm : kRelated, c.boundary, c.bytes, "m" + std::to_string(i) + ".dat");
        write(received);
        ASSERT_EQ(parse(received), kResultSucceeded) << c.name;
        // The container gave way to its parts: after the text part for a
        // related container, in its place for a DRM message.
        ASSERT_GE(received.body->partCount(), 2u) << c.name;
        EXPECT_EQ(received.body->partAt(0).get(), received.text.get()) << c.name;
        EXPECT_EQ(received.describe(1), expected[i]) << c.name;
        // Every part after the text is a new entity. DRM parts carry the container's Content-ID in
        // X-QV-DRM-Content-ID, and related parts carry an empty value there.
        for (const CVXLMimeEntity* part : received.parts(1)) {
            EXPECT_NE(part, received.container.get()) << c.name;
            EXPECT_EQ(std::string(part->header("X-QV-DRM-Content-ID").c_str()), c.drm ? "<c1>" : "")
                << c.name;
        }
        // Only a related split marks the text part with X-QV-MEMO-DATA "TRUE". A DRM split leaves
        // it unmarked.
        EXPECT_EQ(std::string(received.text->header("X-QV-MEMO-DATA").c_str()), c.drm ? "" : "TRUE")
            << c.name;
    }
}

// Related container -> DRM message in the file -> a base64 DRM message held
// in memory once decoded -> its part, whose bytes are copied out of memory.
TEST_F(MimeParserJobTest, NestedContainersEndInTheirInnermostParts)
{
    // "--in", "Content-Type: audio/amr", "", "#!AMR" 0x00 0x01, "--in--".
    const std::string innerBase64 = "LS1pbg0KQ29udGVudC1UeXBlOiBhdWRpby9hbXINCg0KIyFBTVIAAQ0KLS1pbi0tDQo=";
    // The inner DRM message's boundary is given unquoted in its Content-Type, unlike the outer
    // container's boundary header.
    const std::string drm = "--out2\r\nContent-Type: application/vnd.oma.drm.message; boundary=in\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n"
        + innerBase64 + "\r\n--out2--\r\n";
    const std::string related
        = "--out\r\nContent-Type: application/smil\r\n\r\n<smil/>\r\n"
          "--out\r\nContent-Type: application/vnd.oma.drm.message; boundary=\"out2\"\r\n"
          "Content-ID: <d>\r\n\r\n"
        + drm + "\r\n--out--\r\n";
    // Three levels must unwind into three parts: the untouched text part, the SMIL part from the
    // related container, and the AMR part from the innermost message.
    Received received(kRelated, "out", related, "nested.dat");
    write(received);
    ASSERT_EQ(parse(received), kResultSucceeded);

    ASSERT_EQ(received.body->partCount(), 3u);
    EXPECT_EQ(std::string(received.body->partAt(1)->contentType().c_str()), "application/smil");
    EXPECT_EQ(received.dataOf(*received.body->partAt(1).get()), "<smil/>");
    const CVXLMimeEntity& amr = *received.body->partAt(2).get();
    EXPECT_EQ(std::string(amr.contentType().c_str()), "audio/amr");
    EXPECT_EQ(std::string(amr.header("X-QV-DRM-Content-Type").c_str()), kDrm);
    // The expected string is built with an explicit length of 7, so the zero byte and the byte
    // after it are compared too.
    EXPECT_EQ(received.dataOf(amr), std::string("#!AMR\x00\x01", 7));
}

// Each case must succeed and leave the original two entities in place.
TEST_F(MimeParserJobTest, BodiesWithNothingToSplitStayAsTheyWere)
{
    struct Case {
        const char* what;
        const char* type;
        const char* bytes;
        bool plainMessage;
    } cases[] = {
        {"no delimiter in the container", kRelated, "nothing to split here", false},
        {"DRM message without parts", kDrm, "--abc--\r\n", false},
        {"not multipart.mixed", kRelated, "--abc\r\nA: 1\r\n\r\nx\r\n--abc--\r\n", true},
    };
    for (const Case& c : cases) {
        Received received(c.type, "abc", c.bytes, "plain.dat");
        // Drops multipart.mixed from the message body, so the body no longer qualifies for
        // splitting even though the container holds a valid part.
        if (c.plainMessage) {
            received.body->headers().remove("Content-Type");
            received.body->setContentType("application/vnd.wap.multipart.related");
        }
        write(received);
        EXPECT_EQ(parse(received), kResultSucceeded) << c.what;
        EXPECT_TRUE(received.untouched()) << c.what;
    }
}

TEST_F(MimeParserJobTest, UnreadableContainersFailAndLeaveTheBody)
{
    // The file is never written, so reading the container fails, the result is kResultFailed and
    // the body keeps its parts.
    Received missing(kRelated, "abc", "--abc\r\nA: 1\r\n\r\nx\r\n--abc--\r\n", "missing.dat");
    EXPECT_EQ(parse(missing), kResultFailed);
    EXPECT_TRUE(missing.untouched());

    // A DRM message in a file that is gone, after a related container that
    // was split: the message is given back whole.
    const std::string related
        = "--r\r\nContent-Type: text/plain\r\n\r\nhi\r\n--r\r\n"
          "Content-Type: application/vnd.oma.drm.message; boundary=d\r\n\r\n--d--\r\n--r--\r\n";
    // The split gives three parts, since the inner DRM message has only a closing delimiter and
    // nothing to split, as in the earlier no-parts case.
    Received half(kRelated, "r", related, "half.dat");
    write(half);
    ASSERT_EQ(parse(half), kResultSucceeded);
    ASSERT_EQ(half.body->partCount(), 3u);
    // Split again with the DRM part pointing at a missing file.
    Received again(kRelated, "r", related, "half2.dat");
    write(again);
    // A third part that names a file never written. With no dataStart set, its 100 bytes can't be
    // read.
    CVXLEntityRef drmPart(new CVXLMimeEntity);
    drmPart->setContentType(kDrm);
    drmPart->addHeader("boundary", "d");
    drmPart->setFileName("\\My Documents\\gone.dat");
    drmPart->setDataSize(100);
    again.body->appendPart(drmPart);
    EXPECT_EQ(parse(again), kResultFailed);
    // The whole request fails, and even the related container that could be split stays as it was,
    // next to the DRM part.
    ASSERT_EQ(again.body->partCount(), 3u);
    EXPECT_EQ(again.body->partAt(1).get(), again.container.get());
    EXPECT_EQ(again.body->partAt(2).get(), drmPart.get());

    // A file that ends inside the container, in its last part: the part is
    // not taken as whole, cut where the file ends.
    const std::string whole
        = "--abc\r\nA: 1\r\n\r\nfirst\r\n--abc\r\nA: 2\r\n\r\nsecond, cut by the file's end\r\n--abc--\r\n";
    Received cut(kRelated, "abc", whole, "cut.dat");
    // Cuts the file at the offset of "cut by" within the container, so the last part runs into the
    // end of the file before its closing delimiter.
    cut.file.resize(kContainerStart + whole.find("cut by"));
    write(cut);
    EXPECT_EQ(parse(cut), kResultFailed);
    EXPECT_TRUE(cut.untouched());

    // The job serves the next request as before.
    Received after(kRelated, "abc", "--abc\r\nA: 1\r\n\r\nx\r\n--abc--\r\n", "after.dat");
    write(after);
    EXPECT_EQ(parse(after), kResultSucceeded);
    EXPECT_EQ(after.body->partCount(), 2u);
    EXPECT_EQ(after.dataOf(*after.body->partAt(1).get()), "x");
}

// Cancelled at any point, a request is answered once with 24 and the body is
// the one it came with.
TEST_F(MimeParserJobTest, CancelAnswers24AndLeavesTheBody)
{
    // Six parts of 12000 filler bytes each make the parse take many steps. Cancels can then land
    // at 0 to 34 steps in without the request having finished.
    const std::string b = "bnd-7";
    std::string bytes;
    for (std::uint32_t i = 0; i < 6; ++i)
        bytes += "--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n" + filler(12000, i) + "\r\n";
    bytes += "--" + b + "--\r\n";
    for (int steps : {0, 1, 2, 3, 5, 8, 13, 21, 34}) {
        Received received(kRelated, b, bytes, "big.dat");
        write(received);
        const std::size_t before = replies().size();
        post(received);
        for (int i = 0; i < steps; ++i)
            driver.step();
        ASSERT_EQ(replies().size(), before) << steps << " steps: finished before the cancel";
        // The owner cancels its events with the job. The job must then send exactly one
        // kResultCancelled reply and restore nothing, since it never changed the body.
        owner.cancelEventsWith(&job);
        driver.runUntilIdle(100000);
        const std::vector<std::int32_t> results = replies();
        ASSERT_EQ(results.size(), before + 1) << steps << " steps";
        EXPECT_EQ(results.back(), kResultCancelled) << steps << " steps";
        EXPECT_TRUE(received.untouched()) << steps << " steps";
    }
    // Reuses big.dat as the last loop pass wrote it. Without a cancel, the same bytes give the
    // text part plus six parts.
    Received whole(kRelated, b, bytes, "big.dat");
    EXPECT_EQ(parse(whole), kResultSucceeded);
    EXPECT_EQ(whole.body->partCount(), 7u);
}

// A request cancelled or failed in a DRM message leaves no trace on it: the
// next request for the message splits it as the first would have.
TEST_F(MimeParserJobTest, ADrmMessageLeftBehindIsSplitByTheNextRequest)
{
    const std::string b = "dm";
    const std::string bytes = "--" + b + "\r\nContent-Type: image/jpeg\r\n\r\n" + filler(30000, 4) + "\r\n--"
        + b + "\r\nContent-Type: text/plain\r\n\r\nsecond\r\n--" + b + "--\r\n";
    // A DRM container, so its parts would replace it in place: 3 parts once split.
    Received cancelled(kDrm, b, bytes, "drm.dat");
    write(cancelled);
    post(cancelled);
    for (int i = 0; i < 5; ++i)
        driver.step();
    ASSERT_TRUE(replies().empty());
    owner.cancelEventsWith(&job);
    driver.runUntilIdle(100000);
    ASSERT_EQ(replies(), std::vector<std::int32_t> {kResultCancelled});
    ASSERT_TRUE(cancelled.untouched());
    // The same Received, posted again after the cancel, splits as a fresh one would.
    EXPECT_EQ(parse(cancelled), kResultSucceeded);
    EXPECT_EQ(cancelled.body->partCount(), 3u);

    // The same after a failure: the file is gone, then back.
    Received failed(kDrm, b, bytes, "drm2.dat");
    // The file has not been written yet, so this parse fails. Writing it and parsing the same
    // Received again then succeeds.
    EXPECT_EQ(parse(failed), kResultFailed);
    ASSERT_TRUE(failed.untouched());
    write(failed);
    EXPECT_EQ(parse(failed), kResultSucceeded);
    EXPECT_EQ(failed.body->partCount(), 3u);
}

// A requester that dies with its request, as a job that goes away without
// cancelling does.
struct MimeRequesterWithRequest : TraceJob {
    MimeRequesterWithRequest()
        : TraceJob("gone")
    {
    }
    CVXLMimeParseRequest request;
};

// A request that dies with its requester is never answered nor touched again,
// and the job serves the next request once what it had out comes back.
TEST_F(MimeParserJobTest, ARequestDestroyedMidParseIsDroppedAndTheNextOneServed)
{
    struct Case {
        const char* fact;
        int steps;
        bool cancelledFirst;
    };
    const Case cases[] = {
        {"just taken", 1, false},
        {"with a window being read", 3, false},
        {"a few windows in", 13, false},
        {"cancelled, then gone before the answer", 3, true},
    };
    const std::string b = "bnd-7";
    std::string bytes;
    for (std::uint32_t i = 0; i < 6; ++i)
        bytes += "--" + b + "\r\nContent-Type: application/octet-stream\r\n\r\n" + filler(12000, i) + "\r\n";
    bytes += "--" + b + "--\r\n";
    for (const Case& c : cases) {
        Received received(kRelated, b, bytes, "gone.dat");
        write(received);
        const std::size_t before = replies().size();
        auto gone = std::make_unique<MimeRequesterWithRequest>();
        driver.attach(gone.get());
        driver.runUntilIdle();
        gone->request.message = received.pdu;
        gone->post(&job, &gone->request);
        for (int i = 0; i < c.steps; ++i)
            driver.step();
        // Confirms that the destruction below hits a request in progress, not one finished or
        // still queued.
        ASSERT_TRUE(job.isInProgress(&gone->request)) << c.fact;
        // The next request is queued already, to be taken as soon as the job
        // is free.
        Received next(kRelated, b, bytes, "next.dat");
        write(next);
        post(next);
        // In the last case the requester cancels first and is destroyed before the cancel is
        // answered, so that answer must also be dropped.
        if (c.cancelledFirst)
            gone->cancelEventsWith(&job);
        gone.reset();
        driver.runUntilIdle(1000000);
        EXPECT_EQ(replies().size(), before + 1) << c.fact;
        EXPECT_EQ(replies().back(), kResultSucceeded) << c.fact;
        EXPECT_TRUE(received.untouched()) << c.fact;
        EXPECT_EQ(next.body->partCount(), 7u) << c.fact;
    }
}

TEST_F(MimeParserJobTest, StoppingTheJobAnswersTheRequestWith24)
{
    const std::string b = "bnd-7";
    // A single part of 60000 filler bytes, so six steps stop well before the parse ends.
    const std::string bytes = "--" + b + "\r\nA: 1\r\n\r\n" + filler(60000, 9) + "\r\n--" + b + "--\r\n";
    Received received(kRelated, b, bytes, "stop.dat");
    write(received);
    post(received);
    for (int i = 0; i < 6; ++i)
        driver.step();
    ASSERT_TRUE(replies().empty());
    // Stopping while a request is held must answer it with kResultCancelled. TearDown calls stop
    // again and still expects the job finished.
    job.stop();
    driver.runUntilIdle(100000);
    EXPECT_EQ(replies(), std::vector<std::int32_t> {kResultCancelled});
    EXPECT_TRUE(received.untouched());
}

} // namespace
