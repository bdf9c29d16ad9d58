/*
 * Splits a response head held in a byte buffer into status-line, header and blank-line tokens as
 * the bytes arrive. start_ is the buffer offset where the current token begins, and pos_ is how
 * far scanning has got past it; both persist between calls, so scanning resumes where it stopped
 * once more bytes are appended. next() steps past the previous token and then scans. consume()
 * also removes the passed bytes from the buffer, and compact() resets start_ to zero to match.
 */
#include "engine/transport/http/VXLHttpHeadTokenizer.h"

namespace {

constexpr char kStatusPrefix[] = "HTTP/";
// The length leaves out the literal's terminating NUL, so it is 5.
constexpr std::uint32_t kStatusPrefixLength = sizeof kStatusPrefix - 1;

bool isControl(std::uint8_t c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool CVXLHttpHeadTokenizer::isTokenChar(std::uint8_t c)
{
    // Any other byte is a token byte, including every byte from 0x80 up.
    if (isControl(c))
        return false;
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
    case '{':
    case '}':
    case ' ':
    case '\t':
        return false;
    default:
        return true;
    }
}

void CVXLHttpHeadTokenizer::setBuffer(CVXLByteBuffer* buffer)
{
    buffer_ = buffer;
    start_ = 0;
    reset();
}

void CVXLHttpHeadTokenizer::reset()
{
    type_ = kTokenNone;
    length_ = 0;
    state_ = Scan::LineStart;
    pos_ = 0;
}

CVXLHttpHeadTokenizer::TokenType CVXLHttpHeadTokenizer::next()
{
    pass();
    scan();
    return type_;
}

void CVXLHttpHeadTokenizer::pass()
{
    // A malformed token has length 0: nothing is passed, so next() keeps returning the same
    // malformed result until reset.
    if (length_ == 0)
        return;
    start_ += length_;
    reset();
}

void CVXLHttpHeadTokenizer::compact()
{
    // Token offsets are relative to the buffer's front, so start_ must drop to zero together with
    // the removed bytes.
    if (buffer_ && start_ != 0)
        buffer_->remove(0, start_);
    start_ = 0;
}

void CVXLHttpHeadTokenizer::consume()
{
    pass();
    compact();
}

CVXLString CVXLHttpHeadTokenizer::tokenText() const
{
    CVXLString text;
    if (const char* bytes = tokenBytes())
        text.appendBytes(bytes, length_);
    return text;
}

const char* CVXLHttpHeadTokenizer::tokenBytes() const
{
    // Guards against a buffer that shrank below the token's recorded offsets.
    if (!buffer_ || length_ == 0 || start_ > buffer_->length() || length_ > buffer_->length() - start_)
        return nullptr;
    return reinterpret_cast<const char*>(buffer_->data() + start_);
}

void CVXLHttpHeadTokenizer::found(TokenType type, std::uint32_t length)
{
    type_ = type;
    length_ = type == kTokenMalformed ? 0 : length;
}

// Goes on from where the last scan stopped; a token or a malformed line
// stays until it is consumed or the tokenizer is reset.
void CVXLHttpHeadTokenizer::scan()
{
    const std::uint32_t length = buffer_ ? buffer_->length() : 0;
    if (start_ > length || pos_ > length - start_) { // the buffer was emptied behind our back
        start_ = 0;
        reset();
    }
    const std::uint32_t n = length - start_;
    const std::uint8_t* b = n != 0 ? buffer_->data() + start_ : nullptr;
    // pos_ is kept when the bytes run out, so a line split across arrivals scans the same as a
    // whole one.
    while (type_ == kTokenNone && pos_ < n) {
        // The byte after a line end may lie past the limit: it only tells
        // whether the line goes on.
        if (pos_ >= maxLineLength_ && state_ != Scan::LineEnd)
            found(kTokenMalformed, 0);
        else
            scanByte(b[pos_]);
    }
}

void CVXLHttpHeadTokenizer::scanByte(std::uint8_t c)
{
    switch (state_) {
    case Scan::LineStart:
        if (c == '\n')
            return found(kTokenBlank, 1);
        if (c == '\r') {
            state_ = Scan::BlankCr;
            ++pos_;
            return;
        }
        // For "Host:", the 'H' matches the prefix and then 'o' differs from 'T', so the line falls
        // back to Name with pos_ at 1.
        state_ = c == static_cast<std::uint8_t>(kStatusPrefix[0]) ? Scan::Prefix : Scan::Name;
        if (state_ == Scan::Prefix)
            ++pos_;
        return;
    case Scan::BlankCr:
        return c == '\n' ? found(kTokenBlank, 2) : found(kTokenMalformed, 0);
    case Scan::Prefix:
        // What matched of the prefix are token bytes: a mismatch is a header
        // name that began with them.
        if (c != static_cast<std::uint8_t>(kStatusPrefix[pos_])) {
            state_ = Scan::Name;
            return;
        }
        if (++pos_ == kStatusPrefixLength)
            state_ = Scan::Status;
        return;
    case Scan::Status:
        // "HTTP/1.1 200 OK\r\n": the CR moves pos_ to 16, so the LF gives a token of length 17,
        // line end included.
        if (c == '\n')
            return found(kTokenStatus, pos_ + 1);
        if (c == '\r')
            state_ = Scan::StatusCr;
        else if (isControl(c))
            return found(kTokenMalformed, 0);
        ++pos_;
        return;
    case Scan::StatusCr:
        return c == '\n' ? found(kTokenStatus, pos_ + 1) : found(kTokenMalformed, 0);
    case Scan::Name:
        if (isTokenChar(c)) {
            ++pos_;
            return;
        }
        // A colon with no name before it, or any non-token byte in a name, is malformed.
        if (pos_ == 0 || c != ':')
            return found(kTokenMalformed, 0);
        state_ = Scan::Value;
        ++pos_;
        return;
    case Scan::Value:
        if (c == 0)
            return found(kTokenMalformed, 0);
        if (c == '\n')
            state_ = Scan::LineEnd;
        else if (c == '\r')
            state_ = Scan::ValueCr;
        ++pos_;
        return;
    case Scan::ValueCr:
        if (c != '\n')
            return found(kTokenMalformed, 0);
        state_ = Scan::LineEnd;
        ++pos_;
        return;
    case Scan::LineEnd:
        // A line end followed by a space or tab continues the value.
        if (c != ' ' && c != '\t')
            return found(kTokenHeader, pos_);
        state_ = Scan::Value;
        ++pos_;
        return;
    }
}
