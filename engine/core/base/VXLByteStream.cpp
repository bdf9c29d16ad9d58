#include "engine/core/base/VXLByteStream.h"

#include <cstring>

CVXLByteStream::CVXLByteStream(std::uint32_t capacity)
    : CVXLByteBuffer(capacity)
{
}

CVXLByteStream::CVXLByteStream(const CVXLByteBuffer& source)
    : CVXLByteBuffer(source)
{
}

std::uint32_t CVXLByteStream::remaining() const
{
    const std::uint32_t n = length();
    return cursor_ < n ? n - cursor_ : 0;
}

bool CVXLByteStream::appendChecked(const void* bytes, std::uint32_t count)
{
    if (append(bytes, count))
        return true;
    markNoMemory();
    return false;
}

bool CVXLByteStream::writeByte(std::uint8_t value)
{
    return appendChecked(&value, 1);
}

bool CVXLByteStream::writeUInt16(std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return appendChecked(bytes, 2);
}

bool CVXLByteStream::writeUInt32(std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return appendChecked(bytes, 4);
}

bool CVXLByteStream::writeBool(bool value)
{
    return writeByte(value ? 1 : 0);
}

bool CVXLByteStream::writeBuffer(const CVXLByteBuffer& bytes)
{
    // The length and the bytes go in together or not at all, so a refused
    // write never leaves a length without its bytes.
    const std::uint32_t n = bytes.length();
    const std::uint32_t before = length();
    if (!writeUInt32(n))
        return false;
    if (n == 0 || appendChecked(bytes.data(), n))
        return true;
    // Not remove: that makes a new block, which the heap may refuse as well.
    truncate(before);
    return false;
}

bool CVXLByteStream::writeString(const CVXLString& text)
{
    // The counted bytes are the text and a NUL (an empty string may have
    // none of its own); the length and the bytes go in together or not at all.
    const std::uint32_t before = length();
    const std::uint32_t n = text.length();
    if (n < 0xFFFFFFFFu && writeUInt32(n + 1) && append(text.c_str(), n) && append("", 1))
        return true;
    truncate(before);
    // A text too long to count is no refusal of the heap.
    if (n < 0xFFFFFFFFu)
        markNoMemory();
    else
        bad_ = true;
    return false;
}

std::uint32_t CVXLByteStream::readLittleEndian(std::uint32_t count)
{
    if (remaining() < count) {
        bad_ = true;
        cursor_ = length();
        return 0;
    }
    const std::uint8_t* p = at(cursor_);
    std::uint32_t value = 0;
    for (std::uint32_t i = count; i > 0; --i)
        value = (value << 8) | p[i - 1];
    cursor_ += count;
    return value;
}

std::uint8_t CVXLByteStream::readByte()
{
    return static_cast<std::uint8_t>(readLittleEndian(1));
}

std::int8_t CVXLByteStream::readChar()
{
    return static_cast<std::int8_t>(readByte());
}

std::uint16_t CVXLByteStream::readUInt16()
{
    return static_cast<std::uint16_t>(readLittleEndian(2));
}

std::int16_t CVXLByteStream::readInt16()
{
    return static_cast<std::int16_t>(readUInt16());
}

std::uint32_t CVXLByteStream::readUInt32()
{
    return readLittleEndian(4);
}

bool CVXLByteStream::readBool()
{
    return readByte() == 1;
}

CVXLByteBuffer CVXLByteStream::readBuffer()
{
    const std::uint32_t n = readUInt32();
    if (n == 0)
        return CVXLByteBuffer();
    if (n > remaining()) {
        bad_ = true;
        return CVXLByteBuffer();
    }
    CVXLByteBuffer bytes(*this, cursor_, n);
    if (bytes.length() != n)
        markNoMemory();
    cursor_ += n;
    return bytes;
}

const std::uint8_t* CVXLByteStream::readText(std::uint32_t& length)
{
    const std::uint32_t n = readUInt32();
    length = 0;
    if (n == 0)
        return nullptr;
    if (n > remaining()) {
        bad_ = true;
        return nullptr;
    }
    const std::uint8_t* p = at(cursor_);
    const void* nul = std::memchr(p, 0, n);
    length = nul ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - p) : n;
    cursor_ += n;
    return p;
}

CVXLString CVXLByteStream::readString()
{
    std::uint32_t length;
    const std::uint8_t* bytes = readText(length);
    CVXLString text;
    if (length > 0) {
        text.appendBytes(bytes, length);
        if (text.length() != length)
            markNoMemory();
    }
    return text;
}

void CVXLByteStream::readString(CVXLString& text)
{
    std::uint32_t length;
    const std::uint8_t* bytes = readText(length);
    // Refused, the string would keep the text it held.
    if (!text.assign(bytes, length))
        markNoMemory();
}
