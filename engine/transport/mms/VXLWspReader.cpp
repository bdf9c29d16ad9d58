/*
 * Decodes WSP primitives (uintvars, value lengths, integers and NUL-ended texts) from a byte view,
 * checking each step against what remains. Most reads that fail put the position back where they
 * started and clear the ok flag. skipValue and splitValue sort a value by its first byte, so a
 * caller can step over or carve out a value it does not decode.
 */
#include "engine/transport/mms/VXLWspReader.h"

#include <cstring>

bool CVXLWspReader::skip(std::uint32_t count)
{
    if (count > remaining()) {
        ok_ = false;
        return false;
    }
    position_ += count;
    return true;
}

bool CVXLWspReader::readUintvar(std::uint32_t& value)
{
    const std::uint32_t start = position_;
    std::uint64_t result = 0;
    // Reads at most five 7-bit groups, with the high bit set on every group but the last. For
    // example, 0x81 0x00 gives (1<<7)|0 = 128. Adding up in 64 bits lets the check below catch a
    // value past 32 bits before it can wrap.
    for (int i = 0; i < 5; ++i) {
        std::uint8_t byte;
        if (!readByte(byte))
            break;
        result = (result << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            if (result > 0xFFFFFFFFu)
                break;
            value = static_cast<std::uint32_t>(result);
            return true;
        }
    }
    // A uintvar cut off by the end of the view, one still going after five bytes, or one that is
    // too large leaves the position at its first byte.
    position_ = start;
    ok_ = false;
    return false;
}

bool CVXLWspReader::readValueLength(std::uint32_t& length)
{
    const std::uint32_t start = position_;
    std::uint8_t first;
    if (!readByte(first))
        return false;
    std::uint32_t n = first;
    // 31 means a uintvar length follows, 0 to 30 is the length itself, and 32 or more is no length
    // and fails.
    if (first == kLengthQuote) {
        if (!readUintvar(n)) {
            position_ = start;
            return false;
        }
    } else if (first > kMaxShortLength) {
        position_ = start;
        ok_ = false;
        return false;
    }
    // The length must fit in the bytes after it, so a later skip(n) cannot fail.
    if (n > remaining()) {
        position_ = start;
        ok_ = false;
        return false;
    }
    length = n;
    return true;
}

bool CVXLWspReader::readLongInteger(std::uint64_t& value)
{
    const std::uint32_t start = position_;
    std::uint8_t count;
    if (!readByte(count))
        return false;
    // For example, 0x02 0x01 0x00 yields 0x0100 = 256.
    if (count == 0 || count > kMaxLongIntegerBytes || count > remaining()) {
        position_ = start;
        ok_ = false;
        return false;
    }
    std::uint64_t result = 0;
    for (std::uint8_t i = 0; i < count; ++i)
        result = (result << 8) | data_[position_++];
    value = result;
    return true;
}

bool CVXLWspReader::readInteger(std::uint64_t& value)
{
    std::uint8_t first;
    if (!peek(first)) {
        ok_ = false;
        return false;
    }
    // 0x85 yields 5 in one byte. A byte below 0x80 is read as a Long-integer's count.
    if (first & 0x80) {
        ++position_;
        value = first & 0x7F;
        return true;
    }
    return readLongInteger(value);
}

bool CVXLWspReader::findText(bool quoted, std::uint32_t& begin, std::uint32_t& end)
{
    begin = position_;
    // For example, 0x7F 0x80 'a' 0x00 gives begin 1 and end 3, a two-byte text, and the caller
    // then moves to 4, past the NUL.
    if (begin < length_ && data_[begin] == kTextQuote)
        ++begin;
    else if (begin < length_ && data_[begin] == kStringQuote
        && (quoted || (begin + 1 < length_ && data_[begin + 1] >= 0x80)))
        ++begin;
    const void* nul = begin < length_ ? std::memchr(data_ + begin, 0, length_ - begin) : nullptr;
    if (!nul) {
        ok_ = false;
        return false;
    }
    end = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - data_);
    return true;
}

bool CVXLWspReader::readText(CVXLString& text, bool quoted)
{
    std::uint32_t begin, end;
    if (!findText(quoted, begin, end))
        return false;
    // Written over the string's own block when it has room; empty when the
    // heap refuses one.
    if (!text.assign(data_ + begin, end - begin))
        text.clear();
    position_ = end + 1;
    return true;
}

bool CVXLWspReader::readTextBytes(const char*& bytes, std::uint32_t& length, bool quoted)
{
    std::uint32_t begin, end;
    if (!findText(quoted, begin, end))
        return false;
    bytes = reinterpret_cast<const char*>(data_ + begin);
    length = end - begin;
    position_ = end + 1;
    return true;
}

bool CVXLWspReader::skipText()
{
    std::uint32_t begin, end;
    if (!findText(false, begin, end))
        return false;
    position_ = end + 1;
    return true;
}

bool CVXLWspReader::skipValue()
{
    std::uint8_t first;
    if (!peek(first)) {
        ok_ = false;
        return false;
    }
    if (first & 0x80)
        return skip(1);
    if (first <= kLengthQuote) {
        std::uint32_t n;
        return readValueLength(n) && skip(n);
    }
    return skipText();
}

bool CVXLWspReader::splitValueSlowly(CVXLWspReader& part)
{
    // Measures on a copy so this reader stays put if the value is malformed. The distance the copy
    // moved becomes the part's length.
    CVXLWspReader extent(*this);
    if (!extent.skipValue()) {
        ok_ = false;
        return false;
    }
    return split(extent.position_ - position_, part);
}
