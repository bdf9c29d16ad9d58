/*
 * Tests the writer that frames a VRAX request document, and optionally one attachment, as a
 * multipart body with the boundary Veltmarsh. Each test calls setDocument first and then, if
 * needed, setAttachment with a type, an encoding and a byte length. The attachment bytes are never
 * handed to the writer: wholeBody puts them between head() and trailerBytes() the way the sending
 * job does. The tests compare the header strings and totalLength with the bytes assembled this
 * way. Some tests also pass the body to the Python test server's checker and match the lines it
 * prints.
 */
#include "engine/service/VRAXMultipartWriter.h"
#include "engine/service/VRAXRequest.h"
#include "tests/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// The whole body as the job sends it: head, attachment bytes, trailer.
std::string wholeBody(const CVRAXMultipartWriter& writer, const std::string& attachment)
{
    // With no attachment, head() alone is the whole body, closing boundary included, as the first
    // test's expected string shows.
    std::string body = toStd(writer.head());
    if (writer.hasAttachment())
        body += attachment + toStd(writer.trailerBytes());
    return body;
}

// What the test server's checker says of a body: one line of the request,
// one per part, or "bad ...".
std::string checkWithPython(const std::string& body)
{
    // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array, not
    // a pointer to a literal.
    char path[] = "/tmp/vrax-body-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "no temp file";
    // A short write leaves a partial file, so the checker is skipped and the empty result fails
    // every caller's prefix check.
    const bool written = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    close(fd);
    std::string out;
    if (written) {
        // TESSEL_SOURCE_DIR is joined to the neighbouring literals at compile time, so it must
        // expand to a string literal.
        const std::string command
            = "python3 " TESSEL_SOURCE_DIR "/tests/peers/vrax_server.py --check " + std::string(path);
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[512];
            // fgets takes at most 511 characters per call, but every piece is appended, so out
            // ends up holding the checker's complete output.
            while (fgets(line, sizeof line, pipe))
                out += line;
            pclose(pipe);
        }
    }
    // Runs on every path after the descriptor is closed, so no temporary file is left behind even
    // when the write fails.
    std::remove(path);
    return out;
}

// 17 characters of markup plus three newlines; the exact size is what the header's Content-Length
// must report.
const std::string kDocument20 = "<VRAX><a/></VRAX>\n\n\n"; // 20 bytes

TEST(VRAXMultipartWriterTest, ADocumentAloneIsFramedInTheExampleSHundredAndEightBytes)
{
    ASSERT_EQ(kDocument20.size(), 20u);
    CVRAXMultipartWriter writer;
    writer.setDocument(bytesOf(kDocument20));
    EXPECT_EQ(std::string(writer.partHeader().c_str()),
        "--Veltmarsh\r\nContent-Length: 20\r\nContent-Type: application/X-VRAX\r\n\r\n");
    // 13 for the boundary line + 20 for the length line + 34 for the type line + 2 for the blank
    // line = 69.
    EXPECT_EQ(writer.partHeader().length(), 69u);
    EXPECT_EQ(writer.trailer().length(), 19u);
    // 69 header bytes + 20 document bytes + 19 bytes of closing boundary
    // ("\r\n--Veltmarsh--\r\n\r\n") = 108.
    EXPECT_EQ(writer.totalLength(), 108u);
    EXPECT_EQ(wholeBody(writer, ""),
        "--Veltmarsh\r\nContent-Length: 20\r\nContent-Type: application/X-VRAX\r\n\r\n" + kDocument20
            + "\r\n--Veltmarsh--\r\n\r\n");
}

TEST(VRAXMultipartWriterTest, AttachmentHeadersAndLengths)
{
    struct Case {
        const char* what;
        const char* type;
        std::int32_t encoding;
        std::string attachment;
        const char* header; // the attachment header
    };
    // The first attachment is built with an explicit length so that it keeps its NUL byte, which
    // would end a plain literal. Its bytes also include a line break followed by dashes. In each
    // case the attachment header opens with two line ends before the boundary line.
    const Case cases[] = {
        {"typed 8bit", "image/jpeg", CVRAXMultipartWriter::kEncoding8bit, std::string("\xff\xd8\0\r\n--x", 7),
            "\r\n\r\n--Veltmarsh\r\nContent-Length: 7\r\nContent-Type: image/jpeg\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n"},
        {"base64 without a type", "", CVRAXMultipartWriter::kEncodingBase64, "QUJD",
            "\r\n\r\n--Veltmarsh\r\nContent-Length: 4\r\nContent-Transfer-Encoding: base64\r\n\r\n"},
        {"unknown encoding writes no word", "text/plain", 9, "abc",
            "\r\n\r\n--Veltmarsh\r\nContent-Length: 3\r\nContent-Type: text/plain\r\n"
            "Content-Transfer-Encoding: \r\n\r\n"},
        {"length 0: no type and no encoding", "image/jpeg", CVRAXMultipartWriter::kEncoding8bit, "",
            "\r\n\r\n--Veltmarsh\r\nContent-Length: 0\r\n\r\n"},
    };
    // Case 3 shows that an unknown encoding still writes the Content-Transfer-Encoding line, but
    // with an empty value. Case 4 shows that a zero length drops both the type line and the
    // encoding line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVRAXMultipartWriter writer;
        writer.setDocument(bytesOf(kDocument20));
        writer.setAttachment(c.type, c.encoding, static_cast<std::uint32_t>(c.attachment.size()));
        EXPECT_EQ(std::string(writer.attachmentHeader().c_str()), c.header);
        // Once an attachment is set, the document part reports 22 for the 20-byte document, even
        // when the attachment is empty.
        EXPECT_NE(std::string(writer.partHeader().c_str()).find("Content-Length: 22\r\n"), std::string::npos);
        const std::string body = wholeBody(writer, c.attachment);
        // totalLength must match the bytes actually assembled, including for the zero-length
        // attachment.
        EXPECT_EQ(writer.totalLength(), body.size());
        EXPECT_EQ(body.substr(body.size() - 19), "\r\n--Veltmarsh--\r\n\r\n");
    }
}

