/*
 * Encodes WSP values into the out_ buffer as short or long integers, uintvars, value lengths and
 * NUL-terminated text, using the quote bytes and short-length limit from CVXLWspReader so both
 * sides agree. Every write ends in byte or bytes. A failed append or a text with an embedded NUL
 * clears ok_, which nothing here sets again, so a caller can write a whole sequence and test ok_
 * once.
 */
#include "engine/transport/mms/VXLWspWriter.h"

#include "engine/transport/mms/VXLWspReader.h"

void CVXLWspWriter::byte(std::uint8_t value)
{
    if (!out_.append(&value, 1))
        ok_ = false;
}

void CVXLWspWriter::bytes(const void* data, std::uint32_t count)
{
    if (count && !out_.append(data, count))
        ok_ = false;
}

// Splits the value into 7-bit groups, lowest first, then writes them highest first with 0x80 on
// all but the last; 300 gives groups 0x2C, 0x02 and writes 0x82 0x2C. Five groups cover 32 bits.
void CVXLWspWriter::uintvar(std::uint32_t value)
{
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n > 1)
        byte(static_cast<std::uint8_t>(groups[--n] | 0x80));
    byte(groups[0]);
}

void CVXLWspWriter::valueLength(std::uint32_t length)
{
    if (length <= CVXLWspReader::kMaxShortLength) {
        byte(static_cast<std::uint8_t>(length));
        return;
    }
    byte(CVXLWspReader::kLengthQuote);
    uintvar(length);
}

// Writes a count byte, then the value's bytes big-endian with no leading zeros: 0x1234 gives 02 12
// 34, and 0 still gives 01 00.
void CVXLWspWriter::longInteger(std::uint64_t value)
{
    std::uint8_t digits[8];
    std::uint8_t n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    } while (value);
    byte(n);
    while (n)
        byte(digits[--n]);
}

void CVXLWspWriter::integer(std::uint64_t value)
{
    // 5 becomes the single byte 0x85.
    if (value < 0x80)
        byte(static_cast<std::uint8_t>(0x80 | value));
    else
        longInteger(value);
}

void CVXLWspWriter::textBytes(const CVXLString& value)
{
    const char* text = value.c_str();
    // A NUL inside the string would end the text early on the wire, so such a value fails instead.
    if (vxlStrLen(text) != value.length()) {
        ok_ = false;
        return;
    }
    // The + 1 writes the terminating NUL.
    bytes(text, value.length() + 1);
}

void CVXLWspWriter::text(const CVXLString& value)
{
    // A first byte of 0x7F would read as the quote itself, one below 0x20 as
    // a length, and 0x22 before a byte of 0x80 or above as a quote readers
    // drop; these, as 0x80 and above, go behind the quote.
    const auto first = static_cast<std::uint8_t>(value.length() ? value.c_str()[0] : 'x');
    const auto second = static_cast<std::uint8_t>(value.length() > 1 ? value.c_str()[1] : 'x');
    if (first < 0x20 || first >= CVXLWspReader::kTextQuote
        || (first == CVXLWspReader::kStringQuote && second >= 0x80))
        byte(CVXLWspReader::kTextQuote);
    textBytes(value);
}

void CVXLWspWriter::quotedString(const CVXLString& value)
{
    byte(CVXLWspReader::kStringQuote);
    textBytes(value);
}

void CVXLWspWriter::lengthPrefixed(const CVXLByteBuffer& value)
{
    valueLength(value.length());
    bytes(value.data(), value.length());
}

bool CVXLWspWriter::parseNumber(const CVXLString& text, std::uint64_t& value)
{
    // 2^64 - 1 has 20 digits; past it the number has no encoding.
    constexpr std::uint64_t kMaxValue = ~std::uint64_t {0};
    if (!text.length() || text.length() > 20)
        return false;
    std::uint64_t result = 0;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        const char c = text.c_str()[i];
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects the digit before multiplying when result * 10 + digit would pass 2^64 - 1.
        if (result > (kMaxValue - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}
