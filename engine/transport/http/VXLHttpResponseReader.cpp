#include "engine/transport/http/VXLHttpResponseReader.h"

#include "engine/transport/http/VXLHttpResponse.h"

#include <cstring>

namespace {

constexpr std::uint32_t kStatusDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, std::uint32_t length, const char* b)
{
    std::uint32_t i = 0;
    for (; i < length && b[i] != 0; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return i == length && b[i] == 0;
}

// Calls `each` with every element of a comma-separated list, blanks trimmed;
// stops when it returns true.
template <typename Each> bool forEachListElement(const CVXLString& list, Each each)
{
    const char* text = list.c_str();
    const std::uint32_t n = list.length();
    std::uint32_t i = 0;
    while (i < n) {
        while (i < n && (isSpaceOrTab(text[i]) || text[i] == ','))
            ++i;
        std::uint32_t start = i;
        while (i < n && text[i] != ',')
            ++i;
        std::uint32_t end = i;
        while (end > start && isSpaceOrTab(text[end - 1]))
            --end;
        if (end > start && each(text + start, end - start))
            return true;
    }
    return false;
}

// Whether a comma-separated list of tokens holds the token, any letter case.
bool listHasToken(const CVXLString& list, const char* token)
{
    return forEachListElement(list, [token](const char* element, std::uint32_t length) {
        return equalsIgnoringCase(element, length, token);
    });
}

// Digits only, at most 32 bits.
bool parseLength(const CVXLString& value, std::uint32_t* length)
{
    const char* text = value.c_str();
    const std::uint32_t n = value.length();
    if (n == 0)
        return false;
    std::uint64_t number = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!isDigit(text[i]))
            return false;
        number = number * 10 + static_cast<std::uint32_t>(text[i] - '0');
        if (number > 0xFFFFFFFFull)
            return false;
    }
    *length = static_cast<std::uint32_t>(number);
    return true;
}

CVXLString textOf(const char* bytes, std::uint32_t n)
{
    CVXLString text;
    text.appendBytes(bytes, n);
    return text;
}

} // namespace

void CVXLHttpResponseReader::setLimits(std::uint32_t headLength, std::uint32_t lineLength)
{
    maxHeadLength_ = headLength;
    tokenizer_.setMaxLineLength(lineLength);
}

void CVXLHttpResponseReader::reset()
{
    state_ = State::StatusLine;
    response_ = nullptr;
    headLength_ = 0;
    codings_ = 0;
    lastIsChunked_ = false;
    transferEncoding_ = false;
    tokenizer_.reset();
}

CVXLScanResult CVXLHttpResponseReader::feed()
{
    if (!response_)
        return CVXLScanResult::Malformed;
    const CVXLScanResult result = readLines();
    // The lines taken leave the buffer in one move.
    tokenizer_.compact();
    // A head that keeps growing without ending is not buffered on.
    if (result == CVXLScanResult::NeedMore && headLength_ + tokenizer_.buffer()->length() > maxHeadLength_)
        return CVXLScanResult::Malformed;
    return result;
}

CVXLScanResult CVXLHttpResponseReader::readLines()
{
    for (;;) {
        const CVXLHttpHeadTokenizer::TokenType type = tokenizer_.next();
        if (type == CVXLHttpHeadTokenizer::kTokenNone)
            return CVXLScanResult::NeedMore;
        if (type == CVXLHttpHeadTokenizer::kTokenMalformed)
            return CVXLScanResult::Malformed;
        const std::uint32_t length = tokenizer_.tokenLength();
        const char* line = tokenizer_.tokenBytes();
        headLength_ += length;
        if (headLength_ > maxHeadLength_ || !line)
            return CVXLScanResult::Malformed;
        if (state_ == State::StatusLine) {
            if (type != CVXLHttpHeadTokenizer::kTokenStatus || !parseStatusLine(line, length))
                return CVXLScanResult::Malformed;
            state_ = State::HeaderLines;
            continue;
        }
        if (type == CVXLHttpHeadTokenizer::kTokenBlank) {
            tokenizer_.consume();
            settleFraming();
            return CVXLScanResult::Done;
        }
        if (type != CVXLHttpHeadTokenizer::kTokenHeader || !parseHeaderLine(line, length))
            return CVXLScanResult::Malformed;
    }
}

