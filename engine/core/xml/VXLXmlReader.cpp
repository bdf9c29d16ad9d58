/*
 * Checks and reports a streamed XML document one byte at a time, as a state machine that can pause
 * and resume between any two bytes. feed() hands plain runs of text, names and attribute values to
 * bulk readers, and every other byte to step(), which dispatches on state_. Entity references take
 * a side path through stepEntity() and return to the state that entityState_ names. Open elements
 * are kept as path_, the names joined by '/', with stack_ holding where each name starts. The
 * callbacks onElement, onAttribute, onText, onDoctype and onMalformed report what was read. The
 * first error stops the reader, a callback that calls reset() is detected through generation_, and
 * finish() catches a document cut short.
 */
#include "engine/core/xml/VXLXmlReader.h"

#include "engine/core/base/VXLLog.h"
#include "engine/core/xml/VXLXmlChars.h"

namespace {

// UTF-8 byte-order mark, accepted only before the first byte of the document.
constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

// Names are short: a plain loop beats a library call.
bool sameBytes(const char* a, const char* b, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

// To a length above 0; the NUL moves to the new end.
void CVXLXmlReader::Gather::shorten(std::uint32_t length)
{
    // The buffer keeps one byte past the used length for the NUL, hence length + 1; the NUL is
    // written only when truncate succeeds.
    used_ = length;
    if (bytes_.truncate(length + 1))
        bytes_.data()[length] = 0;
}

bool CVXLXmlReader::Gather::equals(const char* text, std::uint32_t count) const
{
    // Lengths are compared first, so a prefix such as "am" never equals "amp".
    return count == used_ && sameBytes(data(), text, count);
}

CVXLString CVXLXmlReader::Gather::toString(std::uint32_t from) const
{
    CVXLString s;
    // An offset at or past the used length gives an empty string.
    if (from < used_)
        s.appendBytes(data() + from, used_ - from);
    return s;
}

CVXLXmlReader::CVXLXmlReader()
{
    reset();
}

CVXLXmlReader::~CVXLXmlReader() = default;

void CVXLXmlReader::reset()
{
    // Bumping generation_ lets attributeDone() and closeElement() notice that a callback called
    // reset() during their call.
    ++generation_;
    path_.clear();
    name_.clear();
    attrName_.clear();
    value_.clear();
    text_.clear();
    entity_.clear();
    tagAttributes_.clear();
    stack_.clear();
    state_ = kContent;
    entityState_ = kContent;
    inEntity_ = false;
    collecting_ = false;
    spaceSeen_ = false;
    rootSeen_ = false;
    rootClosed_ = false;
    doctypeSeen_ = false;
    atDocumentStart_ = true;
    tagAtStart_ = false;
    stopped_ = false;
    malformed_ = false;
    quote_ = 0;
    bomMatched_ = 0;
    doctypeQuote_ = 0;
    subsetMarkup_ = kSubsetPlain;
    marks_ = 0;
    declLength_ = 0;
    doctypeDepth_ = 0;
}

bool CVXLXmlReader::feed(char c)
{
    // After a stop or an error, bytes are ignored, and false tells the caller to stop feeding.
    if (!stopped_)
        step(static_cast<std::uint8_t>(c));
    return !stopped_;
}

std::uint32_t CVXLXmlReader::feed(const void* bytes, std::uint32_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t at = 0;
    // Returns how many bytes were consumed: all of them, or fewer when the reader stopped partway,
    // so the caller can tell where.
    while (at < count && !stopped_) {
        std::uint32_t run = 0;
        // Runs are taken only outside an entity. Each taker returns 0 when the first byte needs
        // step(), which then takes exactly one byte. The first byte of an end-tag name also goes
        // to step(), which must check it as a name start.
        if (!inEntity_) {
            if (state_ == kContent)
                run = takeContentRun(p + at, count - at);
            else if (state_ == kAttrValue)
                run = takeValueRun(p + at, count - at);
            else if (state_ == kStartName || state_ == kAttrName
                || (state_ == kEndName && name_.length() > 0))
                run = takeNameRun(state_ == kAttrName ? attrName_ : name_, p + at, count - at);
        }
        if (run > 0) {
            at += run;
            continue;
        }
        step(p[at++]);
    }
    return at;
}

// Plain character data inside an element, taken in one piece; the bytes that
// need a decision of their own are left to step().
std::uint32_t CVXLXmlReader::takeContentRun(const std::uint8_t* bytes, std::uint32_t count)
{
    // Outside the root element no text is kept and only white space is allowed, which
    // stepContent() checks byte by byte.
    if (path_.length() == 0)
        return 0;
    std::uint32_t n = 0;
    while (n < count) {
        if (CVXLXmlChars::isContentStop(bytes[n]))
            break;
        ++n;
    }
    if (n > 0) {
        marks_ = 0;
        store(reinterpret_cast<const char*>(bytes), n);
    }
    return n;
}

std::uint32_t CVXLXmlReader::takeNameRun(Gather& name, const std::uint8_t* bytes, std::uint32_t count)
{
    std::uint32_t n = 0;
    // Stops at the first byte that is not a name character; step() then decides what that byte
    // ends or begins.
    while (n < count && CVXLXmlChars::isNameChar(bytes[n]))
        ++n;
    gather(name, bytes, n);
    return n;
}

std::uint32_t CVXLXmlReader::takeValueRun(const std::uint8_t* bytes, std::uint32_t count)
{
    std::uint32_t n = 0;
    while (n < count) {
        const std::uint8_t c = bytes[n];
        // Stops at the closing quote, an entity start, or a byte stepAttrValue() refuses, so those
        // bytes still get their checks.
        if (c == quote_ || c == '&' || c == '<' || CVXLXmlChars::isControl(c))
            break;
        ++n;
    }
    gather(value_, bytes, n);
    return n;
}

void CVXLXmlReader::step(std::uint8_t c)
{
    if (inEntity_) {
        stepEntity(c);
        return;
    }
    // A byte-order mark may open the document; it is not a byte of it.
    if (atDocumentStart_ && bomMatched_ < sizeof kBom && state_ == kContent && path_.length() == 0
        && (bomMatched_ > 0 || c == kBom[0])) {
        // Once the first mark byte has been taken, each later byte must follow in order; a partial
        // mark followed by anything else is malformed.
        if (c != kBom[bomMatched_]) {
            malformed();
            return;
        }
        ++bomMatched_;
        return;
    }
    // tagAtStart_ records whether this content byte is the document's first after any BOM;
    // stepPiTarget() allows the "xml" target only then.
    if (state_ == kContent)
        tagAtStart_ = atDocumentStart_;
    atDocumentStart_ = false;

    switch (state_) {
    case kContent:
        stepContent(c);
        break;
    case kTagOpen:
        stepTagOpen(c);
        break;
    case kStartName:
        // The name ends at white space, '>' or '/', and openElement() reports the element at once,
        // before any of its attributes are read.
        if (CVXLXmlChars::isNameChar(c)) {
            gatherChar(name_, c);
        } else if (CVXLXmlChars::isSpace(c)) {
            state_ = kInTag;
            spaceSeen_ = true;
            openElement();
        } else if (c == '>') {
            state_ = kContent;
            collecting_ = true;
            openElement();
        } else if (c == '/') {
            state_ = kEmptyTagEnd;
            openElement();
        } else {
            malformed();
        }
        break;
    case kInTag:
        if (CVXLXmlChars::isSpace(c)) {
            spaceSeen_ = true;
        } else if (c == '>') {
            state_ = kContent;
            collecting_ = true;
        } else if (c == '/') {
            state_ = kEmptyTagEnd;
        } else if (CVXLXmlChars::isNameStart(c) && spaceSeen_) {
            attrName_.clear();
            gatherChar(attrName_, c);
            state_ = kAttrName;
        } else {
            malformed();
        }
        break;
    case kAttrName:
        if (CVXLXmlChars::isNameChar(c))
            gatherChar(attrName_, c);
        else if (CVXLXmlChars::isSpace(c))
            state_ = kAfterAttrName;
        else if (c == '=')
            state_ = kBeforeValue;
        else
            malformed();
        break;
    case kAfterAttrName:
        if (c == '=')
            state_ = kBeforeValue;
        else if (!CVXLXmlChars::isSpace(c))
            malformed();
        break;
    case kBeforeValue:
        // quote_ is the byte that ends the value, for both stepAttrValue() and takeValueRun(); the
        // other quote kind is an ordinary byte inside it.
        if (c == '"' || c == '\'') {
            quote_ = c;
            value_.clear();
            state_ = kAttrValue;
        } else if (!CVXLXmlChars::isSpace(c)) {
            malformed();
        }
        break;
    case kAttrValue:
        stepAttrValue(c);
        break;
    case kEmptyTagEnd:
        // After '/', only '>' completes an empty-element tag, which closeElement() then reports as
        // closed right after it was opened.
        if (c == '>')
            closeElement();
        else
            malformed();
        break;
    case kEndName:
        // The first byte of an end-tag name must be a name start; later bytes may be any name
        // character.
        if (name_.length() == 0 ? CVXLXmlChars::isNameStart(c) : CVXLXmlChars::isNameChar(c)) {
            gatherChar(name_, c);
        } else if (name_.length() > 0 && CVXLXmlChars::isSpace(c)) {
            state_ = kAfterEndName;
        } else if (name_.length() > 0 && c == '>') {
            // The end tag must name the innermost open element, so "<a></b>" is malformed.
            if (endNameMatches())
                closeElement();
            else
                malformed();
        } else {
            malformed();
        }
        break;
    case kAfterEndName:
        if (c == '>') {
            if (endNameMatches())
                closeElement();
            else
                malformed();
        } else if (!CVXLXmlChars::isSpace(c)) {
            malformed();
        }
        break;
    case kDeclOpen:
        stepDecl(c);
        break;
    case kComment:
        stepComment(c);
        break;
    case kCData:
        stepCData(c);
        break;
    case kDoctype:
        stepDoctype(c);
        break;
    case kPiTarget:
        stepPiTarget(c);
        break;
    case kPiBody:
        stepPiBody(c);
        break;
    case kPiEnd:
        // kPiEnd follows a target ended by '?' with no data, as in "<?x?>".
        if (c == '>')
            backToContent();
        else
            malformed();
        break;
    }
}

void CVXLXmlReader::stepContent(std::uint8_t c)
{
    const bool inRoot = path_.length() > 0;
    if (c == '<') {
        marks_ = 0;
        state_ = kTagOpen;
    } else if (CVXLXmlChars::isControl(c) || (!inRoot && !CVXLXmlChars::isSpace(c))
        || (c == '>' && marks_ >= 2)) {
        // "]]>" may not appear in text.
        malformed();
    } else if (c == '&') {
        marks_ = 0;
        // entityState_ records where the decoded text goes afterwards: content text here, the
        // attribute value in stepAttrValue().
        entityState_ = kContent;
        entity_.clear();
        inEntity_ = true;
    } else if (inRoot) {
        // Any byte other than ']' restarts the count, so "] ]>" is accepted.
        marks_ = c == ']' ? marks_ + 1 : 0;
        const char ch = static_cast<char>(c);
        store(&ch, 1);
    }
}

void CVXLXmlReader::stepAttrValue(std::uint8_t c)
{
    if (c == quote_) {
        attributeDone();
    } else if (c == '&') {
        entityState_ = kAttrValue;
        entity_.clear();
        inEntity_ = true;
    } else if (c == '<' || CVXLXmlChars::isControl(c)) {
        malformed();
    } else {
        gatherChar(value_, c);
    }
}

void CVXLXmlReader::stepEntity(std::uint8_t c)
{
    if (c == ';') {
        // A ';' ends the reference; the bytes before it were gathered in entity_.
        inEntity_ = false;
        storeEntity();
    } else if (CVXLXmlChars::isEntityChar(c) && entity_.length() < kMaxEntityLength) {
        gatherChar(entity_, c);
    } else {
        // Not an entity after all: the "&" and what followed it are text, and
        // this byte is read as if no "&" had come.
        inEntity_ = false;
        // With "a & b", the space after '&' is not an entity byte, so "&" goes to the text and the
        // space is then read as ordinary content.
        storeLiteralEntity();
        if (!stopped_)
            step(c);
    }
}

void CVXLXmlReader::storeEntity()
{
    const char* name = entity_.data();
    const std::uint32_t n = entity_.length();
    char value[4];
    std::uint32_t length = 1;
    if (entity_.equals("amp")) {
        value[0] = '&';
    } else if (entity_.equals("lt")) {
        value[0] = '<';
    } else if (entity_.equals("gt")) {
        value[0] = '>';
    } else if (entity_.equals("quot")) {
        value[0] = '"';
    } else if (entity_.equals("apos")) {
        value[0] = '\'';
    } else {
        // Any other name must be a numeric character reference; a negative result means it is not
        // one, so "&foo;" is kept as the literal text "&foo;".
        const long cp = CVXLXmlChars::numericReference(name, n);
        if (cp < 0) {
            storeLiteralEntity();
            if (!stopped_) {
                const char semicolon = ';';
                if (entityState_ == kAttrValue)
                    gatherChar(value_, semicolon);
                else
                    store(&semicolon, 1);
            }
            return;
        }
        // A numeric reference to a code point that isXmlChar() rejects is an error rather than
        // text.
        if (!CVXLXmlChars::isXmlChar(static_cast<std::uint32_t>(cp))) {
            malformed();
            return;
        }
        // The code point is written as UTF-8, up to four bytes, which value holds.
        length = CVXLXmlChars::encodeUtf8(static_cast<std::uint32_t>(cp), value);
    }
    if (entityState_ == kAttrValue)
        gather(value_, value, length);
    else
        store(value, length);
}

void CVXLXmlReader::storeLiteralEntity()
{
    // Writes '&' and the gathered name, without any ';', to the value or the text as entityState_
    // says.
    if (entityState_ == kAttrValue) {
        gatherChar(value_, '&');
        gather(value_, entity_.data(), entity_.length());
        return;
    }
    store("&", 1);
    store(entity_.data(), entity_.length());
}

bool CVXLXmlReader::refuseGather(const Gather& to, std::uint32_t count)
{
    // Tells a limit from an allocation failure. A count beyond the room left means the field would
    // exceed its limit; otherwise memory ran out for the length it would have reached. Always
    // returns false so a failing gather can return it.
    if (count > to.room())
        refuse("XML reader: %s longer than %u bytes, document refused", to.what(), to.limit());
    else
        refuse(
            "XML reader: no memory for a %s of %u bytes, document refused", to.what(), to.length() + count);
    return false;
}

void CVXLXmlReader::refuse(const char* format, const char* what, std::uint32_t size)
{
    // Only the first refusal is logged; once the reader has stopped, later ones are dropped.
    if (stopped_)
        return;
    VXL_LOG_FAILURE(format, what, size);
    malformed();
}

void CVXLXmlReader::stepTagOpen(std::uint8_t c)
{
    // An end tag with no open element is malformed. Otherwise pending text is delivered first, so
    // onText comes before the element's close.
    if (c == '/') {
        if (path_.length() == 0) {
            malformed();
            return;
        }
        name_.clear();
        state_ = kEndName;
        deliverText();
    } else if (c == '!') {
        declLength_ = 0;
        state_ = kDeclOpen;
    } else if (c == '?') {
        name_.clear();
        state_ = kPiTarget;
    } else if (CVXLXmlChars::isNameStart(c)) {
        // A second root element, after the first has closed, is malformed.
        if (rootClosed_) {
            malformed();
            return;
        }
        name_.clear();
        gatherChar(name_, c);
        state_ = kStartName;
        deliverText();
    } else {
        malformed();
    }
}

void CVXLXmlReader::stepDecl(std::uint8_t c)
{
    static const char* const kOpeners[] = {"--", "[CDATA[", "DOCTYPE"};
    // After "<!" the bytes are kept in decl_ and compared with each opener. At most seven are
    // stored, because a mismatch against all three stops the reader and a full match leaves this
    // state.
    decl_[declLength_++] = static_cast<char>(c);
    for (const char* opener : kOpeners) {
        if (vxlStrNCmp(decl_, opener, declLength_) != 0)
            continue;
        if (opener[declLength_] != 0)
            return; // still a prefix of this opener
        marks_ = 0;
        if (opener[0] == '-') {
            state_ = kComment;
        } else if (opener[0] == '[') {
            // CDATA is allowed only inside the root element; a DOCTYPE only once and before the
            // root.
            if (path_.length() == 0)
                malformed();
            else
                state_ = kCData;
        } else {
            if (rootSeen_ || doctypeSeen_) {
                malformed();
                return;
            }
            doctypeSeen_ = true;
            doctypeDepth_ = 0;
            doctypeQuote_ = 0;
            subsetMarkup_ = kSubsetPlain;
            state_ = kDoctype;
            onDoctype();
        }
        return;
    }
    malformed();
}

void CVXLXmlReader::stepComment(std::uint8_t c)
{
    // marks_ counts '-' bytes, so "--->" fails: its third '-' comes after two.
    if (marks_ >= 2) {
        // "--" may only end a comment.
        if (c == '>')
            backToContent();
        else
            malformed();
    } else if (c == '-') {
        ++marks_;
    } else if (CVXLXmlChars::isControl(c)) {
        malformed();
    } else {
        marks_ = 0;
    }
}

void CVXLXmlReader::stepCData(std::uint8_t c)
{
    // ']' bytes are held in marks_ rather than stored, since they may start "]]>". On the next
    // other byte they are written out, except the last two when that byte is the closing '>':
    // "]]]>" stores one ']' and ends the section.
    if (c == ']') {
        ++marks_;
        return;
    }
    if (CVXLXmlChars::isControl(c)) {
        malformed();
        return;
    }
    const bool ends = c == '>' && marks_ >= 2;
    for (std::uint32_t held = ends ? marks_ - 2 : marks_; held > 0; --held)
        store("]", 1);
    marks_ = 0;
    if (ends) {
        backToContent();
        return;
    }
    const char ch = static_cast<char>(c);
    store(&ch, 1);
}

void CVXLXmlReader::stepDoctype(std::uint8_t c)
{
    if (CVXLXmlChars::isControl(c)) {
        malformed();
        return;
    }
    // A comment or processing instruction of the internal subset may hold a
    // lone quote or bracket, which must not be read as the subset's own.
    if (subsetMarkup_ == kSubsetComment) {
        // Inside a subset comment only "-->" matters; marks_ counts the '-' bytes before a '>'.
        if (c == '>' && marks_ >= 2)
            subsetMarkup_ = kSubsetPlain;
        marks_ = c == '-' ? marks_ + 1 : 0;
        return;
    }
    if (subsetMarkup_ == kSubsetPi) {
        // A subset processing instruction ends at "?>".
        if (c == '>' && marks_ == 1)
            subsetMarkup_ = kSubsetPlain;
        marks_ = c == '?' ? 1 : 0;
        return;
    }
    // Outside a quoted literal, bytes that continue "<!--" or "<?" are consumed by
    // stepSubsetOpener().
    if (doctypeQuote_ == 0 && stepSubsetOpener(c))
        return;
    if (doctypeQuote_ != 0) {
        if (c == doctypeQuote_)
            doctypeQuote_ = 0;
    } else if (c == '"' || c == '\'') {
        doctypeQuote_ = c;
    } else if (c == '[') {
        ++doctypeDepth_;
    } else if (c == ']') {
        // A ']' with no matching '[' is malformed; the '>' that ends the DOCTYPE counts only
        // outside brackets and quotes.
        if (doctypeDepth_ == 0)
            malformed();
        else
            --doctypeDepth_;
    } else if (c == '>' && doctypeDepth_ == 0) {
        backToContent();
    }
}

// True when the byte continues "<!--" or "<?" in the internal subset.
bool CVXLXmlReader::stepSubsetOpener(std::uint8_t c)
{
    const SubsetMarkup read = subsetMarkup_;
    // Each call clears the partial state first. A partial opener such as "<!x" therefore falls
    // back to plain reading, and stepDoctype() handles the current byte as usual.
    subsetMarkup_ = kSubsetPlain;
    marks_ = 0;
    if (read == kSubsetLt && c == '?')
        subsetMarkup_ = kSubsetPi;
    else if (read == kSubsetLt && c == '!')
        subsetMarkup_ = kSubsetLtBang;
    else if (read == kSubsetLtBang && c == '-')
        subsetMarkup_ = kSubsetLtBangDash;
    else if (read == kSubsetLtBangDash && c == '-')
        subsetMarkup_ = kSubsetComment;
    else if (c == '<' && doctypeDepth_ > 0)
        subsetMarkup_ = kSubsetLt;
    else
        return false;
    return true;
}

void CVXLXmlReader::stepPiTarget(std::uint8_t c)
{
    if (name_.length() == 0 ? CVXLXmlChars::isNameStart(c) : CVXLXmlChars::isNameChar(c)) {
        gatherChar(name_, c);
        return;
    }
    if (name_.length() == 0 || !(CVXLXmlChars::isSpace(c) || c == '?')) {
        malformed();
        return;
    }
    // The target "xml" is reserved for the declaration at the very start.
    const char* target = name_.data();
    // The case-insensitive test catches "XML" and "Xml" too. Only the exact lowercase "xml" is
    // allowed, and only where tagAtStart_ holds, so "<?xml" after a comment or white space is
    // malformed.
    const bool reserved = name_.length() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm'
        && (target[2] | 0x20) == 'l';
    if (reserved && !(tagAtStart_ && name_.equals("xml"))) {
        malformed();
        return;
    }
    // Data follows the target only after white space.
    marks_ = 0;
    // A target ended by '?' goes to kPiEnd, which requires '>' next.
    state_ = c == '?' ? kPiEnd : kPiBody;
}

void CVXLXmlReader::stepPiBody(std::uint8_t c)
{
    if (c == '>' && marks_ == 1) {
        backToContent();
    } else if (CVXLXmlChars::isControl(c)) {
        malformed();
    } else {
        // marks_ is 1 only right after '?', so "?>" ends the instruction and "? >" does not.
        marks_ = c == '?' ? 1 : 0;
    }
}

void CVXLXmlReader::backToContent()
{
    state_ = kContent;
    marks_ = 0;
}

void CVXLXmlReader::deliverText()
{
    collecting_ = false;
    // Empty text is not reported; collecting_ is cleared either way.
    if (text_.length() == 0)
        return;
    onText(text_.view());
    text_.clear();
}

void CVXLXmlReader::openElement()
{
    rootSeen_ = true;
    tagAttributes_.clear();
    attributes_ = 0;
    // The depth limit is checked before anything is pushed, so a refused element leaves path_ and
    // stack_ unchanged.
    if (depth() >= kMaxDepth) {
        refuse("XML reader: %s deeper than %u elements, document refused", "document", kMaxDepth);
        return;
    }
    // offset is where the new name begins, just past its '/': with path_ "/a", opening b stores 3
    // and path_ becomes "/a/b".
    const std::uint32_t offset = path_.length() + 1;
    if (!gatherChar(path_, '/') || !gather(path_, name_.data(), name_.length())
        || !gather(stack_, &offset, sizeof offset))
        return;
    onElement(name_.view(), true);
}

void CVXLXmlReader::attributeDone()
{
    state_ = kInTag;
    spaceSeen_ = false;
    // A repeated attribute name within one tag is malformed.
    if (repeatsAttribute()) {
        malformed();
        return;
    }
    if (++attributes_ > kMaxAttributesPerTag) {
        refuse("XML reader: %s with more than %u attributes, document refused", "tag", kMaxAttributesPerTag);
        return;
    }
    // The name with the NUL that ends it.
    if (!gather(tagAttributes_, attrName_.data(), attrName_.length() + 1))
        return;
    const std::uint32_t generation = generation_;
    onAttribute(attrName_.view(), value_.view());
    // If the callback called reset(), generation_ has changed, and the reader's new state is left
    // as reset() made it.
    if (generation != generation_)
        return;
    attrName_.clear();
    value_.clear();
}

void CVXLXmlReader::closeElement()
{
    state_ = kContent;
    collecting_ = false;
    marks_ = 0;
    const std::uint32_t generation = generation_;
    // The name read is the open element's: an end tag's was checked, and an
    // empty-element tag's is its own.
    onElement(name_.view(), false);
    // As in attributeDone(), a reset() inside the callback leaves nothing here to pop.
    if (generation != generation_)
        return;
    popElement();
    // An empty path after a pop means the root has closed, so stepTagOpen() refuses any later
    // start tag.
    if (path_.length() == 0)
        rootClosed_ = true;
}

bool CVXLXmlReader::repeatsAttribute() const
{
    const char* names = tagAttributes_.data();
    const std::uint32_t n = attrName_.length();
    // tagAttributes_ is a run of NUL-terminated names, each compared with attrName_ by length and
    // then by bytes.
    for (std::uint32_t at = 0; at < tagAttributes_.length();) {
        std::uint32_t end = at;
        while (names[end] != 0)
            ++end;
        if (end - at == n && sameBytes(names + at, attrName_.data(), n))
            return true;
        at = end + 1;
    }
    return false;
}

bool CVXLXmlReader::endNameMatches() const
{
    // topOffset() is where the innermost name begins in path_, so the rest of path_ is that name.
    const std::uint32_t top = topOffset();
    const std::uint32_t n = path_.length() - top;
    return n == name_.length() && sameBytes(path_.data() + top, name_.data(), n);
}

void CVXLXmlReader::malformed()
{
    // onMalformed() runs once per document, and stopped_ makes feed() ignore the rest.
    if (malformed_)
        return;
    malformed_ = true;
    stopped_ = true;
    onMalformed();
}

bool CVXLXmlReader::finish()
{
    if (stopped_)
        return !malformed_;
    // A document is complete only when a root was seen, every element was closed and no tag,
    // comment, entity or other markup is left open. A reader stopped by stop() without an error
    // reports success.
    if (inEntity_ || state_ != kContent || path_.length() > 0 || !rootSeen_)
        malformed();
    return !malformed_;
}

void CVXLXmlReader::stop()
{
    stopped_ = true;
}

std::uint32_t CVXLXmlReader::depth() const
{
    // stack_ holds one 32-bit offset per open element.
    return stack_.length() / sizeof(std::uint32_t);
}

std::uint32_t CVXLXmlReader::topOffset() const
{
    const std::uint32_t n = depth();
    // With nothing open, the end of path_ is returned, so the innermost name is empty.
    if (n == 0)
        return path_.length();
    std::uint32_t offset = 0;
    // The offsets are stored as raw bytes in stack_, so the top one is copied out bytewise.
    std::memcpy(&offset, stack_.data() + (n - 1) * sizeof offset, sizeof offset);
    return offset;
}

CVXLString CVXLXmlReader::currentText() const
{
    if (depth() == 0)
        return CVXLString();
    // Gives the innermost open element's name, read from path_ at its offset; it is empty when no
    // element is open.
    return path_.toString(topOffset());
}

void CVXLXmlReader::popElement()
{
    const std::uint32_t n = depth();
    if (n == 0)
        return;
    const std::uint32_t top = topOffset();
    // Cuts the name and its '/': top - 1 is where the '/' sits, so "/a/b" becomes "/a".
    path_.truncate(top > 0 ? top - 1 : 0);
    stack_.truncate((n - 1) * sizeof(std::uint32_t));
}

void CVXLXmlReader::popAll()
{
    // Closes every open element without any callback.
    while (depth() > 0)
        popElement();
}