// The checker's first line gives the request's seq, time_req, element name and identity, and each
// later line gives one part as "part <type> <length> ". The type comes back lowercased. The
// document part is 109 with an attachment instead of 107, and an untyped part shows as "-".
TEST(VRAXMultipartWriterTest, PythonEmailReadsBodiesWithoutDefects)
{
    const std::string document = "<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"3\" time_req=\"9\" "
                                 "time_last_rsp=\"0\">\n<context/>\n<upload/>\n</VRAX>";
    struct Case {
        const char* what;
        bool attach;
        std::string attachment;
        const char* expected;
    };
    const Case cases[] = {
        {"document alone", false, "", "part application/x-vrax 107 "},
        {"with an attachment", true, std::string("\xff\xd8\xff\0binary\r\nend", 14),
            "part application/x-vrax 109 "},
        {"with an attachment", true, std::string("\xff\xd8\xff\0binary\r\nend", 14), "part image/jpeg 14 "},
        {"with an empty attachment", true, "", "part - 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVRAXMultipartWriter writer;
        writer.setDocument(bytesOf(document));
        if (c.attach)
            writer.setAttachment("image/jpeg", CVRAXMultipartWriter::kEncoding8bit,
                static_cast<std::uint32_t>(c.attachment.size()));
        const std::string verdict = checkWithPython(wholeBody(writer, c.attachment));
        // rfind with position 0 can only match at the start, so this is a prefix test on the
        // checker's first line.
        EXPECT_EQ(verdict.rfind("seq=3 time_req=9 request=upload identity=-\n", 0), 0u) << verdict;
        EXPECT_NE(verdict.find(c.expected), std::string::npos) << verdict;
    }
}

// A request whose text and attribute value are the user's own.
class UserTextRequest : public CVRAXRequest {
public:
    UserTextRequest(CVRAXEnvironment& environment, const char* text)
        : CVRAXRequest(environment)
        , text_(text)
    {
    }
    void writeBody() override
    {
        startElement("upload");
        attribute("title", text_);
        text(text_);
        endElement();
    }

private:
    CVXLString text_;
};

// Each text carries a boundary-like line with a different line ending (LF, CRLF, bare CR) or a run
// of dashes. The checker must still find the request and the document part, and xmllint must
// accept the document that was built.
TEST(VRAXMultipartWriterTest, UserTextHoldingTheBoundaryLineLeavesTheDocumentWhole)
{
    const char* const texts[] = {
        "hi\n--Veltmarsh\nthere",
        "hi\r\n--Veltmarsh--\r\n",
        "hi\r--Veltmarsh",
        "\n-- a signature\n---",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FakeVraxEnvironment env;
        UserTextRequest request(env, text);
        request.setSequence(3);
        CVRAXMultipartWriter writer;
        writer.setDocument(request.buildDocument());
        const std::string verdict = checkWithPython(wholeBody(writer, ""));
        EXPECT_EQ(verdict.rfind("seq=3 ", 0), 0u) << verdict;
        EXPECT_NE(verdict.find("part application/x-vrax"), std::string::npos) << verdict;
        EXPECT_TRUE(xmllintAccepts(toStd(request.buildDocument())));
    }
}

// Without the reset, the 100-byte attachment and its header would stay counted, and the total
// would not come back to the 108 of the document-alone test.
TEST(VRAXMultipartWriterTest, ResetForgetsTheAttachment)
{
    CVRAXMultipartWriter writer;
    writer.setDocument(bytesOf(kDocument20));
    writer.setAttachment("image/jpeg", CVRAXMultipartWriter::kEncoding8bit, 100);
    writer.reset();
    writer.setDocument(bytesOf(kDocument20));
    EXPECT_EQ(writer.totalLength(), 108u);
}

} // namespace
