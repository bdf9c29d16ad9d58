/*
 * Splits a multipart body, given in chunks, into parts and reports each part to a sink: partBegun
 * with its parsed headers and the container offset where its data starts, partData with its bytes
 * as they pass, and partEnded with its length. begin sets the delimiter and the container size.
 * The caller asks readSize how much to read next and passes those bytes to feed, which appends
 * them to buffer_ and runs the states in turn: scanning for delimiters (stepScan) and reading a
 * part's header block (stepHeaders). They run until more bytes are needed, the closing delimiter
 * is taken, or the input is malformed. consumed_ counts the bytes dropped from the front of
 * buffer_, so offsets are taken from the container start. Once a feed brings no bytes or reaches
 * containerSize_, a match still waiting for bytes is settled as no match.
 */
#include "engine/transport/mime/VXLMimeMultipartParser.h"

#include "engine/transport/mime/VXLMimePartSink.h"

#include <cstring>

namespace {

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t';
}

// The text of [from, to) without the blanks at either end.
CVXLString trimmed(const std::uint8_t* bytes, std::uint32_t from, std::uint32_t to)
{
    // For example, " a b\t" from 0 to 5 gives "a b".
    while (from < to && isBlank(bytes[from]))
        ++from;
    while (to > from && isBlank(bytes[to - 1]))
        --to;
    CVXLString text;
    text.appendBytes(bytes + from, to - from);
    return text;
}

// The end of the ';'-separated segment that begins at from; a ';' inside
// double quotes belongs to the value, and so does the byte after a '\'
// there (an escaped quote does not end the quotes).
std::uint32_t segmentEnd(const std::uint8_t* bytes, std::uint32_t from, std::uint32_t to)
{
    // For example, in a="x;y"; b=1 the first segment ends at the ';' after the closing quote, not
    // at the one inside it.
    bool quoted = false;
    for (std::uint32_t i = from; i < to; ++i) {
        // Together with the loop's own ++i, this steps over the escaped byte, so \" inside quotes
        // does not toggle quoted.
        if (quoted && bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            quoted = !quoted;
        else if (bytes[i] == ';' && !quoted)
            return i;
    }
    return to;
}

std::uint32_t find(const std::uint8_t* bytes, std::uint32_t from, std::uint32_t to, std::uint8_t c)
{
    // An empty range, or a byte that is absent, gives to.
    const void* at = from < to ? std::memchr(bytes + from, c, to - from) : nullptr;
    return at ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(at) - bytes) : to;
}

bool addHeaderLine(const std::uint8_t* line, std::uint32_t length, CVXLHeaderMap& headers)
{
    // The first segment holds the header itself and every later segment a parameter. For example,
    // "Content-Type: text/plain; charset=utf-8" adds Content-Type as text/plain and charset as
    // utf-8.
    std::uint32_t end = segmentEnd(line, 0, length);
    const std::uint32_t colon = find(line, 0, end, ':');
    const std::uint32_t equals = find(line, 0, end, '=');
    // "name=value" stands for a header too when no colon comes first.
    const std::uint32_t nameEnd = equals < colon ? equals : colon;
    // A first segment with neither ':' nor '=' is skipped without error; false is kept for a
    // failed add.
    if (nameEnd == end)
        return true;
    const CVXLString name = trimmed(line, 0, nameEnd);
    if (name.length() == 0)
        return true;
    if (!headers.add(name, trimmed(line, nameEnd + 1, end)))
        return false;
    while (end < length) {
        const std::uint32_t from = end + 1;
        end = segmentEnd(line, from, length);
        const std::uint32_t at = find(line, from, end, '=');
        // A segment without '=' adds nothing.
        if (at == end)
            continue;
        const CVXLString parameter = trimmed(line, from, at);
        if (parameter.length() != 0 && !headers.add(parameter, trimmed(line, at + 1, end)))
            return false;
    }
    return true;
}

} // namespace

void CVXLMimeMultipartParser::begin(
    const CVXLString& boundary, std::uint32_t containerSize, CVXLMimePartSink* sink)
{
    // The delimiter line is "--" followed by the boundary, so boundary_ holds that whole prefix.
    boundary_ = "--";
    boundary_ += boundary;
    sink_ = sink;
    buffer_.clear();
    containerSize_ = containerSize;
    consumed_ = 0;
    partStart_ = 0;
    partCount_ = 0;
    headerScan_ = 0;
    headerSearched_ = 0;
    state_ = State::Preamble;
    status_ = CVXLScanResult::NeedMore;
    ended_ = false;
    partOpen_ = false;
    lineStart_ = true;
}