// "HTTP/1." digit, spaces, three status digits, then spaces and the reason
// phrase or the line end; the reason runs up to the final LF (a CR in front
// of it stays in the reason). Another major version is another protocol.
bool CVXLHttpResponseReader::parseStatusLine(const char* text, std::uint32_t n)
{
    if (n < 9 || text[5] != '1' || text[6] != '.' || !isDigit(text[7]) || text[8] != ' ')
        return false;
    std::uint32_t i = 8;
    while (i < n && text[i] == ' ')
        ++i;
    const std::uint32_t statusStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    if (i - statusStart != kStatusDigits || (i < n && text[i] != ' ' && text[i] != '\r' && text[i] != '\n'))
        return false;
    const std::uint32_t statusEnd = i;
    while (i < n && text[i] == ' ')
        ++i;
    if (text[n - 1] != '\n' || i > n - 1)
        return false;
    response_->setStatusText(textOf(text + statusStart, statusEnd - statusStart));
    response_->setReason(textOf(text + i, n - 1 - i));
    if (text[7] == '1')
        response_->setFlag(CVXLHttpResponse::kFlagHttp11);
    else if (text[7] == '0')
        response_->setFlag(CVXLHttpResponse::kFlagHttp10);
    return true;
}

bool CVXLHttpResponseReader::parseHeaderLine(const char* text, std::uint32_t n)
{
    const auto* colonAt = static_cast<const char*>(std::memchr(text, ':', n));
    if (!colonAt || colonAt == text)
        return false;
    const auto colon = static_cast<std::uint32_t>(colonAt - text);
    std::uint32_t i = colon + 1;
    while (i < n && isSpaceOrTab(text[i]))
        ++i;
    // The value up to the final line end, blanks and folds at its end
    // dropped, each fold within it (line end and the spaces or tabs after
    // it) replaced by one space. Runs between folds are copied whole.
    std::uint32_t end = n;
    while (end > i && (isSpaceOrTab(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    CVXLString value;
    while (i < end) {
        const std::uint32_t run = i;
        while (i < end && text[i] != '\r' && text[i] != '\n')
            ++i;
        value.appendBytes(text + run, i - run);
        if (i == end)
            break;
        while (i < end && (text[i] == '\r' || text[i] == '\n' || isSpaceOrTab(text[i])))
            ++i;
        value.appendChar(' ');
    }

    if (equalsIgnoringCase(text, colon, "Content-Length")) {
        std::uint32_t length = 0;
        if (!parseLength(value, &length))
            return false;
        // A repeated length must agree, or the body cannot be delimited.
        if (response_->hasFlag(CVXLHttpResponse::kFlagContentLength) && response_->contentLength() != length)
            return false;
        response_->setFlag(CVXLHttpResponse::kFlagContentLength);
        response_->setContentLength(length);
    } else if (equalsIgnoringCase(text, colon, "Transfer-Encoding")) {
        noteTransferCodings(value);
    } else if (equalsIgnoringCase(text, colon, "Connection")) {
        if (listHasToken(value, "close"))
            response_->setFlag(CVXLHttpResponse::kFlagConnectionClose);
        if (listHasToken(value, "keep-alive"))
            response_->setFlag(CVXLHttpResponse::kFlagKeepAlive);
    }

    // A repeated name's values are joined with commas in place.
    return response_->headers().append(textOf(text, colon), ',', value);
}

void CVXLHttpResponseReader::noteTransferCodings(const CVXLString& value)
{
    transferEncoding_ = true;
    forEachListElement(value, [this](const char* element, std::uint32_t length) {
        ++codings_;
        lastIsChunked_ = equalsIgnoringCase(element, length, "chunked");
        return false;
    });
}

// A Transfer-Encoding decides the framing whatever Content-Length says: a
// body read by a length the sender did not frame it with would be stored
// wrong. We ask for no coding, so only "chunked" alone can be read. Beside a
// length, or from an HTTP/1.0 peer, it is framing that a second reply may
// hide behind, so the connection is not used again.
void CVXLHttpResponseReader::settleFraming()
{
    if (!transferEncoding_)
        return;
    if (response_->hasFlag(CVXLHttpResponse::kFlagContentLength)
        || !response_->hasFlag(CVXLHttpResponse::kFlagHttp11))
        response_->setFlag(CVXLHttpResponse::kFlagConnectionClose);
    response_->clearFlag(CVXLHttpResponse::kFlagContentLength);
    response_->setContentLength(0);
    if (codings_ == 1 && lastIsChunked_)
        response_->setFlag(CVXLHttpResponse::kFlagChunked);
    else
        response_->setFlag(CVXLHttpResponse::kFlagUnknownCoding);
}
