/*
 * Checks the XML writer's pretty-printed layout, its escaping of the five special characters, its
 * dropping of control bytes, its replacement of bytes that form no valid XML character with
 * U+FFFD, and reset. Outputs are compared with exact strings and checked with xmllint. They are
 * also traced by expat, through a Python script fed a hex-encoded temporary file, and read back
 * through XmlTraceReader, so the writer is judged by what independent readers recover.
 */
#include "engine/core/xml/VXLXmlWriter.h"
#include "tests/support/TestProcess.h"
#include "tests/support/XmlTraceReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string output(const CVXLXmlWriter& w)
{
    const CVXLByteBuffer& b = w.output();
    // Copies exactly length() bytes of the writer's buffer so outputs compare as plain strings.
    return std::string(reinterpret_cast<const char*>(b.data()), b.length());
}

// <e v="value">value</e>, as the writer puts it.
std::string valueAsAttributeAndText(const char* value)
{
    // The same value goes into an attribute and into text, so both escaping paths are checked
    // together.
    CVXLXmlWriter w;
    w.startElement("e");
    w.attribute("v", value);
    w.text(value);
    w.endElement();
    return output(w);
}

TEST(VXLXmlWriter, LayoutOfElementsAttributesAndText)
{
    struct Case {
        const char* what;
        void (*build)(CVXLXmlWriter&);
        const char* xml;
    };
    // The layout from these cases indents one space per depth, collapses an element with no
    // content to "/>", keeps a text-only element on one line, and writes text after a child
    // without indentation.
    const Case cases[] = {
        {"empty child with an attribute inside r",
            [](CVXLXmlWriter& w) {
                w.startElement("r");
                w.startElement("a");
                w.attribute("k", "x");
                w.endElement();
                w.endElement();
            },
            "<r>\n <a k=\"x\"/>\n</r>\n"},
        {"text only: one line, closing tag not indented",
            [](CVXLXmlWriter& w) {
                w.startElement("r");
                w.startElement("t");
                w.text("hi");
                w.endElement();
                w.endElement();
            },
            "<r>\n <t>hi</t>\n</r>\n"},
        {"text after a child element",
            [](CVXLXmlWriter& w) {
                w.startElement("r");
                w.startElement("c");
                w.endElement();
                w.text("tail");
                w.endElement();
            },
            "<r>\n <c/>\ntail</r>\n"},
        {"the five special characters, in order",
            [](CVXLXmlWriter& w) {
                w.startElement("e");
                w.attribute("v", "a\"b&c'd<e>f");
                w.text("<&>");
                w.endElement();
            },
            "<e v=\"a&quot;b&amp;c&apos;d&lt;e&gt;f\">&lt;&amp;&gt;</e>\n"},
        {"control bytes are dropped; tab, line feed and carriage return kept (a CR as a reference)",
            [](CVXLXmlWriter& w) {
                w.startElement("e");
                w.attribute("v",
                    "a\x01\x1f"
                    "b");
                // A CR is written as &#13;, keeping a reader's line-end normalisation from turning
                // it into LF, while the other control bytes disappear.
                w.text("x\x08\ty\n\rz\x0b");
                w.endElement();
            },
            "<e v=\"ab\">x\ty\n&#13;z</e>\n"},
        {"end with nothing open does nothing",
            [](CVXLXmlWriter& w) {
                // Leading and surplus endElement calls are ignored, and depth never goes below
                // zero.
                w.endElement();
                w.startElement("a");
                w.endElement();
                w.endElement();
            },
            "<a/>\n"},
        {"attribute after content and text with nothing open are ignored",
            [](CVXLXmlWriter& w) {
                // Text with no open element and attributes after content are dropped. The child b
                // after text is written after a space on the same line, as the expected "<a>t
                // <b/>" shows.
                w.text("loose");
                w.startElement("a");
                w.text("t");
                w.attribute("late", "1");
                w.startElement("b");
                w.endElement();
                w.attribute("late", "2");
                w.endElement();
            },
            "<a>t <b/>\n</a>\n"},
        {"three levels of indentation",
            [](CVXLXmlWriter& w) {
                w.startElement("a");
                w.startElement("b");
                w.startElement("c");
                w.startElement("d");
                w.endElement();
                w.endElement();
                w.endElement();
                w.endElement();
            },
            "<a>\n <b>\n  <c>\n   <d/>\n  </c>\n </b>\n</a>\n"},
    };
    for (const Case& c : cases) {
        CVXLXmlWriter w;
        c.build(w);
        EXPECT_EQ(output(w), c.xml) << c.what;
        // Every build closes what it opened, so depth is back to 0 even after surplus end calls.
        EXPECT_EQ(w.depth(), 0u) << c.what;
    }
}

TEST(VXLXmlWriter, ResetStartsANewDocument)
{
    CVXLXmlWriter w;
    w.startElement("a");
    w.startElement("b");
    // Discards both the open elements and the bytes written so far.
    w.reset();
    EXPECT_EQ(w.depth(), 0u);
    EXPECT_EQ(output(w), "");
    w.startElement("c");
    w.endElement();
    EXPECT_EQ(output(w), "<c/>\n");
}

// Runs before + the path of a temporary file holding contents + after.
TestCommandResult runOnXmlWriterFile(
    const std::string& contents, const std::string& before, const char* after)
{
    // mkstemp fills in the X's, giving the file a unique name that the command line can reference.
    char path[] = "/tmp/tessel-xml-writer-XXXXXX";
    const int fd = mkstemp(path);
    // On failure the result carries status -1, which a caller checking for status 0 treats as
    // failure.
    if (fd < 0)
        return {-1, "no temporary file"};
    close(fd);
    // Binary mode writes the bytes unchanged, so invalid UTF-8 and CRs reach the tool as produced.
    std::ofstream(path, std::ios::binary) << contents;
    const TestCommandResult result = testRunCommand(before + path + after);
    std::remove(path);
    return result;
}