std::uint32_t CVXLMimeMultipartParser::readSize() const
{
    if (state_ == State::Ended)
        return 0;
    // The amount read is clamped to what is left of the container. For example, containerSize_ 100
    // and an offset of 90 give at most 10, and an offset at or past the end gives 0.
    const std::uint32_t at = readOffset();
    const std::uint32_t left = containerSize_ > at ? containerSize_ - at : 0;
    std::uint32_t window = kDataReadSize;
    if (state_ == State::Headers)
        window = kHeaderReadSize;
    else if (at == 0)
        window = kFirstReadSize;
    return left < window ? left : window;
}

CVXLScanResult CVXLMimeMultipartParser::feed(const std::uint8_t* bytes, std::uint32_t length)
{
    if (state_ == State::Ended)
        return status_;
    const std::uint32_t at = readOffset();
    const std::uint32_t left = containerSize_ > at ? containerSize_ - at : 0;
    // Bytes past the container are ignored.
    if (length > left)
        length = left;
    // When the buffer cannot grow, the parser ends as Malformed.
    if (length != 0 && !buffer_.append(bytes, length))
        return end(CVXLScanResult::Malformed);
    // This is the end-of-input mark that lets pending line ends and delimiter matches be decided.
    if (length == 0 || readOffset() >= containerSize_)
        ended_ = true;
    return run();
}

CVXLScanResult CVXLMimeMultipartParser::run()
{
    // Each Done step changed the state or consumed bytes, so the loop continues; NeedMore goes
    // back to the caller, and Malformed ends the parser.
    while (state_ != State::Ended) {
        const CVXLScanResult step = state_ == State::Headers ? stepHeaders() : stepScan();
        if (step == CVXLScanResult::Malformed)
            return end(step);
        if (step == CVXLScanResult::NeedMore)
            return step;
    }
    return status_;
}

CVXLScanResult CVXLMimeMultipartParser::end(CVXLScanResult status)
{
    state_ = State::Ended;
    status_ = status;
    // After the end the buffer is not read again, so its bytes are freed.
    buffer_.clear();
    return status;
}

// Done: something changed, step again; NeedMore: wait for bytes.
CVXLScanResult CVXLMimeMultipartParser::stepScan()
{
    using enum CVXLScanResult;
    std::uint32_t lineEnd = 0;
    // At the start, and right after a header block, a delimiter may begin at buffer offset 0 with
    // no line end before it.
    if (lineStart_) {
        const Match match = matchDelimiter(0, lineEnd);
        if (match == Match::NeedMore)
            return NeedMore;
        // Only offset 0 is checked this way; after that, delimiters are looked for after line
        // ends.
        lineStart_ = false;
        if (match != Match::No)
            return endPart(consumed_) && takeDelimiter(match, lineEnd) ? Done : Malformed;
    }
    const std::uint8_t* b = buffer_.data();
    const std::uint32_t n = buffer_.length();
    // Each line end found is checked for a delimiter right after it; bytes that are not line ends
    // are only counted.
    for (std::uint32_t p = 0; p < n; ++p) {
        ++examined_;
        std::uint32_t at;
        if (b[p] == '\n') {
            at = p + 1;
        } else if (b[p] == '\r' && p + 1 == n && !atEnd()) {
            // A '\r' as the last byte may be the first half of "\r\n", so the bytes before it are
            // passed on and it is kept until more arrive.
            return handOn(p) ? NeedMore : Malformed;
        } else if (b[p] == '\r' && p + 1 < n && b[p + 1] == '\n') {
            ++examined_;
            at = p + 2;
        } else {
            continue;
        }
        const Match match = matchDelimiter(at, lineEnd);
        // The check cannot be decided yet: the line end and everything after it are kept, to be
        // checked again once more bytes arrive.
        if (match == Match::NeedMore)
            return handOn(p) ? NeedMore : Malformed;
        if (match == Match::No) {
            // No delimiter follows, so scanning resumes at the next line's first byte.
            p = at - 1;
            continue;
        }
        // The line end in front of the delimiter belongs to no part.
        if (!handOn(p) || !endPart(consumed_))
            return Malformed;
        // After handOn(p) the buffer starts at the line end, so lineEnd - p bytes cover the line
        // end and the delimiter line. For example, p = 10 and lineEnd = 30 drop 20 bytes.
        return takeDelimiter(match, lineEnd - p) ? Done : Malformed;
    }
    // No line end is pending, so the whole buffer goes to the open part, or is dropped when no
    // part is open.
    if (!handOn(n))
        return Malformed;
    // Input that ends with no closing delimiter closes the open part and ends the parser as Done.
    if (!atEnd())
        return NeedMore;
    if (!endPart(consumed_))
        return Malformed;
    end(Done);
    return Done;
}

