#pragma once

#include "engine/core/base/VXLByteBuffer.h"
#include "engine/core/base/VXLObject.h"
#include "engine/core/base/VXLString.h"

#include <cstdint>

// Splits a response head into lines at the front of the receive buffer: the
// status line, header lines (a folded line is one token with its
// continuations) and the blank line that ends the head. A line is a token
// only once it is whole; until then the tokenizer remembers how far into the
// line it has looked and goes on from there when more bytes arrive. Nothing
// is ever skipped to find a later line. Tokens passed by next() stay in the
// buffer, behind the current one, until compact() or consume() takes them
// out in one move: taking each line out as it went shifted the rest of the
// buffer once a line.
class CVXLHttpHeadTokenizer : public CVXLObject {
public:
    enum TokenType : std::int32_t {
        kTokenNone = 0, // incomplete: more bytes needed
        kTokenHeader = 1,
        kTokenStatus = 2,
        kTokenBlank = 3,
        kTokenMalformed = 4,
    };
    // A longer line (folds included) is malformed rather than a reason to
    // keep buffering.
    static constexpr std::uint32_t kMaxLineLength = 8192;

    // A byte that may stand in a field name.
    static bool isTokenChar(std::uint8_t c);

    void setBuffer(CVXLByteBuffer* buffer);
    // A lower line limit, so that short inputs reach it; reset() keeps it.
    void setMaxLineLength(std::uint32_t length) { maxLineLength_ = length; }
    // Forgets the current token and the line scanned so far.
    void reset();
    // Passes the current token, scans and returns the type.
    TokenType next();
    // Drops the tokens passed so far from the front of the buffer; the
    // current one is then at the front.
    void compact();
    // Drops the tokens passed so far and the current one.
    void consume();

    TokenType type() const { return type_; }
    std::uint32_t tokenLength() const { return length_; }
    CVXLString tokenText() const;
    // The current token's bytes in the buffer, until it is consumed or the
    // buffer changes; null when there is none.
    const char* tokenBytes() const;
    CVXLByteBuffer* buffer() const { return buffer_; }

private:
    enum class Scan : std::uint8_t {
        LineStart,
        BlankCr,
        Prefix, // "HTTP/" so far
        Status,
        StatusCr,
        Name,
        Value,
        ValueCr,
        LineEnd, // the byte after the line end tells a fold from the next line
    };

    // Moves the start past the current token.
    void pass();
    void scan();
    // Looks at the byte at pos_; moves pos_ on or ends the token.
    void scanByte(std::uint8_t c);
    void found(TokenType type, std::uint32_t length);

    CVXLByteBuffer* buffer_ = nullptr;
    TokenType type_ = kTokenNone;
    std::uint32_t length_ = 0;
    Scan state_ = Scan::LineStart;
    // Where the current token starts: the bytes before it are passed
    // tokens. The scan position counts from here.
    std::uint32_t start_ = 0;
    std::uint32_t pos_ = 0;
    std::uint32_t maxLineLength_ = kMaxLineLength;
};