bool xmllintReadsXmlWriterOutput(const std::string& xml, std::string* report)
{
    // --noout prints only problems; 2>&1 puts them in the output, which becomes the report shown
    // when status is not 0.
    const TestCommandResult lint = runOnXmlWriterFile(xml, "xmllint --noout ", " 2>&1");
    *report = lint.output;
    return lint.status == 0;
}

// A value that is not UTF-8 (a Latin-1 name, a cut sequence) or that encodes
// what XML cannot hold would make the whole document unreadable: each byte
// that starts no sound character becomes U+FFFD, in values and in text.
TEST(VXLXmlWriter, BytesThatAreNoXmlCharacterBecomeReplacementCharacters)
{
    // The UTF-8 form of U+FFFD.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        const char* value;
        std::string written;
    };
    // Replacement is per byte: a cut two-byte prefix gives two replacements, an overlong pair two,
    // and a three- or four-byte form that encodes no XML character one per byte. A lead byte
    // before ASCII is replaced alone and the ASCII byte is written normally.
    const Case cases[] = {
        {"a Latin-1 byte", "caf\xE9!", "caf" + bad + "!"},
        {"two, three and four bytes kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a sequence cut at the end", "a\xE2\x82", "a" + bad + bad},
        {"a lone continuation byte", "\x80z", bad + "z"},
        {"an overlong form", "\xC0\xAF", bad + bad},
        {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"U+FFFF", "\xEF\xBF\xBF", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"a lead byte before ASCII", "\xC3<", bad + "&lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = valueAsAttributeAndText(c.value);
        EXPECT_EQ(xml, "<e v=\"" + c.written + "\">" + c.written + "</e>\n");
        std::string report;
        EXPECT_TRUE(xmllintReadsXmlWriterOutput(xml, &report)) << report;
    }
}

// expat's trace of one document (tests/peers/xml_expat_trace.py).
std::string expatTraceOfWriterOutput(const std::string& xml)
{
    // The trailing newline makes the document one line for the script; the output ends in its
    // "----" separator.
    return runOnXmlWriterFile(
        testHex(xml) + "\n", testPython() + " " TESSEL_SOURCE_DIR "/tests/peers/xml_expat_trace.py < ", "")
        .output;
}

// A reader normalises line ends (CR LF and a lone CR read as LF) and, in an
// attribute value, turns tab, LF and CR into spaces: what the user typed
// reaches the reader unchanged only as character references.
TEST(VXLXmlWriter, TabsAndLineEndsReachAReaderAsTheyWere)
{
    struct Case {
        const char* what;
        const char* value;
        const char* traced; // as the trace writes the value
    };
    // The trace shows tab, LF and CR as \x09, \x0a and \x0d, so a match means expat handed back
    // the exact characters in both the attribute and the text.
    const Case cases[] = {
        {"a tab", "a\tb", "a\\x09b"},
        {"a line feed", "a\nb", "a\\x0ab"},
        {"a carriage return", "a\rb", "a\\x0db"},
        {"CR LF", "a\r\nb", "a\\x0d\\x0ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = valueAsAttributeAndText(c.value);
        const std::string expected
            = std::string("start e\nattr v=") + c.traced + "\ntext " + c.traced + "\nend e\n----\n";
        EXPECT_EQ(expatTraceOfWriterOutput(xml), expected) << xml;
    }
}

// A request-shaped document: xmllint accepts it, and our reader gives back
// every element, attribute and text that went in.
TEST(VXLXmlWriter, OutputIsWellFormedAndRoundTripsThroughTheReader)
{
    // Mixes quotes, &, angle brackets, a two-byte character, a control byte and "]]>", covering
    // escaping, control-byte dropping and a sequence that would end a CDATA section.
    const char* awkward = "Tom & \"Jerry\" <'s> \xC3\xA9\x01 ]]> end";
    CVXLXmlWriter w;
    w.startElement("VRAX");
    w.attribute("ver", "2");
    w.startElement("context");
    w.text("abc");
    w.endElement();
    w.startElement("request");
    w.attribute("name", awkward);
    w.attribute("quote", "'\"");
    w.startElement("attr");
    w.attribute("name", "caption");
    w.text(awkward);
    w.endElement();
    w.startElement("empty");
    w.endElement();
    w.endElement();
    w.endElement();
    const std::string xml = output(w);

    std::string report;
    EXPECT_TRUE(xmllintReadsXmlWriterOutput(xml, &report)) << report << xml;

    // The indentation before each child comes back as text, a newline plus one space per depth.
    // The control byte is absent and everything else returns unchanged.
    const std::string expected
        = "start VRAX\nattr ver=2\ntext \\x0a \nstart context\ntext abc\nend context\n"
          "start request\nattr name=Tom & \"Jerry\" <'s> \\xc3\\xa9 ]]> end\nattr quote='\"\n"
          "text \\x0a  \nstart attr\nattr name=caption\ntext Tom & \"Jerry\" <'s> \\xc3\\xa9 ]]> end\n"
          "end attr\nstart empty\nend empty\nend request\nend VRAX\n";
    XmlTraceReader reader;
    EXPECT_EQ(reader.parse(xml), expected) << xml;
}

} // namespace