CVXLScanResult CVXLMimeMultipartParser::stepHeaders()
{
    using enum CVXLScanResult;
    const std::uint8_t* b = buffer_.data();
    const std::uint32_t n = buffer_.length();
    // headerScan_ is the first line of the block not yet known to end it; headerSearched_ is how
    // far the search for its line end has already reached.
    std::uint32_t line = headerScan_;
    for (;;) {
        std::uint32_t lineEnd = 0;
        Match match = Match::No;
        // A line already searched for its end was no delimiter line.
        if (line < n && line >= headerSearched_) {
            // A delimiter line must begin with '-', so other lines skip the full comparison.
            ++examined_;
            if (b[line] == '-')
                match = matchDelimiter(line, lineEnd);
        }
        if (match == Match::NeedMore)
            break;
        // A delimiter line right after another encloses nothing: no part.
        if (match != Match::No && line == 0)
            return takeDelimiter(match, lineEnd) ? Done : Malformed;
        // When a delimiter ends the block, the part has no data: both offsets stay at the
        // delimiter line.
        std::uint32_t blockEnd = line;
        std::uint32_t dataStart = line;
        if (match == Match::No) {
            // The search resumes where the last one stopped, so no byte is searched twice.
            const std::uint32_t newline = findLineEnd(line > headerSearched_ ? line : headerSearched_);
            // No line end yet: the block is not complete, so the parser waits.
            if (newline == n && !atEnd()) {
                headerSearched_ = n;
                break;
            }
            // An empty line, "\n" or "\r\n", ends the header block.
            const bool empty = newline == line || (newline == line + 1 && b[line] == '\r');
            if (newline < n && !empty) {
                line = newline + 1;
                continue;
            }
            // Input that ended with no empty line makes every remaining byte headers, and the
            // part's data empty.
            blockEnd = newline == n ? n : line;
            dataStart = newline == n ? n : newline + 1;
        }
        CVXLHeaderMap headers;
        if (!parseHeaderBlock(b, blockEnd, headers))
            return Malformed;
        // For example, consumed_ 300 and dataStart 80 make the part's data start at container
        // offset 380.
        partStart_ = consumed_ + dataStart;
        partOpen_ = true;
        ++partCount_;
        // Without a sink, or when the sink refuses the part, the input counts as malformed.
        if (!sink_ || !sink_->partBegun(headers, partStart_))
            return Malformed;
        // The header block and the empty line that ends it are dropped, so the buffer now begins
        // with the part's data.
        buffer_.remove(0, dataStart);
        consumed_ += dataStart;
        headerScan_ = 0;
        headerSearched_ = 0;
        // A delimiter right after the headers ends the part at once with length 0. lineEnd is
        // reduced by dataStart because the buffer has been shifted.
        if (match != Match::No)
            return endPart(consumed_) && takeDelimiter(match, lineEnd - dataStart) ? Done : Malformed;
        state_ = State::Data;
        lineStart_ = true;
        return Done;
    }
    // A header block that grows past kMaxHeaderBlock without ending is treated as malformed.
    if (n > kMaxHeaderBlock)
        return Malformed;
    headerScan_ = line;
    return NeedMore;
}

std::uint32_t CVXLMimeMultipartParser::findLineEnd(std::uint32_t from)
{
    const std::uint32_t n = buffer_.length();
    const std::uint32_t at = find(buffer_.data(), from, n, '\n');
    // The count includes the '\n' itself when one is found.
    examined_ += (at < n ? at + 1 : n) - from;
    return at;
}

