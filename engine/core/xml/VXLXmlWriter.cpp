/*
 * Builds XML text in output_ and tracks the open elements in two buffers: names_ holds their names
 * back to back and records_ holds one fixed-size Record per element, with the offset of its name
 * and its state. startElement writes only "<name" and leaves the tag open so attributes can
 * follow. The first child closes it with ">\n" and the first text closes it with ">". endElement
 * then writes either "/>" or an end tag built from the stored name. escape copies runs of bytes
 * that need no change and writes a replacement only where one is needed.
 */
#include "engine/core/xml/VXLXmlWriter.h"

#include "engine/core/xml/VXLXmlChars.h"

namespace {

// The length of the UTF-8 sequence at p of a character XML can hold; 0 when
// the bytes are no such character (cut, overlong, a surrogate, U+FFFE/FFFF).
std::uint32_t xmlWriterSequenceLength(const unsigned char* p, std::uint32_t available)
{
    std::uint32_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    // Only C2–DF, E0–EF and F0–F4 start a sequence here; C0, C1, F5 and above, and stray
    // continuation bytes give length 0. For example, E2 82 AC gives cp 0x2, then 0x82, then
    // 0x20AC, which is at least 0x800, so the result is 3.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        cp = p[0] & 0x1Fu;
        least = 0x80;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        cp = p[0] & 0x0Fu;
        least = 0x800;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        cp = p[0] & 0x07u;
        least = 0x10000;
    }
    // A length beyond available means the sequence is cut off at the end of the text.
    if (length == 0 || length > available)
        return 0;
    for (std::uint32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    // A value below least is an overlong form; E0 80 80, for instance, decodes to 0 and is
    // refused.
    return cp >= least && CVXLXmlChars::isXmlChar(cp) ? length : 0;
}

} // namespace

CVXLXmlWriter::CVXLXmlWriter() = default;

CVXLXmlWriter::~CVXLXmlWriter()
{
    output_.clear();
    while (depth_ > 0)
        popElement();
}

void CVXLXmlWriter::reset()
{
    // Popping each element truncates names_ and records_ to empty, so the next root records name
    // offset 0.
    output_.clear();
    while (depth_ > 0)
        popElement();
}

CVXLXmlWriter::Record CVXLXmlWriter::innermost() const
{
    // The record is copied out of records_, not referenced. With nothing open, the result is
    // offset 0 in kStartTagOpen, and callers check depth_ before they rely on it.
    Record record = {0, kStartTagOpen};
    if (depth_ > 0)
        vxlMemCopy(&record, records_.at((depth_ - 1) * sizeof record), sizeof record);
    return record;
}

void CVXLXmlWriter::setInnermostState(ElementState state)
{
    if (depth_ == 0)
        return;
    // The whole record is rewritten with the same name offset and the new state.
    const Record record = {innermost().nameOffset, state};
    records_.write((depth_ - 1) * sizeof record, &record, sizeof record);
}

void CVXLXmlWriter::popElement()
{
    if (depth_ == 0)
        return;
    // The innermost name is the last one in names_, so cutting at its offset drops only that name.
    names_.truncate(innermost().nameOffset);
    records_.truncate((depth_ - 1) * sizeof(Record));
    --depth_;
}

void CVXLXmlWriter::write(const char* text)
{
    output_.appendCString(text);
}

void CVXLXmlWriter::indent(std::uint32_t levels)
{
    for (std::uint32_t i = 0; i < levels; ++i)
        write(" ");
}

void CVXLXmlWriter::startElement(const CVXLString& name)
{
    // The parent's start tag is still open. Closing it with a line feed and marking it
    // kHasChildren puts its end tag on its own indented line.
    if (depth_ > 0 && innermost().state == kStartTagOpen) {
        write(">\n");
        setInnermostState(kHasChildren);
    }
    const Record record = {names_.length(), kStartTagOpen};
    // When records_ cannot grow, nothing is written and depth_ is unchanged, so later calls apply
    // to the parent.
    if (!records_.append(&record, sizeof record))
        return;
    names_.append(name.c_str(), name.length());
    // Indentation uses the depth before the increment: the root gets no space and its children get
    // one.
    indent(depth_);
    write("<");
    output_.append(name.c_str(), name.length());
    ++depth_;
}

void CVXLXmlWriter::attribute(const CVXLString& name, const CVXLString& value)
{
    if (depth_ == 0 || innermost().state != kStartTagOpen)
        return;
    write(" ");
    output_.append(name.c_str(), name.length());
    write("=\"");
    escape(value, true);
    write("\"");
}

void CVXLXmlWriter::text(const CVXLString& text)
{
    if (depth_ == 0)
        return;
    // Text follows ">" directly, with no line feed. After text, even following children, the end
    // tag is written unindented.
    if (innermost().state == kStartTagOpen)
        write(">");
    setInnermostState(kHasText);
    escape(text, false);
}

void CVXLXmlWriter::endElement()
{
    if (depth_ == 0)
        return;
    const Record record = innermost();
    // For example, "a" holding only an empty "b" gives "<a>\n <b/>\n</a>\n", and "a" holding only
    // the text "x" gives "<a>x</a>\n".
    if (record.state == kStartTagOpen) {
        write("/>");
    } else {
        if (record.state == kHasChildren)
            indent(depth_ - 1);
        write("</");
        // The name runs from its offset to the end of names_, because the innermost name is stored
        // last.
        output_.append(names_.data() + record.nameOffset, names_.length() - record.nameOffset);
        write(">");
    }
    write("\n");
    popElement();
}

void CVXLXmlWriter::escape(const CVXLString& text, bool attributeValue)
{
    const char* p = text.c_str();
    const std::uint32_t n = text.length();
    std::uint32_t runStart = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        const char* entity = nullptr;
        switch (c) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        // A reader takes a CR for a line end, and in an attribute value
        // tab and line ends for spaces; a reference keeps them.
        case '\r':
            entity = "&#13;";
            break;
        case '\t':
            entity = attributeValue ? "&#9;" : nullptr;
            break;
        case '\n':
            entity = attributeValue ? "&#10;" : nullptr;
            break;
        default:
            // No XML document can hold these, not even as references.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                // An empty but non-null entity ends the run and writes nothing, so the byte is
                // dropped.
                entity = "";
            } else if (c >= 0x80) {
                // A byte that starts no character would make the document
                // unreadable as a whole.
                const std::uint32_t length
                    = xmlWriterSequenceLength(reinterpret_cast<const unsigned char*>(p + i), n - i);
                // Only the first byte is replaced; each following byte is examined again on its
                // own.
                if (length == 0)
                    entity = "\xEF\xBF\xBD";
                else
                    i += length - 1;
            }
            break;
        }
        if (!entity)
            continue;
        output_.append(p + runStart, i - runStart);
        write(entity);
        runStart = i + 1;
    }
    // Copies the bytes after the last replaced or dropped one.
    output_.append(p + runStart, n - runStart);
}