// Open means a delimiter line, and Close means the closing one ("--" after the boundary). The
// boundary may be followed by up to kMaxLinePadding blanks and then a line end, or by the end of
// input.
CVXLMimeMultipartParser::Match CVXLMimeMultipartParser::matchDelimiter(
    std::uint32_t at, std::uint32_t& lineEnd)
{
    const std::uint8_t* b = buffer_.data();
    const std::uint32_t n = buffer_.length();
    const std::uint32_t length = boundary_.length();
    const std::uint32_t present = n > at ? n - at : 0;
    const std::uint32_t compared = present < length ? present : length;
    examined_ += compared;
    // Only the bytes present are compared, so a prefix that still matches is settled below as
    // needing more or, at the end of input, as no match.
    if (compared != 0 && std::memcmp(b + at, boundary_.c_str(), compared) != 0)
        return Match::No;
    if (present < length)
        return atEnd() ? Match::No : Match::NeedMore;
    auto look = [&](std::uint32_t i) {
        ++examined_;
        return b[i];
    };
    std::uint32_t q = at + length;
    bool close = false;
    // A lone '-' at the end of the buffer may begin "--", so one more byte is needed.
    if (q < n && look(q) == '-') {
        if (q + 1 == n)
            return atEnd() ? Match::No : Match::NeedMore;
        if (look(q + 1) != '-')
            return Match::No;
        close = true;
        q += 2;
    }
    for (std::uint32_t padding = 0; q < n && isBlank(look(q)); ++q) {
        if (++padding > kMaxLinePadding)
            return Match::No;
    }
    // The blanks reach the end of the buffer, so the byte that decides the match has not arrived
    // yet.
    if (q == n && !atEnd())
        return Match::NeedMore;
    if (q < n && b[q] == '\n') {
        ++q;
    } else if (q < n && b[q] == '\r') {
        if (q + 1 == n && !atEnd())
            return Match::NeedMore;
        if (q + 1 < n && look(q + 1) != '\n')
            return Match::No;
        // At the end of input a final '\r' with no '\n' after it is still taken as the line end.
        q = q + 1 < n ? q + 2 : q + 1;
    } else if (q < n) {
        // Any other byte after the boundary means the boundary was only the start of longer text.
        return Match::No;
    }
    // lineEnd is the buffer offset just past the delimiter line, for the caller to drop.
    lineEnd = q;
    return close ? Match::Close : Match::Open;
}

bool CVXLMimeMultipartParser::handOn(std::uint32_t count)
{
    if (count == 0)
        return true;
    // Bytes outside any part, such as the preamble, are dropped without reaching the sink.
    if (partOpen_ && !sink_->partData(buffer_.data(), count))
        return false;
    buffer_.remove(0, count);
    consumed_ += count;
    return true;
}

bool CVXLMimeMultipartParser::endPart(std::uint32_t end)
{
    if (!partOpen_)
        return true;
    // The flag is cleared first, so a second call for the same part reports nothing.
    partOpen_ = false;
    // For example, partStart_ 120 and an end of 180 report a length of 60.
    return sink_->partEnded(end - partStart_);
}

bool CVXLMimeMultipartParser::takeDelimiter(Match match, std::uint32_t lineEnd)
{
    // The delimiter line is dropped from the buffer and counted as consumed.
    buffer_.remove(0, lineEnd);
    consumed_ += lineEnd;
    // A closing delimiter ends parsing as Done; any bytes after it are never read.
    if (match == Match::Close) {
        end(CVXLScanResult::Done);
        return true;
    }
    state_ = State::Headers;
    headerScan_ = 0;
    headerSearched_ = 0;
    return true;
}

bool CVXLMimeMultipartParser::parseHeaderBlock(
    const std::uint8_t* bytes, std::uint32_t length, CVXLHeaderMap& headers)
{
    // line gathers one logical header line together with its continuation lines.
    CVXLByteBuffer line;
    std::uint32_t at = 0;
    while (at < length) {
        std::uint32_t newline = find(bytes, at, length, '\n');
        std::uint32_t end = newline;
        // A trailing '\r' is removed from each physical line.
        if (end > at && bytes[end - 1] == '\r')
            --end;
        // A line that begins with a blank continues the one before.
        if (!isBlank(bytes[at]) && line.length() != 0) {
            if (!addHeaderLine(line.data(), line.length(), headers))
                return false;
            line.clear();
        }
        // A continuation line is appended together with its leading blanks.
        if (end > at && !line.append(bytes + at, end - at))
            return false;
        // After the last line this moves past length, which ends the loop.
        at = newline + 1;
    }
    // The last logical line is added here, because no following line is left to flush it.
    return line.length() == 0 || addHeaderLine(line.data(), line.length(), headers);
}
